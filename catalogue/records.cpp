// JSON forms of the stored records. Loading is strict about shapes and types:
// the files are written by this app, so anything else is damage, and a record
// that could make a screen index outside the keyboard never gets through.
#include "catalogue/records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "catalogue/recordfields.h"
#include "catalogue/voices.h"

namespace trillora {

using nlohmann::json;

namespace {

constexpr const char* kFlagSet = "notnil";

// A JSON integer (never a number with a fraction part) inside [lo, hi].
std::optional<int> wholeNumber(const json& v, std::int64_t lo, std::int64_t hi) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
    if (static_cast<std::int64_t>(u) < lo) return std::nullopt;
    return static_cast<int>(u);
  }
  const auto s = v.get<std::int64_t>();
  if (s < lo || s > hi) return std::nullopt;
  return static_cast<int>(s);
}

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

std::optional<std::string> text(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

const json* field(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Field checks shared by the scale and routine records.
std::optional<std::string> textField(const RecordFields& f, const char* key) {
  const Field* field = f.find(key);
  if (!field || field->list || field->scalar.kind != FieldScalar::Kind::Text) return std::nullopt;
  return field->scalar.text;
}

std::optional<std::vector<int>> wholeList(const RecordFields& f, const char* key, int lo, int hi) {
  const Field* field = f.find(key);
  if (!field || !field->list) return std::nullopt;
  std::vector<int> out;
  out.reserve(field->items.size());
  for (const auto& item : field->items) {
    if (item.kind != FieldScalar::Kind::Whole || item.whole < lo || item.whole > hi) return std::nullopt;
    out.push_back(static_cast<int>(item.whole));
  }
  return out;
}

template <class Accept>
std::optional<std::vector<std::string>> textList(const RecordFields& f, const char* key, Accept accept) {
  const Field* field = f.find(key);
  if (!field || !field->list) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(field->items.size());
  for (const auto& item : field->items) {
    if (item.kind != FieldScalar::Kind::Text || !accept(item.text)) return std::nullopt;
    out.push_back(item.text);
  }
  return out;
}

// The profile's help flags, in file order, with their member.
using FlagMember = bool SingerProfile::*;
constexpr std::array<std::pair<const char*, FlagMember>, 6> kHelpFlags{{
    {"splashhelp", &SingerProfile::splashhelp},
    {"routineshelp", &SingerProfile::routineshelp},
    {"scaleshelp", &SingerProfile::scaleshelp},
    {"createhelp", &SingerProfile::createhelp},
    {"createroutinehelp", &SingerProfile::createroutinehelp},
    {"swypehelp", &SingerProfile::swypehelp},
}};

constexpr std::array<const char*, 8> kProfileValueKeys{
    "voice", "gender", "seconds", "lowest", "highest", "saveformat", "appversion", "ratecount"};

bool isKnownProfileKey(const std::string& key) {
  for (const char* k : kProfileValueKeys)
    if (key == k) return true;
  for (const auto& [k, member] : kHelpFlags)
    if (key == k) return true;
  return false;
}

}  // namespace

bool isMd5Hex(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

int highestOffset(const std::vector<int>& pattern) {
  int top = 0;
  for (int v : pattern) top = std::max(top, v);
  return top;
}

// ---- singer profile ----

json toJson(const SingerProfile& p) {
  json j = json::object();
  // Unknown keys first, so a known field always wins over a stray copy.
  for (const auto& [key, value] : p.extra.items())
    if (!isKnownProfileKey(key)) j[key] = value;
  // A profile of another format may have neither; none is written for it.
  if (p.voice != 0) j["voice"] = p.voice;
  if (!p.gender.empty()) j["gender"] = p.gender;
  j["seconds"] = p.seconds;
  j["lowest"] = p.lowest;
  j["highest"] = p.highest;
  j["saveformat"] = p.saveformat;
  j["appversion"] = p.appversion;
  j["ratecount"] = p.ratecount;
  for (const auto& [key, member] : kHelpFlags)
    if (p.*member) j[key] = kFlagSet;
  return j;
}

std::optional<SingerProfile> profileFromJson(const json& j, bool* damaged, std::string_view currentFormat) {
  bool hurt = false;
  auto result = [&](std::optional<SingerProfile> p) {
    if (damaged) *damaged = hurt;
    return p;
  };
  if (!j.is_object()) {
    hurt = true;
    return result(std::nullopt);
  }
  SingerProfile p;
  const json* voice = field(j, "voice");
  const json* gender = field(j, "gender");
  auto v = voice ? wholeNumber(*voice, 1, 7) : std::nullopt;
  auto g = gender ? text(*gender) : std::nullopt;
  if (g && *g != "male" && *g != "female") g.reset();
  const json* format = field(j, "saveformat");
  const bool current = format && format->is_string() && format->get<std::string>() == currentFormat;
  if (current && (!v || !g)) {
    hurt = true;
    return result(std::nullopt);
  }
  // Another format's profile only carries its values over to the new one:
  // no voice is needed, and a bad one is damage like any other bad value.
  if ((voice && !v) || (gender && !g)) hurt = true;
  p.voice = v.value_or(0);
  p.gender = g.value_or("");

  // The other values: a missing key is the setup's default; a wrong one is
  // damage, replaced by that default.
  auto number = [&](const char* key, int& out, std::int64_t lo, std::int64_t hi) {
    const json* f = field(j, key);
    if (!f) return;
    if (auto n = wholeNumber(*f, lo, hi)) out = *n;
    else hurt = true;
  };
  auto string = [&](const char* key, std::string& out) {
    const json* f = field(j, key);
    if (!f) return;
    if (auto s = text(*f)) out = std::move(*s);
    else hurt = true;
  };
  number("seconds", p.seconds, 0, kIntMax);
  number("lowest", p.lowest, 0, kHighestKey);
  number("highest", p.highest, 0, kHighestKey);
  number("ratecount", p.ratecount, -1, kIntMax);
  string("saveformat", p.saveformat);
  string("appversion", p.appversion);
  // A flag is set by any value ("notnil" is what we write); null and false
  // read as absent.
  for (const auto& [key, member] : kHelpFlags) {
    const json* f = field(j, key);
    p.*member = f && !f->is_null() && *f != false;
  }
  for (const auto& [key, value] : j.items())
    if (!isKnownProfileKey(key)) p.extra[key] = value;
  return result(std::move(p));
}

// ---- the microphone settings ----

bool livePitchOn(const SingerProfile& p) {
  const auto it = p.extra.is_object() ? p.extra.find("livepitch") : p.extra.end();
  return it != p.extra.end() && *it == "on";
}

void setLivePitch(SingerProfile& p, bool on) {
  if (!p.extra.is_object()) p.extra = json::object();
  if (on) p.extra["livepitch"] = "on";
  else p.extra.erase("livepitch");
}

std::optional<int> micDelayMs(const SingerProfile& p) {
  if (!p.extra.is_object()) return std::nullopt;
  const auto it = p.extra.find("micdelay");
  if (it == p.extra.end()) return std::nullopt;
  return wholeNumber(*it, 0, kMaxMicDelayMs);
}

void setMicDelayMs(SingerProfile& p, int ms) {
  if (!p.extra.is_object()) p.extra = json::object();
  p.extra["micdelay"] = std::clamp(ms, 0, kMaxMicDelayMs);
}

// ---- scales ----

// The unknown keys first, so a known field always wins over a stray copy.
json withExtra(const json& extra) { return extra.is_object() ? extra : json::object(); }

json toJson(const ScaleRecord& s) {
  json j = withExtra(s.extra);
  j["name"] = s.name;
  j["pattern"] = s.pattern;
  j["hash"] = s.hash;
  return j;
}

std::optional<ScaleRecord> scaleFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  return scaleFromFields(fieldsOf(j, kScaleKeys));
}

std::optional<ScaleRecord> scaleFromFields(const RecordFields& f, RecordNotes*) {
  auto name = textField(f, "name");
  auto hash = textField(f, "hash");
  auto pattern = wholeList(f, "pattern", kHeldStep, kMaxOffset);
  // A pattern of held steps only is kept: it shows no dots and sounds nothing.
  if (!name || !hash || !isMd5Hex(*hash) || !pattern || pattern->empty()) return std::nullopt;
  return ScaleRecord{std::move(*name), std::move(*pattern), std::move(*hash), f.extra};
}

// ---- routines ----

json toJson(const RoutineRecord& r) {
  json j = withExtra(r.extra);
  j["name"] = r.name;
  j["scales"] = r.scales;
  j["tempos"] = r.tempos;
  j["startnotes"] = r.startnotes;
  j["sounds"] = r.sounds;
  if (r.hash) j["hash"] = *r.hash;
  return j;
}

std::optional<RoutineRecord> routineFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  return routineFromFields(fieldsOf(j, kRoutineKeys));
}

namespace {

// A stored routine hash as the library keeps it: absent when there is none
// to keep (start-up then makes one from the content), lower case otherwise.
// Null and "" mean none; a hash in capitals is the same digest. Anything
// else is no digest at all: the routine is kept and hashed anew, and its
// file counts as damaged so the original survives.
std::optional<std::string> storedRoutineHash(const Field* hash, RecordNotes* notes) {
  if (!hash) return std::nullopt;
  auto note = [&](bool damaged) {
    if (!notes) return;
    notes->changed = true;
    if (damaged) notes->damaged = true;
  };
  const bool text = !hash->list && hash->scalar.kind == FieldScalar::Kind::Text;
  const bool null = !hash->list && hash->scalar.kind == FieldScalar::Kind::Null;
  if (null || (text && hash->scalar.text.empty())) {
    note(false);
    return std::nullopt;
  }
  if (!text) {
    note(true);
    return std::nullopt;
  }
  std::string lower = hash->scalar.text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  if (!isMd5Hex(lower)) {
    note(true);
    return std::nullopt;
  }
  if (lower != hash->scalar.text) note(false);
  return lower;
}

}  // namespace

std::optional<RoutineRecord> routineFromFields(const RecordFields& f, RecordNotes* notes) {
  auto name = textField(f, "name");
  auto scales = textList(f, "scales", [](const std::string&) { return true; });
  auto tempos = wholeList(f, "tempos", kMinTempo, kMaxTempo);
  auto startnotes = wholeList(f, "startnotes", kLowestKey, kHighestKey);
  // Any sound name is kept; one outside the vocal sounds plays nothing (the
  // sample paths are built from the known names only).
  auto sounds = textList(f, "sounds", [](const std::string&) { return true; });
  if (!name || !scales || !tempos || !startnotes || !sounds) return std::nullopt;
  const auto steps = scales->size();
  if (steps == 0 || tempos->size() != steps || startnotes->size() != steps || sounds->size() != steps)
    return std::nullopt;
  RecordNotes hashNotes;
  auto hash = storedRoutineHash(f.find("hash"), &hashNotes);
  if (notes) *notes = hashNotes;
  return RoutineRecord{std::move(*name),  std::move(*scales), std::move(*tempos), std::move(*startnotes),
                       std::move(*sounds), std::move(hash),    f.extra};
}

// ---- custom range ----

json toJson(const CustomRange& c) {
  return json{{"name", c.name}, {"lownote", c.lownote}, {"highnote", c.highnote}};
}

std::optional<CustomRange> customRangeFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const json* name = field(j, "name");
  const json* low = field(j, "lownote");
  const json* high = field(j, "highnote");
  if (!name || !low || !high) return std::nullopt;
  auto n = text(*name);
  auto l = wholeNumber(*low, kLowestKey, kMaxCustomLownote);
  auto h = wholeNumber(*high, kLowestKey, kHighestKey);
  // The routines are laid out for a range of exactly 31 half steps.
  if (!n || n->empty() || !l || !h || *h != *l + kRangeSpan) return std::nullopt;
  return CustomRange{std::move(*n), *l, *h};
}

// ---- shown-only records ----

json toJson(const VoiceType& v) {
  return json{{"name", v.name}, {"lownote", v.lownote}, {"highnote", v.highnote}, {"gender", v.gender}};
}

json toJson(const PracticeEntry& e) {
  json j{{"name", e.name}, {"pattern", e.pattern}};
  if (e.hash) j["hash"] = *e.hash;
  if (e.startnote) j["startnote"] = *e.startnote;
  if (e.tempo) j["tempo"] = *e.tempo;
  if (e.sound) j["sound"] = *e.sound;
  return j;
}

}  // namespace trillora
