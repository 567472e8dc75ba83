/*
 * Drives text fields in the headless host through the simulated keyboard and through touches, then
 * checks text, focus and drawing. Typed text goes from the keyboard to the focused field, which
 * changes its text and then calls onEditing, where the app may correct the result with setText. At
 * most one field has the focus, and without one the keyboard refuses the text. Alerts,
 * setKeyboardFocus(nullptr) and the removal of the field take the focus away.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "native_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// The app's two editing rules: a name is cut to 20 bytes; a share code keeps
// letters and digits only, cut to 12.
void cutName(TextField& f, const TextEditEvent&) {
  // The limit counts bytes, not characters: "Chorale été 2024 (" has 18 characters but fills all
  // 20 bytes, as each "é" takes two. Calling setText from inside the callback cannot loop, because
  // the app's own text raises no editing event.
  if (f.text().size() > 20) f.setText(f.text().substr(0, 20));
}
void cleanCode(TextField& f, const TextEditEvent&) {
  std::string kept;
  // The unsigned type matters: std::isalnum is undefined for negative values, which the bytes of
  // "é" would be where char is signed.
  for (unsigned char c : f.text())
    if (std::isalnum(c)) kept += char(c);
  // The cut comes after the filter, so dropped characters don't use up the limit: "ab-12 CD/34
  // ef56 gh78" keeps 16 characters, and the first 12 are "ab12CD34ef56".
  if (kept.size() > 12) kept.resize(12);
  if (kept != f.text()) f.setText(kept);
}

}  // namespace

TEST(TextField, TypingPastTheLimitTheEditingCallbackSetsLeavesTheCutText) {
  struct Case {
    const char* start;
    void (*rule)(TextField&, const TextEditEvent&);
    const char* typed;
    const char* expected;
  };
  for (auto [start, rule, typed, expected] : std::initializer_list<Case>{
           {"My Routine", cutName, "Warm-up for the morning choir", "Warm-up for the morn"},
           {"My Collection", cutName, "Rock & Roll!", "Rock & Roll!"},
           {"", cleanCode, "ab-12 CD/34 ef56 gh78", "ab12CD34ef56"},
           {"", cutName, "Chorale \xC3\xA9t\xC3\xA9 2024 (alto)", "Chorale \xC3\xA9t\xC3\xA9 2024 ("},
       }) {
    NativeFixture f;
    auto field = f.native.newTextField(f.rt().sceneLayer(), 180, 200, 260, 40);
    field->setText(start);
    // With the start text selected, typing replaces it. Otherwise "My Collection" and "Rock &
    // Roll!" would add up to 25 bytes and be cut.
    field->selectAll();
    field->onEditing = rule;
    field->focus();
    ASSERT_TRUE(f.native.keyboard().type(typed));
    EXPECT_EQ(field->text(), expected) << typed;
  }
}

TEST(TextField, EditingEventsSelectionAndSubmit) {
  NativeFixture f;
  auto field = f.native.newTextField(f.rt().sceneLayer(), 180, 200, 260, 40);
  field->setText("My Routine");
  field->selectAll();
  std::vector<TextEditEvent> edits;
  std::vector<std::string> submitted;
  field->onEditing = [&](TextField&, const TextEditEvent& e) { edits.push_back(e); };
  field->onSubmitted = [&](TextField& t) { submitted.push_back(t.text()); };
  field->focus();
  EXPECT_TRUE(f.native.textInputOn());

  Keyboard& kb = f.native.keyboard();
  kb.type("L");  // replaces the whole selected text
  EXPECT_EQ(field->text(), "L");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].oldText, "My Routine");
  EXPECT_EQ(edits[0].newCharacters, "L");
  EXPECT_EQ(edits[0].startPosition, 0u);

  kb.type("ip tr\xC3\xA9ll");
  kb.key(Keyboard::EditKey::Backspace);  // a whole character, never half of "é"
  kb.key(Keyboard::EditKey::Backspace);
  EXPECT_EQ(field->text(), "Lip tr\xC3\xA9");
  // The two presses before took the "ll"; this one takes "é", so the text goes from 8 bytes to 6.
  kb.key(Keyboard::EditKey::Backspace);
  EXPECT_EQ(field->text(), "Lip tr");
  kb.key(Keyboard::EditKey::Home);
  kb.type("*");
  EXPECT_EQ(field->text(), "*Lip tr");
  EXPECT_EQ(edits.back().startPosition, 0u);
  // The caret stands after the "*" just typed, so the chunk lands between it and "Lip tr".
  kb.typeChunk("line\nfeed\t");  // a one-line field drops control characters
  EXPECT_EQ(field->text(), "*linefeedLip tr");

  kb.key(Keyboard::EditKey::Submit);
  EXPECT_EQ(submitted, (std::vector<std::string>{"*linefeedLip tr"}));
  EXPECT_TRUE(field->hasFocus()) << "submitting leaves the keyboard to the app";

  // Editing rules depend on this: if setText raised an event, a rule that corrects the text would
  // call itself again.
  size_t count = edits.size();
  field->setText("Set by the app");
  EXPECT_EQ(edits.size(), count) << "no editing event for the app's own text";
}

TEST(TextField, FocusComesBackAfterAnAlertOnlyWhenAsked) {
  NativeFixture f;
  auto field = f.native.newTextField(f.rt().sceneLayer(), 180, 200, 260, 40);
  field->setText("My Scale");
  field->focus();
  ASSERT_TRUE(field->hasFocus());

  // The app's answer to a bad name: an alert, then the focus back to the field.
  f.native.showAlert("Error", "Please enter a valid name between 1-20 characters", {"OK"},
                     [&](int) { field->focus(); });
  f.host.advance(200);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(f.native.textInputOn());
  EXPECT_FALSE(f.native.keyboard().type("x")) << "typing goes nowhere while the alert is up";
  // No time passes between the end of the touch and the checks, so the alert's callback has to run
  // within the tap itself.
  f.tapButton(0);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_TRUE(f.native.textInputOn());
  f.native.keyboard().type("!");
  EXPECT_EQ(field->text(), "My Scale!");

  // Not asked: the focus stays away.
  f.native.showAlert("Error", "Something else", {"OK"});
  f.host.advance(200);
  // This alert has no callback, so nothing calls focus() and closing it alone must not restore the
  // focus the field had before.
  f.tapButton(0);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(f.native.textInputOn());
}

TEST(TextField, TapFocusesAndFocusCanBeTakenAway) {
  NativeFixture f;
  auto a = f.native.newTextField(f.rt().sceneLayer(), 180, 200, 260, 40);
  auto b = f.native.newTextField(f.rt().sceneLayer(), 180, 300, 260, 40);
  f.tap(180, 300);
  EXPECT_TRUE(b->hasFocus());
  f.tap(180, 200);
  EXPECT_TRUE(a->hasFocus());
  EXPECT_FALSE(b->hasFocus());

  f.native.setKeyboardFocus(nullptr);  // as on suspend and resume
  EXPECT_FALSE(a->hasFocus());
  EXPECT_FALSE(f.native.textInputOn());

  b->focus();
  // The keyboard has to forget a focused field as it is removed, or later typing would go to a
  // field that is no longer on screen.
  b->removeSelf();  // a dialog closes with its field
  EXPECT_EQ(f.native.keyboard().focused(), nullptr);
  EXPECT_FALSE(f.native.textInputOn());
  EXPECT_FALSE(f.native.keyboard().type("x"));
}

TEST(TextField, KeepsTheCaretInViewAndLooksFocused) {
  NativeFixture f;
  auto layer = newRect(f.rt().sceneLayer(), 180, 320, 360, 640);
  // A black backdrop over the whole content keeps anything behind the field out of the colour
  // count.
  layer->setFillColor(Color::rgb(0, 0, 0));
  auto field = f.native.newTextField(f.rt().sceneLayer(), 180, 200, 200, 40);
  field->setText("My Collection");
  field->selectAll();
  field->focus();
  f.shot("text-field-selected");
  int goldPixels = 0;  // the selection's gold behind the text
  for (float x = 90; x < 150; x += 1) {
    auto c = f.rgbAt(x, 200);
    // Low blue is what tells gold from white, which would pass the red and green limits. The loop
    // takes 60 samples, one per content point, along the field's middle line.
    if (c.r > 200 && c.g > 160 && c.b < 170) ++goldPixels;
  }
  EXPECT_GT(goldPixels, 10);

  // The earlier selection still stands, so this replaces "My Collection" with a text too long for
  // the 200-point field.
  f.native.keyboard().type("A very long collection name indeed");
  f.host.advance(100);
  f.shot("text-field-long");
  // The caret (and so the text's end) is inside the box.
  auto box = field->children()[0]->contentBounds();
  // This reaches into the field's own tree: child 0 is the box, child 1 a group whose third child
  // is the label. A change in that order breaks the test.
  auto label = std::static_pointer_cast<Group>(field->children()[1])->children()[2];
  auto text = label->contentBounds();
  EXPECT_LE(text.xMax, box.xMax);
  EXPECT_LT(text.xMin, box.xMin) << "the start scrolled out on the left";
}
