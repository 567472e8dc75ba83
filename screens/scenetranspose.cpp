#include "screens/scenetranspose.h"

#include <algorithm>
#include <cstdlib>

#include "app/textlayout.h"
#include "app/theme.h"
#include "platform/native/native.h"
#include "screens/routinedetails.h"

namespace trillora {

namespace {
constexpr float kTextSize = 14;
constexpr float kRowHeight = 30, kWheelWidth = 200;
constexpr int kVisibleRows = 5;
constexpr float kShiftSize = 10;
constexpr float kButtonWidth = 220, kButtonHeight = 48;
constexpr float kGap = 12;
}  // namespace

SceneTranspose::ShiftRange SceneTranspose::shiftRange(const MyData& d, const RoutineRecord& r) {
  if (r.steps() == 0) return {};
  int highest = kLowestKey, lowestStart = kHighestKey;
  for (size_t i = 0; i < r.steps(); ++i) {
    const int s = r.startnotes[i];
    highest = std::max(highest, s + highestOffset(stepScale(d, r.scales[i]).pattern));
    lowestStart = std::min(lowestStart, s);
  }
  // A routine already above the top key (a step whose scale is gone and whose
  // stand-in reaches higher) is offered no upward shift: downward ones only.
  return {std::max(0, kHighestKey - highest), std::max(0, lowestStart - kLowestKey)};
}

std::string SceneTranspose::shiftLabel(int shift) {
  if (shift > 0) return "+ " + std::to_string(shift);
  if (shift < 0) return "- " + std::to_string(-shift);
  return "No Change";
}

std::string SceneTranspose::question(const std::string& name, int shift) {
  const int n = std::abs(shift);
  return "Transpose the start notes of \"" + name + "\" " + std::to_string(n) + " half step" + (n > 1 ? "s" : "") +
         " " + (shift > 0 ? "up" : "down") + "?";
}

const RoutineRecord* SceneTranspose::routine() const {
  const MyData& d = ctx_.mydata;
  const auto r = args().passroutineindex;
  if (!r || !isCustomRoutine(d, *r)) return nullptr;
  return &libraryRoutines(d)[size_t(*r - 1)];
}

void SceneTranspose::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();
  leaving_ = false;
  const RoutineRecord* r = routine();
  // The range is taken once, from the start notes as they are now.
  range_ = r ? shiftRange(ctx_.mydata, *r) : ShiftRange{};

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = theme::plainSky();
  const float titleH = buildTitleBar(rt, v).height;

  const std::string text =
      "Transpose the start notes of\n\n- " + (r ? r->name : std::string()) + " -\n\nup or down in half-step units.";
  const float lineH = rt.textMetrics().lineHeight(theme::kFont, kTextSize);
  const float frameH = 5 * lineH + 20;
  const float barH = std::max(40.f, 0.09f * H);
  // The text, the wheel and the button as one block in the middle of the room
  // between the title and the CANCEL bar.
  const float blockH = frameH + kGap + kRowHeight * kVisibleRows + kGap + kButtonHeight;
  const float room = H - barH - titleH;
  const float frameY = titleH + std::max(10.f, (room - blockH) / 2) + frameH / 2;
  buildFramedText(rt, v, W / 2, frameY, W - 40, frameH, 10, text, kTextSize);

  // The choice list: the largest upward shift at the top, "No Change", the
  // largest downward shift at the bottom.
  PickerWheel::Column column;
  for (int row = 1; row <= range_.up + range_.down + 1; ++row) column.labels.push_back(shiftLabel(shiftOfRow(range_, row)));
  column.startRow = neutralRow();
  column.font = theme::kSystemBoldFont;
  column.fontSize = kShiftSize;
  PickerWheel::Options po;
  po.x = (W - kWheelWidth) / 2;
  po.y = frameY + frameH / 2 + kGap;
  po.width = kWheelWidth;
  po.rowHeight = kRowHeight;
  po.visibleRows = kVisibleRows;
  po.columns = {column};
  wheel_ = PickerWheel::create(rt, v, po);

  transpose_ = buildPill(rt, v,
                         {.label = "> TRANSPOSE <", .x = W / 2, .y = po.y + kRowHeight * kVisibleRows + kGap + kButtonHeight / 2,
                          .width = kButtonWidth, .height = kButtonHeight, .fontSize = 19,
                          .onTap = [this] { confirmTransposition(); }});
  transpose_->alpha = kDimmedAlpha;

  auto bar = newRect(v, W / 2, H - barH / 2, W, barH);
  bar->fill = theme::backBar();
  rt.newText(v, "CANCEL", W / 2, H - barH / 2, theme::kBoldFont, 18, 0, TextAlign::Center);
  bar->addTapListener([this](const TapEvent&) {
    leaveTransposition();
    return true;
  });
}

void SceneTranspose::didAppear() {
  leaving_ = false;
  updateButton();
  startTimer(kDimCheckMs, [this](const TimerEvent&) { updateButton(); }, 0);
}

std::optional<int> SceneTranspose::selectedShift() const {
  const auto row = wheel_->value(1);
  if (!row) return std::nullopt;
  return shiftOfRow(range_, *row);
}

void SceneTranspose::updateButton() {
  const auto shift = selectedShift();
  // Dimmed on "No Change" (and while the wheel turns, when nothing is chosen).
  const float alpha = shift && *shift != 0 ? kReadyAlpha : kDimmedAlpha;
  transpose_->alpha = alpha;
}

void SceneTranspose::confirmTransposition() {
  const RoutineRecord* r = routine();
  const auto shift = selectedShift();
  if (!r || !shift || *shift == 0 || !ctx_.native || leaving_) return;
  ctx_.native->showAlert("Confirmation", question(r->name, *shift), {"YES", "NO"}, guarded([this](int button) {
                           if (button == 0) applyTransposition();
                         }));
}

void SceneTranspose::applyTransposition() {
  MyData& d = ctx_.mydata;
  const RoutineRecord* r = routine();
  const auto shift = selectedShift();  // read again: the wheel may have turned meanwhile
  if (!r || !shift || *shift == 0 || leaving_) return;
  RoutineRecord moved = *r;
  for (int& key : moved.startnotes) key = std::clamp(key + *shift, kLowestKey, kHighestKey);
  // A new hash with the new start notes, so elsewhere it counts as another routine.
  const bool saved = replaceCustomRoutine(d, ctx_.store, *args().passroutineindex, std::move(moved));
  if (ctx_.native) {
    if (saved) ctx_.native->showAlert("Success!", "Transposition complete!", {"OK"});
    else ctx_.native->showAlert("Error", "The transposed routine could not be stored on this device.", {"OK"});
  }
  leaveTransposition();
}

void SceneTranspose::leaveTransposition() {
  if (leaving_) return;
  leaving_ = true;
  // The routine list is built afresh and opens this routine's details.
  discard(scene::sceneroutines.name);
  goTo(scene::sceneroutines, RoutineListArgs{.passroutineindex = args().passroutineindex},
       transition::back);
}

}  // namespace trillora
