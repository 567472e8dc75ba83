/*
 * Drives the native alerts through a fixture that advances time, taps and drags by coordinates,
 * and reads back the queue, the logged events and the drawn pixels. Each test makes its own
 * fixture, so no alert or event carries over between them. Showing an alert queues it, advancing
 * the host gives it time to appear, and a tap on a button passes that button's index to the
 * alert's callback. What is checked is the order of the queue, the blocking of input to the app
 * below, the gesture that counts as an answer, and the look and layout.
 */
#include <gtest/gtest.h>

#include "native_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST(Alerts, QueueAndShowOneAtATimeInOrder) {
  NativeFixture f;
  std::vector<std::string> answers;
  f.native.showAlert("Warning", "Permanently remove scale?\n\n\"Mine\"", {"YES", "NO"},
                     [&](int i) { answers.push_back("first:" + std::to_string(i)); });
  f.native.showAlert("Error", "Please enter a valid name between 1-20 characters", {"OK"}, [&](int i) {
    answers.push_back("second:" + std::to_string(i));
    // An alert asked for from an answer waits its turn too.
    f.native.showAlert("Success!", "Done.", {"OK"}, [&](int j) { answers.push_back("third:" + std::to_string(j)); });
  });
  f.host.advance(200);
  ASSERT_EQ(f.alertsLogged(), (std::vector<std::string>{"Warning"})) << "only the first is on screen";
  // The count takes in the alert on screen as well as those waiting: "Warning" showing plus
  // "Error" queued makes 2.
  EXPECT_EQ(f.native.alerts().count(), 2u);
  auto yes = f.native.alerts().buttonObject(0)->contentBounds(), no = f.native.alerts().buttonObject(1)->contentBounds();
  EXPECT_LE(yes.xMax, no.xMin) << "two short buttons side by side";
  f.shot("alert-yes-no");

  f.tapButton(1);  // NO
  f.host.advance(200);
  ASSERT_EQ(f.native.alerts().top()->title, "Error");
  f.tapButton(0);
  f.host.advance(200);
  ASSERT_EQ(f.native.alerts().top()->title, "Success!");
  f.tapButton(0);

  // NO is the second label, so it answers as index 1; the single OK buttons answer as 0.
  EXPECT_EQ(answers, (std::vector<std::string>{"first:1", "second:0", "third:0"}));
  EXPECT_EQ(f.alertsLogged(), (std::vector<std::string>{"Warning", "Error", "Success!"}));
  EXPECT_EQ(f.native.alerts().top(), nullptr);
  auto last = f.events.back();
  EXPECT_EQ(last["ev"], "answer");
  EXPECT_EQ(last["button"], "OK");
}

TEST(Alerts, CoverAndBlockTheAppUntilAnswered) {
  NativeFixture f;
  // The screen below: a full-screen target that counts what reaches it.
  int taps = 0, touches = 0, keys = 0;
  auto below = newRect(f.rt().sceneLayer(), 180, 320, 360, 640);
  below->addTouchListener([&](const TouchEvent&) { ++touches; return true; });
  below->addTapListener([&](const TapEvent&) { ++taps; return true; });
  int listener = f.rt().addKeyListener([&](const KeyEvent&) { ++keys; return true; });

  f.native.showAlert("Alert", "Would you like to exit Trillora?", {"YES", "NO"});
  f.host.advance(200);
  f.tap(30, 40);       // on the dim cover
  f.tap(180, 320);     // on the panel
  f.rt().key({"back", KeyEvent::Phase::Up});
  // None of the counters can go below zero, so a sum of 0 means each one is 0.
  EXPECT_EQ(taps + touches + keys, 0);

  // The tap that answers ends on the alert: the screen it uncovers never sees it.
  f.tapButton(0);
  EXPECT_EQ(f.native.alerts().count(), 0u);
  EXPECT_EQ(taps + touches, 0);

  // The same point that the dim cover swallowed before now reaches the target, which shows the
  // earlier zeros came from the alert and not from a deaf target.
  f.tap(30, 40);
  f.rt().key({"back", KeyEvent::Phase::Up});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(keys, 1);
  // The listener holds a reference to keys, a local that is destroyed before the fixture, so it is
  // taken off first.
  f.rt().removeKeyListener(listener);
}

TEST(Alerts, ASlidFingerAnswersOnlyWhenItLiftsOnTheButton) {
  NativeFixture f;
  // No button has index -1, so it stands for "not answered yet".
  int answered = -1;
  f.native.showAlert("Warning", "Discard unsaved routine?", {"YES", "NO"}, [&](int i) { answered = i; });
  f.host.advance(200);
  auto b = f.native.alerts().buttonObject(1)->contentBounds();
  float cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  f.drag(cx, cy, cx, cy - 150);  // slid off the button
  EXPECT_EQ(answered, -1);
  // Fifty units of sideways travel, begun and ended on the button, still answer: movement alone
  // does not cancel a press.
  f.drag(cx - 25, cy, cx + 25, cy);  // slid along it
  EXPECT_EQ(answered, 1);
}

TEST(Alerts, AreDrawnOnTopInTheAppsColours) {
  NativeFixture f;
  auto background = newRect(f.rt().sceneLayer(), 180, 320, 360, 640);
  // White has a red of 255, so a reading under 90 can only come from the cover darkening it.
  background->setFillColor(Color::rgb(1, 1, 1));
  f.native.showAlert("Contact Support",
                     "We've noticed a high number of requests from your device. Please contact support to reinstate "
                     "your upload priveleges.",
                     {"OK", "Contact Support"});
  f.host.advance(300);
  f.shot("alert-two-buttons");
  auto rgb = [&](float x, float y) { return f.rgbAt(x, y); };
  EXPECT_LT(rgb(10, 10).r, 90) << "the screen is dimmed";
  auto b0 = f.native.alerts().buttonObject(0)->contentBounds();
  auto b1 = f.native.alerts().buttonObject(1)->contentBounds();
  EXPECT_GE(b1.yMin, b0.yMax) << "a label too long to stand beside the other stacks the buttons";
  // Sampled 6 units in from the left edge at mid-height, to read the button's face and not its
  // label.
  auto gold = rgb(b0.xMin + 6, (b0.yMin + b0.yMax) / 2);
  EXPECT_GT(gold.r, 150);
  EXPECT_LT(gold.b, 90);
  auto panel = rgb(180, b0.yMin - 8);
  EXPECT_LT(panel.r, 40);
  EXPECT_GT(panel.b, panel.r) << "dark blue";
  // Both labels sit inside their buttons at 360 units wide.
  for (int i = 0; i < 2; ++i) {
    // Relies on the button being a group with its face as child 0 and its label as child 1; the
    // static cast does not check this.
    auto button = std::static_pointer_cast<Group>(f.native.alerts().buttonObject(i));
    auto face = button->children()[0]->contentBounds(), label = button->children()[1]->contentBounds();
    EXPECT_GE(label.xMin, face.xMin) << i;
    EXPECT_LE(label.xMax, face.xMax) << i;
  }
}
