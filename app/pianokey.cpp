/*
 * Plays a key counted from 1, so key 88 takes notes[87], after checking the range.
 */
#include "app/pianokey.h"

namespace trillora {

int playPianoKey(AppContext& ctx, int key, PlayOptions options) {
  const auto& notes = ctx.mydata.notesound;
  if (!ctx.sound || key < 1 || size_t(key) > notes.size()) return 0;
  return ctx.sound->play(notes[size_t(key - 1)], options);
}

}  // namespace trillora
