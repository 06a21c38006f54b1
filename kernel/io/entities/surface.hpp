/*
 * Declares the records for STEP surfaces, each written once as a template over Form and named
 * twice at the end, as a Holder and as an Owned type. Records refer to other entities through
 * Slot, and a select keeps one alternative in a Box inside a variant. SurfaceAnyT is the root that
 * leads to the elementary, B-spline, swept and offset branches. Sweeps lead on to curves and an
 * offset leads back to SurfaceAnyT, so the types are recursive.
 */
#pragma once
// Surface entities: the elementary surfaces, the B-spline surfaces, the
// swept surfaces, the offset surface and their selects. An inline surface in a SURFACE_ANY slot
// is nested by select level, e.g. ELEMENTARY_SURFACE(PLANE((…))) or
// BSPLINE_SURFACE(NON_RATIONAL_BSPLINE_SURFACE(BEZIER_SURFACE((…)))).
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::entities {

// The shape a B-spline surface is said to have, kept beside its control points; Unspecified claims
// nothing and is the default in the shared fields below.
enum class BsplineSurfaceForm : std::uint8_t {
  PlaneSurf, CylindricalSurf, ConicalSurf, SphericalSurf, ToroidalSurf, SurfOfRevolution,
  RuledSurf, GeneralisedCone, QuadricSurf, SurfOfLinearExtrusion, Unspecified
};

template <>
struct EnumInfo<BsplineSurfaceForm> {
  static constexpr std::string_view kExpected = "enum BsplineSurfaceForm";
  // Names stand in the enumerators' order: kNames[5] and enumerator 5 are both SurfOfRevolution.
  // The array takes its size from the list, so a forgotten name shortens it without an error here.
  static constexpr auto kNames = std::to_array<std::string_view>(
      {"PlaneSurf", "CylindricalSurf", "ConicalSurf", "SphericalSurf", "ToroidalSurf",
       "SurfOfRevolution", "RuledSurf", "GeneralisedCone", "QuadricSurf",
       "SurfOfLinearExtrusion", "Unspecified"});
};

// The names passed to VANTOREL_HOLDER follow the declaration order of the members, here and in the
// records below, so a new member goes into both places.
template <Form M>
struct PlaneT {
  VANTOREL_HOLDER(PlaneT, "PLANE", "surface::PlaneHolder", name, position)
  Label name;
  Slot<M, Axis2Placement3dT> position;
};

template <Form M>
struct SphericalSurfaceT {
  VANTOREL_HOLDER(SphericalSurfaceT, "SPHERICAL_SURFACE", "surface::SphericalSurfaceHolder", name,
                  position, radius)
  Label name;
  Slot<M, Axis2Placement3dT> position;
  double radius = 0.0;
};

template <Form M>
struct CylindricalSurfaceT {
  VANTOREL_HOLDER(CylindricalSurfaceT, "CYLINDRICAL_SURFACE", "surface::CylindricalSurfaceHolder",
                  name, position, radius)
  Label name;
  Slot<M, Axis2Placement3dT> position;
  double radius = 0.0;
};

template <Form M>
struct ToroidalSurfaceT {
  VANTOREL_HOLDER(ToroidalSurfaceT, "TOROIDAL_SURFACE", "surface::ToroidalSurfaceHolder", name,
                  position, major_radius, minor_radius)
  Label name;
  Slot<M, Axis2Placement3dT> position;
  double major_radius = 0.0;
  double minor_radius = 0.0;
};

// A torus whose tube is thicker than its ring, so that it cuts itself on the axis. With
// major_radius 1 and minor_radius 2 it meets the axis at heights of plus and minus the square root
// of 3. select_outer true means the outer part, reaching 3 from the axis, and false the inner
// part, reaching 1.
template <Form M>
struct DegenerateToroidalSurfaceT {
  VANTOREL_HOLDER(DegenerateToroidalSurfaceT, "DEGENERATE_TOROIDAL_SURFACE",
                  "surface::DegenerateToroidalSurfaceHolder", name, position, major_radius,
                  minor_radius, select_outer)
  Label name;
  Slot<M, Axis2Placement3dT> position;
  double major_radius = 0.0;
  double minor_radius = 0.0;
  bool select_outer = false;
};

template <Form M>
struct ConicalSurfaceT {
  VANTOREL_HOLDER(ConicalSurfaceT, "CONICAL_SURFACE", "surface::ConicalSurfaceHolder", name,
                  position, radius, semi_angle)
  Label name;
  Slot<M, Axis2Placement3dT> position;
  double radius = 0.0;
  // Angle between the axis and the side. The radius belongs to the placement's own plane, and at
  // height z it is radius + z * tan(semi_angle): with radius 1 and 45 degrees it is 3 at height 2
  // and 0 at height -1, the apex.
  double semi_angle = 0.0;
};

// The eight attributes of every B-spline surface kind.
#define VANTOREL_BSPLINE_SURFACE_FIELDS                                   \
  Label name;                                                             \
  std::int64_t u_degree = 0;                                              \
  std::int64_t v_degree = 0;                                              \
  std::vector<std::vector<Slot<M, CartesianPointT>>> control_points_list; \
  BsplineSurfaceForm surface_form = BsplineSurfaceForm::Unspecified;      \
  Logical u_closed = Logical::Unknown;                                    \
  Logical v_closed = Logical::Unknown;                                    \
  Logical self_intersect = Logical::Unknown;
// Lists the members in the order the field macro declares them, so the two macros change together.
// The field macro uses M, so a struct that expands it must give its template parameter that name.
#define VANTOREL_BSPLINE_SURFACE_NAMES                                                  \
  name, u_degree, v_degree, control_points_list, surface_form, u_closed, v_closed, \
      self_intersect

// Knots are stored as distinct values with a count for each. In u, the values 0, 0.5, 1 with
// multiplicities 4, 1, 4 stand for 9 knots, which at u_degree 3 fit 9 - 3 - 1 = 5 control points.
// The vectors do not enforce equal lengths.
template <Form M>
struct BsplineSurfaceWithKnotsT {
  VANTOREL_HOLDER(BsplineSurfaceWithKnotsT, "BSPLINE_SURFACE_WITH_KNOTS",
                  "surface::BsplineSurfaceWithKnotsHolder", VANTOREL_BSPLINE_SURFACE_NAMES,
                  u_multiplicities, v_multiplicities, u_knots, v_knots, knot_spec)
  VANTOREL_BSPLINE_SURFACE_FIELDS
  std::vector<std::int64_t> u_multiplicities;
  std::vector<std::int64_t> v_multiplicities;
  std::vector<double> u_knots;
  std::vector<double> v_knots;
  KnotType knot_spec = KnotType::Unspecified;
};

template <Form M>
struct UniformSurfaceT {
  VANTOREL_HOLDER(UniformSurfaceT, "UNIFORM_SURFACE", "surface::UniformSurfaceHolder",
                  VANTOREL_BSPLINE_SURFACE_NAMES)
  VANTOREL_BSPLINE_SURFACE_FIELDS
};

// The knots are implied by the kind and not stored: evenly spaced, with each end repeated degree +
// 1 times. Degree 3 with 5 control points gives 0, 0, 0, 0, 1, 2, 2, 2, 2, which is 5 + 3 + 1 = 9
// knots.
template <Form M>
struct QuasiUniformSurfaceT {
  VANTOREL_HOLDER(QuasiUniformSurfaceT, "QUASI_UNIFORM_SURFACE",
                  "surface::QuasiUniformSurfaceHolder", VANTOREL_BSPLINE_SURFACE_NAMES)
  VANTOREL_BSPLINE_SURFACE_FIELDS
};

template <Form M>
struct BezierSurfaceT {
  VANTOREL_HOLDER(BezierSurfaceT, "BEZIER_SURFACE", "surface::BezierSurfaceHolder",
                  VANTOREL_BSPLINE_SURFACE_NAMES)
  VANTOREL_BSPLINE_SURFACE_FIELDS
};

// The strings list the keywords in the order of the variant's alternatives, as in the other
// selects: index 2 is QUASI_UNIFORM_SURFACE in both. A new kind goes into the same place in both
// lists.
template <Form M>
struct NonRationalBsplineSurfaceT {
  VANTOREL_SELECT(NonRationalBsplineSurfaceT, "NON_RATIONAL_BSPLINE_SURFACE",
                  "surface::NonRationalBsplineSurfaceHolder", "BSPLINE_SURFACE_WITH_KNOTS",
                  "UNIFORM_SURFACE", "QUASI_UNIFORM_SURFACE", "BEZIER_SURFACE")
  std::variant<Box<BsplineSurfaceWithKnotsT<M>>, Box<UniformSurfaceT<M>>,
               Box<QuasiUniformSurfaceT<M>>, Box<BezierSurfaceT<M>>>
      value;
};

// Adds weights to a non-rational surface, which keeps the label, degrees and control points; hence
// there is no name member here.
template <Form M>
struct RationalBsplineSurfaceT {
  VANTOREL_HOLDER(RationalBsplineSurfaceT, "RATIONAL_BSPLINE_SURFACE",
                  "surface::RationalBsplineSurfaceHolder", non_rational_surface, weights_data)
  Slot<M, NonRationalBsplineSurfaceT> non_rational_surface;
  // One weight for each control point, in the same rows as the wrapped surface's
  // control_points_list; the type does not enforce the match.
  std::vector<std::vector<double>> weights_data;
};

template <Form M>
struct SurfaceOfLinearExtrusionT {
  VANTOREL_HOLDER(SurfaceOfLinearExtrusionT, "SURFACE_OF_LINEAR_EXTRUSION",
                  "surface::SurfaceOfLinearExtrusionHolder", name, swept_curve, extrusion_axis)
  Label name;
  Slot<M, CurveAnyT> swept_curve;
  // A vector has a length as well as a direction, so it also scales the second parameter: at v = 2
  // the curve has moved by twice this vector.
  Slot<M, VectorT> extrusion_axis;
};

template <Form M>
struct SurfaceOfRevolutionT {
  VANTOREL_HOLDER(SurfaceOfRevolutionT, "SURFACE_OF_REVOLUTION",
                  "surface::SurfaceOfRevolutionHolder", name, swept_curve, axis_position)
  Label name;
  Slot<M, CurveAnyT> swept_curve;
  Slot<M, Axis1PlacementT> axis_position;
};

// The surface at `distance` along its basis surface's unit normal, in the
// basis surface's parameters.
template <Form M>
struct OffsetSurfaceT {
  VANTOREL_HOLDER(OffsetSurfaceT, "OFFSET_SURFACE", "surface::OffsetSurfaceHolder", name,
                  basis_surface, distance, self_intersect)
  Label name;
  // SurfaceAnyT is defined further down and its variant holds this type again, so an offset of an
  // offset can be expressed. The template must already be declared when this line is reached.
  Slot<M, SurfaceAnyT> basis_surface;
  double distance = 0.0;
  Logical self_intersect = Logical::Unknown;
};

template <Form M>
struct ElementarySurfaceAnyT {
  VANTOREL_SELECT(ElementarySurfaceAnyT, "ELEMENTARY_SURFACE_ANY",
                  "surface::ElementarySurfaceAnyHolder", "PLANE", "SPHERICAL_SURFACE",
                  "CYLINDRICAL_SURFACE", "TOROIDAL_SURFACE", "DEGENERATE_TOROIDAL_SURFACE",
                  "CONICAL_SURFACE")
  std::variant<Box<PlaneT<M>>, Box<SphericalSurfaceT<M>>, Box<CylindricalSurfaceT<M>>,
               Box<ToroidalSurfaceT<M>>, Box<DegenerateToroidalSurfaceT<M>>,
               Box<ConicalSurfaceT<M>>>
      value;
};

template <Form M>
struct BsplineSurfaceAnyT {
  VANTOREL_SELECT(BsplineSurfaceAnyT, "BSPLINE_SURFACE_ANY", "surface::BsplineSurfaceAnyHolder",
                  "NON_RATIONAL_BSPLINE_SURFACE", "RATIONAL_BSPLINE_SURFACE")
  std::variant<Box<NonRationalBsplineSurfaceT<M>>, Box<RationalBsplineSurfaceT<M>>> value;
};

template <Form M>
struct SweptSurfaceAnyT {
  VANTOREL_SELECT(SweptSurfaceAnyT, "SWEPT_SURFACE_ANY", "surface::SweptSurfaceAnyHolder",
                  "SURFACE_OF_LINEAR_EXTRUSION", "SURFACE_OF_REVOLUTION")
  std::variant<Box<SurfaceOfLinearExtrusionT<M>>, Box<SurfaceOfRevolutionT<M>>> value;
};

// The keywords of the three nested selects differ from the names those selects give themselves:
// ELEMENTARY_SURFACE here, ELEMENTARY_SURFACE_ANY in ElementarySurfaceAnyT. OFFSET_SURFACE is an
// entity and not a further select.
template <Form M>
struct SurfaceAnyT {
  VANTOREL_SELECT(SurfaceAnyT, "SURFACE_ANY", "surface::SurfaceAnyHolder", "ELEMENTARY_SURFACE",
                  "BSPLINE_SURFACE", "SWEPT_SURFACE", "OFFSET_SURFACE")
  std::variant<Box<ElementarySurfaceAnyT<M>>, Box<BsplineSurfaceAnyT<M>>,
               Box<SweptSurfaceAnyT<M>>, Box<OffsetSurfaceT<M>>>
      value;
};

using PlaneHolder = PlaneT<Form::Holder>;
using SphericalSurfaceHolder = SphericalSurfaceT<Form::Holder>;
using CylindricalSurfaceHolder = CylindricalSurfaceT<Form::Holder>;
using ToroidalSurfaceHolder = ToroidalSurfaceT<Form::Holder>;
using DegenerateToroidalSurfaceHolder = DegenerateToroidalSurfaceT<Form::Holder>;
using ConicalSurfaceHolder = ConicalSurfaceT<Form::Holder>;
using BsplineSurfaceWithKnotsHolder = BsplineSurfaceWithKnotsT<Form::Holder>;
using UniformSurfaceHolder = UniformSurfaceT<Form::Holder>;
using QuasiUniformSurfaceHolder = QuasiUniformSurfaceT<Form::Holder>;
using BezierSurfaceHolder = BezierSurfaceT<Form::Holder>;
using NonRationalBsplineSurfaceHolder = NonRationalBsplineSurfaceT<Form::Holder>;
using RationalBsplineSurfaceHolder = RationalBsplineSurfaceT<Form::Holder>;
using SurfaceOfLinearExtrusionHolder = SurfaceOfLinearExtrusionT<Form::Holder>;
using SurfaceOfRevolutionHolder = SurfaceOfRevolutionT<Form::Holder>;
using OffsetSurfaceHolder = OffsetSurfaceT<Form::Holder>;
using ElementarySurfaceAnyHolder = ElementarySurfaceAnyT<Form::Holder>;
using BsplineSurfaceAnyHolder = BsplineSurfaceAnyT<Form::Holder>;
using SweptSurfaceAnyHolder = SweptSurfaceAnyT<Form::Holder>;
using SurfaceAnyHolder = SurfaceAnyT<Form::Holder>;

// Limits the record itself to 40 bytes; a member that takes PlaneT past this stops the build.
static_assert(sizeof(PlaneHolder) <= 40);

using Plane = PlaneT<Form::Owned>;
using SphericalSurface = SphericalSurfaceT<Form::Owned>;
using CylindricalSurface = CylindricalSurfaceT<Form::Owned>;
using ToroidalSurface = ToroidalSurfaceT<Form::Owned>;
using DegenerateToroidalSurface = DegenerateToroidalSurfaceT<Form::Owned>;
using ConicalSurface = ConicalSurfaceT<Form::Owned>;
using BsplineSurfaceWithKnots = BsplineSurfaceWithKnotsT<Form::Owned>;
using UniformSurface = UniformSurfaceT<Form::Owned>;
using QuasiUniformSurface = QuasiUniformSurfaceT<Form::Owned>;
using BezierSurface = BezierSurfaceT<Form::Owned>;
using NonRationalBsplineSurface = NonRationalBsplineSurfaceT<Form::Owned>;
using RationalBsplineSurface = RationalBsplineSurfaceT<Form::Owned>;
using SurfaceOfLinearExtrusion = SurfaceOfLinearExtrusionT<Form::Owned>;
using SurfaceOfRevolution = SurfaceOfRevolutionT<Form::Owned>;
using OffsetSurface = OffsetSurfaceT<Form::Owned>;
using ElementarySurfaceAny = ElementarySurfaceAnyT<Form::Owned>;
using BsplineSurfaceAny = BsplineSurfaceAnyT<Form::Owned>;
using SweptSurfaceAny = SweptSurfaceAnyT<Form::Owned>;
using SurfaceAny = SurfaceAnyT<Form::Owned>;

}  // namespace vantorel::kernel::io::entities
