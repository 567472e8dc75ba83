// The routine editor's sound dialog: over the editor, the step waiting for
// its sound ("ADD TO ROUTINE:" with its line), the vocal sounds picked with
// two taps (the first plays the singer's recording of the sound and asks for
// a second), the way to the sound reference, and at its foot the routine's
// counter bubble with the edit icon.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/widgets/table_view.h"

namespace trillora {

// The navy bubble with a gold edge that counts the routine's steps, on the
// editor and at the dialog's foot.
struct CounterBubble {
  static constexpr float kWidth = 232, kHeight = 26, kTextSize = 12, kIconSize = 24;
  GroupPtr group;
  std::shared_ptr<RoundedRect> box;
  std::shared_ptr<Text> text;
};
CounterBubble buildCounterBubble(Runtime& rt, Group& parent, float x, float y);

class SoundDialog {
 public:
  static constexpr double kRowRedrawMs = 50, kListSpringMs = 175;

  struct Actions {
    std::function<void()> close;               // the X
    std::function<void(int row)> tapRow;       // a tap or a release on a sound's row
    std::function<void()> openSoundReference;  // "sound reference"
    std::function<void()> openDetails;         // the counter bubble and its icon
  };

  SoundDialog(AppContext& ctx, ScreenClock clock, Group& parent, Actions actions);
  ~SoundDialog();
  SoundDialog(const SoundDialog&) = delete;
  SoundDialog& operator=(const SoundDialog&) = delete;

  // No row marked, the list at its top and still: ready for a new step.
  void rewind();
  void open(const std::string& heading);
  // Hides the dialog with no row marked, the list scrolled to its end.
  void close();
  // As on a fresh visit: hidden, nothing marked, the list at its end.
  void startOver();

  // A first tap on a row marks it and plays its sound; a second tap on the
  // marked row gives the sound picked.
  std::optional<std::string> tap(int row);
  void unmark();
  void stopSpring();
  // The editor is being hidden: the list's spring and its row redraw, which
  // stop with it, end where they would have.
  void settle();
  // Releases the sound playing.
  void stop();

  void setCounterText(const std::string& text);

  bool isOpen() const { return open_; }
  int markedRow() const { return markedRow_; }
  TableView& list() { return *list_; }

 private:
  void renderRow(TableView::Row& row);
  void setRowTints();  // the marked row golden, the others more opaque down the list
  void playSungSample(const std::string& sound);
  void releaseSungSample();

  void redrawRows();

  AppContext& ctx_;
  ScreenClock clock_;  // the editor's
  Actions actions_;
  GroupPtr group_, heading_;
  std::shared_ptr<TableView> list_;
  std::shared_ptr<Text> counterText_;
  bool open_ = false;
  int markedRow_ = 0;
  TimerHandle redrawTimer_;
  std::optional<SampleId> sungSample_;
};

}  // namespace trillora
