// Every screen at every window shape, from the squattest content area (a 3:4
// tablet's, 480 units) to a tall phone's (736): a first run goes through each
// screen as a singer does and checks the layout at each stop. A fault listed
// in kKnownLayoutFaults is expected; any other fails, and so does a listed
// one that no longer happens (its row is then to be deleted).
#include <algorithm>
#include <set>

#include "tests/support/app_fixture.h"
#include "tests/support/layout_check.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

struct KnownFault {
  const char* stop;
  int contentHeight;
  const char* fault;
};

// Screens at every shape: fixed by the layout repairs.
const KnownFault kKnownLayoutFaults[] = {
    {"home", 480, R"("<NEW" is covered by a roundedRect at 50,90-310,142)"},
    {"home", 480, R"(the button graphic/facebook.png lies over the button "SHARING CENTER")"},
    {"home", 480, R"(the button graphic/share.png lies over the button "SHARING CENTER")"},
    {"home", 480, R"(the button graphic/twitter.png lies over the button "SHARING CENTER")"},
    {"setup: voice", 480, R"(the button "~CUSTOM" lies over the button "LOW")"},
    {"terms", 480, R"("BY PROCEEDING YOU AGREE TO THE TERMS AT:" is covered by "get started!")"},
    {"terms", 480, R"("BY PROCEEDING YOU AGREE TO THE TERMS AT:" is covered by a rect at 0,422-360,480)"},
    {"terms", 480, R"("HTTPS://TRILLORA.EXAMPLE/TERMS" is covered by "get started!")"},
    {"terms", 480, R"("HTTPS://TRILLORA.EXAMPLE/TERMS" is covered by a rect at 0,422-360,480)"},
};

// The stops of a first run, each reached by the flow lines from the one before.
struct Stop {
  const char* name;
  const char* lines;
};
const Stop kFirstRun[] = {
    {"terms", "wait 2600\nassert scene scenedisclaimer"},
    {"setup: gender", "tap \"get started!\"\nwait 1200\nassert scene scenesetup"},
    {"setup: voice", "tap \"MAN\"\nwait 900"},
    {"home: help", "tap \"AVERAGE\"\nwait 4000\nassert scene scenesplash"},
    {"home", "tap \"GOT IT!\"\nwait 800"},
    {"picker: help", "tap \"SCALES\"\nwait 600\nassert scene sceneopt"},
    {"picker", "tap \"GOT IT!\"\nwait 800"},
    {"practice", "tap \"START\"\nwait 1900\nassert scene sceneswype\ntap \"DEMO\"\nwait 3000"},
    {"practice: autoplay", "tap 180 200\nwait 1300"},
    {"sound reference", "tap \"sound reference\"\nwait 800\nassert scene scenesounds"},
    {"sound reference: a sound", "tap \"lip_bubbles\"\nwait 500"},
};

class LayoutTest : public AppFixture {};

}  // namespace

TEST_F(LayoutTest, EveryScreenIsTidyAtEveryWindowShape) {
  struct Shape {
    int w, h, contentHeight;
  } shapes[] = {{360, 480, 480}, {360, 540, 540}, {360, 640, 640}, {360, 800, 736}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
    freshDocuments();
    start(options(shape.w, shape.h));
    ASSERT_EQ(app->rt().contentHeight(), float(shape.contentHeight));
    for (const Stop& stop : kFirstRun) {
      SCOPED_TRACE(stop.name);
      // A stop that cannot be reached ends this shape's run, not the others'.
      if (auto err = app->runText(stop.lines, stop.name)) {
        ADD_FAILURE() << *err;
        break;
      }
      std::set<std::string> expected;
      for (const KnownFault& k : kKnownLayoutFaults)
        if (k.stop == std::string(stop.name) && k.contentHeight == shape.contentHeight) expected.insert(k.fault);
      const auto found = layoutFaults(app->rt());
      for (const auto& f : found)
        EXPECT_TRUE(expected.count(f)) << "{\"" << stop.name << "\", " << shape.contentHeight << ", R\"(" << f << ")\"},";
      for (const auto& k : expected)
        EXPECT_TRUE(std::find(found.begin(), found.end(), k) != found.end())
            << "no longer happens, delete its row: " << k;
    }
  }
}
