// The records the app keeps: the singer profile, scales, routines, the custom
// voice range, voice types and practice list entries, with their JSON forms.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trillora {

// The profile format this version writes. A profile of another format sends
// the singer through the first-run screens, which build a new one.
inline constexpr std::string_view kCurrentSaveFormat = "1.4";

// The singer profile, stored in singerdata.json. Help flags are "notnil" in the
// file and true here; keys this version does not know are kept in `extra` so a
// save never drops them.
struct SingerProfile {
  int voice = 0;           // 1..7, index into voicetypes; 7 = the custom range; 0 = none (another format)
  std::string gender;      // "male" or "female"; empty = none (another format)
  int seconds = 0;         // total seconds on the practice screen
  int lowest = 0;          // lowest key sung, 0 = none yet
  int highest = 0;         // highest key sung, 0 = none yet
  std::string saveformat;  // the profile's format, now "1.4"
  std::string appversion;  // the version that last wrote it
  int ratecount = 0;       // long visits towards the rating prompt; -1 = never again
  bool splashhelp = false;
  bool routineshelp = false;
  bool scaleshelp = false;
  bool createhelp = false;
  bool createroutinehelp = false;
  bool swypehelp = false;
  nlohmann::json extra = nlohmann::json::object();

  bool operator==(const SingerProfile&) const = default;
};

// Records of the custom lists keep the keys this version does not know in
// `extra` (null when there are none, the usual case), so that start-up's
// re-save never drops what a newer version stored. A record copied for the
// share service leaves them out (`shared()`).
struct ScaleRecord {
  std::string name;
  std::vector<int> pattern;  // half steps from the start key, -1 = held step
  std::string hash;          // MD5, 32 lowercase hex digits
  nlohmann::json extra;

  ScaleRecord shared() const { return {name, pattern, hash, {}}; }
  bool operator==(const ScaleRecord&) const = default;
};

struct RoutineRecord {
  std::string name;
  std::vector<std::string> scales;  // per step: the scale's hash
  std::vector<int> tempos;          // per step: beats per minute
  std::vector<int> startnotes;      // per step: start key 1..88
  std::vector<std::string> sounds;  // per step: vocal sound name
  std::optional<std::string> hash;  // custom routines only
  nlohmann::json extra;

  RoutineRecord shared() const { return {name, scales, tempos, startnotes, sounds, hash, {}}; }
  std::size_t steps() const { return scales.size(); }
  bool operator==(const RoutineRecord&) const = default;
};

// customrange.json: the singer's own range, the seventh voice type.
struct CustomRange {
  std::string name;  // "~BASS" … "~SOPRANO"
  int lownote = 0;   // 1..57
  int highnote = 0;  // lownote + 31

  bool operator==(const CustomRange&) const = default;
};

struct VoiceType {
  std::string name;  // "BASS", "TENOR", … or the custom range's name
  int lownote = 0;
  int highnote = 0;
  std::string gender;  // "male" or "female"

  bool operator==(const VoiceType&) const = default;
};

// An entry of the practice list: a scale record in free practice; in routine
// practice also the step's start key, tempo (beats per minute) and sound.
struct PracticeEntry {
  std::string name;
  std::vector<int> pattern;
  std::optional<std::string> hash;
  std::optional<int> startnote;
  std::optional<int> tempo;
  std::optional<std::string> sound;
};

// Bounds the loaders hold stored values to, so that no screen meets a value
// it cannot play or name.
inline constexpr int kLowestKey = 1;
inline constexpr int kHighestKey = 88;
inline constexpr int kHeldStep = -1;
inline constexpr int kMaxOffset = kHighestKey - kLowestKey;  // fits on key 1
inline constexpr int kMinTempo = 1;                          // beats per minute
inline constexpr int kMaxTempo = 1000;
inline constexpr int kRangeSpan = 31;  // highnote - lownote of every voice type
inline constexpr int kMaxCustomLownote = kHighestKey - kRangeSpan;  // 57

// 32 lowercase hexadecimal digits, the form of every stored hash.
bool isMd5Hex(std::string_view text);
// The largest offset of a pattern, never below 0 (held steps do not count).
int highestOffset(const std::vector<int>& pattern);

// The practice screen's microphone settings. They live in the profile's
// `extra`, as keys older versions do not know and keep as they are:
//   "livepitch": "on" while live pitch is on (absent: off; any other value,
//   which a later version may write, reads as off and stays until changed);
//   "micdelay": the measured round trip in whole ms (absent: not measured).
bool livePitchOn(const SingerProfile& p);
void setLivePitch(SingerProfile& p, bool on);
std::optional<int> micDelayMs(const SingerProfile& p);
void setMicDelayMs(SingerProfile& p, int ms);
inline constexpr int kMaxMicDelayMs = 2000;

// JSON forms. The *FromJson functions validate shapes and types and give
// nothing for a record of the wrong shape.
nlohmann::json toJson(const SingerProfile& p);
// A profile of the current format needs `voice` 1..7 and `gender`
// "male"/"female"; one of another format needs only to be an object, so that
// what start-up carries over (`appversion`, `ratecount`) survives. Known keys
// that are missing take the setup's defaults; ones of the wrong type or out of
// range take them too and set *damaged, so the caller can keep the original.
std::optional<SingerProfile> profileFromJson(const nlohmann::json& j, bool* damaged = nullptr,
                                             std::string_view currentFormat = kCurrentSaveFormat);
nlohmann::json toJson(const ScaleRecord& s);
std::optional<ScaleRecord> scaleFromJson(const nlohmann::json& j);
nlohmann::json toJson(const RoutineRecord& r);
std::optional<RoutineRecord> routineFromJson(const nlohmann::json& j);
nlohmann::json toJson(const CustomRange& c);
std::optional<CustomRange> customRangeFromJson(const nlohmann::json& j);
nlohmann::json toJson(const VoiceType& v);
nlohmann::json toJson(const PracticeEntry& e);

}  // namespace trillora
