// The singing basics: the menu of seven short lessons, under a note for
// beginners. A row opens its lesson; each lesson is a screen of its own,
// built afresh every time it is opened (the menu discards the screen it
// comes back from), so a lesson always starts from its top and its exercise
// from its first state.
//
// The menu also owns the pieces every lesson screen stands on: the framed
// text box the lesson is read in and the BACK bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/backbar.h"
#include "app/screen.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/table_view.h"

namespace trillora {

// The seven lessons in the menu's order; breath, pitch and scales carry an
// exercise below their text.
struct Lesson {
  std::string_view name;   // "voice", "breath", …
  std::string_view scene;  // "scenebasics" + name
  bool exercise = false;
};
const std::vector<Lesson>& lessonList();
// The menu row's label: the name, with " + EXERCISE" after a lesson that has one.
std::string lessonRowLabel(const Lesson& lesson);

// A lesson text shown in its framed box.
struct LessonTextBox {
  std::shared_ptr<ScrollView> view;
  std::vector<std::shared_ptr<Text>> lines;
};
// Where the text box and the lists under it stand: the width less 1/30 wide,
// centred.
float lessonBoxX(float W);
float lessonBoxWidth(float W);
// The box every lesson is read in: a scroll view without background from
// 0.125 screen heights down, centred, the width less 1/30 wide and `height` tall, in a rounded outline with a shade from
// clear to black over its foot; the text laid out line by line in white at
// `size`.
// The height of the shade over the foot of a text box `height` tall: never
// more than three lines of a lesson, so a text that ends with three empty
// lines scrolls its last line clear of it.
float lessonFootShade(float height);
LessonTextBox buildLessonTextBox(Runtime& rt, Group& parent, float height, const std::string& text, float size = 14);
// The title bar at the top, never reaching into the text box.
void buildTitleBar(Runtime& rt, Group& parent);

class SceneBasics : public Screen {
 public:
  explicit SceneBasics(AppContext& ctx) : Screen(ctx) {}

  // The screen's operations.
  void openLesson(int row);  // from 1, in the lesson list's order
  void goBack() override;    // to the dashboard

  ScrollView& noteBox() { return *note_.view; }
  TableView& lessonRows() { return *list_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;

 private:
  void renderLessonRow(TableView::Row& row);
  Color rowTint(int row) const;

  LessonTextBox note_;
  std::shared_ptr<TableView> list_;
};

}  // namespace trillora
