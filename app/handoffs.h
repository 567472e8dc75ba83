// The hand-offs between screens: what one screen gives another as it moves
// there, under the names the screens have always used. Each is an argument of
// the move (see app/scenenames.h and Screen::goTo), read by the screen that
// opens; nothing travels through mydata.
//
// Kept screens keep their arguments: a screen shown again by a plain move (the
// back key from a screen opened over it, such as the sound reference over the
// practice screen) goes on with the arguments of the last move that carried
// some. A screen may consume one of its own arguments (the scale picker clears
// `justcreatedascale` once it has swept to it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace trillora {

struct MyData;

// For screens opened without anything handed to them.
struct NoArgs {};

// The practice contract: the practice list and where in it to begin. The
// practice screen and its sequencer own a copy for the visit and move through
// it (start key, entry); the opener's copy is never touched again.
struct PracticeArgs {
  std::vector<PracticeEntry> scales;
  int whichscale = 1;            // from 1
  int startnote = 40;            // the start key of the first repetition
  double tempo = 500;            // milliseconds per step, unrounded
  std::optional<int> resetnote;  // free practice: the start key of every entry moved to
  std::optional<int> justcreatedaroutine;  // routine practice: the routine's position, for its counter
};

// The scale practice picker.
struct ScalePickerArgs {
  std::optional<int> justcreatedascale;  // the SCALE row to sweep to, ahead of everything
  std::optional<int> passscaleindex;     // the scale free practice was on when it ended
};

// The routine list.
struct RoutineListArgs {
  std::optional<int> justcreatedaroutine;  // the routine to show and scroll to
  std::optional<int> passroutineindex;     // the routine whose details to open
};

// The routine editor and the transposition screen.
struct RoutineEditArgs {
  std::optional<int> passroutineindex;  // the custom routine worked on; absent: a new routine
};

// The singer setup.
struct SetupArgs {
  bool singmyrange = false;  // straight into the range test by singing (from the dashboard)
};

// The sound reference.
struct SoundRefArgs {
  std::optional<std::string> passtosoundref;  // absent: the general introduction
};

// The practice contract as the scale practice picker fills it: the whole
// scale library without sounds, the chosen scale, the start key fitted so the
// scale's top stays on the keyboard, every entry moved to starting on the
// chosen key.
PracticeArgs freePracticeArgs(const MyData& d, int whichscale, int chosenKey, double stepMs);
// As the routine list fills it for routine `n` (from 1): one entry per step,
// each with its scale, start key, tempo and sound; empty when n names no
// routine with steps.
std::optional<PracticeArgs> routinePracticeArgs(const MyData& d, int n);

}  // namespace trillora
