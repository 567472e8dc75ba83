// The app's look in one place: its colours and font names. Screens take
// every colour and font from here; the platform's widgets are given the
// app's widget style (widgetStyle) at start-up and know no look of their own.
#pragma once

#include "platform/display.h"
#include "platform/widgets/widget_style.h"

namespace trillora::theme {

// Fonts.
inline constexpr const char* kFont = "TrilloraFont";
inline constexpr const char* kBoldFont = "TrilloraFont-Bold";
// The platform's standard font, bold: small figures in lists (the transposition's shifts).
inline constexpr const char* kSystemBoldFont = "DejaVu Sans Bold";

// The core colours.
inline Color navy() { return Color::rgb(0, 0.1f, 0.2f); }  // the app's dark blue
inline Color deepNavy() { return Color::rgb(0, 0.05f, 0.12f); }
inline Color blue() { return Color::rgb(0.09f, 0.33f, 0.68f); }
inline Color gold() { return Color::rgb(0.65f, 0.49f, 0); }  // the app's gold
inline Color brightGold() { return Color::rgb(0.96f, 0.78f, 0.24f); }
inline Color white(float a = 1) { return Color::rgb(1, 1, 1, a); }
inline Color black(float a = 1) { return Color::rgb(0, 0, 0, a); }
inline Color clear() { return Color::rgb(0, 0, 0, 0); }

// Panels, dialogs and links.
inline Color panelGold() { return Color::hex(0xf2c14e); }   // titles and outlines of pop-ups
inline Color panelBlue() { return Color::hex(0x102a5c); }   // the pop-ups' panel
inline Color linkBlue() { return Color::hex(0x1d4f9c); }    // video links, the terms panel
inline Color inkNavy() { return Color::hex(0x0b1a3a); }     // dark text on gold; dark lists
inline Color termsBlue() { return Color::hex(0x6fb6ff); }
inline Color answerBlue() { return Color::hex(0x3d7bd9); }  // the setup's answer buttons
inline Color listLine() { return Color::hex(0x2a4a80); }
inline Color toastGrey() { return Color::rgb(0.5f, 0.5f, 0.5f, 0.75f); }
inline Color warningCover() { return Color::rgb(0, 0.1f, 0.2f, 0.9f); }
inline Color highlightGold(float a = 0.6f) { return Color::rgb(0.85f, 0.64f, 0.1f, a); }
inline Color resetRed() { return Color::hex(0xc62f2f); }         // the dashboard's RESET

// Backgrounds, top to bottom.
inline Paint homeSky() { return Paint::gradient(Color::hex(0x0f2a5a), Color::hex(0x030914)); }
inline Paint pickerSky() { return Paint::gradient(Color::hex(0x0b2245), Color::hex(0x020b18)); }
inline Paint plainSky() { return Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f)); }
inline Color pickerFoot() { return Color::hex(0x020b18); }
inline Paint headingsBar() { return Paint::gradient(Color::hex(0x1a3366), Color::hex(0x0b2245)); }

// Buttons.
inline Paint blueButton() { return Paint::gradient(Color::hex(0x2f6fcf), Color::hex(0x17418a)); }
inline Paint goldButton() { return Paint::gradient(Color::hex(0xe8b93a), Color::hex(0xbf961a)); }
inline Paint redButton() { return Paint::gradient(Color::hex(0xd9493f), Color::hex(0x9e2a22)); }
inline Color keyboardBacking() { return Color::hex(0x2f6fcf); }  // shows through a flashing key
inline Color cellFrame() { return Color::hex(0x6fb6ff); }
inline Paint backBar() { return Paint::gradient(Color::hex(0x17418a), Color::hex(0x0b1a3a)); }

// The note displays.
inline Color dotBlue() { return Color::rgb(0, 0.612f, 1); }
inline Color litBlue() { return Color::hex(0x009cff); }
inline Color playedGold() { return Color::hex(0xf0c24a); }
inline Color practicePanel() { return Color::rgb(0.1f, 0.2f, 0.4f); }
inline Color autoplayGold() { return Color::rgb(0.75f, 0.59f, 0.1f); }

// The lessons' exercises: the recording's playhead and the pitch meter.
inline Color playheadOrange() { return Color::hex(0xff8c1a); }
inline Color recordingRed() { return Color::hex(0xe0302a); }
inline Color sharpRed() { return Color::hex(0xd9362e); }
inline Color flatBlue() { return Color::hex(0x1d5fd0); }
// Live pitch: the cents needle's zones (in tune, near, off) and the sung trace.
inline Color tuneGold() { return Color::hex(0xf5c73c); }
inline Color tuneAmber() { return Color::hex(0xf08a24); }
inline Color tuneRed() { return Color::hex(0xe5483c); }
inline Color meterTrack() { return Color::rgb(1, 1, 1, 0.14f); }
inline Color sungTrace() { return Color::hex(0x7df0c8); }
inline Color targetLane() { return Color::rgb(0.96f, 0.78f, 0.24f, 0.45f); }

// What the platform's widgets are given.
inline WidgetStyle widgetStyle() {
  WidgetStyle s;
  s.font = kFont;
  s.text = white();
  s.pressed = brightGold();
  s.scrollBar = white();
  s.wheelTop = deepNavy();
  s.wheelBottom = navy();
  s.wheelDivider = white(0.14f);
  s.accent = blue();
  return s;
}

}  // namespace trillora::theme
