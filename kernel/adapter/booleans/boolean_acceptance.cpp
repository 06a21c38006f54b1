#include "kernel/adapter/booleans/boolean_acceptance.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/enclosing_box.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/coplanar_report.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/exact_seams.hpp"
#include "kernel/adapter/booleans/loop_gaps.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/tangent_contacts.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_recognition.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BooleanKind;
using topology::Solid;

KernelError failure(std::string message, std::string_view hint) {
  return {std::move(message), std::string(hint), KernelErrorKind::Invalid};
}

std::string failed_prefix(std::string_view label) {
  std::string s = "boolean ";
  s += label;
  s += " failed: ";
  return s;
}

KernelError curved_failure(std::string_view label) {
  return failure(failed_prefix(label) +
                     "the bodies share part of a curved face (the same sphere, cylinder, cone or "
                     "torus) and only partly overlap there; the kernel cannot split coincident "
                     "curved faces yet",
                 kCurvedOverlapHint);
}

KernelError general_failure(const BooleanAcceptance& in, const std::string& text) {
  std::string message = failed_prefix(in.label) + text;
  if (in.summary.skipped > 0) {
    message += " (tried " + std::to_string(in.summary.tried) + " of " +
               std::to_string(in.summary.total) + " tolerance steps; ";
    if (in.summary.stalled) message += "the same failure repeated and ";
    message += "the finer steps would take very long on shapes this size)";
  }
  const std::optional<std::string> coplanar = coplanar_face_report(in.a.boundaries(), in.b.boundaries());
  if (!coplanar) return failure(std::move(message), kGeneralFailureHint);
  message += "; ";
  message += *coplanar;
  return failure(std::move(message), kCoplanarHint);
}

// `finished`: x comes from the ladder, which finished its seams already.
KernelResult<api::ShapeHandle> accept(const BooleanAcceptance& in, Solid x, bool finished) {
  if (std::optional<std::string> detail = tangent_contact_in_result(in.a, in.b, x.boundaries())) {
    { Solid dropped = std::move(x); }
    return base::Err(non_manifold_touch_error(in.label, std::move(*detail)));
  }
  // A solid without shells is no body any later operation accepts (the
  // validity check, mass properties and the writers all refuse it), so the
  // empty intersection is refused the way an empty cut is.
  if (x.boundaries().empty())
    return base::Err(KernelError::invalid("boolean " + std::string(in.label) +
                                          ": the result is empty (the bodies do not overlap)"));
  if (finished) return finished_seams_handle(std::move(x));
  return exact_seams(std::move(x));
}

// The coarse attempt on the real operands; none on an error or a crash.
std::optional<Solid> fallback(const BooleanAcceptance& in) {
  for (const Solid* operand : {&in.a, &in.b}) {
    const std::optional<BoundingBox> box = enclosing_box(operand->boundaries());
    if (box && !(box->diagonal() >= kFallbackSmallestDiagonal)) return std::nullopt;
  }
  try {
    BooleanSolid r = in.kind == BooleanKind::Union
                         ? boolean_union(in.a.boundaries(), in.b.boundaries(), kFallbackTolerance)
                     : in.kind == BooleanKind::Cut
                         ? boolean_difference(in.a.boundaries(), in.b, kFallbackTolerance)
                         : boolean_intersection(in.a.boundaries(), in.b.boundaries(),
                                                kFallbackTolerance);
    if (!r) return std::nullopt;
    return std::move(r).value();
  } catch (...) {
    // A crash is one more failure; a cancellation ends the work at once
    // (the operation reports it whatever this stage would answer).
    if (is_cancelled()) throw;
    return std::nullopt;
  }
}

}  // namespace

bool exact_volume_fits(const Solid& a, const Solid& b, const Solid& x, BooleanKind kind) {
  const std::optional<double> va = solid_volume(a), vb = solid_volume(b), vx = solid_volume(x);
  if (!va || !vb || !vx) return kind == BooleanKind::Intersect && x.boundaries().empty();
  const double tol = 0.001 * std::max(*va, *vb);
  switch (kind) {
    case BooleanKind::Union:
      return *vx >= std::max(*va, *vb) - tol && *vx <= *va + *vb + tol;
    case BooleanKind::Cut:
      return *vx >= *va - *vb - tol && *vx <= *va + tol;
    case BooleanKind::Intersect:
      break;
  }
  return *vx >= -tol && *vx <= std::min(*va, *vb) + tol;
}

namespace {

// A spline that is no plane or extrusion stored as one (a cylinder's side
// made as a rational sweep is an extrusion).
bool free_form_surface(const geometry::Surface& s) {
  return geometry::is_spline_surface(s) && !geometry::recognize_analytic(s);
}

bool has_free_form_face(const Solid& s) {
  for (const topology::Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces)
      if (face.surface_handle().read(free_form_surface)) return true;
  return false;
}

// A body of planes alone closes on them by its loops.
bool closes_on_its_surfaces(const Solid& s) {
  if (!has_curved_face(s)) return true;
  for (const topology::Shell& shell : s.boundaries())
    if (!shell_closes_on_its_surfaces(shell)) return false;
  return true;
}

}  // namespace

bool off_its_surfaces(const Solid& a, const Solid& b, const Solid& x) {
  if (!has_free_form_face(x) || closes_on_its_surfaces(x)) return false;
  return closes_on_its_surfaces(a) && closes_on_its_surfaces(b);
}

bool analytic_result_off_its_surfaces(const Solid& a, const Solid& b, const Solid& x) {
  if (!has_curved_face(x) || has_free_form_face(x) || closes_on_its_surfaces(x)) return false;
  return closes_on_its_surfaces(a) && closes_on_its_surfaces(b);
}

namespace {

// With shared curved faces a result must also keep its shells apart: the
// pipeline leaves a coincident face whole, and a result whose volume reads
// right may hold the tool as a void lying against the body's own wall.
bool curved_result_fits(const BooleanAcceptance& in, const Solid& x) {
  return exact_volume_fits(in.a, in.b, x, in.kind) && !shells_share_curved_face(x.boundaries());
}

// A face that only comes near the other operand's (a turned side leaving a
// block's edge almost tangentially) may be taken for one lying on it and
// dropped, most of all by the coarse last attempt and the wide rungs: the
// body still closes and checks valid, with part of an operand lost, and a
// loss below the ladder's volume margin passes its check. The operands'
// interiors share no more than the overlap of their boxes, so where the
// boxes meet in a thin slab or only touch, the result's exact volume is
// bound much tighter: a union keeps both operands less that overlap, a cut
// the body less it, an intersection no more than it. The vertex boxes,
// cheap and blind to extremes inside faces, only pick the pairs worth the
// measure; the bound takes the boxes that hold the faces. An operand's
// volume or a box that cannot be measured exactly leaves the result to the
// other checks; a curved result that cannot be, beside operands that can,
// is refused.
constexpr double kThinOverlap = 0.01;       // of either box's extent along the axis
constexpr double kOverlapVolumeTolerance = 1e-7;  // of the larger operand's volume

double overlap(double lo0, double hi0, double lo1, double hi1) {
  return std::max(0.0, std::min(hi0, hi1) - std::max(lo0, lo1));
}

bool thin_overlap(const BoundingBox& p, const BoundingBox& q) {
  // A box flat along the axis (a ball's seam alone spans no width) tells
  // nothing there.
  const auto thin = [](double lo0, double hi0, double lo1, double hi1) {
    const double extent = std::min(hi0 - lo0, hi1 - lo1);
    return extent > 0.0 && overlap(lo0, hi0, lo1, hi1) <= kThinOverlap * extent;
  };
  return thin(p.min.x, p.max.x, q.min.x, q.max.x) || thin(p.min.y, p.max.y, q.min.y, q.max.y) ||
         thin(p.min.z, p.max.z, q.min.z, q.max.z);
}

// The volume the bound is checked on: a body of planes alone as mass
// properties measures it (exactly, by its loops), a curved one by its
// surfaces and edges alone.
std::optional<double> exact_volume(const Solid& s) {
  return has_curved_face(s) ? surface_measured_volume(s) : solid_volume(s);
}

bool overlap_volume_fits(const BooleanAcceptance& in, const Solid& x) {
  const std::optional<BoundingBox> qa = shells_bounding_box(in.a.boundaries());
  const std::optional<BoundingBox> qb = shells_bounding_box(in.b.boundaries());
  if (!qa || !qb || !thin_overlap(*qa, *qb)) return true;
  const std::optional<BoundingBox> ba = enclosing_box(in.a.boundaries());
  const std::optional<BoundingBox> bb = enclosing_box(in.b.boundaries());
  if (!ba || !bb) return true;
  std::optional<double> va = exact_volume(in.a), vb = exact_volume(in.b), vx;
  if (va && vb) {
    // Operands measured exactly hold the result to the same measure. A
    // curved result the surfaces do not take has edges that miss their
    // faces (vertices merged across a gap below the tolerance, where the
    // contact leaves a face nearly tangentially); its meshes read it only to
    // the chord, 1e-4 mm3 and more from the body either way, enough to hide
    // a lost sliver or to pass for one, so it is refused.
    vx = exact_volume(x);
    if (!vx) return !has_curved_face(x);
  } else {
    va = solid_volume(in.a);
    vb = solid_volume(in.b);
    vx = solid_volume(x);
    if (!va || !vb || !vx) return true;
  }
  const double common = std::min({overlap(ba->min.x, ba->max.x, bb->min.x, bb->max.x) *
                                      overlap(ba->min.y, ba->max.y, bb->min.y, bb->max.y) *
                                      overlap(ba->min.z, ba->max.z, bb->min.z, bb->max.z),
                                  *va, *vb});
  const double tol = kOverlapVolumeTolerance * std::max(*va, *vb);
  // Nor can a result hold more than the operation keeps of its operands.
  switch (in.kind) {
    case BooleanKind::Union:
      return *vx >= *va + *vb - common - tol && *vx <= *va + *vb + tol;
    case BooleanKind::Cut:
      return *vx >= *va - common - tol && *vx <= *va + tol;
    case BooleanKind::Intersect:
      break;
  }
  return *vx >= -tol && *vx <= common + tol;
}

// A body touching another's edge and leaving its face nearly tangentially
// crosses the faces at the corner in pieces shorter than every rung's
// tolerance (a turned side 1.2e-5 off the corner at 2°): the rungs merge
// them and leave edges that miss their faces by as much, which the exact
// measure rightly refuses. The ladder's finer attempt resolves them; it is
// asked for only at such a thin contact of a curved operand, where nothing
// else was accepted, and its body is held to the same exact bound. Slabs
// between planes thinner than the finest rung stay refused as before.
std::optional<Solid> finer_result(const BooleanAcceptance& in) {
  if (!in.finer_attempt || (!has_curved_face(in.a) && !has_curved_face(in.b))) return std::nullopt;
  const std::optional<BoundingBox> qa = shells_bounding_box(in.a.boundaries());
  const std::optional<BoundingBox> qb = shells_bounding_box(in.b.boundaries());
  if (!qa || !qb || !thin_overlap(*qa, *qb)) return std::nullopt;
  const auto fits = [&](const Solid& x) {
    return overlap_volume_fits(in, x) && !off_its_surfaces(in.a, in.b, x);
  };
  std::optional<Solid> x = in.finer_attempt(fits);
  if (!x || !fits(*x)) return std::nullopt;
  return x;
}

// The coarse attempt merges crossings as the rungs do, and is held to the
// same loops, at the operands' size.
bool loop_off_its_plane(const BooleanAcceptance& in, const Solid& x) {
  const std::optional<BoundingBox> qa = shells_bounding_box(in.a.boundaries());
  const std::optional<BoundingBox> qb = shells_bounding_box(in.b.boundaries());
  const double size = std::max(qa ? qa->diagonal() : 1.0, qb ? qb->diagonal() : 1.0);
  return plane_loop_gap(x.boundaries()) > std::max(kPlaneLoopReach, kPlaneLoopRounding * size);
}

}  // namespace

KernelResult<api::ShapeHandle> accept_boolean_outcome(const BooleanAcceptance& in,
                                                      LadderOutcome outcome) {
  std::string text;
  if (Solid* r = std::get_if<Solid>(&outcome)) {
    const bool off = off_its_surfaces(in.a, in.b, *r) ||
                     (in.summary.tried > 1 && analytic_result_off_its_surfaces(in.a, in.b, *r));
    if (!off && (!in.curved_overlap || curved_result_fits(in, *r)) && overlap_volume_fits(in, *r))
      return accept(in, std::move(*r), true);
    text = off ? kResultOffItsSurfaces : kResultVolumeImpossible;
  } else if (const auto* e = std::get_if<topology::BooleanShellError>(&outcome)) {
    text = in.summary.merged_gap ? std::string(kResultMergedAcrossGap) : topology::to_string(*e);
  } else {
    text = "kernel crashed";
  }
  outcome = LadderCrashed{};  // a rejected result is dropped before the fallback

  std::optional<Solid> f = fallback(in);
  // The coarse attempt's shells are held to their nesting as the ladder's
  // rungs are.
  if (f && (!f->boundaries().empty() || in.kind == BooleanKind::Intersect) &&
      overlap_volume_fits(in, *f) && !misnested_shells(*f) && !off_its_surfaces(in.a, in.b, *f) &&
      !analytic_result_off_its_surfaces(in.a, in.b, *f) && !loop_off_its_plane(in, *f)) {
    if (!in.curved_overlap || curved_result_fits(in, *f)) return accept(in, std::move(*f), false);
    return base::Err(curved_failure(in.label));
  }
  f.reset();
  if (in.curved_overlap) return base::Err(curved_failure(in.label));
  if (std::optional<TangentContact> contact = tangent_contact_line(in.a, in.b))
    return base::Err(non_manifold_touch_error(in.label, std::move(contact->message)));
  if (std::optional<Solid> finer = finer_result(in)) return accept(in, std::move(*finer), true);
  return base::Err(general_failure(in, text));
}

}  // namespace vantorel::kernel::adapter
