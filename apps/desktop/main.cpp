// vantorel-desktop: the desktop program.
#include <malloc.h>

#include "apps/desktop/run/allocator.hpp"
#include "apps/desktop/run/page_painting.hpp"
#include "apps/desktop/run/run.hpp"

int main(int argc, char** argv) {
  vantorel::apps::desktop::run::start_on_system_allocator(argv);
  vantorel::apps::desktop::run::paint_page_on_one_thread();
  // glibc raises its thresholds for handing memory back with each large
  // block freed, so what a peer's huge control line made the program hold
  // would stay with it after the peer left. Fixed thresholds hand it back:
  // blocks from 4 MiB are mapped on their own, and a heap top beyond 16 MiB
  // is trimmed when freed.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
  // Left to itself glibc gives each thread that allocates an arena of its
  // own, up to eight per processor, and every regeneration worker's arena
  // keeps the pages its few lasting blocks sit on among the freed ones: a
  // long session's resting size came to twice what it held. Eight arenas
  // for all threads keep those blocks closer together, and regeneration
  // runs no slower with them.
  ::mallopt(M_ARENA_MAX, 8);
  return vantorel::apps::desktop::run::run(argc, argv);
}
