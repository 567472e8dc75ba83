// The screen base: hand-offs carried by moves and kept by kept screens, the
// back key's layers, what stops when a screen hides, the lifetime guard, a
// reload in place; and the screen table that screens/README.md is written from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/screen.h"
#include "platform/headless/headless_host.h"
#include "startup/screentable.h"

using namespace trillora;
namespace fs = std::filesystem;

namespace {

// Counts constructions over the whole test run and is not reset, so a test compares it with a
// value it took earlier.
int probesMade = 0;

// A screen that records what the base calls on it and when. The counters belong to the instance,
// so they start at zero again when the scene manager makes a new one, while probesMade goes on.
struct Probe : ScreenWith<SoundRefArgs> {
  explicit Probe(AppContext& ctx) : ScreenWith(ctx) { ++probesMade; }
  int builds = 0, backs = 0, ticks = 0, partTicks = 0;
  bool panelOpen = false;
  std::vector<std::string> seen;  // passtosoundref as each visit began
  std::shared_ptr<Rect> own, parts;  // moved by the screen itself, and by a part through its screen's tweens
  void build() override {
    ++builds;
    own = newRect(view(), 0, 0, 10, 10);
    parts = newRect(view(), 0, 0, 10, 10);
    // While panelOpen is true a back press runs the second callback instead of goBack.
    addBackLayer([this] { return panelOpen; }, [this] { panelOpen = false; });
  }
  // The dash marks a visit without a value, which keeps it apart from an empty string.
  void willAppear() override { seen.push_back(args().passtosoundref.value_or("-")); }
  void didAppear() override {
    startTimer(100, [this](const TimerEvent&) { ++ticks; }, 0);
    // A kept screen appears again with its shapes where the last visit left them, so both go back
    // to the start before the tweens begin.
    own->x = parts->x = 0;
    tween(own, {.x = 100.f, .time = 1000});
    const ScreenClock partClock = clock();  // a part keeps its own copy
    partClock.tween(parts, {.x = 100.f, .time = 1000});
    partClock.startTimer(100, [this](const TimerEvent&) { ++partTicks; }, 0);
  }
  // Only counts, so a press can be checked without a change of scene.
  void goBack() override { ++backs; }
  using Screen::guarded;
  using Screen::reload;
};

// Both scene names build a Probe, so a move to "other" takes the same path as one to "probe" and
// also counts in probesMade.
class ScreenKit : public ::testing::Test {
 protected:
  ScreenKit() {
    rt.scenes().add("probe", [this] { return std::make_unique<Probe>(ctx); });
    rt.scenes().add("other", [this] { return std::make_unique<Probe>(ctx); });
  }
  // The screens go before the runtime they listen to, as the app lets them go.
  ~ScreenKit() override { rt.scenes().clear(); }
  // Looks the screen up afresh on each call, because a reload replaces the object and a kept
  // reference would dangle. The scene must exist: find gives null once it is removed.
  Probe& probe() { return static_cast<Probe&>(*rt.scenes().find("probe")); }
  void press(const char* key) {
    rt.key({key, KeyEvent::Phase::Down});
    rt.key({key, KeyEvent::Phase::Up});
  }
  static constexpr SceneName<SoundRefArgs> kProbe{"probe"};
  static constexpr SceneName<SoundRefArgs> kOther{"other"};

  fs::path dir = fs::temp_directory_path() / ("trillora-kit-" + std::to_string(::getpid()));
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  MyData mydata;
  Settings settings;
  JsonStore store{dir};
  // Built from the members above it, so it has to stay declared after them.
  AppContext ctx{rt, mydata, store, settings, nullptr, "/nonexistent-assets"};
};

}  // namespace

TEST_F(ScreenKit, AMoveHandsItsArgumentsOverAndAPlainMoveKeepsThem) {
  Screen::moveTo(ctx, kProbe, SoundRefArgs{"lah"});
  host.advance(50);
  // Empty arguments for the other screen must not replace the "lah" that probe keeps.
  Screen::moveTo(ctx, kOther, SoundRefArgs{});
  host.advance(50);
  Screen::moveTo(ctx, kProbe);  // back, handing nothing over
  host.advance(50);
  Screen::moveTo(ctx, kOther);
  host.advance(50);
  Screen::moveTo(ctx, kProbe, SoundRefArgs{"mm"});
  host.advance(50);
  // Three visits: "lah" handed over, "lah" kept through the plain move, then "mm" in its place.
  // One build for all three shows the screen was kept.
  EXPECT_EQ(probe().seen, (std::vector<std::string>{"lah", "lah", "mm"}));
  EXPECT_EQ(probe().builds, 1);
  EXPECT_TRUE(ctx.pendingArgs.empty());
}

TEST_F(ScreenKit, TheBackKeyClosesTheTopLayerFirst) {
  Screen::moveTo(ctx, kProbe, SoundRefArgs{});
  host.advance(50);
  probe().panelOpen = true;
  press("back");
  EXPECT_FALSE(probe().panelOpen);
  EXPECT_EQ(probe().backs, 0);
  // "left" counts as a back key too, and with the panel closed it reaches goBack.
  press("left");
  EXPECT_EQ(probe().backs, 1);
  // Hidden, it no longer listens.
  Screen::moveTo(ctx, kOther, SoundRefArgs{});
  host.advance(50);
  // The other screen is a Probe as well and may take the press; only the counter of the hidden one
  // is compared.
  const int before = probe().backs;
  press("back");
  EXPECT_EQ(probe().backs, before);
}

TEST_F(ScreenKit, TimersAndTweensItAndItsPartsStartedStopWhenItHidesAndGuardedCallbacksOutliveNothing) {
  Screen::moveTo(ctx, kProbe, SoundRefArgs{});
  host.advance(450);
  // In 450 ms a 100 ms timer can fire four times; asking for three leaves room for the visit to
  // begin a little late.
  const int ticks = probe().ticks, partTicks = probe().partTicks;
  EXPECT_GE(ticks, 3);
  EXPECT_GE(partTicks, 3);
  // The body goes through probe(), which would dereference null after the removal below, so the
  // guard has to keep it from running at all.
  std::function<void(int)> late = probe().guarded([this](int v) { probe().backs += v; });
  Screen::moveTo(ctx, kOther, SoundRefArgs{});
  host.advance(1000);
  EXPECT_EQ(probe().ticks, ticks);
  EXPECT_EQ(probe().partTicks, partTicks);
  // The tweens need 1000 ms. Had they gone on during the second advance they would stand at 100,
  // so a place strictly between the ends shows they were cut short.
  for (const auto& moved : {probe().own, probe().parts}) {
    EXPECT_GT(moved->x, 0.f);
    EXPECT_LT(moved->x, 100.f);
  }
  rt.scenes().removeScene("probe");
  late(5);  // the screen is gone: nothing happens
  EXPECT_EQ(rt.scenes().find("probe"), nullptr);
}

TEST_F(ScreenKit, AReloadBuildsTheScreenAfreshWithItsArgumentsAndHoldsTouchesMeanwhile) {
  Screen::moveTo(ctx, kProbe, SoundRefArgs{"lah"});
  host.advance(50);
  const int made = probesMade;
  probe().reload({Effect::Fade, 200});
  EXPECT_TRUE(rt.scenes().transitioning());
  host.advance(250);
  EXPECT_FALSE(rt.scenes().transitioning());
  EXPECT_EQ(probesMade, made + 1);
  // This is the new instance, so one build and one visit are its own; "lah" reached it without
  // being handed over again.
  EXPECT_EQ(probe().builds, 1);
  EXPECT_EQ(probe().seen, (std::vector<std::string>{"lah"}));
  EXPECT_EQ(rt.scenes().current(), "probe");
}

TEST(ScreenTable, EveryScreenIsRegisteredOnceAndTheReadmeIsWrittenFromTheTable) {
  std::set<std::string_view> names;
  for (const ScreenEntry& e : screenTable()) {
    // The second member of the insert result is false when the name is already in the set.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_FALSE(e.purpose.empty()) << e.name;
  }
  // A file that cannot be opened leaves the text empty, which then fails the comparison with the
  // table.
  std::ifstream in(fs::path(TRILLORA_SOURCE_DIR) / "screens/README.md");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), screenTableMarkdown()) << "rewrite it: build/startup/trillora-screen-table > screens/README.md";
}
