/*
 * Pins the error sentences and kind numbers, and checks that fillet parameters keep their radius
 * law when copied. The error test runs one table through to_string and kind(); the parameter test
 * reads the variants directly.
 */
#include "kernel/fillet/params/fillet_params.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vantorel::kernel::fillet {
namespace {

TEST(FilletError, EveryKindHasItsSentenceAndNumber) {
  using E = FilletError;
  struct Case {
    FilletError error;
    std::size_t kind;
    std::string text;
  };
  // The kind numbers follow the order of the alternatives in FilletError::Variant, so reordering
  // them there breaks rows here even if every sentence stays the same. The largest 64-bit count
  // shows that the number is neither narrowed nor printed as signed, and the length 0.00004 that a
  // tiny value prints as 0.0000 rather than in exponent form.
  const Case cases[] = {
      {E::VariableRadiusNotClosed{}, 0,
       "Variable radius on closed wire requires f(0.0) ~= f(1.0)."},
      {E::WireNotContinuous{}, 1, "Wire must be continuous."},
      {E::SharedFaceNotFound{}, 2, "Shared face not found."},
      {E::AdjacentFacesNotFound{}, 3, "Adjacent faces not found."},
      {E::FilletSurfaceFailed{}, 4, "Fillet surface computation failed."},
      {E::geometry_failed("insert end curve"), 5, "Geometry failed: insert end curve."},
      {E::NonManifoldEdge{1}, 6, "Non-manifold edge: shared by 1 faces."},
      {E::NonManifoldEdge{std::numeric_limits<std::uint64_t>::max()}, 6,
       "Non-manifold edge: shared by 18446744073709551615 faces."},
      {E::EdgeNotFound{}, 7, "Edge not found in shell."},
      {E::UnsupportedGeometry{"torus"}, 8, "Unsupported geometry: torus."},
      {E::VertexBlend{}, 9,
       "Three or more filleted edges meet at a vertex; vertex blends are not supported."},
      {E::EdgeTooShort{3, 1.23456, 0.5}, 10,
       "Edge too short for fillet radius: selected edge #3 is 1.2346 long; the largest radius "
       "it allows is 0.5000."},
      {E::EdgeTooShort{0, 0.00004, 2.0}, 10,
       "Edge too short for fillet radius: selected edge #0 is 0.0000 long; the largest radius "
       "it allows is 2.0000."},
      {E::RadiusCountMismatch{2, 5}, 11,
       "Per-edge radius count (2) does not match edge count (5)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
  }
}

TEST(FilletParams, RadiusKindsCarryTheirValues) {
  // The law is 1 + t, so it gives 1.5 at t = 0.5 and 2.0 at t = 1.
  FilletParams params{ChamferProfile{}, {RadiusSpec::Variable{[](double t) { return 1 + t; }}}, 8};
  EXPECT_EQ(params.profile.index(), 1u);
  EXPECT_EQ(std::get<RadiusSpec::Variable>(params.radius.kind).law(0.5), 1.5);
  const FilletParams copy = params;  // owns its law
  // Assigning another kind destroys the law held by params; the copy must still evaluate its own.
  params.radius = {RadiusSpec::PerEdge{{1.0, 2.0}}};
  EXPECT_EQ(std::get<RadiusSpec::Variable>(copy.radius.kind).law(1.0), 2.0);
  EXPECT_EQ(copy.section_count, 8u);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
