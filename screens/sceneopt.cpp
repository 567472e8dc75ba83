#include "screens/sceneopt.h"

#include <algorithm>

#include "catalogue/scales.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "app/theme.h"

namespace trillora {

namespace {
const char* kHelpParagraph =
    "Choose a scale, the b.p.m. (speed) and the base (start note). Tap PREVIEW to hear it, then START to practise "
    "singing it, a half step higher with every swipe. For guided practice made for your voice type, try ROUTINES "
    "on the home screen.";
constexpr float kButtonHeight = 48, kActionWidth = 132, kActionGap = 12;
constexpr float kTrashSize = 20;
constexpr double kSweepBackMs = 700;
constexpr double kReopenHalfMs = 100;  // the fade out, then the fade in
}  // namespace

void SceneOpt::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();
  trashSeenRow_ = candidate_ = 0;
  trashShown_ = false;

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = theme::pickerSky();

  // The title bar, with the "help" button (the word on its side) at its right edge.
  const TitleBar title = buildTitleBar(rt, v);
  const float titleH = title.height;

  // The panel, on the SCALE row a new or deleted scale left, else the one
  // free practice ended on, else the memory's.
  ScalePicker::Options po;
  po.top = titleH;
  po.scaleStartRow = args().justcreatedascale ? args().justcreatedascale : args().passscaleindex;
  po.onTick = [this] { checkTrash(); };
  panel_ = std::make_unique<ScalePicker>(ctx_, clock(), v, po);

  // The trash icon at the left end of the headings bar; its tap area is a
  // square of a tenth of the screen height.
  trash_ = buildIconButton(rt, v,
                           {.image = "graphic/trash.png",
                            .x = 14,
                            .y = panel_->headingsTop() + panel_->headingsHeight() / 2,
                            .size = kTrashSize,
                            .imageSize = kTrashSize,
                            .tapWidth = 0.1f * H,
                            .tapHeight = 0.1f * H,
                            .onTap = [this] { deleteCustomScale(); }});
  trash_->alpha = 0;
  trash_->setEnabled(false);

  // The bottom row: home, PREVIEW, START.
  const float rowY = (panel_->bottom() + H) / 2;
  buildIconButton(rt, v,
                  {.image = "graphic/home.png",
                   .x = 34,
                   .y = rowY,
                   .size = 44,
                   .imageSize = 40,
                   .tapWidth = 56,
                   .tapHeight = 56,
                   .onTap = [this] { goHome(); }});
  const float actionsLeft = 68;
  auto action = [&](const char* label, float x, Paint fill, std::function<void()> onTap) {
    buildPill(rt, v,
              {.label = label, .x = x, .y = rowY, .width = kActionWidth, .height = kButtonHeight, .fontSize = 19,
               .fill = fill, .onTap = std::move(onTap)});
  };
  action("PREVIEW", actionsLeft + kActionWidth / 2, theme::blueButton(), [this] { previewScale(); });
  action("START", actionsLeft + kActionWidth * 1.5f + kActionGap, theme::goldButton(), [this] { startFreePractice(); });

  // The "help" button at the title bar's right edge; the title opens the pop-up too.
  addHelp({"go your own way!", kHelpParagraph, "working with scales", "/vidscales/", &SingerProfile::scaleshelp},
          title);
}

void SceneOpt::willAppear() {
  // A new scale, or the one that took a deleted one's place: the column
  // sweeps up to the top and back to it.
  PickerWheel& wheel = panel_->wheel();
  sweepRow_.reset();
  if (args().justcreatedascale) {
    sweepRow_ = std::clamp(*args().justcreatedascale, 1, std::max(1, wheel.numRows(ScalePicker::kScaleColumn)));
    wheel.scrollToRow(ScalePicker::kScaleColumn, 1, kSweepUpMs);
  }
}

void SceneOpt::didAppear() {
  if (sweepRow_) {
    panel_->wheel().scrollToRow(ScalePicker::kScaleColumn, *sweepRow_, kSweepBackMs);
    sweepRow_.reset();
  }
  mutableArgs().justcreatedascale.reset();
  panel_->start();
  openHelpIfFirstVisit();
}

void SceneOpt::willDisappear() {
  panel_->stop();  // writes the picker memory and stops all sound
  settleTrash();
}

void SceneOpt::teardown() { panel_.reset(); }

// ---- operations ----

void SceneOpt::previewScale() { panel_->preview(); }

void SceneOpt::startFreePractice() {
  if (!panel_->validateChoice()) return;
  const ScalePicker::Choice c = panel_->resolveChoice(0);
  goTo(scene::sceneswype, freePracticeArgs(ctx_.mydata, c.whichscale, c.chosenKey, c.tempoMs), transition::open);
}

void SceneOpt::goHome() { goTo(scene::scenesplash, transition::back); }

void SceneOpt::showScalesHelp() { help()->open(); }

void SceneOpt::closeScalesHelp() { help()->close(); }

// ---- the trash icon ----

void SceneOpt::checkTrash() {
  const MyData& d = ctx_.mydata;
  if (auto s = panel_->scaleRow(); s && *s != trashSeenRow_) trashSeenRow_ = *s;
  const bool custom = d.scalelibrary.customscales() && d.scalelibrary.isCustom(trashSeenRow_);
  if (custom) candidate_ = trashSeenRow_;
  setTrashShown(custom);
}

void SceneOpt::setTrashShown(bool shown) {
  if (shown == trashShown_) return;
  trashShown_ = shown;
  ctx_.rt.tweens().cancel(trash_.get());
  tween(trash_, {.alpha = shown ? 1.f : 0.f, .time = shown ? kTrashFadeInMs : kTrashFadeOutMs});
  trash_->setEnabled(shown);
}

void SceneOpt::settleTrash() { trash_->alpha = trashShown_ ? 1.f : 0.f; }

void SceneOpt::deleteCustomScale() {
  const MyData& d = ctx_.mydata;
  const int c = candidate_;
  if (!ctx_.native || !d.scalelibrary.isCustom(c)) return;
  const std::string message = "Permanently remove scale?\n\n\"" + d.scalelibrary.at(c).name + "\"";
  // The answer may come after the screen is gone.
  ctx_.native->showAlert("Warning", message, {"YES", "NO"}, guarded([this, c](int button) {
                           if (button == 0) removeCandidate(c);
                         }));
}

void SceneOpt::removeCandidate(int c) {
  MyData& d = ctx_.mydata;
  if (!d.scalelibrary.isCustom(c)) return;
  // Gone from both lists even if the file could not be written; the next
  // save of the list writes it without the scale.
  d.scalelibrary.remove(ctx_.store, c);
  mutableArgs().justcreatedascale = c > d.scalelibrary.size() ? c - 1 : c;
  discard(scene::sceneoptalt.name);
  reload();  // built afresh on the shortened library, on that row
}

}  // namespace trillora
