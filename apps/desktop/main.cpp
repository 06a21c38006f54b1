// vantorel-desktop: the desktop program.
#include <malloc.h>

#include "apps/desktop/run/run.hpp"

int main(int argc, char** argv) {
  // glibc raises its thresholds for handing memory back with each large
  // block freed, so what a peer's huge control line made the program hold
  // would stay with it after the peer left. Fixed thresholds hand it back:
  // blocks from 4 MiB are mapped on their own, and a heap top beyond 16 MiB
  // is trimmed when freed.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
  return vantorel::apps::desktop::run::run(argc, argv);
}
