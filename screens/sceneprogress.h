// The progress screen: what the practice journal says of the last weeks and
// months — minutes a day over the last 30 days, the range sung each week over
// six months, the accuracy each week when live pitch was on, the days in a
// row and the best run, the routines practised most — and the journal as a
// CSV file for a spreadsheet. The frame is built once; the journal is drawn
// afresh each time the screen appears, so it always shows what is stored.
#pragma once

#include <memory>
#include <vector>

#include "app/screen.h"
#include "catalogue/practicelog.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

class SceneProgress : public Screen {
 public:
  static constexpr const char* kEmptyText = "Practise a scale to start your journal";
  static constexpr const char* kCsvFile = "practicelog.csv";
  static constexpr const char* kLegendText = "gold: today, this week, 80% in tune or more";

  explicit SceneProgress(AppContext& ctx) : Screen(ctx) {}

  // --- the screen's operations ---
  void exportJournal();
  void leaveProgress();

  ScrollView& content() { return *scroll_; }
  // The notes the range plot's axis names: the lowest and highest sung and
  // the Cs between, each with room for its label.
  static std::vector<int> rangeLabelKeys(int lowest, int highest, float unitsPerKey);

 protected:
  void build() override;
  void willAppear() override { showJournal(); }
  void goBack() override { leaveProgress(); }

 private:
  void showJournal();
  void showExportToast(const std::string& text);
  float drawSetAside(Group& g, float top, const PracticeLog& log);
  float drawLegend(Group& g, float top);
  float section(Group& g, float top, const std::string& title);
  float drawMinutes(Group& g, float top);
  float drawRanges(Group& g, float top);
  float drawAccuracy(Group& g, float top);
  float drawRoutines(Group& g, float top);
  std::string noteName(int key) const;

  float W_ = 360, H_ = 640;
  float chartH_ = 96;  // each chart's height, fitted to the screen
  std::shared_ptr<ScrollView> scroll_;
  GroupPtr journal_;  // the plots, inside the scroll view
  std::shared_ptr<Button> exportButton_;
};

}  // namespace trillora
