#include "screens/sceneprogress.h"

#include <algorithm>
#include <cmath>

#include "app/backbar.h"
#include "app/theme.h"
#include "app/toast.h"
#include "catalogue/notes.h"
#include "catalogue/practicelog.h"

namespace trillora {

namespace {
constexpr float kMaxTitleHeight = 64;
constexpr float kMargin = 18;
constexpr float kChartHeight = 96, kLeastChartHeight = 56;
constexpr int kDays = 30, kWeeks = 26;
}  // namespace

std::string SceneProgress::noteName(int key) const {
  const auto& names = ctx_.mydata.verbosenotes;
  const size_t i = size_t(kHighestKey - key);
  return key >= 1 && i < names.size() ? names[i] : shortNoteName(key);
}

void SceneProgress::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  W_ = rt.contentWidth();
  H_ = rt.contentHeight();
  const float W = W_, H = H_;
  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  const float titleH = std::min(kMaxTitleHeight, 0.115f * H);
  newImage(v, "graphic/title.png", W / 2, titleH / 2, W, titleH);
  auto heading = rt.newText(v, "MY PROGRESS", W / 2, titleH + 20, theme::kBoldFont, 24, 0, TextAlign::Center);
  heading->setFillColor(theme::brightGold());

  // Everything below the heading scrolls, so every height shows it whole.
  const float barH = 0.1f * H, buttonH = 40;
  const float top = titleH + 40, bottom = H - barH - buttonH - 16;
  ScrollView::Options so;
  so.x = 0;
  so.y = top;
  so.width = W;
  so.height = bottom - top;
  so.footShade = 24;
  so.shadeColor = theme::deepNavy();
  scroll_ = ScrollView::create(rt, v, so);
  Group& g = scroll_->content();

  // The two charts stand whole in the view, shorter on a squat screen; what
  // follows them scrolls (38 units of heading above them, 84 of their own).
  chartH_ = std::clamp((so.height - so.footShade - 122) / 2, kLeastChartHeight, kChartHeight);
  PracticeLog& log = practiceJournal(ctx_.mydata, ctx_.store);
  float y = 8;
  if (log.entries().empty()) {
    auto empty = rt.newText(g, kEmptyText, W / 2, (bottom - top) / 2, theme::kBoldFont, 17, W - 60, TextAlign::Center);
    empty->setFillColor(theme::white(0.85f));
  } else {
    const Day today = localToday();
    auto runs = rt.newText(g,
                           "DAYS IN A ROW: " + std::to_string(log.currentRun(today)) +
                               "    BEST RUN: " + std::to_string(log.bestRun()),
                           W / 2, y + 10, theme::kBoldFont, 15, 0, TextAlign::Center);
    runs->setFillColor(theme::white());
    y += 30;
    y = drawMinutes(g, y);
    y = drawRanges(g, y);
    y = drawAccuracy(g, y);
    y = drawRoutines(g, y);
  }

  Button::Options csv;
  csv.x = W / 2;
  csv.y = H - barH - 8 - buttonH / 2;
  csv.width = 200;
  csv.height = buttonH;
  csv.cornerRadius = buttonH / 2;
  csv.fill = theme::blueButton();
  csv.strokeColor = theme::brightGold();
  csv.strokeWidth = 2;
  csv.label = "EXPORT CSV";
  csv.font = theme::kBoldFont;
  csv.fontSize = 17;
  csv.onTap = [this] { exportJournal(); };
  auto exportButton = Button::create(rt, v, csv);
  exportButton->setEnabled(!log.entries().empty());
  if (log.entries().empty()) exportButton->alpha = 0.4f;

  buildBackBar(rt, v, [this] { leaveProgress(); });
}

float SceneProgress::section(Group& g, float top, const std::string& title) {
  auto t = ctx_.rt.newText(g, title, kMargin, top + 8, theme::kBoldFont, 13, 0, TextAlign::Left);
  t->setAnchor(0, 0.5f);
  t->setFillColor(theme::brightGold());
  return top + 20;
}

float SceneProgress::drawMinutes(Group& g, float top) {
  Runtime& rt = ctx_.rt;
  const PracticeLog& log = *ctx_.mydata.practicelog;
  const auto minutes = log.minutesPerDay(localToday(), kDays);
  top = section(g, top, "MINUTES A DAY · LAST 30 DAYS");
  const float left = kMargin + 24, width = W_ - left - kMargin;
  auto frame = newRect(g, left + width / 2, top + chartH_ / 2, width, chartH_);
  frame->setFillColor(theme::navy());
  frame->alpha = 0.6f;
  const double most = std::max(1.0, *std::max_element(minutes.begin(), minutes.end()));
  const float slot = width / kDays;
  for (int i = 0; i < kDays; ++i) {
    const double m = minutes[size_t(i)];
    if (m <= 0) continue;
    const float h = std::max(2.f, float(m / most) * (chartH_ - 6));
    auto bar = newRect(g, left + slot * (float(i) + 0.5f), top + chartH_ - h / 2, slot * 0.7f, h);
    bar->setFillColor(i == kDays - 1 ? theme::brightGold() : theme::blue());
  }
  auto scale = rt.newText(g, std::to_string(int(std::ceil(most))), left - 4, top + 6, theme::kFont, 11, 0, TextAlign::Right);
  scale->setAnchor(1, 0.5f);
  scale->setFillColor(theme::white(0.8f));
  auto zero = rt.newText(g, "0", left - 4, top + chartH_ - 6, theme::kFont, 11, 0, TextAlign::Right);
  zero->setAnchor(1, 0.5f);
  zero->setFillColor(theme::white(0.8f));
  auto foot = rt.newText(g, "30 days ago", left, top + chartH_ + 9, theme::kFont, 11, 0, TextAlign::Left);
  foot->setAnchor(0, 0.5f);
  foot->setFillColor(theme::white(0.7f));
  auto today = rt.newText(g, "today", left + width, top + chartH_ + 9, theme::kFont, 11, 0, TextAlign::Right);
  today->setAnchor(1, 0.5f);
  today->setFillColor(theme::white(0.7f));
  return top + chartH_ + 24;
}

float SceneProgress::drawRanges(Group& g, float top) {
  Runtime& rt = ctx_.rt;
  const PracticeLog& log = *ctx_.mydata.practicelog;
  const auto weeks = log.rangePerWeek(localToday(), kWeeks);
  int low = kHighestKey, high = 0;
  for (auto& w : weeks)
    if (w.highest > 0) {
      low = std::min(low, w.lowest);
      high = std::max(high, w.highest);
    }
  top = section(g, top, "RANGE EACH WEEK · LAST 6 MONTHS");
  if (high == 0) {
    auto none = rt.newText(g, "No notes sung in these weeks yet.", W_ / 2, top + 12, theme::kFont, 13, 0, TextAlign::Center);
    none->setFillColor(theme::white(0.7f));
    return top + 32;
  }
  // A little room above and below, the axis labelled with note names.
  low = std::max(kLowestKey, low - 2);
  high = std::min(kHighestKey, high + 2);
  const float left = kMargin + 34, width = W_ - left - kMargin, h = chartH_ + 20;
  auto frame = newRect(g, left + width / 2, top + h / 2, width, h);
  frame->name = "rangeChart";
  frame->setFillColor(theme::navy());
  frame->alpha = 0.6f;
  auto yOf = [&](int key) { return top + h - 4 - float(key - low) / float(std::max(1, high - low)) * (h - 8); };
  for (int key : {low, (low + high) / 2, high}) {
    auto label = rt.newText(g, noteName(key), left - 4, yOf(key), theme::kFont, 11, 0, TextAlign::Right);
    label->setAnchor(1, 0.5f);
    label->setFillColor(theme::white(0.8f));
  }
  const float slot = width / kWeeks;
  for (int i = 0; i < kWeeks; ++i) {
    const auto& w = weeks[size_t(i)];
    if (w.highest == 0) continue;
    const float y1 = yOf(w.highest), y2 = yOf(w.lowest);
    auto band = newRoundedRect(g, left + slot * (float(i) + 0.5f), (y1 + y2) / 2, slot * 0.6f, std::max(3.f, y2 - y1),
                               2);
    band->setFillColor(i == kWeeks - 1 ? theme::brightGold() : theme::dotBlue());
  }
  return top + h + 12;
}

float SceneProgress::drawAccuracy(Group& g, float top) {
  Runtime& rt = ctx_.rt;
  const PracticeLog& log = *ctx_.mydata.practicelog;
  const auto weeks = log.accuracyPerWeek(localToday(), kWeeks);
  if (std::none_of(weeks.begin(), weeks.end(), [](auto& a) { return a.has_value(); })) return top;
  top = section(g, top, "IN TUNE EACH WEEK");
  const float left = kMargin + 34, width = W_ - left - kMargin, h = 60;
  auto frame = newRect(g, left + width / 2, top + h / 2, width, h);
  frame->setFillColor(theme::navy());
  frame->alpha = 0.6f;
  for (auto [label, at] : {std::pair{"100%", 1.0}, std::pair{"50%", 0.5}}) {
    auto t = rt.newText(g, label, left - 4, top + h - 4 - float(at) * (h - 8), theme::kFont, 11, 0, TextAlign::Right);
    t->setAnchor(1, 0.5f);
    t->setFillColor(theme::white(0.8f));
  }
  const float slot = width / kWeeks;
  for (int i = 0; i < kWeeks; ++i) {
    if (!weeks[size_t(i)]) continue;
    const double a = *weeks[size_t(i)];
    auto dot = newCircle(g, left + slot * (float(i) + 0.5f), top + h - 4 - float(a) * (h - 8), 3.5f);
    dot->setFillColor(a >= 0.8 ? theme::brightGold() : theme::white(0.9f));
  }
  return top + h + 12;
}

float SceneProgress::drawRoutines(Group& g, float top) {
  Runtime& rt = ctx_.rt;
  const auto routines = ctx_.mydata.practicelog->topRoutines(3);
  if (routines.empty()) return top;
  top = section(g, top, "ROUTINES PRACTISED MOST");
  for (auto& [name, visits] : routines) {
    auto n = rt.newText(g, name, kMargin + 8, top + 9, theme::kFont, 14, 0, TextAlign::Left);
    n->setAnchor(0, 0.5f);
    n->setFillColor(theme::white());
    auto c = rt.newText(g, std::to_string(visits) + (visits == 1 ? " visit" : " visits"), W_ - kMargin, top + 9,
                        theme::kBoldFont, 14, 0, TextAlign::Right);
    c->setAnchor(1, 0.5f);
    c->setFillColor(theme::brightGold());
    top += 22;
  }
  return top + 8;
}

void SceneProgress::exportJournal() {
  const PracticeLog& log = practiceJournal(ctx_.mydata, ctx_.store);
  const bool written = ctx_.store.writeText(kCsvFile, log.csv());
  if (ctx_.toast)
    ctx_.toast->showToast(written ? "Journal saved as practicelog.csv in your documents"
                                  : "The journal could not be saved",
                          ToastOptions{"normal", "bottom"});
}

void SceneProgress::leaveProgress() { goTo(scene::sceneintro, {Effect::SlideFromLeft, 200}); }

}  // namespace trillora
