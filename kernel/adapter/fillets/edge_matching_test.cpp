/*
 * Checks the search for selected edges in a converted shell and the report of selected edges that
 * a result still holds. For the search, a cylinder is converted face by face and the conversion's
 * own edge map gives the expected ids, so a match by points is held against one by identity. The
 * report needs no conversion: it gets model faces directly, either built by hand at a known shift
 * or taken from the cylinder.
 */
#include "kernel/adapter/fillets/edge_matching.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "kernel/fillet/conversion/shell_conversion.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;

// The cylinder's faces in the engine's form, and the maps that say which
// engine edge each model edge became.
struct Converted {
  topology::testing::Cylinder model = topology::testing::closed_cylinder(1.0, 2.0);
  fillet::NurbsConversionRecord record;
  // Built from `record`, so it has to stay declared after it: members are initialised in the order
  // they are declared.
  fillet::ShellConversion conversion{record};
  std::vector<fillet::Face> faces;
  Converted() {
    // One conversion object takes every face in turn, so a single edge map serves lookups from any
    // of them.
    for (const topology::Face& f : model.faces) faces.push_back(*fillet::convert_face_to_nurbs(f, conversion));
  }
  topology::EdgeId engine_id(const Edge& model_edge) const {
    return conversion.maps.edges.at(model_edge.id()).id();
  }
};

EdgeEndPoints ends_of(const Edge& e, bool with_middle) {
  EdgeEndPoints s{e.vertices().first.point(), e.vertices().second.point(), std::nullopt};
  // Left empty, the middle takes no part and the ends alone decide.
  if (with_middle) s.middle = edge_middle_point(e);
  return s;
}

TEST(FindEdgesByEndPoints, TheMiddleTellsApartTwoHalvesOfACircle) {
  const Converted c;
  const Edge& first_half = c.model.faces[2].boundaries()[0].at(0);   // b0 → b1 at z = 0
  const Edge& second_half = c.model.faces[3].boundaries()[0].at(0);  // b1 → b0 at z = 0
  // If both halves became one engine edge, the checks below would pass without telling anything
  // apart.
  ASSERT_NE(c.engine_id(first_half), c.engine_id(second_half));
  // Both halves have the same ends, so for one of them the first edge met is the wrong one and the
  // search has to go on to the middle that agrees.
  for (const Edge* picked : {&first_half, &second_half}) {
    const EdgeEndPoints selected[] = {ends_of(*picked, true)};
    const auto found = find_edges_by_end_points(c.faces, selected);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found.value().at(0), c.engine_id(*picked));
  }
  // Without a middle both ends resolve to the one met first.
  const EdgeEndPoints bare[] = {ends_of(first_half, false), ends_of(second_half, false)};
  const auto found = find_edges_by_end_points(c.faces, bare);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found.value().at(0), found.value().at(1));
}

TEST(FindEdgesByEndPoints, EitherOrderMatchesAndAMovedVertexIsNotFound) {
  const Converted c;
  const Edge& seam = c.model.seams[0];
  EdgeEndPoints reversed{seam.vertices().second.point(), seam.vertices().first.point(), std::nullopt};
  const EdgeEndPoints one[] = {reversed};
  const auto found = find_edges_by_end_points(c.faces, one);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found.value().at(0), c.engine_id(seam));

  EdgeEndPoints moved = reversed;
  // Twice the 1e-6 allowed in each coordinate, so a shift in y alone is enough to lose the match.
  moved.front.y += 2e-6;
  // The miss sits between two edges that do match: one failure refuses the whole list, with no
  // partial answer.
  const EdgeEndPoints missing[] = {reversed, moved, reversed};
  const auto refused = find_edges_by_end_points(c.faces, missing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Edge not found in shell.");
}

TEST(UnappliedSelectedEdges, UnchangedEdgesWithinTheirToleranceAreStillThere) {
  // A box edge of length 10 allows (10 + 1)·1e-6 = 1.1e-5.
  const topology::testing::BuiltShell box =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 10.0),
                                     topology::testing::cube_loops());
  const Edge& selected = box.faces[0].boundaries()[0].at(0);
  const Point3 a = selected.vertices().first.point(), b = selected.vertices().second.point();
  struct Case {
    double shift;
    bool present;
  };
  for (const Case& c : {Case{0.0, true}, Case{0.9e-5, true}, Case{1.2e-5, false}}) {
    // Both ends move by the same vector, so the middle moves by `shift` too and all three
    // distances meet the limit together: 0.9e-5 is under 1.1e-5, 1.2e-5 over it.
    const Point3 p = a + core::Vector3(0, 0, c.shift), q = b + core::Vector3(0, 0, c.shift);
    const topology::Vertex vp(p), vq(q), vr(Point3(5, 5, 5));
    // The candidate for the match; the other two edges only close the loop into a triangle that
    // can bound a face.
    const Edge there(vp, vq, geometry::Curve(geometry::Line<Point3>{p, q}));
    const Edge on(vq, vr, geometry::Curve(geometry::Line<Point3>{q, vr.point()}));
    const Edge back(vr, vp, geometry::Curve(geometry::Line<Point3>{vr.point(), p}));
    const std::vector<topology::Face> result{topology::Face::new_unchecked(
        {topology::Wire{there, on, back}},
        topology::Shared<geometry::Surface>(geometry::Plane{p, q, vr.point()}))};
    const Edge edges[] = {selected};
    const std::uint32_t ids[] = {4, 9};  // the longer list is cut to the shorter
    // The answer holds the value paired with the edge, 4, and not its position 0.
    EXPECT_EQ(unapplied_selected_edges(edges, ids, result),
              c.present ? std::vector<std::uint32_t>{4} : std::vector<std::uint32_t>{})
        << c.shift;
  }
}

TEST(UnappliedSelectedEdges, HalvesOfACircleAreToldApartByTheirMiddle) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Edge& first_half = cylinder.faces[2].boundaries()[0].at(0);
  const Edge& second_half = cylinder.faces[3].boundaries()[0].at(0);
  // A result that keeps only the first half's face.
  const std::vector<topology::Face> result{cylinder.faces[2]};
  const Edge edges[] = {first_half, second_half};
  const std::uint32_t ids[] = {0, 1};
  // The second half finds its ends in the kept face, but the middle there is a whole diameter
  // away, so it counts as replaced.
  EXPECT_EQ(unapplied_selected_edges(edges, ids, result), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace vantorel::kernel::adapter
