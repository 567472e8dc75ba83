// The singer profile in singerdata.json.
#pragma once

#include <optional>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"

namespace trillora {

// The stored profile; absent when the file is missing or unreadable, or when
// a profile of `currentFormat` has a `voice` outside 1..7 or a `gender`
// neither "male" nor "female" (one of another format only has to be an
// object). A damaged file is kept as singerdata.json.corrupt before anything
// replaces it.
std::optional<SingerProfile> loadSingerdata(JsonStore& store, std::string_view currentFormat = kCurrentSaveFormat);
bool saveSingerdata(JsonStore& store, const SingerProfile& profile);

}  // namespace trillora
