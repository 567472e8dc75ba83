// The scales lesson: the demonstration scale drawn as dots, LISTEN's sample
// and its lighting on a fixed 350 ms step, starting over, and what leaving
// puts away.
#include <cmath>

#include "tests/lessons/lessons_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {
constexpr const char* kSample = "sound/scales/simplescale.wav";
}

class ScalesLessonTest : public LessonsTest {
 protected:
  SceneBasicsScales& openScalesLesson(int w = 450, int h = 800) {
    launch({}, w, h);
    openMenu();
    openLesson("scales + EXERCISE", "scenebasicsscales");
    run("wait 100");
    return scene<SceneBasicsScales>("scenebasicsscales");
  }
  // Taps LISTEN; returns the app time at which it acted (its sample's play).
  double tapListen() {
    const size_t from = mark();
    run("tap \"LISTEN\"");
    auto plays = eventsOf("play", from);
    EXPECT_EQ(plays.size(), 1u);
    if (plays.empty()) return app->rt().now();
    EXPECT_EQ(plays[0]["sample"], kSample);
    return plays[0]["t"].get<double>();
  }
  // Runs the clock to `t` (app time).
  void waitUntil(double t) {
    const double left = t - app->rt().now();
    if (left > 0) app->wait(left);
  }
};

TEST_F(ScalesLessonTest, FoundationStandsInNineEqualColumnsItsFifthHighestItsEndsLowAndLevel) {
  for (auto [w, h] : {std::pair{360, 480}, std::pair{450, 800}, std::pair{1080, 2400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    freshDocuments();
    auto& lesson = openScalesLesson(w, h);
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
    ASSERT_EQ(lesson.pattern(), (std::vector<int>{0, 2, 4, 5, 7, 5, 4, 2, 0}));
    const auto& dots = lesson.dots();
    ASSERT_EQ(dots.size(), 88u);
    for (size_t i = 0; i < dots.size(); ++i) EXPECT_EQ(dots[i]->isVisible, i < 9) << "dot " << i + 1;
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(dots[size_t(i)]->x, W / 9 * float(i + 1) - W / 18, 0.01f);
      EXPECT_NEAR(dots[size_t(i)]->radius(), W / 100, 0.01f);
      // Each half step raises a dot by 0.0125 screen heights, inside the band.
      EXPECT_NEAR(dots[0]->y - dots[size_t(i)]->y, H * 0.0125f * float(lesson.pattern()[size_t(i)]), 0.01f);
      EXPECT_GE(dots[size_t(i)]->y, H * 0.5f);
      EXPECT_LE(dots[size_t(i)]->y, H * 0.75f);
    }
    EXPECT_FLOAT_EQ(dots[0]->y, dots[8]->y);
    for (int i = 0; i < 9; ++i) {
      if (i != 4) {
        EXPECT_LT(dots[4]->y, dots[size_t(i)]->y);
      }
    }
    // Opening it from its row does not press LISTEN, which may lie where the row was.
    EXPECT_EQ(lesson.litStep(), 0);
    EXPECT_FALSE(lesson.playing());
    const auto played = playedSince(0);
    EXPECT_EQ(std::count(played.begin(), played.end(), kSample), 0);
    app.reset();
  }
}

TEST_F(ScalesLessonTest, ListenLightsTheNineDotsEvery350MsAndClearsThem337MsAfterTheLast) {
  auto& lesson = openScalesLesson();
  const double t0 = tapListen();
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    waitUntil(t0 + 350.0 * k + 5);
    EXPECT_EQ(lesson.litStep(), k + 1);
    EXPECT_EQ(lesson.stepCounter(), k + 1);
    // The lit dot pops from 1.75 times its size.
    EXPECT_GT(lesson.dots()[size_t(k)]->xScale, 1.5f);
  }
  EXPECT_FALSE(lesson.playing());
  waitUntil(t0 + 2800 + 337.5 - 5);
  EXPECT_EQ(lesson.litStep(), 9);
  waitUntil(t0 + 2800 + 337.5 + 5);
  EXPECT_EQ(lesson.litStep(), 0);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(lesson.dots()[size_t(i)]->isVisible);
}

TEST_F(ScalesLessonTest, ListenAgainStartsTheSampleAndTheLightingOver) {
  auto& lesson = openScalesLesson();
  const double t0 = tapListen();
  waitUntil(t0 + 1200);
  EXPECT_EQ(lesson.litStep(), 4);
  const size_t from = mark();
  const double t1 = tapListen();
  // Everything stopped before the sample began again.
  bool stoppedAll = false;
  for (auto& e : eventsOf("stop", from)) stoppedAll |= e["channel"] == "all";
  EXPECT_TRUE(stoppedAll);
  waitUntil(t1 + 5);
  EXPECT_EQ(lesson.litStep(), 1);
  waitUntil(t1 + 2800 + 5);
  EXPECT_EQ(lesson.litStep(), 9);
  waitUntil(t1 + 2800 + 400);
  EXPECT_EQ(lesson.litStep(), 0);

  // Again just after the last step: the redraw still pending from the run
  // before does not put out the new first dot.
  const double t2 = tapListen();
  waitUntil(t2 + 2800 + 50);
  const double t3 = tapListen();
  waitUntil(t3 + 320);
  EXPECT_EQ(lesson.litStep(), 1);
}

TEST_F(ScalesLessonTest, LeavingStopsTheSoundAndTheLightingAndComingBackLoadsItAgain) {
  auto& lesson = openScalesLesson();
  const double t0 = tapListen();
  waitUntil(t0 + 700);
  EXPECT_GT(channelsPlaying(), 0);
  run("back\nwait 10");
  EXPECT_EQ(channelsPlaying(), 0);
  EXPECT_FALSE(lesson.sample());
  for (auto& d : lesson.dots()) EXPECT_FALSE(d->isVisible);
  run("wait 400\nassert scene scenebasics");
  EXPECT_FALSE(app->rt().scenes().built("scenebasicsscales"));

  openLesson("scales + EXERCISE", "scenebasicsscales");
  auto& again = scene<SceneBasicsScales>("scenebasicsscales");
  EXPECT_TRUE(again.sample());
  EXPECT_EQ(again.litStep(), 0);
  EXPECT_EQ(again.stepCounter(), 0);
  const double t1 = tapListen();
  waitUntil(t1 + 5);
  EXPECT_EQ(again.litStep(), 1);
}

TEST_F(ScalesLessonTest, ListenFlashesFromFullOpacityAndALargerSize) {
  auto& lesson = openScalesLesson();
  tapListen();
  Button& b = lesson.listenButton();
  EXPECT_GT(b.xScale, 1.05f);
  EXPECT_GT(b.box()->alpha, 0.8f);
  run("wait 250");
  EXPECT_NEAR(b.xScale, 1.f, 0.001f);
  EXPECT_NEAR(b.box()->alpha, 0.25f, 0.001f);
}
