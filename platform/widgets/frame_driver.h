// A per-frame callback that a widget holds only while it animates, so a
// resting widget leaves the runtime idle. It holds its widget weakly: a frame
// after the widget is gone or removed stops the listener instead of touching it.
#pragma once

#include <functional>
#include <memory>

#include "platform/runtime.h"

namespace trillora {

class FrameDriver {
 public:
  FrameDriver() = default;
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  // Starts calling step(now) every frame for as long as `owner` lives and is
  // in the tree; does nothing when already running.
  void start(Runtime& rt, const std::shared_ptr<DisplayObject>& owner, std::function<void(double)> step) {
    if (id_) return;
    auto id = std::make_shared<int>(0);
    std::weak_ptr<DisplayObject> weak = owner;
    Runtime* r = &rt;
    *id = rt.addFrameListener([weak, id, r, step = std::move(step)](double t) {
      auto self = weak.lock();
      if (!self || self->removed()) {
        int gone = *id;
        r->removeFrameListener(gone);
        return;
      }
      step(t);
    });
    id_ = id;
    rt_ = &rt;
  }
  void stop() {
    if (!id_) return;
    rt_->removeFrameListener(*id_);
    id_.reset();
  }
  bool running() const { return bool(id_); }

 private:
  std::shared_ptr<int> id_;
  Runtime* rt_ = nullptr;
};

}  // namespace trillora
