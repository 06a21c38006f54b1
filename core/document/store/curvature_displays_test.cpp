/*
 * Checks the curvature displays against shapes whose curvature is known in advance: straight box
 * edges, the rims of a bore and the side of a cylinder. Each test opens or imports a small model
 * in its own store, calls the public functions and compares the answer with the display mesh that
 * surface_analysis_context gives for the same model. Refusals are compared by their message, which
 * also shows which step of the lookup refused.
 */
#include "core/document/store/curvature_displays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/document/store/model_checks.hpp"
#include "core/document/store/testing/analysis_test_support.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using testing::analysis_kernel;
using testing::open_features;

// A 20 x 10 x 10 box with a bore of radius 2 through its full height. The bore adds circular rims
// to the box's straight edges, so both kinds of edge are covered.
constexpr const char* kBlockWithBore =
    R"({"type":"box","size":[20,10,10]}, {"type":"cylinder","radius":2,"height":10,"base":[10,5,0],"operation":"cut"})";

// Projects p onto the line through a and b and clamps the parameter to 0 … 1, so a point past an
// end is measured to that end. With a = (0,0,0), b = (10,0,0) and p = (13,4,0), t = 130 / 100
// becomes 1 and the distance is 5. A segment of no length takes t = 0 instead of dividing by zero.
double distance_to_segment(const check::Point3& p, const check::Point3& a, const check::Point3& b) {
  const check::Vector3 ab = b - a;
  const double len2 = kernel::core::magnitude2(ab);
  const double t = len2 > 0 ? std::clamp(kernel::core::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  return kernel::core::magnitude(p - (a + ab * t));
}

// The page names edges by the display mesh's ids and the kernel combs by
// its own walk over the body: the two must be one numbering, so every
// exact comb lies on the mesh polyline that carries its id.
TEST(CurvatureCombs, ExactCombsLieOnTheMeshEdgeOfTheirId) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(store, kBlockWithBore);
  const auto context = surface_analysis_context(store, id, std::nullopt);
  ASSERT_TRUE(context) << context.error().message;
  const kernel::meshing::DisplayMesh& mesh = context->bodies.at(0).mesh;
  // A plain box already has twelve edges. Without this check an empty mesh would pass the loop
  // below with nothing compared.
  ASSERT_GE(mesh.edge_ids.size(), 12u);
  const auto combs = curvature_combs(store, id, mesh.edge_ids, 9, std::nullopt);
  ASSERT_TRUE(combs) << combs.error().message;
  ASSERT_EQ(combs->size(), mesh.edge_ids.size());
  bool curved = false;
  for (std::size_t k = 0; k < combs->size(); ++k) {
    const check::EdgeCurvatureComb& comb = (*combs)[k];
    EXPECT_EQ(comb.edge_id, mesh.edge_ids[k]);
    EXPECT_EQ(comb.body_id, "b0");
    ASSERT_FALSE(comb.points.empty()) << comb.edge_id;
    // Start and count are in points, not doubles, so point j begins at edge_points[3 * j]. A range
    // of n points has n - 1 segments, hence the bound on j + 1.
    const auto [start, count] = mesh.edge_ranges[k];
    for (const check::Point3& p : comb.points) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::uint32_t j = start; j + 1 < start + count; ++j) {
        const check::Point3 a{mesh.edge_points[3 * j], mesh.edge_points[3 * j + 1], mesh.edge_points[3 * j + 2]};
        const check::Point3 b{mesh.edge_points[3 * j + 3], mesh.edge_points[3 * j + 4], mesh.edge_points[3 * j + 5]};
        nearest = std::min(nearest, distance_to_segment(p, a, b));
      }
      // The polyline cuts across a curved edge in chords, so exact points on a rim lie slightly
      // off it; the tolerance leaves room for that.
      EXPECT_LT(nearest, 0.05) << "edge " << comb.edge_id;
    }
    for (const double c : comb.curvature) curved |= std::abs(c - 0.5) < 1e-6;  // the bore's rims, 1/r
  }
  // Fails if no rim of the bore was among the edges, in which case only straight ones were
  // compared.
  EXPECT_TRUE(curved);
}

TEST(CurvatureCombs, SamplesClampAndEdgesOutsideTheBodyFailWhole) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(store, R"({"type":"box","size":[20,10,10]})");
  // Counts of 0 and 1 are raised to 2, an absent count gives 64 and 5000 is cut to 2000.
  for (const auto& [samples, expected] : {std::pair<std::optional<std::uint64_t>, std::size_t>{0, 2}, {1, 2},
                                          {std::nullopt, 64}, {5000, 2000}}) {
    const auto combs = curvature_combs(store, id, {0}, samples, std::nullopt);
    ASSERT_TRUE(combs) << combs.error().message;
    ASSERT_EQ(combs->size(), 1u);
    EXPECT_EQ(combs->front().points.size(), expected);
    for (const double c : combs->front().curvature) EXPECT_EQ(c, 0.0);  // a straight edge
    // A straight edge has no direction to bend towards, so its comb directions are zero vectors,
    // not unit ones.
    for (const auto& d : combs->front().dirs) EXPECT_EQ(kernel::core::magnitude2(d), 0.0);
  }
  // Asking for no edges is valid and gives an empty list, not an error.
  EXPECT_TRUE(curvature_combs(store, id, {}, std::nullopt, std::nullopt).value().empty());
  // Edge 0 exists, yet the one bad id fails the whole call. On an exact body the message is the
  // kernel's own and names no body.
  const auto beyond = curvature_combs(store, id, {0, 999}, std::nullopt, std::nullopt);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().code, ErrorCode::kNotFound);
  EXPECT_EQ(beyond.error().message, "no edge 999");
}

TEST(CurvatureCombs, MeshOnlyBodiesUseTheirPolylinesAndRefusalsNameTheCase) {
  ModelStore store(analysis_kernel());
  const std::string scan =
      testing::add_import(store, {testing::box_display_body(store, "b0", "Shell", {0, 0, 0}, {10, 10, 10})});
  const auto context = surface_analysis_context(store, scan, std::nullopt).value();
  const std::uint32_t edge = context.bodies.at(0).mesh.edge_ids.at(0);
  // The same id twice gives two combs. The 500 samples have no effect here: a mesh comb has as
  // many points as the edge's polyline.
  const auto combs = curvature_combs(store, scan, {edge, edge}, 500, "b0");
  ASSERT_TRUE(combs) << combs.error().message;
  ASSERT_EQ(combs->size(), 2u);
  EXPECT_EQ(combs->front().points.size(), context.bodies[0].mesh.edge_ranges[0][1]);
  const auto missing = curvature_combs(store, scan, {edge, 4000}, std::nullopt, std::nullopt);
  EXPECT_EQ(missing.error().message, "no edge 4000 on body 'b0'");

  const std::string empty = testing::add_import(store, {});
  // An import without bodies is found as a model and refused for its empty body list. A wrong body
  // id, next, is already refused by the context lookup.
  EXPECT_EQ(curvature_combs(store, empty, {0}, std::nullopt, std::nullopt).error().message, "the model has no bodies");
  EXPECT_EQ(curvature_combs(store, scan, {0}, std::nullopt, "b7").error().message, "no body 'b7' in model '" + scan + "'");
}

TEST(CurvatureField, ACylinderShowsHalfItsInverseRadiusAsMeanOnItsSide) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(store, R"({"type":"cylinder","radius":4,"height":10})");
  const auto field = curvature_field(store, id, "b0", "mean");
  ASSERT_TRUE(field) << field.error().message;
  EXPECT_TRUE(field->exact);
  EXPECT_EQ(field->kind, check::CurvatureKind::kMean);
  const auto mesh = surface_analysis_context(store, id, std::nullopt).value().bodies.at(0).mesh;
  // Positions hold three numbers per vertex, so this asks for one value per vertex.
  ASSERT_EQ(field->values.size(), mesh.positions.size() / 3);
  // The side bends by 1/r around the axis and not at all along it, so for r = 4 the mean is (0.25
  // + 0) / 2 = 0.125.
  EXPECT_NEAR(field->max, 1.0 / 8, 1e-3);
  EXPECT_NEAR(field->min, 0.0, 1e-6);  // the flat caps

  const std::string scan =
      testing::add_import(store, {testing::box_display_body(store, "b0", "Shell", {0, 0, 0}, {10, 10, 10})});
  const auto estimated = curvature_field(store, scan, "b0", "max_abs");
  ASSERT_TRUE(estimated) << estimated.error().message;
  EXPECT_FALSE(estimated->exact);
  EXPECT_EQ(estimated->kind, check::CurvatureKind::kMaxAbs);
}

TEST(CurvatureField, TheKindIsJudgedFirstThenTheBody) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(store, R"({"type":"box","size":[2,2,2]})");
  // Both the kind and the model id are wrong, and the error names the kind, which proves the
  // order. It also shows that the words are case-sensitive.
  const auto kind = curvature_field(store, "m99", "b0", "Mean");
  EXPECT_EQ(kind.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(kind.error().message, "unknown curvature kind 'Mean' (use gaussian, mean, max, min or maxAbs)");
  EXPECT_EQ(curvature_field(store, "m99", "b0", "mean").error().message, "no open model with id 'm99'");
  EXPECT_EQ(curvature_field(store, id, "b3", "min").error().message, "no body 'b3' in model '" + id + "'");
  // A drawing is refused as a bad request, not reported as a missing body.
  const auto drawing = curvature_field(store, testing::add_drawing(store), "b0", "min");
  EXPECT_EQ(drawing.error().code, ErrorCode::kBadRequest);
}

}  // namespace
}  // namespace vantorel::core::document
