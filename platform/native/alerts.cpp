/*
 * Keeps a queue of alerts and draws the front one on the runtime's top layer. show() queues; if
 * nothing is up it also takes the keys, reports blocking and calls present(). A tap, or a caller's
 * answer(), pops the front alert, removes its drawing and runs its callback, then either presents
 * the next one or gives the keys back and reports the end of blocking. While a callback runs
 * nothing is drawn and answering_ is set.
 */
#include "platform/native/alerts.h"

#include <algorithm>

namespace trillora {

namespace {

// The look: the app's dark blue with gold, readable at 360 units wide.
const char* kTitleFont = "DejaVu Sans Bold";
const char* kMessageFont = "DejaVu Sans";
const char* kButtonFont = "DejaVu Sans Bold";
constexpr float kPanelWidth = 296, kPadding = 20, kButtonHeight = 44, kButtonGap = 12, kRadius = 14;

Color coverColor() { return Color::rgb(0, 0.03f, 0.08f, 0.72f); }
Color panelTop() { return Color::rgb(0.07f, 0.19f, 0.36f); }
Color panelFoot() { return Color::rgb(0.01f, 0.07f, 0.16f); }
Color gold() { return Color::rgb(0.65f, 0.49f, 0); }
Color brightGold() { return Color::rgb(0.96f, 0.78f, 0.24f); }
Color navy() { return Color::rgb(0, 0.1f, 0.2f); }

}  // namespace

Alerts::Alerts(Runtime& rt) : rt_(rt) {}

// Alerts still queued are dropped unanswered: no onAnswer runs from here.
Alerts::~Alerts() {
  dismiss();
  if (keyListener_) rt_.removeKeyListener(keyListener_);
}

void Alerts::show(std::string title, std::string message, std::vector<std::string> buttons,
                  std::function<void(int)> onAnswer) {
  show(AlertSpec{std::move(title), std::move(message), std::move(buttons), std::move(onAnswer)});
}

void Alerts::show(AlertSpec alert) {
  if (alert.buttons.empty()) alert.buttons.push_back("OK");  // an alert must be answerable
  queue_.push_back(std::move(alert));
  // A later alert just waits. So does one shown from inside a callback, where the size can be 1 as
  // well: answer() presents it once the callback returns, with the key listener still in place.
  if (queue_.size() == 1 && !answering_) {
    // Keys stop here while an alert is up; the newest listener hears them first.
    keyListener_ = rt_.addKeyListener([](const KeyEvent&) { return true; });
    if (onBlockingChanged) onBlockingChanged(true);
    present();
  }
}

DisplayPtr Alerts::buttonObject(int button) const {
  if (button < 0 || button >= int(buttons_.size())) return nullptr;
  return buttons_[size_t(button)];
}

bool Alerts::answerLabel(const std::string& label) {
  const AlertSpec* a = top();
  if (!a) return false;
  // With two equal labels the first one is answered.
  auto it = std::find(a->buttons.begin(), a->buttons.end(), label);
  if (it == a->buttons.end()) return false;
  return answer(int(it - a->buttons.begin()));
}

bool Alerts::answer(int button) {
  if (answering_ || queue_.empty() || button < 0 || button >= int(queue_.front().buttons.size())) return false;
  // The alert leaves the queue and the screen before its callback runs, so count() and top()
  // already speak of what is left.
  AlertSpec spec = std::move(queue_.front());
  queue_.pop_front();
  ++answered_;
  dismiss();
  rt_.log().write({{"ev", "answer"}, {"button", spec.buttons[size_t(button)]}, {"index", button}});
  // While this is set a nested answer() returns false and show() only queues. When the last
  // alert's callback shows a follow-up, it is presented below without onBlockingChanged hearing
  // false and then true in between.
  answering_ = true;
  if (spec.onAnswer) spec.onAnswer(button);
  answering_ = false;
  if (!queue_.empty()) {
    present();
  } else {
    if (keyListener_) rt_.removeKeyListener(keyListener_);
    if (onBlockingChanged) onBlockingChanged(false);
  }
  return true;
}

void Alerts::dismiss() {
  if (layer_) layer_->removeSelf();
  layer_.reset();
  buttons_.clear();
  rt_.markDirty();
}

void Alerts::present() {
  dismiss();
  const AlertSpec& a = queue_.front();
  rt_.log().write({{"ev", "alert"}, {"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});

  float W = rt_.contentWidth(), H = rt_.contentHeight();
  layer_ = rt_.topLayer().insert(std::make_shared<Group>());
  layer_->name = "alert";

  auto cover = newRect(*layer_, W / 2, H / 2, W + 4, H + 4);
  cover->setFillColor(coverColor());
  cover->swallowTouches();
  cover->name = "alert.cover";

  // The panel and what is on it, centred on the group's origin so it can grow in.
  auto panel = layer_->insert(std::make_shared<Group>());
  panel->x = W / 2;
  panel->y = H / 2;
  float textWidth = kPanelWidth - 2 * kPadding;

  auto title = rt_.newText(*panel, a.title, 0, 0, kTitleFont, 19, textWidth, TextAlign::Center);
  title->setFillColor(brightGold());
  title->setAnchor(0.5f, 0);
  if (a.title.empty()) title->isVisible = false;

  // The message shrinks when a long one would not fit on a small screen.
  float buttonsHeight = 0;
  std::vector<float> labelSizes;
  bool stacked = a.buttons.size() > 2;
  // textWidth is 296 - 40 = 256, so each of two buttons gets (256 - 12) / 2 = 122, and its label
  // 106 after 8 units of margin on either side.
  float sideBySideWidth = a.buttons.size() == 2 ? (textWidth - kButtonGap) / 2 : textWidth;
  auto& metrics = rt_.textMetrics();
  float labelSize = 16;
  auto widest = [&](float size) {
    float w = 0;
    for (auto& b : a.buttons) w = std::max(w, metrics.width(kButtonFont, size, b));
    return w;
  };
  while (labelSize > 13 && widest(labelSize) > sideBySideWidth - 16) labelSize -= 1;
  // Two labels too wide even at size 13 are stacked instead; a lone button has the full width
  // already.
  if (!stacked && widest(labelSize) > sideBySideWidth - 16) stacked = a.buttons.size() > 1;
  if (stacked) {
    // A stacked label may take 240 units, so a size shrunk for narrow buttons goes back to 16
    // first.
    labelSize = 16;
    while (labelSize > 11 && widest(labelSize) > textWidth - 16) labelSize -= 1;
    buttonsHeight = float(a.buttons.size()) * kButtonHeight + float(a.buttons.size() - 1) * 10;
  } else {
    buttonsHeight = kButtonHeight;
  }

  float titleHeight = a.title.empty() ? 0 : title->height;
  // Height left for the message, keeping at least 20 units free above and below the panel. On a
  // screen 480 high, with a title of 24 and one row of buttons: 440 - (40 + 24 + 22 + 44 + 10) =
  // 300.
  float room = H - 40 - (2 * kPadding + titleHeight + 22 + buttonsHeight + 10);
  std::shared_ptr<Text> message;
  // Each size is laid out for real, after the previous try is taken off the panel; 11 stays when
  // none fits.
  for (float size : {15.f, 14.f, 13.f, 12.f, 11.f}) {
    if (message) message->removeSelf();
    message = rt_.newText(*panel, a.message, 0, 0, kMessageFont, size, textWidth, TextAlign::Center);
    if (message->height <= room) break;
  }
  message->setFillColor(Color::rgb(1, 1, 1, 0.93f));
  message->setAnchor(0.5f, 0);
  float messageHeight = a.message.empty() ? 0 : message->height;
  if (a.message.empty()) message->isVisible = false;

  float gap = (titleHeight > 0 && messageHeight > 0) ? 10 : 0;
  float panelHeight = kPadding + titleHeight + gap + messageHeight + 22 + buttonsHeight + kPadding - 2;
  float top = -panelHeight / 2;

  auto shadow = std::make_shared<RoundedRect>(0.f, 4.f, kPanelWidth + 6, panelHeight + 6, kRadius + 3);
  shadow->setFillColor(Color::rgb(0, 0, 0, 0.35f));
  // Title and message had to exist first to be measured, so the shadow and the box are slipped in
  // beneath them at 0 and 1.
  panel->insertAt(0, shadow);
  auto box = std::make_shared<RoundedRect>(0.f, 0.f, kPanelWidth, panelHeight, kRadius);
  box->fill = Paint::gradient(panelTop(), panelFoot());
  box->setStrokeColor(gold());
  box->strokeWidth = 2;
  box->swallowTouches();
  panel->insertAt(1, box);

  title->x = 0;
  title->y = top + kPadding;
  message->x = 0;
  message->y = title->y + titleHeight + gap;

  float buttonsTop = message->y + messageHeight + 22;
  for (size_t i = 0; i < a.buttons.size(); ++i) {
    float bw = stacked ? textWidth : sideBySideWidth;
    // Side by side the centres lie at -67 and 67, half of 122 + 12.
    float bx = stacked || a.buttons.size() == 1 ? 0 : (i == 0 ? -(bw + kButtonGap) / 2 : (bw + kButtonGap) / 2);
    float by = buttonsTop + kButtonHeight / 2 + (stacked ? float(i) * (kButtonHeight + 10) : 0);
    auto button = panel->insert(std::make_shared<Group>());
    button->x = bx;
    button->y = by;
    button->name = "alert.button";
    auto face = newRoundedRect(*button, 0, 0, bw, kButtonHeight, 10);
    bool main = i == 0;
    if (main) {
      face->fill = Paint::gradient(brightGold(), gold());
    } else {
      face->setFillColor(Color::rgb(0.1f, 0.24f, 0.44f, 0.9f));
      face->setStrokeColor(brightGold());
      face->strokeWidth = 1.5f;
    }
    auto label = rt_.newText(*button, a.buttons[i], 0, 0, kButtonFont, labelSize);
    label->setFillColor(main ? navy() : brightGold());

    // A press darkens the button; lifting the finger on it answers. The answer
    // comes with the tap that follows the lift, so the tap ends here and never
    // reaches the screen the alert uncovers; a lift that makes no tap (the
    // finger slid) answers at once.
    std::weak_ptr<Group> weakButton = button;
    // The listeners carry the index, not the alert, whose entry leaves queue_ when answered. The
    // weak pointer avoids an ownership cycle from button through face and listener back to button.
    int index = int(i);
    face->addTouchListener([this, weakButton, index](const TouchEvent& e) {
      auto b = weakButton.lock();
      if (!b) return true;
      // The face went in before the label, so it is the front child.
      bool inside = b->children().front()->containsContentPoint({e.x, e.y});
      float dx = e.x - e.xStart, dy = e.y - e.yStart;
      // A slide of 6 and 8 units gives 36 + 64 = 100 and still counts as a tap; 8 and 8 gives 128,
      // so the lift itself answers. During a scene transition the lift answers too.
      bool tapFollows = dx * dx + dy * dy <= 10.f * 10.f && !rt_.scenes().transitioning();
      switch (e.phase) {
        case TouchPhase::Began:
        case TouchPhase::Moved: b->alpha = inside ? 0.7f : 1.f; break;
        case TouchPhase::Ended:
          b->alpha = 1;
          if (inside && !tapFollows) answer(index);
          break;
        case TouchPhase::Cancelled: b->alpha = 1; break;
      }
      rt_.markDirty();
      return true;
    });
    face->addTapListener([this, index](const TapEvent&) {
      answer(index);
      return true;
    });
    buttons_.push_back(button);
  }

  // Grows in quickly from a little smaller.
  TweenParams fadeIn;
  fadeIn.alpha = 0.f;
  fadeIn.time = 140;
  fadeIn.easing = Easing::OutQuad;
  rt_.transitionFrom(cover, fadeIn);
  TweenParams growIn;
  growIn.xScale = growIn.yScale = 0.88f;
  growIn.alpha = 0.f;
  growIn.time = 180;
  // OutBack runs a little past full size before it settles.
  growIn.easing = Easing::OutBack;
  rt_.transitionFrom(panel, growIn);
  rt_.markDirty();
}

}  // namespace trillora
