// The headless host with the native parts, its event log and the gestures
// the native tests use.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/headless/headless_native.h"

namespace trillora::testing {

struct Rgb { int r, g, b; };

struct NativeFixture {
  HeadlessHost host{720, 1280, "/nonexistent-assets"};  // scale 2, content 360 × 640
  HeadlessNative native{host.runtime()};
  std::vector<nlohmann::json> events;
  int nextTouch = 1;

  NativeFixture() {
    host.runtime().log().setSink([this](const nlohmann::json& j) { events.push_back(j); });
  }
  Runtime& rt() { return host.runtime(); }

  void tap(float x, float y) {
    int id = nextTouch++;
    host.touch(id, TouchPhase::Began, x, y);
    host.advance(50);
    host.touch(id, TouchPhase::Ended, x, y);
  }
  void drag(float x1, float y1, float x2, float y2) {
    int id = nextTouch++;
    host.touch(id, TouchPhase::Began, x1, y1);
    for (int i = 1; i <= 10; ++i) {
      host.advance(16);
      float k = float(i) / 10;
      host.touch(id, i == 10 ? TouchPhase::Ended : TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k);
    }
  }
  // Taps the drawn button of the alert on screen.
  void tapButton(int i) {
    auto b = native.alerts().buttonObject(i);
    ASSERT_TRUE(b) << "no button " << i;
    auto box = b->contentBounds();
    tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  std::vector<std::string> alertsLogged() const {
    std::vector<std::string> out;
    for (auto& e : events)
      if (e["ev"] == "alert") out.push_back(e["title"]);
    return out;
  }
  std::vector<nlohmann::json> logged(const std::string& ev) const {
    std::vector<nlohmann::json> out;
    for (auto& e : events)
      if (e["ev"] == ev) out.push_back(e);
    return out;
  }
  // The colour drawn at a content point (renders first).
  Rgb rgbAt(float x, float y) {
    host.render();
    const DisplayConfig& c = host.runtime().display();
    uint32_t p = host.pixel(int(c.offsetX + x * c.scale), int(c.offsetY + y * c.scale));
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
  }
  // Screenshots land beside the test binary, for a look at the drawing.
  void shot(const std::string& name) { host.screenshot(std::filesystem::current_path() / "shots" / (name + ".png")); }
};

}  // namespace trillora::testing
