// Writes the content manifest: every file under the assets folder with its
// kind and size or length. The file is rewritten only when it changes, so
// whatever depends on it is not rebuilt for nothing.
//
// Usage: make_manifest ASSETS_DIR MANIFEST_NAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "asset_info.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_manifest ASSETS_DIR MANIFEST_NAME\n");
    return 2;
  }
  const std::filesystem::path root = argv[1], name = argv[2];
  std::filesystem::create_directories(root);
  const std::string text = trillora::content::buildManifest(root, name).dump(1) + "\n";
  const auto path = root / name;
  std::ifstream old(path, std::ios::binary);
  if (old && std::string(std::istreambuf_iterator<char>(old), {}) == text) return 0;
  old.close();
  const auto temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, path);
  return 0;
}
