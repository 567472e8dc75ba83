#include "startup/app.h"

#include "app/screen.h"
#include "app/theme.h"
#include "catalogue/catalogue.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "startup/screentable.h"

namespace trillora {

App::App(Runtime& rt, AppPaths paths, Settings settings, AppServices services)
    : rt_(rt),
      paths_(std::move(paths)),
      settings_(std::move(settings)),
      sound_(services.sound),
      store_(paths_.documentsDir, rt.log().writer()),
      ctx_{rt_, mydata_, store_, settings_, sound_, paths_.assetsDir},
      toast_(rt_) {
  // The widgets are drawn in the app's look from the first one on.
  setWidgetStyle(rt_, theme::widgetStyle());
  ctx_.native = services.native;
  ctx_.http = services.http;
  ctx_.recorder = services.recorder;
  // Recordings are kept in the documents directory and played from there.
  if (sound_) sound_->setDocumentsRoot(paths_.documentsDir.string());
  ctx_.capture = services.capture;
  if (ctx_.native) ctx_.native->setTargetStore(settings_.get("store"));
}

App::~App() {
  rt_.cancelTimer(routing_);
  rt_.cancelTimer(settling_);
  // The handlers refer to this app; the runtime may outlive it.
  rt_.setAppKeyHandler(nullptr);
  rt_.setSystemHandler(nullptr);
  // The screens refer to this app's context: they go first.
  rt_.scenes().clear();
}

void App::start() {
  // The status bar is hidden by the host (there is none on desktop); mydata
  // starts empty and the scene manager and store exist.
  registerScreens(ctx_);
  // The toast function.
  ctx_.toast = &toast_;
  // The mute warning runs on the desktop too: that build is the product, not a simulator.
  if (ctx_.native && !ctx_.native->device().simulator) {
    warning_ = std::make_unique<VolumeWarning>(rt_, *ctx_.native);
    warning_->init();
  }
  // The version constants.
  mydata_.appVersion = kAppVersion;
  mydata_.saveFormat = kSaveFormat;
  // The profile, brought up to this version, and the welcome chorus.
  loadProfile();
  // The system event and key handlers.
  installHandlers();
  // The catalogue: scales, voices and sounds, the piano, the note tables.
  // The custom lists are read (and saved back) on worker threads, so neither
  // start-up nor the first screen waits for a large library; they are taken
  // once that screen has made its entrance (see route).
  beginLoadingLibraries(mydata_, store_, profileIsCurrent());
  buildVoiceAndSoundTables(mydata_);
  loadPianoSamples();
  buildNoteTables(mydata_);
  // Route 20 ms later, never within start-up.
  routing_ = rt_.performWithDelay(20, [this](const TimerEvent&) { route(); });
}

void App::loadProfile() {
  mydata_.singerdata = loadSingerdata(store_, mydata_.saveFormat);
  if (!mydata_.singerdata) return;
  SingerProfile& p = *mydata_.singerdata;
  if (p.appversion != mydata_.appVersion) {
    p.appversion = mydata_.appVersion;
    saveSingerdata(store_, p);
    mydata_.showwhatsnew = true;
  }
  if (p.saveformat == mydata_.saveFormat) playWelcomeChorus();
}

void App::playWelcomeChorus() {
  if (!sound_) return;
  sound_->play(sound_->load("sound/intro/chorus.wav"));
}

void App::loadPianoSamples() {
  // Loaded once and kept, so a note plays without a loading delay.
  mydata_.notesound.assign(88, SampleId{});
  if (!sound_) return;
  // Decoded on a worker thread: the first frame does not wait for them.
  std::vector<std::string> paths;
  for (int key = 1; key <= 88; ++key) paths.push_back(pianoSamplePath(key));
  mydata_.notesound = sound_->loadInBackground(paths);
}

void App::installHandlers() {
  rt_.setAppKeyHandler([this](const KeyEvent& e) { return handleKey(e); });
  rt_.setSystemHandler([this](SystemEvent e) { handleSystemEvent(e); });
}

bool App::handleKey(const KeyEvent& e) {
  if (warning_ && warning_->onKeyEvent(e)) return true;
  // The operating system never acts on the back key: only screens decide.
  return e.phase == KeyEvent::Phase::Up && (e.name == "back" || e.name == "left");
}

void App::handleSystemEvent(SystemEvent e) {
  // Both ways the on-screen keyboard closes.
  if (ctx_.native) ctx_.native->setKeyboardFocus(nullptr);
  if (!sound_) return;
  if (e == SystemEvent::Suspend) sound_->pauseAll();
  else sound_->resumeAll();
}

bool App::profileIsCurrent() const {
  return mydata_.singerdata && mydata_.singerdata->saveformat == mydata_.saveFormat;
}

void App::route() {
  // The first screen needs neither library: it opens at once, and the
  // libraries (for a current profile the routine library is generatepresets'
  // work) are taken when its entrance is over, or before any move away.
  const bool home = profileIsCurrent();
  const Transition entrance = home ? transition::stage : transition::slowFade;
  rt_.scenes().gotoScene(std::string(home ? scene::scenesplash.name : scene::scenedisclaimer.name), entrance);
  settling_ = rt_.performWithDelay(entrance.time, [this](const TimerEvent&) { settleLibraries(mydata_, store_); });
}

}  // namespace trillora
