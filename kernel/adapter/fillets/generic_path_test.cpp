/*
 * Exercises the shell-level fillet and chamfer call, the wording of its refusals and the engine's
 * section count. The direct calls work on a hand-built cube of side 4, whose edges are picked by
 * vertex pair and handed over with caller-chosen ids that reappear in the messages. The short-edge
 * test instead takes the whole route: a plate is drilled by a boolean cut, the rim's edge numbers
 * are found by sampling, and the size named in the refusal is fed back into the same operation.
 * The remaining tests call the error translation and the section count with made-up inputs, so
 * they need no shell.
 */
#include "kernel/adapter/fillets/generic_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>

#include "base/number_text.hpp"
#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;

// Vertices are matched by id, not by position, and in either direction because neighbouring faces
// run along a shared edge opposite ways. The result is the edge as the first matching wire holds
// it, so its direction depends on the face order.
Edge edge_between(const std::vector<Face>& faces, const topology::Vertex& a, const topology::Vertex& b) {
  for (const Face& f : faces)
    for (const auto& w : f.boundaries())
      for (const Edge& e : w)
        if ((e.front().id() == a.id() && e.back().id() == b.id()) ||
            (e.front().id() == b.id() && e.back().id() == a.id()))
          return e;
  // Reached for a pair with no common edge, such as the diagonal 4 and 7 of a cube face; throwing
  // keeps a test from going on with an edge it did not mean.
  throw std::logic_error("no such edge");
}

TEST(FilletShellGeneric, OneBoxEdgeRoundedUntouchedFacesKeepTheirPlanes) {
  const auto box = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 4.0),
                                                  topology::testing::cube_loops());
  const Edge selected = edge_between(box.faces, box.vertices[4], box.vertices[5]);
  // Both passes use the same box, so the second also depends on the first having left the shell
  // alone.
  for (bool chamfer : {false, true}) {
    const auto result =
        fillet_shell_generic(box.faces, std::vector<Edge>{selected}, std::vector<std::uint32_t>{3}, 1.0,
                             chamfer, chamfer ? "chamfer" : "fillet");
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<Face>& faces = result.value();
    EXPECT_EQ(faces.size(), 7u);
    EXPECT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
    std::size_t planes = 0;
    for (const Face& f : faces) planes += std::holds_alternative<geometry::Plane>(f.surface().kind);
    // Seven faces but six planes: the blend face is not stored as a plane, not even the flat bevel
    // of the chamfer. A box face left in the engine's NURBS form would lower the count.
    EXPECT_EQ(planes, 6u) << "box faces come back as their planes";
    // Removed: (1 − π/4)·r²·L for the round, r²·L/2 for the bevel (L = 4).
    const double removed = chamfer ? 0.5 * 4.0 : (1.0 - std::numbers::pi / 4.0) * 4.0;
    const std::optional<double> volume =
        solid_volume(topology::Solid::new_unchecked({topology::Shell{faces}}));
    ASSERT_TRUE(volume.has_value());
    // The tolerance scales with the removed volume, about 0.858 for the round and 2 for the bevel.
    // A thousandth of the whole 64 would be 0.064 and could hide an error of 7% in the round.
    EXPECT_NEAR(*volume, 64.0 - removed, 1e-3 * removed) << chamfer;
    // The input is untouched.
    EXPECT_EQ(box.faces.size(), 6u);
    // A blend written into the caller's faces would show up here as an extra or missing edge in a
    // wire, even with the face count still at six.
    EXPECT_EQ(box.faces[1].boundaries()[0].size(), 4u);
  }
}

TEST(FilletShellGeneric, RefusalsInTheOperationsWords) {
  // The top front edge split in two: one half selected runs on straight
  // into the other.
  std::vector<Point3> points = topology::testing::cube_points({0, 0, 0}, 4.0);
  points.emplace_back(2, 0, 4);  // 8
  // Vertex 8 stands between 4 and 5 in both the top loop and the front loop; if one of them kept
  // the undivided edge, the halves would not be shared and the shell would be open there.
  const auto split = topology::testing::build_shell(
      points, {{{0, 2, 3, 1}}, {{4, 8, 5, 7, 6}}, {{0, 1, 5, 8, 4}}, {{2, 6, 7, 3}}, {{0, 4, 6, 2}}, {{1, 3, 7, 5}}});
  const Edge half = edge_between(split.faces, split.vertices[4], split.vertices[8]);
  const auto run_on = fillet_shell_generic(split.faces, std::vector<Edge>{half}, std::vector<std::uint32_t>{7},
                                           1.0, false, "fillet");
  ASSERT_FALSE(run_on.has_value());
  EXPECT_EQ(run_on.error(), KernelError::invalid("fillet: edge 7 runs on tangentially into an edge that is not "
                                                 "selected; a blend cannot stop there")
                                .with_message("select the whole tangent chain"));

  // Three selected edges at one corner: the engine's refusal.
  const auto box = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 4.0),
                                                  topology::testing::cube_loops());
  // The three edges leave vertex 4 along the three axes, so all the box edges at that corner are
  // selected and none runs on tangentially into another.
  const std::vector<Edge> corner{edge_between(box.faces, box.vertices[4], box.vertices[5]),
                                 edge_between(box.faces, box.vertices[4], box.vertices[6]),
                                 edge_between(box.faces, box.vertices[4], box.vertices[0])};
  const auto three = fillet_shell_generic(box.faces, corner, std::vector<std::uint32_t>{1, 2, 3}, 1.0, false, "fillet");
  ASSERT_FALSE(three.has_value());
  EXPECT_EQ(three.error().message,
            "fillet: three or more selected edges meet at one vertex; the kernel cannot blend such corners yet");
  EXPECT_EQ(three.error().kind, KernelErrorKind::Invalid);
}

TEST(FilletEngineError, ShortEdgesAndOtherEngineTexts) {
  const std::uint32_t ids[] = {7, 9};
  // The error's first field is a position in the selection, not an id: 1 picks the 9 out of {7,
  // 9}.
  const KernelError short_edge =
      fillet_engine_error(fillet::FilletError::EdgeTooShort{1, 1.2, 0.6}, "fillet", ids, 2.0);
  EXPECT_EQ(short_edge.message,
            "fillet failed: edge 9 is 1.200 mm long, too short for size 2; the largest size it allows is 0.600 mm");
  // Position 5 lies past the two ids, so the number itself is printed. The 21 characters compared
  // end with that digit.
  EXPECT_EQ(fillet_engine_error(fillet::FilletError::EdgeTooShort{5, 1.2, 0.6}, "fillet", ids, 2.0).message.substr(0, 21),
            "fillet failed: edge 5");
  // A bound a size must stay below, or one that three decimals would pass,
  // names the thousandth below it.
  EXPECT_EQ(fillet_engine_error(fillet::FilletError::EdgeTooShort{0, 7.854, 5, false}, "fillet", ids, 5.0).message,
            "fillet failed: edge 7 is 7.854 mm long, too short for size 5; the largest size it allows is 4.999 mm");
  // Rounded to three decimals 0.59996 would read 0.600, more than the bound, so the text steps
  // down to 0.599; the plain 0.6 above stays 0.600.
  EXPECT_EQ(fillet_engine_error(fillet::FilletError::EdgeTooShort{0, 1.2, 0.59996}, "chamfer", ids, 2.0).message,
            "chamfer failed: edge 7 is 1.200 mm long, too short for size 2; the largest size it allows is 0.599 mm");
  const KernelError missing = fillet_engine_error(fillet::FilletError::EdgeNotFound{}, "chamfer", ids, 1.0);
  EXPECT_EQ(missing.message, "chamfer failed: Edge not found in shell.");
  EXPECT_EQ(missing.hint, "try fewer edges, a smaller size, or select edges that do not meet at a corner");
}

// The round or chamfer of a circle (the body's four quarter edges) by the
// circle's own radius or more is refused; the refusal names the length of a
// selected edge and a largest size that then succeeds. It once named 7.851
// (the engine's 16 chords of a quarter of r 5) and the size 5.000 it had
// just refused.
TEST(FilletShellGeneric, ShortEdgeRefusalNamesTheSelectedEdgeAndASizeThatSucceeds) {
  struct Row {
    const char* name;
    double r, floor;  // the hole's radius and its floor's height (0: through the plate)
    double size;
    bool chamfer;
  };
  const Row rows[] = {
      {"mouth of a hole r 5 rounded 5", 5, 0, 5, false},   {"floor of a blind hole r 5 rounded 5", 5, 4, 5, false},
      {"mouth of a hole r 3 rounded 4", 3, 0, 4, false},   {"floor of a blind hole r 4 rounded 4", 4, 6, 4, false},
      {"mouth of a hole r 5 chamfered 5", 5, 0, 5, true},
  };
  const std::regex sentence(
      R"(^(fillet|chamfer) failed: edge (\d+) is ([0-9.]+) mm long, too short for size ([0-9.]+); the largest size it allows is ([0-9.]+) mm$)");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto plate = box_operation({-20, -20, 0}, {20, 20, 10}).value();
    // A through drill runs from z = -1 to 11 and so clears both faces of the plate, which spans 0
    // to 10. A blind one starts at its floor and leaves through the top.
    const auto drill = cylinder_operation({0, 0, row.floor > 0 ? row.floor : -1}, {0, 0, 1}, row.r, 12).value();
    const auto body = boolean_operation(plate, drill, api::BooleanKind::Cut).value();
    const double z = row.floor > 0 ? row.floor : 10;
    std::vector<std::uint32_t> ids;
    // A position in this list serves as the edge id passed to the operation, so the list's order
    // must match the operation's own numbering.
    const auto edges = solid_unique_edges(solid_from_shape(body).value()->boundaries());
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      bool on = true;
      // All samples must lie on the circle at height z; a straight edge along the hole's wall
      // touches it at one end and is dropped by its other points.
      for (const Point3& p : sample_edge_points(edges[i], 4))
        on = on && std::abs(std::hypot(p.x, p.y) - row.r) < 1e-9 && std::abs(p.z - z) < 1e-9;
      if (on) ids.push_back(i);
    }
    ASSERT_EQ(ids.size(), 4u);
    const auto refused = fillet_operation(body, ids, row.size, row.chamfer);
    ASSERT_FALSE(refused.has_value());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(refused.error().message, m, sentence)) << refused.error().message;
    EXPECT_NE(std::find(ids.begin(), ids.end(), std::stoul(m[2].str())), ids.end());
    // The length is a true quarter circle, r·π/2: 7.854 for r 5, 6.283 for r 4 and 4.712 for r 3.
    EXPECT_EQ(m[3].str(), base::fixed_number(row.r * std::numbers::pi / 2, 3));
    const double largest = std::stod(m[5].str());
    EXPECT_LT(largest, row.size);
    // The size comes from the printed text, so the rounded figure a user would read is the one
    // that has to build.
    const auto granted = fillet_operation(body, ids, largest, row.chamfer);
    EXPECT_TRUE(granted.has_value()) << granted.error();
  }
}

TEST(FilletSectionCount, ByTheKindAndSweepOfTheSelectedEdges) {
  const topology::Vertex a(Point3(10, 0, 0)), b(Point3(0, 10, 0)), c(Point3(1, 0, 0)), d(Point3(-1, 0, 0));
  const Edge line(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  const Edge quarter(a, b, arc_curve(Point3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0), std::numbers::pi / 2));
  // This arc has the same vertices as the quarter but stops at 0.1 radians, short of b, so the
  // differing counts show that the sweep is read from the curve and not from the vertices.
  const Edge tenth(a, b, arc_curve(Point3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0), 0.1));
  const Edge circle(c, d, arc_curve(Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 2 * std::numbers::pi));
  const Edge wavy(a, b, geometry::Curve(geometry::BsplineCurve<Point3>(
                             geometry::KnotVec::bezier_knots(3),
                             {Point3(10, 0, 0), Point3(3, 1, 0), Point3(1, 7, 2), Point3(0, 10, 0)})));
  struct Case {
    std::vector<Edge> edges;
    std::uint64_t count;
  };
  // With size 1 the step for r 10 is 0.04·√(10/11) ≈ 0.0381: the quarter gives 41.2, rounded up to
  // 42, and the 0.1 arc gives 3, raised to 5. For r 1 the step is 0.0283, and the full circle's
  // 223 is cut to 96. An empty selection gets the minimum, and a mixed one takes its largest
  // count.
  const Case cases[] = {{{line}, 5},  {{quarter}, 42}, {{tenth}, 5},        {{circle}, 96},
                        {{wavy}, 24}, {{}, 5},         {{line, quarter}, 42}};
  for (const Case& cs : cases) EXPECT_EQ(fillet_section_count(cs.edges, 1.0), cs.count) << cs.edges.size();
}

}  // namespace
}  // namespace vantorel::kernel::adapter
