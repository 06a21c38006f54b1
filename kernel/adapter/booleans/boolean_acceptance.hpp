#pragma once
// The last stage of the boolean: what the tolerance ladder produced becomes
// the body handed out or the error the user reads.
//   accepted result   no contact line the result touches itself along, then
//                     exact seams (the ladder's own result has them already);
//                     with shared curved faces its exact volume
//                     must fit the operation first, and no two of its
//                     shells may lie on one curved surface;
//                     a body with a free-form spline face must meet
//                     along its edges on its surfaces where the
//                     operands do (off_its_surfaces), the coarse
//                     attempt's and the finer attempt's alike; one with
//                     cylinders, cones, spheres or tori alone must too
//                     where it comes from the coarse attempt or from a
//                     rung after a failed one
//                     (analytic_result_off_its_surfaces)
//   ladder failed     one coarse attempt at 0.05 model units on the real
//                     operands (a crash there is a failure)
//   still nothing     the curved-face sentence or a tangent contact line;
//                     else, where the operands' boxes meet in a thin slab,
//                     the ladder's finer attempt, held to the checks the
//                     ladder's result is held to; else the general failure
//                     with the ladder's summary and a pair of coplanar
//                     faces when one explains it
// Every refusal is kind 5 and starts with "boolean <label> failed: ", but
// for an intersection that comes out empty: "boolean intersect: the result
// is empty (the bodies do not overlap)".
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/boolean_shell_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// How the ladder went: its rung count, rungs run, rungs skipped, and
// whether a rung was skipped while one failure kept repeating.
struct LadderSummary {
  std::uint64_t total = 0;
  std::uint64_t tried = 0;
  std::uint64_t skipped = 0;
  bool stalled = false;
  // A rung's body was refused for a plane face's loop off its plane.
  bool merged_gap = false;
  friend bool operator==(const LadderSummary&, const LadderSummary&) = default;
};

// A crash inside the ladder's guarded work.
struct LadderCrashed {};

// A solid outcome has its seams finished (finish_seams) and is handed out as
// it is.
using LadderOutcome = std::variant<topology::Solid, topology::BooleanShellError, LadderCrashed>;

inline constexpr std::string_view kResultVolumeImpossible =
    "the result's volume is impossible for this operation";
inline constexpr std::string_view kResultOffItsSurfaces =
    "the result's faces do not meet along its edges (an edge lies off a face's surface)";
inline constexpr std::string_view kResultMergedAcrossGap =
    "the faces lie nearer each other than the kernel can resolve (a face's loop came out off its "
    "plane)";
inline constexpr std::string_view kCurvedOverlapHint =
    "make one body slightly larger or smaller (e.g. by 0.01 mm), or move it so the curved faces "
    "no longer coincide";
inline constexpr std::string_view kCoplanarHint =
    "move the faces in that plane apart or let the bodies overlap there (e.g. by 0.01 mm) so the "
    "faces cross instead of lying in one plane";
inline constexpr std::string_view kGeneralFailureHint =
    "the kernel could not intersect these shapes at any tolerance; avoid tangent or nearly "
    "coincident faces";

// Whether x's exact volume fits the operation on a and b, within 0.1 % of
// the larger operand volume. A volume that cannot be measured fails, except
// an intersection without shells.
bool exact_volume_fits(const topology::Solid& a, const topology::Solid& b,
                       const topology::Solid& x, api::BooleanKind kind);

// Whether x, a body with a free-form spline face (no plane or extrusion
// stored as a spline), has a shell whose faces do not meet
// along its edges on their own surfaces (shell_closes_on_its_surfaces)
// while every shell of both operands does. Such a body closes only as
// meshes, which close over a wrong region as readily as over the right one:
// a crossing merged at the rung's tolerance with a block's edge it passes
// 8e-4 mm off leaves a sliver face of no area or a shell of its own, and
// the body's meshes measured it up to 2e-5 of its volume off. Bodies of
// analytic faces, planes and extrusions alone are left to the other checks
// (measuring every cylinder's boolean by its surfaces cost 10 to 15 %).
bool off_its_surfaces(const topology::Solid& a, const topology::Solid& b, const topology::Solid& x);

// The same for a body with curved faces, none of them free-form. A boolean
// merges every vertex and crossing within its tolerance of another, so a
// crossing that passes just off a face's edge is taken onto it (a lid's lip
// whose bottom edge ends 0.03 inside a shelled rim's inner round, against
// the coarse attempt's 0.05; 0.0035 inside, against a rung's 0.004): the
// body closes as meshes and checks valid, with edges that miss their
// cylinders and a volume up to 1 % off. The coarse attempt's bodies and
// those of a rung after a failed one are held to it: they are rare enough
// to afford the measure, which a first rung's cylinders are not.
bool analytic_result_off_its_surfaces(const topology::Solid& a, const topology::Solid& b,
                                      const topology::Solid& x);

// Whether the caller takes a body of the finer attempt.
using FinerAcceptable = std::function<bool(const topology::Solid&)>;

struct BooleanAcceptance {
  const topology::Solid& a;  // the body, as prepared for the ladder
  const topology::Solid& b;  // the tool
  api::BooleanKind kind;
  std::string_view label;
  bool curved_overlap = false;
  LadderSummary summary;
  // The ladder's finer attempt, asked for only where every other answer is
  // refused and the operands' boxes meet in a thin slab: the first body of
  // its steps that `acceptable` takes, or none; empty where the ladder
  // offers none.
  std::function<std::optional<topology::Solid>(const FinerAcceptable& acceptable)> finer_attempt;
};

KernelResult<api::ShapeHandle> accept_boolean_outcome(const BooleanAcceptance& input,
                                                      LadderOutcome outcome);

}  // namespace vantorel::kernel::adapter
