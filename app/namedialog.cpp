#include "app/namedialog.h"

#include "app/theme.h"
#include "catalogue/scales.h"
#include "platform/native/native.h"

namespace trillora {

NameDialog::NameDialog(AppContext& ctx, Group& parent, ScreenClock clock, NameDialogSpec spec)
    : ctx_(ctx), clock_(std::move(clock)), spec_(std::move(spec)) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  group_ = newGroup(parent);
  group_->name = "namedialog";
  layer_ = newRect(*group_, W / 2, H / 2, W * 3, H * 3);
  layer_->setFillColor(theme::black());
  layer_->alpha = kLayerAlpha;
  layer_->swallowTouches();
  prompt_ = rt.newText(*group_, spec_.prompt, W / 2, 0.25f * H, theme::kBoldFont, 24, W - 40, TextAlign::Center);
  prompt_->setFillColor(theme::white());
  auto mark = newImage(*group_, "graphic/x.png", W - 28, 0.25f * H - 44, 28, 28);
  mark->addTapListener([this](const TapEvent&) {
    // After a name was taken the screen is on its way out: the mark waits too.
    if (!holding_) close();
    return true;
  });
  closeMark_ = mark;
  group_->isVisible = false;
}

NameDialog::~NameDialog() {
  *alive_ = false;
  removeField();
  if (group_) group_->removeSelf();
}

std::string NameDialog::problemWith(const std::string& name) {
  // A name of blanks alone would be an invisible row in the lists.
  const bool blank = name.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
  if (blank || name.size() > kMaxNameBytes) return kLengthMessage;
  // The rule is the one start-up cleans stored names with: a name it would
  // change has a character outside the set.
  if (cleanName(name) != name) return kCharactersMessage;
  return {};
}

std::string NameDialog::cutToLength(const std::string& text) {
  if (text.size() <= kMaxNameBytes) return text;
  // Never inside a letter: back to the first byte of the one the cut would split.
  size_t cut = kMaxNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

void NameDialog::open() {
  Runtime& rt = ctx_.rt;
  open_ = true;
  holding_ = false;
  group_->isVisible = true;
  rt.tweens().cancel(prompt_.get());
  prompt_->setText(spec_.prompt);
  prompt_->alpha = 1;
  closeMark_->isVisible = true;
  layer_->setFillColor(theme::black());
  if (!ctx_.native) return;
  if (!field_) {
    const float W = rt.contentWidth(), H = rt.contentHeight();
    field_ = ctx_.native->newTextField(*group_, W / 2, 0.25f * H + 52, W - 60, 44);
    field_->setText(spec_.suggestion);
    field_->onEditing = [](TextField& f, const TextEditEvent&) {
      if (f.text().size() > kMaxNameBytes) f.setText(cutToLength(f.text()));
    };
    field_->onSubmitted = [this](TextField&) { submit(); };
  }
  field_->selectAll();
  field_->focus();
}

void NameDialog::submit() {
  if (!open_ || !field_) return;
  const std::string name = field_->text();
  const std::string problem = problemWith(name);
  if (problem.empty()) {
    if (spec_.onName) spec_.onName(name);
    return;
  }
  layer_->setFillColor(theme::navy());
  std::weak_ptr<bool> alive = alive_;
  ctx_.native->showAlert("Error", problem, {"OK"}, [this, alive](int) {
    if (alive.expired()) return;
    layer_->setFillColor(theme::black());
    if (field_) field_->focus();
  });
}

void NameDialog::removeField() {
  if (!field_) return;
  // The keyboard focus is released before the field that may hold it goes away.
  if (ctx_.native) ctx_.native->setKeyboardFocus(nullptr);
  field_->removeSelf();
  field_.reset();
}

void NameDialog::close() {
  removeField();
  open_ = false;
  holding_ = false;
  group_->isVisible = false;
  ctx_.rt.tweens().cancel(prompt_.get());
  prompt_->setText(spec_.prompt);
}

void NameDialog::showMessage(const std::string& text, double fadeMs) {
  holding_ = true;
  prompt_->setText(text);
  prompt_->alpha = 0;
  clock_.tween(prompt_, {.alpha = 1.f, .time = fadeMs});
}

}  // namespace trillora
