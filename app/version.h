// The app's version and the save format of its stored files.
#pragma once

namespace trillora {

inline constexpr const char* kAppVersion = "2.1.0";
inline constexpr const char* kSaveFormat = "1.4";

}  // namespace trillora
