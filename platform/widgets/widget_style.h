// The widgets' shared look: the app's dark blue and gold.
#pragma once

#include "platform/display.h"

namespace trillora::widget_style {

inline Color navy() { return Color::rgb(0, 0.1f, 0.2f); }          // the app's dark blue
inline Color deepNavy() { return Color::rgb(0, 0.05f, 0.12f); }
inline Color blue() { return Color::rgb(0.09f, 0.33f, 0.68f); }
inline Color gold() { return Color::rgb(0.65f, 0.49f, 0); }        // the app's gold
inline Color brightGold() { return Color::rgb(0.96f, 0.78f, 0.24f); }
inline Color white(float a = 1) { return Color::rgb(1, 1, 1, a); }
inline Color clear() { return Color::rgb(0, 0, 0, 0); }
inline const char* font() { return "TrilloraFont"; }

}  // namespace trillora::widget_style
