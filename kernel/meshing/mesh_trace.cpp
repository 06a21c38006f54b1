/*
 * Answers which diagnostic switches are present and writes the stage lines. mesh_trace checks the
 * switch first, then measures the time, formats the line and hands it to base::trace_line; no
 * state is kept here between calls.
 */
#include "kernel/meshing/mesh_trace.hpp"

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"

namespace vantorel::kernel::meshing {

bool mesh_trace_enabled() { return base::env_present("MT_MESH_TRACE"); }

double elapsed_ms(MeshClock::time_point start) {
  const MeshClock::time_point now = MeshClock::now();
  if (now < start) return 0.0;
  // Whole seconds and the rest are converted apart: 1234567890 ns splits into 1 s and 234567890 ns
  // and gives 1234.56789 ms, which a stage line shows as 1234.568.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
  const double seconds = static_cast<double>(ns / 1000000000);
  const double nanos = static_cast<double>(ns % 1000000000);
  return (seconds + nanos / 1e9) * 1000.0;
}

std::string mesh_trace_line(std::uint64_t face, std::string_view stage, double elapsed,
                            std::string_view message) {
  std::string line = "mesh_trace face=" + std::to_string(face) + " stage=";
  line += stage;
  line += " elapsed_ms=" + fixed(elapsed, 3) + " ";
  line += message;
  return line;
}

void mesh_trace(std::uint64_t face, std::string_view stage, std::string message,
                MeshClock::time_point start) {
  // Without the switch the call ends before any clock reading or formatting.
  if (!mesh_trace_enabled()) return;
  base::trace_line(mesh_trace_line(face, stage, elapsed_ms(start), message));
}

bool boundary_projection_trace_enabled() {
  return base::env_present("MT_DEBUG_BOUNDARY_PROJECTION");
}

bool face_drop_enabled() {
  return base::env_present("MT_FACE_DROP") || base::env_present("MT_MESH_TRACE");
}

std::string fixed(double value, int decimals) { return base::fixed_number(value, decimals); }

}  // namespace vantorel::kernel::meshing
