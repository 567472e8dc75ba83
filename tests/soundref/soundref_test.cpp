// The sound reference: the introduction, a tapped sound's sample and help
// text, "scale sample", opening on a given sound, one sample at a time, the
// way back, and samples that are missing or broken.
#include "tests/soundref/soundref_fixture.h"

#include "catalogue/voices.h"

using namespace trillora;
using namespace trillora::testing;

namespace {
const char* kIntroSentence =
    "Scroll through the sounds below and tap to learn more about how to correctly perform the sound, what it "
    "specifically does for your voice, as well as hear an audio preview.";
}  // namespace

TEST_F(SoundRefTest, FromTheDashboardItShowsTheIntroductionThenATappedSoundWithItsSample) {
  launch("male");
  size_t m = mark();
  openFromDashboard();
  SceneSounds& s = sounds();
  run("assert visible \"SOUND LIBRARY REFERENCE\"\nassert hidden \"scale sample\"");
  run(std::string("assert visible \"") + kIntroSentence + "\"");
  EXPECT_FALSE(s.chosenSound());
  EXPECT_FALSE(s.scaleSampleShown());
  EXPECT_EQ(s.highlightedRow(), 0);
  EXPECT_TRUE(playedSince(m).empty());

  // One row per sound, in the catalogue's order, labelled with the name as it is.
  const auto& names = app->app().mydata().sounds;
  ASSERT_EQ(s.soundList().numRows(), 23);
  for (int row = 1; row <= 3; ++row) {
    auto g = s.soundList().rowGroup(row);
    ASSERT_TRUE(g);
    bool labelled = false;
    for (auto& c : g->children())
      if (auto* t = dynamic_cast<Text*>(c.get())) labelled |= t->text() == names[size_t(row - 1)];
    EXPECT_TRUE(labelled) << row;
  }

  m = mark();
  tapRow("lip_bubbles");
  EXPECT_EQ(playedSince(m), std::vector<std::string>{"sound/male/lip_bubbles.wav"});
  run("assert visible \"LIP_BUBBLES\"\nassert hidden \"SOUND LIBRARY REFERENCE\"\nassert visible \"scale sample\"");
  EXPECT_EQ(s.chosenSound(), "lip_bubbles");
  EXPECT_TRUE(s.scaleSampleShown());
  EXPECT_EQ(s.highlightedRow(), 0);  // nothing to highlight without passtosoundref

  m = mark();
  run("tap \"scale sample\"\nwait 100");
  EXPECT_EQ(playedSince(m), std::vector<std::string>{"sound/sample/lip_bubbles.wav"});

  // A press held on a row and released there counts as a tap.
  auto row = app->findVisibleText("tongue_trills")->contentBounds();
  const float x = (row.xMin + row.xMax) / 2, y = (row.yMin + row.yMax) / 2;
  m = mark();
  run("drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) + " " + std::to_string(y) +
      " 400\nwait 100");
  EXPECT_EQ(playedSince(m), std::vector<std::string>{"sound/male/tongue_trills.wav"});
  EXPECT_EQ(s.chosenSound(), "tongue_trills");
}

TEST_F(SoundRefTest, TheTextBoxFadesInWithTheHelpTextFromItsTop) {
  launch("male");
  openFromDashboard();
  SceneSounds& s = sounds();
  tapRow("ee_eh_ah_oh_oo");
  // A help text is taller than the box: scroll it down, then tap another row.
  s.textBox().scrollToEnd();
  run("wait 50");
  ASSERT_GT(s.textBox().scrollY(), 0.f);
  tapRow("ee");
  EXPECT_EQ(s.textBox().scrollY(), 0.f);
  // Each showing replaces the text objects rather than piling them up.
  run("assert visible \"EE\"\nassert hidden \"EE_EH_AH_OH_OO\"");
  // Invisible at once, then fully shown 100 ms later.
  s.showSoundHelp("oh");
  EXPECT_EQ(s.textBox().alpha, 0.f);
  run("wait 120");
  EXPECT_EQ(s.textBox().alpha, 1.f);
}

TEST_F(SoundRefTest, OpenedOnASoundItHighlightsScrollsToAndPlaysItInTheSingersGender) {
  launch("female");
  size_t m = mark();
  openFromPractice("lah");
  run("wait 400");
  SceneSounds& s = sounds();
  const int lah = *vocalSoundIndex("lah");
  EXPECT_EQ(s.highlightedRow(), lah);
  EXPECT_EQ(s.chosenSound(), "lah");
  EXPECT_TRUE(s.scaleSampleShown());
  EXPECT_EQ(playedSince(m), std::vector<std::string>{"sound/female/lah.wav"});
  run("assert visible \"LAH\"\nassert visible \"lah\"\nassert hidden \"SOUND LIBRARY REFERENCE\"");
  // Scrolled to the row, as far as the list's end allows.
  auto& list = s.soundList();
  EXPECT_NEAR(list.scrollY(), std::min(list.rowTop(lah), list.scrollView().maxScrollY()), 0.5f);
  // The highlighted row is tinted apart from its neighbours.
  auto band = [&](int row) {
    auto g = list.rowGroup(row);
    return g && !g->children().empty() ? g->children().front()->fill.color : Color{};
  };
  EXPECT_GT(band(lah).r, 0.5f);
  EXPECT_LT(band(lah - 1).r, 0.5f);

  // Another row: its sample and text, the highlight stays; "scale sample" follows it.
  m = mark();
  tapRow("noo");
  EXPECT_EQ(s.highlightedRow(), lah);
  EXPECT_EQ(s.chosenSound(), "noo");
  run("tap \"scale sample\"\nwait 100");
  EXPECT_EQ(playedSince(m), (std::vector<std::string>{"sound/female/noo.wav", "sound/sample/noo.wav"}));
}

TEST_F(SoundRefTest, OnlyTheLastTappedSampleIsLoadedAndPlaying) {
  launch("male");
  openFromDashboard();
  SceneSounds& s = sounds();
  std::vector<SampleId> ids;
  for (const char* name : {"ee", "eh", "ah", "oh"}) {
    tapRow(name);
    ASSERT_TRUE(s.loadedSampleId());
    ids.push_back(*s.loadedSampleId());
  }
  run("tap \"scale sample\"\nwait 20");
  ids.push_back(*s.loadedSampleId());
  EXPECT_EQ(s.loadedSample(), "sound/sample/oh.wav");
  // Every earlier sample was released before the next one was loaded.
  for (size_t i = 0; i + 1 < ids.size(); ++i) EXPECT_FALSE(sound().audible(ids[i])) << i;
  EXPECT_TRUE(sound().audible(ids.back()));
  EXPECT_EQ(channelsPlaying(), 1);
}

TEST_F(SoundRefTest, LeavingClearsTheHandOffStopsTheSoundAndResetsTheScreen) {
  // The back key, the left-arrow key and the BACK bar all lead back the same way.
  for (const char* how : {"back", "key left", "tap \"BACK\""}) {
    SCOPED_TRACE(how);
    launch("male");
    openFromPractice("mm");
    SceneSounds& s = sounds();
    run("wait 400");
    ASSERT_GT(s.soundList().scrollY(), 0.f);
    ASSERT_EQ(channelsPlaying(), 1);
    size_t m = mark();
    run(std::string(how) + "\nwait 300");
    // Back to the screen that opened it, sliding in from the left over 200 ms.
    auto scenes = eventsOf("scene", m);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "scenesplash");
    EXPECT_EQ(scenes[0]["effect"], effectName(Effect::SlideFromLeft));
    EXPECT_EQ(scenes[0]["ms"], 200);
    EXPECT_FALSE(sounds().args().passtosoundref);
    EXPECT_EQ(channelsPlaying(), 0);
    EXPECT_FALSE(s.scaleSampleShown());
    EXPECT_EQ(s.soundList().scrollY(), 0.f);
    EXPECT_FALSE(s.loadedSampleId());

    // Opened again from the dashboard: the introduction, no highlight.
    m = mark();
    openFromDashboard();
    run("assert visible \"SOUND LIBRARY REFERENCE\"\nassert hidden \"scale sample\"");
    EXPECT_EQ(s.highlightedRow(), 0);
    EXPECT_FALSE(s.chosenSound());
    EXPECT_TRUE(playedSince(m).empty());
    // And its back leads to the dashboard.
    run("back\nwait 300\nassert scene sceneintro");
    app.reset();
  }
}

TEST_F(SoundRefTest, AHandOffThatIsNoSoundOpensOnTheIntroduction) {
  // A routine from elsewhere may carry anything in its sounds: never a path.
  for (const char* bad : {"../../../etc/passwd", "LAH", "", "lah.wav"}) {
    SCOPED_TRACE(bad);
    launch("male");
    size_t m = mark();
    openFromPractice(std::string(bad));
    run("wait 400");
    SceneSounds& s = sounds();
    run("assert visible \"SOUND LIBRARY REFERENCE\"\nassert hidden \"scale sample\"");
    EXPECT_EQ(s.highlightedRow(), 0);
    EXPECT_TRUE(playedSince(m).empty());
    run("back\nwait 300");
    EXPECT_FALSE(sounds().args().passtosoundref);
    app.reset();
  }
}

TEST_F(SoundRefTest, WithoutAProfileTheMaleSamplesPlay) {
  MyData d;
  EXPECT_EQ(SceneSounds::genderFolder(d), "male");
  d.singerdata = SingerProfile{};
  d.singerdata->gender = "female";
  EXPECT_EQ(SceneSounds::genderFolder(d), "female");
}

namespace {
// A copy of the assets made of links, with some sung samples missing or broken.
fs::path assetsWithDamagedSamples(const fs::path& root) {
  const fs::path src = TRILLORA_TEST_ASSETS;
  fs::path out = root / "assets";
  fs::create_directories(out / "sound" / "male");
  for (auto& e : fs::directory_iterator(src))
    if (e.path().filename() != "sound") fs::create_symlink(fs::canonical(e.path()), out / e.path().filename());
  for (auto& e : fs::directory_iterator(src / "sound"))
    if (e.path().filename() != "male") fs::create_symlink(fs::canonical(e.path()), out / "sound" / e.path().filename());
  for (auto& e : fs::directory_iterator(src / "sound" / "male")) {
    auto name = e.path().filename().string();
    if (name == "lah.wav") continue;  // missing
    if (name == "ee.wav") {
      std::ofstream(out / "sound" / "male" / name) << "RIFF\x10\0\0\0WAVEjunk";  // torn
      continue;
    }
    fs::create_symlink(fs::canonical(e.path()), out / "sound" / "male" / name);
  }
  return out;
}
}  // namespace

TEST_F(SoundRefTest, AMissingOrBrokenSampleLeavesTheSoundSilentAndTheTextShown) {
  launch("male", 360, 640, assetsWithDamagedSamples(root));
  openFromDashboard();
  SceneSounds& s = sounds();
  for (const char* name : {"lah", "ee"}) {
    SCOPED_TRACE(name);
    tapRow("oh");  // something plays before
    ASSERT_EQ(channelsPlaying(), 1);
    size_t m = mark();
    tapRow(name);
    EXPECT_TRUE(playedSince(m).empty());
    EXPECT_EQ(channelsPlaying(), 0);  // the one before stopped all the same
    EXPECT_EQ(s.chosenSound(), name);
    std::string title = name;
    for (auto& c : title) c = char(std::toupper(static_cast<unsigned char>(c)));
    run("assert visible \"" + title + "\"\nassert visible \"scale sample\"");
    // The scale sample of the same sound is there and plays.
    run("tap \"scale sample\"\nwait 100");
    EXPECT_EQ(playedSince(m), std::vector<std::string>{"sound/sample/" + std::string(name) + ".wav"});
  }
  // Opened on the missing one: silent, but shown and highlighted.
  run("back\nwait 300");
  size_t m = mark();
  openFromPractice("lah");
  run("wait 400\nassert visible \"LAH\"");
  EXPECT_EQ(s.highlightedRow(), *vocalSoundIndex("lah"));
  EXPECT_TRUE(playedSince(m).empty());
}
