// The sound reference: the 23 vocal sounds in a list. A tap on a sound plays
// a singer performing it (in the singer's own gender) and shows its help text
// above the list; the "scale sample" button in the text box then plays the
// sound sung on a whole scale. Opened with mydata.passtosoundref set, the
// screen starts on that sound, highlights its row and plays it.
//
// One sample is loaded for this screen at a time: the one played last is
// stopped and released before the next is loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/table_view.h"

namespace trillora {

class SceneSounds : public ScreenWith<SoundRefArgs> {
 public:
  explicit SceneSounds(AppContext& ctx) : ScreenWith(ctx) {}
  ~SceneSounds() override;

  static const char* introductionText();
  // The folder of the singer's sung samples: the profile's gender, "male"
  // when there is no profile.
  static std::string genderFolder(const MyData& d);

  // The screen's operations.
  void showIntroduction();
  void showSoundHelp(const std::string& sound);
  void tapSound(int row);
  void playScaleSample();
  // Back to the screen it was opened from.
  void goBack() override;

  // What the screen shows, for tests.
  const std::optional<std::string>& chosenSound() const { return chosen_; }
  int highlightedRow() const { return highlighted_; }
  bool scaleSampleShown() const { return scaleSample_ && scaleSample_->isVisible && scaleSample_->enabled(); }
  // The path of the sample loaded for this screen ("" when none).
  const std::string& loadedSample() const { return loadedPath_; }
  std::optional<SampleId> loadedSampleId() const { return sample_; }
  TableView& soundList() { return *list_; }
  ScrollView& textBox() { return *textBox_; }
  Button& scaleSampleButton() { return *scaleSample_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override { releaseSample(); }

 private:
  // passtosoundref, if it names one of the catalogue's sounds.
  std::optional<std::string> soundToOpenOn() const;
  void layOutText(const std::string& text);
  void setScaleSampleShown(bool shown);
  void highlightRows();
  void renderSoundRow(TableView::Row& row);
  Color rowTint(int row) const;
  // Stops and releases the sample played last, then loads and plays path.
  void playSample(const std::string& path);
  void releaseSample();

  std::shared_ptr<ScrollView> textBox_;
  std::shared_ptr<Button> scaleSample_;
  std::vector<std::shared_ptr<Text>> textLines_;
  std::shared_ptr<TableView> list_;
  std::optional<std::string> chosen_;
  int highlighted_ = 0;  // the row of passtosoundref, 0 for none
  std::optional<SampleId> sample_;
  std::string loadedPath_;
  std::string cameFrom_;
};

}  // namespace trillora
