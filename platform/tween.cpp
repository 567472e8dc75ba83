/*
 * Animates numeric properties of display objects over time. Both to and from go through add, which
 * queues a Tween; update then steps the queue, eases the progress and writes the properties.
 * Cancelling only sets a dead flag and update alone erases entries, so a completion callback can
 * cancel or add tweens during the pass. The times passed in must come from one clock, since
 * pausing and resuming shift start by the difference of two of them.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

namespace trillora {

namespace {
double outBounceless(double p) { return p; }
// The wave grows with 2^(10q) and reaches full size at p = 1. With s = period / 4 the sine there
// is sin(-π/2) = -1, which the leading minus turns into 1, so the curve meets the end guard
// without a jump.
double elasticIn(double p) {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  const double period = 0.3, s = period / 4;
  double q = p - 1;
  return -std::pow(2, 10 * q) * std::sin((q - s) * (2 * M_PI) / period);
}
// Pulls back before going forward: the result is negative until p passes s / (s + 1), about 0.63.
// At p = 0.5 it is about -0.088.
double backIn(double p) {
  const double s = 1.70158;
  return p * p * ((s + 1) * p - s);
}
double expoIn(double p) { return p <= 0 ? 0 : std::pow(2, 10 * (p - 1)); }
template <class F> double outOf(F in, double p) { return 1 - in(1 - p); }
// Squeezes the in-curve into the first half and its mirror into the second: quad gives 0.125 at p
// = 0.25 and 0.875 at p = 0.75. The halves meet at 0.5 because in(1) is 1.
template <class F> double inOutOf(F in, double p) {
  return p < 0.5 ? in(2 * p) / 2 : 1 - in(2 - 2 * p) / 2;
}
}  // namespace

double ease(Easing e, double p) {
  p = std::clamp(p, 0.0, 1.0);
  auto quad = [](double q) { return q * q; };
  auto cubic = [](double q) { return q * q * q; };
  switch (e) {
    case Easing::Linear: return outBounceless(p);
    case Easing::InQuad: return quad(p);
    case Easing::OutQuad: return outOf(quad, p);
    case Easing::InOutQuad: return inOutOf(quad, p);
    case Easing::InCubic: return cubic(p);
    case Easing::OutCubic: return outOf(cubic, p);
    case Easing::InOutCubic: return inOutOf(cubic, p);
    case Easing::InExpo: return p >= 1 ? 1 : expoIn(p);
    case Easing::OutExpo: return p >= 1 ? 1 : outOf(expoIn, p);
    case Easing::InOutExpo: return p >= 1 ? 1 : inOutOf(expoIn, p);
    case Easing::InBack: return backIn(p);
    case Easing::OutBack: return outOf(backIn, p);
    case Easing::InOutBack: return inOutOf(backIn, p);
    case Easing::InElastic: return elasticIn(p);
    case Easing::OutElastic: return outOf(elasticIn, p);
    case Easing::InOutElastic: return inOutOf(elasticIn, p);
  }
  return p;
}

namespace {
using Field = float DisplayObject::*;
struct FieldOf { std::optional<float> TweenParams::*param; Field field; };
// Both add and captureStart walk this table, so a property needs an entry here to be animated.
const FieldOf kFields[] = {
    {&TweenParams::x, &DisplayObject::x},           {&TweenParams::y, &DisplayObject::y},
    {&TweenParams::width, &DisplayObject::width},   {&TweenParams::height, &DisplayObject::height},
    {&TweenParams::xScale, &DisplayObject::xScale}, {&TweenParams::yScale, &DisplayObject::yScale},
    {&TweenParams::rotation, &DisplayObject::rotation}, {&TweenParams::alpha, &DisplayObject::alpha},
};
}  // namespace

TweenHandle Tweens::to(double now, const DisplayPtr& obj, TweenParams p) { return add(now, obj, std::move(p), false); }
TweenHandle Tweens::from(double now, const DisplayPtr& obj, TweenParams p) { return add(now, obj, std::move(p), true); }

TweenHandle Tweens::add(double now, const DisplayPtr& obj, TweenParams p, bool fromState) {
  // The empty handle has id 0, which no tween gets because nextId_ starts at 1, so cancelling or
  // pausing with it touches nothing.
  if (!obj || obj->removed()) return {};
  auto t = std::make_unique<Tween>();
  t->id = nextId_++;
  t->target = obj;
  t->start = now + std::max(0.0, p.delay);
  t->fromState = fromState;
  t->params = std::move(p);
  if (fromState) {
    // "from": jump to the given state now, animate back to the current one.
    for (auto& f : kFields) {
      if (auto v = t->params.*f.param) {
        t->props.push_back({f.field, *v, (*obj).*f.field});
        (*obj).*f.field = *v;
      }
    }
    // The props are already recorded; with begun false, update would call captureStart and append
    // a second set running towards the given state.
    t->begun = true;
  }
  TweenHandle h{t->id};
  tweens_.push_back(std::move(t));
  return h;
}

// Called at the first step after the delay rather than at creation, so a delayed tween starts from
// wherever the object is by then.
void Tweens::captureStart(Tween& t, DisplayObject& o) {
  for (auto& f : kFields)
    if (auto v = t.params.*f.param) t.props.push_back({f.field, o.*f.field, *v});
  t.begun = true;
}

template <class Pred>
void Tweens::each(Pred pred, const std::function<void(Tween&)>& fn) {
  for (auto& t : tweens_)
    if (!t->dead && pred(*t)) fn(*t);
}

void Tweens::cancel(TweenHandle h) { each([&](Tween& t) { return t.id == h.id; }, [](Tween& t) { t.dead = true; }); }
void Tweens::cancel(const DisplayObject* obj) {
  each([&](Tween& t) { return t.target.lock().get() == obj; }, [](Tween& t) { t.dead = true; });
}
void Tweens::cancelTag(const std::string& tag) {
  each([&](Tween& t) { return t.params.tag == tag; }, [](Tween& t) { t.dead = true; });
}
void Tweens::cancelAll() { each([](Tween&) { return true; }, [](Tween& t) { t.dead = true; }); }

static void pauseOne(auto& t, double now) {
  if (!t.paused) { t.paused = true; t.pausedAt = now; }
}
// Shifts start by the length of the pause: start 1000, paused at 1200 and resumed at 1700 gives
// 1500, so the 200 ms already played still count. A pause during the delay keeps the remaining
// delay the same way.
static void resumeOne(auto& t, double now) {
  if (t.paused) { t.paused = false; t.start += now - t.pausedAt; }
}
void Tweens::pause(TweenHandle h, double now) { each([&](Tween& t) { return t.id == h.id; }, [&](Tween& t) { pauseOne(t, now); }); }
void Tweens::pauseTag(const std::string& tag, double now) {
  each([&](Tween& t) { return t.params.tag == tag; }, [&](Tween& t) { pauseOne(t, now); });
}
void Tweens::pauseAll(double now) { each([](Tween&) { return true; }, [&](Tween& t) { pauseOne(t, now); }); }
void Tweens::resume(TweenHandle h, double now) { each([&](Tween& t) { return t.id == h.id; }, [&](Tween& t) { resumeOne(t, now); }); }
void Tweens::resumeTag(const std::string& tag, double now) {
  each([&](Tween& t) { return t.params.tag == tag; }, [&](Tween& t) { resumeOne(t, now); });
}
void Tweens::resumeAll(double now) { each([](Tween&) { return true; }, [&](Tween& t) { resumeOne(t, now); }); }

bool Tweens::running() const {
  for (auto& t : tweens_)
    if (!t->dead && !t->paused) return true;
  return false;
}

void Tweens::update(double now, const std::function<void(double)>& setNow) {
  // Completions may start new tweens (at the finished tween's end time); keep
  // going until every tween due by `now` has been stepped.
  for (size_t i = 0; i < tweens_.size(); ++i) {
    // The loop goes by index and t refers to the Tween behind its unique_ptr, so both survive a
    // completion whose push_back reallocates tweens_.
    Tween& t = *tweens_[i];
    if (t.dead || t.paused) continue;
    auto obj = t.target.lock();
    if (!obj || obj->removed()) { t.dead = true; continue; }
    if (now < t.start) continue;
    if (!t.begun) captureStart(t, *obj);
    double end = t.start + t.params.time;
    // A time of zero or less finishes at once and avoids dividing by zero.
    double p = t.params.time <= 0 ? 1.0 : (now - t.start) / t.params.time;
    double e = ease(t.params.easing, std::min(1.0, p));
    for (auto& pr : t.props) (*obj).*pr.field = float(pr.start + (pr.end - pr.start) * e);
    if (p >= 1) {
      for (auto& pr : t.props) (*obj).*pr.field = pr.end;
      t.dead = true;
      if (t.params.onComplete) {
        auto done = std::move(t.params.onComplete);  // t may move when the list grows
        // With start 0, time 500 and a frame at 516, the callback sees 500. A tween it starts at
        // that time is appended to the list, and this same pass steps it to 16 ms.
        if (setNow) setNow(end);
        done();
        if (setNow) setNow(now);
      }
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->dead; }), tweens_.end());
}

}  // namespace trillora
