#pragma once
// The common back end of the direct edits (offset, move, delete): the edited
// shells are rebuilt so that every vertex sits where its faces now meet and
// every edge follows the curve along which its two faces meet, the other
// shells are carried over with their very face handles, and the result is
// assembled into a checked, outward-oriented solid.
//
// Every failure is a KernelError of kind Invalid without advice whose
// message begins with the operation label ("offset", "move", "delete"); an
// edit record that does not fit its shell (per-face lists shorter than the
// shell, a rail that is no edge of it) is the caller's fault and stops the
// operation (base::KernelPanic) for the caller's guard to report. Runs
// inside the caller's guard and before its cancellation check; the only
// cancellation points are the meeting-point searches.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/edits/shell_edit.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Edit records keyed by shell index; a shell without one is carried over.
using ShellEdits = std::map<std::size_t, ShellEdit>;

// (shell index, position in the shell) of every face in body order, as
// edge_face_incidence gives them; they set the body-wide face ids that the
// rebuild's messages print.
using FaceLocations = std::span<const std::pair<std::uint64_t, std::uint64_t>>;

// Rebuilds each shell that has a record (a message ends the call with
// "<label>: <message>"), then finish_rebuilt_solid. `model_size` is the
// diagonal of the body's box as the caller computes it.
KernelResult<api::ShapeHandle> rebuild_edited_shells(std::span<const topology::Shell> shells,
                                                     FaceLocations face_locations,
                                                     ShellEdits edits, double model_size,
                                                     std::string_view label);

// The checked solid of the shells, its planar faces' boundaries checked,
// turned outward and passed through the validity check, in a new handle.
KernelResult<api::ShapeHandle> finish_rebuilt_solid(std::string_view label,
                                                    std::vector<topology::Shell> shells);

// One shell's rebuild: its new faces (removed faces left out, the others in
// their old order with their orientation flags), or the message that ended
// it. The face with local index i is named face_id_offset + i.
base::Result<std::vector<topology::Face>, std::string> rebuild_after_face_edit(
    std::span<const topology::Face> faces, const ShellEdit& edit, double model_size,
    std::uint64_t face_id_offset);

}  // namespace vantorel::kernel::adapter
