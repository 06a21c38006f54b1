// End to end: real kernel bodies measured into a scene and projected into
// the standard views, hand-checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>

#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/testing/projection_test_support.hpp"
#include "kernel/api/skin/sweep_path.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using namespace testing;

struct Totals {
  int visible_lines = 0;
  int hidden_lines = 0;
  double visible_length = 0.0;
  double hidden_length = 0.0;
  std::vector<LineCurve> hidden;
  std::vector<CircleCurve> circles;
};

Totals totals_of(const ProjectedView& view) {
  Totals t;
  for (const ProjectedPiece& p : view.pieces) {
    const double len = view_length(p.geometry);
    if (const auto* c = std::get_if<CircleCurve>(&p.geometry)) t.circles.push_back(*c);
    const bool line = std::holds_alternative<LineCurve>(p.geometry);
    if (p.visible) {
      t.visible_length += len;
      if (line) ++t.visible_lines;
    } else {
      t.hidden_length += len;
      if (line) {
        ++t.hidden_lines;
        t.hidden.push_back(std::get<LineCurve>(p.geometry));
      }
    }
  }
  std::sort(t.hidden.begin(), t.hidden.end(), [](const LineCurve& a, const LineCurve& b) {
    return std::min(a.a.x, a.b.x) < std::min(b.a.x, b.b.x);
  });
  return t;
}

std::string describe(const ProjectedView& view) {
  std::string out;
  for (const ProjectedPiece& p : view.pieces) {
    out += p.key + (p.visible ? " visible " : " hidden ") + std::to_string(static_cast<int>(p.style)) + " ";
    std::visit(
        [&](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<G, LineCurve>)
            out += "line (" + std::to_string(g.a.x) + ", " + std::to_string(g.a.y) + ")-(" +
                   std::to_string(g.b.x) + ", " + std::to_string(g.b.y) + ")";
          else if constexpr (std::is_same_v<G, ArcCurve>)
            out += "arc r " + std::to_string(g.radius) + " start " + std::to_string(g.start) + " sweep " +
                   std::to_string(g.sweep);
          else if constexpr (std::is_same_v<G, CircleCurve>)
            out += "circle r " + std::to_string(g.radius);
          else
            out += "polyline " + std::to_string(g.points.size());
        },
        p.geometry);
    out += "\n";
  }
  return out;
}

constexpr double kMesh = 0.05;  // lengths within the mesh tolerance of a 20 mm bore

TEST(HoledBlockViews, TopShowsTheOutlineAndOneCircleWithTheTopRimAsHole) {
  const ProjectedView view = project_body_edges(holed_block_scene(), top_frame(), std::nullopt);
  const Totals t = totals_of(view);
  EXPECT_EQ(t.visible_lines, 4) << describe(view);
  EXPECT_NEAR(t.visible_length - 2.0 * std::numbers::pi * 10.0, 320.0, kMesh) << describe(view);
  EXPECT_EQ(t.hidden_length, 0.0) << describe(view);
  ASSERT_EQ(t.circles.size(), 1u) << describe(view);
  EXPECT_NEAR(t.circles[0].center.x, 50.0, 1e-6);
  EXPECT_NEAR(t.circles[0].center.y, 30.0, 1e-6);
  EXPECT_NEAR(t.circles[0].radius, 10.0, 1e-6);

  // The rims (four quarter arcs each): the near ones (z = 20, depth −20)
  // are the hole's rim, the far ones are covered by them.
  std::vector<std::string> near_rims;
  for (const ProjectedEdge& e : view.edges) {
    if (e.shape != SummaryShape::Circle && e.shape != SummaryShape::Arc) continue;
    if (e.depth < -19.0) {
      near_rims.push_back(e.id);
      EXPECT_TRUE(e.drawn && e.visible) << e.id;
      ASSERT_TRUE(e.hole.has_value()) << e.id;
      EXPECT_NEAR(e.hole->diameter, 20.0, 1e-9);
      EXPECT_TRUE(e.hole->thru);
      EXPECT_NEAR(e.hole->depth, 20.0, 1e-6);
    } else {
      EXPECT_FALSE(e.drawn) << e.id;
    }
  }
  ASSERT_FALSE(near_rims.empty());
  // The joined circle keeps the id of the first quarter; so does the centre mark.
  EXPECT_EQ(t.circles.size(), 1u);
  ASSERT_EQ(view.circles.size(), 1u);
  EXPECT_TRUE(view.circles[0].axis_along_view);
  EXPECT_EQ(view.circles[0].edge, std::optional<std::string>(near_rims.front()));
  for (const ProjectedPiece& p : view.pieces) {
    if (std::holds_alternative<CircleCurve>(p.geometry)) {
      EXPECT_EQ(p.key, near_rims.front());
    }
  }
  EXPECT_NEAR(view.min.x, 0.0, 1e-9);
  EXPECT_NEAR(view.max.y, 60.0, 1e-9);
}

struct SideCase {
  const char* name;
  ViewFrame frame;
  double visible_length;
  double hidden_u[2];
};

TEST(HoledBlockViews, SideViewsShowTheBoreAsTwoHiddenLinesAndACentreLine) {
  const SideCase cases[] = {
      {"front", front_frame(), 240.0, {40.0, 60.0}},
      {"right", right_frame(), 160.0, {20.0, 40.0}},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectedView view = project_body_edges(holed_block_scene(), c.frame, std::nullopt);
    const Totals t = totals_of(view);
    EXPECT_EQ(t.visible_lines, 4) << describe(view);
    EXPECT_NEAR(t.visible_length, c.visible_length, kMesh) << describe(view);
    ASSERT_EQ(t.hidden_lines, 2) << describe(view);
    EXPECT_NEAR(t.hidden_length, 40.0, kMesh) << describe(view);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(t.hidden[k].a.x, c.hidden_u[k], 1e-6);
      EXPECT_NEAR(t.hidden[k].b.x, c.hidden_u[k], 1e-6);
      EXPECT_NEAR(std::abs(t.hidden[k].b.y - t.hidden[k].a.y), 20.0, kMesh);
    }
    ASSERT_EQ(view.circles.size(), 1u);
    const ProjectedCircle& line = view.circles[0];
    EXPECT_FALSE(line.axis_along_view);
    EXPECT_NEAR(line.a.x, (c.hidden_u[0] + c.hidden_u[1]) / 2.0, 1e-6);
    EXPECT_NEAR(std::min(line.a.y, line.b.y), 0.0, 1e-6);
    EXPECT_NEAR(std::max(line.a.y, line.b.y), 20.0, 1e-6);
    EXPECT_FALSE(line.edge.has_value());
  }
}

double shoelace(const ViewLoop& loop) {
  double sum = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point2& p = loop[i];
    const Point2& q = loop[(i + 1) % loop.size()];
    sum += p.x * q.y - q.x * p.y;
  }
  return std::abs(sum) / 2.0;
}

TEST(HoledBlockViews, SectionThroughTheBoreHatchesTwoLoopsAndDropsTheRemovedAxis) {
  const Point3 cut{45, 0, 0};
  const ProjectedView view = project_body_edges(holed_block_scene(), right_frame(), cut);
  ASSERT_TRUE(view.hatch.has_value());
  ASSERT_EQ(view.hatch->size(), 2u);
  const double area = shoelace((*view.hatch)[0]) + shoelace((*view.hatch)[1]);
  EXPECT_NEAR(area, 1200.0 - 40.0 * std::sqrt(75.0), 0.5);

  const double d0 = -45.0, eps = holed_block_scene().size * 2e-4;
  for (const ProjectedEdge& e : view.edges) {
    if (e.drawn) {
      EXPECT_GE(e.depth, d0 - eps) << e.id;
    }
  }
  EXPECT_TRUE(view.circles.empty());

  // The rims' parts behind the cut, seen edge-on: 2√75 of line at v = 0 and v = 20.
  const double half_chord = std::sqrt(75.0);
  double rim_length[2] = {0.0, 0.0};
  for (const ProjectedPiece& p : view.pieces) {
    const auto* l = std::get_if<LineCurve>(&p.geometry);
    if (l == nullptr || !p.visible || std::abs(l->a.y - l->b.y) > 1e-9) continue;
    const bool in_gap = std::min(l->a.x, l->b.x) > 30.0 - half_chord - kMesh &&
                        std::max(l->a.x, l->b.x) < 30.0 + half_chord + kMesh;
    if (!in_gap) continue;
    if (std::abs(l->a.y) < 1e-9) rim_length[0] += view_length(p.geometry);
    if (std::abs(l->a.y - 20.0) < 1e-9) rim_length[1] += view_length(p.geometry);
  }
  EXPECT_NEAR(rim_length[0], 2.0 * half_chord, kMesh) << describe(view);
  EXPECT_NEAR(rim_length[1], 2.0 * half_chord, kMesh) << describe(view);
}

TEST(BoxViews, FrontTopAndIsoShowTheHandCountedEdges) {
  const ProjectionScene scene = scene_of(box_body({0, 0, 0}, {40, 30, 20}));
  struct Case {
    const char* name;
    ViewFrame frame;
    int visible;
    double visible_length;
    int hidden;
  };
  const Case cases[] = {
      {"front", front_frame(), 4, 120.0, 0},
      {"top", top_frame(), 4, 140.0, 0},
      // Nine edges in sight, the three that meet at the far corner (0, 30, 0) hidden.
      {"iso", iso_frame(), 9, 0.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectedView view = project_body_edges(scene, c.frame, std::nullopt);
    const Totals t = totals_of(view);
    EXPECT_EQ(t.visible_lines, c.visible) << describe(view);
    EXPECT_EQ(t.hidden_lines, c.hidden) << describe(view);
    if (c.visible_length > 0) {
      EXPECT_NEAR(t.visible_length, c.visible_length, 1e-9);
    }
  }
  // In the iso view the hidden edges leave the far corner.
  const ProjectedView iso = project_body_edges(scene, iso_frame(), std::nullopt);
  const ViewFrame f = iso_frame();
  const Point2 far{dot(Vector3{0, 30, 0}, f.x_axis), dot(Vector3{0, 30, 0}, f.y_axis)};
  double hidden_length = 0.0;
  for (const ProjectedPiece& p : iso.pieces) {
    if (p.visible) continue;
    const auto& l = std::get<LineCurve>(p.geometry);
    const double da = std::hypot(l.a.x - far.x, l.a.y - far.y), db = std::hypot(l.b.x - far.x, l.b.y - far.y);
    EXPECT_LT(std::min(da, db), 1e-9);
    hidden_length += view_length(p.geometry);
  }
  // The projected lengths of edges 40, 30 and 20 along X, Y and Z.
  const auto projected = [&](Vector3 v) { return std::hypot(dot(v, f.x_axis), dot(v, f.y_axis)); };
  // Each ends where its last segment meets the drawn outline within the
  // coverage tolerance (size·3e-4), so a little short of the corner.
  const double cover = scene.size * 3e-4;
  EXPECT_NEAR(hidden_length, projected({40, 0, 0}) + projected({0, 30, 0}) + projected({0, 0, 20}), 3 * cover)
      << describe(iso);
}

TEST(CylinderViews, SideOnDrawsTwoSilhouetteGeneratorsAndEndOnACircle) {
  const ProjectionScene scene = scene_of(kernel_ops().cylinder({0, 0, 0}, {0, 0, 1}, 10, 30).value());
  const ProjectedView side = project_body_edges(scene, front_frame(), std::nullopt);
  std::vector<double> silhouette_u;
  for (const ProjectedPiece& p : side.pieces) {
    if (p.style != EdgeClass::Silhouette || !p.visible) continue;
    const auto* l = std::get_if<LineCurve>(&p.geometry);
    ASSERT_NE(l, nullptr) << describe(side);
    EXPECT_NEAR(l->a.x, l->b.x, 1e-9);
    EXPECT_NEAR(view_length(p.geometry), 30.0, 1e-6);
    silhouette_u.push_back(l->a.x);
  }
  std::sort(silhouette_u.begin(), silhouette_u.end());
  ASSERT_EQ(silhouette_u.size(), 2u) << describe(side);
  EXPECT_NEAR(silhouette_u[0], -10.0, 1e-9);
  EXPECT_NEAR(silhouette_u[1], 10.0, 1e-9);
  EXPECT_EQ(totals_of(side).hidden_length, 0.0) << describe(side);
  // The seams off the outline (the quarter faces also meet at u = 0) are not drawn.
  for (const ProjectedPiece& p : side.pieces) {
    const auto* l = std::get_if<LineCurve>(&p.geometry);
    if (l != nullptr && std::abs(l->a.x) < 1e-9 && std::abs(l->b.x) < 1e-9) ADD_FAILURE() << describe(side);
  }

  const ProjectedView end = project_body_edges(scene, top_frame(), std::nullopt);
  const Totals t = totals_of(end);
  ASSERT_EQ(t.circles.size(), 1u) << describe(end);
  EXPECT_NEAR(t.circles[0].radius, 10.0, 1e-9);
  for (const ProjectedPiece& p : end.pieces) EXPECT_NE(p.style, EdgeClass::Silhouette) << describe(end);
}

TEST(ProjectionDeterminism, SaltedHashesAndConcurrentJobsGiveIdenticalViews) {
  const auto scene = std::make_shared<const ProjectionScene>(holed_block_scene());
  const std::vector<std::pair<ViewFrame, std::optional<Point3>>> views = {
      {front_frame(), std::nullopt}, {top_frame(), std::nullopt}, {iso_frame(), std::nullopt},
      {right_frame(), Point3{45, 0, 0}}};
  for (const auto& [frame, cut] : views) {
    const ProjectedView plain = project_body_edges(*scene, frame, cut);
    set_grid_hash_salt(0x5eed1234abcdULL);
    const ProjectedView salted = project_body_edges(*scene, frame, cut);
    set_grid_hash_salt(0);
    EXPECT_EQ(plain, salted);

    std::vector<std::future<GuardedView>> jobs;
    for (int k = 0; k < 8; ++k) {
      jobs.push_back(std::async(std::launch::async, [&, k] {
        set_grid_hash_salt(static_cast<std::uint64_t>(k) * 7919);
        return project_body_edges_guarded({"v" + std::to_string(k), frame, cut, scene});
      }));
    }
    for (int k = 0; k < 8; ++k) {
      GuardedView done = jobs[k].get();
      EXPECT_EQ(done.view_id, "v" + std::to_string(k));
      ASSERT_TRUE(done.outcome.has_value());
      ProjectedView view = std::move(done.outcome).value();
      EXPECT_EQ(view.id, done.view_id);
      view.id.clear();
      EXPECT_EQ(view, plain);
    }
  }
}

// A plate side × side × 10 from the origin with a square grid of n × n bores
// Ø4 at a pitch of 10 from (10, 10), through or 6 deep from the top, each
// counterbored Ø7 × 3 when asked.
ProjectionScene hole_grid_scene(double side, int n, bool through, bool counterbored) {
  const auto& ops = kernel_ops();
  kernel::api::ShapeHandle plate = box_body({0, 0, 0}, {side, side, 10});
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const Point3 top{10.0 + 10 * i, 10.0 + 10 * j, 10};
      const double depth = through ? 12 : 6;
      const auto bore = ops.cylinder({top.x, top.y, 10 - depth}, {0, 0, 1}, 2, depth + 1).value();
      plate = ops.boolean(plate, bore, kernel::api::BooleanKind::Cut).value();
      if (!counterbored) continue;
      const auto bore_step = ops.cylinder({top.x, top.y, 7}, {0, 0, 1}, 3.5, 4).value();
      plate = ops.boolean(plate, bore_step, kernel::api::BooleanKind::Cut).value();
    }
  }
  return scene_of(plate);
}

ViewFrame tilted_frame() {
  const Vector3 d = normalize(Vector3{0.3, 0.8, -0.52});
  const Vector3 x = normalize(cross(d, Vector3{0, 0, 1}));
  return {d, x, cross(x, d)};
}

TEST(ThinnedOccluders, ViewsOfHoleGridsKeepTheirLineWorkWithAFractionOfTheTriangles) {
  struct Case {
    const char* name;
    ProjectionScene scene;
  };
  const Case cases[] = {
      {"3 x 3 through", hole_grid_scene(40, 3, true, false)},
      {"2 x 2 counterbored", hole_grid_scene(30, 2, true, true)},
      {"2 x 2 blind", hole_grid_scene(30, 2, false, false)},
      {"holed block", holed_block_scene()},
  };
  struct View {
    const char* name;
    ViewFrame frame;
    std::optional<Point3> cut;
  };
  const View views[] = {{"front", front_frame(), std::nullopt},
                        {"top", top_frame(), std::nullopt},
                        {"right", right_frame(), std::nullopt},
                        {"iso", iso_frame(), std::nullopt},
                        {"tilted", tilted_frame(), std::nullopt},
                        {"section", front_frame(), Point3{0, 20, 0}}};
  for (const Case& c : cases) {
    for (const View& v : views) {
      SCOPED_TRACE(std::string(c.name) + ", " + v.name);
      std::size_t thinned = 0, every = 0;
      const ProjectedView kept = detail::project_view(c.scene, v.frame, v.cut, true, &thinned);
      const ProjectedView reference = detail::project_view(c.scene, v.frame, v.cut, false, &every);
      EXPECT_EQ(kept, reference);
      EXPECT_FALSE(kept.pieces.empty());
      EXPECT_EQ(kept, project_body_edges(c.scene, v.frame, v.cut));
      // The bores' walls, finely meshed, lie far from the edges seen from the
      // side: a view keeps the triangles near what it draws, not every one.
      if (v.frame.direction.z == 0.0 && !v.cut) {
        EXPECT_LT(thinned, every / 2) << thinned << " of " << every;
      }
      EXPECT_LE(thinned, every);
    }
  }
}

// The two ends of an open piece; none for a circle.
std::vector<Point2> piece_ends(const ViewCurve& curve) {
  if (const auto* l = std::get_if<LineCurve>(&curve)) return {l->a, l->b};
  if (const auto* a = std::get_if<ArcCurve>(&curve)) {
    const double s = a->start / 57.29577951308232, e = (a->start + a->sweep) / 57.29577951308232;
    return {Point2{a->center.x + a->radius * std::cos(s), a->center.y + a->radius * std::sin(s)},
            Point2{a->center.x + a->radius * std::cos(e), a->center.y + a->radius * std::sin(e)}};
  }
  if (const auto* p = std::get_if<PolylineCurve>(&curve))
    if (!p->points.empty()) return {p->points.front(), p->points.back()};
  return {};
}

// How far p lies from a closed drawn curve (a circle, or a polyline that
// ends where it starts); infinity for an open one, whose ends count.
double to_closed_curve(const Point2& p, const ViewCurve& curve) {
  if (const auto* c = std::get_if<CircleCurve>(&curve))
    return std::abs(std::hypot(p.x - c->center.x, p.y - c->center.y) - c->radius);
  const auto* polyline = std::get_if<PolylineCurve>(&curve);
  if (polyline == nullptr || polyline->points.size() < 3) return INFINITY;
  const auto& q = polyline->points;
  if (std::hypot(q.front().x - q.back().x, q.front().y - q.back().y) > 1e-9) return INFINITY;
  double nearest = INFINITY;
  for (std::size_t i = 1; i < q.size(); ++i) {
    const double dx = q[i].x - q[i - 1].x, dy = q[i].y - q[i - 1].y, length2 = dx * dx + dy * dy;
    const double f =
        length2 > 0
            ? std::clamp(((p.x - q[i - 1].x) * dx + (p.y - q[i - 1].y) * dy) / length2, 0.0, 1.0)
            : 0.0;
    nearest = std::min(nearest, std::hypot(p.x - q[i - 1].x - f * dx, p.y - q[i - 1].y - f * dy));
  }
  return nearest;
}

// Tubes swept along paths on XY that bend, the profile turning with them:
// each bend is a piece of a torus between the cylinders of the straight
// runs, so the outline of every view runs on from one face to the next:
// every visible piece ends where another piece (visible or hidden) ends, or
// on a closed curve (a rim seen whole), which has no ends.
TEST(SweptTubeViews, EveryVisibleLineEndMeetsAnotherAtEveryBend) {
  namespace skin = kernel::api::skin;
  const double h = std::sqrt(0.5);
  const auto profile = [h](double r, double inner) {
    // On the XZ plane, square to +Y, its circles' seams at 45° to the path's
    // plane: no edge of the sweep lies on an outline of the front or top
    // view, which the faces draw.
    skin::PlanarProfile p;
    p.plane.x_axis = {h, 0, h};
    p.plane.y_axis = {-h, 0, h};
    p.plane.normal = {0, -1, 0};
    p.outer = skin::CircleLoop{{0, 0}, r};
    if (inner > 0) p.holes.push_back(skin::CircleLoop{{0, 0}, inner});
    return p;
  };
  struct Case {
    const char* name;
    skin::PlanarProfile profile;
    skin::SweepSegments path;
    bool iso_only = false;
  };
  const Case cases[] = {
      {"bent tube: 20 up, 90° left on R 15, 20 along",
       profile(4, 3),
       {{0, 0, 0},
        {skin::PathLineTo{{0, 20, 0}},
         skin::PathArcTo{{-15 + 15 * h, 20 + 15 * h, 0}, {-15, 35, 0}},
         skin::PathLineTo{{-35, 35, 0}}}}},
      {"S-bend: 15 up, 90° left and right on R 12, 15 up",
       profile(2, 0),
       {{0, 0, 0},
        {skin::PathLineTo{{0, 15, 0}},
         skin::PathArcTo{{-12 + 12 * h, 15 + 12 * h, 0}, {-12, 27, 0}},
         skin::PathArcTo{{-12 - 12 * h, 39 - 12 * h, 0}, {-24, 39, 0}},
         skin::PathLineTo{{-24, 54, 0}}}},
       // Seen from the front its far end's rims lie on one another, and from
       // the top its end rim folds edge-on: the projection's own matters.
       true},
      {"handle: 10 up, half a turn on R 20, 10 down",
       profile(3, 0),
       {{0, 0, 0},
        {skin::PathLineTo{{0, 10, 0}}, skin::PathArcTo{{-20, 30, 0}, {-40, 10, 0}},
         skin::PathLineTo{{-40, 0, 0}}}}},
  };
  const std::pair<const char*, ViewFrame> views[] = {
      {"front", front_frame()}, {"top", top_frame()}, {"iso", iso_frame()}};
  for (const Case& c : cases) {
    const auto body =
        kernel_ops().sweep_along_path(c.profile, c.path, skin::SweepOrientation::Frenet);
    ASSERT_TRUE(body.has_value()) << c.name << ": " << body.error().message;
    const ProjectionScene scene = scene_of(body.value());
    for (const auto& [name, frame] : views) {
      if (c.iso_only && std::string(name) != "iso") continue;
      SCOPED_TRACE(std::string(c.name) + ", " + name);
      const ProjectedView view = project_body_edges(scene, frame, std::nullopt);
      std::size_t open = 0;
      for (std::size_t k = 0; k < view.pieces.size(); ++k) {
        if (!view.pieces[k].visible) continue;
        for (const Point2& e : piece_ends(view.pieces[k].geometry)) {
          double nearest = INFINITY;
          for (std::size_t other = 0; other < view.pieces.size(); ++other) {
            if (other == k) continue;
            const ViewCurve& g = view.pieces[other].geometry;
            nearest = std::min(nearest, to_closed_curve(e, g));
            for (const Point2& f : piece_ends(g))
              nearest = std::min(nearest, std::hypot(f.x - e.x, f.y - e.y));
          }
          if (!(nearest <= 1e-3)) {
            ++open;
            ADD_FAILURE() << "piece " << k << " (" << view.pieces[k].key << ") ends at (" << e.x
                          << ", " << e.y << "), " << nearest << " from the nearest end";
          }
        }
      }
      EXPECT_EQ(open, 0u) << describe(view);
    }
  }
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
