#include "app/helppopup.h"

#include <algorithm>

#include "app/theme.h"
#include "catalogue/profile.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
constexpr float kLinkHeight = 36;
constexpr float kLinkRow = kLinkHeight + 12;  // what the link adds to the panel
constexpr float kMargin = 8;  // the least room left above and below the panel
}  // namespace

HelpPopup::HelpPopup(AppContext& ctx, Group& parent, ScreenClock clock, HelpPopupSpec spec)
    : ctx_(ctx), clock_(std::move(clock)), spec_(std::move(spec)) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  group_ = newGroup(parent);
  group_->name = "helppopup";
  group_->isVisible = false;
  layer_ = newRect(*group_, W / 2, H / 2, W * 3, H * 3);
  layer_->setFillColor(theme::black());
  layer_->swallowTouches();
  const float panelW = 310;
  paragraph_ = std::make_shared<Text>(rt.textMetrics(), spec_.paragraph, W / 2, 0, theme::kFont, 15, panelW - 40,
                                      TextAlign::Center);
  // The title's line grows the panel above the paragraph; the video link's
  // row lies on the panel between the paragraph and "GOT IT!".
  const float titleExtra = std::max(0.f, spec_.titleSize - 22) * 1.2f;
  auto panelHeight = [&] { return 70 + titleExtra + paragraph_->height + kLinkRow + 80; };
  // A long paragraph on a short screen takes smaller type rather than leave it.
  if (panelHeight() > H - 2 * kMargin) paragraph_->setSize(13);
  const float panelH = panelHeight();
  // A little above the middle; a panel too tall for that moves down until its
  // top clears the screen's edge.
  const float cy = std::max(H * 0.45f, std::min(panelH / 2 + kMargin, H / 2));
  panel_ = newRoundedRect(*group_, W / 2, cy, panelW, panelH, 18);
  panel_->setFillColor(theme::panelBlue());
  panel_->setStrokeColor(theme::panelGold());
  panel_->strokeWidth = 2;
  const float top = cy - panelH / 2;
  title_ = rt.newText(*group_, spec_.title, W / 2, top + 32 + titleExtra / 2, theme::kBoldFont, spec_.titleSize, 0,
                      TextAlign::Center);
  title_->setFillColor(theme::panelGold());
  paragraph_->y = top + 62 + titleExtra + paragraph_->height / 2;
  paragraph_->setFillColor(theme::white());
  group_->insert(paragraph_);
  Button::Options ok;
  ok.width = 150;
  ok.height = 44;
  ok.cornerRadius = 22;
  ok.label = "GOT IT!";
  ok.fill = Paint::solid(theme::panelGold());
  ok.labelColor = theme::inkNavy();
  ok.onTap = [this] { close(); };
  gotIt_ = Button::create(rt, *group_, ok);
  gotIt_->x = W / 2;
  gotIt_->y = top + panelH - 40;
  Button::Options link;
  link.width = panelW - 60;
  link.height = kLinkHeight;
  link.cornerRadius = kLinkHeight / 2;
  link.label = "VIDEO: " + spec_.videoSubject;
  link.fontSize = 16;
  link.fill = Paint::solid(theme::linkBlue());
  link.onTap = [this] { openVideo(); };
  video_ = Button::create(rt, *group_, link);
  video_->x = W / 2;
  video_->y = paragraph_->y + paragraph_->height / 2 + 14 + kLinkHeight / 2;
  homes_ = {{panel_, panel_->x, panel_->y, 0.75f}, {title_, title_->x, title_->y, 1},
            {paragraph_, paragraph_->x, paragraph_->y, 1}, {gotIt_, gotIt_->x, gotIt_->y, 1}};
}

HelpPopup::~HelpPopup() {
  if (group_) group_->removeSelf();
}

void HelpPopup::openIfFirstVisit() {
  auto& p = ctx_.mydata.singerdata;
  if (p && spec_.flag && !((*p).*spec_.flag)) open();
}

void HelpPopup::open() {
  if (open_) return;
  open_ = true;
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth();
  group_->isVisible = true;
  group_->parent()->toFront(group_.get());
  // Every part flies in from the top right corner at half size.
  for (auto& h : homes_) {
    rt.tweens().cancel(h.part.get());
    h.part->x = W;
    h.part->y = 0;
    h.part->xScale = h.part->yScale = 0.5f;
    h.part->alpha = 0;
    clock_.tween(h.part, {.x = h.x, .y = h.y, .xScale = 1.f, .yScale = 1.f, .alpha = h.alpha, .time = 300});
  }
  rt.tweens().cancel(layer_.get());
  layer_->alpha = 0;
  clock_.tween(layer_, {.alpha = kLayerAlpha, .time = 300});
  if (gotIt_->box()) gotIt_->box()->alpha = 0.75f;
  // The video link grows from a tenth of its size, its box at half opacity.
  rt.tweens().cancel(video_.get());
  video_->alpha = 1;
  if (video_->box()) video_->box()->alpha = 0.5f;
  video_->xScale = video_->yScale = 0.1f;
  clock_.tween(video_, {.xScale = 1.f, .yScale = 1.f, .time = 750, .easing = Easing::OutElastic});
  for (auto& f : onOpen_) f(true);
}

void HelpPopup::close() {
  if (!open_) return;
  open_ = false;
  Runtime& rt = ctx_.rt;
  if (auto& p = ctx_.mydata.singerdata; p && spec_.flag) {
    (*p).*spec_.flag = true;
    saveSingerdata(ctx_.store, *p);
  }
  // Stop what still moves in the pop-up, then send the parts back to the corner.
  const float W = rt.contentWidth();
  for (auto& part : group_->children()) rt.tweens().cancel(part.get());
  for (auto& h : homes_)
    clock_.tween(h.part, {.x = W, .y = 0.f, .xScale = 0.2f, .yScale = 0.2f, .alpha = 0.f, .time = 600});
  clock_.tween(layer_, {.alpha = 0.f, .time = 600, .onComplete = [this] {
                             if (!open_) group_->isVisible = false;
                           }});
  clock_.tween(video_, {.alpha = 0.f, .time = 250});
  for (auto& f : onOpen_) f(false);
}

void HelpPopup::settle() {
  for (auto& part : group_->children()) ctx_.rt.tweens().cancel(part.get());
  if (!open_) {
    group_->isVisible = false;
    return;
  }
  for (auto& h : homes_) {
    h.part->x = h.x;
    h.part->y = h.y;
    h.part->xScale = h.part->yScale = 1;
    h.part->alpha = h.alpha;
  }
  layer_->alpha = kLayerAlpha;
  video_->xScale = video_->yScale = 1;
}

void HelpPopup::openVideo() {
  if (ctx_.native) ctx_.native->openUrl(ctx_.settings.get("website") + spec_.videoPath);
}

}  // namespace trillora
