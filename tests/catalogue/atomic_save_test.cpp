// A crash at any moment of a save leaves the old file or the new one: a child
// saves singerdata.json in a loop and is killed with SIGKILL at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "catalogue/jsonstore.h"
#include "catalogue/profile.h"
#include "scratch_dir.h"

namespace trillora {
namespace {

SingerProfile profileWith(int voice, const char* gender, int seconds, char fill) {
  SingerProfile p;
  p.voice = voice;
  p.gender = gender;
  p.seconds = seconds;
  p.saveformat = "1.4";
  p.appversion = "2.1.0";
  p.splashhelp = seconds > 150;
  // A large unknown key makes each save long enough to be cut in the middle.
  p.extra["notes"] = std::string(48 * 1024, fill);
  return p;
}

TEST(AtomicSave, SigkillDuringSavesLeavesTheOldOrTheNewProfile) {
  testing::ScratchDir scratch;
  JsonStore store(scratch.path());
  const SingerProfile a = profileWith(3, "male", 100, 'a');
  const SingerProfile b = profileWith(5, "female", 200, 'b');
  ASSERT_TRUE(saveSingerdata(store, a));

  // Kill within the first few saves of each child, whatever this disk's speed.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(saveSingerdata(store, b));
  ASSERT_TRUE(saveSingerdata(store, a));
  const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - t0) / 2;
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<long> delayUs(0, std::max<long>(200, 4 * oneSave.count()));

  int sawA = 0, sawB = 0;
  for (int round = 0; round < 300; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JsonStore own(scratch.path());
      for (;;) {
        saveSingerdata(own, b);
        saveSingerdata(own, a);
      }
    }
    ::usleep(static_cast<useconds_t>(delayUs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto loaded = loadSingerdata(store);
    ASSERT_TRUE(loaded) << "round " << round << ": the file did not parse as a profile";
    ASSERT_TRUE(*loaded == a || *loaded == b) << "round " << round << ": neither the old nor the new profile";
    (*loaded == a ? sawA : sawB)++;
  }
  EXPECT_FALSE(scratch.has("singerdata.json.corrupt"));
  EXPECT_GT(sawA, 0);
  EXPECT_GT(sawB, 0) << "no kill landed after a finished save: the test did not exercise saving";
}

}  // namespace
}  // namespace trillora
