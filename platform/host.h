// What a host is: the one part of the platform that meets a device. The app
// sees the platform only through what its AppContext holds (app/context.h):
// the Runtime, Sound, Native, the HttpClient, the Recorder and the
// CaptureStream, and the content folder; a host makes them and keeps them
// going. There are three, each in its own folder:
//
//   platform/sdl/       the real window (desktop; SDL's GPU renderer, or our
//                       rasteriser into the window without a GPU; audio,
//                       microphone, clipboard, links, text input)
//   platform/headless/  a virtual clock for tests and flows (our software
//                       rasteriser, offline mixing into a WAV, a fake device)
//   platform/web/       the browser (our rasteriser into the page's canvas,
//                       Web Audio, getUserMedia, a DOM <input>, IndexedDB)
//
// A new host (a phone's, say) provides, in its own folder, one of each (a
// skeleton: host_template.md):
//
//   contract (in platform/)                 the host's part
//   --------------------------------------  -------------------------------------
//   Canvas            canvas.h              its drawing target and canvas, which
//                                           keeps its frame between presents
//                                           (or SoftwareCanvas on its pixels)
//   AudioDevice       audio/audio_device.h  the output device; pulls the mixer
//   Native            native/native.h       the platform calls (text input,
//                                           clipboard, links, vibration,
//                                           keep-awake, the mute switch, exit)
//   Recorder          audio/recorder.h      the microphone into a file (optional)
//   CaptureStream     audio/capture_stream.h
//                                           the microphone as a stream (optional)
//   Host              this file             the loop below
//
// and a loop that, on the main thread:
//   1. turns the device's input into Runtime::touch / key / system calls
//      (positions in content units: DisplayConfig says how pixels map);
//   2. moves the app clock: Runtime::advanceTo(now), then Runtime::poll()
//      (its poll hooks take sound completions and HTTP answers in);
//   3. draws through a FramePacer (frame_pacer.h): at most one frame a
//      display refresh, only when the scene changed, only what changed;
//   4. sleeps until Runtime::nextWakeTime() or the next input; a still
//      screen costs nothing, and sound needs no turns of the loop.
// Fonts (FontLibrary, SDL_ttf), pictures (SDL_image), sample rate conversion
// (SDL's audio stream) and the software rasteriser are shared by every host;
// so is the HttpClient (http/, libcurl, answered on the main loop through a
// poll hook), which the web host implements behind the same header.
#pragma once

#include <filesystem>

#include "platform/fonts.h"
#include "platform/runtime.h"

namespace trillora {

class Sound;  // platform/audio/sound.h: the host makes one on its audio device

class Host {
 public:
  virtual ~Host() = default;
  virtual Runtime& runtime() = 0;
  virtual FontLibrary& fonts() = 0;
  virtual Sound& sound() = 0;
  virtual const std::filesystem::path& assetsDir() const = 0;
  // Frames drawn so far: a frame is drawn when the scene has changed.
  virtual long framesDrawn() const = 0;
};

}  // namespace trillora
