// The scroll view: a framed window onto content taller than the frame. A
// finger drags the content, a fling glides on and slows, and an edge gives
// like a rubber band and springs back. The content can be scrolled to a y
// (at once or over a time), to the top or to the end. Optional: a background
// behind the content, shades fading the content out at the frame's top or
// foot, and a scroll bar that shows while the content moves.
//
// All motion runs on the runtime's clock through a frame listener that exists
// only while something moves, so a resting scroll view costs nothing and
// behaves the same in the headless host's virtual time.
//
// A control inside the content that claims touches (a Button) hands a touch
// that turns into a drag back to its scroll view: handTouchToScrollView.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime.h"
#include "platform/widgets/frame_driver.h"
#include "platform/widgets/scroll_physics.h"

namespace trillora {

class ScrollView;

// The group that holds a scroll view's content; it knows its scroll view, so
// controls inside can find it.
class ScrollContent : public Group {
 public:
  explicit ScrollContent(ScrollView* owner) : owner_(owner) {}
  ScrollView* owner() const { return owner_; }

 private:
  friend class ScrollView;
  ScrollView* owner_;
};

// What a scroll view saw of one touch, for widgets built on it (the table view).
enum class ScrollGesture {
  Began,        // a touch came down on the frame
  DragStarted,  // it moved past the tap distance and now scrolls
  Ended,        // it lifted without dragging
  DragEnded,    // it lifted after dragging
  Cancelled,
};

class ScrollView : public Group {
 public:
  struct Options {
    float x = 0, y = 0;  // the frame's top-left corner in the parent's units
    float width = 360, height = 320;
    Paint background = Paint::none();  // nothing, a colour, a gradient or a picture
    bool hideScrollBar = false;
    bool bounce = true;  // rubber-band edges; without, the content stops at the edges
    bool locked = false;  // content does not follow the finger (scrolling by code only)
    float topShade = 0;   // height of a shade from shadeColor to clear over the frame's top
    float footShade = 0;  // height of a shade from clear to shadeColor over the frame's foot
    Color shadeColor = Color::rgb(0, 0, 0);
    std::optional<float> contentHeight;  // absent: measured from the content
  };

  static std::shared_ptr<ScrollView> create(Runtime& rt, Group& parent, const Options& options);
  ScrollView(Runtime& rt, const Options& options);  // use create()
  const char* kind() const override { return "scrollView"; }

  // The content: its (0, 0) is the frame's top-left when scrolled to the top.
  // insert() puts a child into the content (Group::insertAt still reaches the
  // frame itself, above the content).
  ScrollContent& content() { return *content_; }
  template <class T>
  std::shared_ptr<T> insert(std::shared_ptr<T> child) { return content_->insert(std::move(child)); }

  float frameWidth() const { return options_.width; }
  float frameHeight() const { return options_.height; }
  // How far the content is scrolled up: 0 at the top, maxScrollY() at the end
  // (beyond either while an edge is stretched).
  float scrollY() const { return pos_; }
  float maxScrollY();
  float contentHeight();
  void setContentHeight(std::optional<float> h);  // absent: measured

  // Scrolls so that content y stands at the frame's top (clamped to the
  // content); ms 0 jumps. `done` runs when it arrives (not if interrupted).
  void scrollToY(float y, double ms = 0, std::function<void()> done = {});
  void scrollToTop(double ms = 0, std::function<void()> done = {}) { scrollToY(0, ms, std::move(done)); }
  void scrollToEnd(double ms = 0, std::function<void()> done = {});
  void stop();  // ends any motion where it is (an edge stretched springs back)
  bool moving() const { return motion_ != Motion::Idle; }
  bool touched() const { return motion_ == Motion::Tracking || motion_ == Motion::Dragging; }

  void setLocked(bool locked) { options_.locked = locked; }
  Rect* background() const { return background_.get(); }
  DisplayObject* scrollBar() const { return bar_.get(); }

  // Told every time the content moves (the table view draws rows from it).
  void setScrollListener(std::function<void(float scrollY)> f) { onScroll_ = std::move(f); }
  // Told what each touch does; `wasMoving` on Began: the touch stopped a glide.
  void setGestureListener(std::function<void(const TouchEvent&, ScrollGesture, bool wasMoving)> f) {
    onGesture_ = std::move(f);
  }
  // A touch that began on a control inside the content and turned into a drag:
  // this scroll view takes its later phases and scrolls with it.
  void takeFocus(const TouchEvent& e);

  // Touch distance (content units) beyond which a touch drags instead of tapping:
  // the runtime's tap distance.
  static constexpr float kDragSlop = 10;

 protected:
  void onRemoved() override;

 public:
  ~ScrollView() override;

 private:
  enum class Motion { Idle, Tracking, Dragging, Gliding, Springing, Animating };
  bool onTouch(const TouchEvent& e);
  void startDrag(const TouchEvent& e);
  void release(double t, float fingerVelocity);
  void springBack(double t, float velocity);
  void setMotion(Motion m);
  void step(double t);
  void apply(float pos);
  float edgeFor(float pos);  // the nearest edge when pos is out of bounds, else pos
  void updateBar();
  void showBar();
  void fadeBar();

  Runtime* rt_;
  Options options_;
  std::shared_ptr<Rect> background_;
  std::shared_ptr<Rect> hitArea_;
  std::shared_ptr<ScrollContent> content_;
  std::shared_ptr<Rect> topShade_, footShade_;
  std::shared_ptr<RoundedRect> bar_;
  Motion motion_ = Motion::Idle;
  float pos_ = 0;
  float dragStartPos_ = 0, fingerRef_ = 0;
  VelocityTracker tracker_;
  Glide glide_;
  Spring spring_;
  float springEdge_ = 0;
  EasedMove move_;
  std::function<void()> moveDone_;
  std::function<void(float)> onScroll_;
  std::function<void(const TouchEvent&, ScrollGesture, bool)> onGesture_;
  FrameDriver frames_;  // runs only while the content moves
  TweenHandle barFade_;
};

// For a control inside a scroll view's content whose touch has turned into a
// drag: hands the touch to the nearest enclosing scroll view. False when the
// control is not inside one.
bool handTouchToScrollView(DisplayObject& control, const TouchEvent& e);

}  // namespace trillora
