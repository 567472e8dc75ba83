/*
 * One constant table pairs each sound name with its singing advice, and the name list, the help
 * texts, the index lookup and the sample paths are all derived from it, so they stay in step. The
 * lists are built on first use in function-local statics and handed out by reference, so callers
 * share one copy. Lookups go through vocalSoundIndex, which searches the name list; sungSamplePath
 * then uses the index to fetch the table's own spelling of the name. The preset voice types and
 * the piano paths stand apart from the table.
 */
#include "catalogue/voices.h"

#include <algorithm>
#include <cctype>

namespace trillora {

namespace {

// Both pointers refer to string literals, so the table can be constexpr and nothing here owns
// memory. The name does three jobs: it is the key callers look up, the source of the help title
// and the file stem of the sung sample. Changing one therefore changes all three at once.
struct SoundGuide {
  const char* name;
  // One paragraph: the vowel with an example word, how to sing it, what it
  // does for the voice, and which sound to read next.
  const char* guidance;
};

// The order of the rows matters: vocalSoundIndex reports the position counted from 1, so
// lip_bubbles is 1, tongue_trills 2 and ee 3, and a row inserted in the middle shifts the number
// of every later sound. Names have to stay unique, because the lookup stops at the first match.
// The words in capitals after "See" are the titles of other rows, so renaming a sound means
// updating the advice that points to it.
constexpr SoundGuide kSoundGuides[] = {
    {"lip_bubbles",
     "Rests on a relaxed UH as in BUT. Close the lips loosely and blow a steady stream of air so they "
     "flutter like a motorboat while you hum the pitch; if they stall, press a fingertip into each "
     "cheek. It balances breath and vocal folds and eases you through the breaks without strain. See "
     "TONGUE_TRILLS."},
    {"tongue_trills",
     "Rests on UH as in BUT. Let the tongue tip flutter against the ridge behind the upper teeth, a "
     "rolled R as in the Spanish PERRO, while you sing on a steady stream of air. It frees the tongue "
     "and jaw and keeps the airflow even across the range. See LIP_BUBBLES if the trill "
     "will not start."},
    {"ee",
     "The vowel of SEE. Rest the tongue tip behind the lower teeth, let the sides of the tongue touch "
     "the upper molars and keep the jaw loose instead of spreading into a smile. EE is bright and "
     "focused and helps the voice find forward resonance and firm closure. If it pinches up high, "
     "see EH and open toward it."},
    {"eh",
     "The vowel of BED. Open the jaw a little more than for EE and keep the tongue forward and "
     "relaxed, its tip on the lower teeth. EH sits between the bright EE and the open AH, a bridge "
     "for matching vowels across the range. Compare it with EE and AH, and see LEH for a crisper "
     "start."},
    {"ah",
     "The vowel of FATHER. Drop the jaw, lift the soft palate as at the start of a yawn and let the "
     "tongue lie flat with its tip at the lower teeth. AH opens the throat and gives a full, warm "
     "tone; keep it tall and narrow so it does not spread up high. See LAH for an easier start on "
     "this vowel."},
    {"oh",
     "The vowel of GO, held as a pure OH without sliding into OO. Round the lips into an oval, keep "
     "the space inside the mouth tall and the larynx comfortably low. OH gives a round, dark tone and "
     "keeps the throat open as you climb. See NOH for the same vowel with a forward start."},
    {"oo",
     "The vowel of FOOD. Round the lips and bring them slightly forward with plenty of space behind "
     "them, tongue relaxed. OO is gentle on the folds, takes little effort and smooths the passage "
     "between chest and head voice. If it sounds hooty or fades on low notes, see NOO and COO."},
    {"aa",
     "The vowel of CAT. Open the jaw as for AH but keep the tongue forward and slightly raised, and "
     "let the sound ring brightly without pushing. AA adds brilliance and carrying power and helps a "
     "dull or breathy voice find its edge. If it turns harsh, see AH and round it a little."},
    {"mm",
     "A hum on M as in HUM: lips gently closed, teeth apart, jaw loose, an UH resting behind the "
     "lips. Aim the buzz at the lips and nose, not the throat. Humming warms up the voice with very "
     "little effort and builds forward resonance. See MUH to open the hum into a vowel, NN for a hum "
     "with open lips."},
    {"nn",
     "A hum on N as in NO, an UH as in NUT resting behind it: the tongue tip rests on the ridge "
     "behind the upper teeth while the lips stay parted and the jaw loose. Feel the buzz in the nose "
     "and the front of the face. It trains forward placement and an easy onset without jaw tension. "
     "See MM for the closed hum and NAY to open N into a vowel."},
    {"ng",
     "The NG of SING, held on the UH of HUNG: the back of the tongue meets the soft palate while the "
     "mouth stays open and the jaw relaxed. The sound leaves through the nose only, so it cannot be "
     "pushed. NG links chest and head voice and places the tone forward with little effort. See NN "
     "and MM, and GEH to release it into a vowel."},
    {"bee",
     "EE as in SEE, started with a light B. Let the lips part softly on each note so the B gives a "
     "clean, gentle onset, then keep the EE narrow and forward with the jaw loose. The brief lip "
     "closure steadies the breath and keeps the bright vowel from pinching. See EE for the vowel "
     "itself."},
    {"coo",
     "OO as in FOOD, started with a crisp K at the back of the tongue. Release the K quickly and let "
     "the lips round into a relaxed OO. The K gives a clear onset, and the OO keeps the larynx low "
     "and the tone light, which suits high passages. See OO for the vowel and GOH for a softer back "
     "consonant."},
    {"geh",
     "EH as in BED, started with a G at the back of the tongue. Let the tongue spring off the soft "
     "palate on each note and keep the jaw loose. The G frees a throat that squeezes, and the EH "
     "keeps the tone bright and speech-like. See GOH and GUH for darker vowels on the same "
     "consonant."},
    {"goh",
     "OH as in GO, started with a soft G. Release the G easily, then round the lips and keep the "
     "mouth tall inside. The G gives a firm start while the OH keeps the throat open and the larynx "
     "steady, which smooths the way into head voice. See GEH and GUH, and OH for the vowel alone."},
    {"guh",
     "UH as in BUT, started with a G. Keep the tongue low after the G and the jaw dropped, the sound "
     "a little dopey, as if slightly sad. This neutral vowel keeps the larynx from rising as you go "
     "up, so the voice stays connected through its breaks. See GEH and GOH for other vowels on the "
     "same start."},
    {"leh",
     "EH as in BED, started with a quick L. Flick the tongue tip off the ridge behind the upper teeth "
     "on every note while the jaw stays still and loose. The L frees the tongue from the jaw, and the "
     "EH keeps the tone clear and speech-like. See LAH for a more open vowel and EH for the vowel "
     "alone."},
    {"lah",
     "AH as in FATHER, started with a light L. Let the tongue tip touch behind the upper teeth and "
     "drop away on each note while the jaw stays relaxed and open. LAH trains clean, separate notes "
     "and an easy, open tone without tongue tension. See AH for the vowel and LEH for a narrower "
     "one."},
    {"muh",
     "UH as in BUT, opened from a hum on M. Let the lips part from the hum into a relaxed, slightly "
     "dopey UH while keeping the buzz you felt on MM. It carries the forward resonance of the hum "
     "into an open vowel and keeps the larynx steady. See MM for the hum and GUH for this vowel with "
     "a G."},
    {"nay",
     "AY as in DAY, started with N and sung a little bratty and nasal, like a teasing child. Keep the "
     "N forward behind the teeth and let the sound stay bright and edgy without pushing. NAY builds "
     "firm closure and carries chest-like power up into the mix. See NN for the consonant and EH for "
     "a milder vowel."},
    {"noh",
     "OH as in GO, started with N. Let the buzz of the N lead straight into a round, tall OH without "
     "sliding toward OO. The N keeps the tone forward while the OH keeps the throat open, a good "
     "balance for the middle and upper range. See OH for the vowel and NOO for a narrower one."},
    {"noo",
     "OO as in FOOD, started with N. Keep the N light and forward, then round the lips into a relaxed "
     "OO with space behind them. NOO steadies the tone and eases the voice into head voice; the N "
     "keeps the OO from going hooty. See OO for the vowel alone and COO for a crisper start."},
    {"ee_eh_ah_oh_oo",
     "EE as in SEE, EH as in BED, AH as in FATHER, OH as in GO and OO as in FOOD, one vowel per note. "
     "Keep breath, tone and larynx steady while only tongue and lips move, so every vowel matches its "
     "neighbours. It is sung on the Foundation scale, up and back down: listen to the sample above "
     "this text, then sing along. See EE for the first vowel."},
};

// Only letters change, so "lip_bubbles" becomes "LIP_BUBBLES", the same form in which the guidance
// paragraphs refer to other sounds.
std::string titleOf(const char* name) {
  std::string title(name);
  // The parameter is unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  std::transform(title.begin(), title.end(), title.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return title;
}

}  // namespace

// Each range runs from its first number to its second, 31 half steps higher: BASS goes from 16 to
// 47, which takes in 32 notes when both ends count. The rows climb from the lowest voice to the
// highest within each gender and across the whole list. The gender strings are spelled exactly as
// sungSamplePath expects them.
const std::vector<VoiceType>& presetVoiceTypes() {
  static const std::vector<VoiceType> types{
      {"BASS", 16, 47, "male"},  {"BARITONE", 21, 52, "male"}, {"TENOR", 25, 56, "male"},
      {"ALTO", 30, 61, "female"}, {"MEZZO", 33, 64, "female"}, {"SOPRANO", 37, 68, "female"},
  };
  return types;
}

// Copies the names out of the table in row order, so element 0 is the first row. The vector is
// built once and never changed, so the reference stays good for as long as the program's static
// objects live.
const std::vector<std::string>& vocalSounds() {
  // Calling the lambda on the spot lets the vector be filled in a loop and still be const. The
  // language runs the initialiser of a local static once, even when several threads arrive here
  // together.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& g : kSoundGuides) out.emplace_back(g.name);
    return out;
  }();
  return names;
}

// Walks the same table as vocalSounds(), so element i of both lists belongs to the same sound. An
// index from vocalSoundIndex counts from 1 and needs one taken off before it is used here.
const std::vector<std::string>& vocalSoundHelp() {
  // Title in capitals (underscores kept), an empty line, the paragraph, and
  // five line breaks, which the sound reference's layout relies on.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    // titleOf returns a std::string, which makes each + in the chain a string concatenation; two
    // bare literals or char pointers could not be added this way.
    for (const auto& g : kSoundGuides) out.push_back(titleOf(g.name) + "\n\n" + g.guidance + "\n\n\n\n\n");
    return out;
  }();
  return texts;
}

// A linear search is enough for a list this short. The comparison is exact and case-sensitive:
// "lah" is found, while the title form "LAH" gives nullopt.
std::optional<int> vocalSoundIndex(std::string_view name) {
  const auto& names = vocalSounds();
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  // The iterator difference counts from 0, and the added one makes it a position as people count:
  // "lah" sits at offset 17 and is reported as 18.
  return static_cast<int>(it - names.begin()) + 1;
}

// Goes through the same search as the index, so a name passes here exactly when vocalSoundIndex
// has a position for it.
bool isVocalSound(std::string_view name) { return vocalSoundIndex(name).has_value(); }

// Builds the path only and does not look at the disk, so a result means that the gender and the
// sound are known, not that the sample file exists.
std::optional<std::string> sungSamplePath(std::string_view gender, std::string_view sound) {
  const auto index = vocalSoundIndex(sound);
  // This test has to come before the index is dereferenced below. Gender is compared exactly too,
  // so "Male" gives nullopt.
  if (!index || (gender != "male" && gender != "female")) return std::nullopt;
  // Taking one off undoes the 1-based count: index 18 reads element 17, "lah". The text comes from
  // the list and not from the argument, which keeps caller-supplied characters out of the path.
  const std::string& known = vocalSounds()[static_cast<std::size_t>(*index - 1)];
  // The gender is likewise picked from two literals instead of being copied from the argument. For
  // "female" and "lah" the result is "sound/female/lah.wav".
  return "sound/" + std::string(gender == "female" ? "female" : "male") + "/" + known + ".wav";
}

// The key is written as a plain decimal without padding, so 7 gives "sound/7.wav". Piano tones lie
// directly under sound/, while sung samples lie one folder deeper under their gender, so the two
// kinds cannot collide.
std::string pianoSamplePath(int key) { return "sound/" + std::to_string(key) + ".wav"; }

}  // namespace trillora
