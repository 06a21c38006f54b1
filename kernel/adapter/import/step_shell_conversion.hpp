#pragma once
// Imported STEP shells turned into kernel geometry, in two stages: the STEP
// reader converts one shell's faces into an index-table shell with import
// geometry (at the shell's length-unit scale), then every edge curve and
// face surface of it becomes a model curve or surface. An edge curve that
// runs past its vertices is trimmed to them, so that the topology built on
// it starts and ends where the edge does.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/io/load/entity_tables.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/meshing/imported_face_job.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {

// A length-unit scale that is not a positive finite number (a file's unit
// can say 0, a negative factor or NaN) would collapse, mirror or poison
// every length of its shell: the sentence that refuses the shell, none for a
// usable scale.
std::optional<std::string> length_scale_refusal(double scale);

// The conversion of `shell`'s faces with the thread's conversion length
// scale set to `scale` (and the plane-angle factor to `angle_factor`) for
// the time of the call; both are put back on every path, an unwinding one
// included. An error is the reader's sentence, or the refusal of a scale
// that is not a positive finite number (nothing converted).
base::Result<io::load::ShellConversion, std::string> convert_shell_scaled(
    const io::load::LoadedStepModel& model, const io::entities::ShellHolder& shell, double scale,
    std::optional<double> angle_factor = std::nullopt);

// The same under a catch of every unwinding (a stop or a cancellation):
// none when it unwound. The payload is not looked at; callers that need to
// tell a cancellation apart read the cancel flag.
std::optional<base::Result<io::load::ShellConversion, std::string>> guarded_convert_shell(
    const io::load::LoadedStepModel& model, const io::entities::ShellHolder& shell, double scale,
    std::optional<double> angle_factor = std::nullopt);

// What an import spends on its shells after conversion (healing, solids,
// meshes) grows with their faces and edge uses. In the file a face takes
// tens of bytes and an edge use about twenty, and each shell converts a face
// once, so shells that bring more of them than the file has bytes are
// listing the faces of other shells again: from the shell that passes the
// budget on, shells are refused with a sentence instead of costing without
// bound.
class ShellWorkBudget {
 public:
  explicit ShellWorkBudget(std::size_t file_bytes) : left_(file_bytes), file_bytes_(file_bytes) {}
  // Spends the shell's faces and edge uses; the refusal once none is left.
  std::optional<std::string> spend(const io::load::StepCompressedShell& shell);

 private:
  std::uint64_t left_;
  std::uint64_t file_bytes_;
  bool exhausted_ = false;
};

// The notice of a shell that lists some of its faces more than once (each
// face is read once); none when it lists none again.
std::optional<std::string> repeated_faces_notice(const std::string& label,
                                                 const io::load::ShellConversion& conversion);

struct KernelShellFromStep {
  topology::CompressedShell shell;  // stable-id lists absent
  // Diagonal of the box of the vertices and of points along the edge
  // curves, 1.0 when not a positive normal number.
  double size = 1.0;
};

// Edges first, in order, then faces; the first refusal ends the call with
// "edge <i>: <reason>" or "face <i>: <reason>" (0-based position), kind
// Invalid. An edge naming a vertex outside the list stops (unwinds): the
// reader never makes one, so the caller's guard reports it as a crash.
KernelResult<KernelShellFromStep> kernel_shell_from_step(
    const io::load::StepCompressedShell& shell);

// The imported geometry of a converted shell as the mesh fallback reads it:
// the same points, one curve per edge (its position is its number), each
// face's wires as edge uses.
meshing::StepBodyGeometry step_body_geometry(const io::load::StepCompressedShell& shell);

// A converted shell kept for the tries that may need it again after its
// kernel form is made (the healing's last try, the mesh-only fallback). A
// shell of flat faces bounded by straight edges, which faceted files give by
// the hundred thousand, is kept without the room the general surface and
// curve records reserve (440 and 240 bytes each, for a plane of 72 and a
// line of 48): its planes, lines and edge uses alone, made into the same
// shell again when it is read. Any other shell is kept as it is.
class HeldStepShell {
 public:
  explicit HeldStepShell(io::load::StepCompressedShell shell);

  // Whether the shell is held in the compact form.
  bool compact() const { return !whole_.has_value(); }
  // The shell made again, equal to the one given (a copy when held whole).
  io::load::StepCompressedShell shell() const;
  // kernel_shell_from_step(shell()), read from the form it is held in: the
  // converted shell is not made again for it.
  KernelResult<KernelShellFromStep> kernel_shell() const;
  // fn(shell): on the shell held whole, else on one made for the call.
  template <class Fn>
  auto with_shell(Fn&& fn) const {
    if (whole_) return std::forward<Fn>(fn)(std::as_const(*whole_));
    const io::load::StepCompressedShell made = shell();
    return std::forward<Fn>(fn)(made);
  }

 private:
  struct FlatEdge {
    std::pair<std::size_t, std::size_t> vertices;
    geometry::Line<core::Point3> line;
  };
  struct FlatFace {
    std::size_t first_wire = 0;
    std::size_t wires = 0;
    bool orientation = true;
    geometry::Plane plane;
  };
  // The face's wires as edge-use lists, as the shell gave them.
  std::vector<std::vector<topology::CompressedEdgeIndex>> boundaries(const FlatFace& face) const;

  std::optional<io::load::StepCompressedShell> whole_;
  std::vector<core::Point3> vertices_;
  std::vector<FlatEdge> edges_;
  std::vector<FlatFace> faces_;
  std::vector<std::size_t> wire_ends_;  // one past each wire's last use in uses_
  std::vector<topology::CompressedEdgeIndex> uses_;
};

// The parameter of `curve` nearest to `p` within its range: a sampled
// presearch, then Newton steps (at most `max_trials`) kept inside the range.
// None when the range is not finite or the search gives no finite answer.
std::optional<double> nearest_curve_parameter(const geometry::Curve& curve, const core::Point3& p,
                                              int max_trials = 100);

}  // namespace vantorel::kernel::adapter
