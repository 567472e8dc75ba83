// The sharing center: GIVE picks custom routines and scales, names the
// collection, uploads it to the share service and shows the share code (on
// the clipboard, with mail and social links); RECEIVE takes a share code,
// downloads the collection, asks, and imports what the singer does not have
// yet, then opens the routine list or the scale picker on the new items.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/namedialog.h"
#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"
#include "sharing/sharecollection.h"
#include "sharing/shareclient.h"

namespace trillora {

class SceneBackres : public Screen {
 public:
  static constexpr double kWatchdogMs = 30000;
  static constexpr double kPulseMs = 600, kPulseTweenMs = 550;
  static constexpr const char* kCollectionSuggestion = "My Collection";

  explicit SceneBackres(AppContext& ctx) : Screen(ctx) {}

  enum class ListMode { Routines, Scales };

  // --- the screen's operations ---
  void give();
  void addSelectedRoutines();
  void addSelectedScales();
  void tapRow(int row);
  void tapSelectAll();
  void closeSelectionList();
  void openNamingDialog();
  void submitCollectionName(const std::string& name);
  void showShareCode(const std::string& code);
  enum class ShareWay { Mail, Facebook, Twitter };
  void shareCollection(ShareWay way);
  void receive();
  void submitShareCode();
  void confirmImport(const ShareFields& fields);
  void importReceived(const ShareFields& fields);
  void closeDialog();
  void showBusy();
  void hideBusy();
  void leaveSharingCenter();

  // --- state, for tests ---
  bool listOpen() const { return listOpen_; }
  ListMode listMode() const { return mode_; }
  const Selection& selection() const { return selection_; }
  const DisplayObject& selectAllBox() const { return *selectAll_; }
  bool dialogShown() const { return dialogShown_; }
  bool busy() const { return busy_; }
  TextField* field() const { return field_.get(); }
  const std::string& shownCode() const { return code_; }
  bool pulsing() const { return clock().active(pulseTimer_); }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override {}
  void willDisappear() override;
  void goBack() override { leaveSharingCenter(); }

 private:
  enum class DialogKind { None, Naming, Code, ShareCode };
  void buildMain();
  void buildList();
  void buildDialog();
  void buildBusy();
  void openList(ListMode mode, std::vector<RowState> rows);
  void drawRows();
  float listPartAlpha(const DisplayPtr& part) const;
  void settleList();
  void setBoxPicture();
  void showDialogLayer(const std::string& prompt);
  void openField(const std::string& text);
  void removeField();
  void alertAboutInput(const std::string& message);
  void pulseShareButtons();
  void playAlertSound();
  ShareClient client();
  SharingScreenHooks hooks();
  bool writeChosen(ListMode mode);

  float W_ = 360, H_ = 640;
  // The selection list.
  GroupPtr list_;
  std::shared_ptr<Rect> listBackdrop_;
  std::shared_ptr<RoundedRect> listFrame_;
  std::shared_ptr<Text> listTitle_;
  std::shared_ptr<ImageObject> selectAll_;
  std::shared_ptr<ScrollView> rowsView_;
  std::shared_ptr<Button> listButton_;
  Selection selection_;
  ListMode mode_ = ListMode::Routines;
  bool listOpen_ = false, listShownOnce_ = false;
  bool routinesChosen_ = false, scalesChosen_ = false;
  // The dialog layer.
  GroupPtr dialog_;
  std::shared_ptr<Rect> dialogLayer_;
  std::shared_ptr<Text> prompt_, codeText_;
  std::shared_ptr<ImageObject> closeMark_;
  std::vector<std::shared_ptr<Button>> shareButtons_;  // mail, facebook, twitter
  std::shared_ptr<TextField> field_;
  DialogKind dialogKind_ = DialogKind::None;
  bool dialogShown_ = false;
  std::string collectionName_, code_;
  TimerHandle pulseTimer_;
  bool enlarged_ = false;
  // The busy indicator.
  GroupPtr busyGroup_;
  std::shared_ptr<ImageObject> cross1_, cross2_;
  TimerHandle watchdog_;
  std::optional<HttpClient::RequestId> request_;  // the request under way, dropped on leaving
  bool busy_ = false;
  bool leaving_ = false;  // after an import: the back key no longer acts
  std::optional<SampleId> alertSound_;
};

}  // namespace trillora
