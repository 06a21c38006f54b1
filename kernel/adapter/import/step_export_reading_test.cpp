// Exported files measured the way a reader that ignores our parameter curves
// takes them: each edge is its 3-D curve as written (an intersection curve's
// leader, a surface curve's space curve), each face its surface as written,
// trimmed by those curves. Such a reader rebuilds a face's bounds on the
// surface from the edge curves, so an edge drawn off its faces (a polyline
// round end, chords leading a crossing) trims every face along it wrongly,
// and the file's declared uncertainty, which the reader merges points by,
// grows with it. Every edge must lie on both its faces within the 1e-6 the
// file declares, and where the faces allow a measure from their written
// loops alone (planes and spheres; upright curved faces, which a vertical
// field does not cross) the volume must be the body's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/import/cavities.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace sg = geometry::step_geometry;
using api::KernelOperations;
using api::ShapeHandle;
using core::Point3;
using core::Vector3;

constexpr double kPi = std::numbers::pi;

core::Matrix4 about_x(double degrees) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  return core::Matrix4::from_cols({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}
core::Matrix4 about_y(double degrees) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  return core::Matrix4::from_cols({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

api::skin::PlanarProfile xz_profile(api::skin::ProfileLoop outer) {
  api::skin::PlanarProfile p;
  p.plane.origin = {0, 0, 0};
  p.plane.x_axis = {1, 0, 0};
  p.plane.y_axis = {0, 0, 1};
  p.plane.normal = {0, -1, 0};
  p.outer = std::move(outer);
  return p;
}

ShapeHandle ring(const KernelOperations& ops) {
  return ops
      .revolve(ops.sketch_profile(xz_profile(api::skin::CircleLoop{{10, 0}, 3})).value(), {0, 0, 0},
               {0, 0, 1}, 360)
      .value();
}

ShapeHandle meet(const KernelOperations& ops, const ShapeHandle& a, const ShapeHandle& b) {
  return ops.boolean(a, b, api::BooleanKind::Intersect).value();
}

// A block with its upright edges rounded, and shelled open at the top when
// `wall` is positive.
ShapeHandle rounded_block(const KernelOperations& ops, double x, double y, double z, double r,
                          double wall) {
  const ShapeHandle block = ops.box({-x / 2, -y / 2, 0}, {x / 2, y / 2, z}).value();
  std::vector<std::uint32_t> upright;
  for (const api::ListedEdge& e : ops.edge_listing(block).value())
    if (e.start.x == e.end.x && e.start.y == e.end.y) upright.push_back(e.index);
  const ShapeHandle rounded = ops.fillet(block, upright, r, api::EdgeBlend::Fillet).value();
  if (!(wall > 0)) return rounded;
  std::vector<std::uint32_t> top;
  for (const api::ListedFace& f : ops.face_listing(rounded).value())
    if (f.planar && f.normal && f.normal->z > 0.5) top.push_back(f.index);
  return ops.shell(rounded, wall, top).value();
}

// How a row's volume is taken from the file.
enum class Measure : std::uint8_t {
  None,
  // Every curved face stands upright (its normals horizontal): the flat
  // faces' written loops alone give the volume.
  Upright,
  // Every face a plane or a sphere, measured from its written loops alone.
  PlanesAndSpheres,
};

struct Exported {
  const char* name;
  std::function<ShapeHandle(const KernelOperations&)> make;
  Measure measure = Measure::None;
  // The closed form of its volume (0: the body's own measure), and how
  // closely the file gives it, relative.
  double volume = 0;
  double within = 1e-9;
};

// The balls cut at a corner keep their vertices up to 2.2e-7 off the
// sphere (a few 1e-9 of its radius), which a measure from the loops
// alone inherits.
constexpr double kCornerWithin = 1e-8;

const Exported kBodies[] = {
    {"ball r 50 cut by x 10, y 15, z 20",
     [](const KernelOperations& ops) {
       return meet(ops, ops.sphere({0, 0, 0}, 50).value(),
                   ops.box({10, 15, 20}, {150, 150, 150}).value());
     },
     Measure::PlanesAndSpheres, 8679.5498720016, kCornerWithin},
    {"ball r 10 cut by x 2, y 3, z 4",
     [](const KernelOperations& ops) {
       return meet(ops, ops.sphere({0, 0, 0}, 10).value(),
                   ops.box({2, 3, 4}, {30, 30, 30}).value());
     },
     Measure::PlanesAndSpheres, 69.436398976, kCornerWithin},
    {"ball r 50 cut on two sides",
     [](const KernelOperations& ops) {
       return meet(ops, ops.sphere({0, 0, 0}, 50).value(),
                   ops.box({10, 15, -150}, {150, 150, 150}).value());
     },
     Measure::PlanesAndSpheres, 49685.3258176062},
    {"ball r 50 cut by a plane tilted 25°",
     [](const KernelOperations& ops) {
       const ShapeHandle box = ops.box({-100, -100, 10}, {100, 100, 100}).value();
       return meet(ops, ops.sphere({0, 0, 0}, 50).value(), ops.transform(box, about_x(25)).value());
     },
     Measure::PlanesAndSpheres, kPi * 40 * 40 * (3 * 50 - 40) / 3},
    {"dome r 50 bored r 5",
     [](const KernelOperations& ops) {
       const double r = 50, s = r / std::sqrt(2.0);
       const auto face = ops.sketch_profile(xz_profile(api::skin::PathLoop{
           {api::skin::LineTo{{r, 0}}, api::skin::ArcTo{{s, s}, {0, r}}}, {0, 0}}));
       const ShapeHandle dome = ops.revolve(face.value(), {0, 0, 0}, {0, 0, 1}, 360).value();
       return ops
           .boolean(dome, ops.cylinder({0, 0, -10}, {0, 0, 1}, 5, 100).value(),
                    api::BooleanKind::Cut)
           .value();
     }},
    {"box with every edge rounded 3",
     [](const KernelOperations& ops) {
       const ShapeHandle block = ops.box({0, 0, 0}, {40, 30, 20}).value();
       std::vector<std::uint32_t> edges;
       for (const api::ListedEdge& e : ops.edge_listing(block).value()) edges.push_back(e.index);
       return ops.fillet(block, edges, 3, api::EdgeBlend::Fillet).value();
     }},
    {"block 80 x 50 x 30, upright edges rounded 6",
     [](const KernelOperations& ops) { return rounded_block(ops, 80, 50, 30, 6, 0); },
     Measure::Upright},
    {"enclosure 80 x 50 x 30, rounded 6, wall 2",
     [](const KernelOperations& ops) { return rounded_block(ops, 80, 50, 30, 6, 2); },
     Measure::Upright},
    {"enclosure 24 x 18 x 12, rounded 3, wall 1",
     [](const KernelOperations& ops) { return rounded_block(ops, 24, 18, 12, 3, 1); },
     Measure::Upright},
    {"ring cut across its axis at z 1",
     [](const KernelOperations& ops) {
       return meet(ops, ring(ops), ops.box({-50, -50, 1}, {50, 50, 50}).value());
     }},
    {"ring cut along its axis at x 4",
     [](const KernelOperations& ops) {
       return meet(ops, ring(ops), ops.box({4, -50, -50}, {50, 50, 50}).value());
     }},
    {"ring cut by a plane tilted 20°",
     [](const KernelOperations& ops) {
       const ShapeHandle box = ops.box({-50, -50, 0.5}, {50, 50, 50}).value();
       return meet(ops, ring(ops), ops.transform(box, about_x(20)).value());
     }},
    {"ring cut by a plane tilted twice",
     [](const KernelOperations& ops) {
       const ShapeHandle box = ops.box({-50, -50, -1}, {50, 50, 50}).value();
       return meet(ops, ring(ops),
                   ops.transform(ops.transform(box, about_x(35)).value(), about_y(15)).value());
     }},
};

// What a reader takes for an edge: the curve alone.
const sg::Curve& space_curve(const sg::Curve& curve) {
  if (const auto* s = std::get_if<sg::SurfaceCurve>(&curve.kind))
    return space_curve(s->curve_3d.get());
  if (const auto* i = std::get_if<sg::IntersectionCurve>(&curve.kind))
    return space_curve(i->leader.get());
  return curve;
}

// The largest distance of the curve from the surface at 200 points, each
// searched from the foot of the one before.
double curve_distance(const sg::Curve& curve, const sg::Surface& surface) {
  constexpr int kSamples = 200;
  const auto [t0, t1] = curve.parameter_range();
  // A sphere's foot points are found in closed form: a written edge may run
  // through its pole, where the parameters have no foot.
  const auto* elementary = std::get_if<sg::ElementarySurface>(&surface.kind);
  if (const auto* sphere =
          elementary ? std::get_if<sg::SphereSurface>(&elementary->kind) : nullptr) {
    const Point3 centre = core::transform_point(sphere->transform, sphere->entity.center);
    const double radius =
        sphere->entity.radius * core::magnitude(sphere->transform.cols[0].truncate());
    double worst = 0;
    for (int k = 0; k <= kSamples; ++k)
      worst = std::max(
          worst,
          std::abs(core::distance(curve.evaluate(t0 + (t1 - t0) * k / kSamples), centre) - radius));
    return worst;
  }
  std::optional<core::Point2> hint;
  double worst = 0;
  for (int k = 0; k <= kSamples; ++k) {
    const Point3 p = curve.evaluate(t0 + (t1 - t0) * k / kSamples);
    auto uv = geometry::step_geometry::nearest_parameter(surface, p, hint, 100);
    if (!uv) uv = geometry::step_geometry::nearest_parameter(surface, p, std::nullopt, 100);
    if (!uv) {
      ADD_FAILURE() << "no foot point of (" << p.x << ", " << p.y << ", " << p.z << ") on "
                    << ::testing::PrintToString(surface.kind.index());
      return INFINITY;
    }
    hint = uv;
    // A reader takes a patch as bounded by its knots: a foot point past
    // them is the patch's border, not its continuation.
    if (std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
        std::holds_alternative<geometry::NurbsSurface>(surface.kind)) {
      const auto [u, v] = surface.parameter_range();
      uv->x = std::clamp(uv->x, u.first.value, u.second.value);
      uv->y = std::clamp(uv->y, v.first.value, v.second.value);
    }
    worst = std::max(worst, core::distance(surface.evaluate(uv->x, uv->y), p));
  }
  return worst;
}

// ∫ f(t) dt over the curve's range (Gauss–Legendre, 5 points on 64 panels).
template <class F>
double along(const sg::Curve& c, F f) {
  static const double x5[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                               0.9061798459386640};
  static const double w5[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                               0.4786286704993665, 0.2369268850561891};
  const auto [t0, t1] = c.parameter_range();
  const double h = (t1 - t0) / 64;
  double sum = 0;
  for (int panel = 0; panel < 64; ++panel)
    for (int k = 0; k < 5; ++k) sum += 0.5 * h * w5[k] * f(t0 + h * (panel + 0.5 + 0.5 * x5[k]));
  return sum;
}

// A loop's vector area ½∮ p × dp along the written curves in its order.
Vector3 vector_area(const io::load::StepCompressedShell& shell,
                    const std::vector<topology::CompressedEdgeIndex>& wire) {
  Vector3 area(0, 0, 0);
  for (const topology::CompressedEdgeIndex& use : wire) {
    const sg::Curve& c = space_curve(shell.edges.at(use.index).curve);
    Vector3 a(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
      const double part = along(c, [&](double t) {
        const Vector3 v = 0.5 * core::cross(c.evaluate(t) - Point3(0, 0, 0), c.derivative(t));
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
      });
      (axis == 0 ? a.x : axis == 1 ? a.y : a.z) = part;
    }
    area = use.orientation ? area + a : area - a;
  }
  return area;
}

const geometry::Plane* plane_of(const io::load::StepCompressedFace& face) {
  const auto* elementary = std::get_if<sg::ElementarySurface>(&face.surface.kind);
  return elementary ? std::get_if<geometry::Plane>(&elementary->kind) : nullptr;
}

const sg::SphereSurface* sphere_of(const io::load::StepCompressedFace& face) {
  const auto* elementary = std::get_if<sg::ElementarySurface>(&face.surface.kind);
  return elementary ? std::get_if<sg::SphereSurface>(&elementary->kind) : nullptr;
}

// Bounds run counter-clockwise about the surface's normal (outward on a
// sphere); a face turned against it runs them the other way.
double sense(const io::load::StepCompressedFace& face) { return face.orientation ? 1 : -1; }

// Upright curved faces carry no flux of (0, 0, z): the volume is the flat
// faces' z times their loops' signed areas.
double upright_volume(const io::load::StepCompressedShell& shell) {
  double volume = 0;
  for (const io::load::StepCompressedFace& face : shell.faces)
    if (const geometry::Plane* plane = plane_of(face))
      for (const auto& wire : face.boundaries)
        volume += sense(face) * plane->o.z * vector_area(shell, wire).z;
  return volume;
}

// V = ⅓ Σ ∫ p·n dA. On a plane p·n is constant; on a sphere of centre c
// and radius R it is c·n + R, with ∫ n dA the loops' vector area and the
// area by Gauss–Bonnet from the loops alone: R²(2π(2 − loops) − ∮ κ_g ds −
// Σ turns), κ_g ds = (C′ × C″)·N / |C′|² dt, each turn the angle between
// one edge's end tangent and the next one's start tangent about N. No
// parameters of the surface are used, so poles and seams do not matter.
double plane_and_sphere_volume(const io::load::StepCompressedShell& shell) {
  double flux = 0;
  for (const io::load::StepCompressedFace& face : shell.faces) {
    Vector3 area(0, 0, 0);
    for (const auto& wire : face.boundaries) area = area + vector_area(shell, wire);
    if (const geometry::Plane* plane = plane_of(face)) {
      const Vector3 n = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
      flux += sense(face) * core::dot(plane->o - Point3(0, 0, 0), n) * core::dot(area, n);
      continue;
    }
    const sg::SphereSurface* sphere = sphere_of(face);
    if (sphere == nullptr) {
      ADD_FAILURE() << "a face neither plane nor sphere";
      return NAN;
    }
    const Point3 centre = core::transform_point(sphere->transform, sphere->entity.center);
    const double r = sphere->entity.radius * core::magnitude(sphere->transform.cols[0].truncate());
    const auto normal = [&](const Point3& p) { return (p - centre) / r; };
    double turning = 0;
    for (const auto& wire : face.boundaries) {
      for (std::size_t k = 0; k < wire.size(); ++k) {
        const auto& use = wire[k];
        const sg::Curve& c = space_curve(shell.edges.at(use.index).curve);
        const double geodesic = along(c, [&](double t) {
          const Vector3 d1 = c.derivative(t);
          return core::dot(core::cross(d1, c.second_derivative(t)), normal(c.evaluate(t))) /
                 core::dot(d1, d1);
        });
        turning += use.orientation ? geodesic : -geodesic;
        // The turn into the next edge.
        const auto& next = wire[(k + 1) % wire.size()];
        const sg::Curve& d = space_curve(shell.edges.at(next.index).curve);
        const auto [a0, a1] = c.parameter_range();
        const auto [b0, b1] = d.parameter_range();
        const Vector3 in = use.orientation ? c.derivative(a1) : -c.derivative(a0);
        const Vector3 out = next.orientation ? d.derivative(b0) : -d.derivative(b1);
        const Point3 at = use.orientation ? c.evaluate(a1) : c.evaluate(a0);
        turning += std::atan2(core::dot(core::cross(in, out), normal(at)), core::dot(in, out));
      }
    }
    const double loops = static_cast<double>(face.boundaries.size());
    const double sphere_area = r * r * (2 * kPi * (2 - loops) - turning);
    flux += sense(face) * (core::dot(centre - Point3(0, 0, 0), area) + r * sphere_area);
  }
  return flux / 3;
}

// The one shell a written file holds, as our reader resolves it; none
// (with a failure) when the file holds no single shell.
std::optional<io::load::StepCompressedShell> written_shell(const std::string& text) {
  auto model = io::load::load_step_model(text, nullptr);
  if (!model) {
    ADD_FAILURE() << "the file does not read";
    return std::nullopt;
  }
  const std::vector<ShellRoot> roots = find_shell_roots(*model);
  if (roots.size() != 1) {
    ADD_FAILURE() << "the file holds " << roots.size() << " shells";
    return std::nullopt;
  }
  return io::load::to_compressed_shell(roots[0].shell->cfs_faces, *model).value().shell;
}

// Reads an exported file back as its one shell into `shell`, checking that
// the file declares an uncertainty of 1e-6 and that every written edge lies
// on each face it bounds within it.
void read_back_one_shell(const std::string& text, io::load::StepCompressedShell& shell) {
  const std::string key = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
  EXPECT_EQ(std::stod(text.substr(text.find(key) + key.size())), 1e-6);
  std::optional<io::load::StepCompressedShell> read = written_shell(text);
  ASSERT_TRUE(read);
  shell = std::move(*read);
  double worst = 0;
  for (const io::load::StepCompressedFace& face : shell.faces)
    for (const auto& wire : face.boundaries)
      for (const topology::CompressedEdgeIndex& use : wire)
        worst = std::max(
            worst, curve_distance(space_curve(shell.edges.at(use.index).curve), face.surface));
  EXPECT_LE(worst, 1e-6);
}

// Exports `body` as `name`, checks the file as read_back_one_shell does, and
// reads it back as one body of `volume` within 1e-6.
void expect_export_reads_back(const KernelOperations& ops, const ShapeHandle& body,
                              const char* name, double volume) {
  const auto text = ops.step_export(std::span(&body, 1), name);
  ASSERT_TRUE(text) << text.error().message;
  io::load::StepCompressedShell shell;
  ASSERT_NO_FATAL_FAILURE(read_back_one_shell(*text, shell));
  const std::vector<std::uint8_t> bytes(text->begin(), text->end());
  auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->bodies.size(), 1u);
  EXPECT_NEAR(ops.mass_properties(read->bodies[0].shape).value().volume, volume, 1e-6 * volume);
}

TEST(StepExportReading, EveryWrittenEdgeLiesOnBothItsFacesWithinTheDeclaredUncertainty) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const Exported& b : kBodies) {
    SCOPED_TRACE(b.name);
    const ShapeHandle body = b.make(ops);
    const auto text = ops.step_export(std::span(&body, 1), "part");
    ASSERT_TRUE(text) << text.error().message;
    io::load::StepCompressedShell shell;
    ASSERT_NO_FATAL_FAILURE(read_back_one_shell(*text, shell));

    if (b.measure == Measure::None) continue;
    const double volume =
        b.measure == Measure::Upright ? upright_volume(shell) : plane_and_sphere_volume(shell);
    const double expected = b.volume > 0 ? b.volume : ops.mass_properties(body).value().volume;
    EXPECT_NEAR(volume, expected, b.within * expected);
  }
}


// Tapered cups: a cone Ø 2a at z 0 to Ø 2b at z h, shelled by a wall with
// both ends open, made three ways. Every written edge must lie on its faces
// (a face written as a bounded patch that stops short of its edges leaves a
// reader a gap the size of the patch's shortfall), and the file read back
// must hold the body's volume.
struct TaperedCup {
  const char* how;
  double a, b, h, wall;
};

ShapeHandle tapered_cone(const KernelOperations& ops, const char* how, double a, double b,
                         double h) {
  const std::string kind = how;
  if (kind == "loft") {
    api::skin::PlanarProfile low, high;
    low.outer = api::skin::CircleLoop{{0, 0}, a};
    high.outer = api::skin::CircleLoop{{0, 0}, b};
    high.plane.origin = {0, 0, h};
    return ops.loft({low, high}, false, 1, 0, 1, 0, {}).value();
  }
  if (kind == "draft") {
    api::skin::PlanarProfile base;
    base.outer = api::skin::CircleLoop{{0, 0}, a};
    const double degrees = std::atan((a - b) / h) * 180 / kPi;
    return ops.extrude_profile(base, 0, h, degrees).value();
  }
  const auto face = ops.sketch_profile(xz_profile(api::skin::PathLoop{
      {api::skin::LineTo{{a, 0}}, api::skin::LineTo{{b, h}}, api::skin::LineTo{{0, h}}}, {0, 0}}));
  return ops.revolve(face.value(), {0, 0, 0}, {0, 0, 1}, 360).value();
}

TEST(StepExportReading, ShelledConesReachTheirEdgesAndReadBackAsTheBody) {
  const TaperedCup cups[] = {
      {"loft", 20, 10, 30, 2},   {"loft", 20, 10, 30, 1},    {"draft", 20, 10, 30, 2},
      {"revolve", 20, 10, 30, 2}, {"revolve", 20, 10, 30, 1}, {"loft", 12, 9, 40, 1.5},
      {"revolve", 8, 14, 25, 1},  {"draft", 30, 24, 18, 3},
  };
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const TaperedCup& c : cups) {
    SCOPED_TRACE(std::string(c.how) + " Ø" + std::to_string(2 * c.a) + " → Ø" +
                 std::to_string(2 * c.b) + " over " + std::to_string(c.h) + ", wall " +
                 std::to_string(c.wall));
    const ShapeHandle cone = tapered_cone(ops, c.how, c.a, c.b, c.h);
    std::vector<std::uint32_t> ends;
    for (const api::ListedFace& f : ops.face_listing(cone).value())
      if (f.planar) ends.push_back(f.index);
    const auto shelled = ops.shell(cone, c.wall, ends);
    ASSERT_TRUE(shelled) << shelled.error().message;
    // The cup between the cone and its inner offset, the planes z 0 and h.
    const double k = (c.b - c.a) / c.h, inset = c.wall * std::sqrt(1 + k * k);
    const double band = kPi * c.h * ((c.a * c.a + c.a * c.b + c.b * c.b) / 3 -
                                     ((c.a - inset) * (c.a - inset) + (c.a - inset) * (c.b - inset) +
                                      (c.b - inset) * (c.b - inset)) / 3);
    const double volume = ops.mass_properties(shelled.value()).value().volume;
    EXPECT_NEAR(volume, band, 1e-6 * band);

    ASSERT_NO_FATAL_FAILURE(expect_export_reads_back(ops, shelled.value(), "cup", volume));
  }
}

// Shelled rounds, chamfers and barrels, each judged by its closed form: the
// body (every face moved in closed form, no fit left) within 1e-9 of it, and
// its export, read back, within 1e-6 of the body with every written edge on
// its faces. A chamfer's flat band moves as its plane; a turned arc (a
// round's ring face along a curved edge, a barrel's side) as the concentric
// arc, written as a patch that reaches the face's edges past the moved
// arc's own ends.
constexpr double kPi2 = kPi / 2;

// The corner of a square less its quarter disc of radius r, its area and
// its centroid's distance from either leg.
double spandrel(double r) { return (1 - kPi / 4) * r * r; }
double spandrel_inset(double r) { return r * (10 - 3 * kPi) / (3 * (4 - kPi)); }
// A prism L × W × H with upright corners rounded R, and what a loop along
// its outline (a round or chamfer at its top or bottom) takes away: the
// section along the straight runs, and by Pappus around the corners.
double rounded_prism(double l, double w, double h, double r) {
  return (l * w - (4 - kPi) * r * r) * h;
}
double along_loop(double l, double w, double r, double area, double inset) {
  return (2 * (l - 2 * r) + 2 * (w - 2 * r)) * area + 4 * kPi2 * (r - inset) * area;
}
double round_loop(double l, double w, double r, double round) {
  return round > 0 ? along_loop(l, w, r, spandrel(round), spandrel_inset(round)) : 0;
}
double chamfer_loop(double l, double w, double r, double leg) {
  return leg > 0 ? along_loop(l, w, r, leg * leg / 2, leg / 3) : 0;
}

bool upright_edge(const api::ListedEdge& e) {
  return std::abs(e.start.x - e.end.x) < 1e-9 && std::abs(e.start.y - e.end.y) < 1e-9;
}
// The edges of the outline at height z (every sample there, none upright).
std::vector<std::uint32_t> outline_at(const KernelOperations& ops, const ShapeHandle& body,
                                      double z) {
  std::vector<std::uint32_t> out;
  for (const api::ListedEdge& e : ops.edge_listing(body).value())
    if (!upright_edge(e) && std::all_of(e.samples.begin(), e.samples.end(),
                                        [&](const Point3& p) { return std::abs(p.z - z) < 1e-9; }))
      out.push_back(e.index);
  return out;
}
std::vector<std::uint32_t> planes_facing(const KernelOperations& ops, const ShapeHandle& body,
                                         const Vector3& n) {
  std::vector<std::uint32_t> out;
  for (const api::ListedFace& f : ops.face_listing(body).value())
    if (f.planar && f.normal && core::dot(*f.normal, n) > 0.99) out.push_back(f.index);
  return out;
}

// A box l × w × h on z 0, its upright edges rounded r, then its bottom and
// top outlines rounded (or the top chamfered) by their sizes (0: left).
struct Enclosure {
  double l, w, h, r, bottom, top;
  bool chamfered_top = false;

  ShapeHandle make(const KernelOperations& ops) const {
    ShapeHandle b = ops.box({-l / 2, -w / 2, 0}, {l / 2, w / 2, h}).value();
    std::vector<std::uint32_t> upright;
    for (const api::ListedEdge& e : ops.edge_listing(b).value())
      if (upright_edge(e)) upright.push_back(e.index);
    b = ops.fillet(b, upright, r, api::EdgeBlend::Fillet).value();
    if (bottom > 0)
      b = ops.fillet(b, outline_at(ops, b, 0), bottom, api::EdgeBlend::Fillet).value();
    if (top > 0)
      b = ops.fillet(b, outline_at(ops, b, h), top,
                     chamfered_top ? api::EdgeBlend::Chamfer : api::EdgeBlend::Fillet)
              .value();
    return b;
  }
  double volume() const {
    return rounded_prism(l, w, h, r) - round_loop(l, w, r, bottom) -
           (chamfered_top ? chamfer_loop(l, w, r, top) : round_loop(l, w, r, top));
  }
  // The cavity of the shell of wall t open at the top (or the bottom): the
  // body moved in by t, running up to the opening. Rounds move to the
  // concentric ones, and close to sharp corners where no wider than t (the
  // ones beside the opening here are); a 45° chamfer's band moves in to the
  // band of leg c − t(2 − √2), beside the opening to c + t(√2 − 1), whose
  // moved band runs on until it meets the opening's plane.
  Enclosure cavity(double t, bool open_bottom) const {
    const auto round = [&](double x) { return x > t ? x - t : 0.0; };
    const double chamfer =
        open_bottom ? top - t * (2 - std::sqrt(2.0)) : top + t * (std::sqrt(2.0) - 1);
    return {l - 2 * t,    w - 2 * t,     h - t,
            r - t,        round(bottom), chamfered_top ? chamfer : round(top),
            chamfered_top};
  }
};

// A cup turned from a profile whose side is an arc bulging `bulge` out of
// radius r over height h (negative: a waist), the axis z.
struct Barrel {
  double r, h, bulge;

  double side() const { return bulge > 0 ? 1.0 : -1.0; }
  double radius() const { return (h * h / 4 + bulge * bulge) / (2 * std::abs(bulge)); }
  // The arc's centre's distance from the axis (negative across it).
  double centre() const { return r + bulge - side() * radius(); }
  ShapeHandle make(const KernelOperations& ops) const {
    const auto face = ops.sketch_profile(xz_profile(api::skin::PathLoop{
        {api::skin::LineTo{{r, 0}}, api::skin::ArcTo{{r + bulge, h / 2}, {r, h}},
         api::skin::LineTo{{0, h}}},
        {0, 0}}));
    return ops.revolve(face.value(), {0, 0, 0}, {0, 0, 1}, 360).value();
  }
  // The solid inside the arc of radius ρ about the same centre, z0 to z1:
  // ∫ π x(z)² dz with x = c ± √(ρ² − (z − h/2)²), in closed form.
  double inside(double rho, double z0, double z1) const {
    const double c = centre();
    const auto primitive = [&](double z) {
      const double s = z - h / 2, root = std::sqrt(rho * rho - s * s);
      const double integral = 0.5 * (s * root + rho * rho * std::asin(s / rho));
      return (c * c + rho * rho) * z - (s * s * s) / 3 + 2 * c * side() * integral;
    };
    return kPi * (primitive(z1) - primitive(z0));
  }
};

struct ShelledRow {
  const char* name;
  std::function<ShapeHandle(const KernelOperations&)> make;
  Vector3 open;   // the opening's outward normal; (0, 0, 0): a closed hollow
  double wall;    // 0: the body itself
  double volume;  // the closed form
};

// A box l × w × h with upright rounds r and both outlines rounded `loop`,
// open at +X: the body less the one moved in by t, less the prism through
// the opening (the open face's flat part, t deep).
double open_at_x(double l, double w, double h, double r, double loop, double t) {
  const Enclosure outer{l, w, h, r, loop, loop};
  const double inset = loop > t ? loop - t : 0.0;
  const Enclosure moved{l - 2 * t, w - 2 * t, h - 2 * t, r - t, inset, inset};
  return outer.volume() - moved.volume() - t * (w - 2 * r) * (h - 2 * loop);
}

std::vector<ShelledRow> shelled_rows() {
  std::vector<ShelledRow> rows;
  const auto enclosure = [&](const char* name, Enclosure e, double t, bool open_bottom = false) {
    rows.push_back({name,
                    [e](const KernelOperations& ops) { return e.make(ops); },
                    {0, 0, open_bottom ? -1.0 : 1.0},
                    t,
                    e.volume() - e.cavity(t, open_bottom).volume()});
  };
  enclosure("chamfered box, wall 2", {60, 40, 30, 8, 2, 2, true}, 2);
  enclosure("chamfered box, wall 3", {60, 40, 30, 8, 2, 2, true}, 3);
  enclosure("chamfered box 50 x 30 x 20, wall 1", {50, 30, 20, 6, 1.5, 1.5, true}, 1);
  enclosure("chamfered box, wall 2, open at the bottom", {60, 40, 30, 8, 2, 2, true}, 2, true);
  enclosure("moulded housing, wall 2", {100, 70, 35, 10, 5, 0}, 2);
  enclosure("moulded housing, wall 3", {100, 70, 35, 10, 5, 0}, 3);
  enclosure("snap cover, wall 1.5", {80, 50, 12, 8, 0, 4}, 1.5, true);
  enclosure("snap cover, wall 1", {80, 50, 12, 8, 0, 4}, 1, true);
  const auto side = [&](const char* name, double r, double loop, double t) {
    rows.push_back({name,
                    [=](const KernelOperations& ops) {
                      return Enclosure{60, 40, 30, r, loop, loop}.make(ops);
                    },
                    {1, 0, 0},
                    t,
                    open_at_x(60, 40, 30, r, loop, t)});
  };
  side("box rounded 5 and 2, open at +X, wall 1", 5, 2, 1);
  side("box rounded 6 and 3, open at +X, wall 1.5", 6, 3, 1.5);
  const auto cup = [&](const char* name, double r, double h, double rim, double t) {
    const auto ring = [](double radius, double round) {
      return spandrel(round) * 2 * kPi * (radius - spandrel_inset(round));
    };
    rows.push_back(
        {name,
         [=](const KernelOperations& ops) {
           const ShapeHandle c = ops.cylinder({0, 0, 0}, {0, 0, 1}, r, h).value();
           return ops.fillet(c, outline_at(ops, c, 0), rim, api::EdgeBlend::Fillet).value();
         },
         {0, 0, 1},
         t,
         kPi * r * r * h - ring(r, rim) -
             (kPi * (r - t) * (r - t) * (h - t) - ring(r - t, rim - t))});
  };
  cup("cup r 20 x 30, bottom rim rounded 5, wall 2", 20, 30, 5, 2);
  cup("cup r 12 x 18, bottom rim rounded 3, wall 1", 12, 18, 3, 1);
  // The inner side: the concentric arc t nearer the axis, between the
  // moved ends and the opening.
  const auto barrel = [&](const char* name, Barrel b, double t, double open = 1) {
    const double outer = b.inside(b.radius(), 0, b.h);
    const double inner = b.radius() - b.side() * t;
    rows.push_back(
        {name, [b](const KernelOperations& ops) { return b.make(ops); }, Vector3(0, 0, open), t,
         t > 0 ? outer - b.inside(inner, open < 0 ? 0 : t, open > 0 ? b.h : b.h - t) : outer});
  };
  barrel("barrel bulging 5", {15, 30, 5}, 0);
  barrel("barrel bulging 5, wall 1", {15, 30, 5}, 1);
  barrel("barrel bulging 2, wall 2", {15, 30, 2}, 2);
  barrel("barrel bulging 3 over 24 from r 10, wall 1.5", {10, 24, 3}, 1.5);
  barrel("barrel bulging 5, wall 1, open at the bottom", {15, 30, 5}, 1, -1);
  barrel("barrel bulging 5, wall 1, closed", {15, 30, 5}, 1, 0);
  barrel("waist 3 deep, wall 1.5", {15, 30, -3}, 1.5);
  return rows;
}

TEST(StepExportReading, ShelledRoundsChamfersAndBarrelsAreExactAndReadBackAsTheBody) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const ShelledRow& row : shelled_rows()) {
    SCOPED_TRACE(row.name);
    ShapeHandle body = row.make(ops);
    if (row.wall > 0) {
      const std::vector<std::uint32_t> open = core::magnitude(row.open) > 0
                                                  ? planes_facing(ops, body, row.open)
                                                  : std::vector<std::uint32_t>{};
      auto shelled = ops.shell_with_fit(body, row.wall, open);
      ASSERT_TRUE(shelled) << shelled.error().message;
      EXPECT_EQ(shelled->fit_deviation, 0.0);
      body = shelled->body;
    }
    const double volume = ops.mass_properties(body).value().volume;
    EXPECT_NEAR(volume, row.volume, 1e-9 * row.volume);

    ASSERT_NO_FATAL_FAILURE(expect_export_reads_back(ops, body, "part", volume));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// Smooth lofts through three or four sections, whole or shelled open at the
// top. A loft between straight sides has faces linear across and curved
// along the loft, which look like a cylinder through three points of their
// rail but lie far off it; a shelled loft's faces and rails are fitted
// apart, and a rail strays from its faces between the points it was fitted
// through. The file must declare an uncertainty that bounds every written
// edge's distance from its faces, and no more than the fit's (a few 1e-6);
// read back, and measured from the file alone, it must be the body within
// 1e-6.

// Gauss–Legendre on [−1, 1], 5 points: exact to degree 9, which holds the
// flux integrand of a bicubic patch along either parameter.
constexpr double kGaussAt[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                0.9061798459386640};
constexpr double kGaussWeight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                    0.4786286704993665, 0.2369268850561891};

// The distinct knots of a spline, or none for another kind.
std::vector<double> distinct(const geometry::KnotVec& knots) {
  std::vector<double> out;
  for (const double k : knots.as_slice())
    if (out.empty() || k > out.back()) out.push_back(k);
  return out;
}
std::vector<double> surface_knots(const sg::Surface& s, bool u) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&s.kind))
    return distinct(u ? b->u_knot_vec() : b->v_knot_vec());
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind))
    return distinct(u ? n->u_knot_vec() : n->v_knot_vec());
  return {};
}
std::vector<double> curve_knots(const sg::Curve& c) {
  if (const auto* b = std::get_if<geometry::BsplineCurve<Point3>>(&c.kind))
    return distinct(b->knot_vec());
  if (const auto* n = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind))
    return distinct(n->knot_vec());
  return {};
}

// What a reader that trims each face by its edges' 3-D curves sees of the
// face: the edges projected onto its surface as written (a foot point at
// every quadrature point, searched from the one before), and over the
// region they bound in the surface's parameters the flux of p/3,
//   ∫∫ g du dv,  g = S·(S_u × S_v)/3,
// by Green's theorem ∮ G dv with G = ∫ g du from the range's start along u
// (or −∮ H du with H = ∫ g dv, along whichever parameter has fewer knot
// spans), integrated piece by piece between the knots. The loops as read
// run counter-clockwise about the surface's normal S_u × S_v (a face used
// against it has them reversed), so `uv_area`, ∮ u dv, must be positive
// where the written loops turn as the face's sense says, and the face's
// flux is its sense times that of the surface.
struct FaceFlux {
  double flux = 0;
  double uv_area = 0;
};

FaceFlux face_flux(const io::load::StepCompressedShell& shell,
                   const io::load::StepCompressedFace& face) {
  const sg::Surface& s = face.surface;
  const std::vector<double> u_knots = surface_knots(s, true), v_knots = surface_knots(s, false);
  const bool along_u = u_knots.size() <= v_knots.size();
  const std::vector<double>& knots = along_u ? u_knots : v_knots;
  const double base = knots.empty() ? 0.0 : knots.front();
  const auto g = [&](double u, double v) {
    return core::dot(s.evaluate(u, v) - Point3(0, 0, 0),
                     core::cross(s.u_derivative(u, v), s.v_derivative(u, v))) /
           3;
  };
  // ∫ g from `base` to x along the chosen parameter, the other held at y.
  const auto primitive = [&](double x, double y) {
    std::vector<double> ends{base};
    for (const double k : knots)
      if ((k > base && k < x) || (k < base && k > x)) ends.push_back(k);
    ends.push_back(x);
    std::sort(ends.begin(), ends.end());
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
      const double h = ends[i + 1] - ends[i];
      for (int k = 0; k < 5; ++k) {
        const double at = ends[i] + h * (0.5 + 0.5 * kGaussAt[k]);
        sum += 0.5 * h * kGaussWeight[k] * (along_u ? g(at, y) : g(y, at));
      }
    }
    return x >= base ? sum : -sum;
  };
  // A reader takes a patch as bounded by its knots: a foot past them (a
  // run off along the patch's continuation) is searched again.
  const bool patch = std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind) ||
                     std::holds_alternative<geometry::NurbsSurface>(s.kind);
  const auto [u_range, v_range] = s.parameter_range();
  const auto inside = [&](const core::Point2& uv) {
    if (!patch) return true;
    const auto within = [](double x, const auto& range) {
      const double slack = 1e-9 * (1 + std::abs(range.second.value - range.first.value));
      return !range.first.is_bounded() ||
             (x >= range.first.value - slack && x <= range.second.value + slack);
    };
    return within(uv.x, u_range) && within(uv.y, v_range);
  };
  FaceFlux out;
  for (const auto& wire : face.boundaries)
    for (const topology::CompressedEdgeIndex& use : wire) {
      // Each edge searched afresh from its start: the foot at the end of
      // the one before lies at its far end where it is used reversed.
      std::optional<core::Point2> hint;
      const sg::Curve& c = space_curve(shell.edges.at(use.index).curve);
      const auto [t0, t1] = c.parameter_range();
      std::vector<double> ends = curve_knots(c);
      if (ends.size() < 2) {
        ends.clear();
        for (int k = 0; k <= 64; ++k) ends.push_back(t0 + (t1 - t0) * k / 64);
      }
      const double sign = use.orientation ? 1 : -1;
      for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        const double a = std::max(ends[i], t0), b = std::min(ends[i + 1], t1);
        if (!(b > a)) continue;
        for (int k = 0; k < 5; ++k) {
          const double t = a + (b - a) * (0.5 + 0.5 * kGaussAt[k]);
          const double w = sign * 0.5 * (b - a) * kGaussWeight[k];
          const Point3 p = c.evaluate(t);
          auto uv = sg::nearest_parameter(s, p, hint, 100);
          if (!uv || !inside(*uv)) uv = sg::nearest_parameter(s, p, std::nullopt, 100);
          if (!uv || !inside(*uv)) {
            ADD_FAILURE() << "no foot point of (" << p.x << ", " << p.y << ", " << p.z << ")";
            return out;
          }
          hint = uv;
          // The p-curve's tangent: C′ split along S_u and S_v.
          const Vector3 su = s.u_derivative(uv->x, uv->y), sv = s.v_derivative(uv->x, uv->y);
          const Vector3 d = c.derivative(t);
          const double e = core::dot(su, su), f = core::dot(su, sv), h = core::dot(sv, sv);
          const double det = e * h - f * f;
          const double du = (h * core::dot(su, d) - f * core::dot(sv, d)) / det;
          const double dv = (e * core::dot(sv, d) - f * core::dot(su, d)) / det;
          out.flux += w * (along_u ? primitive(uv->x, uv->y) * dv : -primitive(uv->y, uv->x) * du);
          out.uv_area += w * uv->x * dv;
        }
      }
    }
  return out;
}

struct Loft {
  const char* name;
  std::vector<std::array<double, 2>> sizes;  // per section: width and depth, or a radius and 0
  double apart;
  double wall;  // 0: the loft itself
};

const Loft kLofts[] = {
    {"squares 40, 36, 30", {{40, 40}, {36, 36}, {30, 30}}, 30, 0},
    {"squares 40, 36, 30, wall 1", {{40, 40}, {36, 36}, {30, 30}}, 30, 1},
    {"squares 40, 36, 30, wall 2", {{40, 40}, {36, 36}, {30, 30}}, 30, 2},
    {"squares 40, 36, 30, wall 3", {{40, 40}, {36, 36}, {30, 30}}, 30, 3},
    {"rectangles 40 x 24 to 28 x 16", {{40, 24}, {34, 20}, {28, 16}}, 25, 0},
    {"rectangles, wall 2", {{40, 24}, {34, 20}, {28, 16}}, 25, 2},
    {"squares widening again", {{30, 30}, {40, 40}, {34, 34}, {44, 44}}, 20, 0},
    {"squares widening again, wall 2", {{30, 30}, {40, 40}, {34, 34}, {44, 44}}, 20, 2},
    {"circles 20, 18, 15", {{20, 0}, {18, 0}, {15, 0}}, 30, 0},
    {"circles 20, 18, 15, wall 1", {{20, 0}, {18, 0}, {15, 0}}, 30, 1},
    {"circles 20, 18, 15, wall 2", {{20, 0}, {18, 0}, {15, 0}}, 30, 2},
    {"circles 20, 18, 15, wall 3", {{20, 0}, {18, 0}, {15, 0}}, 30, 3},
    {"circles widening again", {{15, 0}, {20, 0}, {17, 0}, {22, 0}}, 20, 0},
    {"circles widening again, wall 2", {{15, 0}, {20, 0}, {17, 0}, {22, 0}}, 20, 2},
};

// The smooth loft through `l`'s sections, each centred on the z axis.
ShapeHandle smooth_loft(const KernelOperations& ops, const Loft& l) {
  std::vector<api::skin::PlanarProfile> sections;
  for (std::size_t i = 0; i < l.sizes.size(); ++i) {
    api::skin::PlanarProfile p;
    p.plane.origin = {0, 0, l.apart * static_cast<double>(i)};
    const double w = l.sizes[i][0] / 2, d = l.sizes[i][1] / 2;
    if (d == 0)
      p.outer = api::skin::CircleLoop{{0, 0}, l.sizes[i][0]};
    else
      p.outer = api::skin::PathLoop{
          {api::skin::LineTo{{w, -d}}, api::skin::LineTo{{w, d}}, api::skin::LineTo{{-w, d}}},
          {-w, -d}};
    sections.push_back(p);
  }
  return ops.loft(sections, false, 0, 0, 0, 0, {}).value();
}

// A shelled loft's inner walls are fitted surfaces that run on past their
// faces (3.9 % and 5.3 % of the faces' parameter box in its first rows); a
// reader finds each face on its surface from the edges alone, so the file
// writes each spline face's surface cut down to the face: no further past
// its edges than the 2 % margin, except along a direction in which it closes.
TEST(StepExportReading, ShelledLoftsWriteTheirWallsCutDownToTheirFaces) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const Loft& l : kLofts) {
    if (!(l.wall > 0)) continue;
    SCOPED_TRACE(l.name);
    const ShapeHandle loft = smooth_loft(ops, l);
    std::vector<std::uint32_t> top;
    for (const api::ListedFace& f : ops.face_listing(loft).value())
      if (f.planar && f.normal && f.normal->z > 0.99) top.push_back(f.index);
    const ShapeHandle body = ops.shell_with_fit(loft, l.wall, top).value().body;
    const auto text = ops.step_export(std::span(&body, 1), "loft");
    ASSERT_TRUE(text) << text.error().message;
    const std::optional<io::load::StepCompressedShell> written = written_shell(*text);
    ASSERT_TRUE(written);
    const io::load::StepCompressedShell& shell = *written;
    for (std::size_t f = 0; f < shell.faces.size(); ++f) {
      const sg::Surface& s = shell.faces[f].surface;
      if (!std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind) &&
          !std::holds_alternative<geometry::NurbsSurface>(s.kind))
        continue;
      SCOPED_TRACE("face " + std::to_string(f));
      double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
      for (const auto& wire : shell.faces[f].boundaries)
        for (const topology::CompressedEdgeIndex& use : wire) {
          const sg::Curve& c = space_curve(shell.edges.at(use.index).curve);
          const auto [t0, t1] = c.parameter_range();
          for (int k = 0; k <= 32; ++k) {
            const auto uv =
                sg::nearest_parameter(s, c.evaluate(t0 + (t1 - t0) * k / 32), std::nullopt, 100);
            ASSERT_TRUE(uv.has_value());
            u0 = std::min(u0, uv->x), u1 = std::max(u1, uv->x);
            v0 = std::min(v0, uv->y), v1 = std::max(v1, uv->y);
          }
        }
      const auto [u, v] = s.parameter_range();
      const auto closes = [&](bool along_u) {
        for (int k = 0; k <= 8; ++k) {
          const double t = k / 8.0;
          const Point3 a = along_u ? s.evaluate(u.first.value, v0 + (v1 - v0) * t)
                                   : s.evaluate(u0 + (u1 - u0) * t, v.first.value);
          const Point3 b = along_u ? s.evaluate(u.second.value, v0 + (v1 - v0) * t)
                                   : s.evaluate(u0 + (u1 - u0) * t, v.second.value);
          if (core::distance(a, b) > 1e-6) return false;
        }
        return true;
      };
      constexpr double kReach = 0.021;  // the margin, and the feet's scatter
      if (!closes(true)) {
        EXPECT_LE(u0 - u.first.value, kReach * (u1 - u0));
        EXPECT_LE(u.second.value - u1, kReach * (u1 - u0));
      }
      if (!closes(false)) {
        EXPECT_LE(v0 - v.first.value, kReach * (v1 - v0));
        EXPECT_LE(v.second.value - v1, kReach * (v1 - v0));
      }
    }
  }
}

TEST(StepExportReading, SmoothLoftsDeclareTheirFitsUncertaintyAndReadBackAsTheBody) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const Loft& l : kLofts) {
    SCOPED_TRACE(l.name);
    ShapeHandle body = smooth_loft(ops, l);
    double fit = 0;  // how far the shell's moved faces may lie from their offsets
    if (l.wall > 0) {
      std::vector<std::uint32_t> top;
      for (const api::ListedFace& f : ops.face_listing(body).value())
        if (f.planar && f.normal && f.normal->z > 0.99) top.push_back(f.index);
      ASSERT_EQ(top.size(), 1u);
      auto shelled = ops.shell_with_fit(body, l.wall, top);
      ASSERT_TRUE(shelled) << shelled.error().message;
      fit = shelled->fit_deviation;
      body = shelled->body;
    }
    const double volume = ops.mass_properties(body).value().volume;
    const auto text = ops.step_export(std::span(&body, 1), "loft");
    ASSERT_TRUE(text) << text.error().message;
    const std::string key = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
    const double declared = std::stod(text->substr(text->find(key) + key.size()));
    // An edge and a face each fitted within `fit` of the true offsets lie
    // within twice that of each other; the file rounds up to two digits.
    EXPECT_GE(declared, 1e-6);
    EXPECT_LE(declared, std::max(1e-6, 2.2 * fit));

    // The file alone: every edge within the declared uncertainty of each
    // face it bounds, every face's loops turning as its sense says, and the
    // volume they bound the body's.
    const std::optional<io::load::StepCompressedShell> written = written_shell(*text);
    ASSERT_TRUE(written);
    const io::load::StepCompressedShell& shell = *written;
    double flux = 0;
    for (std::size_t f = 0; f < shell.faces.size(); ++f) {
      SCOPED_TRACE("face " + std::to_string(f));
      const io::load::StepCompressedFace& face = shell.faces[f];
      double worst = 0;
      for (const auto& wire : face.boundaries)
        for (const topology::CompressedEdgeIndex& use : wire)
          worst = std::max(
              worst, curve_distance(space_curve(shell.edges.at(use.index).curve), face.surface));
      EXPECT_LE(worst, declared);
      const FaceFlux measured = face_flux(shell, face);
      EXPECT_GT(measured.uv_area, 0);
      flux += sense(face) * measured.flux;
    }
    EXPECT_NEAR(flux, volume, 1e-6 * volume);

    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    EXPECT_NEAR(ops.mass_properties(read->bodies[0].shape).value().volume, volume, 1e-6 * volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// Faces the kernel builds as rational splines that are, exactly, cylinders,
// cones, spheres or tori (a swept circle, a rolled or turned arc) reach
// another system as the analytic entity with its radius and axis, not as a
// free-form patch. Each row counts the surface entities of its file, reads
// it back through the direct entry as the body (same faces, same volume),
// and checks that every written edge lies on its faces; rows whose curved
// faces all stand upright are measured from the file's flat loops too.

// The instances of `entity` in the file ("PLANE(" counts planes, the
// rational complex instance is counted by its B_SPLINE_SURFACE( part).
int instances(const std::string& text, const std::string& entity) {
  int n = 0;
  for (std::size_t at = text.find(entity); at != std::string::npos;
       at = text.find(entity, at + 1)) {
    const bool whole =
        at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
    // "B_SPLINE_SURFACE" must not count "B_SPLINE_SURFACE_WITH_KNOTS".
    const std::size_t end = at + entity.size();
    if (whole && end < text.size() && text[end] == '(') ++n;
  }
  return n;
}

ShapeHandle cut(const KernelOperations& ops, const ShapeHandle& a, const ShapeHandle& b) {
  return ops.boolean(a, b, api::BooleanKind::Cut).value();
}

// A box from `at` of size (x, y, z), drilled from the top by holes of radius
// r through (depth 0) or `depth` deep, one at each centre.
ShapeHandle drilled(const KernelOperations& ops, const Point3& at, const Vector3& size, double r,
                    const std::vector<std::array<double, 2>>& centres, double depth = 0) {
  ShapeHandle body = ops.box(at, at + size).value();
  for (const auto& c : centres) {
    const double bottom = depth > 0 ? size.z - depth : -1;
    const double length = depth > 0 ? depth + 1 : size.z + 2;
    body = cut(ops, body,
               ops.cylinder(at + Vector3(c[0], c[1], bottom), {0, 0, 1}, r, length).value());
  }
  return body;
}

ShapeHandle moved(const KernelOperations& ops, const ShapeHandle& body, const core::Matrix4& m) {
  return ops.transform(body, m).value();
}

struct AnalyticRow {
  const char* name;
  std::function<ShapeHandle(const KernelOperations&)> make;
  int cylinders, cones, spheres, tori;
  bool upright = false;  // every curved face upright: measured from the flat loops too
};

const AnalyticRow kAnalyticRows[] = {
    {"through hole d 8 in a box 60 x 40 x 20",
     [](const KernelOperations& ops) {
       return drilled(ops, {0, 0, 0}, {60, 40, 20}, 4, {{30, 20}});
     },
     4, 0, 0, 0, true},
    {"4 holes d 6.6 of a pattern",
     [](const KernelOperations& ops) {
       return drilled(ops, {0, 0, 0}, {60, 40, 10}, 3.3, {{10, 10}, {50, 10}, {10, 30}, {50, 30}});
     },
     16, 0, 0, 0, true},
    {"blind hole d 10, 12 deep, off the origin",
     [](const KernelOperations& ops) {
       return drilled(ops, {1000, -500, 250}, {40, 40, 20}, 5, {{20, 20}}, 12);
     },
     4, 0, 0, 0, true},
    {"counterbore d 11 x 6 over d 6.6",
     [](const KernelOperations& ops) {
       const ShapeHandle plate = drilled(ops, {0, 0, 0}, {40, 40, 15}, 3.3, {{20, 20}});
       return cut(ops, plate, ops.cylinder({20, 20, 9}, {0, 0, 1}, 5.5, 7).value());
     },
     8, 0, 0, 0, true},
    {"through hole tilted 25 and 15 degrees",
     [](const KernelOperations& ops) {
       const ShapeHandle plate = drilled(ops, {0, 0, 0}, {60, 40, 20}, 4, {{30, 20}});
       return moved(ops, moved(ops, plate, about_x(25)), about_y(15));
     },
     4, 0, 0, 0},
    {"inch plate 2.5 x 1.5 x 0.75 drilled d 0.25",
     [](const KernelOperations& ops) {
       return drilled(ops, {0, 0, 0}, {63.5, 38.1, 19.05}, 3.175, {{31.75, 19.05}});
     },
     4, 0, 0, 0, true},
    {"cylinder r 10 h 10",
     [](const KernelOperations& ops) {
       return ops.cylinder({0, 0, 0}, {0, 0, 1}, 10, 10).value();
     },
     4, 0, 0, 0, true},
    {"circle r 4 extruded 10 off the origin, tilted",
     [](const KernelOperations& ops) {
       api::skin::PlanarProfile p;
       p.plane.origin = {120, -40, 3};
       p.outer = api::skin::CircleLoop{{1, 1}, 4};
       return moved(ops, ops.extrude_profile(p, 0, 10, 0).value(), about_x(30));
     },
     4, 0, 0, 0},
    {"slot 20 x 8 cut through a plate",
     [](const KernelOperations& ops) {
       api::skin::PlanarProfile slot;
       slot.plane.origin = {0, 0, -1};
       slot.outer =
           api::skin::PathLoop{{api::skin::LineTo{{6, -4}}, api::skin::ArcTo{{10, 0}, {6, 4}},
                                api::skin::LineTo{{-6, 4}}, api::skin::ArcTo{{-10, 0}, {-6, -4}}},
                               {-6, -4}};
       return cut(ops, ops.box({-30, -20, 0}, {30, 20, 10}).value(),
                  ops.extrude_profile(slot, 0, 12, 0).value());
     },
     2, 0, 0, 0, true},
    {"circle r 15 extruded 20 with a draft of 10 degrees",
     [](const KernelOperations& ops) {
       api::skin::PlanarProfile base;
       base.outer = api::skin::CircleLoop{{0, 0}, 15};
       return ops.extrude_profile(base, 0, 20, 10).value();
     },
     0, 4, 0, 0},
    {"block 40 x 30 x 20, uprights rounded 5",
     [](const KernelOperations& ops) { return rounded_block(ops, 40, 30, 20, 5, 0); }, 4, 0, 0, 0,
     true},
    {"cylinder r 20 h 30, rim rounded 4",
     [](const KernelOperations& ops) {
       const ShapeHandle c = ops.cylinder({0, 0, 0}, {0, 0, 1}, 20, 30).value();
       return ops.fillet(c, outline_at(ops, c, 30), 4, api::EdgeBlend::Fillet).value();
     },
     4, 0, 0, 4},
    {"boss r 6 on a plate, root rounded 2",
     [](const KernelOperations& ops) {
       const ShapeHandle plate = ops.box({-20, -20, 0}, {20, 20, 5}).value();
       const ShapeHandle boss =
           ops.boolean(plate, ops.cylinder({0, 0, 5}, {0, 0, 1}, 6, 10).value(),
                       api::BooleanKind::Union)
               .value();
       std::vector<std::uint32_t> root;
       for (const api::ListedEdge& e : ops.edge_listing(boss).value())
         if (std::abs(e.start.z - 5) < 1e-9 && std::abs(e.end.z - 5) < 1e-9 &&
             std::abs(std::hypot(e.start.x, e.start.y) - 6) < 1e-6)
           root.push_back(e.index);
       return ops.fillet(boss, root, 2, api::EdgeBlend::Fillet).value();
     },
     4, 0, 0, 4},
    {"turned cup, bottom arc r 2",
     [](const KernelOperations& ops) {
       const double s = std::sqrt(2.0);
       const auto face = ops.sketch_profile(xz_profile(api::skin::PathLoop{
           {api::skin::LineTo{{5, 0}}, api::skin::LineTo{{5, 4}},
            api::skin::ArcTo{{3 + s, 4 + s}, {3, 6}}, api::skin::LineTo{{0, 6}}},
           {0, 0}}));
       return ops.revolve(face.value(), {0, 0, 0}, {0, 0, 1}, 360).value();
     },
     4, 0, 0, 4},
    {"turned dome r 50",
     [](const KernelOperations& ops) {
       const double r = 50, s = r / std::sqrt(2.0);
       const auto face = ops.sketch_profile(xz_profile(api::skin::PathLoop{
           {api::skin::LineTo{{r, 0}}, api::skin::ArcTo{{s, s}, {0, r}}}, {0, 0}}));
       return ops.revolve(face.value(), {0, 0, 0}, {0, 0, 1}, 360).value();
     },
     0, 0, 4, 0},
};

TEST(StepExportReading, SplineFacesThatAreCylindersConesSpheresOrToriAreWrittenAsThem) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const AnalyticRow& row : kAnalyticRows) {
    SCOPED_TRACE(row.name);
    const ShapeHandle body = row.make(ops);
    const auto text = ops.step_export(std::span(&body, 1), "part");
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(instances(*text, "B_SPLINE_SURFACE"), 0);
    EXPECT_EQ(instances(*text, "B_SPLINE_SURFACE_WITH_KNOTS"), 0);
    EXPECT_EQ(instances(*text, "CYLINDRICAL_SURFACE"), row.cylinders);
    EXPECT_EQ(instances(*text, "CONICAL_SURFACE"), row.cones);
    EXPECT_EQ(instances(*text, "SPHERICAL_SURFACE"), row.spheres);
    EXPECT_EQ(instances(*text, "TOROIDAL_SURFACE"), row.tori);

    io::load::StepCompressedShell shell;
    ASSERT_NO_FATAL_FAILURE(read_back_one_shell(*text, shell));
    const double volume = ops.mass_properties(body).value().volume;
    if (row.upright) {
      EXPECT_NEAR(upright_volume(shell), volume, 1e-9 * volume);
    }
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    const ShapeHandle back = read->bodies[0].shape;
    EXPECT_EQ(ops.face_listing(back).value().size(),
              static_cast<std::size_t>(instances(*text, "ADVANCED_FACE")));
    EXPECT_NEAR(ops.mass_properties(back).value().volume, volume, 1e-9 * volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// A cylinder united with a pin standing flush with both its ends is the
// cylinder; the union keeps each end cap split into the pin's disc and the
// ring around it. The file is written as the cylinder: one face per cap,
// none of the pin's circles, the entities a plain cylinder has.
struct FlushPin {
  const char* name;
  double pin;            // its radius, inside the cylinder's 10
  bool pin_first;        // the pin as the union's first operand
  core::Matrix4 placed;  // where the body is moved afterwards
};

core::Matrix4 moved_to(double x, double y, double z) {
  return core::Matrix4::from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1});
}

TEST(StepExportReading, ACylinderUnitedWithAFlushPinIsWrittenAsTheCylinder) {
  const FlushPin pins[] = {
      {"pin r 8", 8, false, core::Matrix4::identity()},
      {"pin r 9.5", 9.5, false, core::Matrix4::identity()},
      {"pin r 8 united into", 8, true, core::Matrix4::identity()},
      {"pin r 9.5, off the origin", 9.5, false, moved_to(250, -80, 40)},
      {"pin r 8, tilted", 8, false, about_y(15) * about_x(25)},
  };
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const ShapeHandle plain = ops.cylinder({0, 0, 0}, {0, 0, 1}, 10, 10).value();
  const auto plain_text = ops.step_export(std::span(&plain, 1), "part").value();
  for (const FlushPin& p : pins) {
    SCOPED_TRACE(p.name);
    const ShapeHandle pin = ops.cylinder({0, 0, 0}, {0, 0, 1}, p.pin, 10).value();
    const ShapeHandle cylinder = ops.cylinder({0, 0, 0}, {0, 0, 1}, 10, 10).value();
    const ShapeHandle united = ops.boolean(p.pin_first ? pin : cylinder,
                                           p.pin_first ? cylinder : pin, api::BooleanKind::Union)
                                   .value();
    const ShapeHandle body = moved(ops, united, p.placed);
    const auto text = ops.step_export(std::span(&body, 1), "part");
    ASSERT_TRUE(text) << text.error().message;
    for (const char* entity : {"ADVANCED_FACE", "EDGE_CURVE", "VERTEX_POINT", "PLANE",
                               "CYLINDRICAL_SURFACE", "B_SPLINE_SURFACE"})
      EXPECT_EQ(instances(*text, entity), instances(plain_text, entity)) << entity;

    io::load::StepCompressedShell shell;
    ASSERT_NO_FATAL_FAILURE(read_back_one_shell(*text, shell));
    const double volume = kPi * 100 * 10;
    if (p.placed == core::Matrix4::identity()) {
      EXPECT_NEAR(upright_volume(shell), volume, 1e-9 * volume);
    }
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    EXPECT_NEAR(ops.mass_properties(read->bodies[0].shape).value().volume,
                ops.mass_properties(plain).value().volume, 1e-9 * volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
