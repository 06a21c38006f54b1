/*
 * Describes each curve entity once, as a template over Form, and then names its Holder and Owned
 * forms through the aliases at the end. Records list their members in VANTOREL_HOLDER, and selects
 * list their alternatives in VANTOREL_SELECT next to a variant of boxes. Entities point at each
 * other through Slot and Box, which lets the types refer to one another in a cycle. A reader of
 * the Owned form walks down the selects, from CurveAny through Conic to Circle for example, until
 * it reaches a record with plain values.
 */
#pragma once
// Curve entities: lines, polylines, B-spline and rational B-spline curves,
// the four conics, pcurves, surface curves and geometric curve sets, with
// their selects and enumerations. Holders spell the B-spline entities
// BSPLINE_… where files write B_SPLINE_…; the table builder matches the file
// names itself, so the holder spelling matters only for records written in
// place and for the select levels.
//
// An inline curve carries one typed level per select:
//   LINE((…)), CONIC(CIRCLE((…))), BOUNDED_CURVE(POLYLINE((…))),
//   BOUNDED_CURVE(BSPLINE_CURVE(NON_RATIONAL_BSPLINE_CURVE(BEZIER_CURVE((…))))).
#include "kernel/io/entities/placement.hpp"

namespace vantorel::kernel::io::entities {

// The name table in EnumInfo below lists the same entries in the same order, so a new enumerator
// needs its name at the same position.
enum class BsplineCurveForm : std::uint8_t {
  PolylineForm, CircularArc, EllipticArc, ParabolicArc, HyperbolicArc, Unspecified
};
// Unspecified is not the first entry, so a zero-initialised value would mean UniformKnots. The
// field that uses this type therefore names its default.
enum class KnotType : std::uint8_t {
  UniformKnots, Unspecified, QuasiUniformKnots, PiecewiseBezierKnots
};
enum class PreferredSurfaceCurveRepresentation : std::uint8_t { Curve3D, PcurveS1, PcurveS2 };
// Tells apart the three entities that share the SurfaceCurveT record.
enum class SurfaceCurveEntityKind : std::uint8_t { Surface, Seam, Intersection };

template <>
struct EnumInfo<BsplineCurveForm> {
  static constexpr std::string_view kExpected = "enum BsplineCurveForm";
  // The array takes its length from this list, so the compiler does not notice an enumerator left
  // without a name.
  static constexpr auto kNames = std::to_array<std::string_view>(
      {"PolylineForm", "CircularArc", "EllipticArc", "ParabolicArc", "HyperbolicArc",
       "Unspecified"});
};
template <>
struct EnumInfo<KnotType> {
  static constexpr std::string_view kExpected = "enum KnotType";
  // Keeps Unspecified in second place, as in KnotType.
  static constexpr auto kNames = std::to_array<std::string_view>(
      {"UniformKnots", "Unspecified", "QuasiUniformKnots", "PiecewiseBezierKnots"});
};
template <>
struct EnumInfo<PreferredSurfaceCurveRepresentation> {
  static constexpr std::string_view kExpected = "enum PreferredSurfaceCurveRepresentation";
  static constexpr auto kNames =
      std::to_array<std::string_view>({"Curve3D", "PcurveS1", "PcurveS2"});
};
template <>
struct EnumInfo<SurfaceCurveEntityKind> {
  static constexpr std::string_view kExpected = "enum SurfaceCurveEntityKind";
  static constexpr auto kNames =
      std::to_array<std::string_view>({"Surface", "Seam", "Intersection"});
};

// Declared ahead because a pcurve names its basis surface, and a declaration is enough to name it
// in a Slot or a Box.
template <Form M>
struct SurfaceAnyT;
// Declared ahead because curves form a cycle: a curve may be a pcurve, whose representation again
// holds curves.
template <Form M>
struct CurveAnyT;
// Declared ahead for RationalBsplineCurveT, which comes before the select that it wraps.
template <Form M>
struct NonRationalBsplineCurveT;

// A point and a vector, where the vector carries a direction and a separate magnitude. The record
// sets no ends; the whole-curve conversion takes the piece from pnt to pnt plus the vector.
template <Form M>
struct LineT {
  // The members are named in the order in which the record writes its attributes: the label, then
  // the point, then the vector.
  VANTOREL_HOLDER(LineT, "LINE", "curve::LineHolder", name, pnt, dir)
  Label name;
  Slot<M, CartesianPointT> pnt;
  Slot<M, VectorT> dir;
};

template <Form M>
struct PolylineT {
  VANTOREL_HOLDER(PolylineT, "POLYLINE", "curve::PolylineHolder", name, points)
  Label name;
  // The order of the list is the order of the vertices along the curve.
  std::vector<Slot<M, CartesianPointT>> points;
};

// The six attributes of every B-spline curve kind.
#define VANTOREL_BSPLINE_CURVE_FIELDS                          \
  Label name;                                                  \
  std::int64_t degree = 0;                                     \
  std::vector<Slot<M, CartesianPointT>> control_points_list;   \
  BsplineCurveForm curve_form = BsplineCurveForm::Unspecified; \
  Logical closed_curve = Logical::Unknown;                     \
  Logical self_intersect = Logical::Unknown;
// Must list the fields of the macro above in the same order, since the four curve kinds pass it on
// as the start of their attribute list.
#define VANTOREL_BSPLINE_CURVE_NAMES \
  name, degree, control_points_list, curve_form, closed_curve, self_intersect

// Knots are stored compactly: knot_multiplicities and knots run in parallel, so multiplicities (2,
// 1, 2) with knots (0, 1, 2) stand for 0, 0, 1, 2, 2.
template <Form M>
struct BsplineCurveWithKnotsT {
  VANTOREL_HOLDER(BsplineCurveWithKnotsT, "BSPLINE_CURVE_WITH_KNOTS",
                  "curve::BsplineCurveWithKnotsHolder", VANTOREL_BSPLINE_CURVE_NAMES,
                  knot_multiplicities, knots, knot_spec)
  VANTOREL_BSPLINE_CURVE_FIELDS
  std::vector<std::int64_t> knot_multiplicities;
  // One entry for each distinct knot, not yet repeated by its multiplicity.
  std::vector<double> knots;
  // Describes the knots only; the values themselves are in the two lists above.
  KnotType knot_spec = KnotType::Unspecified;
};

// Carries no knots, as they follow from degree and point count: degree 2 with three points means
// 0, 0, 0, 1, 1, 1.
template <Form M>
struct BezierCurveT {
  VANTOREL_HOLDER(BezierCurveT, "BEZIER_CURVE", "curve::BezierCurveHolder",
                  VANTOREL_BSPLINE_CURVE_NAMES)
  VANTOREL_BSPLINE_CURVE_FIELDS
};

// Carries no knots either. The end knots are repeated and the inner ones evenly spaced, so degree
// 1 with three points means 0, 0, 1, 2, 2.
template <Form M>
struct QuasiUniformCurveT {
  VANTOREL_HOLDER(QuasiUniformCurveT, "QUASI_UNIFORM_CURVE", "curve::QuasiUniformCurveHolder",
                  VANTOREL_BSPLINE_CURVE_NAMES)
  VANTOREL_BSPLINE_CURVE_FIELDS
};

// Evenly spaced knots without repeated ends: degree 1 with three points means -1, 0, 1, 2, 3.
template <Form M>
struct UniformCurveT {
  VANTOREL_HOLDER(UniformCurveT, "UNIFORM_CURVE", "curve::UniformCurveHolder",
                  VANTOREL_BSPLINE_CURVE_NAMES)
  VANTOREL_BSPLINE_CURVE_FIELDS
};

// Its label is the one of the non-rational curve it wraps.
template <Form M>
struct RationalBsplineCurveT {
  VANTOREL_HOLDER(RationalBsplineCurveT, "RATIONAL_BSPLINE_CURVE",
                  "curve::RationalBsplineCurveHolder", non_rational_curve, weights_data)
  Slot<M, NonRationalBsplineCurveT> non_rational_curve;
  // One weight for each control point of the wrapped curve, in the same order. The two lengths are
  // not tied together here; the conversion refuses a curve where they differ.
  std::vector<double> weights_data;
};

template <Form M>
struct CircleT {
  VANTOREL_HOLDER(CircleT, "CIRCLE", "curve::CircleHolder", name, position, radius)
  Label name;
  // A select of placements, so a circle may sit in the plane or in space. The parameter-plane
  // conversion accepts the 2-D form alone.
  Slot<M, Axis2PlacementT> position;
  double radius = 0.0;
};

template <Form M>
struct EllipseT {
  VANTOREL_HOLDER(EllipseT, "ELLIPSE", "curve::EllipseHolder", name, position, semi_axis_1,
                  semi_axis_2)
  Label name;
  Slot<M, Axis2PlacementT> position;
  // Measured along the reference direction of the placement.
  double semi_axis_1 = 0.0;
  // Measured across the reference direction. Neither semi-axis has to be the larger one.
  double semi_axis_2 = 0.0;
};

template <Form M>
struct HyperbolaT {
  VANTOREL_HOLDER(HyperbolaT, "HYPERBOLA", "curve::HyperbolaHolder", name, position, semi_axis,
                  semi_imag_axis)
  Label name;
  Slot<M, Axis2PlacementT> position;
  // Distance from the centre to the vertex along the reference direction, the factor of cosh t.
  double semi_axis = 0.0;
  // Factor of sinh t across the reference direction.
  double semi_imag_axis = 0.0;
};

template <Form M>
struct ParabolaT {
  VANTOREL_HOLDER(ParabolaT, "PARABOLA", "curve::ParabolaHolder", name, position, focal_dist)
  Label name;
  Slot<M, Axis2PlacementT> position;
  // Scales both directions: the point of t lies focal_dist·t² along the reference and
  // 2·focal_dist·t across it.
  double focal_dist = 0.0;
};

// A record kept without being modelled: the context of a definitional
// representation, and every instance that has no table of its own.
template <Form M>
struct DummyT {
  VANTOREL_HOLDER(DummyT, "DUMMY", "DummyHolder", name, flag)
  Label name;
  bool flag = false;
};

// Wraps the curves that a pcurve draws in the parameter plane of its surface.
template <Form M>
struct DefinitionalRepresentationT {
  VANTOREL_HOLDER(DefinitionalRepresentationT, "DEFINITIONAL_REPRESENTATION",
                  "DefinitionalRepresentationHolder", name, items, context_of_items)
  Label name;
  // A list in the record, although the parameter-plane conversion is meant for its first item.
  std::vector<Slot<M, CurveAnyT>> items;
  // Held as a DummyT, so the attributes of the context are not available from here.
  Slot<M, DummyT> context_of_items;
};

// A curve on a surface: the surface comes first, then the representation holding the curve in that
// surface's parameters.
template <Form M>
struct PcurveT {
  VANTOREL_HOLDER(PcurveT, "PCURVE", "PcurveHolder", name, basis_surface, reference_to_curve)
  Label name;
  Slot<M, SurfaceAnyT> basis_surface;
  Slot<M, DefinitionalRepresentationT> reference_to_curve;
};

template <Form M>
struct PcurveOrSurfaceT {
  // The names stand in the same order as the variant's alternatives below, as in the other selects
  // here.
  VANTOREL_SELECT(PcurveOrSurfaceT, "PCURVE_OR_SURFACE", "PcurveOrSurfaceHolder", "PCURVE",
                  "SURFACE")
  std::variant<Box<PcurveT<M>>, Box<SurfaceAnyT<M>>> value;
};

// SURFACE_CURVE, SEAM_CURVE and INTERSECTION_CURVE; `kind` says which.
template <Form M>
struct SurfaceCurveT {
  // `kind` comes after the four attributes that a file writes, as in
  // SEAM_CURVE('',#1,(),.CURVE_3D.). It comes from the entity's name and not from its attribute
  // list.
  VANTOREL_HOLDER(SurfaceCurveT, "SURFACE_CURVE", "SurfaceCurveHolder", name, curve_3d,
                  associated_geometry, master_representation, kind)
  Label name;
  Slot<M, CurveAnyT> curve_3d;
  // May be empty. Each entry is either a pcurve or a bare surface.
  std::vector<Slot<M, PcurveOrSurfaceT>> associated_geometry;
  // Says which of the representations is preferred, with the space curve as the default.
  PreferredSurfaceCurveRepresentation master_representation =
      PreferredSurfaceCurveRepresentation::Curve3D;
  SurfaceCurveEntityKind kind = SurfaceCurveEntityKind::Surface;
};

// The four kinds differ in where their knots come from: the first writes them, the others imply
// them.
template <Form M>
struct NonRationalBsplineCurveT {
  VANTOREL_SELECT(NonRationalBsplineCurveT, "NON_RATIONAL_BSPLINE_CURVE",
                  "curve::NonRationalBsplineCurveHolder", "BSPLINE_CURVE_WITH_KNOTS",
                  "BEZIER_CURVE", "QUASI_UNIFORM_CURVE", "UNIFORM_CURVE")
  std::variant<Box<BsplineCurveWithKnotsT<M>>, Box<BezierCurveT<M>>, Box<QuasiUniformCurveT<M>>,
               Box<UniformCurveT<M>>>
      value;
};

// Weights are the only difference between the two branches, since the rational one wraps a curve
// of the other kind.
template <Form M>
struct BsplineCurveAnyT {
  VANTOREL_SELECT(BsplineCurveAnyT, "BSPLINE_CURVE_ANY", "curve::BsplineCurveAnyHolder",
                  "NON_RATIONAL_BSPLINE_CURVE", "RATIONAL_BSPLINE_CURVE")
  std::variant<Box<NonRationalBsplineCurveT<M>>, Box<RationalBsplineCurveT<M>>> value;
};

template <Form M>
struct BoundedCurveAnyT {
  // The second alternative is listed as BSPLINE_CURVE, although that select calls itself
  // BSPLINE_CURVE_ANY. An inline record is therefore written with the shorter name.
  VANTOREL_SELECT(BoundedCurveAnyT, "BOUNDED_CURVE_ANY", "curve::BoundedCurveAnyHolder",
                  "POLYLINE", "BSPLINE_CURVE")
  std::variant<Box<PolylineT<M>>, Box<BsplineCurveAnyT<M>>> value;
};

// plane_conic visits this variant with one handler per alternative and no catch-all, so a fifth
// conic would not compile until it is handled there.
template <Form M>
struct ConicT {
  VANTOREL_SELECT(ConicT, "CONIC", "curve::ConicHolder", "CIRCLE", "ELLIPSE", "HYPERBOLA",
                  "PARABOLA")
  std::variant<Box<CircleT<M>>, Box<EllipseT<M>>, Box<HyperbolaT<M>>, Box<ParabolaT<M>>> value;
};

// The top select that conversions start from. convert_uv_curve has a handler for each alternative,
// two of which only refuse, so a new alternative must be given one there as well.
template <Form M>
struct CurveAnyT {
  VANTOREL_SELECT(CurveAnyT, "CURVE_ANY", "curve::CurveAnyHolder", "LINE", "BOUNDED_CURVE",
                  "CONIC", "PCURVE", "SURFACE_CURVE")
  std::variant<Box<LineT<M>>, Box<BoundedCurveAnyT<M>>, Box<ConicT<M>>, Box<PcurveT<M>>,
               Box<SurfaceCurveT<M>>>
      value;
};

template <Form M>
struct GeometricSetSelectT {
  // CURVE and POINT are the names at this level; they stand for CurveAnyT and CartesianPointT.
  VANTOREL_SELECT(GeometricSetSelectT, "GEOMETRIC_SET_SELECT",
                  "curve::GeometricSetSelectHolder", "CURVE", "POINT")
  std::variant<Box<CurveAnyT<M>>, Box<CartesianPointT<M>>> value;
};

template <Form M>
struct GeometricCurveSetT {
  VANTOREL_HOLDER(GeometricCurveSetT, "GEOMETRIC_CURVE_SET", "curve::GeometricCurveSetHolder",
                  name, elements)
  Label name;
  // Curves and points may be mixed in one set.
  std::vector<Slot<M, GeometricSetSelectT>> elements;
};

using LineHolder = LineT<Form::Holder>;
using PolylineHolder = PolylineT<Form::Holder>;
using BsplineCurveWithKnotsHolder = BsplineCurveWithKnotsT<Form::Holder>;
using BezierCurveHolder = BezierCurveT<Form::Holder>;
using QuasiUniformCurveHolder = QuasiUniformCurveT<Form::Holder>;
using UniformCurveHolder = UniformCurveT<Form::Holder>;
using RationalBsplineCurveHolder = RationalBsplineCurveT<Form::Holder>;
using CircleHolder = CircleT<Form::Holder>;
using EllipseHolder = EllipseT<Form::Holder>;
using HyperbolaHolder = HyperbolaT<Form::Holder>;
using ParabolaHolder = ParabolaT<Form::Holder>;
using DummyHolder = DummyT<Form::Holder>;
using DefinitionalRepresentationHolder = DefinitionalRepresentationT<Form::Holder>;
using PcurveHolder = PcurveT<Form::Holder>;
using PcurveOrSurfaceHolder = PcurveOrSurfaceT<Form::Holder>;
using SurfaceCurveHolder = SurfaceCurveT<Form::Holder>;
using NonRationalBsplineCurveHolder = NonRationalBsplineCurveT<Form::Holder>;
using BsplineCurveAnyHolder = BsplineCurveAnyT<Form::Holder>;
using BoundedCurveAnyHolder = BoundedCurveAnyT<Form::Holder>;
using ConicHolder = ConicT<Form::Holder>;
using CurveAnyHolder = CurveAnyT<Form::Holder>;
using GeometricSetSelectHolder = GeometricSetSelectT<Form::Holder>;
using GeometricCurveSetHolder = GeometricCurveSetT<Form::Holder>;

// Puts a ceiling on the size of a line holder, so a member added to LineT, or a larger Label or
// Slot, can stop the build here.
static_assert(sizeof(LineHolder) <= 72);

using Line = LineT<Form::Owned>;
using Polyline = PolylineT<Form::Owned>;
using BsplineCurveWithKnots = BsplineCurveWithKnotsT<Form::Owned>;
using BezierCurve = BezierCurveT<Form::Owned>;
using QuasiUniformCurve = QuasiUniformCurveT<Form::Owned>;
using UniformCurve = UniformCurveT<Form::Owned>;
using RationalBsplineCurve = RationalBsplineCurveT<Form::Owned>;
using Circle = CircleT<Form::Owned>;
using Ellipse = EllipseT<Form::Owned>;
using Hyperbola = HyperbolaT<Form::Owned>;
using Parabola = ParabolaT<Form::Owned>;
using Dummy = DummyT<Form::Owned>;
using DefinitionalRepresentation = DefinitionalRepresentationT<Form::Owned>;
using Pcurve = PcurveT<Form::Owned>;
using PcurveOrSurface = PcurveOrSurfaceT<Form::Owned>;
using SurfaceCurve = SurfaceCurveT<Form::Owned>;
using NonRationalBsplineCurve = NonRationalBsplineCurveT<Form::Owned>;
using BsplineCurveAny = BsplineCurveAnyT<Form::Owned>;
using BoundedCurveAny = BoundedCurveAnyT<Form::Owned>;
using Conic = ConicT<Form::Owned>;
using CurveAny = CurveAnyT<Form::Owned>;

}  // namespace vantorel::kernel::io::entities
