// Bodies this kernel makes, written by its STEP writer and read back through
// both import entries: every surface kind the writer writes (plane,
// cylinder, cone, sphere, torus, revolution, extrusion, B-spline), with
// their seams and poles, must come back as the same exact solid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/geometry/domain_projection.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::KernelOperations;
using api::ShapeHandle;
using api::skin::ArcTo;
using api::skin::CircleLoop;
using api::skin::LineTo;
using api::skin::PathLoop;
using api::skin::PlanarProfile;
using core::Point2;
using core::Point3;
using core::Vector3;


// ------------------------------------------------ a strict reader of our text
//
// Reads the DATA section this kernel's writer produces (one instance per
// line, complex instances over several) and checks it by ISO 10303-42 as
// written, trusting nothing our own reader repairs:
//   - every PCURVE whose basis is a PLANE, CYLINDRICAL_, CONICAL_,
//     SPHERICAL_ or TOROIDAL_SURFACE and whose curve is a LINE or a clamped
//     B-spline starts and ends, evaluated on that surface by its standard
//     parameters, at the vertices of its edge;
//   - a face's normal is its surface's normal, reversed when same_sense is
//     .F. and again when its shell is used through ORIENTED_CLOSED_SHELL .F.;
//     a sphere bounding the solid from outside faces away from its centre,
//     a spherical void faces its centre;
//   - a bound runs as its EDGE_LOOP says (reversed for orientation .F. and
//     in a reversed shell) with the face on its left seen from the face's
//     normal: on a plane its area vector follows the normal, on a sphere the
//     side to its left is the side its points lie on (our faces there are at
//     most half spheres), not the complement.
struct Value {
  enum Kind { Ref, Real, List, Enum, Text, Typed, Omitted } kind = Omitted;
  std::uint64_t ref = 0;
  double real = 0;
  std::string name;  // Enum, Typed
  std::vector<Value> items;  // List, Typed
};

class StrictReader {
 public:
  explicit StrictReader(const std::string& text) {
    const std::size_t data = text.find("DATA;");
    std::size_t at = data == std::string::npos ? text.size() : data + 5;
    while (true) {
      const std::size_t end = text.find(";\n", at);
      if (end == std::string::npos) break;
      std::string line = text.substr(at, end - at);
      at = end + 2;
      const std::size_t hash = line.find('#'), eq = line.find('=');
      if (hash == std::string::npos || eq == std::string::npos || eq < hash) continue;
      const std::uint64_t id = std::stoull(line.substr(hash + 1, eq - hash - 1));
      pos_ = 0;
      body_ = line.substr(eq + 1);
      entities_[id] = value();
    }
  }

  std::vector<std::string> faults() const {
    std::vector<std::string> out;
    for (const auto& [id, e] : entities_) {
      if (e.name == "EDGE_CURVE") check_edge(id, e, out);
      if (e.name == "MANIFOLD_SOLID_BREP") check_shell(e.items.at(1).ref, true, false, out);
      if (e.name == "BREP_WITH_VOIDS") {
        check_shell(e.items.at(1).ref, true, false, out);
        for (const Value& v : e.items.at(2).items) {
          const Value& oriented = at(v.ref);
          check_shell(oriented.items.at(2).ref, false, oriented.items.at(3).name == "F", out);
        }
      }
    }
    return out;
  }

 private:
  // ---- parsing
  void blank() {
    while (pos_ < body_.size() && std::isspace(static_cast<unsigned char>(body_[pos_]))) ++pos_;
  }
  Value value() {
    blank();
    Value v;
    const char c = body_.at(pos_);
    if (c == '#') {
      std::size_t end = ++pos_;
      while (std::isdigit(static_cast<unsigned char>(body_[end]))) ++end;
      v.kind = Value::Ref;
      v.ref = std::stoull(body_.substr(pos_, end - pos_));
      pos_ = end;
    } else if (c == '(') {
      ++pos_;
      v.kind = Value::List;
      blank();
      while (body_.at(pos_) != ')') {
        v.items.push_back(value());
        blank();
        if (body_[pos_] == ',') ++pos_;
        blank();
      }
      ++pos_;
    } else if (c == '\'') {
      v.kind = Value::Text;
      pos_ = body_.find('\'', pos_ + 1) + 1;
    } else if (c == '.') {
      const std::size_t end = body_.find('.', pos_ + 1);
      v.kind = Value::Enum;
      v.name = body_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
    } else if (c == '*' || c == '$') {
      ++pos_;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t end = pos_;
      while (std::isalnum(static_cast<unsigned char>(body_[end])) || body_[end] == '_') ++end;
      v.kind = Value::Typed;
      v.name = body_.substr(pos_, end - pos_);
      pos_ = end;
      Value args = value();
      v.items = std::move(args.items);
    } else {
      std::size_t used = 0;
      v.kind = Value::Real;
      v.real = std::stod(body_.substr(pos_), &used);
      pos_ += used;
    }
    return v;
  }

  // ---- geometry by the standard's formulas
  const Value& at(std::uint64_t id) const { return entities_.at(id); }
  std::vector<double> reals(std::uint64_t point) const {
    std::vector<double> r;
    for (const Value& v : at(point).items.at(1).items) r.push_back(v.real);
    return r;
  }
  Point3 point3(std::uint64_t id) const {
    const auto r = reals(id);
    return {r.at(0), r.at(1), r.at(2)};
  }
  Vector3 direction(std::uint64_t id) const { return core::normalize(point3(id) - Point3(0, 0, 0)); }
  struct Frame {
    Point3 location;
    Vector3 w, x, y;
  };
  Frame frame(std::uint64_t placement) const {
    const Value& p = at(placement);
    Frame f{point3(p.items.at(1).ref), direction(p.items.at(2).ref), direction(p.items.at(3).ref), {}};
    f.x = core::normalize(f.x - f.w * core::dot(f.x, f.w));
    f.y = core::cross(f.w, f.x);
    return f;
  }
  std::optional<Point3> surface_point(std::uint64_t surface, double u, double v) const {
    const Value& s = at(surface);
    static const std::set<std::string> kElementary{"PLANE", "CYLINDRICAL_SURFACE",
                                                   "CONICAL_SURFACE", "SPHERICAL_SURFACE",
                                                   "TOROIDAL_SURFACE"};
    if (!kElementary.contains(s.name)) return std::nullopt;
    const Frame f = frame(s.items.at(1).ref);
    const Vector3 around = f.x * std::cos(u) + f.y * std::sin(u);
    const auto real = [&](std::size_t k) { return s.items.at(k).real; };
    if (s.name == "PLANE") return f.location + f.x * u + f.y * v;
    if (s.name == "CYLINDRICAL_SURFACE") return f.location + around * real(2) + f.w * v;
    if (s.name == "CONICAL_SURFACE")
      return f.location + around * (real(2) + v * std::tan(real(3))) + f.w * v;
    if (s.name == "SPHERICAL_SURFACE")
      return f.location + (around * std::cos(v) + f.w * std::sin(v)) * real(2);
    if (s.name == "TOROIDAL_SURFACE")
      return f.location + around * (real(2) + real(3) * std::cos(v)) + f.w * (real(3) * std::sin(v));
    return std::nullopt;
  }
  // First and last (u, v) of a LINE or B-spline pcurve.
  std::optional<std::pair<Point2, Point2>> uv_ends(std::uint64_t curve) const {
    const Value& c = at(curve);
    const auto p2 = [&](std::uint64_t id) {
      const auto r = reals(id);
      return Point2(r.at(0), r.at(1));
    };
    if (c.name == "LINE") {
      const Value& vector = at(c.items.at(2).ref);
      const auto d = reals(vector.items.at(1).ref);
      const Point2 p = p2(c.items.at(1).ref);
      const double m = vector.items.at(2).real;
      return std::pair{p, Point2(p.x + d.at(0) * m, p.y + d.at(1) * m)};
    }
    if (c.name == "B_SPLINE_CURVE_WITH_KNOTS") {
      const auto& points = c.items.at(2).items;
      return std::pair{p2(points.front().ref), p2(points.back().ref)};
    }
    return std::nullopt;
  }
  Point3 vertex(std::uint64_t id) const { return point3(at(id).items.at(1).ref); }

  void check_edge(std::uint64_t id, const Value& edge, std::vector<std::string>& out) const {
    const Point3 a = vertex(edge.items.at(1).ref), b = vertex(edge.items.at(2).ref);
    const Value& curve = at(edge.items.at(3).ref);
    if (curve.name != "SURFACE_CURVE" && curve.name != "SEAM_CURVE" &&
        curve.name != "INTERSECTION_CURVE")
      return;
    for (const Value& associated : curve.items.at(2).items) {
      const Value& pcurve = at(associated.ref);
      if (pcurve.name != "PCURVE") continue;
      const Value& representation = at(pcurve.items.at(2).ref);
      const auto ends = uv_ends(representation.items.at(1).items.at(0).ref);
      if (!ends) continue;
      const std::uint64_t surface = pcurve.items.at(1).ref;
      const auto p = surface_point(surface, ends->first.x, ends->first.y);
      const auto q = surface_point(surface, ends->second.x, ends->second.y);
      if (!p || !q) continue;
      const double gap = std::min(std::max(core::distance(*p, a), core::distance(*q, b)),
                                  std::max(core::distance(*p, b), core::distance(*q, a)));
      if (gap > 1e-6)
        out.push_back("edge #" + std::to_string(id) + ": pcurve #" +
                      std::to_string(associated.ref) + " misses its vertices by " +
                      std::to_string(gap));
    }
  }

  // The points of an oriented edge from its start: vertices and, for a
  // B-spline edge curve, its control points (enough to tell a loop's sense).
  std::vector<Point3> edge_points(const Value& oriented) const {
    const Value& edge = at(oriented.items.at(3).ref);
    std::vector<Point3> points{vertex(edge.items.at(1).ref)};
    const Value* curve = &at(edge.items.at(3).ref);
    if (curve->name == "SURFACE_CURVE" || curve->name == "SEAM_CURVE" ||
        curve->name == "INTERSECTION_CURVE")
      curve = &at(curve->items.at(1).ref);
    const Value* control = nullptr;
    if (curve->name == "B_SPLINE_CURVE_WITH_KNOTS") control = &curve->items.at(2);
    // A complex instance's parts, read in place: `control` points into them.
    if (curve->name.empty())
      for (const Value& part : curve->items)
        if (part.name == "B_SPLINE_CURVE") control = &part.items.at(1);
    if (control)
      for (std::size_t k = 1; k + 1 < control->items.size(); ++k)
        points.push_back(point3(control->items[k].ref));
    points.push_back(vertex(edge.items.at(2).ref));
    if ((edge.items.at(4).name == "T") != (oriented.items.at(4).name == "T"))
      std::reverse(points.begin(), points.end());
    return points;
  }

  void check_shell(std::uint64_t shell, bool outer, bool reversed,
                   std::vector<std::string>& out) const {
    for (const Value& f : at(shell).items.at(1).items) {
      const Value& face = at(f.ref);
      const Value& surface = at(face.items.at(2).ref);
      if (surface.name != "PLANE" && surface.name != "SPHERICAL_SURFACE") continue;
      const Frame fr = frame(surface.items.at(1).ref);
      const double sense = ((face.items.at(3).name == "T") != reversed) ? 1.0 : -1.0;
      const std::string where = "face #" + std::to_string(f.ref) + " on a " + surface.name;
      if (surface.name == "SPHERICAL_SURFACE" && sense != (outer ? 1.0 : -1.0))
        out.push_back(where + " faces the material");
      const Value& bound = at(face.items.at(1).items.at(0).ref);
      std::vector<Point3> loop;
      for (const Value& e : at(bound.items.at(1).ref).items.at(1).items) {
        const auto points = edge_points(at(e.ref));
        loop.insert(loop.end(), points.begin(), points.end());
      }
      if ((bound.items.at(2).name == "F") != reversed) std::reverse(loop.begin(), loop.end());
      const Point3 o = surface.name == "PLANE" ? loop.front() : fr.location;
      Vector3 area(0, 0, 0), mean(0, 0, 0);
      for (std::size_t k = 0; k < loop.size(); ++k) {
        area = area + core::cross(loop[k] - o, loop[(k + 1) % loop.size()] - o);
        mean = mean + (loop[k] - o);
      }
      const double side = surface.name == "PLANE" ? core::dot(area, fr.w) : core::dot(area, mean);
      if (side * sense <= 0) out.push_back(where + ": its bound encloses the complement");
    }
  }

  std::map<std::uint64_t, Value> entities_;
  std::string body_;
  std::size_t pos_ = 0;
};

constexpr double kPi = std::numbers::pi;

// A profile in the x-z plane (u along x, v along z), to be revolved about z.
PlanarProfile xz_profile(api::skin::ProfileLoop outer) {
  PlanarProfile p;
  p.plane.origin = {0, 0, 0};
  p.plane.x_axis = {1, 0, 0};
  p.plane.y_axis = {0, 0, 1};
  p.plane.normal = {0, -1, 0};
  p.outer = std::move(outer);
  return p;
}

ShapeHandle revolved(const KernelOperations& ops, api::skin::ProfileLoop outer) {
  auto face = ops.sketch_profile(xz_profile(std::move(outer)));
  EXPECT_TRUE(face) << face.error().message;
  auto body = ops.revolve(*face, {0, 0, 0}, {0, 0, 1}, 360);
  EXPECT_TRUE(body) << body.error().message;
  return *body;
}

std::vector<std::uint8_t> fixture(const std::string& file) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/" + file,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ShapeHandle imported(const KernelOperations& ops, const std::string& file) {
  const std::vector<std::uint8_t> bytes = fixture(file);
  auto read = ops.direct_edit()->import_step(bytes);
  if (!read) throw std::runtime_error(file + ": " + read.error().message);
  if (read->bodies.size() != 1)
    throw std::runtime_error(file + ": " + ::testing::PrintToString(read->warnings));
  return read->bodies[0].shape;
}

struct MadeBody {
  const char* name;
  std::function<ShapeHandle(const KernelOperations&)> make;
  double volume, area;
  // Relative: how closely the body measures as its closed form, and as it
  // read back. The mass properties of a torus are taken on meshes whose
  // chord rule leaves it 4e-4 short, and the read-back torus (the analytic
  // entity) is meshed differently from the made one (a revolved circle).
  double measured = 1e-4, read_back = 1e-6;
  // The file an imported body came from, read by the model entry as well.
  const char* file = nullptr;
};

const MadeBody kBodies[] = {
    {"box",
     [](const KernelOperations& ops) {
       return *ops.box({0, 0, 0}, {2, 3, 4});
     },
     24, 2 * (6 + 8 + 12)},
    {"cylinder",
     [](const KernelOperations& ops) {
       return *ops.cylinder({0, 0, 0}, {0, 0, 1}, 5, 10);
     },
     kPi * 25 * 10, 2 * kPi * 5 * 10 + 2 * kPi * 25},
    {"sphere",
     [](const KernelOperations& ops) {
       return *ops.sphere({1, 2, 3}, 5);
     },
     4.0 / 3.0 * kPi * 125, 4 * kPi * 25},
    // a pointed cone: radius 5, height 10, apex on the axis
    {"cone",
     [](const KernelOperations& ops) {
       return revolved(ops, PathLoop{{LineTo{{5, 0}}, LineTo{{0, 10}}}, {0, 0}});
     },
     kPi * 25 * 10 / 3, kPi * 25 + kPi * 5 * std::sqrt(125.0)},
    // a frustum: radii 5 and 2 over a height of 4, offset 1 up the axis
    {"frustum",
     [](const KernelOperations& ops) {
       return revolved(ops, PathLoop{{LineTo{{5, 1}}, LineTo{{2, 5}}, LineTo{{0, 5}}}, {0, 1}});
     },
     kPi * 4 / 3 * (25 + 10 + 4), kPi * 25 + kPi * 4 + kPi * 7 * 5},
    // lines and a quarter arc (centre (3, 4), radius 2) revolved: a
    // cylinder r 5 h 4 under a torus quarter and a top disc of radius 3
    {"revolved_profile",
     [](const KernelOperations& ops) {
       const double s = std::sqrt(2.0);
       return revolved(ops, PathLoop{{LineTo{{5, 0}}, LineTo{{5, 4}},
                                      ArcTo{{3 + s, 4 + s}, {3, 6}}, LineTo{{0, 6}}},
                                     {0, 0}});
     },
     100 * kPi + kPi*(26 - 8.0 / 3.0 + 6 * kPi), 82 * kPi + 6 * kPi* kPi},
    // a cone whose profile runs from its apex outwards, 2 above the origin
    {"cone_from_apex",
     [](const KernelOperations& ops) {
       return revolved(ops, PathLoop{{LineTo{{0, 12}}, LineTo{{5, 2}}}, {0, 2}});
     },
     kPi * 25 * 10 / 3, kPi * 25 + kPi * 5 * std::sqrt(125.0)},
    // a circle extruded by 10 from a plane 3 up
    {"extruded_circle",
     [](const KernelOperations& ops) {
       PlanarProfile p;
       p.plane.origin = {0, 0, 3};
       p.outer = CircleLoop{{1, 1}, 4};
       return *ops.extrude_profile(p, 0, 10, 0);
     },
     kPi * 16 * 10, 2 * kPi * 4 * 10 + 2 * kPi * 16},
    // a loft through three circles: B-spline sides with a seam
    {"loft",
     [](const KernelOperations& ops) {
       std::vector<PlanarProfile> sections(3);
       for (int k = 0; k < 3; ++k) {
         sections[k].plane.origin = {0, 0, 5.0 * k};
         sections[k].outer = CircleLoop{{0, 0}, k == 1 ? 6.0 : 4.0};
       }
       return *ops.loft_sections(sections, false);
     },
     0, 0},
    // a box 60 x 40 x 20 drilled through by r 4: the hole's swept circle
    // written as cylinders
    {"drilled_box",
     [](const KernelOperations& ops) {
       return *ops.boolean(*ops.box({0, 0, 0}, {60, 40, 20}),
                           *ops.cylinder({30, 20, -5}, {0, 0, 1}, 4, 30), api::BooleanKind::Cut);
     },
     48000 - 320 * kPi, 8800 + 128 * kPi},
    // a cylinder r 20 h 30 with its top rim rounded 4: the round's revolved
    // arc written as tori
    {"rim_rounded_cylinder",
     [](const KernelOperations& ops) {
       const ShapeHandle c = *ops.cylinder({0, 0, 0}, {0, 0, 1}, 20, 30);
       std::vector<std::uint32_t> rim;
       for (const api::ListedEdge& e : ops.edge_listing(c).value())
         if (std::abs(e.start.z - 30) < 1e-9 && std::abs(e.end.z - 30) < 1e-9)
           rim.push_back(e.index);
       return *ops.fillet(c, rim, 4, api::EdgeBlend::Fillet);
     },
     0, 0},
    // a sphere r 10 with a concentric spherical cavity r 5: two shells
    {"sphere_with_void",
     [](const KernelOperations& ops) {
       auto cut = ops.boolean(*ops.sphere({0, 0, 0}, 10), *ops.sphere({0, 0, 0}, 5),
                              api::BooleanKind::Cut);
       EXPECT_TRUE(cut) << cut.error().message;
       return *cut;
     },
     4.0 / 3.0 * kPi*(1000 - 125), 4 * kPi*(100 + 25)},
    // files of the forms other systems write, read by the direct entry
    {"imported_cone_with_seam_pcurves",
     [](const KernelOperations& ops) { return imported(ops, "cone_seam_pcurves.step"); },
     kPi * 25 * 10 / 3, kPi * 25 + kPi * 5 * std::sqrt(125.0)},
    {"imported_box_with_spherical_void",
     [](const KernelOperations& ops) { return imported(ops, "sphere_void.step"); },
     8000 - 4.0 / 3.0 * kPi * 125, 2400 + 4 * kPi * 25},
    // a torus: the circle of radius 2 at 10 from the axis
    {"torus",
     [](const KernelOperations& ops) {
       return revolved(ops, CircleLoop{{10, 0}, 2});
     },
     2 * kPi* kPi * 10 * 4, 4 * kPi* kPi * 10 * 2, 1e-3, 1e-3},
    // the same torus as a rational B-spline surface closed both ways, one
    // face bounded by a parallel and a meridian at one vertex: exact, it
    // measures 1.1e-6 low in volume and 4e-7 in area, where the analytic
    // torus entity of torus.step measures 1.4e-6 and 6e-7 low, both at the
    // measuring tolerance of a ten-thousandth of the tube's radius
    {"imported_nurbs_torus",
     [](const KernelOperations& ops) { return imported(ops, "nurbs_torus.step"); },
     2 * kPi* kPi * 10 * 4, 4 * kPi* kPi * 10 * 2, 2e-6, 1e-6, "nurbs_torus.step"},
    // a loft through circles r 4, 6, 4 at z 0, 5, 10 (a quadratic profile
    // 4 + 8v(1 - v)) offset outward by 2 with arc joins: the side an
    // OFFSET_SURFACE of its rational B-spline surface with a seam, between
    // torus bands and discs; volume and area by quadrature of the profile
    // (Steiner's formula gives the same). The fitted side stays within
    // 6e-5 mm of the exact offset, 5e-7 mm on average along its normal, yet
    // the body measures 1.1e-5 high in volume and 6e-6 in area: the
    // measuring meshes of the fitted side, since a fit four times finer
    // measures 6e-6 low instead
    {"imported_offset_loft",
     [](const KernelOperations& ops) { return imported(ops, "offset_loft.step"); },
     2176.682046703989, 823.2898689548653, 2e-5, 1e-6, "offset_loft.step"},
};

class StepRoundTrip : public ::testing::TestWithParam<MadeBody> {};

TEST_P(StepRoundTrip, ReadsBackAsTheSameExactSolidThroughBothEntries) {
  const MadeBody& b = GetParam();
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const ShapeHandle body = b.make(ops);
  auto made = ops.mass_properties(body);
  ASSERT_TRUE(made) << made.error().message;
  if (b.volume > 0) {
    EXPECT_NEAR(made->volume, b.volume, b.measured * b.volume);
    EXPECT_NEAR(made->area, b.area, b.measured * b.area);
  }
  if (b.file) {
    auto first = kernel->import_model_file(fixture(b.file), 0.01);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(first->part) << ::testing::PrintToString(first->warnings);
    ASSERT_EQ(first->part->shapes.size(), 1u);
    EXPECT_TRUE(first->part->shapes[0].exact);
    auto mass = ops.mass_properties(first->part->shapes[0].shape);
    ASSERT_TRUE(mass) << mass.error().message;
    EXPECT_NEAR(mass->volume, made->volume, b.read_back * made->volume);
    EXPECT_NEAR(mass->area, made->area, b.read_back * made->area);
  }
  auto text = ops.step_export(std::span(&body, 1), b.name);
  ASSERT_TRUE(text) << text.error().message;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                            text->size());
  EXPECT_EQ(StrictReader(*text).faults(), std::vector<std::string>{});
  auto direct = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(direct) << direct.error().message << " " << direct.error().hint.value_or("");
  ASSERT_EQ(direct->bodies.size(), 1u);
  EXPECT_FALSE(ops.mesh_only_reason(direct->bodies[0].shape))
      << *ops.mesh_only_reason(direct->bodies[0].shape);
  auto model = kernel->import_model_file(bytes, 0.01);
  ASSERT_TRUE(model) << model.error().message;
  ASSERT_TRUE(model->part);
  ASSERT_EQ(model->part->shapes.size(), 1u);
  EXPECT_TRUE(model->part->shapes[0].exact);
  for (const ShapeHandle* read : {&direct->bodies[0].shape, &model->part->shapes[0].shape}) {
    auto mass = ops.mass_properties(*read);
    ASSERT_TRUE(mass) << mass.error().message;
    EXPECT_NEAR(mass->volume, made->volume, b.read_back * made->volume);
    EXPECT_NEAR(mass->area, made->area, b.read_back * made->area);
  }
}

// Each body's name is written as its solid's name (and, alone in the file,
// its product's), and both entries name the bodies they read after it; a
// file whose solid has no name but is its product's one solid gives the
// product's name.
TEST(StepExportNames, BodyNamesSurviveTheRoundTripThroughBothEntries) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const std::vector<ShapeHandle> two{*ops.box({0, 0, 0}, {2, 3, 4}), *ops.sphere({10, 0, 0}, 2)};
  const std::vector<std::string> names{"Body 1", "Bracket \u00e4 'rear'"};
  struct Case {
    std::vector<ShapeHandle> bodies;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{two, names}, Case{{two[0]}, {"Body 1"}}}) {
    auto text = ops.step_export_named(c.bodies, c.names, "part");
    ASSERT_TRUE(text) << text.error().message;
    if (c.bodies.size() == 1) {
      EXPECT_NE(text->find("PRODUCT('Body 1','Body 1',''"), std::string::npos);
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                              text->size());
    auto direct = ops.direct_edit()->import_step(bytes);
    auto model = kernel->import_model_file(bytes, 0.01);
    ASSERT_TRUE(direct && model);
    ASSERT_TRUE(model->part);
    ASSERT_EQ(direct->bodies.size(), c.names.size());
    ASSERT_EQ(model->part->shapes.size(), c.names.size());
    ASSERT_EQ(model->bodies.size(), c.names.size());
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      EXPECT_EQ(direct->bodies[k].name, c.names[k]);
      EXPECT_EQ(model->part->shapes[k].name, c.names[k]);
      EXPECT_EQ(model->bodies[k].name, c.names[k]);
    }
  }
  // The plain export names nothing: the bodies keep their shells' labels.
  auto plain = ops.step_export(std::span(&two[0], 1), "part");
  ASSERT_TRUE(plain);
  auto read = ops.direct_edit()->import_step(
      std::span(reinterpret_cast<const std::uint8_t*>(plain->data()), plain->size()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bodies.at(0).name.rfind("Shell #", 0), 0u) << read->bodies.at(0).name;

  auto product = ops.direct_edit()->import_step(fixture("foreign_elliptic_prism.step"));
  ASSERT_TRUE(product);
  EXPECT_EQ(product->bodies.at(0).name, "elliptic_prism 14");
}

// A file declares the uncertainty its edge curves keep from their faces. A
// box's lines lie on its planes (1e-6); the arcs where a fillet r 3 meets
// the top and bottom are guided by curves 4e-3 inside the exact fillet,
// which a reader taking the guide for the edge would trim the ends by:
// they are written as their exact arcs, and the file declares 1e-6.
TEST(StepExportUncertainty, AFileDeclaresTheDistanceItsEdgeCurvesKeepFromTheirFaces) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const auto declared = [&](const ShapeHandle& body) {
    auto text = ops.step_export(std::span(&body, 1), "part");
    EXPECT_TRUE(text) << text.error().message;
    const std::string key = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
    const std::size_t at = text ? text->find(key) : std::string::npos;
    return at == std::string::npos ? NAN : std::stod(text->substr(at + key.size()));
  };
  const ShapeHandle box = *ops.box({-20, -10, 0}, {20, 10, 10});
  EXPECT_EQ(declared(box), 1e-6);
  const std::uint32_t edge = 7;
  auto filleted = ops.fillet(box, std::span(&edge, 1), 3, api::EdgeBlend::Fillet);
  ASSERT_TRUE(filleted) << filleted.error().message;
  EXPECT_EQ(declared(*filleted), 1e-6);
}

// Points of the boundary of `from` (its mesh vertices, which lie on its
// faces), at most about `count` of them, and the largest distance from one
// of them to the nearest face surface of `to`.
double farthest_boundary_point(const ShapeHandle& from, const ShapeHandle& to, std::size_t count) {
  const topology::Solid* a = solid_from_shape(from).value();
  const topology::Solid* b = solid_from_shape(to).value();
  std::vector<core::Point3> points;
  mesh::TessellationOptions options;
  options.tolerance = 0.05;
  for (const topology::Shell& shell : a->boundaries()) {
    const meshing::MeshShell meshed = meshing::triangulate_shells(shell.faces, options);
    for (const topology::MeshedFace& f : meshed.faces) {
      const topology::FaceMesh m = f.surface_handle().get();
      if (m) points.insert(points.end(), m->positions.begin(), m->positions.end());
    }
  }
  const std::size_t step = std::max<std::size_t>(1, points.size() / count);
  std::vector<geometry::Surface> surfaces;
  for (const topology::Shell& shell : b->boundaries())
    for (const topology::Face& f : shell.faces) surfaces.push_back(f.surface());
  double worst = 0;
  for (std::size_t k = 0; k < points.size(); k += step) {
    double best = std::numeric_limits<double>::infinity();
    for (const geometry::Surface& s : surfaces) {
      const auto uv = geometry::project_to_domain_nearest_first(s, points[k], std::nullopt,
                                                                geometry::projection_domain(s));
      if (uv) best = std::min(best, core::distance(points[k], s.evaluate(uv->x, uv->y)));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// The measured volumes of a revolved body and of its read-back differ by up
// to 1.5e-7 of the volume: the writer gives each surface of revolution its
// analytic entity, which the reader builds as that surface and which the
// measuring meshes divide otherwise. The geometry itself comes back: every
// boundary point of either body lies on a face of the other within 1e-9 of
// the body's size.
TEST(StepRoundTripGeometry, RevolvedBodiesComeBackOnTheSameSurfaces) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  std::vector<std::pair<std::string, ShapeHandle>> bodies;
  for (const MadeBody& b : kBodies) {
    const std::string name = b.name;
    if (name == "cylinder" || name == "cone" || name == "frustum" || name == "revolved_profile" ||
        name == "torus")
      bodies.emplace_back(name, b.make(ops));
  }
  auto cut = ops.boolean(bodies[3].second, *ops.box({1, -10, 2}, {10, 10, 10}), api::BooleanKind::Cut);
  ASSERT_TRUE(cut) << cut.error().message;
  bodies.emplace_back("revolved_profile_cut_by_a_box", *cut);
  // A cylinder a millionth wider is found to lie off the made one.
  EXPECT_GT(farthest_boundary_point(*ops.cylinder({0, 0, 0}, {0, 0, 1}, 5.000001, 10), bodies[0].second, 150),
            5e-7);
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    auto text = ops.step_export(std::span(&body, 1), name);
    ASSERT_TRUE(text) << text.error().message;
    auto read = ops.direct_edit()->import_step(std::span(
        reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    auto mass = ops.mass_properties(body);
    ASSERT_TRUE(mass);
    const double size = core::distance(mass->bbox.min, mass->bbox.max);
    EXPECT_LE(farthest_boundary_point(body, read->bodies[0].shape, 150), 1e-9 * size);
    EXPECT_LE(farthest_boundary_point(read->bodies[0].shape, body, 150), 1e-9 * size);
  }
}

INSTANTIATE_TEST_SUITE_P(StepExport, StepRoundTrip, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<MadeBody>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantorel::kernel::adapter
