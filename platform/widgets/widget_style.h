// The look the widgets are drawn in. The platform knows no app's look: its
// defaults are plain; an app gives the runtime its own (setWidgetStyle) before
// it builds any widget.
#pragma once

#include <string>

#include "platform/display.h"
#include "platform/runtime.h"

namespace trillora {

struct WidgetStyle {
  std::string font = "DejaVuSans";                 // labels and wheel rows without a font of their own
  Color text = Color::rgb(1, 1, 1);                // labels
  Color pressed = Color::rgb(1, 1, 1);             // a pressed button leans towards this colour
  Color scrollBar = Color::rgb(1, 1, 1);           // the scroll view's bar
  Color wheelTop = Color::rgb(0.1f, 0.1f, 0.1f);   // the picker wheel's gradient
  Color wheelBottom = Color::rgb(0.2f, 0.2f, 0.2f);
  Color wheelDivider = Color::rgb(1, 1, 1, 0.14f);
  Color accent = Color::rgb(0.3f, 0.3f, 0.3f);     // a button's box and the wheel's selection band
};

// The runtime's look for its widgets (the plain defaults until set).
inline const WidgetStyle& widgetStyle(Runtime& rt) { return rt.attached<WidgetStyle>(); }
inline void setWidgetStyle(Runtime& rt, WidgetStyle s) { rt.attached<WidgetStyle>() = std::move(s); }

}  // namespace trillora
