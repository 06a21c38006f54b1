/*
 * Runs the surface analysis on small solids whose curvatures, normals and sizes are known in
 * closed form, and compares what comes back. A cube shows how selections resolve to faces and
 * edges, a cylinder checks the measured values, and a table of bad or cancelled requests checks
 * the error kinds and messages. The cube cases look up edge indices through the incidence instead
 * of fixing them, so they do not depend on edge numbering.
 */
#include "kernel/adapter/queries/surface_analysis.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using Indices = std::vector<std::uint32_t>;

// With a count of 3, the list 2, 7, 0, 2, 3 loses 7 and also 3, which equals the count; the second
// 2 stays. An empty list selects nothing, unlike an absent one, which selects everything.
TEST(SurfaceAnalysis, SelectIndicesKeepsEntriesBelowTheCountInOrder) {
  EXPECT_EQ(select_indices(std::nullopt, 3), (Indices{0, 1, 2}));
  EXPECT_EQ(select_indices(Indices{2, 7, 0, 2, 3}, 3), (Indices{2, 0, 2}));
  EXPECT_EQ(select_indices(Indices{}, 3), Indices{});
}

// Keeps the order and repeats of the result, so comparing with a plain list checks those as well.
Indices face_indices_of(const api::SurfaceAnalysis& a) {
  Indices out;
  for (const auto& f : a.faces) out.push_back(f.face_index);
  return out;
}
Indices edge_indices_of(const api::SurfaceAnalysis& a) {
  Indices out;
  for (const auto& e : a.edges) out.push_back(e.edge_index);
  return out;
}

// On a cube (faces bottom 0, top 1, front 2, back 3, left 4, right 5): which
// faces are analysed and which edges sampled for each kind of selection.
TEST(SurfaceAnalysis, SelectionsChooseFacesAndEdges) {
  const ShapeHandle cube = testing::box_body({0, 0, 0}, {1, 1, 1});
  const EdgeFaceIncidence inc = edge_face_incidence(solid_from_shape(cube).value()->boundaries());
  // An edge of the front and right faces, which touches neither the bottom
  // nor the top.
  std::uint32_t side_edge = 0;
  for (std::uint32_t e = 0; e < inc.edges.size(); ++e)
    if (inc.edge_faces[e] == Indices{2, 5}) side_edge = e;
  // side_edge starts at 0, a valid index, so this catches a search that matched nothing.
  ASSERT_EQ(inc.edge_faces[side_edge], (Indices{2, 5}));
  Indices bottom_edges;
  // Face 0 is the lowest index, so it is looked for at the front of an edge's list; the count of
  // four confirms that the square's whole border was found.
  for (std::uint32_t e = 0; e < inc.edges.size(); ++e)
    if (inc.edge_faces[e][0] == 0) bottom_edges.push_back(e);
  ASSERT_EQ(bottom_edges.size(), 4u);

  const struct {
    const char* name;
    // Filled in the order face indices, edge indices, samples per edge, grid size, edges of
    // selected faces, control net.
    api::SurfaceAnalysisRequest request;
    Indices faces, edges;
  } cases[] = {
      {"everything", {std::nullopt, std::nullopt, 3, 5, false, false}, {0, 1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"no faces, edges of selected faces", {Indices{}, std::nullopt, 3, 5, true, false}, {}, {}},
      {"the bottom and its edges", {Indices{0}, std::nullopt, 3, 5, true, false},
       {0, 2, 3, 4, 5}, bottom_edges},
      {"a face and an edge away from it", {Indices{1}, Indices{side_edge}, 3, 5, true, false},
       {1, 2, 5}, {side_edge}},
      {"repeats and indices out of range",
       {Indices{3, 3, 99}, Indices{side_edge, 500, side_edge}, 3, 5, false, false}, {2, 3, 5},
       {side_edge, side_edge}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = surface_analysis_operation(cube, c.request);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(face_indices_of(result.value()), c.faces);
    EXPECT_EQ(edge_indices_of(result.value()), c.edges);
    // The totals describe the whole cube, so they stay 6 and 12 even for an empty selection, and
    // the model size stays the diagonal of the unit cube.
    EXPECT_EQ(result.value().face_count, 6u);
    EXPECT_EQ(result.value().edge_count, 12u);
    EXPECT_NEAR(result.value().model_size, std::sqrt(3.0), 1e-12);
  }
}

// The whole analysis of a cylinder: flat caps, sides of curvature 1/r,
// smooth seams and creased rims, every edge with its stations.
TEST(SurfaceAnalysis, CylinderIsMeasuredWholeWithItsEdges) {
  // Four stations per edge and a grid size of 8, with control nets requested.
  const auto result = surface_analysis_operation(testing::cylinder_body(2, 3),
                                                 {std::nullopt, std::nullopt, 4, 8, false, true});
  ASSERT_TRUE(result.has_value()) << result.error();
  const api::SurfaceAnalysis& a = result.value();
  ASSERT_EQ(a.faces.size(), 4u);
  EXPECT_EQ(a.faces[0].kind, "plane");
  EXPECT_EQ(a.faces[2].kind, "revolution");
  for (const auto& f : a.faces) {
    EXPECT_FALSE(f.message.has_value());
    // Control nets were asked for, yet planes and surfaces of revolution carry none.
    EXPECT_FALSE(f.control_net.has_value());
    // A grid size of 8 gives 8 × 8 = 64 entries, on the flat caps too.
    EXPECT_EQ(f.grid.size(), 64u);
    for (const auto& s : f.vertex_samples) EXPECT_NEAR(s.k_max, f.kind == "plane" ? 0.0 : 0.5, 1e-9);
  }
  ASSERT_EQ(a.edges.size(), 6u);
  for (const auto& e : a.edges) {
    ASSERT_EQ(e.stations.size(), 4u);
    // Faces 2 and 3 are the two halves of the side, so an edge between them is a seam with equal
    // normals and cosine 1. The other edges join a cap to a side at a right angle, cosine 0.
    const bool seam = e.faces == Indices{2, 3};
    for (const auto& station : e.stations) {
      ASSERT_EQ(station.sides.size(), 2u);
      const double cosine = core::dot(station.sides[0].normal, station.sides[1].normal);
      EXPECT_NEAR(cosine, seam ? 1.0 : 0.0, 1e-6);
    }
  }
}

TEST(SurfaceAnalysis, RefusalsAndCancellation) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  const ShapeHandle mesh_only = make_mesh_only_handle(body);
  const ShapeHandle cube = testing::box_body({0, 0, 0}, {1, 1, 1});
  api::SurfaceAnalysisRequest huge_grid, many_stations;
  huge_grid.grid_size = kMaxGridSize + 1;
  // All bits set is the largest 64-bit value, 18446744073709551615, so the limit has to hold
  // before any size is computed from it.
  many_stations.samples_per_edge = ~std::uint64_t{0};
  const struct {
    const char* name;
    ShapeHandle body;
    api::SurfaceAnalysisRequest request;
    bool cancelled;
    KernelErrorKind kind;
    std::string message;
  } cases[] = {
      {"mesh-only", mesh_only, {}, false, KernelErrorKind::MeshOnly,
       "this body is mesh-only (it could not be converted to an exact solid: open mesh)"},
      {"grid too large", cube, huge_grid, false, KernelErrorKind::Invalid,
       "grid size 257 is too large (at most 256)"},
      {"stations too many", cube, many_stations, false, KernelErrorKind::Invalid,
       "samples per edge 18446744073709551615 is too large (at most 65536)"},
      {"cancelled while measuring", cube, {}, true, KernelErrorKind::Cancelled,
       "the operation was cancelled"},
      {"cancelled with a refused body", mesh_only, {}, true, KernelErrorKind::Cancelled,
       "the operation was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new token per case keeps one case's cancellation out of the next. It is raised before the
    // call, so the last two cases start out cancelled, and with the mesh-only body the
    // cancellation has to win over the refusal.
    const CancelToken token = CancelToken::make();
    if (c.cancelled) token.cancel();
    const CancelScope scope(token);
    const auto result = surface_analysis_operation(c.body, c.request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
