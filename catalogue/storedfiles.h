// The stored files of the training catalogue and their checked loading. A
// file that cannot be read counts as absent; a record of the wrong shape is
// left out. Either way the original bytes are first kept beside the file
// (NAME.corrupt) so no later save destroys what the singer made.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"

namespace trillora {

inline const std::string kSingerdataFile = "singerdata.json";
inline const std::string kCustomScalesFile = "customscales.json";
inline const std::string kCustomRoutinesFile = "customroutines.json";
inline const std::string kRoutineUsageFile = "routineusage.json";
inline const std::string kCustomRangeFile = "customrange.json";

// What a decoder made of a file's JSON: the value (absent when the whole file
// has the wrong shape), whether anything in it had to be dropped or mended,
// whether the JSON is exactly the value's own form (saving it back changes
// nothing), and for a list the places (from 0) of the elements left out.
template <class T>
struct Decoded {
  std::optional<T> value;
  bool damaged = false;
  bool exact = false;
  std::vector<std::size_t> dropped;
};

// Pure decoders of each file's JSON (the fuzz target drives these).
Decoded<SingerProfile> decodeProfile(const nlohmann::json& j, std::string_view currentFormat = kCurrentSaveFormat);
Decoded<std::vector<ScaleRecord>> decodeScaleList(const nlohmann::json& j);
Decoded<std::vector<RoutineRecord>> decodeRoutineList(const nlohmann::json& j);
// The list files straight from their text, with the same outcome as parsing
// and decoding above (text that is not JSON: absent and damaged), faster.
// Bytes that are not well-formed UTF-8 are first replaced as
// withIllFormedUtf8Replaced does (recordfields.h), which counts as damage.
Decoded<std::vector<ScaleRecord>> decodeScaleListText(std::string_view text);
Decoded<std::vector<RoutineRecord>> decodeRoutineListText(std::string_view text);
Decoded<std::vector<int>> decodeRoutineUsage(const nlohmann::json& j);
Decoded<CustomRange> decodeCustomRange(const nlohmann::json& j);

// The file's JSON; absent when missing. A file that is there but not valid
// JSON is kept as NAME.corrupt and counts as absent.
std::optional<nlohmann::json> loadStoredJson(JsonStore& store, const std::string& file);

// A list file read and decoded, nothing written: absent when the file is
// missing. Safe on a worker thread while the main thread works on other files.
std::optional<Decoded<std::vector<ScaleRecord>>> readScaleList(const JsonStore& store, const std::string& file);
std::optional<Decoded<std::vector<RoutineRecord>>> readRoutineList(const JsonStore& store, const std::string& file);
// Hands the heap that a large decode freed back to the system. Called by a
// worker thread when its decode is done: otherwise the scratch memory of the
// decoder stays with that thread's allocator arena for the rest of the run.
void releaseDecoderScratch();

// What the checked loads do with such a decoded list on the main thread: a
// damaged file is kept beside it (NAME.corrupt); `exact` and `dropped`, when
// given, receive what Decoded says.
template <class T>
std::optional<T> settleDecoded(JsonStore& store, const std::string& file, Decoded<T> d, bool* exact = nullptr,
                               std::vector<std::size_t>* dropped = nullptr) {
  if (d.damaged) store.keepCorruptCopy(file);
  if (exact) *exact = d.exact;
  if (dropped) *dropped = std::move(d.dropped);
  return std::move(d.value);
}

// Checked loads: absent when the file is missing or unreadable as a whole.
// `exact`, when given, tells whether saving the result back unchanged would
// leave the file's value as it is (so start-up can skip rewriting it).
std::optional<std::vector<ScaleRecord>> loadScaleList(JsonStore& store, const std::string& file,
                                                      bool* exact = nullptr);
// `dropped`, when given, receives the places of the records left out.
std::optional<std::vector<RoutineRecord>> loadRoutineList(JsonStore& store, const std::string& file,
                                                          bool* exact = nullptr,
                                                          std::vector<std::size_t>* dropped = nullptr);
std::optional<std::vector<int>> loadRoutineUsage(JsonStore& store, bool* exact = nullptr);
std::optional<CustomRange> loadCustomRange(JsonStore& store);

bool saveScaleList(JsonStore& store, const std::string& file, std::span<const ScaleRecord> scales);
bool saveScaleList(JsonStore& store, const std::string& file, const std::vector<ScaleRecord>& scales);
bool saveRoutineList(JsonStore& store, const std::string& file, std::span<const RoutineRecord> routines);
bool saveRoutineList(JsonStore& store, const std::string& file, const std::vector<RoutineRecord>& routines);
bool saveRoutineUsage(JsonStore& store, const std::vector<int>& usage);
bool saveCustomRange(JsonStore& store, const CustomRange& range);

}  // namespace trillora
