// The scale library: the 19 preset scales followed by the singer's custom
// scales (customscales.json). A scale is found by its hash, never its place.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"
#include "catalogue/storedfiles.h"

namespace trillora {

// The presets in library order, each with its preset hash.
const std::vector<ScaleRecord>& presetScales();
// The preset of that name, or nullptr.
const ScaleRecord* presetScaleNamed(std::string_view name);

// Replaces every byte that is not an ASCII letter or digit, white space or
// one of ! . , ' ( ) - _ @ & : / # by a blank; the length never changes.
std::string cleanName(std::string_view name);

// The start key a scale is played from when the singer chose `key`: lowered
// so that the scale's top note stays on the keyboard (never below key 1).
int fittedStartKey(int key, const std::vector<int>& pattern);

// `allscales` is the presets then the custom scales; `customscales` is that
// tail, or absent while no customscales.json exists. Each record is held
// once, so the two can never drift apart. Positions count from 1.
class ScaleLibrary {
 public:
  ScaleLibrary();  // the presets only, customscales absent

  // Start-up: the presets, then the stored custom scales with cleaned names
  // (their stored hashes unchanged), saved back when the file existed.
  void load(JsonStore& store);
  // The same in two halves, so that the first frame need not wait for a
  // large library: beginLoad has a worker thread read and decode the file,
  // clean the names, keep a damaged original beside it and save the list
  // back; settle takes the result on the main thread (waiting for the worker
  // if it is not done). Until then the library holds the presets only, and
  // nothing else may write customscales.json.
  void beginLoad(const JsonStore& store);
  bool loading() const { return pending_ != nullptr; }
  void settle(JsonStore& store);

  const std::vector<ScaleRecord>& allscales() const { return all_; }
  std::optional<std::span<const ScaleRecord>> customscales() const;
  // Number of presets: allscales less customscales.
  int presetCount() const { return presets_; }
  int size() const { return static_cast<int>(all_.size()); }
  bool isCustom(int index) const { return index > presets_ && index <= size(); }
  // allscales entry `index`; an index outside the library gives the first preset.
  const ScaleRecord& at(int index) const;

  // 1-based position in allscales of the first scale with this hash; 1 (the
  // first preset) when none has it.
  int indexByHash(std::string_view hash) const;
  // Whether a custom scale has this hash (the sharing center's duplicate check).
  bool hasCustomHash(std::string_view hash) const;

  // Appends a custom scale (customscales is made when absent) and saves
  // customscales.json. The new scale is entry size(). False when the file
  // could not be saved (the scale stays for this run).
  bool add(JsonStore& store, ScaleRecord scale);
  // Removes the custom scale at allscales position `index` and saves
  // customscales.json (an empty list when the last one goes). False for a
  // preset or out-of-range position, or a failed save.
  bool remove(JsonStore& store, int index);

 private:
  // What reading customscales.json made of it (no list: no usable file).
  struct Stored {
    std::optional<std::vector<ScaleRecord>> scales;
    bool saved = false;  // the file holds the list as read (saved back if it had to be)
  };
  static Stored readStored(JsonStore& files);
  void take(JsonStore& store, Stored stored);
  bool save(JsonStore& store) const;

  std::vector<ScaleRecord> all_;
  int presets_ = 0;
  bool customFile_ = false;  // customscales is present
  std::shared_ptr<std::future<Stored>> pending_;
};

}  // namespace trillora
