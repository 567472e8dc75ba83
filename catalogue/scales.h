// The scale library: the 19 preset scales followed by the singer's custom
// scales (customscales.json). A scale is found by its hash, never its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"

namespace trillora {

struct MyData;

// The presets in library order, each with its preset hash.
const std::vector<ScaleRecord>& presetScales();
// The preset of that name, or nullptr.
const ScaleRecord* presetScaleNamed(std::string_view name);

// Replaces every byte that is not an ASCII letter or digit, white space or
// one of ! . , ' ( ) - _ @ & : / # by a blank; the length never changes.
std::string cleanName(std::string_view name);

// At start-up, the scale library: the presets, then the stored custom scales with cleaned
// names (their stored hashes unchanged), saved back when the file existed.
void buildScaleLibrary(MyData& d, JsonStore& store);

// Number of presets: allscales less customscales.
int presetScaleCount(const MyData& d);
// 1-based position in allscales of the first scale with this hash; 1 (the
// first preset) when none has it.
int scaleIndexByHash(const MyData& d, std::string_view hash);

// Appends a custom scale to customscales (made when absent) and allscales,
// and saves customscales.json. The new scale is entry allscales.size().
// False when the file could not be saved (the scale stays for this run).
bool addCustomScale(MyData& d, JsonStore& store, ScaleRecord scale);
// Removes the custom scale at 1-based allscales position `allscalesIndex`
// from both lists and saves customscales.json (an empty list when the last
// one goes). False for a preset or out-of-range position, or a failed save.
bool removeCustomScale(MyData& d, JsonStore& store, int allscalesIndex);

}  // namespace trillora
