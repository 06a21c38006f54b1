#include "kernel/adapter/booleans/boolean_operation.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation_impl.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/booleans/flush_planes.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/operand_size.hpp"
#include "kernel/adapter/booleans/parallel_cylinders.hpp"
#include "kernel/adapter/booleans/small_results.hpp"
#include "kernel/adapter/booleans/tangent_contacts.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

// The boolean is the pipeline's ladder with rescues around it, tried in
// this order (each step a function below, named `step_…`):
//   1. step_touching_cylinders  a cylinder standing inside another's cap
//                               circle or reaching past the cap, built from
//                               its parts beyond the cap
//   2. step_pipeline            the ladder, on a cylinder turned off a cap
//                               vertex at its point of touch where it has one
//   3. step_nested_cylinders    where the ladder failed: a cylinder lying
//                               inside another, touching it from inside
//   4. step_plane_parted        where a cut or intersection failed: operands
//                               that meet only on a plane of one of them
//   5. step_flush_cap           the same: a tool whose cap lies flush on the
//                               body, lengthened past it
//   6. step_flush_cap_of_body   the same for an intersection, the body's cap
// Steps 1, 3 to 6 answer or pass (none); the first answer is the result.
namespace {

struct BooleanStepInput {
  const ShapeHandle& body;
  const topology::Solid& body_solid;
  const topology::Solid& tool_solid;
  api::BooleanKind kind;
  std::string_view label;
  std::chrono::steady_clock::time_point start;
  const LadderWorkFactory& make_work;
};

using StepAnswer = std::optional<KernelResult<ShapeHandle>>;

KernelResult<ShapeHandle> ladder(const BooleanStepInput& in, const topology::Solid& body,
                                 const topology::Solid& tool) {
  return normalized_boolean_with(body, tool, in.kind, in.label, in.start, in.make_work);
}

// A cylinder standing inside another's cap circle, or reaching past the
// cap, is built from its parts beyond the cap: the pipeline cannot meet the
// two circles at their point of touch where a vertex lies there, nor the
// walls along their line of touch, and where it does not fail it may miss
// the touch by a sliver.
StepAnswer step_touching_cylinders(const BooleanStepInput& in) {
  const CoaxialBoolean pair_boolean = [&](const topology::Solid& x, const topology::Solid& y,
                                          api::BooleanKind k, bool) {
    return normalized_boolean_with(x, y, k, api::boolean_label(k), in.start, in.make_work);
  };
  if (std::optional<ShapeHandle> touching =
          touching_cylinders_boolean(in.body_solid, in.tool_solid, in.kind, pair_boolean))
    return KernelResult<ShapeHandle>(std::move(*touching));
  return std::nullopt;
}

// A cylinder whose cap circle touches the rim of the face it stands on
// from inside, a vertex of the circle at the point of touch: the same
// cylinder turned about its axis, which the pipeline can sew.
KernelResult<ShapeHandle> step_pipeline(const BooleanStepInput& in) {
  const std::optional<topology::Solid> body_turned =
      turned_off_tangent_touch(in.body_solid, in.tool_solid);
  const std::optional<topology::Solid> tool_turned =
      turned_off_tangent_touch(in.tool_solid, in.body_solid);
  return ladder(in, body_turned ? *body_turned : in.body_solid,
                tool_turned ? *tool_turned : in.tool_solid);
}

// A cylinder lying inside another, its wall touching the other's from
// inside, fails in the pipeline; its union and intersection are the
// operands themselves, and a cut of it by the outer one leaves nothing.
StepAnswer step_nested_cylinders(const BooleanStepInput& in, const ShapeHandle& tool,
                                 const KernelResult<ShapeHandle>& made) {
  if (made || made.error().kind == KernelErrorKind::Cancelled) return std::nullopt;
  const double size = operands_size(in.body_solid, in.tool_solid);
  const std::optional<unsigned> outer = nested_plain_cylinders(in.body_solid, in.tool_solid, size);
  if (!outer) return std::nullopt;
  if (in.kind != api::BooleanKind::Cut) {
    const bool body_holds = (*outer == 0) == (in.kind == api::BooleanKind::Union);
    return KernelResult<ShapeHandle>(body_holds ? in.body : tool);
  }
  if (*outer == 1)
    return KernelResult<ShapeHandle>(base::Err(
        KernelError::invalid("boolean cut: the result is empty (the tool covers the whole body)")));
  return std::nullopt;
}

// Where the pipeline failed, operands that meet only on a plane of one of
// them are settled again without the pipeline meeting them on that plane.
StepAnswer step_plane_parted(const BooleanStepInput& in) {
  return plane_parted_boolean(in.body, in.body_solid, in.tool_solid, in.kind);
}

// A tool whose cap lies flush on the body, lengthened past the cap.
StepAnswer step_flush_cap(const BooleanStepInput& in, const KernelResult<ShapeHandle>& made) {
  const std::optional<topology::Solid> longer =
      tool_past_flush_cap(in.body_solid, in.tool_solid, in.kind);
  if (!longer) return std::nullopt;
  KernelResult<ShapeHandle> again = ladder(in, in.body_solid, *longer);
  if (!again) return std::nullopt;
  // Where the first answer touched itself along a line of the walls, the
  // second is held to that line too: the lengthened tool's wall, an
  // extrusion's, may be read as no cylinder and the line missed.
  if (is_non_manifold_touch(made.error()))
    if (const KernelResult<const topology::Solid*> x = solid_from_shape(*again))
      if (std::optional<std::string> detail =
              tangent_contact_in_result(in.body_solid, in.tool_solid, (*x)->boundaries()))
        return KernelResult<ShapeHandle>(
            base::Err(non_manifold_touch_error(in.label, std::move(*detail))));
  return again;
}

// For an intersection the body's cap may lie flush on the tool as well.
StepAnswer step_flush_cap_of_body(const BooleanStepInput& in) {
  if (in.kind != api::BooleanKind::Intersect) return std::nullopt;
  const std::optional<topology::Solid> longer =
      tool_past_flush_cap(in.tool_solid, in.body_solid, in.kind);
  if (!longer) return std::nullopt;
  KernelResult<ShapeHandle> again = ladder(in, *longer, in.tool_solid);
  if (!again) return std::nullopt;
  return again;
}

// Steps 1 to 6 in order.
KernelResult<ShapeHandle> boolean_steps(const BooleanStepInput& in, const ShapeHandle& tool) {
  if (StepAnswer touching = step_touching_cylinders(in)) return std::move(*touching);
  KernelResult<ShapeHandle> made = step_pipeline(in);
  if (StepAnswer nested = step_nested_cylinders(in, tool, made)) return std::move(*nested);
  if (made || !flush_plane_may_help(made.error(), in.kind)) return made;
  if (StepAnswer parted = step_plane_parted(in)) return std::move(*parted);
  if (StepAnswer flush = step_flush_cap(in, made)) return std::move(*flush);
  if (StepAnswer flush = step_flush_cap_of_body(in)) return std::move(*flush);
  return made;
}

}  // namespace

KernelResult<ShapeHandle> boolean_operation_with(const ShapeHandle& body, const ShapeHandle& tool,
                                                 api::BooleanKind kind,
                                                 const LadderWorkFactory& make_work) {
  // Admitted without being made whole: operands that lie apart are
  // answered from their shells as they are held.
  const KernelResult<const KernelShape::Solid*> a = solid_shape_from(body);
  if (!a) return base::Err(a.error());
  const KernelResult<const KernelShape::Solid*> b = solid_shape_from(tool);
  if (!b) return base::Err(b.error());
  const std::string_view label = api::boolean_label(kind);
  const auto start = std::chrono::steady_clock::now();
  // Operands that lie apart need neither the ladder nor the overlap check:
  // no shell of one can reach a shell of the other.
  bool apart = false;
  KernelResult<ShapeHandle> result = guarded(label, [&]() -> KernelResult<ShapeHandle> {
    if (std::optional<KernelResult<ShapeHandle>> quick = disjoint_boolean(**a, **b, kind)) {
      apart = true;
      return std::move(*quick);
    }
    const BooleanStepInput in{body, (*a)->solid(), (*b)->solid(), kind, label, start, make_work};
    return boolean_steps(in, tool);
  });
  if (!result) return result;
  if (!apart)
    if (std::optional<KernelError> small = small_result_refusal(*result, label))
      return base::Err(std::move(*small));
  if (topology::ladder_trace_enabled()) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    topology::ladder_trace_line("ADAPTER boolean " + std::string(label) + " total " +
                                base::fixed_number(seconds, 3) + "s");
  }
  if (kind != api::BooleanKind::Union || apart) return result;
  const KernelResult<const topology::Solid*> united = solid_from_shape(*result);
  if (!united) return result;
  std::optional<std::string> detail = union_shell_overlap((*united)->boundaries());
  if (!detail) return result;
  return base::Err(KernelError{"boolean union failed: " + *detail, std::string(kUnionOverlapHint),
                               KernelErrorKind::Invalid});
}

namespace {

BooleanObserver g_observer;

}  // namespace

void set_boolean_observer(BooleanObserver observer) { g_observer = std::move(observer); }

KernelResult<ShapeHandle> boolean_operation(const ShapeHandle& body, const ShapeHandle& tool,
                                            api::BooleanKind kind) {
  const std::uint64_t walks = ladder_walk_count();
  KernelResult<ShapeHandle> result = boolean_operation_with(body, tool, kind, pipeline_ladder_work);
  if (g_observer) {
    std::optional<LadderSummary> ladder;
    if (ladder_walk_count() != walks) ladder = last_ladder_summary();
    g_observer(BooleanCall{kind, result, ladder});
  }
  return result;
}

}  // namespace vantorel::kernel::adapter
