// The pitch lesson: a text on singing on key by ear and, below it, the ear
// exercise. The singer picks a note on a slider and taps record: the note is
// played four times as a count-in, then the singer holds it alone for eight
// seconds while the microphone is recorded. "tap to listen" then plays the
// recording against the same note, repeated, to judge by ear whether the
// voice matched it. The recording is a short-lived file of the documents
// directory: at most one exists, and only while the screen is shown.
//
// The "SINGER DEMO" button in the text opens the singer demo over the screen
// (scenebasicspitchovrly); the back key closes it first.
#pragma once

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"
#include "screens/scenebasics.h"

namespace trillora {

class SceneBasicsPitch : public Screen {
 public:
  static constexpr int kRows = 88;  // row r plays key 89 - r
  // The record and listen sequences, from the tap.
  static constexpr double kNoteEveryMs = 500;      // the count-in, and listening's first notes
  static constexpr double kVoiceAtMs = 2000;       // recording starts; the recording plays back
  static constexpr double kUncoverAtMs = 2100;     // the waveform starts to show behind the playhead
  static constexpr double kKeepHoldingAtMs = 6000;
  static constexpr double kDoneAtMs = 10000;       // recording stops after 8 s; listening ends
  static constexpr double kBackingNoteEveryMs = 1000;  // the note under the voice
  static constexpr int kBackingNotes = 7;
  static constexpr double kRestMs = 100;
  static constexpr double kTextFadeMs = 100;
  static constexpr double kSliderScrollMs = 1500;
  // Across the screen's width: the playhead's way, and where the recording strip begins.
  static constexpr float kPlayheadStart = 0.2045f, kPlayheadEnd = 0.9775f, kStripLeft = 0.3775f;
  static constexpr int kDemoButtonLine = 12;  // the button is centred on this line's top
  static constexpr const char* kRecordLabel = "tap to record";
  static constexpr const char* kListenLabel = "tap to listen";

  explicit SceneBasicsPitch(AppContext& ctx) : Screen(ctx) {}
  ~SceneBasicsPitch() override;

  static const char* lessonText();
  // One half step below the middle of the voice type's range, halves rounded up.
  static int initialKey(const VoiceType& voice);
  // A recording's file: its name and ".aif" on "iPhone OS", ".wav" elsewhere.
  static std::string recordingFileName(long name, const std::string& platformName);
  // Files of the documents directory named as recordings are.
  static bool isRecordingFileName(const std::string& file);

  // --- the screen's operations ---
  void chooseNote(int row);
  void record();
  void listen();
  void resetExercise();
  void openDemo();
  void closeDemo();

  // --- state, for tests ---
  int selectedRow() const { return selectedRow_; }
  int selectedKey() const { return kRows + 1 - selectedRow_; }
  bool busy() const;
  const std::optional<std::string>& recordingFile() const { return recordingFile_; }
  bool listenShown() const { return listenGroup_->isVisible; }
  bool demoOpen() const;
  const Text& label() const { return *label_; }
  // The label with its backing, as it pops.
  const Group& labelGroup() const { return *labelGroup_; }
  const Rect& playhead() const { return *playhead_; }
  const ImageObject& mask() const { return *mask_; }
  const ImageObject& waveform() const { return *wave_; }
  const ImageObject& cross(int which) const { return which == 1 ? *cross1_ : *cross2_; }
  TableView& slider() { return *slider_; }
  LessonTextBox& textBox() { return text_; }
  Button& demoButton() { return *demoButton_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  // Back to the lesson menu.
  void goBack() override;

 private:
  void buildDemoButton();
  void buildExercise(float top, float bottom);
  void renderRow(TableView::Row& row);
  Color rowTint(int row) const;
  void tintRows();
  void playNote();
  void countIn();
  void startVoice();
  void uncoverWaveform();
  void finishRecording();
  void finishListening();
  GroupPtr newLabel(float x, float y, const std::string& text, std::shared_ptr<Text>& label);
  static void fitPill(Group& g, const Text& label);
  void setLabel(const std::string& text);
  void pop(const std::string& text, double ms);
  void popButton();
  void setPlayheadOutline(Color c);
  void sweepPlayhead();
  void returnPlayhead(double ms);
  void turnCrosses(float degrees, double ms);
  TimerHandle after(double ms, std::function<void()> f, int iterations = 1);
  void cancelExerciseTweens();
  void deleteRecording();
  void removeStrayRecordings();
  void releaseRecordingSample();

  int selectedRow_ = 1;
  std::optional<std::string> recordingFile_;
  std::optional<SampleId> recordingSample_;
  int counter_ = 0;
  std::vector<TimerHandle> sequence_;  // every pending step of the running sequence
  TimerHandle busy_;
  std::mt19937 random_{std::random_device{}()};

  float W_ = 360, H_ = 640;
  LessonTextBox text_;
  std::shared_ptr<Button> demoButton_;
  std::shared_ptr<TableView> slider_;
  std::shared_ptr<ImageObject> circle_, cross1_, cross2_;
  std::shared_ptr<Text> label_, listenLabel_;
  GroupPtr labelGroup_, listenGroup_;
  std::shared_ptr<ImageObject> wave_, mask_;
  std::shared_ptr<Rect> playhead_;
};

}  // namespace trillora
