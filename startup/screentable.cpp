/*
 * Keeps one row per screen, joining the screen's name to a function that builds it and to the
 * texts that describe it. Compile-time checks tie the argument type of each name to that of the
 * screen class behind it. At start-up the app turns the rows into factories of the scene manager,
 * and moves between screens then go by name. The same rows are also written out as a Markdown
 * page, so a new screen needs its include and its row here, and both uses follow.
 */
#include "startup/screentable.h"

#include <type_traits>

#include "app/scenenames.h"
#include "practice/sceneswype.h"
#include "screens/scenebasics.h"
#include "screens/scenebasicsbreath.h"
#include "screens/scenebasicspitch.h"
#include "screens/scenebasicspitchovrly.h"
#include "screens/scenebasicsread.h"
#include "screens/scenebasicsscales.h"
#include "screens/scenecreate.h"
#include "screens/scenedisclaimer.h"
#include "screens/sceneintro.h"
#include "screens/sceneopt.h"
#include "screens/sceneoptalt.h"
#include "screens/sceneprogress.h"
#include "screens/sceneroutines.h"
#include "screens/scenesetup.h"
#include "screens/scenesounds.h"
#include "screens/scenesplash.h"
#include "screens/scenetranspose.h"
#include "screens/scenetutorial.h"
#include "sharing/scenebackres.h"

namespace trillora {

namespace {

// A screen's name carries the type of what a move to it hands over; the
// screen registered under it must take exactly that type.
template <const auto& Name, class S>
constexpr void checkArgs() {
  // Name is a reference to a constant, and a reference type has no members, so the reference and
  // const are stripped before ArgsType is looked up. The comparison is exact: types that merely
  // convert into each other do not pass.
  static_assert(std::is_same_v<typename std::remove_cvref_t<decltype(Name)>::ArgsType, typename S::ArgsType>,
                "the screen's ScreenWith<Args> differs from its name's ArgsType");
}

// Each pair of name and class yields its own function with the same signature, which is what lets
// screens of different classes share one column of the table. Instantiating it for a row also runs
// the check, so a mismatch stops the build, not a move to the screen.
template <const auto& Name, class S>
std::unique_ptr<Scene> make(AppContext& ctx) {
  checkArgs<Name, S>();
  return std::make_unique<S>(ctx);
}

// A reading lesson: one screen class, told which lesson it shows.
template <const auto& Name, const ReadingLesson& (*Lesson)()>
std::unique_ptr<Scene> reading(AppContext& ctx) {
  // The class is the same for the voice, health, tone and range lessons, but each has its own
  // name, so each name is checked.
  checkArgs<Name, SceneBasicsRead>();
  // Lesson is called when the screen is built, not when the table is filled.
  return std::make_unique<SceneBasicsRead>(ctx, Lesson());
}

}  // namespace

// The table is a local static: filled on the first call, then shared, so the returned reference
// stays valid and both callers see the same rows in the same order. A row gives its scene constant
// twice, as the registered name and as the template argument. Keep the two alike, since checkArgs
// compares argument types and not the name in the first column. App::route opens scenesplash or
// scenedisclaimer by name, so both need their rows.
const std::vector<ScreenEntry>& screenTable() {
  static const std::vector<ScreenEntry> table = {
      {scene::scenedisclaimer.name, make<scene::scenedisclaimer, SceneDisclaimer>, "the terms screen of the first run",
       "screens/scenedisclaimer.cpp", "tests/firstrun"},
      {scene::scenesetup.name, make<scene::scenesetup, SceneSetup>, "singer setup: gender, voice type or lowest note",
       "screens/scenesetup.cpp", "tests/firstrun"},
      {scene::scenesplash.name, make<scene::scenesplash, SceneSplash>, "the home screen: the main menu",
       "screens/scenesplash.cpp", "tests/firstrun"},
      {scene::sceneopt.name, make<scene::sceneopt, SceneOpt>, "the scale practice picker: free practice of one scale",
       "screens/sceneopt.cpp", "tests/picker"},
      {scene::sceneswype.name, make<scene::sceneswype, SceneSwype>,
       "the practice screen: swipes, taps, autoplay, the note display", "practice/sceneswype.cpp", "tests/swype"},
      {scene::scenesounds.name, make<scene::scenesounds, SceneSounds>,
       "the sound reference: the vocal sounds with sung examples", "screens/scenesounds.cpp", "tests/soundref"},
      {scene::sceneroutines.name, make<scene::sceneroutines, SceneRoutines>,
       "the routine list: practise, look into, create, delete routines", "screens/sceneroutines.cpp", "tests/routines"},
      {scene::sceneoptalt.name, make<scene::sceneoptalt, SceneOptAlt>,
       "the routine editor: build or extend a custom routine", "screens/sceneoptalt.cpp", "tests/routines"},
      {scene::scenetranspose.name, make<scene::scenetranspose, SceneTranspose>,
       "routine transposition: move a custom routine's start notes", "screens/scenetranspose.cpp", "tests/routines"},
      {scene::scenecreate.name, make<scene::scenecreate, SceneCreate>,
       "the custom scale creator: compose on a piano, hear it, save it", "screens/scenecreate.cpp", "tests/creator"},
      {scene::sceneintro.name, make<scene::sceneintro, SceneIntro>,
       "the dashboard: voice type, practice statistics, the reference material", "screens/sceneintro.cpp",
       "tests/dashboard"},
      {scene::sceneprogress.name, make<scene::sceneprogress, SceneProgress>,
       "progress: the practice journal's plots and its CSV export", "screens/sceneprogress.cpp", "tests/progress"},
      {scene::scenetutorial.name, make<scene::scenetutorial, SceneTutorial>,
       "app support and tutorials: the videos, the support mail, the site", "screens/scenetutorial.cpp",
       "tests/dashboard"},
      {scene::scenebasics.name, make<scene::scenebasics, SceneBasics>,
       "the singing basics: the note for beginners and the seven lessons", "screens/scenebasics.cpp", "tests/lessons"},
      {scene::scenebasicsvoice.name, reading<scene::scenebasicsvoice, readingLessonVoice>,
       "lesson: a message on your voice", "screens/scenebasicsread.cpp", "tests/lessons"},
      {scene::scenebasicsbreath.name, make<scene::scenebasicsbreath, SceneBasicsBreath>,
       "lesson: breath, with the paced breathing exercise", "screens/scenebasicsbreath.cpp", "tests/lessons"},
      {scene::scenebasicshealth.name, reading<scene::scenebasicshealth, readingLessonHealth>,
       "lesson: health, what to do and what not", "screens/scenebasicsread.cpp", "tests/lessons"},
      {scene::scenebasicspitch.name, make<scene::scenebasicspitch, SceneBasicsPitch>,
       "lesson: pitch, with the ear exercise: record yourself holding a note, listen against the piano",
       "screens/scenebasicspitch.cpp", "tests/lessons"},
      {scene::scenebasicstone.name, reading<scene::scenebasicstone, readingLessonTone>, "lesson: tone",
       "screens/scenebasicsread.cpp", "tests/lessons"},
      {scene::scenebasicsscales.name, make<scene::scenebasicsscales, SceneBasicsScales>,
       "lesson: vocal scales, with a demonstration to listen to", "screens/scenebasicsscales.cpp", "tests/lessons"},
      {scene::scenebasicsrange.name, reading<scene::scenebasicsrange, readingLessonRange>,
       "lesson: range and its registers", "screens/scenebasicsread.cpp", "tests/lessons"},
      {scene::scenebasicspitchovrly.name, make<scene::scenebasicspitchovrly, SceneBasicsPitchOvrly>,
       "the pitch lesson's singer demo: a sung vowel drifting sharp and flat on a meter",
       "screens/scenebasicspitchovrly.cpp", "tests/lessons"},
      {scene::scenebackres.name, make<scene::scenebackres, SceneBackres>,
       "the sharing center: give and receive collections by share code", "sharing/scenebackres.cpp", "tests/sharing"},
  };
  return table;
}

// Must run before the first gotoScene; App::start calls it first and routes 20 ms later. No screen
// is built here, only the means to build one.
void registerScreens(AppContext& ctx) {
  auto& scenes = ctx.rt.scenes();
  for (const ScreenEntry& e : screenTable()) {
    auto make = e.make;
    // The context is captured by reference and must outlive every call of the factory and the
    // screens made with it, which is why App's destructor clears the scenes while its context
    // still exists. The row's function is captured by value, and here the local make hides the
    // template of that name.
    scenes.add(std::string(e.name), [&ctx, make] { return make(ctx); });
  }
}

// The page depends on the table and the fixed heading alone, so it needs no context or running
// app. Changing a row's text, the row order or the heading changes the page, and the stored copy
// must then be written again.
std::string screenTableMarkdown() {
  // The text ends with the table's header and separator lines; the rows must follow directly, as a
  // blank line would end the table in Markdown.
  std::string md =
      "# Screens\n\n"
      "Every screen of the app, as the screen table (`startup/screentable.cpp`) lists it; this page is written\n"
      "from that table (`build/startup/trillora-screen-table > screens/README.md`) and a test keeps the two equal.\n"
      "A screen derives from the screen base (`app/screen.h`) and is moved to by its constant in\n"
      "`app/scenenames.h`, with the arguments of `app/handoffs.h`.\n\n"
      "| scene | what it is | file | tests |\n| --- | --- | --- | --- |\n";
  for (const ScreenEntry& e : screenTable()) {
    // The purpose goes in as it is, so it must hold no vertical bar or line break, which would
    // split the row. For the tone lesson the last three cells are: lesson: tone, then
    // screens/scenebasicsread.cpp, then tests/lessons.
    md += "| `" + std::string(e.name) + "` | " + std::string(e.purpose) + " | `" + std::string(e.file) + "` | `" +
          std::string(e.tests) + "` |\n";
  }
  return md;
}

}  // namespace trillora
