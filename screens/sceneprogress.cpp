/*
 * Draws the singer's practice journal as a scrolling column of charts and writes it out as CSV.
 * build lays down the fixed frame; showJournal throws away the previous drawing and stacks a new
 * one. Each draw method takes the y where it may start and returns the y where the next may, so a
 * section that draws nothing hands back its own top. The chart methods read
 * ctx_.mydata.practicelog directly and two of them use chartH_, so both must be set before they
 * run.
 */
#include "screens/sceneprogress.h"

#include <algorithm>
#include <cmath>

#include "app/backbar.h"
#include "app/textlayout.h"
#include "app/theme.h"
#include "app/toast.h"
#include "catalogue/notes.h"
#include "catalogue/practicelog.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
constexpr float kMargin = 18;
constexpr float kChartHeight = 96, kLeastChartHeight = 56;
constexpr float kFootShade = 24;
// The chart titles and the "29 days ago" label spell these spans out as text, so a new value here
// needs new wording there.
constexpr int kDays = 30, kWeeks = 26;
}  // namespace

// The result is not sorted: the lowest key comes first, then the highest, then the Cs upwards.
// With keys 20 to 45 at 2 units a key, 45 goes in (50 units away), C 28 goes in (16 above 20, 34
// below 45), and C 40 stays out because it is only 10 units below 45, giving 20, 45, 28. lowest
// must not exceed highest.
std::vector<int> SceneProgress::rangeLabelKeys(int lowest, int highest, float unitsPerKey) {
  // The lowest and highest notes sung, and each C between that has room.
  constexpr float kRoom = 13;
  std::vector<int> keys{lowest};
  if (highest != lowest && float(highest - lowest) * unitsPerKey >= kRoom) keys.push_back(highest);
  int below = lowest;  // the label beneath the next C
  for (int key = lowest + 1; key < highest; ++key) {
    const bool isC = (key + 8) % 12 == 0;
    if (!isC || float(key - below) * unitsPerKey < kRoom || float(highest - key) * unitsPerKey < kRoom) continue;
    keys.push_back(key);
    // Moves up only when a C is labelled, so room is measured from the last label kept and not
    // from a skipped C.
    below = key;
  }
  return keys;
}

std::string SceneProgress::noteName(int key) const {
  const auto& names = ctx_.mydata.verbosenotes;
  // The names run from the highest key down, so kHighestKey is index 0. A key above it makes the
  // difference negative, which wraps to a huge size_t, fails the bounds test and falls back to the
  // short name.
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
  const float titleH = buildTitleBar(rt, v).height;
  auto heading = rt.newText(v, "MY PROGRESS", W / 2, titleH + 20, theme::kBoldFont, 24, 0, TextAlign::Center);
  heading->setFillColor(theme::brightGold());

  // Everything below the heading scrolls, so every height shows it whole.
  const float barH = 0.1f * H, buttonH = 40;
  // Room is kept at the foot for the back bar, the button and an 8 unit gap on either side of the
  // button. At H = 640 the bar starts at 576, the button spans 528 to 568 and the scroll view ends
  // at 520.
  const float top = titleH + 40, bottom = H - barH - buttonH - 16;
  ScrollView::Options so;
  so.x = 0;
  so.y = top;
  so.width = W;
  so.height = bottom - top;
  so.footShade = kFootShade;
  so.shadeColor = theme::deepNavy();
  scroll_ = ScrollView::create(rt, v, so);

  exportButton_ = buildPill(rt, v,
                            {.label = "EXPORT CSV", .x = W / 2, .y = H - barH - 8 - buttonH / 2, .width = 200,
                             .height = buttonH, .fontSize = 17, .onTap = [this] { exportJournal(); }});

  buildBackBar(rt, v, [this] { leaveProgress(); });
}

void SceneProgress::showJournal() {
  Runtime& rt = ctx_.rt;
  if (journal_) journal_->removeSelf();
  journal_ = newGroup(scroll_->content());
  Group& g = *journal_;
  const float frameH = scroll_->frameHeight();

  const PracticeLog& log = practiceJournal(ctx_.mydata, ctx_.store);
  float y = drawSetAside(g, 8, log);
  if (log.entries().empty()) {
    auto empty = rt.newText(g, kEmptyText, W_ / 2, std::max(y + 20, frameH / 2), theme::kBoldFont, 17, W_ - 60,
                            TextAlign::Center);
    empty->setFillColor(theme::white(0.85f));
    y = frameH;
  } else {
    const Day today = localToday();
    auto runs = rt.newText(g,
                           "DAYS IN A ROW: " + std::to_string(log.currentRun(today)) +
                               "    BEST RUN: " + std::to_string(log.bestRun()),
                           W_ / 2, y + 10, theme::kBoldFont, 15, 0, TextAlign::Center);
    runs->setFillColor(theme::white());
    y = drawLegend(g, y + 24);
    // The two charts stand whole in the view as it opens, shorter on a squat
    // screen (84 units of titles and labels besides); what follows scrolls.
    chartH_ = std::clamp((frameH - kFootShade - y - 84) / 2, kLeastChartHeight, kChartHeight);
    // The 84 taken off above is 20 for a title and 24 for the day labels here, then 20 for a title
    // and 20 of extra chart height in drawRanges. With a frame of 300 and y at 60, (300 - 24 - 60
    // - 84) / 2 gives charts of 66; a taller frame stops at 96 and a squat one at 56.
    y = drawMinutes(g, y);
    y = drawRanges(g, y);
    y = drawAccuracy(g, y);
    y = drawRoutines(g, y);
    // The last row can scroll clear of the foot shade.
    y += kFootShade;
  }
  scroll_->setContentHeight(std::max(y, frameH));
  scroll_->scrollToTop();

  exportButton_->setEnabled(!log.entries().empty());
  exportButton_->alpha = log.entries().empty() ? 0.4f : 1.f;
}

// An unreadable file outranks the count of dropped entries, so at most one note shows. With
// nothing to report the top comes back unchanged and no space is taken.
float SceneProgress::drawSetAside(Group& g, float top, const PracticeLog& log) {
  std::string note;
  if (log.unreadableFile())
    note = "Your journal could not be read. It is kept aside as practicelog.json.corrupt.";
  else if (const int n = log.droppedEntries(); n > 0)
    note = (n == 1 ? std::string("1 entry") : std::to_string(n) + " entries") +
           " of your journal could not be read and " + (n == 1 ? "is" : "are") +
           " kept aside. Everything else is here.";
  if (note.empty()) return top;
  auto t = ctx_.rt.newText(g, note, W_ / 2, top, theme::kFont, 12, W_ - 2 * kMargin, TextAlign::Center);
  // Anchored by its top edge, so a note that wraps to more lines grows downwards, and its measured
  // height then sets where the next section starts.
  t->setAnchor(0.5f, 0);
  t->setFillColor(theme::white(0.8f));
  return top + t->height + 8;
}

float SceneProgress::drawLegend(Group& g, float top) {
  // Gold marks the newest bar and band, and a week mostly in tune.
  auto text = ctx_.rt.newText(g, kLegendText, 0, top + 7, theme::kFont, 11, 0, TextAlign::Left);
  const float swatch = 8, gap = 5, width = swatch + gap + text->width;
  const float left = (W_ - width) / 2;
  auto mark = newRect(g, left + swatch / 2, top + 7, swatch, swatch);
  mark->setFillColor(theme::brightGold());
  text->setAnchor(0, 0.5f);
  text->x = left + swatch + gap;
  text->setFillColor(theme::white(0.7f));
  return top + 20;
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
  // The floor of 1 prevents a division by zero when nothing was practised, and keeps a few seconds
  // from filling the chart.
  const double most = std::max(1.0, *std::max_element(minutes.begin(), minutes.end()));
  const float slot = width / kDays;
  for (int i = 0; i < kDays; ++i) {
    const double m = minutes[size_t(i)];
    if (m <= 0) continue;
    // With chartH_ at 96 and a best day of 45 minutes, 15 minutes gives 15 / 45 * 90 = 30 units. A
    // very short day is raised to 2 so that it still shows; days without practice were skipped
    // above.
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
  // The first bar is the day 29 days before today's.
  auto foot = rt.newText(g, "29 days ago", left, top + chartH_ + 9, theme::kFont, 11, 0, TextAlign::Left);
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
  // The range measured by singing, beside the range practised.
  const auto tested = log.testedRangePerWeek(localToday(), kWeeks);
  // Start crossed over so that the first week with notes sets both. A week without notes has
  // highest 0, hence high still at 0 afterwards means that neither list has a note.
  int low = kHighestKey, high = 0;
  for (const auto* list : {&weeks, &tested})
    for (auto& w : *list)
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
  // A little room above and below the notes sung.
  const int sungLow = low, sungHigh = high;
  low = std::max(kLowestKey, low - 2);
  high = std::min(kHighestKey, high + 2);
  const float left = kMargin + 34, width = W_ - left - kMargin, h = chartH_ + 20;
  auto frame = newRect(g, left + width / 2, top + h / 2, width, h);
  frame->name = "rangeChart";
  frame->setFillColor(theme::navy());
  frame->alpha = 0.6f;
  // Maps a key to a height on screen, higher notes nearer the top, with 4 units clear at both
  // ends. For a plot 116 tall showing keys 20 to 40, key 20 lies at top + 112, key 30 at top + 58
  // and key 40 at top + 4.
  auto yOf = [&](int key) { return top + h - 4 - float(key - low) / float(std::max(1, high - low)) * (h - 8); };
  for (int key : rangeLabelKeys(sungLow, sungHigh, (h - 8) / float(std::max(1, high - low)))) {
    auto rule = newRect(g, left + width / 2, yOf(key), width, 1);
    rule->setFillColor(theme::white(0.12f));
    auto label = rt.newText(g, noteName(key), left - 4, yOf(key), theme::kFont, 11, 0, TextAlign::Right);
    label->setAnchor(1, 0.5f);
    label->setFillColor(theme::white(0.8f));
  }
  const float slot = width / kWeeks;
  for (int i = 0; i < kWeeks; ++i) {
    // A tested range is an outline behind the week's band.
    const auto& t = tested[size_t(i)];
    if (t.highest == 0) continue;
    const float y1 = yOf(t.highest), y2 = yOf(t.lowest);
    auto outline = newRoundedRect(g, left + slot * (float(i) + 0.5f), (y1 + y2) / 2, slot * 0.9f,
                                  std::max(3.f, y2 - y1), 2);
    outline->setFillColor(theme::clear());
    outline->setStrokeColor(theme::white(0.75f));
    outline->strokeWidth = 1;
  }
  for (int i = 0; i < kWeeks; ++i) {
    const auto& w = weeks[size_t(i)];
    if (w.highest == 0) continue;
    const float y1 = yOf(w.highest), y2 = yOf(w.lowest);
    auto band = newRoundedRect(g, left + slot * (float(i) + 0.5f), (y1 + y2) / 2, slot * 0.6f, std::max(3.f, y2 - y1),
                               2);
    band->setFillColor(i == kWeeks - 1 ? theme::brightGold() : theme::dotBlue());
  }
  if (std::none_of(tested.begin(), tested.end(), [](auto& t) { return t.highest > 0; })) return top + h + 12;
  auto note = rt.newText(g, "Outlined: your range as measured by SING MY RANGE.", W_ / 2, top + h + 10, theme::kFont,
                         11, 0, TextAlign::Center);
  note->setFillColor(theme::white(0.7f));
  return top + h + 26;
}

float SceneProgress::drawAccuracy(Group& g, float top) {
  Runtime& rt = ctx_.rt;
  const PracticeLog& log = *ctx_.mydata.practicelog;
  const auto weeks = log.accuracyPerWeek(localToday(), kWeeks);
  // Checked before the title is drawn, so a journal without accuracy in these weeks leaves no
  // empty section.
  if (std::none_of(weeks.begin(), weeks.end(), [](auto& a) { return a.has_value(); })) return top;
  top = section(g, top, "IN TUNE EACH WEEK");
  const float left = kMargin + 34, width = W_ - left - kMargin, h = 60;
  auto frame = newRect(g, left + width / 2, top + h / 2, width, h);
  frame->setFillColor(theme::navy());
  frame->alpha = 0.6f;
  // The labels use the same formula as the dots: with h at 60, 100% lies at top + 4 and 50% at top
  // + 30.
  for (auto [label, at] : {std::pair{"100%", 1.0}, std::pair{"50%", 0.5}}) {
    auto t = rt.newText(g, label, left - 4, top + h - 4 - float(at) * (h - 8), theme::kFont, 11, 0, TextAlign::Right);
    t->setAnchor(1, 0.5f);
    t->setFillColor(theme::white(0.8f));
  }
  const float slot = width / kWeeks;
  for (int i = 0; i < kWeeks; ++i) {
    // A week without a value is left blank, since a dot at 0 would read as singing out of tune.
    if (!weeks[size_t(i)]) continue;
    const double a = *weeks[size_t(i)];
    auto dot = newCircle(g, left + slot * (float(i) + 0.5f), top + h - 4 - float(a) * (h - 8), 3.5f);
    // The 0.8 is the 80% named in kLegendText, so the two change together.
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
    // The count is created before the name because its width decides how much room the name has.
    // On a 360 screen a count 50 wide leaves 360 - 18 - 50 - 10 - 26 = 256.
    auto c = rt.newText(g, std::to_string(visits) + (visits == 1 ? " visit" : " visits"), W_ - kMargin, top + 9,
                        theme::kBoldFont, 14, 0, TextAlign::Right);
    c->setAnchor(1, 0.5f);
    c->setFillColor(theme::brightGold());
    // A long name ends before the count.
    const float nameLeft = kMargin + 8, room = W_ - kMargin - c->width - 10 - nameLeft;
    auto n = rt.newText(g, fitToWidth(rt.textMetrics(), name, theme::kFont, 14, room), nameLeft, top + 9,
                        theme::kFont, 14, 0, TextAlign::Left);
    n->setAnchor(0, 0.5f);
    n->setFillColor(theme::white());
    top += 22;
  }
  return top + 8;
}

void SceneProgress::exportJournal() {
  const PracticeLog& log = practiceJournal(ctx_.mydata, ctx_.store);
  // The file must be on disk before it can be shared, since the system is handed only its path; a
  // failed write ends the export here.
  if (!ctx_.store.writeText(kCsvFile, log.csv())) {
    showExportToast("The journal could not be saved");
    return;
  }
  // A phone's documents folder is out of the singer's reach: the system's
  // share or save sheet takes the file on. Without one (a desktop) the file
  // stays, and the toast says where.
  const std::string path = (ctx_.store.dir() / kCsvFile).string();
  if (ctx_.native && ctx_.native->shareFile(path, "text/csv")) return;
  showExportToast("Journal saved as\n" + path);
}

void SceneProgress::showExportToast(const std::string& text) {
  if (ctx_.toast) ctx_.toast->showToast(text, ToastOptions{"long", "bottom"});
}

void SceneProgress::leaveProgress() { goTo(scene::sceneintro, transition::back); }

}  // namespace trillora
