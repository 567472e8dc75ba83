#include "screens/scenedisclaimer.h"

#include <algorithm>
#include <cctype>

#include "app/appexit.h"
#include "platform/native/native.h"
#include "app/theme.h"

namespace trillora {

namespace {
const char* kTagline = "SONG IS THE LANGUAGE\nOF THE HUMAN SPIRIT...\n\nTRILLORA WILL\nHELP YOU SING IT!";

constexpr float kBarHeight = 58;
constexpr float kPanelWidth = 300;
constexpr float kArtWidth = 320, kArtHeight = 220;
constexpr float kPanelAlpha = 0.25f;
}  // namespace

std::string SceneDisclaimer::termsAddressText(const std::string& website) {
  std::string text = website + "/TERMS";
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

void SceneDisclaimer::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/mountframe.jpg", W / 2, H / 2, W, H);
  const float titleH = buildTitleBar(rt, v, kFullTitleBarShare).height;

  // The artwork, the tagline panel and the terms lines stand as one block in
  // the middle of the space between the title and the bottom bar; tall
  // screens get the artwork at full size, and on a short one the artwork
  // gives up what the panel and the terms lines need: the terms stay in sight.
  tagline_ = rt.newText(v, kTagline, W / 2, 0, theme::kBoldFont, 17, 0, TextAlign::Center);
  const float panelH = tagline_->height + 30;
  const float termsH = 44;
  const float gap = 16, margin = 8;
  const float room = H - titleH - kBarHeight;
  const float artRoom = room - 2 * margin - (gap + panelH + gap + termsH);
  const float artScale = std::min(H >= 700 ? 1.0f : 0.9f, artRoom / kArtHeight);
  const float artW = kArtWidth * artScale, artH = kArtHeight * artScale;
  const float block = artH + gap + panelH + gap + termsH;
  const float top = titleH + std::max(margin, (room - block) / 2);

  artwork_ = newImage(v, "graphic/promo.png", W / 2, top + artH / 2, artW, artH);

  const float panelY = top + artH + gap + panelH / 2;
  panel_ = newRoundedRect(v, W / 2, panelY, kPanelWidth, panelH, 14);
  panel_->fill = Paint::solid(theme::linkBlue());
  panel_->setStrokeColor(theme::brightGold());
  panel_->strokeWidth = 3;
  // The panel stands for the terms: a tap on it (or its text) opens them.
  panel_->addTapListener([this](const TapEvent&) { openTermsPage(); return true; });
  v.toFront(tagline_.get());
  tagline_->y = panelY;
  tagline_->setFillColor(theme::brightGold());
  tagline_->addTapListener([this](const TapEvent&) { openTermsPage(); return true; });

  const float termsY = panelY + panelH / 2 + gap;
  termsNotice_ = rt.newText(v, "BY PROCEEDING YOU AGREE TO THE TERMS AT:", W / 2, termsY + 8, theme::kBoldFont, 12, 0,
                            TextAlign::Center);
  termsNotice_->setFillColor(theme::white());
  termsAddress_ = rt.newText(v, termsAddressText(ctx_.settings.get("website")), W / 2, termsY + 30, theme::kBoldFont,
                             13, W - 30, TextAlign::Center);
  termsAddress_->setFillColor(theme::termsBlue());
  termsAddress_->addTapListener([this](const TapEvent&) { openTermsPage(); return true; });

  startBar_ = newRect(v, W / 2, H - kBarHeight / 2, W, kBarHeight);
  startBar_->fill = Paint::gradient(theme::brightGold(), theme::gold());
  startBar_->addTapListener([this](const TapEvent&) { getStarted(); return true; });
  startLabel_ = rt.newText(v, "get started!", W / 2, H - kBarHeight / 2, theme::kBoldFont, 26, 0, TextAlign::Center);
  startLabel_->setFillColor(theme::navy());

  hideEntranceParts();
}

void SceneDisclaimer::hideEntranceParts() {
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{artwork_.get(), panel_.get(), tagline_.get(),
                                                                termsNotice_.get(), termsAddress_.get(),
                                                                startBar_.get(), startLabel_.get()})
    o->alpha = 0;
}

// The parts come in one after another, timed from the moment the screen has
// appeared.
void SceneDisclaimer::playEntrance() {
  artwork_->xScale = artwork_->yScale = 0.125f;
  tween(artwork_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 200});
  panel_->xScale = panel_->yScale = 0.5f;
  tween(panel_, {.xScale = 1.f, .yScale = 1.f, .alpha = kPanelAlpha, .time = 200, .delay = 200});
  tween(tagline_, {.alpha = 1.f, .time = 800, .delay = 400});
  for (auto& o : std::initializer_list<DisplayPtr>{termsNotice_, termsAddress_, startBar_, startLabel_})
    tween(o, {.alpha = 1.f, .time = 800, .delay = 1200});
}

void SceneDisclaimer::goBack() {
  if (ctx_.native) confirmAppExit(*ctx_.native);
}

void SceneDisclaimer::openTermsPage() {
  if (ctx_.native) ctx_.native->openUrl(ctx_.settings.get("website") + "/terms");
}

void SceneDisclaimer::getStarted() { goTo(scene::scenesetup, transition::open); }

}  // namespace trillora
