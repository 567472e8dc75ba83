/*
 * Shows a list of links and hands the chosen one to the platform. build() gathers the device
 * facts, makes the support mail link from them and fills entries_, and then creates the table. Its
 * row count, row height, tints, drawing and taps all depend on entries_, so that order has to
 * stay. Table rows count from 1 and entries_ from 0, which is why the row handlers check the range
 * and subtract one.
 */
#include "screens/scenetutorial.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/percentencode.h"
#include "app/theme.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
constexpr float kHeaderSize = 14;
constexpr float kTitleSize = 14;
constexpr double kHeaderFadeMs = 100;
const char* kVideoIcon = "graphic/video.png";

std::string upper(std::string s) {
  // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
  // for bytes outside ASCII.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

const char* SceneTutorial::headerText() {
  return "APP SUPPORT & TUTORIALS\n\nWatch the video tutorials below to learn how to get the most out of your training "
         "with Trillora.\n\n\n\n";
}

std::string SceneTutorial::supportMailLink(const SupportInquiryFacts& facts) {
  // The body opens with an empty line above 32 dashes, so the message stays apart from the facts
  // below. Its line breaks and spaces survive in the link because the body is percent-encoded; the
  // address is inserted as it is.
  const std::string body = "\n" + std::string(32, '-') + "\nType your message above this line.\n\nDevice ID: " +
                           facts.deviceId + "\n\nPlatform: " + facts.store + "\n\nVersion: " + facts.appVersion;
  return "mailto:" + facts.supportAddress + "?subject=" + percentEncode("General Support Inquiry") +
         "&body=" + percentEncode(body);
}

// The order here is the order on screen and fixes the row numbers: 1 to 6 are videos, 7 is the
// support mail, 8 the home page. supportMail must already be a complete link, as it is stored
// unchanged.
std::vector<TutorialEntry> SceneTutorial::entries(const Settings& settings, const std::string& supportMail) {
  const std::string site = settings.get("website");
  return {
      {"GETTING STARTED", kVideoIcon, site + "/vidgettingstarted/"},
      {"Working with scales", kVideoIcon, site + "/vidscales/"},
      {"Training with routines", kVideoIcon, site + "/vidroutines/"},
      {"Creating custom routines", kVideoIcon, site + "/vidcustomroutines/"},
      {"Creating a custom scale", kVideoIcon, site + "/vidcustomscales/"},
      {"App features / highlights", kVideoIcon, site + "/vidhighlights/"},
      {"Contact Support", "graphic/learn.png", supportMail},
      {"Visit " + upper(settings.websiteDomain()), "graphic/home.png", site},
  };
}

void SceneTutorial::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  // The mail link is made once and kept: its facts do not change in a run.
  SupportInquiryFacts facts;
  facts.supportAddress = ctx_.settings.get("supportmail");
  facts.appVersion = ctx_.mydata.appVersion;
  // Without a native layer the device ID in the mail stays blank, while the store still gets its
  // value from the settings below.
  if (ctx_.native) {
    const DeviceFacts& device = ctx_.native->device();
    facts.deviceId = device.identifier;
    facts.store = device.targetStore;
  }
  // A host that was never told the store still names the one the settings give.
  if (facts.store.empty()) facts.store = ctx_.settings.get("store");
  entries_ = entries(ctx_.settings, supportMailLink(facts));

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  header_ = buildLessonTextBox(rt, v, H * 0.2f, headerText(), kHeaderSize);

  // The entries, all in view where the screen allows; the tint deepens down the list.
  const int n = int(entries_.size());
  TableView::Options list;
  list.x = lessonBoxX(W);
  list.y = H * 0.35f;
  list.width = lessonBoxWidth(W);
  list.height = H * 0.9f - 10 - list.y;
  // Rounding down keeps the rows within the list's height. At H = 480 the list is 254 high, so
  // eight rows get 31 each, 248 in all. At H = 400 it is 210 high and the minimum of 30 applies:
  // the rows then need 240 and no longer all fit.
  list.rowHeight = std::clamp(std::floor(list.height / float(n)), 30.f, 48.f);
  list.lineColor = theme::white(0.12f);
  list.onRowRender = [this](TableView::Row& row) { renderEntryRow(row); };
  list.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    if (e.phase == TableView::RowTouchEvent::Phase::Tap || e.phase == TableView::RowTouchEvent::Phase::Release)
      openEntry(e.row);
  };
  list_ = TableView::create(rt, v, list);
  // A row is inserted with nothing but its tint; its icon and title are drawn by renderEntryRow()
  // when the table asks for them.
  for (int i = 1; i <= n; ++i) list_->insertRow({.tint = rowTint(i)});

  buildBackBar(rt, v, [this] { goBack(); });
}

// The header starts invisible, so that didAppear() can scroll it back to the top before fading it
// in.
void SceneTutorial::willAppear() { header_.view->alpha = 0; }

void SceneTutorial::didAppear() {
  header_.view->scrollToTop();
  tween(header_.view, {.alpha = 1.f, .time = kHeaderFadeMs});
}

// Rows outside the list are ignored, as is any tap when there is no native layer.
void SceneTutorial::openEntry(int row) {
  if (row < 1 || row > int(entries_.size()) || !ctx_.native) return;
  // The platform opens it (browser, video page, mail app); a failure shows nothing.
  ctx_.native->openUrl(entries_[size_t(row - 1)].link);
}

void SceneTutorial::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::sceneintro, transition::back);
}

Color SceneTutorial::rowTint(int row) const {
  const float n = float(std::max<size_t>(entries_.size(), 1));
  Color c = theme::blue();
  // With eight rows the alpha runs from 2 / 8 / 1.5 = 0.17 on the first to 9 / 8 / 1.5 = 0.75 on
  // the last. The minimum of 1 for n avoids dividing by zero on an empty list.
  c.a = (float(row) + 1) / n / 1.5f;
  return c;
}

void SceneTutorial::renderEntryRow(TableView::Row& row) {
  if (row.index < 1 || row.index > int(entries_.size())) return;
  const TutorialEntry& e = entries_[size_t(row.index - 1)];
  // The icon leaves 4 free above and below: a row of 31 gets an icon of 23, and from a row height
  // of 36 on it stays at 28.
  const float icon = std::min(row.height - 8, 28.f);
  newImage(row.group, e.icon, 10 + icon / 2, row.height / 2, icon, icon);
  auto title = ctx_.rt.newText(row.group, e.title, 10 + icon + 12, row.height / 2, theme::kFont, kTitleSize);
  // Anchored at its left edge, so that titles of different lengths start at the same x beside
  // their icons.
  title->setAnchor(0, 0.5f);
  title->setFillColor(theme::white());
}

}  // namespace trillora
