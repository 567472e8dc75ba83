#include "screens/scenesounds.h"

#include <algorithm>

#include "app/textlayout.h"
#include "screens/scenebasics.h"
#include "catalogue/voices.h"
#include "platform/audio/sound.h"
#include "app/backbar.h"
#include "app/theme.h"

namespace trillora {

namespace {
constexpr float kRowHeight = 40;
constexpr float kRuleHeight = 2;
constexpr float kTextSize = 14;
constexpr double kTextFadeMs = 100;
constexpr double kScrollToSoundMs = 300;
constexpr float kScaleSampleBoxAlpha = 0.35f;
constexpr float kFootShadeShare = 0.3f;
}  // namespace

const char* SceneSounds::introductionText() {
  return "SOUND LIBRARY REFERENCE\n\n"
         "Scroll through the sounds below and tap to learn more about how to correctly perform the sound, what it "
         "specifically does for your voice, as well as hear an audio preview.\n\n\n";
}

std::string SceneSounds::genderFolder(const MyData& d) {
  if (d.singerdata && d.singerdata->gender == "female") return "female";
  return "male";
}

SceneSounds::~SceneSounds() { releaseSample(); }

void SceneSounds::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  // The title bar never reaches into the text box, however short the screen.
  buildTitleBar(rt, v, kLessonTitleBarShare);

  // The text box: its foot is shaded, so the last lines of a help text
  // scroll clear of it. It is a quarter of the screen high, or on a squat
  // screen as high as the introduction needs to stand clear of the shade; the
  // list below gives up the room.
  const float boxX = lessonBoxX(W), boxY = H * 0.125f, boxW = lessonBoxWidth(W);
  const float introFoot = linesHeight(rt, introductionText(), {.size = kTextSize});
  const float boxH = std::max(H * 0.25f, (introFoot + 4) / (1 - kFootShadeShare));
  textBox_ = buildTextBox(rt, v, boxH, boxH * kFootShadeShare);

  // "scale sample": near the box's top right, inside the content so it
  // scrolls with the text; its tap area is larger than the box drawn. Sized
  // by a quarter of the screen, whatever the box's height.
  Button::Options sample;
  const float quarter = H * 0.25f;
  const float tapW = boxW * 0.575f, tapH = quarter * 0.35f;
  sample.width = boxW * 0.475f;
  sample.height = quarter * 0.2f;
  sample.tapWidth = tapW;
  sample.tapHeight = tapH;
  sample.x = boxW - 6 - tapW / 2;
  sample.y = 8 + sample.height / 2;
  sample.fill = Paint::solid(theme::blue());
  sample.boxAlpha = kScaleSampleBoxAlpha;
  sample.strokeColor = theme::white();
  sample.strokeWidth = 1.5f;
  sample.cornerRadius = 6;
  sample.label = "scale sample";
  sample.fontSize = 15;
  sample.onTap = [this] { playScaleSample(); };
  scaleSample_ = Button::create(rt, textBox_->content(), withSpeakerIcon(sample, 22, 8, 6, 2));

  // The list of sounds, one row per name, the tint deepening down the list.
  TableView::Options list;
  list.x = boxX;
  list.y = boxY + boxH + 0.025f * H;
  list.width = boxW;
  // The list ends where the BACK bar's rule begins: no row slides under it.
  list.height = H * 0.9f - kRuleHeight / 2 - list.y;
  list.rowHeight = kRowHeight;
  list.lineColor = theme::white(0.12f);
  list.onRowRender = [this](TableView::Row& row) { renderSoundRow(row); };
  list.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    if (e.phase == TableView::RowTouchEvent::Phase::Tap || e.phase == TableView::RowTouchEvent::Phase::Release)
      tapSound(e.row);
  };
  list_ = TableView::create(rt, v, list);
  const int rows = int(ctx_.mydata.sounds.size());
  for (int i = 1; i <= rows; ++i) list_->insertRow({.tint = rowTint(i)});

  buildBackBar(rt, v, [this] { goBack(); });
}

void SceneSounds::willAppear() {
  cameFrom_ = ctx_.rt.scenes().current();
  if (auto sound = soundToOpenOn()) showSoundHelp(*sound);
  else showIntroduction();
  highlightRows();
}

void SceneSounds::didAppear() {
  textBox_->scrollToTop();
  if (auto sound = soundToOpenOn()) {
    if (auto path = sungSamplePath(genderFolder(ctx_.mydata), *sound)) playSample(*path);
    list_->scrollToRow(highlighted_, kScrollToSoundMs);
  }
}

void SceneSounds::willDisappear() {
  mutableArgs().passtosoundref.reset();
  setScaleSampleShown(false);
  list_->scrollToTop();
  if (ctx_.sound) ctx_.sound->stopAll();
  releaseSample();
}

std::optional<std::string> SceneSounds::soundToOpenOn() const {
  const auto& want = args().passtosoundref;
  if (!want) return std::nullopt;
  // Only a name from the catalogue: it becomes part of a sample's path.
  const auto& sounds = ctx_.mydata.sounds;
  if (std::find(sounds.begin(), sounds.end(), *want) == sounds.end()) return std::nullopt;
  return *want;
}

void SceneSounds::showIntroduction() {
  layOutText(introductionText());
  setScaleSampleShown(false);
  chosen_.reset();
}

void SceneSounds::showSoundHelp(const std::string& sound) {
  const auto& sounds = ctx_.mydata.sounds;
  const auto& help = ctx_.mydata.soundhelp;
  const size_t i = size_t(std::find(sounds.begin(), sounds.end(), sound) - sounds.begin());
  layOutText(i < help.size() ? help[i] : sound + "\n\n");
  chosen_ = sound;
}

void SceneSounds::layOutText(const std::string& text) {
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(textBox_.get());
  textBox_->alpha = 0;
  setScaleSampleShown(true);
  for (auto& t : textLines_) t->removeSelf();
  textLines_ = layoutLines(rt, *textBox_, text, {.size = kTextSize});
  // The button stays above the text it lies in.
  textBox_->content().toFront(scaleSample_.get());
  textBox_->scrollToTop();
  tween(textBox_, {.alpha = 1.f, .time = kTextFadeMs});
}

void SceneSounds::setScaleSampleShown(bool shown) {
  scaleSample_->isVisible = shown;
  scaleSample_->setEnabled(shown);
  if (auto* box = scaleSample_->box()) box->alpha = kScaleSampleBoxAlpha;
  if (auto* pic = scaleSample_->picture()) pic->alpha = 1;
  if (auto* label = scaleSample_->label()) label->alpha = 1;
}

void SceneSounds::tapSound(int row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (row < 1 || row > int(sounds.size())) return;
  const std::string& sound = sounds[size_t(row - 1)];
  if (auto path = sungSamplePath(genderFolder(ctx_.mydata), sound)) playSample(*path);
  showSoundHelp(sound);
}

void SceneSounds::playScaleSample() {
  if (!chosen_ || !scaleSample_->enabled()) return;
  playSample("sound/sample/" + *chosen_ + ".wav");
}

void SceneSounds::goBack() {
  Scenes& scenes = ctx_.rt.scenes();
  if (scenes.current() != name()) return;  // already on the way out
  const std::string to = !cameFrom_.empty() && cameFrom_ != name() ? cameFrom_ : std::string(scene::scenesplash.name);
  scenes.gotoScene(to, transition::back);
}

void SceneSounds::highlightRows() {
  const auto& sounds = ctx_.mydata.sounds;
  highlighted_ = 0;
  if (auto sound = soundToOpenOn())
    highlighted_ = int(std::find(sounds.begin(), sounds.end(), *sound) - sounds.begin()) + 1;
  for (int i = 1; i <= list_->numRows(); ++i) list_->setRowTint(i, rowTint(i));
  list_->reloadData();
}

Color SceneSounds::rowTint(int row) const {
  if (row == highlighted_) return theme::highlightGold();
  const float n = float(std::max<size_t>(ctx_.mydata.sounds.size(), 1));
  Color c = theme::blue();
  c.a = (float(row) + 1) / n / 1.5f;
  return c;
}

void SceneSounds::renderSoundRow(TableView::Row& row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (row.index < 1 || row.index > int(sounds.size())) return;
  auto label = ctx_.rt.newText(row.group, sounds[size_t(row.index - 1)], row.width * 0.05f, row.height / 2,
                               theme::kFont, 14);
  label->setAnchor(0, 0.5f);
  label->setFillColor(theme::white());
}

void SceneSounds::playSample(const std::string& path) {
  releaseSample();
  if (!ctx_.sound) return;
  // A missing or broken file loads as a silent sample: nothing plays and the
  // text still shows, as with any sample of the catalogue.
  sample_ = ctx_.sound->load(path);
  loadedPath_ = path;
  ctx_.sound->play(*sample_);
}

void SceneSounds::releaseSample() {
  if (!sample_) return;
  // Releasing stops whatever still plays the sample.
  if (ctx_.sound) ctx_.sound->release(*sample_);
  sample_.reset();
  loadedPath_.clear();
}

}  // namespace trillora
