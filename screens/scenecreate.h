// The custom scale creator: the singer plays a pattern on a small piano of 20
// keys (C4 to G5), with rests where needed, sees it in 50 cells, hears it back
// with PREVIEW (300 ms a step), and saves it under a name of their own; the new
// scale joins the library after the presets and the scale practice picker
// opens on it. A certain five-note melody, previewed, brings a hidden greeting.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/namedialog.h"
#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "platform/widgets/button.h"

namespace trillora {

class SceneCreate : public Screen {
 public:
  static constexpr int kKeys = 20;            // piano positions 1..20
  static constexpr int kFirstKey = 40;        // position p is key 39 + p: C4 .. G5
  static constexpr int kMaxEntries = 50;
  static constexpr int kRest = -1;
  static constexpr double kPreviewStepMs = 300;
  static constexpr double kKeyFlashMs = 200;
  static constexpr double kCellFadeMs = 400;
  static constexpr float kCellAlpha = 0.25f;
  static constexpr float kKeyboardMiddle = 0.8f;  // of the height: a white key's upper half lies above it

  explicit SceneCreate(AppContext& ctx) : Screen(ctx) {}

  static bool isBlackKey(int position);
  // The cell label of a key: its note name without the octave.
  std::string cellLabel(int key) const;
  // The saved pattern: offsets from the lowest note, rests kept.
  static std::vector<int> patternOf(const std::vector<int>& entries);
  // The hidden greeting's melody, in any transposition: D5 E5 C5 C4 G4.
  static bool isGreetingMelody(const std::vector<int>& entries);

  // --- the screen's operations ---
  void touchKey(int position, bool glide);
  void undoEntry();
  void insertRest();
  void clearPattern();
  void previewPattern();
  void savePattern();
  void saveNamedScale(const std::string& typedName);
  void leaveCreator();
  void playGreeting();

  // --- state, for tests ---
  const std::vector<int>& entries() const { return entries_; }
  bool previewing() const { return clock().active(previewTimer_); }
  int previewStep() const { return previewStep_; }
  bool nameDialogOpen() const { return nameDialog_ && nameDialog_->isOpen(); }
  NameDialog& nameDialog() { return *nameDialog_; }
  const DisplayObject& key(int position) const { return *keys_[size_t(position - 1)]; }
  // The key under a point of the piano, by the touch rules: 0 for none.
  int keyAt(float x, float y) const;
  // A point that touches the key: a black key's middle, a white key's lower half.
  Point touchPoint(int position) const;

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void goBack() override { leaveCreator(); }

 private:
  void buildInstructions(float top, float height);
  void buildCells(float top, float bottom);
  void buildButtons(float y);
  void buildPiano(float top, float bottom);
  void buildBottomRow(float y);
  void onPianoTouch(const TouchEvent& e);
  void appendEntry(int value);
  void showCell(int n);
  void flashKey(int position);
  // The keys' flashes, stopped when the screen is hidden, end lit.
  void settleKeys();
  void playKey(int key, bool touched);
  void previewStepNow();
  void cancelPreview();
  void emptyPattern();
  void goHome();

  std::vector<int> entries_;
  int lastKey_ = 0;  // the position last touched in this touch, for glides
  int previewStep_ = 0;
  TimerHandle previewTimer_;
  bool saved_ = false;  // a scale was saved on this visit: a second submit saves nothing

  float W_ = 360, H_ = 640;
  std::array<std::shared_ptr<ImageObject>, kKeys> keys_;
  std::array<float, kKeys> keyLeft_{}, keyRight_{}, keyTop_{}, keyBottom_{};
  std::vector<std::shared_ptr<Text>> cellLabels_;
  std::vector<std::shared_ptr<RoundedRect>> cells_;
  std::unique_ptr<NameDialog> nameDialog_;
  std::shared_ptr<ImageObject> greeting_;
  std::optional<SampleId> greetingSound_;
};

}  // namespace trillora
