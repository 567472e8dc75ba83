// The singer setup: two questions (gender, then how high the voice is) or the
// singer's own lowest comfortable note, turned into a voice type and a fresh
// singer profile; then the routine library is built for it and the home
// screen opens. The dashboard's RESET comes back here to change the voice.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/screen.h"
#include "catalogue/records.h"
#include "platform/audio/sample_id.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"
#include "screens/rangetestpanel.h"

namespace trillora {

class SceneSetup : public ScreenWith<SetupArgs> {
 public:
  explicit SceneSetup(AppContext& ctx) : ScreenWith(ctx) {}
  ~SceneSetup() override;

  // The note list offers keys 57 (F5, row 1) down to 1 (A0, row 57), so a
  // range of 32 keys always fits on the piano.
  static constexpr int kRangeRows = kMaxCustomLownote;
  static int keyOfRow(int row) { return kRangeRows + 1 - row; }
  static int rowOfKey(int key) { return kRangeRows + 1 - key; }
  // The custom range starting on a lowest note, named by the preset voice type
  // whose lowest note it reaches.
  static CustomRange customRangeFor(int lownote);
  // The profile the setup writes: fresh statistics; `ratecount` from the old
  // profile, the help flags too when it has the current save format.
  static SingerProfile newProfile(const std::optional<SingerProfile>& previous, int voice, const std::string& gender,
                                  const std::string& saveFormat, const std::string& appVersion);

  // The screen's operations.
  void showSetupQuestion();
  void answerSetupQuestion(int answer);  // 0, 1, 2: top to bottom
  void openRangeChooser();
  void confirmCustomRange();
  void closeRangeChooser();
  void playRangeNote(int key);
  // The third way: the range measured by singing (the range test panel).
  void openRangeTest();
  void useTestedVoice(int voice);
  void useTestedRange(int lowest);
  void finishSetup(int voice);
  void enterHomeAfterSetup();

  int step() const { return step_; }
  bool rangeChooserOpen() const { return chooserOpen_; }
  bool rangeTestOpen() const { return rangeTest_ && rangeTest_->isOpen(); }
  int selectedKey() const { return selectedKey_; }

 protected:
  void build() override;
  void willAppear() override;
  void willDisappear() override;
  void didAppear() override;
  // Back to the screen the setup was opened from.
  void goBack() override;

 private:
  void resetToFirstQuestion();
  void tapGoldenButton();
  void renderRangeRow(TableView::Row& row);
  void setHeaderText(const std::string& text);
  void useCustomRange(int lownote);
  void closeRangeTest();

  // Screen state.
  int step_ = 1;    // 1 gender question, 2 voice question, 3 answered
  int gender_ = 0;  // 0 MAN, 1 WOMAN
  int voice_ = 0;
  int selectedKey_ = 0;
  bool chooserOpen_ = false;
  std::string cameFrom_;  // the terms screen or the dashboard

  float goldenHomeX_ = 0, goldenY_ = 0;
  GroupPtr header_;
  std::shared_ptr<RoundedRect> headerPanel_;
  std::shared_ptr<Text> headerText_, question_;
  std::shared_ptr<Button> closeButton_;
  std::array<std::shared_ptr<Button>, 3> answers_;
  std::shared_ptr<Button> golden_;
  std::shared_ptr<Button> singButton_;
  std::unique_ptr<RangeTestPanel> rangeTest_;
  bool rangeTestOnly_ = false;  // opened from the dashboard for the range test alone
  std::shared_ptr<Rect> chooserLayer_;
  std::shared_ptr<TableView> noteList_;
  GroupPtr allSet_;
  std::shared_ptr<Text> allSetTitle_, allSetLine_;
  TimerHandle homeTimer_;
  // Loaded on the first finished setup and kept, however often the singer resets.
  std::optional<SampleId> chorus_;
};

}  // namespace trillora
