/*
 * Shows the menu of singing lessons and takes the singer to the one whose row is touched. One
 * static table feeds it all: build() makes a row for each entry, the table view calls back into
 * renderLessonRow() to draw it, and a touch goes through openLesson() to the scene stored in the
 * same entry. Row numbers start at 1 and the table at 0, so each lookup checks the range and
 * subtracts one. On every showing the note starts hidden and fades in.
 */
#include "screens/scenebasics.h"

#include <algorithm>
#include <cmath>

#include "app/textlayout.h"
#include "app/theme.h"
#include "screens/lessontexts.h"

namespace trillora {

namespace {
constexpr double kNoteFadeMs = 100;
}  // namespace

const std::vector<Lesson>& lessonList() {
  static const std::vector<Lesson> lessons = {
      {"voice", scene::scenebasicsvoice, false},   {"breath", scene::scenebasicsbreath, true},
      {"health", scene::scenebasicshealth, false}, {"pitch", scene::scenebasicspitch, true},
      {"tone", scene::scenebasicstone, false},     {"scales", scene::scenebasicsscales, true},
      {"range", scene::scenebasicsrange, false},
  };
  return lessons;
}

std::string lessonRowLabel(const Lesson& lesson) {
  return std::string(lesson.name) + (lesson.exercise ? " + EXERCISE" : "");
}

void SceneBasics::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  note_ = buildLessonTextBox(rt, v, H * 0.25f, lessontexts::beginnersNote());

  // The lessons, one row each, filling the list; the tint deepens down it.
  const int n = int(lessonList().size());
  TableView::Options list;
  list.x = lessonBoxX(W);
  list.y = H * 0.4f;
  list.width = lessonBoxWidth(W);
  list.height = H * 0.5f;
  // Rounded down so that the rows never add up to more than the list's height: a height of 240
  // over seven rows gives 34 each, 238 in all.
  list.rowHeight = std::floor(list.height / float(n));
  list.lineColor = theme::white(0.12f);
  list.onRowRender = [this](TableView::Row& row) { renderLessonRow(row); };
  list.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    if (e.phase == TableView::RowTouchEvent::Phase::Tap || e.phase == TableView::RowTouchEvent::Phase::Release)
      openLesson(e.row);
  };
  list_ = TableView::create(rt, v, list);
  for (int i = 1; i <= n; ++i) list_->insertRow({.tint = rowTint(i)});

  buildBackBar(rt, v, [this] { goBack(); });
}

void SceneBasics::willAppear() {
  Scenes& scenes = ctx_.rt.scenes();
  // The lesson just left (or the dashboard) is built afresh on its next
  // visit: a lesson always opens at its top, its exercise in its first state.
  if (const std::string before = scenes.current(); !before.empty() && before != name()) discard(before);
  // Hidden before the screen has appeared, so that didAppear() can scroll the text back to its top
  // unseen and then fade it in.
  note_.view->alpha = 0;
}

void SceneBasics::didAppear() {
  note_.view->scrollToTop();
  tween(note_.view, {.alpha = 1.f, .time = kNoteFadeMs});
}

void SceneBasics::openLesson(int row) {
  const auto& lessons = lessonList();
  if (row < 1 || row > int(lessons.size())) return;
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(lessons[size_t(row - 1)].scene, transition::open);
}

void SceneBasics::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;
  goTo(scene::sceneintro, transition::back);
}

Color SceneBasics::rowTint(int row) const {
  const float n = float(lessonList().size());
  Color c = theme::blue();
  // With seven rows the first gets an alpha of 2 / 7 / 1.5, about 0.19, and the last 8 / 7 / 1.5,
  // about 0.76.
  c.a = (float(row) + 1) / n / 1.5f;
  return c;
}

void SceneBasics::renderLessonRow(TableView::Row& row) {
  const auto& lessons = lessonList();
  if (row.index < 1 || row.index > int(lessons.size())) return;
  auto label = ctx_.rt.newText(row.group, lessonRowLabel(lessons[size_t(row.index - 1)]), row.width * 0.05f,
                               row.height / 2, theme::kFont, 14);
  label->setAnchor(0, 0.5f);
  label->setFillColor(theme::white());
}

}  // namespace trillora
