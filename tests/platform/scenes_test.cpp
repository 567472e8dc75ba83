/*
 * Drives the scene switcher of a headless Runtime and checks what a screen sees and shows as it
 * comes and goes. TracedScene writes its lifecycle calls into the Journal shared through the
 * fixture and counts taps on a button in its middle. Time moves by host.advance(), so a test can
 * stop partway through an effect, look at positions, alpha or the journal, and then run past the
 * end. Touches go in through the host at the same point, which shows which screen receives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_host.h"

using namespace trillora;

namespace {
// Kept outside the scenes, so the lines can still be read after a scene has been discarded and
// built again.
struct Journal {
  std::vector<std::string> lines;
};

class TracedScene : public Scene {
 public:
  explicit TracedScene(Journal& j) : j_(j) {}
  void create() override {
    j_.lines.push_back(name() + ":create");
    // 180, 320 is the middle of the 360 by 640 host. Every TracedScene has its button there, so a
    // tap that reached the wrong screen would show in that screen's count.
    button = newRect(view(), 180, 320, 100, 100);
    button->addTapListener([this](const TapEvent&) { ++taps; return true; });
  }
  void show(Phase p) override { j_.lines.push_back(name() + (p == Phase::Will ? ":show will" : ":show did")); }
  void hide(Phase p) override { j_.lines.push_back(name() + (p == Phase::Will ? ":hide will" : ":hide did")); }
  void destroy() override { j_.lines.push_back(name() + ":destroy"); }
  std::shared_ptr<Rect> button;
  int taps = 0;

 private:
  Journal& j_;
};
}  // namespace

class ScenesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers factories; a scene is built when it is first needed, which is why "b:create" comes
    // after "a:show did" in the journal.
    for (const char* n : {"a", "b", "c"})
      rt.scenes().add(n, [this] { return std::make_unique<TracedScene>(journal); });
  }
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  // Must stay below host, since members are initialised in the order they are declared.
  Runtime& rt = host.runtime();
  Journal journal;
};

TEST_F(ScenesTest, PhasesRunAroundTheEffectAndScreensAreBuiltOnce) {
  // Without an effect the whole change runs inside the call: create, show will and show did.
  rt.scenes().gotoScene("a");
  rt.scenes().gotoScene("b", {Effect::SlideFromRight, 200});
  EXPECT_TRUE(rt.scenes().transitioning());
  // Halfway through the 200 ms, b is built and both "will" calls have run, but the "did" calls
  // wait for the end of the effect.
  host.advance(100);
  EXPECT_EQ(journal.lines.back(), "b:show will");
  host.advance(150);
  // The screen a was kept when it was hidden, so the list below has no second "a:create".
  rt.scenes().gotoScene("a", {Effect::SlideFromLeft, 200});
  host.advance(300);
  std::vector<std::string> want = {"a:create", "a:show will", "a:show did", "b:create", "a:hide will", "b:show will",
                                   "a:hide did", "b:show did", "b:hide will", "a:show will", "b:hide did", "a:show did"};
  EXPECT_EQ(journal.lines, want);
  EXPECT_EQ(rt.scenes().current(), "a");
  EXPECT_EQ(rt.scenes().previous(), "b");
}

TEST_F(ScenesTest, EffectsMoveTheViewsAndEndInPlace) {
  rt.scenes().gotoScene("a");
  rt.scenes().gotoScene("b", {Effect::SlideFromLeft, 200});
  host.advance(100);
  Group& b = rt.scenes().find("b")->view();
  Group& a = rt.scenes().find("a")->view();
  EXPECT_LT(b.x, 0);  // comes in from the left
  EXPECT_GT(a.x, 0);  // the old one leaves to the right
  host.advance(150);
  EXPECT_FLOAT_EQ(b.x, 0);
  EXPECT_FALSE(a.isVisible);

  rt.scenes().gotoScene("c", {Effect::ZoomInOutFade, 200});
  // 50 of 200 ms lies in the first half, which belongs to the screen going away.
  host.advance(50);
  EXPECT_LT(b.xScale, 1);
  EXPECT_LT(b.alpha, 1);
  Group& c = rt.scenes().find("c")->view();
  EXPECT_FLOAT_EQ(c.alpha, 0);  // the new screen grows in the second half
  // Now at 150 of 200 ms, with c growing. At a scale of 0.5, x would be 90, and the middle of the
  // screen would stay at 90 + 0.5 * 180 = 180.
  host.advance(100);
  EXPECT_GT(c.xScale, 0);
  EXPECT_LT(c.xScale, 1);
  // Scaled about the centre of the screen.
  EXPECT_NEAR(c.x, 180 * (1 - c.xScale), 1e-3);
  host.advance(100);
  EXPECT_FLOAT_EQ(c.xScale, 1);
  EXPECT_FLOAT_EQ(c.alpha, 1);

  // Fade also takes turns: at 100 of 400 ms c is fading and a has not begun, at 300 ms a is coming
  // in, and 500 ms is past the end.
  rt.scenes().gotoScene("a", {Effect::Fade, 400});
  host.advance(100);
  EXPECT_FLOAT_EQ(a.alpha, 0);
  EXPECT_GT(c.alpha, 0);
  EXPECT_LT(c.alpha, 1);
  host.advance(200);
  EXPECT_GT(a.alpha, 0);
  host.advance(200);
  EXPECT_FLOAT_EQ(a.alpha, 1);
}

// The first screen at launch has no screen to take away first: it begins to
// come in at once and takes the whole time, so the window is never left
// empty for half of it.
TEST_F(ScenesTest, TheFirstScreenComesInFromTheStartOfItsEffect) {
  for (Effect effect : {Effect::Fade, Effect::ZoomInOutFade}) {
    SCOPED_TRACE(effectName(effect));
    // Each effect needs a runtime that has not shown a screen yet, so the fixture's own host is
    // not used.
    HeadlessHost fresh{360, 640, "/nonexistent-assets"};
    Runtime& r = fresh.runtime();
    r.scenes().add("first", [this] { return std::make_unique<TracedScene>(journal); });
    r.scenes().gotoScene("first", {effect, 200});
    // At 20 of 200 ms alpha would still be 0 if the first half were kept for a screen going away.
    fresh.advance(20);
    Group& v = r.scenes().find("first")->view();
    EXPECT_GT(v.alpha, 0);
    EXPECT_LT(v.alpha, 0.5f);
    fresh.advance(100);
    EXPECT_LT(v.alpha, 1);
    EXPECT_TRUE(r.scenes().transitioning());
    fresh.advance(100);
    EXPECT_FLOAT_EQ(v.alpha, 1);
    EXPECT_FLOAT_EQ(v.xScale, 1);
    EXPECT_FALSE(r.scenes().transitioning());
  }
}

TEST_F(ScenesTest, TouchesAreIgnoredWhileATransitionRuns) {
  rt.scenes().gotoScene("a");
  rt.scenes().gotoScene("b", {Effect::CrossFade, 400});
  auto& b = static_cast<TracedScene&>(*rt.scenes().find("b"));
  host.advance(100);
  host.touch(1, TouchPhase::Began, 180, 320);
  host.touch(1, TouchPhase::Ended, 180, 320);
  EXPECT_EQ(b.taps, 0);
  host.advance(400);
  host.touch(2, TouchPhase::Began, 180, 320);
  host.touch(2, TouchPhase::Ended, 180, 320);
  EXPECT_EQ(b.taps, 1);
}

TEST_F(ScenesTest, ATouchWhoseEndMovesToAnotherScreenTapsNothingThere) {
  // A list row opens a screen when its touch ends; the tap that follows
  // belongs to the screen it ended on, not to what lies there on the next.
  for (Transition t : {Transition{Effect::Fade, 200}, Transition{}}) {
    SCOPED_TRACE(effectName(t.effect));
    // On the second pass b is still on show, so it goes when a replaces it. The b opened next is a
    // new one with taps at 0.
    rt.scenes().removeScene("b");
    rt.scenes().gotoScene("a");
    host.advance(300);
    auto& a = static_cast<TracedScene&>(*rt.scenes().find("a"));
    // Changes the screen while the touch end is being handled. With the plain Transition{} b is
    // fully in place before the listener returns, its button right under the finger.
    a.button->addTouchListener([this, t](const TouchEvent& e) {
      if (e.phase == TouchPhase::Ended) rt.scenes().gotoScene("b", t);
      return true;
    });
    host.touch(1, TouchPhase::Began, 180, 320);
    host.touch(1, TouchPhase::Ended, 180, 320);
    host.advance(300);
    ASSERT_EQ(rt.scenes().current(), "b");
    auto& b = static_cast<TracedScene&>(*rt.scenes().find("b"));
    EXPECT_EQ(b.taps, 0);
    EXPECT_EQ(a.taps, 0);
    host.touch(2, TouchPhase::Began, 180, 320);
    host.touch(2, TouchPhase::Ended, 180, 320);
    EXPECT_EQ(b.taps, 1);
    // The screen a lives on into the next pass, so its touch listener must go or two would open b.
    // This takes the tap listener too, which is put back.
    a.button->removeListeners();
    a.button->addTapListener([&a](const TapEvent&) { ++a.taps; return true; });
  }
}

TEST_F(ScenesTest, DiscardedScreensAreBuiltAfreshAndTheShownOneWaitsUntilHidden) {
  rt.scenes().gotoScene("a");
  rt.scenes().gotoScene("b");
  rt.scenes().removeScene("a");
  EXPECT_FALSE(rt.scenes().built("a"));
  rt.scenes().removeScene("b");  // on show: kept until it has been hidden
  EXPECT_TRUE(rt.scenes().built("b"));
  rt.scenes().gotoScene("a");
  EXPECT_FALSE(rt.scenes().built("b"));
  int creates = 0;
  for (auto& l : journal.lines) creates += l == "a:create";
  EXPECT_EQ(creates, 2);
  EXPECT_EQ(journal.lines.back(), "a:show did");
}

TEST_F(ScenesTest, AModalOverlayBlocksTheScreenBelow) {
  rt.scenes().gotoScene("a");
  auto& a = static_cast<TracedScene&>(*rt.scenes().find("a"));
  // A bare Scene has nothing to tap, so a touch that misses a's button was stopped by the overlay
  // itself.
  rt.scenes().add("panel", [] { return std::make_unique<Scene>(); });
  rt.scenes().showOverlay("panel", {Effect::Fade, 200}, true);
  host.advance(300);
  host.touch(1, TouchPhase::Began, 180, 320);
  host.touch(1, TouchPhase::Ended, 180, 320);
  EXPECT_EQ(a.taps, 0);
  EXPECT_EQ(rt.scenes().overlay(), "panel");
  // Takes effect at once: the next touch reaches a with no time passing.
  rt.scenes().hideOverlay();
  host.touch(2, TouchPhase::Began, 180, 320);
  host.touch(2, TouchPhase::Ended, 180, 320);
  EXPECT_EQ(a.taps, 1);
}

TEST_F(ScenesTest, TheSceneChangeIsLoggedWithEffectAndTime) {
  std::vector<nlohmann::json> log;
  rt.log().setSink([&](const nlohmann::json& j) { log.push_back(j); });
  // Moves the clock off zero, so the "t" checked below must come from the runtime's time.
  host.advance(20);
  rt.scenes().gotoScene("a", {Effect::ZoomInOutFade, 200});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["ev"], "scene");
  EXPECT_EQ(log[0]["name"], "a");
  EXPECT_EQ(log[0]["effect"], "zoomInOutFade");
  EXPECT_EQ(log[0]["ms"], 200);
  EXPECT_EQ(log[0]["t"], 20);
}
