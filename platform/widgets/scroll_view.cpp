/*
 * Moves one number, the scroll position, through a small state machine: a touch is tracked, then
 * drags it; letting go rests it, glides it or springs it back; code can also animate it. A drag
 * sets the position from touch events, while glides, springs and eased moves are computed in step
 * from the frame's time. Both ways end in apply, which shifts the content, refreshes the bar and
 * tells the scroll listener. Listeners may remove the view in the middle of this, hence the
 * removed() checks after such calls.
 */
#include "platform/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/widgets/widget_style.h"

namespace trillora {

namespace {
constexpr float kMaxSpeed = 6;        // units per ms: a fling never goes faster
constexpr float kMinFlingSpeed = 0.05f;
constexpr float kMaxBounceSpeed = 2;  // how hard a glide may run into an edge
constexpr float kBarWidth = 4, kBarMinLength = 24, kBarAlpha = 0.55f;
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Runtime& rt, Group& parent, const Options& options) {
  return parent.insert(std::make_shared<ScrollView>(rt, options));
}

ScrollView::ScrollView(Runtime& rt, const Options& o) : rt_(&rt), options_(o) {
  x = o.x;
  y = o.y;
  width = o.width;
  height = o.height;
  clip = ClipBox{0, 0, o.width, o.height};
  if (o.background.kind != Paint::Kind::None) {
    background_ = newRect(*this, o.width / 2, o.height / 2, o.width, o.height);
    background_->fill = o.background;
  }
  // Takes touches anywhere in the frame, over empty content too.
  hitArea_ = newRect(*this, o.width / 2, o.height / 2, o.width, o.height);
  hitArea_->fill = Paint::none();
  hitArea_->isHitTestable = true;
  content_ = std::make_shared<ScrollContent>(this);
  // The base insert is named because ScrollView's own insert puts children into the content, not
  // the frame. Children added later lie on top, so the shades and the bar come after this.
  Group::insert(content_);
  if (o.topShade > 0) {
    topShade_ = newRect(*this, o.width / 2, o.topShade / 2, o.width, o.topShade);
    // The same colour at alpha 0, so the fade changes only in opacity and not in hue.
    Color clear = o.shadeColor;
    clear.a = 0;
    topShade_->fill = Paint::gradient(o.shadeColor, clear, Paint::Direction::Down);
  }
  if (o.footShade > 0) {
    footShade_ = newRect(*this, o.width / 2, o.height - o.footShade / 2, o.width, o.footShade);
    Color clear = o.shadeColor;
    clear.a = 0;
    footShade_->fill = Paint::gradient(clear, o.shadeColor, Paint::Direction::Down);
  }
  bar_ = newRoundedRect(*this, o.width - kBarWidth, 0, kBarWidth, kBarMinLength, kBarWidth / 2);
  // Anchored at its top edge, so updateBar can set y as the bar's top whatever its length.
  bar_->setAnchor(0.5f, 0);
  bar_->setFillColor(widgetStyle(rt).scrollBar);
  bar_->alpha = 0;
  bar_->isVisible = false;
  addTouchListener([this](const TouchEvent& e) { return onTouch(e); });
  // A tap on the frame ends here, not on whatever lies below it.
  addTapListener([](const TapEvent&) { return true; });
}

ScrollView::~ScrollView() {
  // The content is shared and may outlive this view, and its owner pointer is a raw one.
  if (content_) content_->owner_ = nullptr;
}

void ScrollView::onRemoved() {
  frames_.stop();
  motion_ = Motion::Idle;
  onScroll_ = nullptr;
  onGesture_ = nullptr;
  moveDone_ = nullptr;
  if (content_) content_->owner_ = nullptr;
  Group::onRemoved();
}

// Bounds are taken back through the content's own transform, so the result does not change as the
// content scrolls. Hidden children don't count, and no children gives 0. Without a set height this
// walks the children on each call, including each move of a drag.
float ScrollView::contentHeight() {
  if (options_.contentHeight) return *options_.contentHeight;
  auto inv = content_->contentTransform().inverse();
  if (!inv) return 0;
  float bottom = 0;
  for (auto& c : content_->children()) {
    if (!c->isVisible) continue;
    auto b = c->contentBounds();
    bottom = std::max({bottom, inv->apply({b.xMin, b.yMax}).y, inv->apply({b.xMax, b.yMax}).y});
  }
  return bottom;
}

void ScrollView::setContentHeight(std::optional<float> h) {
  options_.contentHeight = h;
  // Content that shrank under a resting view is brought back in bounds.
  if (motion_ == Motion::Idle && (pos_ > maxScrollY() || pos_ < 0)) apply(std::clamp(pos_, 0.f, maxScrollY()));
}

// Content shorter than the frame gives 0, so both edges then lie at position 0.
float ScrollView::maxScrollY() { return std::max(0.f, contentHeight() - options_.height); }

float ScrollView::edgeFor(float pos) {
  float max = maxScrollY();
  return pos < 0 ? 0 : (pos > max ? max : pos);
}

void ScrollView::scrollToY(float target, double ms, std::function<void()> done) {
  auto keep = shared_from_this();  // listeners told of the move may remove this view
  target = std::clamp(target, 0.f, maxScrollY());
  // A move replaced by this one never runs its callback.
  moveDone_ = nullptr;
  if (ms <= 0) {
    apply(target);
    setMotion(Motion::Idle);
    if (done) done();
    return;
  }
  move_ = EasedMove{pos_, target, rt_->now(), ms};
  moveDone_ = std::move(done);
  showBar();
  // If a finger is dragging, this takes the content from it: its later moves match neither
  // Tracking nor Dragging and change nothing.
  setMotion(Motion::Animating);
}

void ScrollView::scrollToEnd(double ms, std::function<void()> done) { scrollToY(maxScrollY(), ms, std::move(done)); }

void ScrollView::stop() {
  moveDone_ = nullptr;
  if (edgeFor(pos_) != pos_) {
    springBack(rt_->now(), 0);
  } else {
    setMotion(Motion::Idle);
  }
}

bool ScrollView::onTouch(const TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began: {
      bool wasMoving = motion_ == Motion::Gliding || motion_ == Motion::Springing || motion_ == Motion::Animating;
      moveDone_ = nullptr;  // a finger interrupts a scroll by code
      dragStartPos_ = pos_;
      fingerRef_ = e.y;
      tracker_.reset(e.time, e.y);
      setMotion(Motion::Tracking);
      if (onGesture_) onGesture_(e, ScrollGesture::Began, wasMoving);
      return true;
    }
    case TouchPhase::Moved:
      if (motion_ == Motion::Tracking) {
        float dx = e.x - e.xStart, dy = e.y - e.yStart;
        if (dx * dx + dy * dy > kDragSlop * kDragSlop) startDrag(e);
      } else if (motion_ == Motion::Dragging) {
        tracker_.add(e.time, e.y);
        if (!options_.locked) {
          // The finger moving up raises the position: a drag begun at 100 with the finger now 30
          // higher gives 130.
          float raw = dragStartPos_ - (e.y - fingerRef_);
          float max = maxScrollY();
          float shown = raw;
          if (!options_.bounce) shown = std::clamp(raw, 0.f, max);
          else if (raw < 0) shown = -rubberBand(-raw, options_.height);
          else if (raw > max) shown = max + rubberBand(raw - max, options_.height);
          apply(shown);
        }
      }
      return true;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      // A cancelled drag is released like a lifted one, fling included, and is also reported as
      // DragEnded.
      if (motion_ == Motion::Dragging) {
        tracker_.add(e.time, e.y);
        float v = tracker_.velocity(e.time);
        if (onGesture_) onGesture_(e, ScrollGesture::DragEnded, false);
        if (removed()) return true;
        release(e.time, options_.locked ? 0 : v);
      } else if (motion_ == Motion::Tracking) {
        if (onGesture_) onGesture_(e, e.phase == TouchPhase::Ended ? ScrollGesture::Ended : ScrollGesture::Cancelled, false);
        if (removed()) return true;
        // Speed 0 rests the content where it was caught, or springs it back if the touch caught it
        // past an edge.
        release(e.time, 0);
      }
      return true;
  }
  return true;
}

void ScrollView::startDrag(const TouchEvent& e) {
  // Dragging on from a stretched edge keeps the content where it is shown.
  float max = maxScrollY();
  float raw = pos_;
  if (options_.bounce && pos_ < 0) raw = -rubberBandInverse(-pos_, options_.height);
  if (options_.bounce && pos_ > max) raw = max + rubberBandInverse(pos_ - max, options_.height);
  dragStartPos_ = raw;
  // Measured from here and not from where the finger came down, so the distance spent on passing
  // the tap limit doesn't make the content jump.
  fingerRef_ = e.y;
  tracker_.reset(e.time, e.y);
  setMotion(Motion::Dragging);
  if (!options_.locked) showBar();
  if (onGesture_) onGesture_(e, ScrollGesture::DragStarted, false);
}

void ScrollView::takeFocus(const TouchEvent& e) {
  if (removed()) return;
  // This view had no Began for the touch, so focus brings it the later phases and startDrag sets
  // the references they need.
  rt_->setFocus(shared_from_this(), e.id);
  moveDone_ = nullptr;
  startDrag(e);
}

void ScrollView::release(double t, float fingerVelocity) {
  // Finger and position run opposite ways: a finger at -2 units per ms glides at +2, coming to
  // rest 2 · 450 = 900 units further on unless an edge comes first.
  float v = std::clamp(-fingerVelocity, -kMaxSpeed, kMaxSpeed);
  if (edgeFor(pos_) != pos_) {
    springBack(t, v * 0.5f);
  } else if (std::fabs(v) < kMinFlingSpeed) {
    setMotion(Motion::Idle);
  } else {
    glide_ = Glide{pos_, v, t};
    setMotion(Motion::Gliding);
  }
}

void ScrollView::springBack(double t, float velocity) {
  springEdge_ = edgeFor(pos_);
  if (!options_.bounce) {
    apply(springEdge_);
    setMotion(Motion::Idle);
    return;
  }
  spring_ = Spring{pos_ - springEdge_, std::clamp(velocity, -kMaxBounceSpeed, kMaxBounceSpeed), t};
  setMotion(Motion::Springing);
}

void ScrollView::step(double t) {
  switch (motion_) {
    case Motion::Gliding: {
      float p = glide_.position(t);
      float edge = edgeFor(p);
      if (edge != p) {
        if (!options_.bounce) {
          apply(edge);
          if (!removed()) setMotion(Motion::Idle);
          return;
        }
        springEdge_ = edge;
        spring_ = Spring{p - edge, std::clamp(glide_.velocity(t), -kMaxBounceSpeed, kMaxBounceSpeed), t};
        // Set directly, as the frames already run, and before apply, so that a listener removing
        // the view leaves it Idle.
        motion_ = Motion::Springing;
        apply(p);
        return;
      }
      bool settled = glide_.settled(t);
      apply(p);
      if (settled && !removed()) setMotion(Motion::Idle);
      return;
    }
    case Motion::Springing: {
      if (spring_.settled(t)) {
        apply(springEdge_);
        if (!removed()) setMotion(Motion::Idle);
      } else {
        apply(springEdge_ + spring_.offset(t));
      }
      return;
    }
    case Motion::Animating: {
      apply(move_.position(t));
      if (move_.done(t) && !removed()) {
        // Idle comes first and the callback is moved out before it runs, so it can start another
        // scroll without that being stopped or its callback cleared.
        setMotion(Motion::Idle);
        auto done = std::move(moveDone_);
        moveDone_ = nullptr;
        if (done) done();
      }
      return;
    }
    default:
      return;
  }
}

// Tracking and Dragging need no frames, since touch events drive them, so a touch halts a glide at
// once.
void ScrollView::setMotion(Motion m) {
  motion_ = m;
  bool needsFrames = m == Motion::Gliding || m == Motion::Springing || m == Motion::Animating;
  if (needsFrames && !removed()) frames_.start(*rt_, shared_from_this(), [this](double t) { step(t); });
  else if (!needsFrames) frames_.stop();
  if (m == Motion::Idle) fadeBar();
  else if (needsFrames) showBar();
}

void ScrollView::apply(float pos) {
  pos_ = pos;
  content_->y = -pos;
  rt_->markDirty();
  updateBar();
  if (onScroll_) onScroll_(pos);
}

void ScrollView::updateBar() {
  if (bar_->isVisible) {
    float pos = pos_;
    float h = options_.height, total = contentHeight();
    float max = std::max(0.f, total - h);
    // A 320 frame over 1280 of content gives a bar of 320 · 320 / 1280 = 80; at position 480 of
    // 960 its top is at 0.5 · (320 - 80) = 120.
    float len = std::max(kBarMinLength, h * h / std::max(total, h));
    float over = pos < 0 ? -pos : (pos > max ? pos - max : 0);
    len = std::max(kBarWidth * 2, len - over);  // a stretched edge squeezes the bar
    float k = max > 0 ? std::clamp(pos / max, 0.f, 1.f) : 0;
    bar_->height = len;
    bar_->y = k * (h - len);
  }
}

void ScrollView::showBar() {
  if (options_.hideScrollBar || maxScrollY() <= 0) return;
  // A fade still running would go on lowering the alpha set below.
  if (barFade_) rt_->tweens().cancel(barFade_);
  barFade_ = {};
  bar_->isVisible = true;
  bar_->alpha = kBarAlpha;
  updateBar();
}

void ScrollView::fadeBar() {
  if (!bar_->isVisible || bar_->alpha <= 0 || removed()) return;
  if (barFade_) rt_->tweens().cancel(barFade_);
  TweenParams p;
  p.alpha = 0;
  p.time = 400;
  p.delay = 250;
  barFade_ = rt_->transitionTo(bar_, p);
}

bool handTouchToScrollView(DisplayObject& control, const TouchEvent& e) {
  // The innermost scroll view decides: if its content has lost its owner, the result is false and
  // outer ones aren't tried.
  for (Group* p = control.parent(); p; p = p->parent()) {
    if (auto* c = dynamic_cast<ScrollContent*>(p)) {
      if (!c->owner() || c->owner()->removed()) return false;
      c->owner()->takeFocus(e);
      return true;
    }
  }
  return false;
}

}  // namespace trillora
