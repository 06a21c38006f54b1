#include "kernel/fillet/entry/fillet_entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/entry/testing/entry_test_shells.hpp"
#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/shell_volume.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;
using testing::edge_at;

constexpr double kQuarterCorner = 1 - std::numbers::pi / 4;  // (1 − π/4): the sliver per r²

FilletParams circular(RadiusSpec radius, std::uint64_t sections = 8) {
  return {CircularProfile{}, std::move(radius), sections};
}
FilletParams circular(double r) { return circular({RadiusSpec::Constant{r}}); }

TEST(FilletEdges, BoxEdgeRemovesTheCornerSliverAndStaysClosed) {
  const double a = 4, b = 2, c = 1.5, r = 0.5;
  Shell box = box_shell(a, b, c);
  const EdgeId edge = edge_at(box, {0, 0, c}, {a, 0, c});
  ASSERT_TRUE(fillet_edges(box, {&edge, 1}, circular(r)));
  EXPECT_EQ(box.faces.size(), 7u);
  EXPECT_TRUE(testing::is_closed_shell(box));
  EXPECT_NEAR(enclosed_volume(box.faces), a * b * c - kQuarterCorner * r * r * a, 1e-6);
}

TEST(FilletEdges, RefusesBadSelectionsWithTheirSentenceAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<Point3, Point3>> edges;
    FilletParams params;
    bool open_front;  // drop the front face first
    const char* text;
  };
  const Point3 o(0, 0, 2), x(2, 0, 2), y(0, 2, 2), down(0, 0, 0);
  const Case cases[] = {
      {"box corner", {{o, x}, {o, y}, {o, down}}, circular(0.25), false,
       "Three or more filleted edges meet at a vertex; vertex blends are not supported."},
      {"open edge", {{o, x}}, circular(0.25), true, "Non-manifold edge: shared by 1 faces."},
      {"count mismatch", {{o, x}}, circular({RadiusSpec::PerEdge{{0.25, 0.5}}}), false,
       "Per-edge radius count (2) does not match edge count (1)."},
      {"empty selection, radii given", {}, circular({RadiusSpec::PerEdge{{0.25}}}), false,
       "Per-edge radius count (1) does not match edge count (0)."},
      {"too short", {{o, x}}, circular(1.5), false,
       "Edge too short for fillet radius: selected edge #0 is 2.0000 long; the largest radius "
       "it allows is 1.0000."},
      // A variable radius is checked at its largest sample (1.5 at t = 1).
      {"too short for the largest radius", {{o, x}},
       circular({RadiusSpec::Variable{[](double t) { return 0.5 + t; }}}), false,
       "Edge too short for fillet radius: selected edge #0 is 2.0000 long; the largest radius "
       "it allows is 1.0000."},
  };
  for (const Case& c : cases) {
    Shell box = box_shell(2, 2, 2);
    std::vector<EdgeId> ids;
    for (const auto& [p, q] : c.edges) ids.push_back(edge_at(box, p, q));
    if (c.open_front) box.faces.erase(box.faces.begin() + 2);
    const auto before = testing::face_handles(box);
    const auto result = fillet_edges(box, ids, c.params);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().to_string(), c.text) << c.name;
    EXPECT_EQ(testing::face_handles(box), before) << c.name;
  }
  Shell box = box_shell(2, 2, 2);
  const EdgeId stranger = edge_at(box_shell(2, 2, 2), o, x);
  EXPECT_EQ(fillet_edges(box, {&stranger, 1}, circular(0.25)).error().to_string(),
            "Edge not found in shell.");
  EXPECT_TRUE(fillet_edges(box, {}, circular(0.25)));
}

// The four top edges of a box form one closed chain with four corners.
// Along each edge less 2r the profile's sliver is removed (rounded:
// (1 − π/4)·r², flat: r²/2); each corner cube r × r × r keeps only what
// lies inside both edges' profiles: 2r³/3 rounded, r³/3 flat.
TEST(FilletEdges, TopEdgesOfABoxMeetInMitres) {
  const double a = 4, b = 3, c = 2, r = 0.5;
  struct Case {
    const char* name;
    BlendProfile profile;
    double sliver, corner_kept;
  };
  for (const Case& p : {Case{"rounded", CircularProfile{}, kQuarterCorner, 2.0 / 3},
                        Case{"flat", ChamferProfile{}, 0.5, 1.0 / 3}}) {
    Shell box = box_shell(a, b, c);
    const std::vector<EdgeId> top{edge_at(box, {0, 0, c}, {a, 0, c}), edge_at(box, {a, 0, c}, {a, b, c}),
                                  edge_at(box, {a, b, c}, {0, b, c}), edge_at(box, {0, b, c}, {0, 0, c})};
    ASSERT_TRUE(fillet_edges(box, top, {p.profile, {RadiusSpec::Constant{r}}, 8})) << p.name;
    EXPECT_EQ(box.faces.size(), 10u) << p.name;
    EXPECT_TRUE(testing::is_closed_shell(box)) << p.name;
    const double removed =
        p.sliver * r * r * (2 * a + 2 * b - 8 * r) + 4 * (1 - p.corner_kept) * r * r * r;
    EXPECT_NEAR(enclosed_volume(box.faces), a * b * c - removed, 1e-6) << p.name;
  }
}

// The top edge loop of a stadium prism (straights l, half circles of radius
// R > r, here each half circle in two quarter arcs with a side face each)
// is one closed tangent chain whose side face changes at every junction.
// Pappus: the sliver of area A turns about each circle's axis at the
// distance of its centroid, R − x̄.
TEST(FilletEdges, StadiumTopIsOneTangentChain) {
  const double l = 3, big_r = 1.5, h = 1, r = 0.4;
  const double volume = (2 * big_r * l + std::numbers::pi * big_r * big_r) * h;
  const double area = kQuarterCorner * r * r;
  const double centroid = r * (10 - 3 * std::numbers::pi) / (3 * (4 - std::numbers::pi));
  const double removed = area * (2 * l + 2 * std::numbers::pi * (big_r - centroid));
  // The same radius given three ways: the chain's law must give r along
  // every edge (per-edge radii through the chain's edge positions).
  const RadiusSpec radii[] = {{RadiusSpec::Constant{r}},
                              {RadiusSpec::Variable{[r](double) { return r; }}},
                              {RadiusSpec::PerEdge{std::vector<double>(6, r)}}};
  for (const RadiusSpec& radius : radii) {
    Shell prism = testing::stadium_shell(l, big_r, h, 1, 2);
    ASSERT_NEAR(enclosed_volume(prism.faces), volume, 1e-5);
    std::vector<EdgeId> top;
    for (const Edge& e : prism.faces[0].boundaries()[0]) top.push_back(e.id());
    ASSERT_EQ(top.size(), 6u);
    ASSERT_TRUE(fillet_edges(prism, top, circular(radius))) << radius.kind.index();
    EXPECT_EQ(prism.faces.size(), 14u) << radius.kind.index();
    EXPECT_TRUE(testing::is_closed_shell(prism)) << radius.kind.index();
    EXPECT_NEAR(enclosed_volume(prism.faces), volume - removed, 1e-6) << radius.kind.index();
  }
}

std::string group_text(const std::vector<EdgeId>& ids) {
  return "[" + edge_id_text(ids[0]) + ", " + edge_id_text(ids[1]) + "]";
}

// The chain's assembly fails after rebuilding faces; the edge-by-edge
// fallback starts from the faces the group began with, fails on its second
// edge and restores them: the call succeeds with the shell as it was.
TEST(FilletEdges, AChainFailingInAssemblyStillEndsClosedAndValid) {
  Shell shell = testing::box_with_split_side();
  const double volume = enclosed_volume(shell.faces);
  const std::vector<EdgeId> ids{shell.faces[1].boundaries()[0].at(0).id(),
                                shell.faces[1].boundaries()[0].at(1).id()};
  const auto before = testing::face_handles(shell);
  const testing::ScopedFilletDebug debug;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(fillet_edges(shell, ids, circular(0.25)));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace.substr(0, trace.find('\n') + 1),
            "debug fillet chain " + group_text(ids) +
                ": wire fillet failed (Geometry failed: insert end curve.), falling back per edge.\n");
  EXPECT_EQ(testing::face_handles(shell), before);
  EXPECT_TRUE(testing::is_closed_shell(shell));
  EXPECT_NEAR(enclosed_volume(shell.faces), volume, 1e-12);
}

// A group whose single edge fails its geometry is left sharp and the call
// goes on: here the front face lies on the top's plane, so no ball fits at
// their edge, while the bottom back edge is rounded.
TEST(FilletEdges, AnEdgeWhoseGeometryFailsIsLeftSharpAndTheCallSucceeds) {
  Shell box = box_shell(2, 2, 2);
  box.faces[2].set_surface_handle(SharedSurface(box.faces[1].surface()));
  const std::vector<EdgeId> ids{edge_at(box, {0, 0, 2}, {2, 0, 2}), edge_at(box, {0, 2, 0}, {2, 2, 0})};
  ASSERT_TRUE(fillet_edges(box, ids, circular(0.25)));
  ASSERT_EQ(box.faces.size(), 7u);
  EXPECT_TRUE(testing::is_closed_shell(box));
  const EdgeFaceMap map = edge_face_map(box.faces);
  EXPECT_TRUE(map.contains(ids[0]));
  EXPECT_FALSE(map.contains(ids[1]));
}

// An edge selected twice counts twice against the radii, and filleted
// alone it takes the radius of its later position.
TEST(FilletEdges, AnEdgeSelectedTwiceTakesTheRadiusOfItsLaterPosition) {
  Shell box = box_shell(4, 2, 2);
  const EdgeId edge = edge_at(box, {0, 0, 2}, {4, 0, 2});
  const std::vector<EdgeId> twice{edge, edge};
  ASSERT_TRUE(fillet_edges(box, twice, circular({RadiusSpec::PerEdge{{0.25, 0.5}}})));
  EXPECT_EQ(box.faces.size(), 7u);
  EXPECT_NEAR(enclosed_volume(box.faces), 16 - kQuarterCorner * 0.5 * 0.5 * 4, 1e-6);
}

// Back, left and front of the top face run over the start of its walk:
// the chain comes out of order, the chain fillet refuses it, and the edges
// are filleted one by one from the group's faces. The second of them meets
// the first one's fillet at its corner and fails its geometry, so the
// group's faces come back and the call succeeds with the shell as it was.
TEST(FilletEdges, AChainOutOfWalkingOrderFallsBackEdgeByEdge) {
  Shell box = box_shell(4, 3, 2);
  const std::vector<EdgeId> ids{edge_at(box, {4, 3, 2}, {0, 3, 2}), edge_at(box, {0, 3, 2}, {0, 0, 2}),
                                edge_at(box, {0, 0, 2}, {4, 0, 2})};
  const auto before = testing::face_handles(box);
  const testing::ScopedFilletDebug debug;
  ::testing::internal::CaptureStderr();
  const auto result = fillet_edges(box, ids, circular(0.25));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result);
  EXPECT_EQ(testing::face_handles(box), before);
  EXPECT_NE(trace.find(": wire fillet failed (Wire must be continuous.), falling back per edge.\n"),
            std::string::npos);
  EXPECT_TRUE(testing::is_closed_shell(box));
}

// A raised cancel flag leaves at the first group, before any face changes.
TEST(FilletEdges, CancellationLeavesBeforeTheFirstGroupChangesAnything) {
  Shell box = box_shell(2, 2, 2);
  const EdgeId edge = edge_at(box, {0, 0, 2}, {2, 0, 2});
  const auto before = testing::face_handles(box);
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW((void)fillet_edges(box, {&edge, 1}, circular(0.25)), Cancelled);
  EXPECT_EQ(testing::face_handles(box), before);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
