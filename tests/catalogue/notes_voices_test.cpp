/*
 * Checks the fixed tables of notes, tempos, voices and sounds, and the small rules that turn a
 * tempo or a start key into what is played. The table tests fill an empty Catalogue with the build
 * functions first, since the lists they read come from there; the rules are plain functions and
 * need no such step. Piano keys are numbered 1 to 88 from the bottom, while the note lists run
 * from the top down, so a key has to be converted before it is used as an index.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "catalogue/notes.h"
#include "catalogue/scales.h"
#include "catalogue/voices.h"

namespace trillora {
namespace {

TEST(NoteTables, NameEveryKeyFromTheTopDown) {
  Catalogue d;
  buildNoteTables(d);
  ASSERT_EQ(d.verbosenotes.size(), 88u);
  ASSERT_EQ(d.notenames.size(), 88u);
  struct Case {
    int key;
    const char* verbose;
    const char* shortName;
  };
  // The short name carries an octave number on C alone: key 40 is "C4" but key 41 is just "C#". In
  // the long form the sharp sign follows the octave, as in "C4#".
  const Case cases[] = {{1, "A0", "A"},   {2, "A0#", "A#"}, {3, "B0", "B"},   {4, "C1", "C1"},
                        {40, "C4", "C4"}, {41, "C4#", "C#"}, {49, "A4", "A"}, {50, "A4#", "A#"},
                        {87, "B7", "B"},  {88, "C8", "C8"}};
  for (const auto& c : cases) {
    // The index comes to 88 minus the key: key 88 is at 0, key 40 at 48 and key 1 at 87.
    EXPECT_EQ(d.verbosenotes[89 - c.key - 1], c.verbose) << "key " << c.key;
    EXPECT_EQ(d.notenames[89 - c.key - 1], c.shortName) << "key " << c.key;
  }
  EXPECT_EQ(d.verbosenotes.front(), "C8");
  EXPECT_EQ(d.notenames.back(), "A");

  // A note pushed below the keyboard still gets a name counted downwards,
  // never a read outside the pitch table.
  EXPECT_EQ(verboseNoteName(0), "G0#");
  EXPECT_EQ(verboseNoteName(-8), "C0");
  EXPECT_EQ(verboseNoteName(-9), "B-1");
  EXPECT_EQ(shortNoteName(-20), "C-1");
  EXPECT_EQ(shortNoteName(-21), "B");
}

TEST(NoteTables, TempoListRunsFrom100To600InTwenties) {
  Catalogue d;
  buildNoteTables(d);
  // Both ends are included: (600 - 100) / 20 + 1 = 26.
  ASSERT_EQ(d.tempolist.size(), 26u);
  for (std::size_t i = 0; i < d.tempolist.size(); ++i) EXPECT_EQ(d.tempolist[i], 100 + 20 * static_cast<int>(i));
}

TEST(PracticeRules, StepLengthIsUnroundedMillisecondsPerBeat) {
  EXPECT_DOUBLE_EQ(stepMsForTempo(120), 500);
  // 60000 / 140 does not come out even. Rounding to 428 would shorten each beat, and the error
  // would add up over a long scale.
  EXPECT_NEAR(stepMsForTempo(140), 428.5714, 1e-4);
  EXPECT_DOUBLE_EQ(stepMsForTempo(600), 100);
}

TEST(PracticeRules, AStartKeyIsLoweredSoTheScalesTopStaysOnTheKeyboard) {
  // The highest step is 12, so the last start key that fits is 88 - 12 = 76. Keys 77 and 88 both
  // come down to it, and 76 itself is left alone.
  const std::vector<int> octave{0, 4, 7, 12, 7, 4, 0};
  const std::vector<int> held{-1, -1};
  struct Case {
    int key;
    const std::vector<int>& pattern;
    int fitted;
  } cases[] = {
      {40, octave, 40}, {76, octave, 76}, {77, octave, 76}, {88, octave, 76},
      {88, held, 88},  // held steps reach no higher than the start
      {0, octave, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(fittedStartKey(c.key, c.pattern), c.fitted) << c.key;
}

TEST(VoiceTables, SixPresetRangesOfThirtyOneHalfSteps) {
  Catalogue d;
  buildVoiceAndSoundTables(d);
  // In each row the top is the bottom plus 31, for example 16 + 31 = 47 for BASS. The order
  // matters too, since a profile stores its voice as a position in this list.
  const std::vector<VoiceType> expected{{"BASS", 16, 47, "male"},  {"BARITONE", 21, 52, "male"},
                                        {"TENOR", 25, 56, "male"}, {"ALTO", 30, 61, "female"},
                                        {"MEZZO", 33, 64, "female"}, {"SOPRANO", 37, 68, "female"}};
  EXPECT_EQ(d.voicetypes, expected);
}

TEST(VoiceTables, TheTwentyThreeSoundsInListOrder) {
  Catalogue d;
  buildVoiceAndSoundTables(d);
  EXPECT_EQ(d.sounds, (std::vector<std::string>{"lip_bubbles", "tongue_trills", "ee", "eh", "ah", "oh", "oo", "aa",
                                                "mm", "nn", "ng", "bee", "coo", "geh", "goh", "guh", "leh", "lah",
                                                "muh", "nay", "noh", "noo", "ee_eh_ah_oh_oo"}));
  // Sound numbers count from 1, so the last sound is 23 although it sits at index 22 of the list.
  EXPECT_EQ(vocalSoundIndex("lip_bubbles"), 1);
  EXPECT_EQ(vocalSoundIndex("ee_eh_ah_oh_oo"), 23);
  EXPECT_FALSE(isVocalSound("LAH"));
  EXPECT_EQ(sungSamplePath("female", "lah"), "sound/female/lah.wav");
  EXPECT_EQ(pianoSamplePath(88), "sound/88.wav");
}

std::string upper(std::string s) {
  // `std::toupper` is defined for values of unsigned char and EOF, so a char that may be negative
  // is converted first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(VoiceTables, EveryHelpTextHasTheSoundReferenceForm) {
  Catalogue d;
  buildVoiceAndSoundTables(d);
  ASSERT_EQ(d.soundhelp.size(), d.sounds.size());
  for (std::size_t i = 0; i < d.sounds.size(); ++i) {
    const std::string& text = d.soundhelp[i];
    const std::string title = upper(d.sounds[i]);
    SCOPED_TRACE(title);
    EXPECT_GE(text.size(), 150u);
    EXPECT_LE(text.size(), 390u);
    // `rfind` with position 0 can match at the very start only, which makes it a test for a
    // prefix.
    ASSERT_EQ(text.rfind(title + "\n\n", 0), 0u) << "title line in capitals, then an empty line";
    const std::string tail = "\n\n\n\n\n";
    ASSERT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
    // Leaves out the title, the two newlines after it and the five at the end. For the title "EE"
    // the paragraph starts at 4 and is 9 characters shorter than the text.
    const std::string paragraph = text.substr(title.size() + 2, text.size() - title.size() - 2 - tail.size());
    EXPECT_EQ(paragraph.find('\n'), std::string::npos) << "one paragraph";
    EXPECT_NE(paragraph.back(), ' ');
    // It points on to another sound by its title.
    auto see = paragraph.find("See ");
    if (see == std::string::npos) see = paragraph.find("see ");
    ASSERT_NE(see, std::string::npos);
    // The search begins at the word "see", so a sound mentioned earlier in the paragraph does not
    // count as a pointer, and neither does the sound's own title.
    const bool namesAnother = std::any_of(d.sounds.begin(), d.sounds.end(), [&](const std::string& s) {
      return s != d.sounds[i] && paragraph.find(upper(s), see) != std::string::npos;
    });
    EXPECT_TRUE(namesAnother);
  }
  const std::string& last = d.soundhelp.back();
  EXPECT_NE(last.find("Foundation"), std::string::npos) << "the scale it is sung on";
  EXPECT_NE(last.find("sample"), std::string::npos) << "the sample above the text";
}

}  // namespace
}  // namespace trillora
