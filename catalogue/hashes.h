// The identities of scales and routines: MD5 digests (32 lowercase hex
// digits) of texts formed by fixed rules, so a scale or routine is the same
// one on every device and in every stored file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"

namespace trillora {

// MD5 of the bytes, as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// A pattern's values as decimal integers run together: {7,-1,5} -> "7-15".
std::string patternDigits(const std::vector<int>& pattern);

// A preset's hash depends only on its pattern: MD5 of "preset" + digits.
std::string presetScaleHash(const std::vector<int>& pattern);
// A custom scale's hash, made once when it is created: MD5 of its saved
// (lower-case) name followed by the digits. Never recomputed afterwards.
std::string customScaleHash(std::string_view savedName, const std::vector<int>& pattern);
// A routine's hash: MD5 of its name followed, step by step, by the scale's
// hash, the tempo, the start key and the sound. Every editor calls this
// after changing a custom routine.
std::string routineHash(const RoutineRecord& r);

}  // namespace trillora
