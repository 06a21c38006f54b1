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
#include "kernel/adapter/booleans/coaxial_cylinders.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/booleans/flush_planes.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/small_results.hpp"
#include "kernel/adapter/booleans/tangent_contacts.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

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
    const topology::Solid& body_solid = (*a)->solid();
    const topology::Solid& tool_solid = (*b)->solid();
    // A cylinder standing inside another's cap circle, or reaching past the
    // cap, is built from its parts beyond the cap: the pipeline cannot meet
    // the two circles at their point of touch where a vertex lies there,
    // nor the walls along their line of touch, and where it does not fail
    // it may miss the touch by a sliver.
    const CoaxialBoolean pair_boolean = [&](const topology::Solid& x, const topology::Solid& y,
                                            api::BooleanKind k, bool) {
      return normalized_boolean_with(x, y, k, api::boolean_label(k), start, make_work);
    };
    if (std::optional<ShapeHandle> touching =
            touching_cylinders_boolean(body_solid, tool_solid, kind, pair_boolean))
      return std::move(*touching);
    // A cylinder whose cap circle touches the rim of the face it stands on
    // from inside, a vertex of the circle at the point of touch: the same
    // cylinder turned about its axis, which the pipeline can sew.
    const std::optional<topology::Solid> body_turned =
        turned_off_tangent_touch(body_solid, tool_solid);
    const std::optional<topology::Solid> tool_turned =
        turned_off_tangent_touch(tool_solid, body_solid);
    KernelResult<ShapeHandle> made = normalized_boolean_with(
        body_turned ? *body_turned : body_solid, tool_turned ? *tool_turned : tool_solid, kind,
        label, start, make_work);
    // A cylinder lying inside another, its wall touching the other's from
    // inside, fails in the pipeline; its union and intersection are the
    // operands themselves, and a cut of it by the outer one leaves nothing.
    if (!made && made.error().kind != KernelErrorKind::Cancelled) {
      const std::optional<BoundingBox> ba = remembered_shells_box(body_solid.boundaries());
      const std::optional<BoundingBox> bb = remembered_shells_box(tool_solid.boundaries());
      const double size = std::max({ba ? ba->diagonal() : 1.0, bb ? bb->diagonal() : 1.0, 0.001});
      if (const std::optional<unsigned> outer =
              nested_plain_cylinders(body_solid, tool_solid, size)) {
        if (kind != api::BooleanKind::Cut)
          return (*outer == 0) == (kind == api::BooleanKind::Union) ? body : tool;
        if (*outer == 1)
          return base::Err(KernelError::invalid(
              "boolean cut: the result is empty (the tool covers the whole body)"));
      }
    }
    if (made || !flush_plane_may_help(made.error(), kind)) return made;
    // Where the pipeline failed, operands that meet only on a plane of one
    // of them, or a tool whose cap lies flush on the body, are settled
    // again without the pipeline meeting them on that plane.
    if (std::optional<KernelResult<ShapeHandle>> parted =
            plane_parted_boolean(body, body_solid, tool_solid, kind))
      return std::move(*parted);
    if (std::optional<topology::Solid> longer = tool_past_flush_cap(body_solid, tool_solid, kind))
      if (KernelResult<ShapeHandle> again =
              normalized_boolean_with(body_solid, *longer, kind, label, start, make_work)) {
        // Where the first answer touched itself along a line of the walls,
        // the second is held to that line too: the lengthened tool's wall,
        // an extrusion's, may be read as no cylinder and the line missed.
        if (is_non_manifold_touch(made.error()))
          if (const KernelResult<const topology::Solid*> x = solid_from_shape(*again))
            if (std::optional<std::string> detail =
                    tangent_contact_in_result(body_solid, tool_solid, (*x)->boundaries()))
              return base::Err(non_manifold_touch_error(label, std::move(*detail)));
        return again;
      }
    if (kind == api::BooleanKind::Intersect)
      if (std::optional<topology::Solid> longer = tool_past_flush_cap(tool_solid, body_solid, kind))
        if (KernelResult<ShapeHandle> again =
                normalized_boolean_with(*longer, tool_solid, kind, label, start, make_work))
          return again;
    return made;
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
