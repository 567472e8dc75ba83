// The singing-basics lessons in the whole app, reached as a returning singer
// reaches them: home, the dashboard, the lesson menu, the lesson.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "screens/scenebasics.h"
#include "screens/scenebasicsread.h"
#include "screens/scenebasicsscales.h"
#include "tests/dashboard/dashboard_fixture.h"

namespace trillora::testing {

class LessonsTest : public DashboardFixture {
 protected:
  void openMenu() {
    openDashboard();
    run("tap \"SINGING BASICS\"\nwait 300\nassert scene scenebasics");
  }
  // Opens a lesson from its menu row.
  void openLesson(const std::string& row, const std::string& sceneName) {
    run("tap \"" + row + "\"\nwait 300\nassert scene " + sceneName);
  }

  // The text objects a lesson's box holds, top to bottom.
  static std::vector<Text*> linesOf(ScrollView& box) {
    std::vector<Text*> out;
    for (auto& c : box.content().children())
      if (auto* t = dynamic_cast<Text*>(c.get())) out.push_back(t);
    std::sort(out.begin(), out.end(), [](Text* a, Text* b) { return a->y < b->y; });
    return out;
  }
};

}  // namespace trillora::testing
