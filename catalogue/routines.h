// The routine library: preset routines laid out for the singer's voice type,
// then the singer's custom routines (customroutines.json), with a practice
// counter per routine (routineusage.json).
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"
#include "catalogue/storedfiles.h"

namespace trillora {

// The preset routines for a voice type of range L..H (H = L + 31): the two
// beginner days, then a week's further days (intermediate, advanced, a short
// daily warm-up, agility, range and a cool-down). Names begin with the voice
// type's name; every step's notes stay within L..H.
std::vector<RoutineRecord> presetRoutines(const VoiceType& vt);

// The singer's voice type: voicetypes[singer's voice]. A voice that names no
// entry (7 without a stored custom range, or no profile) falls back to the
// middle preset of the singer's gender (BARITONE or MEZZO). Every screen that
// needs the singer's range takes it from here.
const VoiceType& singerVoiceType(const std::vector<VoiceType>& voicetypes, const SingerProfile* singer);

// `routines` is the presets then the custom routines; `customroutines` is that
// tail (the records with their hashes), or absent while no
// customroutines.json exists; `routineusage` has one counter per routine, in
// the same order. Each record is held once. Positions count from 1.
class RoutineLibrary {
 public:
  // Rebuilds `routines` with the presets for `voiceType`, then the stored
  // custom routines (names cleaned, missing hashes made, saved back when the
  // file existed), and `routineusage` (zeros when missing or of another
  // length; always saved). It takes a load that beginLoad began.
  void generatepresets(JsonStore& store, const VoiceType& voiceType);
  // Start-up's head start for the generatepresets that settles it, as the
  // scale library's beginLoad: a worker thread reads and decodes the custom
  // routines, cleans their names, makes missing hashes, keeps a damaged
  // original beside the file and saves the list back, so that neither the
  // first frame nor the main thread waits for a large library. Nothing else
  // may write customroutines.json until generatepresets has taken it.
  void beginLoad(const JsonStore& store);
  bool loading() const { return pending_ != nullptr; }

  const std::vector<RoutineRecord>& routines() const { return all_; }
  std::optional<std::span<const RoutineRecord>> customroutines() const;
  const std::vector<int>& routineusage() const { return usage_; }
  // Number of presets: routines less customroutines.
  int presetCount() const { return presets_; }
  int size() const { return static_cast<int>(all_.size()); }
  bool isCustom(int index) const { return index > presets_ && index <= size(); }
  // Whether a custom routine has this hash (the sharing center's duplicate check).
  bool hasCustomHash(std::string_view hash) const;

  // The routine screens' changes; each saves its files at once and is false
  // when a save failed (the change stays for this run) or, for a position,
  // when it names no custom routine (nothing changes).
  //
  // Appends a custom routine (customroutines is made when absent) with a
  // counter of 0; it becomes entry size(). A routine without a well-formed
  // hash gets one made from its content; an imported one keeps its own.
  // Saves customroutines.json and routineusage.json.
  bool add(JsonStore& store, RoutineRecord routine);
  // Removes the custom routine at `index` and its counter; every other
  // counter stays with its routine. Saves both files.
  bool remove(JsonStore& store, int index);
  // Puts `routine` in place of the custom routine at `index` with its hash
  // made anew from the new content; the routine keeps its counter. Saves
  // customroutines.json.
  bool replace(JsonStore& store, int index, RoutineRecord routine);
  // Counts one more practice visit of the routine at `index` (any routine)
  // and saves routineusage.json.
  bool raiseUsage(JsonStore& store, int index);

 private:
  // What reading customroutines.json made of it (no list: no usable file).
  struct Stored {
    std::optional<std::vector<RoutineRecord>> routines;
    std::vector<std::size_t> dropped;  // places (from 0) of the records left out
    bool saved = false;  // the file holds the list as read (saved back if it had to be)
  };
  static Stored readStored(JsonStore& files);
  bool saveCustom(JsonStore& store) const;
  bool saveUsage(JsonStore& store) const;

  std::vector<RoutineRecord> all_;
  std::vector<int> usage_;
  int presets_ = 0;
  bool customFile_ = false;  // customroutines is present
  std::shared_ptr<std::future<Stored>> pending_;
};

}  // namespace trillora
