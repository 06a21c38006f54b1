#pragma once
// The meshing trace lines and the diagnostic switches the face meshers read.
//
// Stage lines go to standard error, each whole, only while MT_MESH_TRACE is
// present (with any value, the empty one included; looked up at every line):
//   "mesh_trace face=<n> stage=<stage> elapsed_ms=<ms, 3 decimals> <message>"
// Faces of model shells have no number of their own in these lines and show
// kModelFaceNumber.
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vantorel::kernel::meshing {

using MeshClock = std::chrono::steady_clock;

// The face number that stage lines of model-surface faces carry.
inline constexpr std::uint64_t kModelFaceNumber = std::numeric_limits<std::uint64_t>::max();

// MT_MESH_TRACE present.
bool mesh_trace_enabled();

// Milliseconds since `start`, 0 when the clock reads earlier.
double elapsed_ms(MeshClock::time_point start);

// Writes the stage line when MT_MESH_TRACE is present. Callers build the
// message whether or not the line is written.
void mesh_trace(std::uint64_t face, std::string_view stage, std::string message,
                MeshClock::time_point start);

// The same with the message made by `message()` only when the line is
// written: a face meshed without the switch then formats no numbers.
template <class Message>
void mesh_trace_lazy(std::uint64_t face, std::string_view stage, const Message& message,
                     MeshClock::time_point start) {
  if (mesh_trace_enabled()) mesh_trace(face, stage, message(), start);
}

// The same line with an elapsed time already measured.
std::string mesh_trace_line(std::uint64_t face, std::string_view stage, double elapsed,
                            std::string_view message);

// MT_DEBUG_BOUNDARY_PROJECTION present (looked up at every call).
bool boundary_projection_trace_enabled();

// MT_FACE_DROP present, or else MT_MESH_TRACE present (both looked up at
// every call).
bool face_drop_enabled();

// A number with `decimals` digits after the point ("NaN", "inf" spelled out).
std::string fixed(double value, int decimals);

}  // namespace vantorel::kernel::meshing
