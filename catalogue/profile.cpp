/*
 * Loads and saves the singer profile through the JSON store; when decoding reports damage, the
 * file is copied aside before the decoded result, present or absent, is returned.
 */
#include "catalogue/profile.h"

#include "catalogue/storedfiles.h"

namespace trillora {

std::optional<SingerProfile> loadSingerdata(JsonStore& store, std::string_view currentFormat) {
  auto j = loadStoredJson(store, kSingerdataFile);
  if (!j) return std::nullopt;
  auto decoded = decodeProfile(*j, currentFormat);
  if (decoded.damaged) store.keepCorruptCopy(kSingerdataFile);
  return std::move(decoded.value);
}

bool saveSingerdata(JsonStore& store, const SingerProfile& profile) {
  return store.save(kSingerdataFile, toJson(profile));
}

}  // namespace trillora
