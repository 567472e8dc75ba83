// The event log: one JSON object a line with the app time `t` in ms. The flow
// driver writes it to a file; the real app keeps none (there is no log).
#pragma once

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

namespace trillora {

class EventLog {
 public:
  using Sink = std::function<void(const nlohmann::json&)>;
  void setSink(Sink s) { sink_ = std::move(s); }
  void setClock(std::function<double()> now) { now_ = std::move(now); }
  bool enabled() const { return bool(sink_); }
  // Adds "t" (unless present) and hands the record to the sink.
  void write(nlohmann::json record) const {
    if (!sink_) return;
    if (!record.contains("t") && now_) record["t"] = timeValue(now_());
    sink_(record);
  }
  // Whole milliseconds print as integers, others with microsecond precision.
  static nlohmann::json timeValue(double ms) {
    double r = std::round(ms * 1000.0) / 1000.0;
    if (r == std::floor(r)) return static_cast<long long>(r);
    return r;
  }
  // A sink for parts that take a plain function.
  Sink writer() const {
    return [this](const nlohmann::json& j) { write(j); };
  }

 private:
  Sink sink_;
  std::function<double()> now_;
};

}  // namespace trillora
