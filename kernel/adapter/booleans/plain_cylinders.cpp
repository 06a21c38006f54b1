/*
 * Recognises a solid that is one full round rod and reads its wall, base point and height from its
 * faces. Surfaces are compared first: curved faces must share one cylinder and flat ones must form
 * two caps square to it. The volume then settles whether the faces really bound the whole rod,
 * since the surface test does not look at how far each face extends.
 */
#include "kernel/adapter/booleans/plain_cylinders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::ShapeHandle;
using topology::Shell;
using topology::Solid;

// One entry for each face in shell order, empty where no form is found, so that cylinder_shape can
// pair entry k with plane k.
std::vector<std::optional<AnalyticForm>> face_forms(const Solid& s, double size) {
  std::vector<std::optional<AnalyticForm>> forms;
  for (const Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces) forms.push_back(analytic_face_form(face, size));
  return forms;
}

// The cap heights of the body's plane faces along the wall's axis, when there are
// exactly two and every plane face is square to the axis.
std::optional<std::array<double, 2>> cap_heights(const Solid& s, const AnalyticForm& wall,
                                                 double e) {
  std::vector<double> heights;
  for (const FacePlane& p : face_planes(s.boundaries())) {
    if (!p.plane) continue;
    if (std::abs(core::dot(p.normal, wall.axis)) < 1.0 - kFineParallelSine) return std::nullopt;
    const double t = core::dot(p.point - wall.origin, wall.axis);
    // Heights within e count once, so a cap split into several faces still gives one: 0, 0 and 10
    // leave two heights.
    if (std::none_of(heights.begin(), heights.end(),
                     [&](double h) { return std::abs(h - t) <= e; }))
      heights.push_back(t);
  }
  if (heights.size() != 2) return std::nullopt;
  return std::array<double, 2>{std::min(heights[0], heights[1]), std::max(heights[0], heights[1])};
}

}  // namespace

bool has_face_on(const Solid& s, const AnalyticForm& cylinder, double size, double e) {
  for (const std::optional<AnalyticForm>& f : face_forms(s, size))
    if (f && f->kind == AnalyticFormKind::Cylinder && same_curved_surface(*f, cylinder, e))
      return true;
  return false;
}

std::optional<PlainCylinder> cylinder_shape(const Solid& s, double size, double e) {
  if (s.boundaries().size() != 1) return std::nullopt;
  std::optional<AnalyticForm> wall;
  const std::vector<std::optional<AnalyticForm>> forms = face_forms(s, size);
  const std::vector<FacePlane> planes = face_planes(s.boundaries());
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (!forms[k]) {
      // A face with no analytic form is accepted only as a plane; any other surface rules the body
      // out.
      if (k >= planes.size() || !planes[k].plane) return std::nullopt;
      continue;
    }
    if (forms[k]->kind != AnalyticFormKind::Cylinder) return std::nullopt;
    if (!wall)
      wall = forms[k];
    else if (!same_curved_surface(*wall, *forms[k], e))
      return std::nullopt;
  }
  if (!wall) return std::nullopt;
  const std::optional<std::array<double, 2>> caps = cap_heights(s, *wall, e);
  if (!caps) return std::nullopt;
  // Heights are measured from wall->origin, which may lie anywhere on the axis: caps at -5 and 5
  // put the base 5 below it, with height 10.
  return PlainCylinder{*wall, wall->origin + (*caps)[0] * wall->axis, (*caps)[1] - (*caps)[0]};
}

bool whole_rod(const Solid& s, const PlainCylinder& t) {
  const double full = std::numbers::pi * t.wall.radius * t.wall.radius * t.height;
  const std::optional<double> v = solid_volume(s);
  // Radius 2 and height 10 need a volume near 125.66; an unavailable volume counts as no rod.
  return v && std::abs(*v - full) <= kCoaxialVolumeShare * full;
}

std::optional<PlainCylinder> plain_cylinder(const Solid& s, double size, double e) {
  std::optional<PlainCylinder> t = cylinder_shape(s, size, e);
  if (!t || !whole_rod(s, *t)) return std::nullopt;
  return t;
}

// Null covers both a failed boolean and a shape that yields no solid, so one test is enough for
// callers.
const Solid* answered_solid(const KernelResult<ShapeHandle>& r) {
  if (!r) return nullptr;
  const KernelResult<const Solid*> s = solid_from_shape(*r);
  return s ? *s : nullptr;
}

}  // namespace vantorel::kernel::adapter
