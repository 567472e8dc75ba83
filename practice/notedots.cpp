/*
 * Lays a scale pattern out as a row of circles and lights them as steps sound. build must run
 * first, since the other methods dereference the circles it creates. draw then places one circle
 * per sounding step and returns those positions for the sung trace, while highlighting and popping
 * change only the look of circles already placed.
 */
#include "practice/notedots.h"

#include <algorithm>

#include "app/theme.h"
#include "catalogue/records.h"

namespace trillora {

namespace {
const Color kDotBlue = theme::dotBlue();
const Color kDotGold = theme::gold();
const char* kDotStroke = "graphic/stroke.png";
const char* kDotStrokeLit = "graphic/stroke2.png";
}  // namespace

void NoteDots::build(Group& parent) {
  layer_ = newGroup(parent);
  for (auto& d : dots_) {
    d = newCircle(*layer_, 0, 0, W_ / 200);
    setNormal(*d);
    d->isVisible = false;
  }
}

void NoteDots::setNormal(Circle& dot) {
  // A pop still running would go on changing the scale after the reset below.
  rt_.tweens().cancel(&dot);
  dot.xScale = dot.yScale = 1;
  dot.setRadius(W_ / 200);
  dot.setFillColor(kDotBlue);
  dot.stroke = Paint::picture(kDotStroke);
  dot.strokeWidth = H_ / 125;
}

void NoteDots::resetAll() {
  for (auto& d : dots_) setNormal(*d);
}

void NoteDots::hideAll() {
  for (auto& d : dots_) {
    rt_.tweens().cancel(d.get());
    d->isVisible = false;
  }
}

// The dots span 11.5% to about 18.8% of the height.
LivePitchView::Pattern NoteDots::draw(const std::vector<int>* pattern) {
  for (auto& d : dots_) {
    setNormal(*d);
    d->isVisible = false;
  }
  LivePitchView::Pattern shape;
  if (!pattern) return shape;
  const int n = static_cast<int>(pattern->size());
  const float y0 = 0.735f * H_ - 0.546875f * H_;
  // Twenty half steps climb from y0, about 0.188 H, to 0.115 H, so one is about 0.0037 H.
  const float u = (y0 - 0.115f * H_) / 20;
  for (int i = 1; i <= std::min(n, kCount); ++i) {
    const int v = (*pattern)[size_t(i - 1)];
    if (v == kHeldStep) continue;  // a held step leaves a gap
    Circle& d = *dots_[size_t(i - 1)];
    // Step n lands at W/4 + W/1.75, about 0.82 W, whatever n is; with n = 8 the steps are W/14
    // apart.
    d.x = W_ / 4 + float(i) * W_ / (1.75f * float(n));
    d.y = y0 - (u * float(v) + 1);
    d.isVisible = true;
  }
  // The max keeps an empty pattern from dividing by zero.
  shape.spacing = W_ / (1.75f * float(std::max(n, 1)));
  shape.semitone = u;
  for (int i = 1; i <= std::min(n, kCount); ++i) {
    const Circle& d = *dots_[size_t(i - 1)];
    // Held steps were left hidden above, so visibility decides which entries stay empty.
    shape.dots.push_back(d.isVisible ? std::optional<Point>(Point{d.x, d.y}) : std::nullopt);
  }
  return shape;
}

void NoteDots::highlight(int step, double popMs) {
  if (step < 1 || step > kCount) return;
  if (step == 1) resetAll();  // a new repetition: whatever the last one left lit goes back to normal
  auto& dot = dots_[size_t(step - 1)];
  rt_.tweens().cancel(dot.get());
  dot->setFillColor(kDotGold);
  dot->stroke = Paint::picture(kDotStrokeLit);
  // The pop ends at the scale the dot has now, so that must be 1 first.
  dot->xScale = dot->yScale = 1;
  clock_.tweenFrom(dot, {.xScale = 2.f, .yScale = 2.f, .time = popMs});
}

void NoteDots::unhighlight(int step) {
  if (step >= 1 && step <= kCount) setNormal(*dots_[size_t(step - 1)]);
}

void NoteDots::popAll(double popMs) {
  for (auto& d : dots_) {
    if (!d->isVisible) continue;
    setNormal(*d);
    clock_.tweenFrom(d, {.xScale = 2.f, .yScale = 2.f, .time = popMs});
  }
}

}  // namespace trillora
