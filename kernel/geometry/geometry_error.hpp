#pragma once
// The one error type of the geometry layer: knot vectors, B-spline and NURBS
// curves and surfaces, interpolation and T-meshes report their failures as a
// GeometryError. Its text (to_string) is what the user finally reads, either
// inside a kernel error or as the message of a crash; so the texts are fixed
// word for word and numbers in them use the plain number style (1.0 -> "1").
//
// The error is a tagged plain value: `kind` names the variant, and the
// variants that carry values keep them in `reals` (DifferentBackFront) or
// `counts` (the five variants with unsigned values), in the order their text
// names them. Build one with the factory of the same name as the variant:
//   GeometryError::TooLargeDegree(2, 3), GeometryError::ZeroRange().
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"

namespace vantorel::kernel::geometry {

struct GeometryError {
  // The variants, numbered 0 … 29 in this order.
  enum class Kind : std::uint8_t {
    ZeroRange,
    DifferentBackFront,
    NotClampedKnotVector,
    NotSortedVector,
    TooLargeDegree,
    CannotRemoveKnot,
    EmptyControlPoints,
    TooShortKnotVector,
    IrregularControlPoints,
    DifferentLength,
    GaussianEliminationFailure,
    TmeshExistingConnection,
    TmeshControlPointNotFound,
    TmeshConnectionNotFound,
    TmeshInvalidKnotRatio,
    TmeshConnectionInvalidKnotInterval,
    TmeshUnknownError,
    TmeshMalformedMesh,
    TmeshKnotVectorsNotEqual,
    TmeshExistingControlPoint,
    TmeshForeignControlPoint,
    TmeshOutOfBoundsInsertion,
    TmeshNonCubicDegree,
    TnurccExistingConnection,
    TnurccNonRectangularFace,
    TnurccIncompleteFaceEdge,
    TnurccMalformedFace,
    TnurccBadConnectionConditions,
    TnurccMissingFace,
    TnurccEdgeTripleFace,
  };
  static constexpr std::size_t kKindCount = 30;

  Kind kind = Kind::ZeroRange;
  // DifferentBackFront: {back of the first vector, front of the second}.
  std::array<double, 2> reals{};
  // TooLargeDegree {knots, degree}; CannotRemoveKnot {index, -};
  // TooShortKnotVector {knots, control points}; TmeshNonCubicDegree
  // {u degree, v degree}; TnurccBadConnectionConditions {edge, edge}.
  std::array<std::size_t, 2> counts{};

  // A variant without values (any kind; values stay zero).
  static constexpr GeometryError of(Kind kind) { return GeometryError{kind, {}, {}}; }

  static constexpr GeometryError ZeroRange() { return of(Kind::ZeroRange); }
  static constexpr GeometryError DifferentBackFront(double back, double front) {
    return GeometryError{Kind::DifferentBackFront, {back, front}, {}};
  }
  static constexpr GeometryError NotClampedKnotVector() { return of(Kind::NotClampedKnotVector); }
  static constexpr GeometryError NotSortedVector() { return of(Kind::NotSortedVector); }
  static constexpr GeometryError TooLargeDegree(std::size_t knots, std::size_t degree) {
    return GeometryError{Kind::TooLargeDegree, {}, {knots, degree}};
  }
  static constexpr GeometryError CannotRemoveKnot(std::size_t index) {
    return GeometryError{Kind::CannotRemoveKnot, {}, {index, 0}};
  }
  static constexpr GeometryError EmptyControlPoints() { return of(Kind::EmptyControlPoints); }
  static constexpr GeometryError TooShortKnotVector(std::size_t knots, std::size_t points) {
    return GeometryError{Kind::TooShortKnotVector, {}, {knots, points}};
  }
  static constexpr GeometryError IrregularControlPoints() {
    return of(Kind::IrregularControlPoints);
  }
  static constexpr GeometryError DifferentLength() { return of(Kind::DifferentLength); }
  static constexpr GeometryError GaussianEliminationFailure() {
    return of(Kind::GaussianEliminationFailure);
  }
  static constexpr GeometryError TmeshNonCubicDegree(std::size_t u_degree, std::size_t v_degree) {
    return GeometryError{Kind::TmeshNonCubicDegree, {}, {u_degree, v_degree}};
  }
  static constexpr GeometryError TnurccBadConnectionConditions(std::size_t edge0,
                                                               std::size_t edge1) {
    return GeometryError{Kind::TnurccBadConnectionConditions, {}, {edge0, edge1}};
  }
  // The T-mesh and T-NURCC variants without values: GeometryError::of(Kind::…).

  // Equal kind and equal carried values (floats compared by value).
  friend bool operator==(const GeometryError& a, const GeometryError& b);
};

// The variant's user-visible text, values filled in, nothing added.
std::string to_string(const GeometryError& error);
// The diagnostic form: the variant name, and for the six variants with values
// those values in parentheses, floats always with a point:
// "TooLargeDegree(2, 3)", "DifferentBackFront(1.0, 0.5)", "ZeroRange".
std::string debug_string(const GeometryError& error);
// The variant name alone ("TooLargeDegree").
std::string_view kind_name(GeometryError::Kind kind);

// Stops the current kernel operation with exactly the error's text
// (base::KernelPanic). The unchecked twin of every fallible geometry
// operation ends this way.
[[noreturn]] void panic_with(const GeometryError& error);

// The result of a fallible geometry operation.
template <class T>
using GeometryResult = base::Result<T, GeometryError>;

// The value, or a stop with the error's text (not the generic Result text).
template <class T>
T unwrap_or_panic(GeometryResult<T>&& result) {
  if (!result.has_value()) panic_with(result.error());
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace vantorel::kernel::geometry
