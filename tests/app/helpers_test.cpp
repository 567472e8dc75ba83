/*
 * Checks three small helpers: percent encoding, the toast and the layout of text into lines. The
 * toast and layout tests run on a headless host 360 by 640, whose time they move on with
 * host.advance, so fades and timeouts are checked at exact moments without waiting.
 */
#include <gtest/gtest.h>

#include "app/percentencode.h"
#include "app/textlayout.h"
#include "app/toast.h"
#include "platform/headless/headless_host.h"

using namespace trillora;

// A blank becomes %20, and a single line feed becomes the pair %0D%0A, as the third case shows.
TEST(PercentEncode, EncodesEveryByteButLettersDigitsAndBlanks) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"My Collection", "My%20Collection"},
      {"Rock & Roll!", "Rock%20%26%20Roll%21"},
      {"a\nb", "a%0D%0Ab"},
      {"#,!", "%23%2C%21"},
      {"-", "%2D"},
      {"\xc3\xa9", "%C3%A9"},  // é, byte by byte
      {"a+b c", "a%2Bb%20c"},  // never "+"
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

class ToastTest : public ::testing::Test {
 protected:
  // Declared before the toast, so the host is built first and destroyed last.
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  Toast toast{rt};
};

TEST_F(ToastTest, ANewToastReplacesTheOldAtOnceAndStaysItsFullDuration) {
  toast.showToast("first", ToastOptions{"normal", "center"});
  GroupPtr first = toast.group();
  host.advance(1000);
  toast.showToast("second", ToastOptions{"normal", "bottom"});
  GroupPtr second = toast.group();
  EXPECT_TRUE(first->removed());
  // Now at 3900 ms: the second toast, shown at 1000, is due at 4000.
  host.advance(2900);  // the first toast's timer (due at 3000) must not touch the second
  ASSERT_TRUE(toast.showing());
  EXPECT_EQ(toast.group(), second);
  EXPECT_FLOAT_EQ(second->alpha, 1);
  // At 4100 ms the fade is half way through; the next step, to 4300, passes its end at 4200.
  host.advance(200);  // 3000 ms after it appeared: fading over 200 ms
  EXPECT_LT(second->alpha, 1);
  host.advance(200);
  EXPECT_FALSE(toast.showing());
  toast.showToast("again", ToastOptions{"short", "top"});
  EXPECT_FLOAT_EQ(toast.group()->alpha, 1);  // every new toast starts fully visible
}

TEST_F(ToastTest, TheBoxIsTheLabelPlusItsMarginsAndPopsIn) {
  toast.showToast("Code copied to clipboard! and a good deal more text", ToastOptions{"long", "top"});
  GroupPtr g = toast.group();
  auto& kids = g->children();
  ASSERT_EQ(kids.size(), 2u);
  auto& box = *kids[0];
  auto& label = *kids[1];
  EXPECT_FLOAT_EQ(box.width, label.width + 32);
  EXPECT_FLOAT_EQ(box.height, label.height + 10);
  EXPECT_FLOAT_EQ(box.y, 36);
  EXPECT_FLOAT_EQ(box.xScale, 1.5f);
  host.advance(1000);
  EXPECT_FLOAT_EQ(box.xScale, 1);
  // 4900 ms after it appeared, so still short of its 5000; the last step to 5300 also covers the
  // fade.
  host.advance(3900);
  EXPECT_TRUE(toast.showing());  // long: 5000 ms
  host.advance(400);
  EXPECT_FALSE(toast.showing());
}

TEST(TextLayout, OnePieceALineFeedEndsEachBelowTheLast) {
  HeadlessHost host(360, 640, "/nonexistent-assets");
  Runtime& rt = host.runtime();
  auto view = ScrollView::create(rt, rt.stage(), {});
  auto lines = layoutLines(rt, *view, "Title\n\nA paragraph long enough to wrap onto a second line when laid out.\ntail", {13});
  ASSERT_EQ(lines.size(), 3u);  // "tail" has no line feed after it: not shown
  EXPECT_FLOAT_EQ(lines[0]->x, 10);
  EXPECT_FLOAT_EQ(lines[0]->y, 15);
  EXPECT_FLOAT_EQ(lines[1]->y, lines[0]->y + lines[0]->height);
  EXPECT_FLOAT_EQ(lines[1]->height, lines[1]->lineHeight());  // an empty piece: one line
  EXPECT_FLOAT_EQ(lines[2]->y, lines[1]->y + lines[1]->height);
  EXPECT_GT(lines[2]->lines().size(), 1u);
  // Wraps at 336: the view's width of 360 less 24.
  EXPECT_FLOAT_EQ(lines[2]->wrapWidth(), 360 - 24);
}
