/*
 * Shows the routine library as a list, starts practice from a row, and routes edits and deletions.
 * Routines are addressed by their 1-based position in libraryRoutines, which row indexes, handlers
 * and scene arguments share. build inserts one row per routine and renderRow fills each as it
 * scrolls in; since the count is fixed there, a deletion changes the library and then reloads the
 * scene. Requests for the next appearance travel in the scene's arguments, which didAppear uses
 * once and clears. The details panel edits through the callbacks that openRoutineDetails hands it.
 */
#include "screens/sceneroutines.h"

#include <algorithm>

#include "app/textlayout.h"
#include "app/theme.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
const char* kHeader = "Scroll through the presets below\nTap to practice the desired routine";
const char* kHelpParagraph =
    "A routine holds scales in a fixed order, each with its own vocal sound to sing along with. Sing each scale as "
    "low and as high as is comfortable for you before you advance to the next one.";
const char* kOnlyStepPrefix = "Routine must contain at least 1 scale.\n\n";
constexpr float kHeaderHeight = 44, kHeaderSize = 13;
constexpr float kCreateHeight = 44;
constexpr float kNameSize = 12, kKindSize = 10;
constexpr float kIconSize = 22;
constexpr float kGap = 6;
// Row tints: more opaque down the list.
constexpr float kFirstTint = 0.10f, kLastTint = 0.55f;
}  // namespace

void SceneRoutines::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const MyData& d = ctx_.mydata;
  detailsRoutine_ = 0;

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = theme::pickerSky();
  const TitleBar title = buildTitleBar(rt, v);
  const float titleH = title.height;

  // The framed header.
  const float headerY = titleH + kGap + kHeaderHeight / 2;
  buildFramedText(rt, v, W / 2, headerY, W - 24, kHeaderHeight, 8, kHeader, kHeaderSize);

  // The BACK bar and, above it, "CREATE CUSTOM ROUTINE".
  const float backH = std::max(40.f, kRowFraction * H);
  auto backBar = newRect(v, W / 2, H - backH / 2, W, backH);
  backBar->fill = theme::backBar();
  rt.newText(v, "BACK", W / 2, H - backH / 2, theme::kBoldFont, 18, 0, TextAlign::Center);
  backBar->addTapListener([this](const TapEvent&) {
    leaveRoutineList();
    return true;
  });
  const float createY = H - backH - kGap - kCreateHeight / 2;
  Button::Options create =
      pillOptions({.label = "CREATE CUSTOM ROUTINE", .x = W / 2, .y = createY, .width = 280, .height = kCreateHeight,
                   .fontSize = 17, .fill = theme::goldButton(), .onTap = [this] { createCustomRoutine(); }});
  create.labelColor = theme::inkNavy();
  Button::create(rt, v, create);

  // The list, one row per routine, drawn as it scrolls into view.
  TableView::Options lo;
  lo.x = 0;
  lo.y = headerY + kHeaderHeight / 2 + kGap;
  lo.width = W;
  // The list takes what the header and the two bottom bars leave, but on a very squat screen it
  // still gets the height of one row.
  lo.height = std::max(kRowFraction * H, createY - kCreateHeight / 2 - kGap - lo.y);
  lo.rowHeight = kRowFraction * H;
  lo.lineColor = theme::listLine();
  lo.onRowRender = [this](TableView::Row& row) { renderRow(row); };
  lo.onRowTouch = [this](const TableView::RowTouchEvent& e) { rowTouched(e); };
  list_ = TableView::create(rt, v, lo);
  const int n = int(libraryRoutines(d).size());
  const Color tint = theme::blue();
  for (int r = 1; r <= n; ++r) {
    // A list of one would divide by zero, so it takes the first tint. With five routines f runs 0,
    // 0.25, 0.5, 0.75, 1, which makes the opacity of the second row 0.10 + 0.45 * 0.25 = 0.2125.
    const float f = n > 1 ? float(r - 1) / float(n - 1) : 0;
    list_->insertRow({.tint = Color::rgb(tint.r, tint.g, tint.b, kFirstTint + (kLastTint - kFirstTint) * f)});
  }

  // The help pop-up and its "help" button, then the details panel over the
  // button; the pop-up stays on top. The back key closes the pop-up first.
  addHelp({"vocal routines", kHelpParagraph, "training with routines", "/vidroutines/", &SingerProfile::routineshelp},
          title);
  details_ = std::make_unique<RoutineDetails>(ctx_, clock(), v);
  v.toFront(&help()->group());
  addBackLayer([this] { return details_->isOpen(); }, [this] { closeRoutineDetails(); });
}

void SceneRoutines::renderRow(TableView::Row& row) {
  Runtime& rt = ctx_.rt;
  const MyData& d = ctx_.mydata;
  const auto& routines = libraryRoutines(d);
  if (row.index < 1 || row.index > int(routines.size())) return;
  const RoutineRecord& routine = routines[size_t(row.index - 1)];
  const bool custom = isCustomRoutine(d, row.index);
  Group& g = row.group;
  // rowTouched splits the row at the same fraction, so the names and the area that starts practice
  // end at the same x.
  const float h = row.height, nameArea = kNameAreaFraction * row.width;

  auto kind = rt.newText(g, custom ? "CUSTOM" : "PRESET", 14, h * 0.3f, theme::kBoldFont, kKindSize, 0,
                         TextAlign::Left);
  kind->setAnchor(0, 0.5f);
  kind->setFillColor(custom ? theme::brightGold() : theme::termsBlue());
  // A long name shrinks to stay inside the name area.
  float size = kNameSize;
  while (size > 8 && rt.textMetrics().width(theme::kFont, size, routine.name) > nameArea - 22) size -= 0.5f;
  auto label = rt.newText(g, routine.name, 14, h * 0.66f, theme::kFont, size, 0, TextAlign::Left);
  label->setAnchor(0, 0.5f);

  const float iconsSpan = row.width - nameArea;
  // Each icon's tap area is half of the span right of the names and as high as the row. With
  // centres at a quarter and three quarters the two areas meet without overlapping: a span of 100
  // gives two 50 wide, centred at 25 and 75.
  auto icon = [&](const char* name, const char* image, float x, std::function<void()> onTap) {
    auto b = buildIconButton(rt, g,
                             {.image = image,
                              .x = x,
                              .y = h / 2,
                              .size = kIconSize,
                              .imageSize = kIconSize,
                              .tapWidth = iconsSpan / 2,
                              .tapHeight = h,
                              .onTap = std::move(onTap)});
    b->name = name;
    return b;
  };
  const int r = row.index;
  auto trash = icon("trash", "graphic/trash.png", nameArea + iconsSpan * 0.25f, [this, r] { confirmRoutineDelete(r); });
  if (!custom) {
    // Presets cannot be deleted: the trash is there, faint and inert.
    trash->alpha = kDisabledAlpha;
    trash->setEnabled(false);
  }
  icon("icon", custom ? "graphic/edit.png" : "graphic/info.png", nameArea + iconsSpan * 0.75f,
       [this, r, custom] { openRoutineDetails(r, custom); });
}

void SceneRoutines::rowTouched(const TableView::RowTouchEvent& e) {
  using Phase = TableView::RowTouchEvent::Phase;
  if (e.phase != Phase::Tap && e.phase != Phase::Release) return;
  // Touches further right belong to the trash and details icons, which have tap handlers of their
  // own.
  if (e.x < kNameAreaFraction * ctx_.rt.contentWidth()) startRoutinePractice(e.row);
}

Button* SceneRoutines::rowTrash(int r) {
  auto g = list_->rowGroup(r);
  // Rows are drawn only as they scroll into view, so a row may have no group yet. A preset's trash
  // is returned as well, though disabled.
  if (!g) return nullptr;
  for (auto& c : g->children())
    if (c->name == "trash") return dynamic_cast<Button*>(c.get());
  return nullptr;
}

Button* SceneRoutines::rowIcon(int r) {
  auto g = list_->rowGroup(r);
  if (!g) return nullptr;
  for (auto& c : g->children())
    if (c->name == "icon") return dynamic_cast<Button*>(c.get());
  return nullptr;
}

void SceneRoutines::didAppear() {
  const int n = int(libraryRoutines(ctx_.mydata).size());
  // Both arguments are requests for one appearance: each is reset once read, or the list would
  // jump or the panel reopen whenever the screen comes back.
  RoutineListArgs& a = mutableArgs();
  if (a.justcreatedaroutine) {
    if (n > 0) list_->scrollToRow(std::clamp(*a.justcreatedaroutine, 1, n));
    a.justcreatedaroutine.reset();
  }
  if (a.passroutineindex) {
    const int r = *a.passroutineindex;
    a.passroutineindex.reset();
    if (r >= 1 && r <= n) {
      list_->scrollToRow(r);
      // The true only asks for editing; openRoutineDetails still opens a preset read-only. A panel
      // left open under the editor is not opened a second time.
      if (!details_->isOpen()) openRoutineDetails(r, true);
    }
  }
  openHelpIfFirstVisit();
}

void SceneRoutines::willDisappear() {
  list_->scrollToTop();
  details_->settle();
}

void SceneRoutines::teardown() { details_.reset(); }

// ---- operations ----

void SceneRoutines::startRoutinePractice(int r) {
  if (ctx_.rt.scenes().transitioning()) return;  // a second tap while the first one moves on
  auto practice = routinePracticeArgs(ctx_.mydata, r);
  if (!practice) return;
  goTo(scene::sceneswype, std::move(*practice), transition::open);
}

void SceneRoutines::confirmRoutineDelete(int r, const std::string& prefix) {
  const MyData& d = ctx_.mydata;
  // Without the native layer no question can be asked, so nothing is deleted.
  if (!ctx_.native || !isCustomRoutine(d, r)) return;
  const std::string name = libraryRoutines(d)[size_t(r - 1)].name;
  const std::string message = prefix + "Permanently remove routine?\n\n\"" + name + "\"";
  // The buttons are numbered from 0 in the order listed, so 0 is YES and any other answer keeps
  // the routine.
  ctx_.native->showAlert("Warning", message, {"YES", "NO"}, guarded([this, r](int button) {
                           if (button == 0) deleteRoutine(r);
                         }));
}

void SceneRoutines::deleteRoutine(int r) {
  MyData& d = ctx_.mydata;
  // Checked again because the alert is answered later, when position r may no longer hold a custom
  // routine.
  if (!isCustomRoutine(d, r)) return;
  // Gone from all three lists even if a file could not be written: the next
  // save of the lists writes them without it.
  removeCustomRoutine(d, ctx_.store, r);
  // Built afresh, showing the routine before the deleted one.
  mutableArgs() = RoutineListArgs{.justcreatedaroutine = std::max(1, r - 1)};
  // The arguments are set before the reload because didAppear reads them: deleting routine 7
  // scrolls to 6, and deleting the first stays at max(1, 0) = 1. The rebuild also renews the
  // positions held by the row handlers, which are off by one below the deleted routine.
  reload(transition::open);
}

void SceneRoutines::openRoutineDetails(int r, bool editable) {
  MyData& d = ctx_.mydata;
  const auto& routines = libraryRoutines(d);
  if (r < 1 || r > int(routines.size())) return;
  editable = editable && isCustomRoutine(d, r);
  detailsRoutine_ = r;
  RoutineDetails::Content c;
  // Looks the routine up on every call instead of keeping a reference, which a change to the
  // library could leave dangling. If r has gone past the end it returns an empty record, static so
  // that the reference stays valid.
  c.routine = [this, r]() -> const RoutineRecord& {
    static const RoutineRecord none;
    const auto& all = libraryRoutines(ctx_.mydata);
    return r <= int(all.size()) ? all[size_t(r - 1)] : none;
  };
  c.title = routines[size_t(r - 1)].name;
  c.editable = editable;
  c.timesPracticed = [this, r] { return timesPracticed(ctx_.mydata, r); };
  c.addScales = [this, r] { addScalesTo(r); };
  c.transpose = [this, r] { transpose(r); };
  // A step removed or moved in the panel goes straight to the library and the store, with no save
  // step afterwards.
  c.removeStep = [this, r](int step) { removeRoutineStep(ctx_.mydata, ctx_.store, r, step); };
  c.swapSteps = [this, r](int i, int j) { swapRoutineSteps(ctx_.mydata, ctx_.store, r, i, j); };
  // A routine must keep at least one step, so the trash of the last one offers to delete the whole
  // routine instead.
  c.onlyStepTrash = [this, r] { confirmRoutineDelete(r, kOnlyStepPrefix); };
  details_->open(std::move(c));
}

void SceneRoutines::closeRoutineDetails() { details_->close(); }

void SceneRoutines::addScalesTo(int r) {
  // The editor is built afresh on this routine; the panel stays open below.
  discard(scene::sceneoptalt.name);
  goTo(scene::sceneoptalt, RoutineEditArgs{.passroutineindex = r}, transition::open);
}

void SceneRoutines::transpose(int r) {
  discard(scene::scenetranspose.name);
  goTo(scene::scenetranspose, RoutineEditArgs{.passroutineindex = r}, transition::open);
}

void SceneRoutines::createCustomRoutine() {
  discard(scene::sceneoptalt.name);
  // Arguments without a passroutineindex ask the editor for a new routine.
  goTo(scene::sceneoptalt, RoutineEditArgs{}, transition::open);
}

void SceneRoutines::showRoutinesHelp() { help()->open(); }

void SceneRoutines::closeRoutinesHelp() { help()->close(); }

void SceneRoutines::leaveRoutineList() {
  // The scale picker lists the library afresh on its next visit.
  discard(scene::sceneopt.name);
  goTo(scene::scenesplash, transition::back);
}

}  // namespace trillora
