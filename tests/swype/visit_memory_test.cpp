// Visits to the practice screen leave memory flat: the app in the headless
// host painting every frame as the real window does, so the fonts and text
// textures that drawing opens are made and kept as on a device.
#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own heap count (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "tests/support/app_fixture.h"

namespace trillora {
namespace {

// Bytes the program holds on the heap now.
double heapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return double(__sanitizer_get_current_allocated_bytes());
#else
  return double(mallinfo2().uordblks);
#endif
}

class VisitMemoryTest : public testing::AppFixture {};

TEST_F(VisitMemoryTest, PracticeVisitsKeepTheFontCacheAndTheHeapBounded) {
  writeFile("singerdata.json",
            R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","ratecount":0,)"
            R"("splashhelp":"notnil","scaleshelp":"notnil","swypehelp":"notnil"})");
  start(options(450, 800));
  app->host().paintFrames(true);
  run("wait 1500\nassert scene scenesplash");
  // SCALES, START, autoplay for a while (its texts pulse and grow), BACK, BACK.
  const std::string visit =
      "tap \"SCALES\"\nwait 700\nassert scene sceneopt\ntap \"START\"\nwait 1000\nassert scene sceneswype\n"
      "tap 180 300\nwait 2500\nback\nwait 700\nback\nwait 700\nassert scene scenesplash\n";
  constexpr int kWarmUp = 2, kVisits = 8;
  double settled = 0;
  for (int i = 0; i < kVisits; ++i) {
    SCOPED_TRACE("visit " + std::to_string(i + 1));
    // Each visit a little off the frame grid, as a real singer's taps are, so
    // animated texts pass through other sizes each time.
    run("wait " + std::to_string(1 + 5 * i % 16) + "\n" + visit);
    EXPECT_LE(app->host().fonts().openFonts(), FontLibrary::kMaxOpenFonts);
    if (i + 1 == kWarmUp) settled = heapBytes();
  }
  // What the flow runner itself keeps per visit (its event log) is a few
  // kilobytes; a font left open per animated size was megabytes.
  const double grown = heapBytes() - settled;
  EXPECT_LT(grown, 1.5e6) << "the heap grew by " << grown / 1e6 << " MB over " << kVisits - kWarmUp << " visits";
}

}  // namespace
}  // namespace trillora
