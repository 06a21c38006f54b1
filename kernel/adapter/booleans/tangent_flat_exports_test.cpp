// A flat cut tangent to a turned shaft, the flat running down through the
// flange: the flange's top keeps the shaft's circle as its inner loop, and
// that circle touches the flat's edge of the outer loop at the tangent
// point. Written as it is held (the circle's vertex lying inside the flat's
// edge), another reader takes the two loops for loops that cross. Every
// written body must have loops that touch only at a vertex they share and
// no edge shorter than the declared uncertainty, read back as the body, and
// measure as the closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/import/work_items.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using api::ShapeHandle;
using core::Point3;

constexpr double kPi = std::numbers::pi;
constexpr double kWritten = 1e-6;  // the uncertainty the files declare

// The area of the disc of radius r beyond the chord at distance d from its
// centre.
double segment_area(double r, double d) {
  if (d >= r) return 0.0;
  return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
}

// The distance from p to a written edge: the segment between its vertices
// for an unbounded curve (a line), else the nearest of dense samples over
// the curve's range.
double edge_distance(const io::load::StepCompressedShell& shell, std::size_t index,
                     const Point3& p) {
  const io::load::StepCompressedEdge& edge = shell.edges.at(index);
  const auto [t0, t1] = edge.curve.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1)) {
    const Point3 a = shell.vertices.at(edge.vertices.first),
                 b = shell.vertices.at(edge.vertices.second);
    const core::Vector3 d = b - a;
    const double s = std::clamp(core::dot(p - a, d) / std::max(core::dot(d, d), 1e-300), 0.0, 1.0);
    return core::distance(p, a + d * s);
  }
  double best = std::numeric_limits<double>::infinity();
  constexpr int kSamples = 4096;
  for (int k = 0; k <= kSamples; ++k)
    best = std::min(best, core::distance(p, edge.curve.evaluate(t0 + (t1 - t0) * k / kSamples)));
  return best;
}

// The file's one shell as written: no edge between two vertices closer than
// the uncertainty, and no vertex of a face's loop within it of an edge of
// another loop of that face unless the vertex is that edge's own.
void expect_clean_written_loops(const std::string& text) {
  auto model = io::load::load_step_model(text, nullptr);
  ASSERT_TRUE(model);
  const std::vector<ShellRoot> roots = find_shell_roots(*model);
  ASSERT_EQ(roots.size(), 1u);
  const io::load::StepCompressedShell shell =
      io::load::to_compressed_shell(roots[0].shell->cfs_faces, *model).value().shell;
  for (const io::load::StepCompressedEdge& e : shell.edges) {
    if (e.vertices.first == e.vertices.second) continue;
    EXPECT_GT(
        core::distance(shell.vertices.at(e.vertices.first), shell.vertices.at(e.vertices.second)),
        kWritten);
  }
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const auto& loops = shell.faces[f].boundaries;
    for (std::size_t a = 0; a < loops.size(); ++a)
      for (std::size_t b = 0; b < loops.size(); ++b) {
        if (a == b) continue;
        for (const topology::CompressedEdgeIndex& use : loops[a])
          for (const std::size_t v : {shell.edges.at(use.index).vertices.first,
                                      shell.edges.at(use.index).vertices.second})
            for (const topology::CompressedEdgeIndex& other : loops[b]) {
              const auto& ends = shell.edges.at(other.index).vertices;
              if (v == ends.first || v == ends.second) continue;
              EXPECT_GT(edge_distance(shell, other.index, shell.vertices.at(v)), kWritten)
                  << "face " << f << ": a vertex of loop " << a << " lies on loop " << b;
            }
      }
  }
}

// A shaft turned about the y axis: radius `flange` from y = 0 to 5, radius
// `shaft` from there to 40, the profile's seam turned `turn` degrees about
// the axis; each flat side one face or four.
struct Shaft {
  double flange, shaft, turn;
  bool whole_sides;
};

ShapeHandle turned_shaft(const api::KernelOperations& ops, const Shaft& s) {
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const api::skin::Point2 p : {api::skin::Point2{s.flange, 0},
                                    {s.flange, 5},
                                    {s.shaft, 5},
                                    {s.shaft, 40},
                                    {0, 40},
                                    {0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle face = ops.sketch_profile(profile).value();
  const ShapeHandle turned =
      s.whole_sides ? ops.revolve_whole_flat_sides(face, {0, 0, 0}, {0, 1, 0}, 360).value()
                    : ops.revolve(face, {0, 0, 0}, {0, 1, 0}, 360).value();
  const double a = s.turn * kPi / 180, c = std::cos(a), n = std::sin(a);
  return ops
      .transform(turned,
                 core::Matrix4::from_cols({c, 0, -n, 0}, {0, 1, 0, 0}, {n, 0, c, 0}, {0, 0, 0, 1}))
      .value();
}

// The body is valid, measures `volume` (1e-9), and its file has clean
// loops and reads back as it (1e-6).
void expect_written_body(const api::KernelOperations& ops, const KernelResult<ShapeHandle>& body,
                         double volume) {
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_TRUE(ops.validity_check(*body).value().valid);
  EXPECT_NEAR(ops.mass_properties(*body).value().volume, volume, 1e-9 * volume);
  const auto text = ops.step_export(std::span(&*body, 1), "shaft");
  ASSERT_TRUE(text) << text.error().message;
  expect_clean_written_loops(*text);
  const std::vector<std::uint8_t> bytes(text->begin(), text->end());
  const auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->bodies.size(), 1u);
  EXPECT_TRUE(ops.validity_check(read->bodies[0].shape).value().valid);
  EXPECT_NEAR(ops.mass_properties(read->bodies[0].shape).value().volume, volume, 1e-6 * volume);
}

TEST(TangentFlatExports, LoopsTouchingAtTheTangentPointShareAVertexInTheFile) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct {
    const char* name;
    Shaft shaft;
    double flat;  // the cut keeps x <= flat
  } cases[] = {
      {"the flat tangent to the shaft, the seam at the tangent point", {20, 10, 0, true}, 10},
      {"the seam a quarter turn away", {20, 10, 90, true}, 10},
      {"the seam 37 degrees away", {20, 10, 37, true}, 10},
      {"the seam opposite", {20, 10, 180, true}, 10},
      {"a slimmer shaft, a narrower flange", {15, 6, 0, true}, 6},
      {"four quarters on each flat side", {20, 10, 0, false}, 10},
      {"a flat clear of the shaft", {20, 10, 0, true}, 10.5},
      {"a flat into the shaft", {20, 10, 0, true}, 9.5},
  };
  for (const auto& c : cases) {
    const ShapeHandle shaft = turned_shaft(ops, c.shaft);
    const double whole =
        kPi * (c.shaft.flange * c.shaft.flange * 5 + c.shaft.shaft * c.shaft.shaft * 35);
    const double kept =
        whole - segment_area(c.shaft.flange, c.flat) * 5 - segment_area(c.shaft.shaft, c.flat) * 35;
    // The cut by the box beyond the flat and the intersection with the box
    // before it are the same body.
    const ShapeHandle beyond = ops.box({c.flat, -1, -30}, {c.flat + 20, 41, 30}).value();
    const ShapeHandle before = ops.box({c.flat - 60, -1, -30}, {c.flat, 41, 30}).value();
    for (const BooleanKind kind : {BooleanKind::Cut, BooleanKind::Intersect}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(api::boolean_label(kind)));
      expect_written_body(ops,
                          kind == BooleanKind::Cut ? ops.boolean(shaft, beyond, kind)
                                                   : ops.boolean(before, shaft, kind),
                          kept);
    }
  }
}

// The same flat cut only through the flange, its top flush with the
// flange's: the box's side touches the shaft at the point where the shaft
// leaves the flange. The pipeline cannot sew the flange's top there;
// stretching the box up past the flange adds only room beside the shaft,
// which its side merely touches, so the cut is the longer box's. Where the
// flat runs into the shaft (9.5), the shaft reaches into that room and the
// cut is left to the pipeline, which builds it.
TEST(TangentFlatExports, AFlangeCutFlushWithItsTopAndTangentToTheShaftBuilds) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct {
    const char* name;
    Shaft shaft;
    double flat;
  } cases[] = {
      {"the seam at the tangent point", {20, 10, 0, true}, 10},
      {"the seam a quarter turn away", {20, 10, 90, true}, 10},
      {"the seam 37 degrees away", {20, 10, 37, true}, 10},
      {"a slimmer shaft, a narrower flange", {15, 6, 0, true}, 6},
      {"four quarters on each flat side", {20, 10, 0, false}, 10},
      {"a flat into the shaft", {20, 10, 0, true}, 9.5},
      {"a flat clear of the shaft", {20, 10, 0, true}, 10.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle shaft = turned_shaft(ops, c.shaft);
    const double whole =
        kPi * (c.shaft.flange * c.shaft.flange * 5 + c.shaft.shaft * c.shaft.shaft * 35);
    const ShapeHandle box = ops.box({c.flat, -1, -30}, {c.flat + 20, 5, 30}).value();
    expect_written_body(ops, ops.boolean(shaft, box, BooleanKind::Cut),
                        whole - segment_area(c.shaft.flange, c.flat) * 5);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
