// The training catalogue in one include: key names and tempos, voice types and
// vocal sounds, the scale and routine libraries, their hashes and stored files.
#pragma once

#include "catalogue/hashes.h"
#include "catalogue/jsonstore.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"
#include "catalogue/routines.h"
#include "catalogue/scales.h"
#include "catalogue/storedfiles.h"
#include "catalogue/voices.h"
