#pragma once
// Two small process facilities that the boundary projection's diagnostics read.
//
// Face label: one slot per thread holding the number of the model face whose
// job last ran there with boundary tracing on, or nothing. Model face jobs
// write it; nobody clears it, so a later trace line on the same worker shows
// the last number written there.
//
// Verified foot-point switch: MT_MESH_VERIFIED_FOOTPOINT, read once per
// process (other threads wait for the first read). Off only when the variable
// holds exactly "0"; on when it is unset, empty, any other text or not UTF-8.
#include <cstdint>
#include <limits>
#include <string>

namespace vantorel::kernel::mesh {

// The slot value that stands for "no face".
inline constexpr std::uint64_t kNoFaceLabel = std::numeric_limits<std::uint64_t>::max();

void set_current_face_label(std::uint64_t face);
// The calling thread's face number in decimal, or "?" when it holds none.
std::string current_face_label();

bool verified_footpoint_enabled();

}  // namespace vantorel::kernel::mesh
