/*
 * Lays out the home menu and leads on from it: the five menu buttons go to other screens of the
 * app, while the pitch pipe, two of the social icons and the footer hand a web link to
 * ctx_.native. The static functions put those links together from the store name and the settings,
 * without touching the screen's state. build() creates newMarker_, which the appear handlers and
 * the pulse use unchecked, so it has to run first. didAppear() then starts the marker's beat and
 * chooses between the update alert and the first-visit help. Without ctx_.native the links, the
 * update alert and the exit question do nothing.
 */
#include "screens/scenesplash.h"

#include <algorithm>

#include "app/appexit.h"
#include "app/percentencode.h"
#include "platform/native/native.h"
#include "app/theme.h"

namespace trillora {

namespace {
const char* kHelpParagraph =
    "Start at the DASHBOARD: it holds tutorials on all of Trillora's features, the basics of singing for a complete "
    "beginner, and the place to reset your voice settings whenever you like.";
const char* kTweetText = "Training my voice with #Trillora Virtual Vocal Trainer, you should check it out!";
constexpr float kTopRowY = kTitleBarMaxHeight + 28;  // below the full title bar
constexpr float kMenuWidth = 260, kMenuHeight = 52;
constexpr float kMinMenuGap = 12;
// What the menu gives up on a short screen before it meets the rows above and below.
constexpr float kMinMenuHeight = 40, kTightMenuGap = 8;
// The social icons stand 64 apart and their tap areas are 56 wide, which leaves 8 between
// neighbours; a tap size above 64 would make them overlap.
constexpr float kTopRowTapHeight = 48, kSocialTapSize = 56;
// One pulse lasts 1500 + 100 + 350 = 1950 ms, so it has faded out before the next beat restarts
// it. Lengthening the tweens in pulseNewMarker() means lengthening this too.
constexpr double kMarkerPeriodMs = 2000;

// open is a plain function pointer, so the lambdas in the menu table can capture nothing and are
// handed the screen as an argument.
struct MenuEntry {
  const char* label;
  void (*open)(SceneSplash&);
};
}  // namespace

std::string SceneSplash::pitchPipePath(const std::string& store) {
  if (store == "apple") return "/applepipe/";
  if (store == "amazon") return "/amazonpipe/";
  if (store == "google") return "/playpipe/";
  return "/pitchpipe";
}

// The version matters just for the fallback page, where it becomes the fragment: "2.5" with no
// known store gives "/news#2.5". It is not percent-encoded.
std::string SceneSplash::updatePagePath(const std::string& store, const std::string& appVersion) {
  if (store == "apple") return "/applemob/";
  if (store == "amazon") return "/amazonmob/";
  if (store == "google") return "/playmob/";
  return "/news#" + appVersion;
}


// The whole text is encoded in one go because it holds spaces, line breaks and '#'; a bare '#'
// would end the query and cut the tweet off at its first hashtag.
std::string SceneSplash::tweetLink(const Settings& settings) {
  const std::string text = std::string(kTweetText) + "\n\n" + settings.get("website") + " #singer";
  return settings.get("tweethost") + "/intent/tweet?text=" + percentEncode(text);
}

std::string SceneSplash::facebookShareLink(const Settings& settings) {
  return settings.get("sharehost") + "/sharer/sharer.php?u=" + settings.websiteDomain();
}

void SceneSplash::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = theme::homeSky();
  newImage(v, "graphic/mount.jpg", W / 2, H - 100, W, 200);
  const TitleBar title = buildTitleBar(rt, v, kFullTitleBarShare);

  // The pitch pipe: its tap area reaches over the left half at its height.
  auto pipeArea = newRect(v, W / 4, kTopRowY, W / 2, kTopRowTapHeight);
  // The rectangle paints nothing and is there for its tap area, so it is made hit-testable
  // explicitly. The pipe picture and the marker are drawn over it.
  pipeArea->fill = Paint::none();
  pipeArea->isHitTestable = true;
  pipeArea->addTapListener([this](const TapEvent&) { openPitchPipePage(); return true; });
  newImage(v, "graphic/pipe.png", 34, kTopRowY, 40, 40);
  newMarker_ = rt.newText(v, "<NEW", W * 0.34f, kTopRowY, theme::kBoldFont, 18, 0, TextAlign::Center);
  newMarker_->setFillColor(theme::brightGold());
  newMarker_->isVisible = false;

  // The menu, spread evenly between the top row and the social icons.
  const float socialY = H - 74;
  float menuTop = kTopRowY + 34, menuBottom = H - 118;
  float buttonH = kMenuHeight;
  // With 360 of room the gap is (360 - 260) / 4 = 25. With 500 it would be 60 and is held at 36;
  // the 404 high block is then centred with 48 free above and below.
  float gap = std::clamp((menuBottom - menuTop - 5 * kMenuHeight) / 4, kMinMenuGap, 36.f);
  // The regular layout needs 5 * 52 + 4 * 12 = 308. Below that the new bounds add 4 at the top and
  // 10 at the bottom.
  if (5 * kMenuHeight + 4 * kMinMenuGap > menuBottom - menuTop) {
    // A short screen: the menu takes the room up to the top row's and the
    // social row's tap areas, and its buttons grow lower before they would
    // reach over them.
    menuTop = kTopRowY + kTopRowTapHeight / 2 + 6;
    menuBottom = socialY - kSocialTapSize / 2 - 6;
    gap = kTightMenuGap;
    // Height goes first, then the gap takes what is left. Room of 304 keeps the buttons at 52 with
    // gaps of 11; room of 264 gives buttons of 46.4 with gaps of 8. The buttons stop shrinking at
    // 40, which is reached at a room of 232.
    buttonH = std::clamp((menuBottom - menuTop - 4 * gap) / 5, kMinMenuHeight, kMenuHeight);
    gap = std::max(kTightMenuGap, (menuBottom - menuTop - 5 * buttonH) / 4);
  }
  const float block = 5 * buttonH + 4 * gap;
  // y is the centre of a button, not its top edge, hence the added half height; the loop below
  // moves it on by one button and one gap.
  float y = menuTop + (menuBottom - menuTop - block) / 2 + buttonH / 2;
  const MenuEntry menu[] = {{"DASHBOARD", [](SceneSplash& s) { s.goToMenuScreen(scene::sceneintro); }},
                            {"ROUTINES", [](SceneSplash& s) { s.goToMenuScreen(scene::sceneroutines); }},
                            {"SCALES", [](SceneSplash& s) { s.goToMenuScreen(scene::sceneopt); }},
                            {"CREATE SCALE", [](SceneSplash& s) { s.goToMenuScreen(scene::scenecreate); }},
                            {"SHARING CENTER", [](SceneSplash& s) { s.goToMenuScreen(scene::scenebackres); }}};
  // The table is local to build(), so the tap handler copies the function pointer out of the
  // entry. Capturing entry by reference would leave it dangling once build() returns.
  for (const auto& entry : menu) {
    buildPill(rt, v,
              {.label = entry.label,
               .x = W / 2,
               .y = y,
               .width = kMenuWidth,
               .height = buttonH,
               .fontSize = 20,
               .onTap = [this, open = entry.open] { open(*this); }});
    y += buttonH + gap;
  }

  // The social row above the footer.
  auto icon = [&](const char* path, float x, float alpha, std::function<void()> onTap) {
    auto b = buildIconButton(rt, v,
                             {.image = path,
                              .x = x,
                              .y = socialY,
                              .size = 44,
                              .tapWidth = kSocialTapSize,
                              .tapHeight = kSocialTapSize,
                              .onTap = std::move(onTap)});
    // The fade goes on the picture alone, after the button is made; it sets the share icon back at
    // 0.75 beside the two at full strength.
    b->picture()->alpha = alpha;
  };
  icon("graphic/twitter.png", W / 2 - 64, 1, [this] { openTweetLink(); });
  icon("graphic/facebook.png", W / 2, 1, [this] { openFacebookShare(); });
  // This icon opens no share page: its taps are counted towards the rating alert.
  icon("graphic/share.png", W / 2 + 64, 0.75f, [this] { countShareTap(); });

  auto footer = rt.newText(v, ctx_.settings.get("footer"), W / 2, H - 16, theme::kFont, 8, W - 24, TextAlign::Center);
  footer->setFillColor(theme::white(0.8f));
  footer->addTapListener([this](const TapEvent&) { openSitePage("/terms/"); return true; });

  // The small "help" button beside the pitch pipe's row; the title opens the pop-up too.
  HelpPopup& help = addHelp({"New to this?", kHelpParagraph, "getting started", "/vidgettingstarted/",
                             &SingerProfile::splashhelp, 34},
                            {.x = W - 24, .y = kTopRowY, .width = 34, .height = 34, .tapWidth = 44, .tapHeight = 44,
                             .cornerRadius = 6, .fontSize = 12},
                            title.picture);
  help.addOpenListener([this](bool open) {
    // Closing ("GOT IT!" or the back key) stops the marker with the pop-up's
    // parts; its timer starts it again on the next beat.
    if (!open) ctx_.rt.tweens().cancel(newMarker_.get());
  });
}

void SceneSplash::goBack() {
  if (ctx_.native) confirmAppExit(*ctx_.native);
}

// Hides a marker left over from an earlier visit, so that it stays out of sight until didAppear()
// starts a fresh pulse.
void SceneSplash::willAppear() { newMarker_->isVisible = false; }

void SceneSplash::didAppear() {
  pulseNewMarker();
  // The first pulse is started directly above because the timer's own first call comes a full
  // period later.
  startTimer(kMarkerPeriodMs, [this](const TimerEvent&) { pulseNewMarker(); }, 0);
  MyData& d = ctx_.mydata;
  if (d.showwhatsnew) {
    // After an update the announcement takes the help pop-up's place for this visit.
    d.showwhatsnew = false;
    // The flag is already cleared here, so the next visit goes to the help branch. A ratecount of
    // -1 selects the rating wording; with no profile the plain wording is used.
    showUpdateAlert(d.singerdata && d.singerdata->ratecount == -1);
  } else {
    openHelpIfFirstVisit();
  }
  shareTaps_ = 0;
}

void SceneSplash::pulseNewMarker() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth();
  // The tweens of the previous pulse are dropped before position and alpha are reset, as they
  // would otherwise go on changing the same values.
  rt.tweens().cancel(newMarker_.get());
  newMarker_->isVisible = true;
  newMarker_->x = W * 0.34f;
  newMarker_->alpha = 0;
  // The marker drifts left towards the pipe while fading in: at a width of 320 from 108.8 to 89.6.
  // The fade-out is chained to the end of this tween.
  tween(newMarker_, {.x = W * 0.28f, .alpha = 0.65f, .time = 1500, .onComplete = [this] {
                       tween(newMarker_, {.alpha = 0.f, .time = 350, .delay = 100});
                     }});
}

void SceneSplash::showHomeHelp() { help()->open(); }

void SceneSplash::closeHomeHelp() { help()->close(); }

std::string SceneSplash::targetStore() const { return ctx_.native ? ctx_.native->device().targetStore : ""; }

void SceneSplash::openSitePage(const std::string& path) {
  if (ctx_.native) ctx_.native->openUrl(ctx_.settings.get("website") + path);
}

void SceneSplash::openPitchPipePage() { openSitePage(pitchPipePath(targetStore())); }

void SceneSplash::openTweetLink() {
  if (ctx_.native) ctx_.native->openUrl(tweetLink(ctx_.settings));
}

void SceneSplash::openFacebookShare() {
  if (ctx_.native) ctx_.native->openUrl(facebookShareLink(ctx_.settings));
}

// Taps one to nine just count; the tenth sets the count back to 0 and shows the alert, so another
// ten are needed for the next. didAppear() also resets it, so the ten must fall within one visit.
void SceneSplash::countShareTap() {
  if (++shareTaps_ < kShareTapsForRating) return;
  shareTaps_ = 0;
  showUpdateAlert(true);
}

// ratingForm changes the wording alone; both forms lead to the same update page. The link is built
// before the alert is shown, so the answer needs nothing from the screen.
void SceneSplash::showUpdateAlert(bool ratingForm) {
  if (!ctx_.native) return;
  const std::string& v = ctx_.mydata.appVersion;
  std::string message = "Successfully updated to v" + v + "!\n\n" +
                        (ratingForm ? "Learn more about the powerful new features in this update & rate this version "
                                      "to ensure future updates?"
                                    : "Learn more about the powerful new features you just received in this version?");
  // The answer may come after the screen is gone: it keeps only what it needs.
  Native* native = ctx_.native;
  const std::string url = ctx_.settings.get("website") + updatePagePath(targetStore(), v);
  native->showAlert("Success", message, {"Sure!", "No thanks."}, [native, url](int button) {
    if (button == 0) native->openUrl(url);
  });
}

}  // namespace trillora
