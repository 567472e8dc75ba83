/*
 * Builds the dialog once, hidden, and from then on only shows, hides and redraws it. Touches on
 * rows and buttons leave through actions_, while tap() takes a row number and decides whether it
 * marks a row or confirms the marked one. Both the row tints and the row texts are drawn from
 * markedRow_, so a change to it shows only after setRowTints() and reloadData(). At most one sung
 * sample is held at a time, and it is released before the next one loads.
 */
#include "screens/sounddialog.h"

#include <algorithm>

#include "app/furniture.h"
#include "app/textlayout.h"
#include "app/theme.h"
#include "catalogue/voices.h"
#include "platform/audio/sound.h"
#include "platform/widgets/button.h"

namespace trillora {

namespace {
constexpr float kDialogWidth = 320, kListWidth = 280, kRowHeight = 40;
}  // namespace

// The box and the text sit at the group's origin, so moving the group moves the whole bubble. The
// text starts empty and is filled through the returned pointer.
CounterBubble buildCounterBubble(Runtime& rt, Group& parent, float x, float y) {
  CounterBubble b;
  b.group = newGroup(parent);
  b.group->x = x;
  b.group->y = y;
  b.box = newRoundedRect(*b.group, 0, 0, CounterBubble::kWidth, CounterBubble::kHeight, CounterBubble::kHeight / 2);
  b.box->fill = Paint::solid(theme::navy());
  b.box->setStrokeColor(theme::brightGold());
  b.box->strokeWidth = 1.5f;
  b.text = rt.newText(*b.group, "", 0, 0, theme::kBoldFont, CounterBubble::kTextSize, 0, TextAlign::Center);
  return b;
}

// The callbacks capture this, so the dialog must stay at one address while its widgets can still
// call them. Rows are inserted only here, one for each sound in mydata at this moment.
SoundDialog::SoundDialog(AppContext& ctx, ScreenClock clock, Group& parent, Actions actions)
    : ctx_(ctx), clock_(std::move(clock)), actions_(std::move(actions)) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  // A margin of 4% above and below: a height of 500 gives top 20, bottom 480 and a panel 460 high.
  const float top = 0.04f * H, bottom = H - 0.04f * H;
  group_ = newGroup(parent);
  group_->isVisible = false;
  Group& g = *group_;
  auto panel = newRoundedRect(g, W / 2, H / 2, kDialogWidth, bottom - top, 14);
  panel->fill = Paint::solid(theme::panelBlue());
  panel->setStrokeColor(theme::panelGold());
  panel->strokeWidth = 2;

  buildIconButton(rt, g,
                  {.image = "graphic/x.png",
                   .x = W / 2 + kDialogWidth / 2 - 24,
                   .y = top + 24,
                   .size = 28,
                   .imageSize = 28,
                   .tapWidth = 44,
                   .tapHeight = 44,
                   .onTap = [this] { actions_.close(); }});

  const float lineH = rt.textMetrics().lineHeight(theme::kFont, 14);
  heading_ = newGroup(g);
  heading_->x = W / 2;
  heading_->y = top + 14 + 2.5f * lineH;

  // The sounds; a holder at the list's middle, so the list springs from it.
  const float listTop = top + 24 + 5 * lineH, listBottom = bottom - 92;
  auto holder = newGroup(g);
  holder->name = "soundListHolder";
  holder->x = W / 2;
  holder->y = listTop;
  TableView::Options lo;
  // Half the width to the left of the holder's origin, so scaling the holder in x narrows the list
  // evenly from both sides.
  lo.x = -kListWidth / 2;
  lo.y = 0;
  lo.width = kListWidth;
  // On a short screen the space left may be less than a row or even negative; the list still gets
  // the height of one row.
  lo.height = std::max(kRowHeight, listBottom - listTop);
  lo.rowHeight = kRowHeight;
  lo.lineColor = theme::listLine();
  lo.onRowRender = [this](TableView::Row& row) { renderRow(row); };
  lo.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    using Phase = TableView::RowTouchEvent::Phase;
    if (e.phase == Phase::Tap || e.phase == Phase::Release) actions_.tapRow(e.row);
  };
  list_ = TableView::create(rt, *holder, lo);
  const int n = int(ctx_.mydata.sounds.size());
  for (int r = 1; r <= n; ++r) list_->insertRow();
  setRowTints();

  Button::Options ref;
  ref.x = W / 2;
  ref.y = bottom - 64;
  ref.width = 180;
  ref.height = 30;
  ref.cornerRadius = 15;
  ref.fill = theme::blueButton();
  ref.label = "sound reference";
  ref.font = theme::kBoldFont;
  ref.fontSize = 13;
  ref.onTap = [this] { actions_.openSoundReference(); };
  Button::create(rt, g, ref);

  // The foot: the edit icon and the counter bubble, both open the details panel.
  const CounterBubble foot = buildCounterBubble(rt, g, W / 2 + CounterBubble::kIconSize / 2 + 4, bottom - 24);
  counterText_ = foot.text;
  foot.box->addTapListener([this](const TapEvent&) {
    actions_.openDetails();
    return true;
  });
  // Placed from the bubble, which stands 16 right of the middle: 16 - 116 - 6 - 12 puts the icon's
  // centre 118 left of it. The pair then spans from -130 to +132, nearly centred.
  buildIconButton(rt, g,
                  {.image = "graphic/edit.png",
                   .x = foot.group->x - CounterBubble::kWidth / 2 - 6 - CounterBubble::kIconSize / 2,
                   .y = foot.group->y,
                   .size = CounterBubble::kIconSize,
                   .imageSize = CounterBubble::kIconSize,
                   .tapWidth = 40,
                   .tapHeight = 40,
                   .onTap = [this] { actions_.openDetails(); }});
}

SoundDialog::~SoundDialog() { stop(); }

void SoundDialog::setRowTints() {
  const int n = list_->numRows();
  const Color base = theme::blue();
  for (int r = 1; r <= n; ++r) {
    // Opacity climbs from 0.15 on the first row to 0.70 on the last; the third of five rows has f
    // = 0.5 and gets 0.425. A single row takes f = 0, which avoids dividing by zero.
    const float f = n > 1 ? float(r - 1) / float(n - 1) : 0;
    list_->setRowTint(r, r == markedRow_ ? theme::highlightGold()
                                         : Color::rgb(base.r, base.g, base.b, 0.15f + 0.55f * f));
  }
}

// Rows count from 1 and sounds from 0, hence the check and the - 1. The marked row shows the
// prompt in place of its sound's name.
void SoundDialog::renderRow(TableView::Row& row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (row.index < 1 || row.index > int(sounds.size())) return;
  const bool marked = row.index == markedRow_;
  auto t = ctx_.rt.newText(row.group, marked ? "tap again to confirm" : sounds[size_t(row.index - 1)],
                           row.width / 2, row.height / 2, theme::kBoldFont, 16, 0, TextAlign::Center);
  t->setFillColor(marked ? theme::inkNavy() : theme::white());
}

// A redraw still pending from tap() does no harm here, since it reads markedRow_ when it fires and
// draws the unmarked rows again.
void SoundDialog::rewind() {
  markedRow_ = 0;
  setRowTints();
  list_->reloadData();
  list_->scrollToTop();
  stopSpring();
}

// Leaves the mark and the scroll position alone; rewind() is what resets them.
void SoundDialog::open(const std::string& heading) {
  layoutLineBlock(ctx_.rt, *heading_, heading, {.size = 14, .color = theme::white(), .align = TextAlign::Center});
  group_->isVisible = true;
  open_ = true;
}

// Does not release the sample, which is left to stop() or the next first tap.
void SoundDialog::close() {
  group_->isVisible = false;
  open_ = false;
  markedRow_ = 0;
  setRowTints();
  list_->reloadData();
  list_->scrollToEnd();
}

void SoundDialog::startOver() {
  markedRow_ = 0;
  group_->isVisible = false;
  open_ = false;
  list_->scrollToEnd();
}

// With nothing marked, tap(3) plays and marks row 3 and returns nothing; another tap(3) returns
// sounds[2]. A tap(5) in between moves the mark to 5 and plays that sound instead. The mark is set
// at once and only its drawing waits, so a quick second tap already confirms.
std::optional<std::string> SoundDialog::tap(int row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (!open_ || row < 1 || row > int(sounds.size())) return std::nullopt;
  if (row == markedRow_) return sounds[size_t(row - 1)];  // the sample plays on
  // A first tap: the singer hears the sound and is asked to tap again.
  playSungSample(sounds[size_t(row - 1)]);
  markedRow_ = row;
  auto holder = list_->parent()->shared_from_this();
  // A spring still running would leave the holder partly narrowed; putting the scale back to 1
  // first gives the new spring its proper end.
  stopSpring();
  clock_.tweenFrom(holder, {.xScale = 0.75f, .time = kListSpringMs});
  // Two quick first taps on different rows thus lead to one redraw, for the later row.
  clock_.cancel(redrawTimer_);
  redrawTimer_ = clock_.startTimer(kRowRedrawMs, [this](const TimerEvent&) { redrawRows(); });
  return std::nullopt;
}

void SoundDialog::unmark() {
  markedRow_ = 0;
  redrawRows();
}

void SoundDialog::redrawRows() {
  setRowTints();
  list_->reloadData();
}

// Cancelling the tween leaves the scale wherever it had got to, so it is set to full width by
// hand.
void SoundDialog::stopSpring() {
  DisplayObject* holder = list_->parent();
  ctx_.rt.tweens().cancel(holder);
  holder->xScale = 1;
}

void SoundDialog::settle() {
  stopSpring();
  redrawRows();  // the row redraw may have been due
}

void SoundDialog::stop() { releaseSungSample(); }

void SoundDialog::setCounterText(const std::string& text) { counterText_->setText(text); }

// The previous sample is released before the checks, so it falls silent even when the new sound
// has no path. Missing singer data, or a gender other than "female", selects the male recordings.
void SoundDialog::playSungSample(const std::string& sound) {
  releaseSungSample();
  if (!ctx_.sound) return;
  const auto& p = ctx_.mydata.singerdata;
  const std::string gender = p && p->gender == "female" ? "female" : "male";
  const auto path = sungSamplePath(gender, sound);
  if (!path) return;
  sungSample_ = ctx_.sound->load(*path);
  ctx_.sound->play(*sungSample_);
}

void SoundDialog::releaseSungSample() {
  if (!sungSample_) return;
  // Releasing stops whatever still plays it.
  if (ctx_.sound) ctx_.sound->release(*sungSample_);
  // Forgetting the id makes a repeated call do nothing, as when stop() is followed by the
  // destructor.
  sungSample_.reset();
}

}  // namespace trillora
