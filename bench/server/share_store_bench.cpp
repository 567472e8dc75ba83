// The share service's store and limits without HTTP: an upload for a device
// with a long history (the per-device checks must not read all of it), the
// in-memory buckets under a stream of one-off addresses, and one access-log
// line from several threads at once (what each answer pays for the log).
#include <benchmark/benchmark.h>

#include "access_log.h"
#include "leaky_bucket.h"
#include "share_store.h"
#include "sqlite_store.h"

#include <string>

namespace trillora {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

NewCollection collectionFor(const std::string& device, std::int64_t n) {
  return {"C" + std::to_string(1'000'000'000 + n), "Bench", "[]", "", device};
}

// One device that already has state.range(0) uploads, all older than a day,
// uploading again with the default daily limit and no wait.
void BM_UploadAfterLongHistory(benchmark::State& state) {
  SqliteStore store(":memory:", 1);
  const std::string device = std::string(64, 'd');
  std::int64_t n = 0;
  for (; n < state.range(0); ++n) store.storeUpload(collectionFor(device, n), {0, 0}, kNow - 2 * 86'400'000 + n);
  std::int64_t now = kNow;
  for (auto _ : state) {
    // Every 20th upload a day has passed, so the daily limit never stops it.
    now += 86'400'000 / 19;
    const UploadOutcome outcome = store.storeUpload(collectionFor(device, n++), {0, 20}, now);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UploadAfterLongHistory)->Arg(0)->Arg(40'000);

// Downloads from ever new addresses, 200 000 a second of the clock.
void BM_DownloadBucketsOneOffAddresses(benchmark::State& state) {
  MemoryBuckets buckets;
  const BucketRule rule{30, 1};
  std::int64_t now = kNow;
  std::uint64_t address = 0;
  for (auto _ : state) {
    if (++address % 200 == 0) ++now;
    benchmark::DoNotOptimize(buckets.admit("203." + std::to_string(address), rule, now));
  }
  state.counters["buckets_held"] = static_cast<double>(buckets.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DownloadBucketsOneOffAddresses);

// A download's log line, written by every benchmark thread into one log.
void BM_AccessLogLine(benchmark::State& state) {
  static AccessLog* log = nullptr;
  if (state.thread_index() == 0) log = new AccessLog("/dev/null");
  const AccessRecord record{"203.0.113.9", "GET", "/extractroutine.php", 200, "success", "", 0, 1890, 0.042};
  for (auto _ : state) log->write(record);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete log;
    log = nullptr;
  }
}
BENCHMARK(BM_AccessLogLine)->Threads(1)->Threads(4);

}  // namespace
}  // namespace trillora
