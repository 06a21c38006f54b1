/*
 * Boxes faces by their control points and uses those boxes to decide which faces are worth testing
 * for being cylinders. The other body's shells are merged into one box, that box is grown by a
 * tolerance, and faces whose own box misses it get flag 0. The flags, narrowed by the caller's
 * wish list, then steer the cylinder recognition. A missing box means unknown extent and leads to
 * keeping a face, not to dropping it. Results stay in face order throughout, because callers match
 * them to faces by index.
 */
#include "kernel/adapter/booleans/face_prefilters.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>

#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/control_net.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;

namespace {

// The box of a curve's control polygon, or none for curves without one.
std::optional<BoundingBox> curve_control_box(const topology::Curve& curve) {
  const std::optional<geometry::NetBox> net = geometry::control_net_bounds(curve);
  if (!net) return std::nullopt;
  return BoundingBox{net->first, net->second};
}

// A plane face's box from its boundary curves, each read in place under its
// lock rather than copied (a spline edge's copy allocates its knots and net).
std::optional<BoundingBox> plane_face_box(const topology::Face& face) {
  // A bounded flat face lies within the hull of its outline, so boxing the edges is enough. A face
  // without edges leaves this empty and counts as having no box.
  std::optional<BoundingBox> box;
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire) {
      const std::optional<BoundingBox> b = edge.curve_handle().read(
          [](const topology::Curve& curve) { return curve_control_box(curve); });
      // One edge of unknown extent could reach anywhere, so the boxes of the others are of no use.
      if (!b) return std::nullopt;
      box = merged(box, *b);
    }
  return box;
}

bool overlaps(const BoundingBox& a, const BoundingBox& b) {
  // Two boxes meet when their ranges meet on all three axes. The comparisons include equality, so
  // ranges ending and starting at 1.5 overlap.
  return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y &&
         a.max.z >= b.min.z && a.min.z <= b.max.z;
}

}  // namespace

std::optional<BoundingBox> face_control_box(const topology::Face& face) {
  // A plane has no control net to box, so its extent has to come from its edges.
  const bool plane = face.surface_handle().read(
      [](const topology::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
  return plane ? plane_face_box(face) : surface_control_box(face.surface_handle());
}

std::optional<BoundingBox> faces_control_box(std::span<const topology::Face> faces) {
  if (faces.empty()) return std::nullopt;
  // Face by face on the pool (a plate's top reads every hole's curves),
  // merged in face order. Once a face has no box none is taken further, so
  // a single thread stops where a walk in order would.
  std::atomic<bool> unbounded{false};
  const std::vector<std::optional<BoundingBox>> boxes =
      parallel_map_from(kPoolSmallJobsFrom, faces.size(), [&](std::size_t i) -> std::optional<BoundingBox> {
        // Relaxed order is enough: the flag merely saves work, and the boxes themselves travel
        // through the returned vector. A job that misses the change computes a box that goes
        // unused.
        if (unbounded.load(std::memory_order_relaxed)) return std::nullopt;
        std::optional<BoundingBox> b = face_control_box(faces[i]);
        if (!b) unbounded.store(true, std::memory_order_relaxed);
        return b;
      });
  // This has to come before the merge, since an empty entry may stand for a face that was skipped,
  // and the merged box would then not cover the whole list.
  if (unbounded.load(std::memory_order_relaxed)) return std::nullopt;
  std::optional<BoundingBox> box;
  for (const std::optional<BoundingBox>& b : boxes) box = merged(box, *b);
  return box;
}

// Shell by shell: the smallest and largest of the faces' corners are the
// same bits however the faces are grouped.
std::optional<BoundingBox> shells_control_box(std::span<const topology::Shell> shells) {
  std::optional<BoundingBox> box;
  for (const topology::Shell& shell : shells) {
    // An empty list gives no box, which the test below would take for a shell that cannot be
    // bounded.
    if (shell.faces.empty()) continue;
    const std::optional<BoundingBox> own = faces_control_box(shell.faces);
    if (!own) return std::nullopt;
    box = merged(box, *own);
  }
  return box;
}

std::vector<std::uint8_t> faces_near_box(std::span<const topology::Shell> shells,
                                         const std::optional<BoundingBox>& box, double tol) {
  std::optional<BoundingBox> grown;
  if (box) {
    const core::Vector3 pad(tol, tol, tol);
    grown = BoundingBox{box->min - pad, box->max + pad};
  }
  std::vector<std::uint8_t> flags;
  for (const topology::Shell& shell : shells) {
    if (!grown) {
      flags.insert(flags.end(), shell.faces.size(), 1);
      continue;
    }
    const std::vector<std::uint8_t> own = parallel_map_from(kPoolSmallJobsFrom, shell.faces.size(), [&](std::size_t i) -> std::uint8_t {
      // The surface's own box is asked for here, not the face's, so a plane has none and stays
      // flagged even when its edges are far away.
      const std::optional<BoundingBox> b = surface_control_box(shell.faces[i].surface_handle());
      return !b || overlaps(*b, *grown) ? 1 : 0;
    });
    flags.insert(flags.end(), own.begin(), own.end());
  }
  return flags;
}

std::vector<FaceCylinder> face_cylinders_near(const FacePrefilterContext& context,
                                              std::span<const topology::Shell> shells,
                                              std::span<const topology::Face> faces,
                                              std::span<const topology::Shell> other_shells,
                                              std::span<const std::uint8_t> wanted) {
  // If the other shells cannot be bounded, the box is empty and the distance test excludes no
  // face.
  return face_cylinders_near_box(context, shells, faces, shells_control_box(other_shells), wanted);
}

std::vector<FaceCylinder> face_cylinders_near_box(const FacePrefilterContext& context,
                                                  std::span<const topology::Shell> shells,
                                                  std::span<const topology::Face> faces,
                                                  const std::optional<BoundingBox>& other_box,
                                                  std::span<const std::uint8_t> wanted) {
  // Size 5 gives 10 × 0.01 = 0.1. Below size 0.5 the floor takes over, so size 0.1 gives 10 ×
  // 0.001 = 0.01.
  const double tol = 10.0 * std::max(0.002 * context.size, 0.001);
  std::vector<std::uint8_t> flags = faces_near_box(shells, other_box, tol);
  // An empty list means no restriction. Otherwise it can clear flags but not set them: with three
  // entries for five faces, faces 3 and 4 are cleared.
  if (!wanted.empty())
    for (std::size_t i = 0; i < flags.size(); ++i)
      if (i >= wanted.size() || wanted[i] == 0) flags[i] = 0;
  // Cutting both spans to the shorter length keeps flag i beside face i, and first(m) must not
  // exceed the size of its span.
  const std::size_t m = std::min(flags.size(), faces.size());
  const std::vector<std::optional<AnalyticForm>> forms =
      flagged_cylinder_forms(faces.first(m), std::span(flags).first(m), context.size, context.token);
  std::vector<FaceCylinder> cylinders;
  cylinders.reserve(m);
  for (const std::optional<AnalyticForm>& form : forms) {
    if (!form) {
      // The absent record holds the face's place in the list.
      cylinders.push_back({});
      continue;
    }
    cylinders.push_back({true, form->origin, form->axis, form->radius});
  }
  return cylinders;
}

}  // namespace vantorel::kernel::adapter
