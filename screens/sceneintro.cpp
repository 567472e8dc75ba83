#include "screens/sceneintro.h"

#include <algorithm>

#include "app/furniture.h"
#include "app/textlayout.h"
#include "app/theme.h"
#include "catalogue/notes.h"

namespace trillora {

namespace {
constexpr float kHelpSize = 13;
constexpr float kStatsSize = 12;
constexpr double kHelpFadeMs = 100;
constexpr float kGap = 12;

// Whole-number division and remainder that round towards minus infinity, as
// the statistics' formulas are written.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
long long floorMod(long long a, long long b) { return a - floorDiv(a, b) * b; }
}  // namespace

const char* SceneIntro::helpText() {
  return "DASHBOARD & REFERENCE MATERIAL\n"
         "\n"
         "Already familiar with vocal training? Then you can go straight back to the main screen and start "
         "training.\n"
         "\n"
         "SINGING BASICS\n"
         "Reading and demonstrations for the complete beginner: your voice, breathing, health, pitch, tone, "
         "scales and range.\n"
         "\n"
         "APP SUPPORT\n"
         "Video tutorials on every part of Trillora, and how to contact us.\n"
         "\n"
         "SOUND REFERENCE\n"
         "Reading and demonstrations of the vocal training sounds: how to make each one and what it does for your "
         "voice.\n"
         "\n"
         "RESET\n"
         "Resets your app usage statistics and your voice type, so you can set up your voice again.\n"
         "\n"
         "SING MY RANGE\n"
         "Measures your range as you sing your lowest and highest notes, and suggests the voice type that suits it.\n"
         "\n"
         "PROGRESS >\n"
         "Tap your statistics to open your practice journal: minutes a day, the range you sang each week, how "
         "well you stayed in tune and your days in a row.\n"
         "\n"
         "\n"
         "\n"
         "\n"
         "\n";
}

std::string SceneIntro::timeSpentText(int seconds) {
  // Minutes are rounded up; the 59 seconds before a full hour make that hour
  // ("1 hr 0 m"), never "60 m" beside the hour before.
  // (In 64 bits: a profile may hold any count of seconds an int takes.)
  const long long minutes = floorDiv(static_cast<long long>(seconds) + 59, 60);
  return std::to_string(floorDiv(minutes, 60)) + " hr " + std::to_string(floorMod(minutes, 60)) + " m";
}

std::string SceneIntro::rangeSungText(int lowest, int highest) {
  const long long d = static_cast<long long>(highest) - lowest;
  std::string text = std::to_string(floorDiv(d, 12)) + " oct " + std::to_string(floorMod(d, 12)) + " notes";
  if (lowest > 0 && highest > 0) return text + "\n<" + verboseNoteName(lowest) + " - " + verboseNoteName(highest) + ">";
  return text + "\n< - >";
}

std::string SceneIntro::formatSingerStats(const MyData& d) {
  const SingerProfile p = d.singerdata.value_or(SingerProfile{});
  return "VOICE TYPE:\n" + singerVoiceType(d).name + "\n\nTIME SPENT:\n" + timeSpentText(p.seconds) +
         "\n\nRANGE SUNG:\n" + rangeSungText(p.lowest, p.highest);
}

void SceneIntro::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  const float helpH = H * 0.3f;
  help_ = buildLessonTextBox(rt, v, helpH, helpText(), kHelpSize);

  // Below the help: the three ways on at the left, the statistics at the right.
  const float top = H * 0.125f + helpH + kGap, bottom = H * 0.9f - kGap;
  const float areaH = bottom - top;
  const float buttonW = W / 2 - 14, buttonH = std::min(52.f, (areaH - 2 * kGap) / 3);
  // The three stand together in the middle of the area, however tall it is.
  const float step = std::min((areaH - buttonH) / 2, buttonH + 2.5f * kGap);
  const float buttonsTop = top + (areaH - (buttonH + 2 * step)) / 2;
  struct Way { const char* label; void (SceneIntro::*open)(); };
  const Way ways[] = {{"SINGING BASICS", &SceneIntro::openSingingBasics},
                      {"APP SUPPORT", &SceneIntro::openAppSupport},
                      {"SOUND REFERENCE", &SceneIntro::openSoundReference}};
  for (int i = 0; i < 3; ++i) {
    buildPill(rt, v,
              {.label = ways[i].label, .x = 8 + buttonW / 2, .y = buttonsTop + buttonH / 2 + step * float(i),
               .width = buttonW, .height = buttonH, .fontSize = 14,
               .onTap = [this, open = ways[i].open] { (this->*open)(); }});
  }

  // The statistics in their frame, RESET at its foot.
  const float frameX = W / 2 + 2, frameW = W - 8 - frameX;
  auto frame = newRoundedRect(v, frameX + frameW / 2, top + areaH / 2, frameW, areaH, 10);
  Color panel = theme::inkNavy();
  panel.a = 0.8f;
  frame->setFillColor(panel);
  frame->setStrokeColor(theme::brightGold());
  frame->strokeWidth = 1.5f;
  // A tap on the statistics opens the practice journal's progress.
  frame->addTapListener([this](const TapEvent&) {
    openProgress();
    return true;
  });
  Button::Options reset;
  reset.width = std::min(110.f, frameW - 20);
  reset.height = std::min(34.f, H * 0.06f);
  reset.x = frameX + frameW / 2;
  reset.y = bottom - 8 - reset.height / 2;
  // The range test by singing stands above RESET, the statistics in the
  // middle of the frame above both.
  // Clear of RESET's tall tap area, and a little lower on a short screen,
  // where the statistics need the room.
  const float rangeH = std::min(reset.height, H * 0.05f);
  Button::Options range = pillOptions({.label = "SING MY RANGE", .x = reset.x,
                                       .y = reset.y - H * 0.05f - rangeH / 2 - 2,
                                       .width = std::min(150.f, frameW - 16), .height = rangeH, .fontSize = 13,
                                       .fill = theme::goldButton(), .cornerRadius = 8.f,
                                       .onTap = [this] { openRangeTest(); }});
  range.tapWidth = range.width + 10;
  range.tapHeight = range.height + 4;
  range.labelColor = theme::navy();
  if (!ctx_.capture) {
    // Nothing to sing into: the button says so, RESET and the lists stay.
    range.label = "NO MICROPHONE";
    range.onTap = nullptr;
    range.boxAlpha = 0.5f;
  }
  // The panel's door to the practice journal: a tab named on its top edge,
  // which takes none of the statistics' room.
  Button::Options door;
  door.width = 84;
  door.height = 14;
  door.x = frameX + frameW / 2;
  door.y = top;
  door.tapWidth = frameW;
  door.tapHeight = 30;
  door.cornerRadius = 7;
  door.fill = theme::goldButton();
  door.label = kProgressDoor;
  door.font = theme::kBoldFont;
  door.fontSize = 10;
  door.labelColor = theme::navy();
  door.onTap = [this] { openProgress(); };
  // The statistics stand between the tab and the range test, a little
  // smaller on a short screen so they fit between the two.
  const float statsTop = top + door.height / 2 + 1, statsBottom = range.y - range.height / 2 - 1;
  const std::string stats = formatSingerStats(ctx_.mydata);
  const float lines = float(std::count(stats.begin(), stats.end(), '\n') + 1);
  const float lineH = rt.textMetrics().lineHeight(theme::kFont, kStatsSize);
  statsSize_ = std::max(9.f, kStatsSize * std::min(1.f, (statsBottom - statsTop) / (lines * lineH)));
  stats_ = newGroup(v);
  stats_->x = frameX + frameW / 2;
  stats_->y = (statsTop + statsBottom) / 2;
  showStats();

  reset.tapWidth = W * 0.35f;
  reset.tapHeight = H * 0.1f;
  reset.cornerRadius = 8;
  reset.fill = Paint::solid(theme::resetRed());
  reset.strokeColor = theme::white(0.9f);
  reset.strokeWidth = 1.5f;
  reset.label = "RESET";
  reset.font = theme::kBoldFont;
  reset.fontSize = 16;
  reset.onTap = [this] { resetSinger(); };
  Button::create(rt, v, reset);
  Button::create(rt, v, range);
  Button::create(rt, v, door);

  buildBackBar(rt, v, [this] { goBack(); });
}

void SceneIntro::showStats() {
  statsText_ = formatSingerStats(ctx_.mydata);
  layoutLineBlock(ctx_.rt, *stats_, statsText_, {.size = statsSize_, .align = TextAlign::Center});
}

void SceneIntro::willAppear() {
  showStats();
  help_.view->alpha = 0;
}

void SceneIntro::didAppear() {
  help_.view->scrollToTop();
  tween(help_.view, {.alpha = 1.f, .time = kHelpFadeMs});
}

void SceneIntro::openSingingBasics() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::scenebasics, transition::open);
}

void SceneIntro::openAppSupport() {
  if (ctx_.rt.scenes().current() != name()) return;
  goTo(scene::scenetutorial, transition::open);
}

void SceneIntro::openProgress() {
  if (ctx_.rt.scenes().current() != name()) return;
  goTo(scene::sceneprogress, transition::open);
}

void SceneIntro::openSoundReference() {
  if (ctx_.rt.scenes().current() != name()) return;
  // From here the reference opens on its general introduction.
  goTo(scene::scenesounds, SoundRefArgs{}, transition::open);
}

void SceneIntro::resetSinger() {
  if (ctx_.rt.scenes().current() != name()) return;
  // At once, without a question: the setup's back key returns here unchanged.
  goTo(scene::scenesetup, transition::stage);
}

void SceneIntro::openRangeTest() {
  if (ctx_.rt.scenes().current() != name()) return;
  // The setup, straight into the range test; its back key returns here unchanged.
  goTo(scene::scenesetup, SetupArgs{.singmyrange = true}, transition::stage);
}

void SceneIntro::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;
  goTo(scene::scenesplash, transition::back);
}

}  // namespace trillora
