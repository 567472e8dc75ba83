/*
 * Keeps the settings in a map whose keys are fixed by the built-in defaults: the constructor fills
 * it, and loadFile and set only replace values of keys already there. The later call wins, so a
 * file has to be loaded before single pairs that should override it.
 */
#include "app/settings.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/settings_defaults.h"  // generated from app/settings.json

namespace trillora {

namespace {
// The addresses the app appends its paths to ("/terms", "/vidscales/"): a
// trailing slash in the setting would double the slash in every link.
std::string normalised(const std::string& key, std::string value) {
  if (key == "website" || key == "tweethost" || key == "sharehost")
    while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}
}  // namespace

Settings::Settings() {
  // With exceptions off, text that fails to parse gives a discarded value, which is_object
  // rejects.
  auto j = nlohmann::json::parse(kSettingsDefaultsJson, nullptr, false);
  if (j.is_object())
    for (auto& [k, v] : j.items())
      if (v.is_string()) values_[k] = v.get<std::string>();
}

bool Settings::loadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return false;
  for (auto& [k, v] : j.items())
    if (v.is_string() && values_.count(k)) values_[k] = normalised(k, v.get<std::string>());
  return true;
}

bool Settings::set(const std::string& kv) {
  auto eq = kv.find('=');
  // Only the first '=' splits, so "key=a=b" gives "a=b"; "key=" stores an empty text.
  if (eq == std::string::npos || eq == 0) return false;
  std::string key = kv.substr(0, eq);
  if (!values_.count(key)) return false;
  values_[key] = normalised(key, kv.substr(eq + 1));
  return true;
}

std::string Settings::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

std::string Settings::websiteDomain() const {
  std::string rest = get("website");
  if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  // A port stays in the result: "host:80/x" gives "host:80".
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace trillora
