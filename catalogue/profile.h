// The singer profile in singerdata.json.
#pragma once

#include <optional>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"

namespace trillora {

// The stored profile; absent when the file is missing or unreadable, or when
// its `voice` is outside 1..7 or its `gender` neither "male" nor "female".
// A damaged file is kept as singerdata.json.corrupt before anything replaces it.
std::optional<SingerProfile> loadSingerdata(JsonStore& store);
bool saveSingerdata(JsonStore& store, const SingerProfile& profile);

}  // namespace trillora
