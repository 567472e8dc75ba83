// The JSON table store: every stored file of the documents directory is saved
// and loaded through it. Saves are atomic (a temporary file in the same folder,
// flushed and fsynced, renamed over the old one, the folder fsynced), so a
// crash at any moment leaves the old file or the new one, never a torn one.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trillora {

// Arrays and objects nest at most this deep in a readable file (ours nest
// three deep; a profile may carry a newer version's keys).
inline constexpr int kMaxJsonDepth = 64;

// Decodes a stored file's text: absent when it is not valid JSON or nests
// deeper than any file of ours (so a crafted file cannot exhaust the stack).
std::optional<nlohmann::json> parseJsonText(std::string_view text);

class JsonStore {
 public:
  // Receives {"ev":"save","file":NAME} and {"ev":"delete","file":NAME}.
  using Log = std::function<void(const nlohmann::json&)>;

  explicit JsonStore(std::filesystem::path documentsDir, Log log = {});

  // Writes the JSON text of value to the named file, replacing it whole.
  bool save(const std::string& name, const nlohmann::json& value);
  // For a file just loaded whose value a save would leave as it is: counts
  // (and logs) as the save without rewriting the file. False when missing.
  bool confirmSaved(const std::string& name);
  // The decoded file; absent when missing, unreadable or not valid JSON.
  std::optional<nlohmann::json> load(const std::string& name) const;
  // The file's bytes as they are; absent when missing or unreadable.
  std::optional<std::string> readText(const std::string& name) const;
  // Deletes the file; a missing file is no error.
  bool remove(const std::string& name);
  bool exists(const std::string& name) const;

  // Plain text files (the sharing center's received collections).
  bool writeText(const std::string& name, const std::string& text);
  // The file's lines without their line ends; absent when it cannot be read.
  std::optional<std::vector<std::string>> readLines(const std::string& name) const;

  // Keeps the file's bytes beside it as NAME.corrupt before anything can
  // replace it. The first kept copy is never overwritten by a later one: a
  // later, different damage is kept as NAME.corrupt2 and so on, up to
  // kMaxCorruptCopies copies; bytes already kept are not kept again.
  bool keepCorruptCopy(const std::string& name);
  static constexpr int kMaxCorruptCopies = 9;

  const std::filesystem::path& dir() const { return dir_; }

  // A name is one plain file of the documents directory: no folders, no
  // "." or "..", no NUL. Anything else is refused by every operation.
  static bool isPlainName(std::string_view name);

 private:
  bool writeAtomically(const std::string& name, std::string_view bytes);
  bool ensureDir();
  void logEvent(const char* ev, const std::string& name) const;

  std::filesystem::path dir_;
  Log log_;
};

}  // namespace trillora
