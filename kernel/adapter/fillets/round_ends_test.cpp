// The ends of a round: where a round along a straight edge runs into a flat
// face across its way (the top and bottom of a block rounded on its
// vertical edges), the edge it leaves there is a curve of both faces. On a
// plane square to the round's axis that curve is the round's own arc, held
// as an exact circle; on a plane at a slant it lies within a tenth of a
// micrometre of both faces. Judged on the body's faces themselves, with the
// body valid and the removed volume its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using Ids = std::vector<std::uint32_t>;

constexpr double kPi = std::numbers::pi;
constexpr double kSliver = 1 - kPi / 4;  // area per r² between a round and its square corner
// What the round's ends must keep to: their faces within a tenth of a
// micrometre, and an arc its circle within a thousandth of that.
constexpr double kOnFaces = 1e-7;
constexpr double kOnCircle = 1e-10;
constexpr int kSamples = 64;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }

api::ShapeHandle block(double a, double b, double c) { return box_operation({0, 0, 0}, {a, b, c}).value(); }

// A turn of 30° about (1, 2, 3) and a move off the origin.
core::Matrix4 turn() {
  const Vector3 k = core::normalize(Vector3(1, 2, 3));
  const double t = kPi / 6, s = std::sin(t), co = std::cos(t), v = 1 - co;
  return core::Matrix4::from_cols({co + k.x * k.x * v, k.y * k.x * v + k.z * s, k.z * k.x * v - k.y * s, 0},
                                  {k.x * k.y * v - k.z * s, co + k.y * k.y * v, k.z * k.y * v + k.x * s, 0},
                                  {k.x * k.z * v + k.y * s, k.y * k.z * v - k.x * s, co + k.z * k.z * v, 0},
                                  {7, -4, 11, 1});
}
api::ShapeHandle turned_block(double a, double b, double c) { return transform_operation(block(a, b, c), turn()).value(); }

// A prism over the quadrilateral (0, 0), (a, 0), (a − d, b), (0, b), height c:
// its slanted side meets the top along an edge that crosses the faces y = 0
// and y = b at a slant.
api::ShapeHandle wedge(double a, double b, double c, double d) {
  using api::skin::LineTo;
  const api::skin::PathLoop loop{{LineTo{{a, 0}}, LineTo{{a - d, b}}, LineTo{{0, b}}, LineTo{{0, 0}}}, {0, 0}};
  const api::skin::PlanarProfile profile{{}, loop, {}};
  return extrude_operation(sketch_profile_operation(profile).value(), {0, 0, c}).value();
}

// The edges whose direction is `along` (both ways), all of them.
Ids edges_along(const api::ShapeHandle& body, const Vector3& along) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const Vector3 d = edges[i].back().point() - edges[i].front().point();
    if (core::magnitude(core::cross(d, along)) <= 1e-9 * core::magnitude(d)) ids.push_back(i);
  }
  return ids;
}

// The edge between the wedge's top and its slanted side, from (a, 0, c) to
// (a − d, b, c).
Ids wedge_top_edge(const api::ShapeHandle& body, double a, double b, double c, double d) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  const auto at = [](const Point3& p, const Point3& q) { return core::distance(p, q) <= 1e-9; };
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const Point3 p = edges[i].front().point(), q = edges[i].back().point();
    if ((at(p, {a, 0, c}) && at(q, {a - d, b, c})) || (at(q, {a, 0, c}) && at(p, {a - d, b, c}))) ids.push_back(i);
  }
  return ids;
}

// The search's foot settled by Gauss-Newton steps: the search stops at
// steps of 1e-6 in the parameters, which can leave it 1e-7 off the foot.
double surface_distance(const geometry::Surface& surface, const Point3& p) {
  std::optional<core::Point2> uv = geometry::nearest_parameter(surface, p, std::nullopt, 100);
  if (!uv) return std::numeric_limits<double>::infinity();
  for (int step = 0; step < 6; ++step) {
    const Vector3 su = surface.u_derivative(uv->x, uv->y), sv = surface.v_derivative(uv->x, uv->y);
    const Vector3 r = p - surface.evaluate(uv->x, uv->y);
    const double a = core::dot(su, su), b = core::dot(su, sv), c = core::dot(sv, sv);
    const double e = core::dot(r, su), f = core::dot(r, sv), det = a * c - b * b;
    if (!(std::abs(det) > 0)) break;
    *uv = {uv->x + (e * c - f * b) / det, uv->y + (a * f - b * e) / det};
  }
  return core::distance(surface.evaluate(uv->x, uv->y), p);
}

struct EndEdge {
  topology::Edge edge;
  const topology::Face* plane;
  const topology::Face* round;
};

// The edges where a curved face meets a flat one across it (not along a
// tangent contact).
std::vector<EndEdge> round_ends(const topology::Solid& solid) {
  std::vector<EndEdge> ends;
  for (const topology::Shell& shell : solid.boundaries()) {
    std::unordered_map<topology::EdgeId, std::vector<const topology::Face*>> faces_of;
    std::vector<topology::Edge> order;
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& e : wire) {
          auto& list = faces_of[e.id()];
          if (list.empty()) order.push_back(e);
          list.push_back(&face);
        }
    for (const topology::Edge& e : order) {
      const auto& list = faces_of[e.id()];
      if (list.size() != 2) continue;
      const bool flat0 = std::holds_alternative<geometry::Plane>(list[0]->surface().kind);
      const bool flat1 = std::holds_alternative<geometry::Plane>(list[1]->surface().kind);
      if (flat0 == flat1) continue;
      const topology::Face* plane = flat0 ? list[0] : list[1];
      const topology::Face* round = flat0 ? list[1] : list[0];
      const geometry::Curve curve = e.curve();
      const auto [t0, t1] = curve.parameter_range();
      const Point3 middle = curve.evaluate(0.5 * (t0 + t1));
      const auto n0 = face_normal_at_point(middle, plane->surface_handle(), plane->orientation());
      const auto n1 = face_normal_at_point(middle, round->surface_handle(), round->orientation());
      if (n0 && n1 && std::abs(core::dot(*n0, *n1)) > 0.5) continue;  // a contact line
      ends.push_back({e, plane, round});
    }
  }
  return ends;
}

// The largest distance of the curve's samples from the circle through three
// of them (infinity when they do not span one), and its radius.
std::pair<double, double> circle_deviation(const geometry::Curve& curve) {
  const auto [t0, t1] = curve.parameter_range();
  std::vector<Point3> p;
  for (int k = 0; k <= kSamples; ++k) p.push_back(curve.evaluate(t0 + (t1 - t0) * k / kSamples));
  const Point3 a = p[0];
  const Vector3 u = p[kSamples / 2] - a, v = p[kSamples] - a, n = core::cross(u, v);
  const double nn = core::dot(n, n);
  if (!(nn > 0)) return {std::numeric_limits<double>::infinity(), 0};
  const Point3 centre = a + (core::cross(n, u) * core::dot(v, v) + core::cross(v, n) * core::dot(u, u)) / (2 * nn);
  const double r = core::distance(a, centre);
  const Vector3 unit = n / std::sqrt(nn);
  double worst = 0;
  for (const Point3& q : p)
    worst = std::max({worst, std::abs(core::distance(q, centre) - r), std::abs(core::dot(q - centre, unit))});
  return {worst, r};
}

// The LENGTH_MEASURE of the file's uncertainty.
double declared_uncertainty(const std::string& text) {
  const std::string mark = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
  const std::size_t at = text.find(mark);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + mark.size()));
}

struct Row {
  const char* name;
  std::function<api::ShapeHandle()> body;
  std::function<Ids(const api::ShapeHandle&)> select;
  double radius;
  std::size_t ends;   // end edges the round leaves on flat faces
  bool circles;       // the ends are arcs of the round's radius
  double removed;     // closed form
};

TEST(RoundEnds, AreExactCurvesOfBothFaces) {
  const Vector3 z(0, 0, 1);
  const Vector3 turned_z = core::transform_vector(turn(), z);
  const auto vertical = [&](const api::ShapeHandle& b) { return edges_along(b, z); };
  // Three of the four vertical edges: those off the y axis.
  const auto three = [&](const api::ShapeHandle& b) {
    Ids ids;
    const auto edges = solid_unique_edges(solid_of(b).boundaries());
    for (std::uint32_t i : vertical(b))
      if (edges[i].front().point().x != 0 || edges[i].front().point().y != 0) ids.push_back(i);
    return ids;
  };
  const auto slanted = [](double d) {
    return [d](const api::ShapeHandle& b) { return wedge_top_edge(b, 60, 40, 15, d); };
  };
  // The three edges at the origin corner: the corner's blends meet in a
  // ball, each ends on the far face across it.
  const auto corner = [](const api::ShapeHandle& b) {
    Ids ids;
    const auto edges = solid_unique_edges(solid_of(b).boundaries());
    for (std::uint32_t i = 0; i < edges.size(); ++i)
      if (edges[i].front().point() == Point3(0, 0, 0) || edges[i].back().point() == Point3(0, 0, 0)) ids.push_back(i);
    return ids;
  };
  const Row rows[] = {
      {"60 x 40 x 15, R5", [] { return block(60, 40, 15); }, vertical, 5, 8, true, 4 * kSliver * 25 * 15},
      {"80 x 50 x 15, R3", [] { return block(80, 50, 15); }, vertical, 3, 8, true, 4 * kSliver * 9 * 15},
      {"80 x 50 x 15, R6", [] { return block(80, 50, 15); }, vertical, 6, 8, true, 4 * kSliver * 36 * 15},
      {"30 x 20 x 8, three R2.5", [] { return block(30, 20, 8); }, three, 2.5, 6, true, 3 * kSliver * 6.25 * 8},
      {"50 x 30 x 12 turned, R4", [] { return turned_block(50, 30, 12); },
       [&](const api::ShapeHandle& b) { return edges_along(b, turned_z); }, 4, 8, true, 4 * kSliver * 16 * 12},
      {"20 x 30 x 40, corner R3", [] { return block(20, 30, 40); }, corner, 3, 3, true,
       kSliver * 9 * (20 + 30 + 40 - 9) + (1 - kPi / 6) * 27},
      {"wedge slanted 10 in 40, R3", [] { return wedge(60, 40, 15, 10); }, slanted(10), 3, 2, false,
       kSliver * 9 * std::hypot(10.0, 40.0)},
      {"wedge slanted 30 in 40, R5", [] { return wedge(60, 40, 15, 30); }, slanted(30), 5, 2, false,
       kSliver * 25 * std::hypot(30.0, 40.0)},
  };
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const double before = *solid_volume(solid_of(body));
    const auto rounded = fillet_operation(body, row.select(body), row.radius, false);
    ASSERT_TRUE(rounded.has_value()) << rounded.error();
    const topology::Solid& solid = solid_of(rounded.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    const double volume = *solid_volume(solid);
    EXPECT_NEAR(before - volume, row.removed, 1e-9 * before);
    const std::vector<EndEdge> ends = round_ends(solid);
    EXPECT_EQ(ends.size(), row.ends);
    for (const EndEdge& end : ends) {
      const geometry::Curve curve = end.edge.curve();
      const auto [t0, t1] = curve.parameter_range();
      double off = 0;
      for (int k = 0; k <= kSamples; ++k) {
        const Point3 p = curve.evaluate(t0 + (t1 - t0) * (k + 0.5) / (kSamples + 1));
        off = std::max({off, surface_distance(end.plane->surface(), p), surface_distance(end.round->surface(), p)});
      }
      EXPECT_LE(off, kOnFaces);
      const auto [deviation, radius] = circle_deviation(curve);
      if (row.circles) {
        EXPECT_TRUE(std::holds_alternative<geometry::NurbsCurve<core::Vector4>>(curve.kind));
        EXPECT_LE(deviation, kOnCircle);
        EXPECT_NEAR(radius, row.radius, kOnCircle);
      } else {
        EXPECT_GT(deviation, 1e-3 * row.radius);  // an ellipse's piece, no circle
      }
    }
    // The export keeps every edge as the model has it: the file declares
    // the least uncertainty and reads back as the same body.
    const api::ShapeHandle bodies[] = {rounded.value()};
    const auto text = ops.step_export(bodies, "rounded");
    ASSERT_TRUE(text);
    EXPECT_LE(declared_uncertainty(text.value()), 1e-6);
    const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
    const auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read.value().bodies.size(), 1u);
    const auto back = ops.mass_properties(read.value().bodies[0].shape);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back.value().volume, volume, 1e-9 * volume);
  }
}

// A block rounded on its vertical edges, then along its whole top or bottom
// outline (straight edges and the rounds' ends): a closed tangent chain
// whose arcs are the rounds' exact ends.
TEST(RoundEnds, AnOutlineAlongRoundEndsTakesARound) {
  const double centroid = (10 - 3 * kPi) / (12 - 3 * kPi);  // the sliver's centroid from its edge, per r
  struct Outline {
    const char* name;
    double a, b, c, r, q;
    bool top;
  };
  const Outline rows[] = {
      {"60 x 40 x 20, R5, top R2", 60, 40, 20, 5, 2, true},
      {"80 x 50 x 15, R6, bottom R1", 80, 50, 15, 6, 1, false},
  };
  for (const Outline& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = block(row.a, row.b, row.c);
    const auto rounded = fillet_operation(body, edges_along(body, {0, 0, 1}), row.r, false);
    ASSERT_TRUE(rounded.has_value()) << rounded.error();
    const double z = row.top ? row.c : 0;
    Ids outline;
    const auto edges = solid_unique_edges(solid_of(rounded.value()).boundaries());
    for (std::uint32_t i = 0; i < edges.size(); ++i)
      if (std::abs(edges[i].front().point().z - z) < 1e-9 && std::abs(edges[i].back().point().z - z) < 1e-9)
        outline.push_back(i);
    ASSERT_EQ(outline.size(), 8u);
    const auto again = fillet_operation(rounded.value(), outline, row.q, false);
    ASSERT_TRUE(again.has_value()) << again.error();
    const topology::Solid& solid = solid_of(again.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    // Pappus along the outline of perimeter P: the sliver's area times the
    // way of its centroid, which runs inside the outline on the arcs.
    const double perimeter = 2 * (row.a + row.b - 4 * row.r) + 2 * kPi * row.r;
    const double removed = kSliver * row.q * row.q * (perimeter - 2 * kPi * centroid * row.q);
    EXPECT_NEAR(*solid_volume(solid_of(rounded.value())) - *solid_volume(solid), removed, 1e-6 * removed);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
