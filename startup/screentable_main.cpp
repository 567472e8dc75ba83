// Prints screens/README.md as the screen table makes it.
#include <cstdio>

#include "startup/screentable.h"

int main() {
  std::fputs(trillora::screenTableMarkdown().c_str(), stdout);
  return 0;
}
