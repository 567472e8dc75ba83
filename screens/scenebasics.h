// The singing basics: the menu of seven short lessons, under a note for
// beginners. A row opens its lesson; each lesson is a screen of its own,
// built afresh every time it is opened (the menu discards the screen it
// comes back from), so a lesson always starts from its top and its exercise
// from its first state.
//
// Every lesson stands on the kit's furniture: the title bar, the framed text
// box it is read in (app/furniture.h) and the BACK bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/backbar.h"
#include "app/furniture.h"
#include "app/screen.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/table_view.h"

namespace trillora {

// The seven lessons in the menu's order; breath, pitch and scales carry an
// exercise below their text.
struct Lesson {
  std::string_view name;   // "voice", "breath", …
  SceneName<NoArgs> scene;  // "scenebasics" + name
  bool exercise = false;
};
const std::vector<Lesson>& lessonList();
// The menu row's label: the name, with " + EXERCISE" after a lesson that has one.
std::string lessonRowLabel(const Lesson& lesson);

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
