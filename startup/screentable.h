// The table of every screen: its name (app/scenenames.h), how it is built, and
// what it is for. Start-up registers the screens from it, and screens/README.md
// is written from it (trillora-screen-table).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "platform/scene.h"

namespace trillora {

struct ScreenEntry {
  std::string_view name;
  std::function<std::unique_ptr<Scene>(AppContext&)> make;
  std::string_view purpose;  // one line
  std::string_view file;     // the screen's unit
  std::string_view tests;    // where its tests live
};

const std::vector<ScreenEntry>& screenTable();
// Registers every screen of the table with the scene manager.
void registerScreens(AppContext& ctx);
// screens/README.md as the table makes it.
std::string screenTableMarkdown();

}  // namespace trillora
