// Arbitrary bytes as the content of every stored file: each loader must give
// a value or "absent" without crashing, and whatever it accepts must come back
// unchanged through a save and a load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalogue/hashes.h"
#include "catalogue/jsonstore.h"
#include "catalogue/recordfields.h"
#include "catalogue/records.h"
#include "catalogue/scales.h"
#include "catalogue/storedfiles.h"

namespace {

using trillora::Decoded;
using nlohmann::json;

// What the store would write, read back the way the store reads it.
std::optional<json> throughTheStore(const json& value) {
  return trillora::parseJsonText(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

template <class T, class Decode, class Encode>
void checkRoundTrip(const json& j, Decode decode, Encode encode) {
  Decoded<T> first = decode(j);
  if (!first.value) return;
  auto back = throughTheStore(encode(*first.value));
  if (!back) std::abort();
  Decoded<T> second = decode(*back);
  if (!second.value || second.damaged || !(*second.value == *first.value)) std::abort();
}

template <class T>
json listJson(const std::vector<T>& items) {
  json j = json::array();
  for (const auto& item : items) j.push_back(trillora::toJson(item));
  return j;
}

// The list files load straight from their text; that must agree with
// decoding the parsed JSON in every respect. Their text has its ill-formed
// UTF-8 mended first (`mended`), which is damage of its own.
template <class T>
void checkSameDecoding(const Decoded<T>& fromText, const std::optional<json>& j, bool mended,
                       Decoded<T> (*decodeJson)(const json&)) {
  if (!j) {
    if (fromText.value || !fromText.damaged) std::abort();
    return;
  }
  const Decoded<T> fromJson = decodeJson(*j);
  if (fromText.value != fromJson.value || fromText.damaged != (fromJson.damaged || mended) ||
      fromText.exact != (fromJson.exact && !mended) || fromText.dropped != fromJson.dropped)
    std::abort();
  // Every element is either kept or named as left out.
  if (fromJson.value && fromJson.value->size() + fromJson.dropped.size() != j->size()) std::abort();
  // "Exact" promises that saving the value back leaves the file's value as is.
  if (fromJson.exact && listJson(*fromJson.value) != *j) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto mended = trillora::withIllFormedUtf8Replaced(text);
  const auto mendedJson = trillora::parseJsonText(mended ? std::string_view(*mended) : text);
  checkSameDecoding(trillora::decodeScaleListText(text), mendedJson, mended.has_value(), trillora::decodeScaleList);
  checkSameDecoding(trillora::decodeRoutineListText(text), mendedJson, mended.has_value(),
                    trillora::decodeRoutineList);
  auto j = trillora::parseJsonText(text);
  if (!j) return 0;

  checkRoundTrip<trillora::SingerProfile>(*j, [](const json& p) { return trillora::decodeProfile(p); },
                                          [](const auto& p) { return trillora::toJson(p); });
  checkRoundTrip<trillora::CustomRange>(*j, trillora::decodeCustomRange,
                                        [](const auto& c) { return trillora::toJson(c); });
  checkRoundTrip<std::vector<int>>(*j, trillora::decodeRoutineUsage, [](const auto& u) { return json(u); });
  checkRoundTrip<std::vector<trillora::ScaleRecord>>(*j, trillora::decodeScaleList,
                                                     listJson<trillora::ScaleRecord>);
  checkRoundTrip<std::vector<trillora::RoutineRecord>>(*j, trillora::decodeRoutineList,
                                                       listJson<trillora::RoutineRecord>);

  // What start-up does with accepted names: clean them (length kept) and hash.
  if (auto routines = trillora::decodeRoutineList(*j).value) {
    for (auto& r : *routines) {
      const auto cleaned = trillora::cleanName(r.name);
      if (cleaned.size() != r.name.size()) std::abort();
      r.name = cleaned;
      if (!trillora::isMd5Hex(trillora::routineHash(r))) std::abort();
    }
  }
  return 0;
}
