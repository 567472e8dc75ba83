#include "app/mydata.h"

namespace trillora {

namespace {
template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}
template <class T>
nlohmann::json listOf(const std::vector<T>& items) {
  nlohmann::json a = nlohmann::json::array();
  for (auto& i : items) a.push_back(toJson(i));
  return a;
}
}  // namespace

nlohmann::json toJson(const MyData& d) {
  nlohmann::json j;
  j["appVersion"] = d.appVersion;
  j["saveFormat"] = d.saveFormat;
  if (d.singerdata) j["singerdata"] = toJson(*d.singerdata);
  if (d.showwhatsnew) j["showwhatsnew"] = "notnil";
  j["allscales"] = listOf(d.allscales);
  if (d.customscales) j["customscales"] = listOf(*d.customscales);
  j["voicetypes"] = listOf(d.voicetypes);
  j["sounds"] = d.sounds;
  j["soundhelp"] = d.soundhelp;
  j["notesound"] = d.notesound.size();  // sample handles: only how many there are
  j["verbosenotes"] = d.verbosenotes;
  j["notenames"] = d.notenames;
  j["tempolist"] = d.tempolist;
  if (d.customrange) j["customrange"] = toJson(*d.customrange);
  j["routines"] = listOf(d.routines);
  if (d.customroutines) j["customroutines"] = listOf(*d.customroutines);
  j["routineusage"] = d.routineusage;
  putOptional(j, "passscaleindex", d.passscaleindex);
  putOptional(j, "restoretempoindex", d.restoretempoindex);
  putOptional(j, "restorenoteindex", d.restorenoteindex);
  if (d.madechanges) j["madechanges"] = "notnil";
  if (d.suspendkeyevent) j["suspendkeyevent"] = "notnil";
  return j;
}

}  // namespace trillora
