/*
 * Dumps the shared state as JSON, passes the singer on to the catalogue's functions and loads the
 * practice journal on demand. toJson fills one object field by field, with the list helpers
 * calling the toJson overload of each record. An absent optional leaves its key out instead of
 * writing null.
 */
#include "app/mydata.h"

namespace trillora {

namespace {
template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}
template <class List>
nlohmann::json listOf(const List& items) {
  // Made an array up front, so an empty list is written as [] and not as null.
  nlohmann::json a = nlohmann::json::array();
  for (auto& i : items) a.push_back(toJson(i));
  return a;
}
// The library's records as `routines` lists them: the hash belongs to the
// customroutines view only.
nlohmann::json routineListOf(std::span<const RoutineRecord> items) {
  nlohmann::json a = nlohmann::json::array();
  for (auto& r : items) {
    a.push_back(toJson(r));
    // Erases from the JSON copy just pushed; the record keeps its hash.
    a.back().erase("hash");
  }
  return a;
}
}  // namespace

void generatepresets(MyData& d, JsonStore& store) {
  // The pointer leads into d's own optional, and is null without a profile.
  generatepresets(d, store, d.singerdata ? &*d.singerdata : nullptr);
}

void settleLibraries(MyData& d, JsonStore& store) {
  settleLibraries(d, store, d.singerdata ? &*d.singerdata : nullptr);
}

const VoiceType& singerVoiceType(const MyData& d) {
  return singerVoiceType(d, d.singerdata ? &*d.singerdata : nullptr);
}

nlohmann::json toJson(const MyData& d) {
  nlohmann::json j;
  j["appVersion"] = d.appVersion;
  j["saveFormat"] = d.saveFormat;
  if (d.singerdata) j["singerdata"] = toJson(*d.singerdata);
  // A marker string stands for true; when the flag is false the key is missing.
  if (d.showwhatsnew) j["showwhatsnew"] = "notnil";
  j["allscales"] = listOf(d.scalelibrary.allscales());
  if (auto custom = d.scalelibrary.customscales()) j["customscales"] = listOf(*custom);
  j["voicetypes"] = listOf(d.voicetypes);
  j["sounds"] = d.sounds;
  j["soundhelp"] = d.soundhelp;
  j["notesound"] = d.notesound.size();  // sample handles: only how many there are
  j["verbosenotes"] = d.verbosenotes;
  j["notenames"] = d.notenames;
  j["tempolist"] = d.tempolist;
  if (d.customrange) j["customrange"] = toJson(*d.customrange);
  j["routines"] = routineListOf(d.routinelibrary.routines());
  if (auto custom = d.routinelibrary.customroutines()) j["customroutines"] = listOf(*custom);
  j["routineusage"] = d.routinelibrary.routineusage();
  putOptional(j, "restorescaleindex", d.restorescaleindex);
  putOptional(j, "restoretempoindex", d.restoretempoindex);
  putOptional(j, "restorenoteindex", d.restorenoteindex);
  return j;
}

PracticeLog& practiceJournal(MyData& d, JsonStore& store) {
  // Only the first call reads the store; later ones return the same object, which lives inside d.
  if (!d.practicelog) {
    d.practicelog.emplace();
    d.practicelog->load(store);
  }
  return *d.practicelog;
}

}  // namespace trillora
