#include "screens/screens.h"

#include "screens/placeholder.h"

namespace trillora {

void registerScreens(AppContext& ctx) {
  auto& scenes = ctx.rt.scenes();
  // Screens not built yet show their names.
  for (const char* name : {"scenedisclaimer", "scenesetup", "scenesplash", "sceneintro", "sceneroutines", "sceneopt",
                           "scenecreate", "scenebackres", "sceneoptalt", "scenetranspose", "sceneswype",
                           "scenebasics", "scenetutorial", "scenesounds"}) {
    std::string n = name;
    scenes.add(n, [&ctx, n] { return std::make_unique<PlaceholderScene>(ctx, n); });
  }
}

}  // namespace trillora
