// Every screen's name, once, with the type of what a move to it carries. A
// move names its screen by one of these constants, so a misspelt screen does
// not compile and a hand-off of the wrong kind is refused by the compiler.
// The start-up's screen table (startup/screentable.cpp) gives each its
// factory and purpose.
#pragma once

#include <string_view>

#include "app/handoffs.h"

namespace trillora {

template <class Args>
struct SceneName {
  using ArgsType = Args;
  std::string_view name;
  constexpr operator std::string_view() const { return name; }
};

namespace scene {
// First run and home.
inline constexpr SceneName<NoArgs> scenedisclaimer{"scenedisclaimer"};
inline constexpr SceneName<SetupArgs> scenesetup{"scenesetup"};
inline constexpr SceneName<NoArgs> scenesplash{"scenesplash"};
// Practice, scales and routines.
inline constexpr SceneName<PracticeArgs> sceneswype{"sceneswype"};
inline constexpr SceneName<ScalePickerArgs> sceneopt{"sceneopt"};
inline constexpr SceneName<RoutineListArgs> sceneroutines{"sceneroutines"};
inline constexpr SceneName<RoutineEditArgs> sceneoptalt{"sceneoptalt"};
inline constexpr SceneName<RoutineEditArgs> scenetranspose{"scenetranspose"};
inline constexpr SceneName<NoArgs> scenecreate{"scenecreate"};
// Dashboard, support and lessons.
inline constexpr SceneName<NoArgs> sceneintro{"sceneintro"};
inline constexpr SceneName<NoArgs> sceneprogress{"sceneprogress"};
inline constexpr SceneName<NoArgs> scenetutorial{"scenetutorial"};
inline constexpr SceneName<NoArgs> scenebasics{"scenebasics"};
// The lessons of the singing basics, in the menu's order, and the pitch
// lesson's singer demo.
inline constexpr SceneName<NoArgs> scenebasicsvoice{"scenebasicsvoice"};
inline constexpr SceneName<NoArgs> scenebasicsbreath{"scenebasicsbreath"};
inline constexpr SceneName<NoArgs> scenebasicshealth{"scenebasicshealth"};
inline constexpr SceneName<NoArgs> scenebasicspitch{"scenebasicspitch"};
inline constexpr SceneName<NoArgs> scenebasicstone{"scenebasicstone"};
inline constexpr SceneName<NoArgs> scenebasicsscales{"scenebasicsscales"};
inline constexpr SceneName<NoArgs> scenebasicsrange{"scenebasicsrange"};
inline constexpr SceneName<NoArgs> scenebasicspitchovrly{"scenebasicspitchovrly"};
inline constexpr SceneName<SoundRefArgs> scenesounds{"scenesounds"};
// Sharing.
inline constexpr SceneName<NoArgs> scenebackres{"scenebackres"};
}  // namespace scene

}  // namespace trillora
