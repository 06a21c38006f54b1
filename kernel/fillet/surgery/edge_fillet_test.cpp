/*
 * Rounds or chamfers one top edge of a test box and checks the resulting shell by closure, volume
 * and distance from the expected axis. The round trip starts in fillet_edge_between_faces, which
 * gives two cut faces and a fillet face. The first wire of that fillet face then supplies the end
 * edges with which cut_side_face rebuilds the two side faces. The remaining tests take single
 * steps of this path: error texts, contact positions, the fallback surface and refused side cuts.
 * Wherever a successful fillet is needed, flip is tried clear and then set.
 */
#include "kernel/fillet/surgery/edge_fillet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/fillet/shell/shell_volume.hpp"
#include "kernel/fillet/shell/testing/test_box.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surfaces/circular_surface.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::TestBox;

FilletParams circular(double r, std::uint64_t sections = 8) {
  return {CircularProfile{}, {RadiusSpec::Constant{r}}, sections};
}

// The face stored the other way round: wire reversed, surface axes swapped,
// flag cleared. It walks, and its oriented surface runs, as the original.
Face stored_reversed(const Face& face) {
  // Works on a copy, because swapping axes on the face's own surface would also change the box it
  // came from. Only the first wire is carried over, which is enough for box faces with a single
  // boundary.
  NurbsSurface swapped = face.surface();
  swapped.swap_axes();
  return Face::new_unchecked({face.boundaries().front().inverse()}, SharedSurface(swapped))
      .inverse();
}

// Collects edges in walking order rather than stored order, so the count and directions do not
// depend on how the face is stored.
std::vector<Edge> walked(const Face& face) {
  std::vector<Edge> edges;
  face.for_each_walked_edge([&](const Edge& e) { edges.push_back(e); });
  return edges;
}

struct Rounded {
  std::vector<Face> faces;  // the box with its top front edge rounded
  NurbsSurface surface;     // the fillet surface
};

// Fillets the top front edge 4 → 5 of the box, the single-edge way: flip
// clear first, then set; then both side faces at the edge's ends.
Rounded round_top_front_edge(const TestBox& box, const FilletParams& params, bool reversed_faces) {
  // The faces are copied so that the box keeps its original surfaces for the caller's later fit
  // check. The references taken below point into this copy, so it must not be resized while they
  // are in use.
  std::vector<Face> faces = box.faces;
  if (reversed_faces)
    for (const std::size_t i : {TestBox::kTop, TestBox::kLeft, TestBox::kRight})
      faces[i] = stored_reversed(faces[i]);
  const Face& top = faces[TestBox::kTop];
  const Face& front = faces[TestBox::kFront];
  const EdgeId id = box.edge(4, 5).id();
  auto result = fillet_edge_between_faces(top, front, id, params, false);
  // The second attempt overwrites the first result, so the error printed below is the one from the
  // attempt with flip set.
  if (!result) result = fillet_edge_between_faces(top, front, id, params, true);
  EXPECT_TRUE(result) << (result ? "" : result.error().to_string());
  // An empty face list makes the caller's check for seven faces stop the test, so the single-point
  // surface is only a filler and is not evaluated.
  if (!result)
    return {{},
            NurbsSurface(geometry::KnotVec::bezier_knots(0), geometry::KnotVec::bezier_knots(0),
                         {{{0, 0, 0, 1}}})};
  const EdgeFillet& f = *result;
  // The ring runs contact on face 0, end edge at corner 4, contact on face 1, end edge at corner
  // 5. Positions 0 and 2 therefore look up neighbours in the cut faces, while 1 and 3 go to the
  // side faces.
  const Wire& ring = f.fillet.boundaries().front();
  // The two faces walk the rail in opposite directions. At corner 4 the neighbour is thus the edge
  // before the contact on the top but the one after it on the front, and at corner 5 it is the
  // other way round. This is why first and second cross over in the two calls below.
  const auto around0 = find_adjacent_edges(f.face0, ring.at(0).id());
  const auto around1 = find_adjacent_edges(f.face1, ring.at(2).id());
  EXPECT_TRUE(around0 && around1);
  const Face& left = faces[TestBox::kLeft];
  const Face& right = faces[TestBox::kRight];
  // The rail's front (corner 4) lies on the left face, its back on the right.
  const auto new_left =
      cut_side_face(left, ring.at(1), box.corners[4].id(), around0->first, around1->second);
  const auto new_right =
      cut_side_face(right, ring.at(3), box.corners[5].id(), around1->first, around0->second);
  EXPECT_TRUE(new_left && new_right);
  // Starts from all six faces and replaces four, then appends the fillet, which gives the seven
  // the caller expects. A side face that could not be cut stays as it was, and the closure check
  // then shows the gap.
  Rounded rounded{faces, f.fillet.surface()};
  rounded.faces[TestBox::kTop] = f.face0;
  rounded.faces[TestBox::kFront] = f.face1;
  if (new_left) rounded.faces[TestBox::kLeft] = *new_left;
  if (new_right) rounded.faces[TestBox::kRight] = *new_right;
  rounded.faces.push_back(f.fillet);
  return rounded;
}

TEST(FilletEdgeBetweenFaces, RightAngleBoxEdgeBecomesAQuarterCylinderOrAFlatCut) {
  struct Case {
    double r, length;
    bool reversed_faces;  // face 0 and the side faces stored the other way round
    bool chamfer;         // a flat cut instead, removing r²L/2
  };
  const Case cases[] = {{0.25, 2.0, false, false},
                        {0.5, 3.0, false, false},
                        {0.4, 2.5, true, false},
                        {0.3, 2.0, false, true},
                        {0.3, 2.0, true, true}};
  for (const Case& c : cases) {
    const std::string name = "r=" + std::to_string(c.r) + " L=" + std::to_string(c.length) +
                             (c.reversed_faces ? " reversed" : "") + (c.chamfer ? " chamfer" : "");
    const TestBox box(c.length, 2.0, 1.5);
    FilletParams params = circular(c.r);
    if (c.chamfer) params.profile = ChamferProfile{};
    const Rounded rounded = round_top_front_edge(box, params, c.reversed_faces);
    ASSERT_EQ(rounded.faces.size(), 7u) << name;
    const double box_volume = c.length * 2.0 * 1.5;

    // Closed: every edge used twice, in opposite directions.
    topology::EdgeUseTally tally;
    // Walked edges are tallied, so faces stored the other way round still contribute the direction
    // that their neighbours must oppose.
    for (const Face& f : rounded.faces)
      f.for_each_walked_edge([&](const Edge& e) { tally.insert(e); });
    EXPECT_EQ(tally.condition(), topology::ShellCondition::Closed) << name;
    for (const Face& f : rounded.faces)
      for (const Wire& w : f.boundaries()) EXPECT_TRUE(w.is_closed()) << name;
    // A side face starts with four edges. The corner on the rail gives way to an end edge, which
    // adds a fifth.
    EXPECT_EQ(walked(rounded.faces[TestBox::kLeft]).size(), 5u) << name;
    EXPECT_EQ(walked(rounded.faces[TestBox::kRight]).size(), 5u) << name;
    if (c.chamfer) {
      // For r = 0.3 and L = 2 the cut removes a triangular prism of 0.3 · 0.3 · 2 / 2 = 0.09, so a
      // box of 6 keeps 5.91.
      EXPECT_NEAR(enclosed_volume(rounded.faces), box_volume - c.r * c.r * c.length / 2, 1e-11)
          << name;
      continue;
    }

    // One refinement pass fits the planes.
    const NurbsSurface top = box.faces[TestBox::kTop].surface();
    const NurbsSurface front = box.faces[TestBox::kFront].surface();
    const FilletCurve rail = oriented_curve(box.edge(4, 5));
    const RadiusFunction radius = constant_radius(c.r);
    // Both flip values are tried and a failed fit is skipped, because only one side of the faces
    // need admit the surface. The count makes sure that the checks in the loop ran at least once.
    int fits = 0;
    for (const bool flip : {false, true}) {
      const auto fit = fit_adaptive_circular_surface(
          {top, front, rail, 8, radius, true, flip, true, true, FixedEnds{}});
      if (!fit) continue;
      ++fits;
      EXPECT_EQ(fit->passes, 1u) << name;
      EXPECT_LE(fit->fit, 1.0) << name;
    }
    EXPECT_GE(fits, 1) << name;

    // Every point of the surface stands r from the axis y = r, z = 1.5 − r.
    const NurbsSurface& s = rounded.surface;
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        const Point3 p = s.evaluate(i / 10.0, j / 10.0);
        EXPECT_NEAR(std::hypot(p.y - c.r, p.z - (1.5 - c.r)), c.r, 1e-12) << name;
      }

    // The corner loses a square of side r minus a quarter disc, r² − πr²/4, along the length L.
    const double removed = (1 - std::numbers::pi / 4) * c.r * c.r * c.length;
    EXPECT_NEAR(enclosed_volume(rounded.faces), box_volume - removed, 1e-11) << name;
  }
}

TEST(FilletEdgeBetweenFaces, FailuresNameTheirStep) {
  const TestBox box(2, 2, 1.5);
  const Face& top = box.faces[TestBox::kTop];
  const Face& front = box.faces[TestBox::kFront];
  const EdgeId id = box.edge(4, 5).id();
  struct Case {
    std::string name;
    // A reference into the box, so the box has to outlive the table of cases.
    const Face& face0;
    FilletParams params;
    std::string text;
  };
  const Case cases[] = {
      {"edge only in face 1", box.faces[TestBox::kBottom], circular(0.3),
       "Geometry failed: filleted edge not found in face0."},
      {"empty per-edge list",
       top,
       {CircularProfile{}, {RadiusSpec::PerEdge{}}, 8},
       "Geometry failed: fillet surface computation."},
  };
  for (const Case& c : cases) {
    const auto result = fillet_edge_between_faces(c.face0, front, id, c.params, false);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().to_string(), c.text) << c.name;
  }
}

TEST(FilletEdgeBetweenFaces, PerEdgeRadiiUseTheFirstAndChamferIsFlat) {
  const TestBox box(2, 2, 1.5);
  const Face& top = box.faces[TestBox::kTop];
  const Face& front = box.faces[TestBox::kFront];
  const EdgeId id = box.edge(4, 5).id();
  // The later radii differ from the first on purpose: if 0.9 were used, the contacts would move
  // away from 0.3 and the checks below would fail.
  const FilletParams per_edge{CircularProfile{}, {RadiusSpec::PerEdge{{0.3, 0.9, 0.9}}}, 8};
  const FilletParams chamfer{ChamferProfile{}, {RadiusSpec::Constant{0.3}}, 8};
  for (const FilletParams* params : {&per_edge, &chamfer}) {
    auto result = fillet_edge_between_faces(top, front, id, *params, false);
    if (!result) result = fillet_edge_between_faces(top, front, id, *params, true);
    ASSERT_TRUE(result) << result.error().to_string();
    // The contact lines lie 0.3 from the edge on both faces.
    const Edge contact0 = result->fillet.boundaries().front().at(0);
    const Edge contact1 = result->fillet.boundaries().front().at(2);
    testing::expect_near(contact0.back().point(), {0, 0.3, 1.5}, 1e-6, "contact 0");
    testing::expect_near(contact1.front().point(), {0, 0, 1.2}, 1e-6, "contact 1");
    EXPECT_EQ(result->fillet.stable_id(), 0u);
    EXPECT_TRUE(result->fillet.orientation());
  }
}

TEST(FilletEdgeBetweenFaces, FallsBackToTheUnextendedSurfaceWhenTheExtensionFails) {
  // A law with no radius beyond the rail's ends: the extension sections
  // cannot be placed, the sections on the rail can.
  const RadiusFunction law = [](double t) {
    // The slack of 1e-9 keeps rounding at the rail's ends from turning into NaN. A section at t =
    // 1 gets 0.3, while one at t = 1.1 gets no radius.
    return t >= -1e-9 && t <= 1 + 1e-9 ? 0.3 : std::numeric_limits<double>::quiet_NaN();
  };
  const TestBox box(2, 2, 1.5);
  const Face& top = box.faces[TestBox::kTop];
  const Face& front = box.faces[TestBox::kFront];
  const EdgeId id = box.edge(4, 5).id();
  const auto end_edge_start_v = [&](const FilletParams& params) {
    auto result = fillet_edge_between_faces(top, front, id, params, false);
    if (!result) result = fillet_edge_between_faces(top, front, id, params, true);
    EXPECT_TRUE(result);
    // A start of −1 satisfies neither expectation below, so a failed fillet cannot pass as a valid
    // v.
    if (!result) return -1.0;
    const FilletCurve end0 = result->fillet.boundaries().front().at(1).curve();
    // The end edge still holds a parameter segment because no side face has been cut with it;
    // std::get would throw on another kind of curve.
    return std::get<ParameterCurve>(end0.kind).p0.y;
  };
  // Extended, the rail's start lies one section in; unextended, at v = 0.
  EXPECT_GT(end_edge_start_v(circular(0.3)), 0.01);
  EXPECT_NEAR(end_edge_start_v({CircularProfile{}, {RadiusSpec::Variable{law}}, 8}), 0.0, 1e-9);
}

TEST(CutSideFace, RefusesAForeignCornerAndASecondRebuildWithTheSameEndEdge) {
  const TestBox box(2, 2, 1.5);
  const Face& top = box.faces[TestBox::kTop];
  const Face& front = box.faces[TestBox::kFront];
  auto result = fillet_edge_between_faces(top, front, box.edge(4, 5).id(), circular(0.3), false);
  if (!result)
    result = fillet_edge_between_faces(top, front, box.edge(4, 5).id(), circular(0.3), true);
  ASSERT_TRUE(result);
  // Refers into the result, which must stay alive. The checks below read the same edge before and
  // after the successful cut, so their order matters.
  const Wire& ring = result->fillet.boundaries().front();
  const auto around0 = find_adjacent_edges(result->face0, ring.at(0).id());
  const auto around1 = find_adjacent_edges(result->face1, ring.at(2).id());
  ASSERT_TRUE(around0 && around1);
  const Face& left = box.faces[TestBox::kLeft];
  EXPECT_FALSE(
      cut_side_face(left, ring.at(1), box.corners[5].id(), around0->first, around1->second));
  // The refused call left the end edge's curve alone, which is what lets the next call with the
  // right corner succeed.
  EXPECT_TRUE(std::holds_alternative<ParameterCurve>(ring.at(1).curve().kind));
  EXPECT_TRUE(
      cut_side_face(left, ring.at(1), box.corners[4].id(), around0->first, around1->second));
  // The fillet face's end edge now runs where the side plane meets the
  // fillet surface.
  EXPECT_TRUE(std::holds_alternative<IntersectionCurve>(ring.at(1).curve().kind));
  // The arguments equal those of the call that succeeded and the left face itself is unchanged, so
  // the refusal comes from the end edge's replaced curve.
  EXPECT_FALSE(
      cut_side_face(left, ring.at(1), box.corners[4].id(), around0->first, around1->second));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
