/*
 * Pins the user-visible texts, the diagnostic forms, the equality and the stopping behaviour of
 * GeometryError. A table of sample errors, built with the factories or with of(), goes through
 * to_string and debug_string and is compared with literal strings. A second test walks the kinds
 * by number and compares them in pairs, so a name or text used twice fails. The last test catches
 * base::KernelPanic to show that panic_with and unwrap_or_panic pass the text on unchanged.
 */
#include "kernel/geometry/geometry_error.hpp"

#include <gtest/gtest.h>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

using Kind = GeometryError::Kind;

// One row of the table: the error, its exact to_string text and its exact debug_string form. A
// change of wording, line break or full stop in either output breaks the row.
struct TextCase {
  GeometryError error;
  const char* text;
  const char* debug;
};

TEST(GeometryError, TextsAndDebugFormsAreFixed) {
  const TextCase cases[] = {
      {GeometryError::ZeroRange(), "This knot vector consists single value.", "ZeroRange"},
      // Floats print in the plain style (1.0 -> "1"); the debug form keeps a point.
      {GeometryError::DifferentBackFront(1.0, 0.5),
       "Cannot concat two knot vectors whose the back of the first and the front of the second "
       "are different.\nthe back of the first knot vector: 1\nthe front of the second knot "
       "vector: 0.5",
       "DifferentBackFront(1.0, 0.5)"},
      {GeometryError::DifferentBackFront(1.0, 0.0000005),
       "Cannot concat two knot vectors whose the back of the first and the front of the second "
       "are different.\nthe back of the first knot vector: 1\nthe front of the second knot "
       "vector: 0.0000005",
       "DifferentBackFront(1.0, 5e-7)"},
      {GeometryError::TooLargeDegree(2, 3),
       "This knot vector is too short compared to the degree.\nthe length of knot_vec: 2\nthe "
       "degree: 3",
       "TooLargeDegree(2, 3)"},
      {GeometryError::CannotRemoveKnot(1), "The 1th knot in this knot vector cannot be removed.",
       "CannotRemoveKnot(1)"},
      {GeometryError::CannotRemoveKnot(3), "The 3th knot in this knot vector cannot be removed.",
       "CannotRemoveKnot(3)"},
      {GeometryError::TooShortKnotVector(2, 2),
       "The knot vector must be more than the control points.\nthe length of knot_vec: 2\nthe "
       "number of control points: 2",
       "TooShortKnotVector(2, 2)"},
      // No full stop where the text has none.
      {GeometryError::IrregularControlPoints(), "The number of control points is irregular",
       "IrregularControlPoints"},
      {GeometryError::TmeshNonCubicDegree(2, 3),
       "The B-spline surface must be cubic (degree 3) in both directions, got (2, 3).",
       "TmeshNonCubicDegree(2, 3)"},
      {GeometryError::TnurccBadConnectionConditions(4, 7),
       "Automatically connecting the two edges 4 and 7 would result in a bad topological state.",
       "TnurccBadConnectionConditions(4, 7)"},
      {GeometryError::of(Kind::TmeshKnotVectorsNotEqual),
       "A knot could not be inserted into the mesh at the desired location without violating "
       "Rule 3.",
       "TmeshKnotVectorsNotEqual"},
      {GeometryError::of(Kind::TnurccEdgeTripleFace),
       "An edge in T-NURCC constructor has been defined to have more than 2 faces.",
       "TnurccEdgeTripleFace"},
      {GeometryError::GaussianEliminationFailure(), "Gaussian elimination is failed.",
       "GaussianEliminationFailure"},
  };
  for (const TextCase& c : cases) {
    // to_string yields a std::string, so this compares characters, not pointers. The debug form is
    // added to a failure to tell which row broke.
    EXPECT_EQ(to_string(c.error), c.text) << c.debug;
    EXPECT_EQ(debug_string(c.error), c.debug);
  }
}

// Casting i to Kind relies on the enumerators running from 0 without gaps, and a variant beyond
// kKindCount would not be visited.
TEST(GeometryError, EveryVariantHasItsOwnNameAndText) {
  for (std::size_t i = 0; i < GeometryError::kKindCount; ++i) {
    const GeometryError a = GeometryError::of(static_cast<Kind>(i));
    EXPECT_FALSE(to_string(a).empty()) << i;
    // Starting j below i meets each unordered pair once: 30 kinds give 30 · 29 / 2 = 435 pairs.
    // The carried values are zero here, so the texts must differ by their wording.
    for (std::size_t j = 0; j < i; ++j) {
      const GeometryError b = GeometryError::of(static_cast<Kind>(j));
      EXPECT_NE(kind_name(a.kind), kind_name(b.kind));
      EXPECT_NE(to_string(a), to_string(b));
    }
  }
  // Ties the highest number, 29, to its name; uniqueness alone would still hold if two names had
  // changed places.
  EXPECT_EQ(kind_name(Kind::TnurccEdgeTripleFace), "TnurccEdgeTripleFace");
}

TEST(GeometryError, EqualityComparesKindAndValues) {
  EXPECT_EQ(GeometryError::TooLargeDegree(2, 3), GeometryError::TooLargeDegree(2, 3));
  // The same two counts in swapped order must differ, since their position carries the meaning.
  // The next check keeps the counts and changes the kind.
  EXPECT_NE(GeometryError::TooLargeDegree(2, 3), GeometryError::TooLargeDegree(3, 2));
  EXPECT_NE(GeometryError::TooLargeDegree(2, 3), GeometryError::TooShortKnotVector(2, 3));
  EXPECT_NE(GeometryError::DifferentBackFront(1, 0.5), GeometryError::DifferentBackFront(1, 0.25));
}

TEST(GeometryError, UncheckedFormStopsWithExactlyTheText) {
  try {
    panic_with(GeometryError::TooLargeDegree(2, 3));
    // Reached only if panic_with returns; without it a missing stop would let the test pass
    // silently.
    FAIL() << "no stop";
  } catch (const base::KernelPanic& stop) {
    EXPECT_STREQ(stop.what(),
                 "This knot vector is too short compared to the degree.\nthe length of "
                 "knot_vec: 2\nthe degree: 3");
  }
  GeometryResult<int> failed = base::Err(GeometryError::ZeroRange());
  try {
    // unwrap_or_panic takes an rvalue, hence the move. The expected text is the error's own, which
    // tells this stop from a generic Result failure.
    unwrap_or_panic(std::move(failed));
    FAIL() << "no stop";
  } catch (const base::KernelPanic& stop) {
    EXPECT_STREQ(stop.what(), "This knot vector consists single value.");
  }
  EXPECT_EQ(unwrap_or_panic(GeometryResult<int>(5)), 5);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
