// The piano's keys, as every screen that plays one sounds it: key 1 (A0) to
// 88 (C8), each its own sample in mydata's notesound.
#pragma once

#include "app/context.h"
#include "platform/audio/sound.h"

namespace trillora {

// Plays `key`'s sample on a free channel (earlier notes ring on); nothing
// without sound or for a key off the keyboard. The channel played on, or 0.
int playPianoKey(AppContext& ctx, int key, PlayOptions options = {});

}  // namespace trillora
