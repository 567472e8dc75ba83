/*
 * Gives the scene manager one factory per screen name, so that a screen object is made only when
 * its factory is called; the names in the second list get a PlaceholderScene.
 */
#include "screens/screens.h"

#include "screens/placeholder.h"
#include "practice/sceneswype.h"
#include "screens/sceneopt.h"
#include "screens/scenedisclaimer.h"
#include "screens/scenesetup.h"
#include "screens/scenesounds.h"
#include "screens/scenesplash.h"

namespace trillora {

void registerScreens(AppContext& ctx) {
  auto& scenes = ctx.rt.scenes();
  // The factories hold ctx by reference, so it has to outlive the scene manager's use of them.
  scenes.add("scenedisclaimer", [&ctx] { return std::make_unique<SceneDisclaimer>(ctx); });
  scenes.add("scenesetup", [&ctx] { return std::make_unique<SceneSetup>(ctx); });
  scenes.add("scenesplash", [&ctx] { return std::make_unique<SceneSplash>(ctx); });
  scenes.add("scenesounds", [&ctx] { return std::make_unique<SceneSounds>(ctx); });
  scenes.add("sceneopt", [&ctx] { return std::make_unique<SceneOpt>(ctx); });
  scenes.add("sceneswype", [&ctx] { return std::make_unique<SceneSwype>(ctx); });
  // Screens not built yet show their names.
  for (const char* name : {"sceneintro", "sceneroutines", "scenecreate", "scenebackres", "sceneoptalt",
                           "scenetranspose", "scenebasics", "scenetutorial"}) {
    // Each factory captures its own copy of the name, as it outlives the loop.
    std::string n = name;
    scenes.add(n, [&ctx, n] { return std::make_unique<PlaceholderScene>(ctx, n); });
  }
}

}  // namespace trillora
