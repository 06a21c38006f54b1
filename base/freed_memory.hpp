#pragma once
// Giving freed memory back to the system. glibc keeps what the program
// frees for reuse: in its heaps, and in the arena of each worker thread that
// allocated it, and blocks above its mmap threshold too once that threshold
// has risen (it grows with every large block freed). A step that freed
// hundreds of megabytes over the workers' arenas so leaves the process that
// much larger until glibc is asked to hand the free pages back; asking walks
// every arena's free memory, 10-110 ms for a heap of hundreds of megabytes.
//
// The one rule: ask right after a step that freed far more than the walk
// costs, and only then. What a step freed is told in one of three ways:
// - kBlock: one block of `bytes` (a line read, a message's share); worth it
//   from kFreedBlockBytes, where blocks are past glibc's first mmap
//   threshold and, once it has risen, stay in the heap.
// - kText: a text of `bytes` with the value trees and copies it was read
//   through or written from, several times its size; worth it from
//   kFreedTextBytes of text. Smaller texts, which most documents and answers
//   are, would pay the walk for little.
// - kWorkersScratch: a regeneration's, an import's or a measurement's
//   scratch over every worker's arena, or the models a close let go: always
//   worth it.
#include <cstddef>

namespace vantorel::base {

enum class Freed { kBlock, kText, kWorkersScratch };

inline constexpr std::size_t kFreedBlockBytes = std::size_t{1} << 20;
inline constexpr std::size_t kFreedTextBytes = std::size_t{4} << 20;

// Whether a step that freed `what` of `bytes` asks for the pages back.
constexpr bool worth_giving_back(Freed what, std::size_t bytes) {
  switch (what) {
    case Freed::kBlock:
      return bytes >= kFreedBlockBytes;
    case Freed::kText:
      return bytes >= kFreedTextBytes;
    case Freed::kWorkersScratch:
      return true;
  }
  return false;
}

// Asks glibc for the free pages back when the rule says so; returns whether
// it asked.
bool give_back_freed_memory(Freed what, std::size_t bytes = 0) noexcept;

}  // namespace vantorel::base
