#include "kernel/adapter/blends/shell_closure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using testing::Staged;
constexpr double kPi = std::numbers::pi;

// Box 4 × 3 × 2: top front edge 4–5 (x), top left edge 4–6 (y), front left
// edge 0–4 (z) meet at vertex 4.
struct VolumeRow {
  const char* name;
  std::initializer_list<std::pair<std::size_t, std::size_t>> edges;
  double size;
  bool chamfer;
  bool curvature_continuous;
  std::size_t faces;
  double removed;
};

TEST(CloseBlendedShell, BoxBlendsCloseIntoValidSolidsRemovingTheirClosedFormVolumes) {
  const double r = 0.5, x = 4, y = 3, z = 2;
  const double round = (1 - kPi / 4) * r * r;  // a fillet's section loss
  const double k = (10 - 3 * kPi) / (12 - 3 * kPi);
  const VolumeRow rows[] = {
      {"one fillet", {{4, 5}}, r, false, false, 7, round * x},
      {"one chamfer", {{4, 5}}, r, true, false, 7, r * r / 2 * x},
      {"one curvature-continuous fillet", {{4, 5}}, r, false, true, 7, r * r * x / 10},
      {"two fillets, sharp third edge", {{4, 5}, {4, 6}}, r, false, false, 8,
       round * (x + y - 2 * k * r)},
      {"two chamfers, sharp third edge", {{4, 5}, {4, 6}}, r, true, false, 8,
       r * r * (x + y - 2 * r / 3) / 2},
      {"two curvature-continuous fillets", {{4, 5}, {4, 6}}, r, false, true, 8,
       r * r * (x + y - 20 * r / 63) / 10},
      {"three fillets, ball corner", {{4, 5}, {4, 6}, {0, 4}}, r, false, false, 10,
       round * (x + y + z - 3 * r) + r * r * r * (1 - kPi / 6)},
      {"three chamfers, apex corner", {{4, 5}, {4, 6}, {0, 4}}, r, true, false, 9,
       r * r / 2 * (x + y + z) - 0.75 * r * r * r},
  };
  const testing::BuiltShell shell = testing::box(x, y, z);
  for (const VolumeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Staged s(shell, row.edges, row.size, row.chamfer, row.curvature_continuous);
    auto result = s.finish();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result.value().faces.size(), row.faces);
    EXPECT_TRUE(result.value().notices.empty());
    const std::optional<double> volume = testing::checked_volume(result.value().faces);
    ASSERT_TRUE(volume.has_value());
    EXPECT_NEAR(x * y * z - *volume, row.removed, 1e-3 * row.removed);
  }
  // The input shell is as it was: six faces of four straight edges.
  for (const Face& f : shell.faces) {
    ASSERT_EQ(f.boundaries().size(), 1u);
    EXPECT_EQ(f.boundaries()[0].size(), 4u);
    EXPECT_TRUE(std::holds_alternative<geometry::Plane>(f.surface().kind));
  }
}

TEST(CloseBlendedShell, UntouchedFacesAreCopiesAndTouchedFacesAreRebuiltInShellOrder) {
  const testing::BuiltShell shell = testing::box(4, 3, 2);
  const Staged s(shell, {{4, 5}}, 0.5);
  auto result = s.finish();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const std::vector<Face>& faces = result.value().faces;
  ASSERT_EQ(faces.size(), 7u);
  EXPECT_TRUE(std::holds_alternative<geometry::NurbsSurface>(faces[0].surface().kind));
  // Bottom and back do not meet the blend: copies sharing the shell's
  // surfaces. Top and front take the contact edges, left and right an end cap
  // across the gap between their two shortened edges.
  const std::size_t edge_counts[] = {4, 4, 4, 4, 5, 5};
  for (std::size_t f = 0; f < 6; ++f) {
    const Face& out = faces[1 + f];
    const bool shared = out.surface_handle().address() == shell.faces[f].surface_handle().address();
    EXPECT_EQ(shared, f == 0 || f == 3) << f;
    EXPECT_EQ(std::get<geometry::Plane>(out.surface().kind),
              std::get<geometry::Plane>(shell.faces[f].surface().kind))
        << f;
    EXPECT_EQ(out.orientation(), shell.faces[f].orientation());
    ASSERT_EQ(out.boundaries().size(), 1u);
    EXPECT_EQ(out.boundaries()[0].size(), edge_counts[f]) << f;
  }
}

TEST(CloseBlendedShell, AHoleWireUntouchedByTheBlendIsCarriedOver) {
  const testing::BuiltShell block = topology::testing::block_with_hole();
  const Staged s(block, {{4, 5}}, 0.5);
  auto result = s.finish();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const Face& top = result.value().faces[1];
  ASSERT_EQ(top.boundaries().size(), 2u);
  const Wire& hole = block.faces[0].boundaries()[1];
  ASSERT_EQ(top.boundaries()[1].size(), hole.size());
  for (std::size_t k = 0; k < hole.size(); ++k) {
    EXPECT_EQ(top.boundaries()[1].at(k).id(), hole.at(k).id());
    EXPECT_EQ(top.boundaries()[1].at(k).orientation(), hole.at(k).orientation());
  }
  const std::optional<double> volume = testing::checked_volume(result.value().faces);
  ASSERT_TRUE(volume.has_value());
  const double removed = (1 - kPi / 4) * 0.25 * 3;
  EXPECT_NEAR(8 - *volume, removed, 1e-3 * removed);
}

TEST(CloseBlendedShell, CornerPatchesOfCurvatureContinuousBlendsAreNoticed) {
  // Patches without faces of their own, so that the rest of the shell
  // still closes: only their number is read here.
  const testing::BuiltShell box = testing::box(4, 3, 2);
  struct Row {
    bool curvature_continuous;
    std::size_t patches;
    std::vector<std::string> notices;
  };
  const Row rows[] = {
      {true, 0, {}},
      {true, 1, {"1 corner patch(es) where blends meet are tangent-continuous (G1), not curvature-continuous"}},
      {true, 2, {"2 corner patch(es) where blends meet are tangent-continuous (G1), not curvature-continuous"}},
      {false, 2, {}},
  };
  for (const Row& row : rows) {
    Staged s(box, {{4, 5}}, 0.5, false, row.curvature_continuous);
    ASSERT_EQ(s.failure(), "");
    s.tables.corner_patches.resize(row.patches);
    auto result = s.finish();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result.value().notices, row.notices) << row.patches;
  }
}

// One fillet along 4–5 of the box, its strip built, then the corner at
// vertex 4 spoilt before the faces are rebuilt. The left face (4) closes
// its gap there, after the upright edge 0–4 that now ends at the fillet's
// corner point on the front face.
struct GapRow {
  const char* name;
  std::function<void(Staged&)> spoil;
  const char* message;
};

TEST(CloseBlendedShell, GapsThatNoCornerRecordClosesAreInternalFaults) {
  const testing::BuiltShell box = testing::box(4, 3, 2);
  const Vertex& v4 = box.vertices[4];
  const auto corner = [&](Staged& s) -> VertexCorner& { return *s.tables.vertex_corners.find(v4.id()); };
  const auto point_on = [&](Staged& s, std::uint64_t f) { return entry(s.tables.corner_points, VertexFace{v4.id(), f}); };
  // A ring around vertex 4 holding `face` with the given curve on it.
  const auto patch = [&](Staged& s, std::uint64_t face, std::vector<Edge> curve) {
    BlendCorner ring;
    ring.faces = {face};
    ring.face_edges = {std::move(curve)};
    s.tables.corner_patches.push_back(std::move(ring));
    corner(s) = VertexCorner{v4, CornerKind::kPatch, 0};
  };
  const GapRow rows[] = {
      {"end cap owned by another face", [&](Staged& s) { corner(s).p1 = 0; },
       "internal: blend end on an unexpected face"},
      {"a corner kind without gaps", [&](Staged& s) { corner(s).kind = CornerKind::kThreeBlends; },
       "internal: face boundary gap at a blend corner"},
      {"a run-out without its curve", [&](Staged& s) { corner(s).kind = CornerKind::kRunOut; },
       "internal: run-out on an unexpected face"},
      {"a ring without the face", [&](Staged& s) { patch(s, 2, {}); },
       "internal: face not at its corner"},
      {"a ring without a curve on the face", [&](Staged& s) { patch(s, 4, {}); },
       "internal: missing spring curve"},
      {"a ring curve away from the gap",
       [&](Staged& s) { patch(s, 4, {line_edge(Vertex(Point3(0, 1, 1)), Vertex(Point3(0, 2, 1)))}); },
       "internal: spring curve does not connect"},
      {"a run-out curve from the wrong point",
       [&](Staged& s) {
         put(s.tables.run_out_curves, VertexFace{v4.id(), 4}, line_edge(point_on(s, 1), Vertex(Point3(0, 1, 1))));
       },
       "internal: blend edges do not connect"},
      {"a run-out curve that stops short",
       [&](Staged& s) {
         put(s.tables.run_out_curves, VertexFace{v4.id(), 4}, line_edge(point_on(s, 2), Vertex(Point3(0, 1, 1))));
       },
       "internal: rebuilt face boundary is not closed"},
      // The ring's curve closes the left face from either of its ends, but
      // the strip still ends on the end cap: two edges used once each.
      {"a ring curve met at its start",
       [&](Staged& s) {
         patch(s, 4, edges_over_curve(true, point_on(s, 2), point_on(s, 1),
                                      geometry::Curve(geometry::Line<Point3>{point_on(s, 2).point(), point_on(s, 1).point()})));
       },
       "the blended shell is not closed (Oriented)"},
      {"a ring curve met at its end",
       [&](Staged& s) {
         std::vector<Edge> there = edges_over_curve(true, point_on(s, 2), point_on(s, 1),
                                                    geometry::Curve(geometry::Line<Point3>{point_on(s, 2).point(), point_on(s, 1).point()}));
         std::vector<Edge> back;
         append_inverse_path(back, there);
         patch(s, 4, back);
       },
       "the blended shell is not closed (Oriented)"},
  };
  for (const GapRow& row : rows) {
    SCOPED_TRACE(row.name);
    Staged s(box, {{4, 5}}, 0.5);
    ASSERT_EQ(s.failure(), "");
    auto faces = build_blend_faces(s.context, s.tables);
    ASSERT_TRUE(faces.has_value());
    row.spoil(s);
    auto closed = close_blended_shell(s.context, s.tables, std::move(faces).value());
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), (BlendError{BlendErrorKind::kFailed, row.message}));
  }
}

// Each face as its surface kind and the points where its edges start.
std::vector<std::pair<std::size_t, std::vector<Point3>>> signature(const std::vector<Face>& faces) {
  std::vector<std::pair<std::size_t, std::vector<Point3>>> out;
  for (const Face& f : faces) {
    std::vector<Point3> starts;
    for (const Wire& w : f.boundaries())
      for (const Edge& e : w) starts.push_back(e.front().point());
    out.emplace_back(f.surface().kind.index(), std::move(starts));
  }
  return out;
}

TEST(CloseBlendedShell, FreshCopiesGiveTheSameFacesInTheSameOrderOnEveryRun) {
  // Two ball corners (vertices 4 and 5): their order follows the corners'.
  const auto run = [] {
    const testing::BuiltShell box = testing::box(4, 3, 2);
    const Staged s(box, {{4, 5}, {4, 6}, {0, 4}, {5, 7}, {1, 5}}, 0.5);
    auto result = s.finish();
    EXPECT_TRUE(result.has_value()) << result.error().message;
    return result.has_value() ? signature(result.value().faces) : decltype(signature({})){};
  };
  const auto first = run();
  ASSERT_EQ(first.size(), 6u + 5u + 2u);
  for (int k = 0; k < 20; ++k) ASSERT_EQ(run(), first) << k;
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
