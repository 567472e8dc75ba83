// Modal alert dialogs, drawn by us on the runtime's top layer: a title, a
// message and one or two buttons (more stack up), answered through a callback
// with the index of the button tapped.
//
// An alert covers the whole screen with a dim layer that swallows every touch
// and key, so nothing below can be used until it is answered. Alerts asked for
// while one is up wait their turn and appear one after another, in order.
// The platform's dialogs block their thread (SDL_ShowMessageBox), which would
// stall timers and sound, so these are ours.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace trillora {

struct AlertSpec {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // the first is drawn as the main one
  std::function<void(int button)> onAnswer;
};

class Alerts {
 public:
  explicit Alerts(Runtime& rt);
  ~Alerts();

  void show(AlertSpec alert);
  void show(std::string title, std::string message, std::vector<std::string> buttons,
            std::function<void(int button)> onAnswer = nullptr);

  // The alert on screen, or null.
  const AlertSpec* top() const { return queue_.empty() ? nullptr : &queue_.front(); }
  size_t count() const { return queue_.size(); }  // on screen and waiting
  size_t answeredSoFar() const { return answered_; }
  // Answers the alert on screen as a tap on its button would.
  bool answer(int button);
  bool answerLabel(const std::string& label);
  // The drawn button (for tests that tap it, and the screenshots).
  DisplayPtr buttonObject(int button) const;

  // Told true when the first alert appears and false when the last one goes.
  std::function<void(bool blocking)> onBlockingChanged;

 private:
  void present();  // draws the front of the queue
  void dismiss();  // takes the drawing away

  Runtime& rt_;
  std::deque<AlertSpec> queue_;
  GroupPtr layer_;
  std::vector<std::shared_ptr<DisplayObject>> buttons_;
  int keyListener_ = 0;
  bool answering_ = false;
  size_t answered_ = 0;
};

}  // namespace trillora
