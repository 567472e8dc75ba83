// What the app may know about the device it runs on.
//
// The identifier is ours, not the hardware's: a random version-4 UUID drawn
// from a CSPRNG on the first run and kept in a small file of the documents
// directory, so it stays the same for one installation, changes on a fresh
// install, and tells nothing about the machine.
#pragma once

#include <filesystem>
#include <string>

namespace trillora {

struct DeviceFacts {
  std::string identifier;    // stable per installation
  std::string platformName;  // "Android", "iPhone OS", "Linux", "Windows", "Mac OS X", …
  std::string targetStore;   // the store the build is made for ("apple", "google", "amazon"), or ""
  bool simulator = false;    // running in a desktop simulator of a phone
  int androidApiLevel = 0;   // 0 when the platform reports none
};

// The file in the documents directory that keeps the identifier.
inline constexpr const char* kDeviceIdFile = ".deviceid";

// A fresh random UUID (lowercase, 8-4-4-4-12 hexadecimal digits).
std::string newDeviceId();
bool isDeviceId(const std::string& text);
// Reads the identifier kept in file; when it is missing or damaged, makes a
// new one and saves it (atomically). If it cannot be saved, the new one is
// still returned and lasts for this run.
std::string loadOrCreateDeviceId(const std::filesystem::path& file);

// The platform's name as the app knows it, from SDL's own ("iOS" reads as
// "iPhone OS", the name the app's files rules use).
std::string platformNameFromSdl(const std::string& sdlPlatform);

}  // namespace trillora
