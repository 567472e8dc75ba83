// App support and tutorials: the tutorial videos of the product's site, a
// pre-filled support mail and the site's home page, one row each under a
// short header. Every row opens outside the app; the screen stores nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/screen.h"
#include "screens/scenebasics.h"

namespace trillora {

struct TutorialEntry {
  std::string title;
  std::string icon;
  std::string link;
};

// What the support mail is filled with.
struct SupportInquiryFacts {
  std::string supportAddress;  // the "supportmail" setting
  std::string deviceId;
  std::string store;           // the app store the build targets
  std::string appVersion;
};

class SceneTutorial : public Screen {
 public:
  explicit SceneTutorial(AppContext& ctx) : Screen(ctx) {}

  static const char* headerText();
  // "mailto:" + address + "?subject=" + the encoded subject + "&body=" + the
  // encoded body, whose first line is left empty for the singer's message.
  static std::string supportMailLink(const SupportInquiryFacts& facts);
  // The rows, in list order, for the site and support address of the settings.
  static std::vector<TutorialEntry> entries(const Settings& settings, const std::string& supportMail);

  // The screen's operations.
  void openEntry(int row);  // from 1
  void goBack() override;   // to the dashboard

  const std::vector<TutorialEntry>& rows() const { return entries_; }
  ScrollView& headerBox() { return *header_.view; }
  TableView& entryList() { return *list_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;

 private:
  void renderEntryRow(TableView::Row& row);
  Color rowTint(int row) const;

  LessonTextBox header_;
  std::shared_ptr<TableView> list_;
  std::vector<TutorialEntry> entries_;  // the mail link is made once, with the screen
};

}  // namespace trillora
