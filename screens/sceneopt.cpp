#include "screens/sceneopt.h"

#include <algorithm>

#include "catalogue/scales.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "platform/widgets/widget_style.h"

namespace trillora {

namespace {
const char* kHelpParagraph =
    "Choose a scale, the b.p.m. (speed) and the base (start note). Tap PREVIEW to hear it, then START to practise "
    "singing it, a half step higher with every swipe. For guided practice made for your voice type, try ROUTINES "
    "on the home screen.";
constexpr float kMaxTitleHeight = 64;
constexpr float kButtonHeight = 48, kActionWidth = 132, kActionGap = 12;
constexpr float kTrashSize = 20;
constexpr double kSweepBackMs = 700;
constexpr double kReopenHalfMs = 100;  // the fade out, then the fade in
}  // namespace

SceneOpt::~SceneOpt() {
  *alive_ = false;
  ctx_.rt.cancelTimer(reopenTimer_);
}

void SceneOpt::destroy() {
  ctx_.rt.cancelTimer(reopenTimer_);
  ctx_.rt.removeKeyListener(keyListener_);
  help_.reset();
  panel_.reset();
}

void SceneOpt::setScalesToLibrary() {
  MyData& d = ctx_.mydata;
  d.scales.clear();
  d.scales.reserve(d.scalelibrary.allscales().size());
  for (const ScaleRecord& s : d.scalelibrary.allscales()) d.scales.push_back({s.name, s.pattern, s.hash, {}, {}, {}});
}

void SceneOpt::create() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();
  MyData& d = ctx_.mydata;
  setScalesToLibrary();
  trashSeenRow_ = candidate_ = 0;
  trashShown_ = false;

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = Paint::gradient(Color::hex(0x0b2245), Color::hex(0x020b18));

  // The title bar, with the "help" button (the word on its side) at its right edge.
  const float titleH = std::min(kMaxTitleHeight, 0.115f * H);
  auto title = newImage(v, "graphic/title.png", W / 2, titleH / 2, W, titleH);
  title->addTapListener([this](const TapEvent&) {
    showScalesHelp();
    return true;
  });
  Button::Options help;
  help.x = W - 15;
  help.y = titleH / 2;
  help.width = 22;
  help.height = std::min(40.f, titleH - 12);
  help.tapWidth = 40;
  help.tapHeight = titleH;
  help.cornerRadius = 5;
  help.fill = Paint::solid(widget_style::blue());
  help.label = "help";
  help.font = "TrilloraFont-Bold";
  help.fontSize = 11;
  help.onTap = [this] { showScalesHelp(); };
  helpButton_ = Button::create(rt, v, help);
  helpButton_->label()->rotation = 90;

  // The panel, on the SCALE row a new or deleted scale left, else the memory's.
  ScalePicker::Options po;
  po.top = titleH;
  if (d.justcreatedascale) po.scaleStartRow = d.justcreatedascale;
  po.onTick = [this] { checkTrash(); };
  panel_ = std::make_unique<ScalePicker>(ctx_, v, po);

  // The trash icon at the left end of the headings bar; its tap area is a
  // square of a tenth of the screen height.
  Button::Options trash;
  trash.x = 14;
  trash.y = panel_->headingsTop() + panel_->headingsHeight() / 2;
  trash.width = trash.height = kTrashSize;
  trash.fill = std::nullopt;
  trash.image = "graphic/trash.png";
  trash.imageWidth = trash.imageHeight = kTrashSize;
  trash.tapWidth = trash.tapHeight = 0.1f * H;
  trash.onTap = [this] { deleteCustomScale(); };
  trash_ = Button::create(rt, v, trash);
  trash_->alpha = 0;
  trash_->setEnabled(false);

  // The bottom row: home, PREVIEW, START.
  const float rowY = (panel_->bottom() + H) / 2;
  Button::Options home;
  home.x = 34;
  home.y = rowY;
  home.width = home.height = 44;
  home.tapWidth = home.tapHeight = 56;
  home.fill = std::nullopt;
  home.image = "graphic/home.png";
  home.imageWidth = home.imageHeight = 40;
  home.onTap = [this] { goHome(); };
  Button::create(rt, v, home);
  const float actionsLeft = 68;
  auto action = [&](const char* label, float x, Paint fill, std::function<void()> onTap) {
    Button::Options o;
    o.x = x;
    o.y = rowY;
    o.width = kActionWidth;
    o.height = kButtonHeight;
    o.cornerRadius = kButtonHeight / 2;
    o.fill = fill;
    o.strokeColor = widget_style::brightGold();
    o.strokeWidth = 2;
    o.label = label;
    o.font = "TrilloraFont-Bold";
    o.fontSize = 19;
    o.onTap = std::move(onTap);
    Button::create(rt, v, o);
  };
  action("PREVIEW", actionsLeft + kActionWidth / 2, Paint::gradient(Color::hex(0x2f6fcf), Color::hex(0x17418a)),
         [this] { previewScale(); });
  action("START", actionsLeft + kActionWidth * 1.5f + kActionGap,
         Paint::gradient(Color::hex(0xe8b93a), Color::hex(0xbf961a)), [this] { startFreePractice(); });

  help_ = std::make_unique<HelpPopup>(
      ctx_, v, HelpPopupSpec{"go your own way!", kHelpParagraph, "working with scales", "/vidscales/",
                             &SingerProfile::scaleshelp});
  help_->setOpenListener([this](bool open) { setHelpButtonGolden(open); });

  backKey_ = std::make_unique<BackKeyLayers>(
      std::vector<BackLayer>{{[this] { return helpOpen(); }, [this] { closeScalesHelp(); }}}, [this] { goHome(); });
}

void SceneOpt::show(Phase p) {
  Runtime& rt = ctx_.rt;
  MyData& d = ctx_.mydata;
  PickerWheel& wheel = panel_->wheel();
  if (p == Phase::Will) {
    // A new scale, or the one that took a deleted one's place: the column
    // sweeps up to the top and back to it.
    sweepRow_.reset();
    if (d.justcreatedascale) {
      sweepRow_ = std::clamp(*d.justcreatedascale, 1, std::max(1, wheel.numRows(ScalePicker::kScaleColumn)));
      wheel.scrollToRow(ScalePicker::kScaleColumn, 1, kSweepUpMs);
    }
    return;
  }
  if (sweepRow_) {
    wheel.scrollToRow(ScalePicker::kScaleColumn, *sweepRow_, kSweepBackMs);
    sweepRow_.reset();
  }
  d.justcreatedascale.reset();
  panel_->start();
  rt.removeKeyListener(keyListener_);
  keyListener_ = rt.addKeyListener([this](const KeyEvent& e) { return backKey_->onKey(ctx_.mydata, e); });
  help_->openIfFirstVisit();
}

void SceneOpt::hide(Phase p) {
  if (p != Phase::Will) return;
  ctx_.rt.cancelTimer(reopenTimer_);
  ctx_.rt.removeKeyListener(keyListener_);
  panel_->stop();  // writes the picker memory and stops all sound
}

// ---- operations ----

void SceneOpt::previewScale() { panel_->preview(); }

void SceneOpt::startFreePractice() {
  if (!panel_->validateChoice()) return;
  // The hand-off is always the library the wheel lists, whatever another
  // screen did to `scales` while this one was kept.
  setScalesToLibrary();
  const ScalePicker::Choice c = panel_->resolveChoice(true, 0);
  ctx_.mydata.resetnote = c.chosenKey;  // never lowered: other scales start there
  ctx_.rt.scenes().gotoScene("sceneswype", {Effect::Fade, 200});
}

void SceneOpt::goHome() { ctx_.rt.scenes().gotoScene("scenesplash", {Effect::SlideFromLeft, 200}); }

void SceneOpt::showScalesHelp() { help_->open(); }

void SceneOpt::closeScalesHelp() { help_->close(); }

void SceneOpt::setHelpButtonGolden(bool golden) {
  if (auto* box = helpButton_->box())
    box->fill = Paint::solid(golden ? widget_style::brightGold() : widget_style::blue());
  helpButton_->label()->setFillColor(golden ? widget_style::navy() : widget_style::white());
  ctx_.rt.markDirty();
}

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
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(trash_.get());
  rt.transitionTo(trash_, {.alpha = shown ? 1.f : 0.f, .time = shown ? kTrashFadeInMs : kTrashFadeOutMs});
  trash_->setEnabled(shown);
}

void SceneOpt::deleteCustomScale() {
  const MyData& d = ctx_.mydata;
  const int c = candidate_;
  if (!ctx_.native || !d.scalelibrary.isCustom(c)) return;
  const std::string message = "Permanently remove scale?\n\n\"" + d.scalelibrary.at(c).name + "\"";
  std::weak_ptr<bool> alive = alive_;
  ctx_.native->showAlert("Warning", message, {"YES", "NO"}, [this, alive, c](int button) {
    if (button != 0 || alive.expired() || !*alive.lock()) return;
    removeCandidate(c);
  });
}

void SceneOpt::removeCandidate(int c) {
  MyData& d = ctx_.mydata;
  if (!d.scalelibrary.isCustom(c)) return;
  // Gone from both lists even if the file could not be written; the next
  // save of the list writes it without the scale.
  d.scalelibrary.remove(ctx_.store, c);
  d.justcreatedascale = c > d.scalelibrary.size() ? c - 1 : c;
  Scenes& scenes = ctx_.rt.scenes();
  if (scenes.built("sceneoptalt")) scenes.removeScene("sceneoptalt");
  reopenAnew();
}

// ---- opening anew ----

void SceneOpt::blockTouches() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  blocker_ = newRect(view(), W / 2, H / 2, W * 3, H * 3);
  blocker_->fill = Paint::none();
  blocker_->isHitTestable = true;
  blocker_->swallowTouches();
}

void SceneOpt::reopenAnew() {
  // The scene manager does not go to the screen already on show, so the
  // screen discards its own content and builds it again, with the phases
  // and the fade a visit would have.
  Runtime& rt = ctx_.rt;
  rt.log().write({{"ev", "scene"}, {"name", kName}, {"effect", "fade"}, {"ms", 200}});
  hide(Phase::Will);
  blockTouches();
  rt.tweens().cancel(viewPtr().get());
  rt.transitionTo(viewPtr(), {.alpha = 0.f, .time = kReopenHalfMs});
  reopenTimer_ = rt.performWithDelay(kReopenHalfMs, [this](const TimerEvent&) {
    Runtime& r = ctx_.rt;
    hide(Phase::Did);
    destroy();
    view().removeAll();
    blocker_.reset();
    create();
    show(Phase::Will);
    blockTouches();
    r.tweens().cancel(viewPtr().get());
    view().alpha = 0;
    r.transitionTo(viewPtr(), {.alpha = 1.f, .time = kReopenHalfMs});
    reopenTimer_ = r.performWithDelay(kReopenHalfMs, [this](const TimerEvent&) { endReopen(); });
  });
}

void SceneOpt::endReopen() {
  if (blocker_) blocker_->removeSelf();
  blocker_.reset();
  ctx_.rt.tweens().cancel(viewPtr().get());
  view().alpha = 1;
  show(Phase::Did);
}

}  // namespace trillora
