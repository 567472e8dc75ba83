#include "screens/scenebasics.h"

#include <algorithm>
#include <cmath>

#include "app/textlayout.h"
#include "app/theme.h"
#include "screens/lessontexts.h"

namespace trillora {

namespace {
constexpr float kTitleHeight = 64;
constexpr float kOutline = 1.5f;
constexpr float kMaxFootShade = 40;  // under three empty lines at size 13
constexpr double kNoteFadeMs = 100;
}  // namespace

const std::vector<Lesson>& lessonList() {
  static const std::vector<Lesson> lessons = {
      {"voice", scene::scenebasicsvoice.name, false},   {"breath", scene::scenebasicsbreath.name, true},
      {"health", scene::scenebasicshealth.name, false}, {"pitch", scene::scenebasicspitch.name, true},
      {"tone", scene::scenebasicstone.name, false},     {"scales", scene::scenebasicsscales.name, true},
      {"range", scene::scenebasicsrange.name, false},
  };
  return lessons;
}

std::string lessonRowLabel(const Lesson& lesson) {
  return std::string(lesson.name) + (lesson.exercise ? " + EXERCISE" : "");
}

float lessonBoxWidth(float W) { return W - W / 30; }
float lessonBoxX(float W) { return (W - lessonBoxWidth(W)) / 2; }

float lessonFootShade(float height) { return std::min(height * 0.3f, kMaxFootShade); }

LessonTextBox buildLessonTextBox(Runtime& rt, Group& parent, float height, const std::string& text, float size) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float boxX = lessonBoxX(W), boxY = H * 0.125f, boxW = lessonBoxWidth(W);
  ScrollView::Options o;
  o.x = boxX;
  o.y = boxY;
  o.width = boxW;
  o.height = height;
  o.footShade = lessonFootShade(height);
  o.shadeColor = theme::black();
  o.bounce = true;
  LessonTextBox box;
  box.view = ScrollView::create(rt, parent, o);
  // The outline stands just outside the box: the lines reach within a few
  // units of its right edge.
  auto frame = newRoundedRect(parent, boxX + boxW / 2, boxY + height / 2, boxW + 2 * kOutline, height + 2 * kOutline, 8);
  frame->fill = Paint::none();
  frame->setStrokeColor(theme::white(0.85f));
  frame->strokeWidth = kOutline;
  box.lines = layoutLines(rt, *box.view, text, {.size = size});
  return box;
}

void buildTitleBar(Runtime& rt, Group& parent) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float titleH = std::min(kTitleHeight, H * 0.125f);
  newImage(parent, "graphic/title.png", W / 2, titleH / 2, W, titleH);
}

void SceneBasics::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v);
  note_ = buildLessonTextBox(rt, v, H * 0.25f, lessontexts::beginnersNote());

  // The lessons, one row each, filling the list; the tint deepens down it.
  const int n = int(lessonList().size());
  TableView::Options list;
  list.x = lessonBoxX(W);
  list.y = H * 0.4f;
  list.width = lessonBoxWidth(W);
  list.height = H * 0.5f;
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
  ctx_.rt.tweens().cancel(note_.view.get());
  note_.view->alpha = 0;
}

void SceneBasics::didAppear() {
  note_.view->scrollToTop();
  ctx_.rt.transitionTo(note_.view, {.alpha = 1.f, .time = kNoteFadeMs});
}

void SceneBasics::openLesson(int row) {
  const auto& lessons = lessonList();
  if (row < 1 || row > int(lessons.size())) return;
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goToPlain(lessons[size_t(row - 1)].scene, {Effect::Fade, 200});
}

void SceneBasics::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;
  goTo(scene::sceneintro, {Effect::SlideFromLeft, 200});
}

Color SceneBasics::rowTint(int row) const {
  const float n = float(lessonList().size());
  Color c = theme::blue();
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
