#pragma once
// Whether an imported, healed shell may become an exact solid, and the
// guards around the import steps that run kernel routines on file data.
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/topology.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::adapter {

// The faces pass the closed-shell gate (measured at `tolerance`, the
// shell's size), then the shell checks ("This shell is empty.", "... not
// connected.", "... not oriented and closed.", "... not a manifold."); the
// one-shell solid is turned outward and must pass the validity check (its
// message, or "invalid solid"). A stop on the way (a face the measuring
// meshes refuse) is a refusal with the stop's text. Every refusal is kind
// Invalid without advice; the answer is a handle to a new exact solid.
KernelResult<api::ShapeHandle> solid_from_imported_shell(std::span<const topology::Face> faces,
                                                         double tolerance);

// Why a mesh standing in for a solid is refused when it is not closed (an
// open mesh encloses no volume); added to the reason no exact solid was made.
inline constexpr std::string_view kOpenFallbackMesh = "no closed mesh could be made of it";

// The healing split of a copy of `shell`; none when it unwound (a stop or a
// cancellation). `shell` itself is never touched.
std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    const topology::CompressedShell& shell, double size);
// The same split of `shell` itself, taken over (no copy is made).
std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    topology::CompressedShell&& shell, double size);
// The same, with the way to make `shell` again that the healing's last try
// takes in place of a copy held throughout.
std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    topology::CompressedShell&& shell, double size, const healing::ShellAgain& again);

}  // namespace vantorel::kernel::adapter
