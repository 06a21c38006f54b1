#include "kernel/healing/robust_split.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/healing/boundary_repair.hpp"
#include "kernel/healing/closed_edge_split.hpp"
#include "kernel/healing/closed_face_split.hpp"
#include "kernel/healing/pass_through_split.hpp"
#include "kernel/healing/sliver_removal.hpp"
#include "kernel/healing/tolerances.hpp"
#include "kernel/healing/whole_closed_face_split.hpp"

namespace vantorel::kernel::healing {

namespace {

using Clock = std::chrono::steady_clock;

std::string elapsed_ms(Clock::time_point start) {
  const auto now = Clock::now();
  const double ms =
      now < start ? 0.0 : std::chrono::duration<double, std::milli>(now - start).count();
  return base::fixed_number(ms, 3);
}

std::string flag(bool b) { return b ? "true" : "false"; }

// Every phase reads edges and vertices through the record's indices.
bool indices_valid(const topology::CompressedShell& shell) {
  for (const topology::CompressedEdge& e : shell.edges)
    if (e.vertices.first >= shell.vertices.size() || e.vertices.second >= shell.vertices.size())
      return false;
  for (const topology::CompressedFace& f : shell.faces)
    for (const auto& wire : f.boundaries)
      for (const topology::CompressedEdgeIndex& use : wire)
        if (use.index >= shell.edges.size()) return false;
  return true;
}

// Whether the rebuild takes the record as it is and its curves and surfaces
// are of kinds whose clone is a copy: then the rebuild may take the record
// over instead of copying it.
bool rebuilds_as_it_is(const topology::CompressedShell& shell) {
  return std::all_of(
             shell.edges.begin(), shell.edges.end(),
             [](const topology::CompressedEdge& e) { return geometry::clone_is_copy(e.curve); }) &&
         std::all_of(shell.faces.begin(), shell.faces.end(),
                     [](const topology::CompressedFace& f) {
                       return geometry::clone_is_copy(f.surface);
                     }) &&
         topology::rebuilds_unrefused(shell);
}

}  // namespace

HealingTolerances healing_tolerances(double size) {
  // The model tolerance never falls below 1e-7 of the size: past 500 m the
  // absolute 0.05 would divide an edge into more points than the healing
  // can place on its surface in bounded time (a curve thrown to 1e11 by a
  // misplaced decimal point took minutes), for a precision no such body has.
  return {std::max(kSliverShare * size, kMinSliver),
          std::max(std::min(kMaxModelTolerance,
                            std::max(kMinModelTolerance, kModelToleranceShare * size)),
                   kModelToleranceFloorShare * size)};
}

namespace {

// The phases, with the backup held from the start or made again at the end.
base::Result<topology::Shell, topology::TopologyError> robust_split_with(
    topology::CompressedShell shell, double size, const ShellAgain* again) {
  // The phases need every index to hold; a record naming a vertex or edge
  // it does not have is refused by its own rebuild instead.
  if (!indices_valid(shell)) return std::move(shell).to_shell();
  const HealingTolerances tol = healing_tolerances(size);
  remove_two_edge_sliver_faces(shell, tol.sliver);
  std::optional<topology::CompressedShell> backup;
  if (again == nullptr) backup = topology::deep_copy(shell);

  const bool trace = base::env_present_utf8("MT_BOOL_TRACE");
  const bool disable_pass = base::env_present_utf8("MT_BOOL_DISABLE_PASS_THROUGH_SPLIT");
  const bool force_pass = base::env_present_utf8("MT_BOOL_FORCE_SINGLE_FACE_PASS_THROUGH");
  const Clock::time_point start = Clock::now();
  if (trace)
    base::trace_line("trace bool robust_split start vertices=" +
                     std::to_string(shell.vertices.size()) +
                     " edges=" + std::to_string(shell.edges.size()) +
                     " faces=" + std::to_string(shell.faces.size()));

  split_whole_closed_faces(shell);
  split_closed_edges(shell);
  if (trace) base::trace_line("trace bool robust_split after_edges elapsed_ms=" + elapsed_ms(start));

  const bool skipped = disable_pass || (!force_pass && shell.faces.size() < 2);
  if (!skipped) split_pass_through_edges(shell, tol.model);
  if (trace)
    base::trace_line("trace bool robust_split after_pass_through elapsed_ms=" + elapsed_ms(start) +
                     " skipped=" + flag(skipped));

  const bool changed = split_closed_faces(shell, tol.model);
  if (trace)
    base::trace_line("trace bool robust_split after_faces elapsed_ms=" + elapsed_ms(start) +
                     " changed=" + flag(changed));

  // The record is kept beside its rebuild only for the repair, which only a
  // refused rebuild comes to.
  if (rebuilds_as_it_is(shell)) return std::move(shell).to_shell();
  auto rebuilt = topology::rebuilt_copy(shell);
  if (rebuilt) return rebuilt;
  const topology::TopologyError first = rebuilt.error();

  repair_face_boundaries(shell, tol.model);
  if (auto repaired = std::move(shell).to_shell()) return repaired;
  if (!backup && *again) {
    backup = (*again)();
    if (backup) remove_two_edge_sliver_faces(*backup, tol.sliver);
  }
  if (backup)
    if (auto restored = topology::rebuilt_copy(*backup)) return restored;
  return base::Err(first);
}

}  // namespace

base::Result<topology::Shell, topology::TopologyError> robust_split(topology::CompressedShell shell,
                                                                    double size) {
  return robust_split_with(std::move(shell), size, nullptr);
}

base::Result<topology::Shell, topology::TopologyError> robust_split(topology::CompressedShell shell,
                                                                    double size,
                                                                    const ShellAgain& again) {
  return robust_split_with(std::move(shell), size, &again);
}

}  // namespace vantorel::kernel::healing
