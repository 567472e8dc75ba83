// The progress screen: what the practice journal says of the last weeks and
// months — minutes a day over the last 30 days, the range sung each week over
// six months, the accuracy each week when live pitch was on, the days in a
// row and the best run, the routines practised most — and the journal as a
// CSV file for a spreadsheet.
#pragma once

#include <memory>

#include "app/screen.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

class SceneProgress : public Screen {
 public:
  static constexpr const char* kEmptyText = "Practise a scale to start your journal";
  static constexpr const char* kCsvFile = "practicelog.csv";

  explicit SceneProgress(AppContext& ctx) : Screen(ctx) {}

  // --- the screen's operations ---
  void exportJournal();
  void leaveProgress();

  ScrollView& content() { return *scroll_; }

 protected:
  void build() override;
  void goBack() override { leaveProgress(); }

 private:
  float section(Group& g, float top, const std::string& title);
  float drawMinutes(Group& g, float top);
  float drawRanges(Group& g, float top);
  float drawAccuracy(Group& g, float top);
  float drawRoutines(Group& g, float top);
  std::string noteName(int key) const;

  float W_ = 360, H_ = 640;
  float chartH_ = 96;  // each chart's height, fitted to the screen
  std::shared_ptr<ScrollView> scroll_;
};

}  // namespace trillora
