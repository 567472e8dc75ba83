/*
 * Builds a question panel once, hidden, and then shows and hides the same parts. The constructor
 * ends in reset, open springs the parts in through the screen's clock, and a button tap goes
 * through answer, which hides them and reports the choice. The parts lie directly in the screen's
 * view, so each is hidden and removed singly.
 */
#include "app/promptmodal.h"

#include "app/theme.h"

namespace trillora {

PromptModal::PromptModal(AppContext& ctx, Group& v, ScreenClock clock, PromptSpec spec)
    : ctx_(ctx), clock_(std::move(clock)), spec_(std::move(spec)) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  cover_ = newRect(v, W / 2, H / 2, W, H);
  cover_->setFillColor(theme::black());
  cover_->swallowTouches();
  const float panelW = 310;
  // Placed at y 0 for now: the panel's height depends on how tall the wrapped text turns out.
  text_ = rt.newText(v, spec_.text, W / 2, 0, theme::kFont, 16, panelW - 40, TextAlign::Center);
  // With a text 60 high the panel is 208: the text spans 58 to 118 below the top, the buttons 146
  // to 190.
  const float panelH = 64 + text_->height + 84;
  const float cy = 0.45f * H, top = cy - panelH / 2;
  panel_ = newRoundedRect(v, W / 2, cy, panelW, panelH, 18);
  panel_->setFillColor(theme::panelBlue());
  panel_->setStrokeColor(theme::brightGold());
  panel_->strokeWidth = 2;
  // The text was made before the panel and would be hidden behind it; title and buttons come later
  // anyway.
  v.toFront(text_.get());
  text_->y = top + 58 + text_->height / 2;
  text_->setFillColor(theme::white());
  title_ = rt.newText(v, spec_.title, W / 2, top + 30, theme::kBoldFont, 24, 0, TextAlign::Center);
  title_->setFillColor(theme::brightGold());
  Button::Options b;
  b.width = 128;
  b.height = 44;
  b.cornerRadius = 22;
  b.y = top + panelH - 40;
  b.font = theme::kBoldFont;
  b.x = W / 2 - 72;
  b.label = spec_.yes;
  b.fill = Paint::solid(theme::brightGold());
  b.labelColor = theme::navy();
  b.onTap = [this] { answer(true); };
  yes_ = Button::create(rt, v, b);
  b.x = W / 2 + 72;
  b.label = spec_.no;
  b.fill = Paint::solid(theme::blue());
  b.labelColor = theme::white();
  b.onTap = [this] { answer(false); };
  no_ = Button::create(rt, v, b);
  reset();
}

PromptModal::~PromptModal() {
  for (DisplayPtr o : {DisplayPtr(cover_), DisplayPtr(panel_), DisplayPtr(title_), DisplayPtr(text_), DisplayPtr(yes_),
                       DisplayPtr(no_)})
    if (o) o->removeSelf();
}

void PromptModal::reset() {
  open_ = false;
  for (DisplayPtr o : {DisplayPtr(cover_), DisplayPtr(panel_), DisplayPtr(title_), DisplayPtr(text_), DisplayPtr(yes_),
                       DisplayPtr(no_)}) {
    ctx_.rt.tweens().cancel(o.get());
    o->isVisible = false;
    o->xScale = o->yScale = 0.5f;
  }
  // The cover stays at full size, since open only fades it in and never scales it.
  cover_->xScale = cover_->yScale = 1;
}

void PromptModal::open() {
  open_ = true;
  cover_->isVisible = true;
  cover_->alpha = 0;
  clock_.tween(cover_, {.alpha = kCoverAlpha, .time = 500});
  panel_->isVisible = true;
  panel_->alpha = 0;
  panel_->xScale = panel_->yScale = 0.5f;
  clock_.tween(panel_, {.xScale = 1.f, .yScale = 1.f, .alpha = 0.75f, .time = 800, .easing = Easing::OutElastic});
  for (DisplayPtr o : {DisplayPtr(title_), DisplayPtr(text_), DisplayPtr(yes_), DisplayPtr(no_)}) {
    o->isVisible = true;
    o->alpha = 0;
    o->xScale = o->yScale = 0.5f;
    clock_.tween(o, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 600, .easing = Easing::OutElastic});
  }
}

void PromptModal::answer(bool yes) {
  if (!open_) return;
  // Cleared before the callback runs, so a second tap cannot answer again.
  open_ = false;
  for (DisplayPtr o : {DisplayPtr(cover_), DisplayPtr(panel_), DisplayPtr(title_), DisplayPtr(text_), DisplayPtr(yes_),
                       DisplayPtr(no_)}) {
    // A spring still running would go on changing a part that is already hidden.
    ctx_.rt.tweens().cancel(o.get());
    o->isVisible = false;
  }
  if (spec_.onAnswer) spec_.onAnswer(yes);
}

}  // namespace trillora
