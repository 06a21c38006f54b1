#pragma once
// Limits of the operation toolkit, each with where its size comes from.
#include <cstddef>

namespace vantorel::core::operation {

// Finished operations kept for status and retry lookups: enough for the
// interface's operation list and a client's retries, small enough to scan.
inline constexpr std::size_t kFinishedRecordLimit = 64;

// Stack of every scoped worker: the deepest kernel recursion (booleans of
// nested shells, fillet chains) stays well inside it.
inline constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;

// Linux keeps at most 15 bytes of a thread's name (16 with the terminator).
inline constexpr std::size_t kThreadNameBytes = 15;

// Live scoped workers per logical processor, process-wide: one full layer of
// workers plus one nested layer; more only adds switching and memory.
inline constexpr unsigned kWorkersPerProcessor = 2;

// The processor count used when the system reports none.
inline constexpr unsigned kFallbackProcessorCount = 4;

}  // namespace vantorel::core::operation
