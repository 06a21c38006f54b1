#pragma once
// The tolerances of STEP reading and writing, in one place so that every room of the library
// compares the same way. Lengths are model units (millimetres once a file's length unit is
// applied) unless a line says otherwise.
namespace vantorel::kernel::io {

// Imported geometry.

// Model units: a sphere or torus radius, or a cylinder's distance from its axis, at most this.
inline constexpr double kMinRadius = 1e-6;
// Of the larger of 1 and the coordinates' size: a few ulps, for an edge lying exactly on a surface.
inline constexpr double kExactEdgeTolerance = 1e-12;
// Per coordinate: a pcurve image against its space curve, and the (u, v) ends of a closed conic.
inline constexpr double kPointTolerance = 1e-6;
// Squared distance at which a pcurve meets its space curve: the largest double below 1e-8.
inline constexpr double kMatchDistanceSquared = 9.999999999999999e-9;
// Fraction of a (u, v) segment before its start where a conic sample's foot still lies on it.
inline constexpr double kSegmentFractionTolerance = 1e-6;
// Squared (u, v) distance of a conic sample from that segment.
inline constexpr double kSegmentOffsetSquaredTolerance = 1e-12;
// Sine of the angle between two unit directions above which they are independent.
inline constexpr double kIndependentTolerance = 1e-12;
// Quarter turns by which an ellipse arc may pass kMaxArcSegments of them and keep a rational form.
inline constexpr double kQuarterTurnTolerance = 1e-9;

// Entity records into imported geometry.

// Parameter units: a knot range above 0 and at most this is rescaled to [0, 1].
inline constexpr double kTinyRange = 1e-6;
// Of the sum of a torus's radii: how far the small one must pass the large for an inner sheet.
inline constexpr double kSheetTolerance = 1e-6;
// Of the offset grid's size: how far the fitted offset surface may stray from the exact offset.
inline constexpr double kOffsetFitTolerance = 1e-5;
// Of a parameter range: a knot this close to an end or the previous break starts no offset piece.
inline constexpr double kOffsetKnotTolerance = 1e-9;
// Of 1 + offset distance + point size: the moved surface that carries a basis point to its offset.
inline constexpr double kOffsetSideTolerance = 1e-9;
// A unit axis against the x axis, and the squared reference direction square to it, of a frame.
inline constexpr double kFrameTolerance = 1e-6;
// Radians: an ellipse edge whose end is not this far past its start runs on through a full turn.
inline constexpr double kConicParameterTolerance = 1e-6;
// Per coordinate: an edge whose two vertices are this close is closed.
inline constexpr double kClosedEdgeTolerance = 1e-6;
// Of 1 + |x|: a point with parameter y/2 lies on the unit parabola.
inline constexpr double kParabolaPointTolerance = 1e-6;
// Imaginary part of a quartic root below which the root counts as real.
inline constexpr double kRealRootTolerance = 1e-6;

// The faceted pass, in file units: its millimetres are divided by the file's millimetres per unit.

// Of the model's diagonal: the distance within which polygon points weld.
inline constexpr double kWeldDiagonalFraction = 1e-9;
// Millimetres (1 nm): the least weld distance.
inline constexpr double kMinWeldDistance = 1e-6;
// Millimetres (0.5 nm): how far a polygon's vertex may leave the face's plane and stay flat.
inline constexpr double kFlatTolerance = 5e-7;
// Of the outer ring's area: an ear of less area is degenerate.
inline constexpr double kEarAreaTolerance = 1e-12;
// Of the outer ring's area: how far the triangles' area may miss the face's.
inline constexpr double kTriangleAreaTolerance = 1e-9;

// Meshing of imported faces.

// Parameter units: a coordinate this close outside its interval snaps; a shorter interval wraps.
inline constexpr double kDomainTolerance = 1e-6;

// Writing.

// Model units: placement column lengths this close scale uniformly (circle, sphere, torus, cone).
inline constexpr double kUniformScaleTolerance = 1e-6;
// Per component: a revolved line of no length, off parallel to its axis, or on it (no cylinder).
inline constexpr double kRevolvedLineTolerance = 1e-6;
// Of a revolved line's length: its ends' heights and radii in the cone test.
inline constexpr double kConeLineTolerance = 1e-9;
// Of a revolved spline's chord: control points this close to it make the spline that chord
// (a fit of a line lands within rounding of it, far inside the 1e-6 a file declares).
inline constexpr double kStraightProfileTolerance = 1e-9;
// Of 1 + the entity parameters' size: a parameter map checked away from its base point.
inline constexpr double kParameterMapTolerance = 1e-6;
// An angle map's coefficient this close to ±1 or 0 snaps there (its square for a constant).
inline constexpr double kUnitCoefficient = 1e-6;
// Per component: a written cone's sample point this close to the axis is its apex.
inline constexpr double kOnAxis = 1e-6;
// Of max(1, the size of a spline face's surface): how far every point of it may lie from the
// cylinder, cone, sphere or torus it is written as (rational circles land within rounding,
// some 1e-15 of their size; the volume a reader bounds with it moves by about 3e-9 of itself).
inline constexpr double kAnalyticFaceTolerance = 1e-9;
// A spline surface's normal must lie within this angle's cosine of the analytic surface's
// (or of its reverse) at every sample: a surface on its analytic one folds nowhere.
inline constexpr double kAnalyticNormalCosine = 0.99;

// A placement's axis length is usable, to divide by, above this: its
// reciprocal stays far from overflow (the double's range ends near 1e308).
inline constexpr double kUsableLength = 1e-300;
}  // namespace vantorel::kernel::io
