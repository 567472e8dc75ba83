/*
 * Picks the content folder by testing where manifest.json exists, the build layout before the
 * installed one.
 */
#include "app/assetsdir.h"

#include <system_error>

namespace trillora {

std::filesystem::path findAssetsDir(const std::filesystem::path& binaryDir) {
  // For /usr/bin this is /usr, giving /usr/assets, then /usr/share/trillora.
  const std::filesystem::path prefix = binaryDir.parent_path();
  const std::filesystem::path built = prefix / "assets";
  const std::filesystem::path installed = prefix / "share" / "trillora";
  for (const auto& candidate : {built, installed}) {
    // With an error code, a folder that can't be read counts as no match instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate / "manifest.json", ec)) return candidate;
  }
  return built;
}

}  // namespace trillora
