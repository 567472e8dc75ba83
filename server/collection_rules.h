// What a collection must look like before the service keeps it: the app's
// name rule and the shapes of the scale and routine records it will import.
#pragma once

#include <cstddef>
#include <string_view>

namespace trillora {

struct CollectionLimits {
  std::size_t maxRecords = 100;  // per list: scales, and routines
  std::size_t maxSteps = 100;    // steps of one routine
  std::size_t maxPattern = 50;   // entries of one scale pattern
};

// 1 to 20 bytes, each an ASCII letter or digit, white space, or one of
// ! . , ' ( ) - _ @ & : / #
bool followsNameRule(std::string_view name);

// The tempos a routine step may carry: 100 to 600 beats per minute in steps of 20.
bool isListedTempo(long long tempo);
// One of the 23 vocal sound names.
bool isVocalSound(std::string_view name);

enum class RecordsVerdict { Valid, Invalid, TooMany };

struct RecordsCheck {
  RecordsVerdict verdict = RecordsVerdict::Invalid;
  std::size_t records = 0;
  std::size_t parseEvents = 0;  // values the parser handed over: the work done, linear in the text
};

// An empty text holds no records. A text with more than maxRecords "{" (the
// app's own record count) is TooMany before it is parsed. Otherwise the text
// must be a JSON list of records with exactly the record's keys, each once:
//  scale:   name, hash (32 lowercase hex digits), pattern (1..maxPattern whole
//           numbers from -1 to 87: an offset beyond 87 fits on no key)
//  routine: name, hash, and scales, tempos, startnotes, sounds of one equal,
//           non-zero length (hashes, listed tempos, keys 1..88, sound names)
RecordsCheck checkScalesText(std::string_view text, const CollectionLimits& limits);
RecordsCheck checkRoutinesText(std::string_view text, const CollectionLimits& limits);

}  // namespace trillora
