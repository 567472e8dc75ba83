// What the app leaves to settings: the product web site, the share service's
// address, the support mail, the target store, the footer text and the social
// networks' link hosts; and `livepitch`, "on" or "off" to start every
// practice listening or not whatever the profile says (empty: the profile
// decides). Defaults come from app/settings.json (built in), a
// settings file can override them, and `--set key=value` overrides both.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace trillora {

class Settings {
 public:
  Settings();  // the built-in defaults
  // Reads a JSON object of texts; false (and nothing changed) when it is unreadable.
  bool loadFile(const std::string& path);
  // "key=value"; false for a malformed pair or an unknown key.
  bool set(const std::string& keyValue);
  std::string get(const std::string& key) const;
  const std::map<std::string, std::string>& all() const { return values_; }
  // The web site's host: "https://trillora.example/x" → "trillora.example".
  std::string websiteDomain() const;

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace trillora
