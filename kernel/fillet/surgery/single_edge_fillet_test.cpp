#include "kernel/fillet/surgery/single_edge_fillet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"
#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/shell_volume.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;
using testing::edge_at;

FilletParams circular(double r) { return {CircularProfile{}, {RadiusSpec::Constant{r}}, 8}; }

TEST(FilletSingleEdge, BoxEdgeBecomesAQuarterCylinderRemovingItsCornerVolume) {
  const double a = 4, b = 2, c = 1.5, r = 0.5;
  Shell box = box_shell(a, b, c);
  ASSERT_NEAR(enclosed_volume(box.faces), a * b * c, 1e-6);
  const EdgeId edge = edge_at(box, {0, 0, c}, {a, 0, c});
  ASSERT_TRUE(fillet_single_edge(box, edge, 1, circular(r)));
  ASSERT_EQ(box.faces.size(), 7u);
  EXPECT_TRUE(testing::is_closed_shell(box));
  // Both end faces took the fillet's end edge.
  EXPECT_EQ(box.faces[4].boundaries()[0].size(), 5u);
  EXPECT_EQ(box.faces[5].boundaries()[0].size(), 5u);
  EXPECT_NEAR(enclosed_volume(box.faces), a * b * c - (1 - std::numbers::pi / 4) * r * r * a, 1e-6);
}

TEST(FilletSingleEdge, FaceZeroIsTheCallersFaceWhenItHoldsTheEdge) {
  for (const auto& [hint, face0] : {std::pair<std::size_t, std::size_t>{1, 1}, {2, 2}, {5, 1}}) {
    Shell box = box_shell(2, 2, 2);
    const EdgeId edge = edge_at(box, {0, 0, 2}, {2, 0, 2});
    ASSERT_TRUE(fillet_single_edge(box, edge, hint, circular(0.5)));
    // The fillet's first edge is the contact edge on face 0.
    const EdgeId contact0 = box.faces.back().boundaries()[0].at(0).id();
    const EdgeFaceMap map = edge_face_map(box.faces);
    EXPECT_EQ(map.at(contact0).front(), face0) << hint;
  }
}

TEST(FilletSingleEdge, EdgesWithoutTwoFacesAreNotFoundOrSkipped) {
  Shell box = box_shell(2, 2, 2);
  const Shell other = box_shell(2, 2, 2);
  const auto missing = fillet_single_edge(box, edge_at(other, {0, 0, 2}, {2, 0, 2}), 1, circular(0.5));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<FilletError::EdgeNotFound>());

  // Without the front face the top's front edge bounds one face only.
  const EdgeId edge = edge_at(box, {0, 0, 2}, {2, 0, 2});
  box.faces.erase(box.faces.begin() + 2);
  const auto before = testing::face_handles(box);
  const testing::ScopedFilletDebug debug;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(fillet_single_edge(box, edge, 1, circular(0.5)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "debug fillet edge " + edge_id_text(edge) + ": skipped non-manifold candidate (1 faces).\n");
  EXPECT_EQ(testing::face_handles(box), before);
}

TEST(FilletSingleEdge, AFailedGeometryReturnsItsErrorAndChangesNothing) {
  // The front face on the top's plane: no ball fits between parallel faces.
  Shell box = box_shell(2, 2, 2);
  box.faces[2].set_surface_handle(SharedSurface(box.faces[1].surface()));
  const EdgeId edge = edge_at(box, {0, 0, 2}, {2, 0, 2});
  const auto before = testing::face_handles(box);
  const testing::ScopedFilletDebug debug;
  ::testing::internal::CaptureStderr();
  const auto result = fillet_single_edge(box, edge, 1, circular(0.5));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "Geometry failed: fillet surface computation.");
  EXPECT_EQ(testing::face_handles(box), before);
  EXPECT_EQ(trace, "debug fillet edge " + edge_id_text(edge) +
                       ": drift_a=0.000, drift_b=0.000, error=Geometry failed: fillet surface "
                       "computation.\n");
}

// Both ends of the half-disc prism's top straight edge meet the curved
// side: it takes both end edges, one after the other. The removed sliver
// reaches the half cylinder at each end: ∫ s(x)·2√(R² − x²) dx over
// x ∈ [−r, 0], s(x) the sliver's height above x.
TEST(FilletSingleEdge, AFaceAtBothEndsTakesBothEndEdges) {
  const double big_r = 1, h = 1, r = 0.25;
  Shell prism = testing::half_disc_prism(big_r, h);
  const double volume = std::numbers::pi * big_r * big_r / 2 * h;
  ASSERT_NEAR(enclosed_volume(prism.faces), volume, 1e-6);
  const EdgeId edge = edge_at(prism, {0, -big_r, h}, {0, big_r, h});
  ASSERT_TRUE(fillet_single_edge(prism, edge, 0, circular(r)));
  ASSERT_EQ(prism.faces.size(), 5u);
  EXPECT_EQ(prism.faces[3].boundaries()[0].size(), 7u);
  EXPECT_TRUE(testing::is_closed_shell(prism));
  double removed = 0;
  const int steps = 2000;
  for (int i = 0; i < steps; ++i) {
    const double x = -r + (i + 0.5) * r / steps;
    const double sliver = r - std::sqrt(r * r - (x + r) * (x + r));
    removed += sliver * 2 * std::sqrt(big_r * big_r - x * x) * r / steps;
  }
  EXPECT_NEAR(enclosed_volume(prism.faces), volume - removed, 1e-5);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
