/*
 * Gives a GeometryError its three texts, a bare name, a full message and a debug form with values,
 * and compares two errors. The kind decides which stored values count: DifferentBackFront uses the
 * two reals, five kinds use counts and the rest carry nothing, so the functions that read values
 * branch on the kind first. to_string words the kinds with values itself and leaves the others to
 * fixed_text, while debug_string builds on kind_name.
 */
#include "kernel/geometry/geometry_error.hpp"

#include <array>

#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

using Kind = GeometryError::Kind;

// Indexed by the numeric value of Kind, so the order must be that of the enumerators, and a new
// kind needs its name at the same place. Too many names do not compile, but too few leave empty
// names at the end.
constexpr std::array<std::string_view, GeometryError::kKindCount> kNames = {
    "ZeroRange",
    "DifferentBackFront",
    "NotClampedKnotVector",
    "NotSortedVector",
    "TooLargeDegree",
    "CannotRemoveKnot",
    "EmptyControlPoints",
    "TooShortKnotVector",
    "IrregularControlPoints",
    "DifferentLength",
    "GaussianEliminationFailure",
    "TmeshExistingConnection",
    "TmeshControlPointNotFound",
    "TmeshConnectionNotFound",
    "TmeshInvalidKnotRatio",
    "TmeshConnectionInvalidKnotInterval",
    "TmeshUnknownError",
    "TmeshMalformedMesh",
    "TmeshKnotVectorsNotEqual",
    "TmeshExistingControlPoint",
    "TmeshForeignControlPoint",
    "TmeshOutOfBoundsInsertion",
    "TmeshNonCubicDegree",
    "TnurccExistingConnection",
    "TnurccNonRectangularFace",
    "TnurccIncompleteFaceEdge",
    "TnurccMalformedFace",
    "TnurccBadConnectionConditions",
    "TnurccMissingFace",
    "TnurccEdgeTripleFace",
};

// The fixed text of a variant without values.
std::string_view fixed_text(Kind kind) {
  switch (kind) {
    case Kind::ZeroRange: return "This knot vector consists single value.";
    case Kind::NotClampedKnotVector: return "This knot vector is not clamped.";
    case Kind::NotSortedVector: return "This knot vector is not sorted.";
    case Kind::EmptyControlPoints: return "The control point must not be empty.";
    case Kind::IrregularControlPoints: return "The number of control points is irregular";
    case Kind::DifferentLength:
      return "The vector of control points and the one of weights have different length.";
    case Kind::GaussianEliminationFailure: return "Gaussian elimination is failed.";
    case Kind::TmeshExistingConnection:
      return "Cannot connect T-mesh control point to an existing connection.";
    case Kind::TmeshControlPointNotFound:
      return "Cannot locate the desired control point in the T-mesh.";
    case Kind::TmeshConnectionNotFound: return "T-mesh connection does not exist.";
    case Kind::TmeshInvalidKnotRatio:
      return "T-mesh knot ratios for new connections must be between 0.0 and 1.0.";
    case Kind::TmeshConnectionInvalidKnotInterval:
      return "T-mesh knot intervals on a connection do not match in both directions.";
    case Kind::TmeshUnknownError: return "An unknown T-mesh error occurred.";
    case Kind::TmeshMalformedMesh: return "The T-mesh is malformed and should no longer be used.";
    case Kind::TmeshKnotVectorsNotEqual:
      return "A knot could not be inserted into the mesh at the desired location without "
             "violating Rule 3.";
    case Kind::TmeshExistingControlPoint:
      return "A control point with the same knot coordinates already exists.";
    case Kind::TmeshForeignControlPoint:
      return "The control point passed does not belong to the current Tmesh.";
    case Kind::TmeshOutOfBoundsInsertion:
      return "The control point being inserted is out of the bounds of the Tmesh.";
    case Kind::TnurccExistingConnection: return "The two points are already connected.";
    case Kind::TnurccNonRectangularFace:
      return "A T-NURCC face has opposing edges with differing knot intervals.";
    case Kind::TnurccIncompleteFaceEdge:
      return "A T-NURCC face edge must contain at least 2 control points.";
    case Kind::TnurccMalformedFace:
      return "A T-NURCC face must have at least two points and one edge defining it.";
    case Kind::TnurccMissingFace: return "Missing face in T-NURCC constructor.";
    case Kind::TnurccEdgeTripleFace:
      return "An edge in T-NURCC constructor has been defined to have more than 2 faces.";
    // to_string handles the six kinds with values before it asks for a fixed text. A kind added
    // without a case would end up here and get an empty message, and the default keeps the
    // compiler from warning about it.
    default: return {};
  }
}

// CannotRemoveKnot is listed although it uses only counts[0], so callers test for it before asking
// here. DifferentBackFront is left out, as its values are reals.
bool carries_counts(Kind kind) {
  return kind == Kind::TooLargeDegree || kind == Kind::CannotRemoveKnot ||
         kind == Kind::TooShortKnotVector || kind == Kind::TmeshNonCubicDegree ||
         kind == Kind::TnurccBadConnectionConditions;
}

std::string count_text(std::size_t n) { return std::to_string(n); }

}  // namespace

bool operator==(const GeometryError& a, const GeometryError& b) {
  if (a.kind != b.kind) return false;
  // Compared as floating-point numbers, so an error holding a NaN is not equal to itself.
  if (a.kind == Kind::DifferentBackFront) return a.reals == b.reals;
  // The second count means nothing for this kind and must not tell errors apart: counts {3, 0} and
  // {3, 7} are equal.
  if (a.kind == Kind::CannotRemoveKnot) return a.counts[0] == b.counts[0];
  if (carries_counts(a.kind)) return a.counts == b.counts;
  return true;
}

std::string_view kind_name(GeometryError::Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the enumerators gets the fallback name instead of a read past the table; a
  // negative one turns into a huge index and is caught too.
  return index < kNames.size() ? kNames[index] : std::string_view("UnknownGeometryError");
}

std::string to_string(const GeometryError& e) {
  switch (e.kind) {
    case Kind::DifferentBackFront:
      return "Cannot concat two knot vectors whose the back of the first and the front of the "
             "second are different.\nthe back of the first knot vector: " +
             base::plain_number(e.reals[0]) +
             "\nthe front of the second knot vector: " + base::plain_number(e.reals[1]);
    // The length belongs in counts[0] and the degree in counts[1]. Both are bare numbers, so an
    // error filled the other way round would still compile and only read wrongly.
    // TooShortKnotVector also has the length first.
    case Kind::TooLargeDegree:
      return "This knot vector is too short compared to the degree.\nthe length of knot_vec: " +
             count_text(e.counts[0]) + "\nthe degree: " + count_text(e.counts[1]);
    case Kind::CannotRemoveKnot:
      return "The " + count_text(e.counts[0]) + "th knot in this knot vector cannot be removed.";
    case Kind::TooShortKnotVector:
      return "The knot vector must be more than the control points.\nthe length of knot_vec: " +
             count_text(e.counts[0]) + "\nthe number of control points: " +
             count_text(e.counts[1]);
    case Kind::TmeshNonCubicDegree:
      return "The B-spline surface must be cubic (degree 3) in both directions, got (" +
             count_text(e.counts[0]) + ", " + count_text(e.counts[1]) + ").";
    case Kind::TnurccBadConnectionConditions:
      return "Automatically connecting the two edges " + count_text(e.counts[0]) + " and " +
             count_text(e.counts[1]) + " would result in a bad topological state.";
    default: return std::string(fixed_text(e.kind));
  }
}

// The values follow the name in brackets: TooLargeDegree with counts {4, 5} gives
// "TooLargeDegree(4, 5)". A kind without values gives its name alone, which is how a refused mesh
// link comes to end in "TmeshExistingControlPoint".
std::string debug_string(const GeometryError& e) {
  std::string out(kind_name(e.kind));
  if (e.kind == Kind::DifferentBackFront) {
    out += "(" + base::debug_number(e.reals[0]) + ", " + base::debug_number(e.reals[1]) + ")";
  } else if (e.kind == Kind::CannotRemoveKnot) {
    // Handled before the carries_counts branch, which also holds for this kind and would print the
    // unused second count.
    out += "(" + count_text(e.counts[0]) + ")";
  } else if (carries_counts(e.kind)) {
    out += "(" + count_text(e.counts[0]) + ", " + count_text(e.counts[1]) + ")";
  }
  return out;
}

// Panics with the full message, unlike the stops of the mesh rebuild, which name the kind.
void panic_with(const GeometryError& error) { base::panic(to_string(error)); }

}  // namespace vantorel::kernel::geometry
