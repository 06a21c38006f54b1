#include "core/drawing/projection/projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <variant>

#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/testing/projection_test_support.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using std::numbers::pi;

const ViewFrame kTop{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
const ViewFrame kFront{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};

detail::Frame frame_of(double size) {
  detail::Frame f{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  f.size = size;
  f.tiny2 = size * size * 1e-12;
  return f;
}

SceneEdge line_edge(std::string key, Point3 a, Point3 b) {
  SceneEdge e;
  e.key = std::move(key);
  e.samples = {a, b};
  return e;
}

// A circle or arc in the plane z = height around (cx, cy), from a0 to a1.
SceneEdge arc_edge(std::string key, double cx, double cy, double r, double height, double a0, double a1,
                   int steps = 64) {
  SceneEdge e;
  e.key = std::move(key);
  e.kind = 1;
  e.center = Point3{cx, cy, height};
  e.radius = r;
  e.axis = Vector3{0, 0, 1};
  for (int k = 0; k <= steps; ++k) {
    const double a = a0 + (a1 - a0) * k / steps;
    e.samples.push_back({cx + r * std::cos(a), cy + r * std::sin(a), height});
  }
  return e;
}

// Two triangles covering the square [x0, x1] × [y0, y1] at height z.
void add_square(ProjectionScene& scene, double x0, double x1, double y0, double y1, double z) {
  scene.triangles.push_back({Point3{x0, y0, z}, Point3{x1, y0, z}, Point3{x1, y1, z}});
  scene.triangles.push_back({Point3{x0, y0, z}, Point3{x1, y1, z}, Point3{x0, y1, z}});
}

ProjectionScene scene_of_size(double size) {
  ProjectionScene scene;
  scene.size = size;
  scene.tolerance = size * 1e-6;
  return scene;
}

TEST(ProjectBodyEdges, AnEmptySceneGivesAnEmptyView) {
  const ProjectionScene empty;
  const ProjectedView plain = project_body_edges(empty, kTop, std::nullopt);
  EXPECT_TRUE(plain.pieces.empty() && plain.edges.empty() && plain.circles.empty());
  EXPECT_FALSE(plain.hatch.has_value());
  EXPECT_EQ(plain.min, (Point2{kInf, kInf}));
  EXPECT_EQ(plain.max, (Point2{-kInf, -kInf}));
  const ProjectedView cut = project_body_edges(empty, kTop, Point3{0, 0, 0});
  ASSERT_TRUE(cut.hatch.has_value());
  EXPECT_TRUE(cut.hatch->empty());
}

TEST(ProjectionSteps, StraightEdgesGetEightToFourHundredSegments) {
  const detail::Frame f = frame_of(100);
  struct Case {
    const char* name;
    Point3 last;
    std::size_t points;
  };
  const Case cases[] = {
      {"short", {1, 0, 0}, 9},
      {"at the step", {10, 0, 0}, 41},
      {"longer than size", {1000, 0, 0}, 401},
      {"zero length", {0, 0, 0}, 9},
      {"not a number", {std::numeric_limits<double>::quiet_NaN(), 0, 0}, 9},
  };
  for (const Case& c : cases) {
    const std::vector<Point3> p = detail::resample_line({0, 0, 0}, c.last, f);
    ASSERT_EQ(p.size(), c.points) << c.name;
    if (c.last.x == c.last.x) {
      EXPECT_EQ(p.back(), c.last) << c.name;
    }
  }
}

std::vector<Point2> tilted_circle(double degrees) {
  // A circle of radius 10 in a plane tilted about the u axis, seen from above.
  const double c = std::cos(degrees * pi / 180);
  std::vector<Point2> p;
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * pi * k / 64;
    p.push_back({10 * std::cos(a), 10 * std::sin(a) * c});
  }
  return p;
}

TEST(ProjectionSteps, TheCircleFitKeepsNearCirclesAndRejectsTheRest) {
  const auto kept = detail::fit_circle(tilted_circle(0.5));
  ASSERT_TRUE(kept.has_value());
  EXPECT_NEAR(kept->radius, 10.0, 0.01);
  // The farthest any point lies off the fit: rounding for a circle, far more
  // for an ellipse that only comes near one.
  EXPECT_GT(kept->deviation, 1e-4);
  const auto exact = detail::fit_circle(tilted_circle(0));
  ASSERT_TRUE(exact.has_value());
  EXPECT_LT(exact->deviation, 1e-12);
  EXPECT_FALSE(detail::fit_circle(tilted_circle(10)).has_value());
  EXPECT_FALSE(detail::fit_circle({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}).has_value());  // collinear
  EXPECT_FALSE(detail::fit_circle({{10, 0}, {0, 10}, {-10, 0}, {0, -10}}).has_value());           // too few
  // A 4° arc: chord and length both below 0.09 r.
  std::vector<Point2> sliver;
  for (int k = 0; k <= 8; ++k) sliver.push_back({10 * std::cos(k * 0.5 * pi / 180), 10 * std::sin(k * 0.5 * pi / 180)});
  EXPECT_FALSE(detail::fit_circle(sliver).has_value());
}

TEST(ProjectionSteps, CircleGeometryMeasuresTheSweepFromTheFirstCounterClockwisePoint) {
  std::vector<Point2> quarter;
  for (int k = 0; k <= 16; ++k) quarter.push_back({std::cos(pi / 2 + k * pi / 32), std::sin(pi / 2 + k * pi / 32)});
  const auto ccw = std::get<ArcCurve>(detail::circle_geometry(quarter, {0, 0}, 1));
  EXPECT_NEAR(ccw.start, 90.0, 1e-9);
  EXPECT_NEAR(ccw.sweep, 90.0, 1e-9);
  std::vector<Point2> reversed(quarter.rbegin(), quarter.rend());
  const auto cw = std::get<ArcCurve>(detail::circle_geometry(reversed, {0, 0}, 1));
  EXPECT_NEAR(cw.start, 90.0, 1e-9);
  EXPECT_NEAR(cw.sweep, 90.0, 1e-9);
  // Starting below the u axis: the start angle is brought into [0, 360).
  const std::vector<Point2> low = {{std::cos(-0.2), std::sin(-0.2)}, {1, 0}, {std::cos(0.2), std::sin(0.2)}};
  EXPECT_NEAR(std::get<ArcCurve>(detail::circle_geometry(low, {0, 0}, 1)).start, 360 - 0.2 * 180 / pi, 1e-9);
  std::vector<Point2> ring;
  for (int k = 0; k <= 64; ++k) ring.push_back({std::cos(2 * pi * k / 64), std::sin(2 * pi * k / 64)});
  EXPECT_TRUE(std::holds_alternative<CircleCurve>(detail::circle_geometry(ring, {0, 0}, 1)));
}

TEST(ProjectionSteps, ArcsThatMeetWithinFiveHundredthsOfADegreeJoin) {
  const auto arc = [](std::string key, double start, double sweep, bool visible = true) {
    return ProjectedPiece{ArcCurve{{0, 0}, 5, start, sweep}, std::move(key), visible, EdgeClass::Sharp};
  };
  struct Case {
    const char* name;
    std::vector<ProjectedPiece> pieces;
    std::size_t left;
  };
  const Case cases[] = {
      {"gap 0.04°", {arc("a", 0, 90), arc("b", 90.04, 90)}, 1},
      {"gap 0.1°", {arc("a", 0, 90), arc("b", 90.1, 90)}, 2},
      {"across 360°", {arc("a", 300, 60), arc("b", 0, 30)}, 1},
      {"other visibility", {arc("a", 0, 90), arc("b", 90, 90, false)}, 2},
  };
  for (Case c : cases) {
    while (detail::join_one_pair(c.pieces, 1e-4)) {
    }
    EXPECT_EQ(c.pieces.size(), c.left) << c.name;
    EXPECT_EQ(c.pieces[0].key, "a") << c.name;
  }
  std::vector<ProjectedPiece> halves = {arc("b", 180, 180), arc("a", 0, 180)};
  while (detail::join_one_pair(halves, 1e-4)) {
  }
  ASSERT_EQ(halves.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<CircleCurve>(halves[0].geometry));
  EXPECT_EQ(halves[0].key, "b");
}

// A piece as its numbers' exact bits (NaN equal to NaN), its visibility and style.
std::string exact_text(const ProjectedPiece& piece) {
  std::string text = std::to_string(piece.geometry.index()) + (piece.visible ? " v " : " h ") +
                     std::to_string(static_cast<int>(piece.style));
  const auto add = [&](double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, " %a", x);
    text += buffer;
  };
  std::visit(
      [&](const auto& g) {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, ArcCurve>) {
          for (const double x : {g.center.x, g.center.y, g.radius, g.start, g.sweep}) add(x);
        } else if constexpr (std::is_same_v<T, CircleCurve>) {
          for (const double x : {g.center.x, g.center.y, g.radius}) add(x);
        } else if constexpr (std::is_same_v<T, LineCurve>) {
          for (const double x : {g.a.x, g.a.y, g.b.x, g.b.y}) add(x);
        }
      },
      piece.geometry);
  return text;
}

// The joins sought near each arc's centre are the joins of the first pair
// of all, taken again and again: on circles cut into arcs listed in any
// order (many views of a grid of holes hold thousands), with arcs of other
// visibility or style on the same circles, gaps on both sides of the
// limit, centres a tolerance apart, and centres or radii off the finite
// numbers.
TEST(ProjectionSteps, ArcsJoinNearTheirCentresAsThePairsOfAllJoin) {
  std::mt19937_64 rng(20270104);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double j = 1e-4;
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0};
  for (int soup = 0; soup < 40; ++soup) {
    std::vector<ProjectedPiece> pieces;
    const int circles = 1 + soup % 7;
    // Cut at the same angles, so that the arcs of circles within j of one
    // another continue each other too and the first partner decides.
    const double first_cut = 360.0 * unit(rng);
    const int cuts = 1 + static_cast<int>(6 * unit(rng));
    for (int c = 0; c < circles; ++c) {
      // Some circles share their centre within j (in one cell of 2j or
      // across a cell's side), some lie far apart.
      const Point2 centre{(c % 3) * (soup % 2 == 0 ? 0.6 * j : 10.0) + (soup % 4 < 2 ? 0.0 : 1.7 * j),
                          (c / 3) * 0.7 * j};
      const double radius = 5.0 + (c % 2) * 0.5 * j;
      double at = first_cut;
      for (int k = 0; k < cuts; ++k) {
        const double sweep = k + 1 == cuts ? 360.0 - 360.0 * k / cuts : 360.0 / cuts;
        const double gap = k % 3 == 0 ? 0.0 : (unit(rng) < 0.5 ? 0.04 : 0.06);
        ProjectedPiece piece{ArcCurve{centre, radius, std::fmod(at + gap, 360.0), sweep}, "c" + std::to_string(c),
                             unit(rng) < 0.8, unit(rng) < 0.8 ? EdgeClass::Sharp : EdgeClass::Tangent};
        if (unit(rng) < 0.05) std::get<ArcCurve>(piece.geometry).center.x = odd[k % 3];
        if (unit(rng) < 0.05) std::get<ArcCurve>(piece.geometry).radius = odd[(k + 1) % 3];
        pieces.push_back(std::move(piece));
        at += sweep;
      }
    }
    pieces.push_back({LineCurve{{0, 0}, {1, 1}}, "line", true, EdgeClass::Sharp});
    std::shuffle(pieces.begin(), pieces.end(), rng);
    std::vector<ProjectedPiece> reference = pieces;
    while (detail::join_one_pair(reference, j)) {
    }
    detail::join_continuing_arcs(pieces, j);
    ASSERT_EQ(pieces.size(), reference.size()) << soup;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].key, reference[k].key) << soup << " " << k;
      EXPECT_EQ(exact_text(pieces[k]), exact_text(reference[k])) << soup << " " << k;
    }
  }
}

TEST(ProjectionSteps, AShortPieceTakesItsLongerNeighboursVisibility) {
  const detail::Frame f = frame_of(100);  // short: below 0.2
  const auto piece = [](double u0, double u1, bool visible) {
    return EdgePiece{{Point3{u0, 0, 0}, Point3{u1, 0, 0}}, 0, visible};
  };
  std::vector<EdgePiece> flicker = {piece(0, 5, true), piece(5, 5.1, false), piece(5.1, 9, true)};
  detail::absorb_short_pieces(flicker, f);
  ASSERT_EQ(flicker.size(), 1u);
  EXPECT_TRUE(flicker[0].visible);
  EXPECT_EQ(flicker[0].points.size(), 4u);  // shared points are not repeated
  // Inner piece: the neighbour before wins when at least as long.
  std::vector<EdgePiece> between = {piece(0, 1, false), piece(1, 1.1, true), piece(1.1, 1.15, false),
                                    piece(1.15, 3, true)};
  detail::absorb_short_pieces(between, f);
  ASSERT_EQ(between.size(), 2u);
  EXPECT_FALSE(between[0].visible);
  EXPECT_TRUE(between[1].visible);
  std::vector<EdgePiece> alone = {piece(0, 0.1, false)};
  detail::absorb_short_pieces(alone, f);
  EXPECT_EQ(alone.size(), 1u);
}

TEST(ProjectBodyEdges, AnEdgeUnderAFaceIsHiddenAndCoincidentLinesAreDrawnOnce) {
  ProjectionScene scene = scene_of_size(100);
  add_square(scene, 0, 10, 0, 10, 5);                                   // a lid at z = 5
  scene.edges.push_back(line_edge("b0:e0", {2, 5, 0}, {20, 5, 0}));    // under it, then out
  scene.edges.push_back(line_edge("b0:e1", {0, 0, 5}, {10, 0, 5}));    // the lid's edge
  scene.edges.push_back(line_edge("b0:e2", {0, 0, 0}, {10, 0, 0}));    // right below it
  const ProjectedView view = project_body_edges(scene, kTop, std::nullopt);
  // Visible first, the nearer lid edge before the edge below.
  ASSERT_EQ(view.pieces.size(), 3u);
  EXPECT_EQ(view.pieces[0].key, "b0:e1");
  EXPECT_EQ(view.pieces[1].key, "b0:e0");
  EXPECT_TRUE(view.pieces[1].visible);
  const auto& out = std::get<LineCurve>(view.pieces[1].geometry);
  EXPECT_NEAR(out.a.x, 10.0, 1e-3);  // where it leaves the lid, to the bisection's step
  EXPECT_EQ(out.b.x, 20.0);
  EXPECT_EQ(view.pieces[2].key, "b0:e0");
  EXPECT_FALSE(view.pieces[2].visible);
  // The lower edge lies under the lid's: covered, summarised as not drawn.
  ASSERT_EQ(view.edges.size(), 3u);
  EXPECT_FALSE(view.edges[2].drawn);
  EXPECT_TRUE(view.edges[0].drawn && view.edges[0].visible);
  EXPECT_EQ(view.min, (Point2{0, 0}));
  EXPECT_EQ(view.max, (Point2{20, 5}));
}

TEST(ProjectBodyEdges, AnEdgeEndingJustPastALineInFrontIsHiddenFromThatLine) {
  // An edge running in under a lid and ending `past` beyond the lid's edge
  // (shorter than the flicker that is absorbed, size · 0.002 = 0.2): hidden
  // from the lid's edge on where that edge is drawn; where nothing drawn
  // crosses it there, the short hidden bit is flicker and goes.
  for (const double past : {0.05, 0.1, 0.15}) {
    for (const bool lid_edge : {true, false}) {
      SCOPED_TRACE(std::to_string(past) +
                   (lid_edge ? " under the lid's edge" : " under a bare face"));
      ProjectionScene scene = scene_of_size(100);
      add_square(scene, 0, 10, 0, 10, 5);
      scene.edges.push_back(line_edge("b0:e0", {20, 5, 0}, {10 - past, 5, 0}));
      if (lid_edge) scene.edges.push_back(line_edge("b0:e1", {10, 0, 5}, {10, 10, 5}));
      const ProjectedView view = project_body_edges(scene, kTop, std::nullopt);
      std::vector<const ProjectedPiece*> own;
      for (const ProjectedPiece& p : view.pieces)
        if (p.key == "b0:e0") own.push_back(&p);
      ASSERT_FALSE(own.empty());
      const auto& shown = std::get<LineCurve>(own[0]->geometry);
      EXPECT_TRUE(own[0]->visible);
      EXPECT_EQ(std::max(shown.a.x, shown.b.x), 20.0);
      if (lid_edge) {
        ASSERT_EQ(own.size(), 2u);
        EXPECT_NEAR(std::min(shown.a.x, shown.b.x), 10.0, 1e-9);  // on the lid's edge
        EXPECT_FALSE(own[1]->visible);
      } else {
        ASSERT_EQ(own.size(), 1u);
        EXPECT_NEAR(std::min(shown.a.x, shown.b.x), 10 - past, 1e-9);
      }
    }
  }
}

TEST(ProjectBodyEdges, CirclesFacingTheViewerAreDrawnAsOneCircleOrAsArcs) {
  ProjectionScene scene = scene_of_size(100);
  scene.edges.push_back(arc_edge("b0:e0", 0, 0, 10, 0, 0, pi));
  scene.edges.push_back(arc_edge("b0:e1", 0, 0, 10, 0, pi, 2 * pi));
  const ProjectedView whole = project_body_edges(scene, kTop, std::nullopt);
  ASSERT_EQ(whole.pieces.size(), 1u);
  EXPECT_EQ(whole.pieces[0].key, "b0:e0");
  EXPECT_EQ(std::get<CircleCurve>(whole.pieces[0].geometry).radius, 10.0);
  EXPECT_EQ(whole.min, (Point2{-10, -10}));

  // Half of it under a lid: a visible and a hidden arc.
  add_square(scene, -20, 20, -20, 0, 5);
  const ProjectedView half = project_body_edges(scene, kTop, std::nullopt);
  ASSERT_EQ(half.pieces.size(), 2u);
  const auto& shown = std::get<ArcCurve>(half.pieces[0].geometry);
  EXPECT_TRUE(half.pieces[0].visible);
  EXPECT_NEAR(shown.start, 0.0, 1e-3);  // to the bisection's step
  EXPECT_NEAR(shown.sweep, 180.0, 1e-3);
  EXPECT_FALSE(half.pieces[1].visible);

  // Tilted 10° it no longer fits a circle: a polyline.
  ProjectionScene tilted = scene_of_size(100);
  SceneEdge ring = arc_edge("b0:e0", 0, 0, 10, 0, 0, 2 * pi);
  const double c = std::cos(10 * pi / 180), s = std::sin(10 * pi / 180);
  for (Point3& p : ring.samples) p = {p.x, p.y * c, p.y * s};
  ring.axis = Vector3{0, -s, c};
  tilted.edges.push_back(ring);
  const ProjectedView drawn = project_body_edges(tilted, kTop, std::nullopt);
  ASSERT_EQ(drawn.pieces.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PolylineCurve>(drawn.pieces[0].geometry));
  EXPECT_EQ(drawn.edges[0].shape, SummaryShape::Curve);
}

TEST(ProjectBodyEdges, ASectionKeepsTheEdgePartsBehindThePlane) {
  ProjectionScene scene = scene_of_size(100);
  scene.edges.push_back(line_edge("b0:e0", {0, -5, 0}, {10, 5, 0}));
  scene.edges.push_back(line_edge("b0:e1", {0, -5, 3}, {10, -1, 3}));  // wholly in front
  const ProjectedView view = project_body_edges(scene, kFront, Point3{0, 0, 0});
  ASSERT_EQ(view.pieces.size(), 1u);
  const auto& kept = std::get<LineCurve>(view.pieces[0].geometry);
  EXPECT_NEAR(kept.a.x, 5.0, 1e-12);
  EXPECT_EQ(kept.b.x, 10.0);
  ASSERT_EQ(view.edges.size(), 1u);
  EXPECT_EQ(view.edges[0].id, "b0:e0");
}

TEST(ProjectBodyEdges, SeamsAreDrawnOnlyOnTheOutlineAndTangentEdgesThereAsSilhouettes) {
  ProjectionScene scene = scene_of_size(100);
  CylinderGroup group{{0, 0, 0}, {0, 0, 1}, 10};
  group.t_min = 0;
  group.t_max = 30;
  group.full = true;
  scene.cylinder_groups.push_back(group);
  for (const auto& [key, x, y] : {std::tuple{"b0:e0", 10.0, 0.0}, std::tuple{"b0:e1", 0.0, -10.0}}) {
    SceneEdge seam = line_edge(key, {x, y, 0}, {x, y, 30});
    seam.tangent = seam.seam = 1;
    seam.cylinder_group = 0;
    scene.edges.push_back(seam);
  }
  SceneEdge tangent = line_edge("b0:e2", {-10, 0, 0}, {-10, 0, 30});
  tangent.tangent = 1;
  tangent.cylinder_group = 0;
  scene.edges.push_back(tangent);
  SceneEdge plain_tangent = line_edge("b0:e3", {50, 0, 0}, {50, 0, 30});
  plain_tangent.tangent = 1;
  scene.edges.push_back(plain_tangent);
  const ProjectedView view = project_body_edges(scene, kFront, std::nullopt);
  ASSERT_EQ(view.pieces.size(), 3u);
  EXPECT_EQ(view.pieces[0].key, "b0:e0");
  EXPECT_EQ(view.pieces[0].style, EdgeClass::Silhouette);
  EXPECT_EQ(view.pieces[1].key, "b0:e2");
  EXPECT_EQ(view.pieces[1].style, EdgeClass::Silhouette);
  EXPECT_EQ(view.pieces[2].key, "b0:e3");
  EXPECT_EQ(view.pieces[2].style, EdgeClass::Tangent);
}

TEST(ProjectBodyEdges, TheRingThatEndsABoreSeenEndOnIsItsWholeOutlineThoughItsRoundReachesOverIt) {
  // A bore r 10 down z whose top ends in a tangent round: seen from the top
  // the ring is the bore's outline; the round's facets, steep there, reach
  // over it by their chords (a steep fan from 0.002 across the ring, a
  // meshing tolerance, rising 10 over 0.1: hidden by 0.2 at the ring).
  for (const bool hole : {true, false}) {
    ProjectionScene scene = scene_of_size(100);
    scene.tolerance = 0.002;
    CylinderGroup group{{0, 0, 0}, {0, 0, 1}, 10};
    group.t_min = 0;
    group.t_max = 30;
    group.full = true;
    group.hole = group.thru = hole;
    scene.cylinder_groups.push_back(group);
    const double inside = hole ? -0.002 : 0.002, outside = hole ? 0.1 : -0.1;
    for (int k = 0; k < 64; ++k) {
      const double a0 = 2 * pi * k / 64, a1 = 2 * pi * (k + 1) / 64;
      const auto at = [](double r, double a, double z) { return Point3{r * std::cos(a), r * std::sin(a), z}; };
      scene.triangles.push_back({at(10 + inside, a0, 30), at(10 + inside, a1, 30), at(10 + outside, a0, 40)});
    }
    SceneEdge ring = arc_edge("b0:e7", 0, 0, 10, 30, 0, 2 * pi);
    ring.tangent = 1;
    ring.rim_group = ring.curve_group = 0;
    scene.edges.push_back(ring);
    const ProjectedView top = project_body_edges(scene, kTop, std::nullopt);
    ASSERT_EQ(top.pieces.size(), 1u) << hole;
    EXPECT_TRUE(std::holds_alternative<CircleCurve>(top.pieces[0].geometry)) << hole;
    EXPECT_TRUE(top.pieces[0].visible) << hole;
    EXPECT_EQ(top.pieces[0].style, EdgeClass::Silhouette);
    ASSERT_EQ(top.edges.size(), 1u);
    EXPECT_EQ(top.edges[0].hole.has_value(), hole);
    ASSERT_EQ(top.circles.size(), 1u);
    EXPECT_EQ(top.circles[0].edge, std::optional<std::string>("b0:e7"));
    // From the side it is a tangent edge like any other.
    const ProjectedView front = project_body_edges(scene, kFront, std::nullopt);
    for (const ProjectedPiece& piece : front.pieces) EXPECT_EQ(piece.style, EdgeClass::Tangent);
  }
}

TEST(ProjectBodyEdges, TheRingWhereABoreEndsInARoundOutlinesTheHoleWhereverTheMouthIsSeen) {
  // A bore r 10 down z, its mouth rounded (a band rising from the ring at
  // z 30 to r 12 at z 32), seen from in front and above at 35° or 60°: the
  // far half of the ring outlines the hole, the near half lies behind the
  // round. A tangent arc over the ring's first 20° (a round's cross edge
  // leaving it tangentially), nearer than the far half on average, must not
  // take that stretch from the outline.
  for (const double elevation : {35.0, 60.0}) {
    const double s = std::sin(elevation * pi / 180), c = std::cos(elevation * pi / 180);
    const ViewFrame oblique{{0, c, -s}, {1, 0, 0}, {0, s, c}};
    ProjectionScene scene = scene_of_size(100);
    scene.tolerance = 0.002;
    CylinderGroup group{{0, 0, 0}, {0, 0, 1}, 10};
    group.t_min = 0;
    group.t_max = 30;
    group.full = group.hole = group.thru = true;
    scene.cylinder_groups.push_back(group);
    for (int k = 0; k < 64; ++k) {
      const double a0 = 2 * pi * k / 64, a1 = 2 * pi * (k + 1) / 64;
      const auto at = [](double r, double a, double z) { return Point3{r * std::cos(a), r * std::sin(a), z}; };
      scene.triangles.push_back({at(10, a0, 30), at(10, a1, 30), at(12, a1, 32)});
      scene.triangles.push_back({at(10, a0, 30), at(12, a1, 32), at(12, a0, 32)});
    }
    SceneEdge far = arc_edge("b0:e7", 0, 0, 10, 30, 0, pi, 128);
    SceneEdge near = arc_edge("b0:e8", 0, 0, 10, 30, pi, 2 * pi, 128);
    SceneEdge cross = arc_edge("b0:e9", 0, 0, 10, 30, 0, pi / 9, 16);
    for (SceneEdge* e : {&far, &near, &cross}) e->tangent = 1;
    far.rim_group = near.rim_group = far.curve_group = near.curve_group = 0;
    scene.edges = {far, near, cross};
    const ProjectedView view = project_body_edges(scene, oblique, std::nullopt);

    double far_drawn = 0.0;
    for (const ProjectedPiece& piece : view.pieces) {
      SCOPED_TRACE(piece.key + " at " + std::to_string(elevation));
      if (piece.key == "b0:e7") {
        EXPECT_TRUE(piece.visible);
        EXPECT_EQ(piece.style, EdgeClass::Silhouette);
        far_drawn += testing::view_length(piece.geometry);
      } else if (piece.key == "b0:e8") {
        EXPECT_EQ(piece.style, piece.visible ? EdgeClass::Silhouette : EdgeClass::Tangent);
      } else {
        EXPECT_FALSE(piece.visible) << "the cross edge drawn over the outline";
      }
    }
    // The far half seen whole: the half ellipse of semi-axes 10 and 10·s.
    double half = 0.0;
    for (int k = 1; k <= 1000; ++k) {
      const double a0 = pi * (k - 1) / 1000, a1 = pi * k / 1000;
      half += std::hypot(10 * (std::cos(a1) - std::cos(a0)), 10 * s * (std::sin(a1) - std::sin(a0)));
    }
    EXPECT_NEAR(far_drawn, half, 0.002 * half) << elevation;
    const auto summary = std::ranges::find(view.edges, std::string("b0:e7"), &ProjectedEdge::id);
    ASSERT_NE(summary, view.edges.end());
    EXPECT_FALSE(summary->tangent);
    const auto behind = std::ranges::find(view.edges, std::string("b0:e8"), &ProjectedEdge::id);
    ASSERT_NE(behind, view.edges.end());
    EXPECT_EQ(behind->tangent, !behind->visible);
  }
}

TEST(ProjectBodyEdgesGuarded, AFaultBecomesThatViewsTextAndOtherViewsProject) {
  auto bad = std::make_shared<ProjectionScene>(scene_of_size(100));
  SceneEdge edge = line_edge("b0:e0", {0, 0, 0}, {1, 0, 0});
  edge.tangent = 1;
  edge.cylinder_group = 5;
  bad->edges.push_back(edge);
  auto short_edge = std::make_shared<ProjectionScene>(scene_of_size(100));
  short_edge->edges.push_back(line_edge("b0:e4", {0, 0, 0}, {1, 0, 0}));
  short_edge->edges[0].samples.pop_back();
  auto broken_face = std::make_shared<ProjectionScene>(scene_of_size(100));
  SmoothFace face;
  face.key = "b0:s1";
  face.vertices = {{0, 0, 0}};
  face.normals = {{0, 1, 0}};
  face.triangles = {{0, 0, 9}};
  broken_face->smooth_faces.push_back(face);
  auto good = std::make_shared<ProjectionScene>(scene_of_size(100));
  good->edges.push_back(line_edge("b0:e0", {0, 0, 0}, {1, 0, 0}));

  const GuardedView failed = project_body_edges_guarded({"v1", kTop, std::nullopt, bad});
  EXPECT_EQ(failed.view_id, "v1");
  ASSERT_FALSE(failed.outcome.has_value());
  EXPECT_EQ(failed.outcome.error(), "index out of bounds: the len is 0 but the index is 5");
  const GuardedView one_point = project_body_edges_guarded({"v2", kTop, std::nullopt, short_edge});
  ASSERT_FALSE(one_point.outcome.has_value());
  EXPECT_EQ(one_point.outcome.error(), "scene edge b0:e4 has fewer than 2 samples");
  const GuardedView face_fault = project_body_edges_guarded({"v3", kFront, std::nullopt, broken_face});
  ASSERT_FALSE(face_fault.outcome.has_value());
  EXPECT_EQ(face_fault.outcome.error(), "index out of bounds: the len is 1 but the index is 9");

  const GuardedView fine = project_body_edges_guarded({"v4", kTop, std::nullopt, good});
  ASSERT_TRUE(fine.outcome.has_value());
  EXPECT_EQ(fine.outcome->id, "v4");
  ProjectedView plain = project_body_edges(*good, kTop, std::nullopt);
  plain.id = "v4";
  EXPECT_EQ(*fine.outcome, plain);
}

TEST(PanicMessage, TextPayloadsAreCopiedAndOthersAreUnknown) {
  EXPECT_EQ(panic_message(std::make_exception_ptr(base::KernelPanic("stop here"))), "stop here");
  EXPECT_EQ(panic_message(std::make_exception_ptr(std::string("owned"))), "owned");
  EXPECT_EQ(panic_message(std::make_exception_ptr(static_cast<const char*>("borrowed"))), "borrowed");
  EXPECT_EQ(panic_message(std::make_exception_ptr(42)), "unknown panic");
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
