/*
 * Fills the catalogue's tables and runs the two libraries through a begin and a settle stage.
 * beginLoadingLibraries starts the loads, and settleLibraries later takes the results.
 * generatepresets ties the parts together: the stored custom range becomes a voice type, and the
 * routines are then built for the singer's voice type.
 */
#include "catalogue/catalogue.h"

namespace trillora {

void buildVoiceAndSoundTables(Catalogue& c) {
  c.voicetypes = presetVoiceTypes();
  c.sounds = vocalSounds();
  c.soundhelp = vocalSoundHelp();
}

void buildNoteTables(Catalogue& c) {
  c.verbosenotes.clear();
  c.notenames.clear();
  c.verbosenotes.reserve(kHighestKey);
  c.notenames.reserve(kHighestKey);
  // Runs downwards so that index 0 names the highest key and key k sits at index kHighestKey - k.
  for (int key = kHighestKey; key >= kLowestKey; --key) {
    c.verbosenotes.push_back(verboseNoteName(key));
    c.notenames.push_back(shortNoteName(key));
  }
  c.tempolist = makeTempoList();
}

void generatepresets(Catalogue& c, JsonStore& store, const SingerProfile* singer) {
  // The seventh voice type exists only while a custom range is stored.
  const auto& presetTypes = presetVoiceTypes();
  // Cuts the list back to the presets, so a repeated call replaces the custom type instead of
  // adding another.
  if (c.voicetypes.size() != presetTypes.size()) c.voicetypes = presetTypes;
  c.customrange = loadCustomRange(store);
  if (c.customrange) {
    const std::string gender = singer ? singer->gender : std::string();
    c.voicetypes.push_back({c.customrange->name, c.customrange->lownote, c.customrange->highnote, gender});
  }
  // Comes last, because the voice type is picked from the list completed above.
  c.routinelibrary.generatepresets(store, singerVoiceType(c, singer));
}

void beginLoadingLibraries(Catalogue& c, const JsonStore& store, bool routinesToo) {
  c.scalelibrary.beginLoad(store);
  if (routinesToo) c.routinelibrary.beginLoad(store);
}

void settleLibraries(Catalogue& c, JsonStore& store, const SingerProfile* singer) {
  c.scalelibrary.settle(store);
  if (c.routinelibrary.loading()) generatepresets(c, store, singer);
}

const VoiceType& singerVoiceType(const Catalogue& c, const SingerProfile* singer) {
  return singerVoiceType(c.voicetypes, singer);
}

}  // namespace trillora
