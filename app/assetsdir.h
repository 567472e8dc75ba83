// Where the app's generated content (sounds, pictures, fonts) lives: beside a
// build folder's binaries or under the install prefix.
#pragma once

#include <filesystem>

namespace trillora {

// binaryDir is the folder holding the executable. Looks in
// <binaryDir>/../assets (a build folder) and then <binaryDir>/../share/trillora
// (an installed app) for the content's manifest.json; when neither has one the
// build folder's path is returned, so that a missing content shows where it
// was expected.
std::filesystem::path findAssetsDir(const std::filesystem::path& binaryDir);

}  // namespace trillora
