// Writes a returning singer's documents with a library of custom scales and
// routines (half the routines without a hash, as an older version stored
// them), for the start-up measurements of the real window:
//   trillora-bench-library DIR SCALES ROUTINES
#include <cstdio>
#include <cstdlib>

#include "library_fixture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR SCALES ROUTINES\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  trillora::bench::fillWithASingersWork(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
  return 0;
}
