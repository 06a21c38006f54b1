/*
 * Checks the way of an imported shell from its STEP tables to its kernel form, on a faceted cube
 * read from STEP text and on small shells built by hand. Hand-built shells go straight into
 * kernel_shell_from_step, while the cube is loaded once and then converted at a chosen length
 * scale. Each conversion sets a scale that outlives the call unless it is put back, so those tests
 * read length_scale() again after success, refusal and unwinding. The held form is judged by
 * comparing it with the shell it was made from and with the kernel form that shell gives directly.
 * Those comparisons are exact, while trimmed curve ends get a tolerance of 1e-9.
 */
#include "kernel/adapter/import/step_shell_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using geometry::BsplineCurve;
using geometry::KnotVec;
namespace sg = geometry::step_geometry;
using io::load::StepCompressedEdge;
using io::load::StepCompressedShell;

// Plain distance between two points, for curve ends that come out of a trim and so may differ from
// the vertex in the last digits.
double gap(const Point3& a, const Point3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

sg::Curve line(Point3 a, Point3 b) { return sg::Curve(geometry::Line<Point3>{a, b}); }
// A cubic along x from -1 to 3 whose parameter is not its arc length.
sg::Curve cubic_along_x() {
  // The control points lie 1.5, 1 and 1.5 apart, so the speed is 4.5 at the ends and 3.75 in the
  // middle. A quarter of the parameter range gives x = 0.047 and not 0, so a trim that took the
  // parameter in proportion to the distance would miss the 1e-9 tolerance.
  return sg::Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(3),
                                        {{-1, 0, 0}, {0.5, 0, 0}, {1.5, 0, 0}, {3, 0, 0}}));
}

// One edge between the two points, on the curve given.
StepCompressedShell one_edge(sg::Curve curve, Point3 p0, Point3 p1) {
  // The shell has no faces, so what a test sees comes from the edge stage alone. The edge runs
  // from vertex 0 to vertex 1 whatever the direction of the curve, and nothing here makes the two
  // agree.
  StepCompressedShell shell;
  shell.vertices = {p0, p1};
  shell.edges.push_back(StepCompressedEdge{{0, 1}, std::move(curve)});
  return shell;
}

// The resulting curve must follow the order of the edge's vertices, even where the given curve
// runs the other way, because the edge itself keeps its vertex pair.
TEST(KernelShellFromStep, EdgeCurvesEndOnTheirVertices) {
  struct Case {
    const char* name;
    sg::Curve curve;
    Point3 p0, p1;
    Point3 start, end;  // of the resulting curve
  };
  // Each row gives the curve, the two vertices, then the expected curve ends. On the line from x =
  // -1 to 3, vertices at 0 and 1 keep the piece from a quarter to half of the way along. Vertices
  // at 2 and 0.5 keep the piece between three quarters and three eighths, turned round so that it
  // starts at 2.
  const Case cases[] = {
      {"already on its vertices", line({0, 0, 0}, {1, 0, 0}), {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
      {"line running past both ends", line({-1, 0, 0}, {3, 0, 0}), {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
      {"line running past, vertices the other way", line({-1, 0, 0}, {3, 0, 0}), {2, 0, 0}, {0.5, 0, 0},
       {2, 0, 0}, {0.5, 0, 0}},
      {"B-spline running past both ends", cubic_along_x(), {0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {2, 0, 0}},
      {"B-spline, vertices the other way", cubic_along_x(), {2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}},
      {"only one end past", line({-1, 0, 0}, {1, 0, 0}), {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
      // Vertices off the curve by more than 1e-5 of the model's reach: as converted.
      {"vertices off the curve", line({-1, 0, 0}, {3, 0, 0}), {0, 0.01, 0}, {1, 0.01, 0}, {-1, 0, 0},
       {3, 0, 0}},
      // Both vertices in one point: a closed edge is never trimmed.
      {"closed edge", line({-1, 0, 0}, {3, 0, 0}), {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    auto converted = kernel_shell_from_step(one_edge(c.curve, c.p0, c.p1));
    ASSERT_TRUE(converted) << c.name << ": " << converted.error();
    ASSERT_EQ(converted->shell.edges.size(), 1u);
    const auto& edge = converted->shell.edges[0];
    // The trim must act on the curve alone: swapping the vertex pair, or moving a vertex onto the
    // curve, would disturb other edges and faces that use the same indices.
    EXPECT_EQ(edge.vertices, (std::pair<std::size_t, std::size_t>{0, 1})) << c.name;
    EXPECT_LE(gap(edge.curve.start_point(), c.start), 1e-9) << c.name;
    EXPECT_LE(gap(edge.curve.end_point(), c.end), 1e-9) << c.name;
    EXPECT_EQ(converted->shell.vertices, (std::vector<Point3>{c.p0, c.p1})) << c.name;
    EXPECT_FALSE(converted->shell.vertex_stable_ids || converted->shell.edge_stable_ids ||
                 converted->shell.face_stable_ids);
  }
}

// Edges 0 and 1 convert, and edge 1 names its vertices in descending order, which is allowed. The
// polyline at position 2 has no kernel form, so the message must carry the 0-based number 2.
TEST(KernelShellFromStep, TheFirstRefusedEdgeNamesItsPosition) {
  StepCompressedShell shell = one_edge(line({0, 0, 0}, {1, 0, 0}), {0, 0, 0}, {1, 0, 0});
  shell.edges.push_back(StepCompressedEdge{{1, 0}, line({1, 0, 0}, {0, 0, 0})});
  shell.edges.push_back(
      StepCompressedEdge{{0, 1}, sg::Curve(geometry::Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}}})});
  auto converted = kernel_shell_from_step(shell);
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().kind, KernelErrorKind::Invalid);
  EXPECT_EQ(converted.error().message,
            std::string("edge 2: ") + io::kStepCurveNotRepresentable);
  EXPECT_FALSE(converted.error().hint);
}

// With no points there is no box to measure, so the size falls back to 1.0 and stays usable as a
// length to scale tolerances by. The second shell gives sqrt(9 + 16 + 144) = 13; its line stays
// inside the box of its two vertices, so points taken along the curve add nothing.
TEST(KernelShellFromStep, SizeIsTheVertexBoxDiagonalOrOne) {
  StepCompressedShell empty;
  auto none = kernel_shell_from_step(empty);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size, 1.0);
  auto two = kernel_shell_from_step(one_edge(line({0, 0, 0}, {3, 4, 12}), {0, 0, 0}, {3, 4, 12}));
  ASSERT_TRUE(two);
  EXPECT_DOUBLE_EQ(two->size, 13.0);
}

TEST(KernelShellFromStep, AVertexIndexOutsideTheListStops) {
  StepCompressedShell shell = one_edge(line({0, 0, 0}, {1, 0, 0}), {0, 0, 0}, {1, 0, 0});
  // The list holds two vertices, so 7 is out of range. This is expected to unwind and not to come
  // back as an Invalid error, which is kept for geometry that cannot be converted.
  shell.edges[0].vertices.second = 7;
  EXPECT_ANY_THROW((void)kernel_shell_from_step(shell));
}

// A POLY_LOOP cube of side 1 in solid #41.
std::string cube_file() { return io::load::testing::wrap_data(testing::cube_entities()); }

// The model is loaded once and converted at both scales, so the lengths stored in it must stay in
// file units. If the first call left its scale set or changed the tables, the second pass or the
// checks of length_scale() would show it.
TEST(ConvertShellScaled, ScalesLengthsOnlyForTheCallAndPutsTheScaleBack) {
  auto model = io::load::load_step_model(cube_file(), nullptr);
  ASSERT_TRUE(model);
  const auto& shell = model->table<io::entities::ShellHolder>().at(40);
  for (const double scale : {1.0, 25.4}) {
    auto converted = convert_shell_scaled(*model, shell, scale);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_EQ(io::convert::length_scale(), 1.0);
    ASSERT_EQ(converted->shell.vertices.size(), 8u);
    double largest = 0.0;
    // The cube has side 1 and a corner at the largest coordinate 1, so the largest converted
    // coordinate is the scale itself, exactly: 25.4 for the second pass.
    for (const Point3& p : converted->shell.vertices) largest = std::max({largest, p.x, p.y, p.z});
    EXPECT_EQ(largest, scale);
    auto kernel = kernel_shell_from_step(converted->shell);
    ASSERT_TRUE(kernel) << kernel.error();
    // Six square faces make 24 edge uses, and 12 edges means that neighbouring faces share theirs.
    // Faces converted separately would give 24 edges and leave the shell open.
    EXPECT_EQ(kernel->shell.edges.size(), 12u);
    EXPECT_EQ(kernel->shell.faces.size(), 6u);
    EXPECT_DOUBLE_EQ(kernel->size, std::sqrt(3.0) * scale);
    // The mesh fallback's view of the same shell: edge uses name the curves.
    const meshing::StepBodyGeometry geometry = step_body_geometry(converted->shell);
    EXPECT_EQ(geometry.points, converted->shell.vertices);
    EXPECT_EQ(geometry.curves.size(), 12u);
    ASSERT_EQ(geometry.faces.size(), 6u);
    for (std::size_t f = 0; f < 6; ++f) {
      ASSERT_EQ(geometry.faces[f].wires.size(), 1u);
      const auto& uses = converted->shell.faces[f].boundaries[0];
      ASSERT_EQ(geometry.faces[f].wires[0].size(), uses.size());
      // Order within the wire matters as well as content, because the uses are walked in sequence
      // to close the loop.
      for (std::size_t k = 0; k < uses.size(); ++k)
        EXPECT_EQ(geometry.faces[f].wires[0][k],
                  (meshing::StepEdgeUse{uses[k].index, uses[k].orientation}));
    }
  }
  auto guarded = guarded_convert_shell(*model, shell, 2.0);
  // Two layers are tested: the outer one is empty when the conversion unwound, the inner one is
  // false when it was refused with a sentence.
  ASSERT_TRUE(guarded && *guarded);
  EXPECT_EQ(io::convert::length_scale(), 1.0);
}

// The bad values need different checks: zero and -25.4 fail a sign test, infinity passes it and
// fails only on being finite, and NaN compares false with everything, so a test such as scale <= 0
// would let it through.
TEST(ConvertShellScaled, AScaleThatIsNoPositiveFiniteNumberRefusesTheShell) {
  auto model = io::load::load_step_model(cube_file(), nullptr);
  ASSERT_TRUE(model);
  const auto& shell = model->table<io::entities::ShellHolder>().at(40);
  const struct {
    double scale;
    const char* text;
  } cases[] = {{0.0, "0"}, {-25.4, "-25.4"}, {std::nan(""), "NaN"}, {INFINITY, "inf"}};
  for (const auto& c : cases) {
    auto converted = convert_shell_scaled(*model, shell, c.scale);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(),
              std::string("the length unit scale ") + c.text + " is not a positive finite number");
    EXPECT_EQ(io::convert::length_scale(), 1.0);
  }
}

// The model is loaded before the cancelled token comes into scope, so that the conversion is what
// gets stopped. A refusal would still fill the outer optional and fail this test; only an
// unwinding leaves it empty.
TEST(ConvertShellScaled, TheGuardedFormAnswersNothingWhenTheConversionUnwinds) {
  auto model = io::load::load_step_model(cube_file(), nullptr);
  ASSERT_TRUE(model);
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_FALSE(guarded_convert_shell(*model, model->table<io::entities::ShellHolder>().at(40), 25.4));
  EXPECT_EQ(io::convert::length_scale(), 1.0);
}

// Sizes are asserted before each loop because both shells are indexed by the counts of the first.
// A failed assertion leaves this helper only, and the calling test goes on.
void expect_same_shell(const StepCompressedShell& a, const StepCompressedShell& b) {
  EXPECT_EQ(a.vertices, b.vertices);
  ASSERT_EQ(a.edges.size(), b.edges.size());
  for (std::size_t i = 0; i < a.edges.size(); ++i) {
    EXPECT_EQ(a.edges[i].vertices, b.edges[i].vertices) << "edge " << i;
    EXPECT_TRUE(a.edges[i].curve == b.edges[i].curve) << "edge " << i;
  }
  ASSERT_EQ(a.faces.size(), b.faces.size());
  for (std::size_t f = 0; f < a.faces.size(); ++f) {
    EXPECT_EQ(a.faces[f].orientation, b.faces[f].orientation) << "face " << f;
    EXPECT_TRUE(a.faces[f].surface == b.faces[f].surface) << "face " << f;
    ASSERT_EQ(a.faces[f].boundaries.size(), b.faces[f].boundaries.size()) << "face " << f;
    for (std::size_t w = 0; w < a.faces[f].boundaries.size(); ++w) {
      const auto& x = a.faces[f].boundaries[w];
      const auto& y = b.faces[f].boundaries[w];
      ASSERT_EQ(x.size(), y.size()) << "face " << f << " wire " << w;
      for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(x[k].index, y[k].index);
        EXPECT_EQ(x[k].orientation, y[k].orientation);
      }
    }
  }
}

// A square face with a square hole in it, and a triangle used reversed, on
// planes and lines only; `curved` puts the triangle on a cylinder instead.
StepCompressedShell flat_faces(bool curved) {
  StepCompressedShell shell;
  shell.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0},
                    {3, 1, 0}, {3, 3, 0}, {1, 3, 0}, {0, 0, 5}};
  // The line is built from the vertices the edge names, so its ends match them exactly and no trim
  // is needed.
  const auto edge = [&](std::size_t a, std::size_t b) {
    shell.edges.push_back({{a, b}, line(shell.vertices[a], shell.vertices[b])});
  };
  // Edges 0 to 3 run round the outer square and edges 4 to 7 round the hole, the last of each
  // closing the ring: 3 to 0 and 7 to 4. The two edges after them, 8 and 9, run from vertex 0 up
  // to vertex 8 and down to vertex 1.
  for (std::size_t i = 0; i < 4; ++i) edge(i, (i + 1) % 4);
  for (std::size_t i = 0; i < 4; ++i) edge(4 + i, 4 + (i + 1) % 4);
  edge(0, 8);
  edge(8, 1);
  const sg::Surface ground(sg::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const sg::Surface wall =
      curved ? sg::Surface(sg::ElementarySurface(sg::CylinderSurface{}))
             : sg::Surface(sg::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  // The second wire takes the hole's edges in descending order and reversed, which walks 4, 7, 6,
  // 5 and back to 4, against the direction of the outer wire. A held form that lost a wire's end
  // or a use's orientation would change this face.
  shell.faces.push_back({{{{0, true}, {1, true}, {2, true}, {3, true}},
                          {{7, false}, {6, false}, {5, false}, {4, false}}},
                         true,
                         ground});
  // The wire walks 0, 8, 1 and returns over edge 0 reversed, the edge the square uses forwards.
  // The face's own orientation is false as well, so both kinds of flag occur with both values in
  // this shell.
  shell.faces.push_back({{{{8, true}, {9, true}, {0, false}}}, false, wall});
  return shell;
}

// The same kind of curve through the same points over the same range.
void expect_same_curve(const geometry::Curve& a, const geometry::Curve& b) {
  ASSERT_EQ(a.kind.index(), b.kind.index());
  const auto [a0, a1] = a.parameter_bounds();
  const auto [b0, b1] = b.parameter_bounds();
  ASSERT_EQ(a0.is_bounded(), b0.is_bounded());
  ASSERT_EQ(a1.is_bounded(), b1.is_bounded());
  // An unbounded range has no end values to compare or to sample between, so the comparison ends
  // once both curves agree on which ends are bounded.
  if (!a0.is_bounded() || !a1.is_bounded()) return;
  EXPECT_EQ(a0.value, b0.value);
  EXPECT_EQ(a1.value, b1.value);
  for (const double t : {a0.value, 0.5 * (a0.value + a1.value), a1.value})
    EXPECT_EQ(a.evaluate(t), b.evaluate(t));
}

// Equality is exact, sizes included: reading the compact form must give the same numbers as
// converting the full shell, not merely close ones.
void expect_same_index_form(const KernelShellFromStep& a, const KernelShellFromStep& b) {
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.shell.vertices, b.shell.vertices);
  ASSERT_EQ(a.shell.edges.size(), b.shell.edges.size());
  for (std::size_t i = 0; i < a.shell.edges.size(); ++i) {
    SCOPED_TRACE("edge " + std::to_string(i));
    EXPECT_EQ(a.shell.edges[i].vertices, b.shell.edges[i].vertices);
    expect_same_curve(a.shell.edges[i].curve, b.shell.edges[i].curve);
  }
  ASSERT_EQ(a.shell.faces.size(), b.shell.faces.size());
  for (std::size_t f = 0; f < a.shell.faces.size(); ++f) {
    SCOPED_TRACE("face " + std::to_string(f));
    const topology::CompressedFace& x = a.shell.faces[f];
    const topology::CompressedFace& y = b.shell.faces[f];
    EXPECT_EQ(x.orientation, y.orientation);
    ASSERT_EQ(x.surface.kind.index(), y.surface.kind.index());
    // A plane's point depends linearly on u and v, and these three pairs do not lie on one line,
    // so agreement at them fixes the whole plane.
    for (const auto& [u, v] : {std::pair(0.0, 0.0), std::pair(0.3, 0.7), std::pair(1.0, 0.5)})
      EXPECT_EQ(x.surface.evaluate(u, v), y.surface.evaluate(u, v));
    ASSERT_EQ(x.boundaries.size(), y.boundaries.size());
    for (std::size_t w = 0; w < x.boundaries.size(); ++w) {
      ASSERT_EQ(x.boundaries[w].size(), y.boundaries[w].size());
      for (std::size_t k = 0; k < x.boundaries[w].size(); ++k) {
        EXPECT_EQ(x.boundaries[w][k].index, y.boundaries[w][k].index);
        EXPECT_EQ(x.boundaries[w][k].orientation, y.boundaries[w][k].orientation);
      }
    }
  }
}

// A shell kept for a later try gives back the very shell it was given, in
// its compact form where every face is flat and every edge straight, and
// the index form that shell gives, read from the form it is held in.
TEST(HeldStepShell, GivesBackTheShellItWasGiven) {
  auto model = io::load::load_step_model(cube_file(), nullptr);
  ASSERT_TRUE(model);
  auto cube = convert_shell_scaled(*model, model->table<io::entities::ShellHolder>().at(40), 1.0);
  ASSERT_TRUE(cube) << cube.error();
  StepCompressedShell bent = flat_faces(false);
  // One edge that is not a line is enough to have the whole shell held as it is, even though its
  // faces are all flat.
  bent.edges[8].curve = cubic_along_x();
  // Lines that run past their vertices, trimmed to them in the index form.
  StepCompressedShell long_lines = flat_faces(false);
  for (StepCompressedEdge& edge : long_lines.edges) {
    const Point3 a = long_lines.vertices[edge.vertices.first];
    const Point3 b = long_lines.vertices[edge.vertices.second];
    // The line starts one edge length before a and ends two lengths after b: edge 0, from x = 0 to
    // 4, gets a line from -4 to 12. The held shell must give back these long lines, while the
    // kernel form must have them cut to the vertices, so a trim done at storing time would fail
    // here.
    edge.curve = line(a + (a - b), b + 2.0 * (b - a));
  }
  const struct {
    const char* name;
    StepCompressedShell shell;
    bool compact;
  } cases[] = {
      {"faceted cube", cube->shell, true},
      {"face with a hole, a face used reversed", flat_faces(false), true},
      {"one face on a cylinder", flat_faces(true), false},
      {"one edge on a spline", bent, false},
      {"lines past their vertices", long_lines, true},
      {"no faces", StepCompressedShell{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldStepShell held{StepCompressedShell(c.shell)};
    EXPECT_EQ(held.compact(), c.compact);
    expect_same_shell(held.shell(), c.shell);
    // For a compact shell the argument is made for this call and gone after it, so a callback must
    // not keep a reference to it.
    held.with_shell([&](const StepCompressedShell& s) {
      expect_same_shell(s, c.shell);
      return 0;
    });
    const auto held_form = held.kernel_shell();
    const auto own_form = kernel_shell_from_step(c.shell);
    // Both routes may refuse a shell, but then they must refuse it alike, down to the message with
    // its edge or face number.
    ASSERT_EQ(held_form.has_value(), own_form.has_value());
    if (held_form)
      expect_same_index_form(*held_form, *own_form);
    else
      EXPECT_EQ(held_form.error().message, own_form.error().message);
  }
  // An edge naming a vertex outside the list stops either way.
  StepCompressedShell stray = flat_faces(false);
  // The shell has vertices 0 to 8. Holding it succeeds, since the compact form stores the index
  // unchecked, and the stop comes when the kernel form is asked for.
  stray.edges[3].vertices.second = 42;
  const HeldStepShell held{StepCompressedShell(stray)};
  ASSERT_TRUE(held.compact());
  EXPECT_ANY_THROW((void)held.kernel_shell());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
