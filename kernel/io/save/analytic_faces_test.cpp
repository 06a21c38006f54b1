#include "kernel/io/save/analytic_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/io/save/step_surface_entities.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;

// A rigid placement: turned about x by `degrees`, then moved by `to`.
Matrix4 placed(double degrees, const Vector3& to) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return Matrix4::from_cols({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {to.x, to.y, to.z, 1});
}

// The circle of radius r about z swept by h along z: the side of a drilled
// hole or an extruded circle (u around, v along).
g::NurbsSurface swept_circle(double r, double h, double from = 0,
                             double to = 2 * std::numbers::pi) {
  const g::NurbsCurve<Vector4> circle =
      from == 0 && to == 2 * std::numbers::pi ? g::unit_circle() : g::unit_circle_arc(from, to);
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& p : circle.control_points())
    rows.push_back({Vector4(p.x * r, p.y * r, 0, p.w), Vector4(p.x * r, p.y * r, h * p.w, p.w)});
  return g::NurbsSurface(circle.knot_vec(), g::KnotVec::from_vec({0, 0, 1, 1}), std::move(rows));
}

g::NurbsSurface turned(const Point3& p0, const Point3& p1) {
  return *g::nurbs_surface_from_revolution(g::nurbs_curve_from_line(p0, p1), {0, 0, 0}, {0, 0, 1},
                                           Matrix4::identity(), true);
}

struct Row {
  const char* name;
  std::function<g::NurbsSurface()> make;
  const char* entity;  // nullptr: no analytic form
  double radius;       // the entity's first real
  bool same_normal;
};

const Row kRows[] = {
    {"circle r 4 swept 10", [] { return swept_circle(4, 10); }, "CYLINDRICAL_SURFACE", 4, true},
    {"the same, u and v exchanged",
     [] { return g::placed_nurbs_surface(swept_circle(4, 10), Matrix4::identity(), false); },
     "CYLINDRICAL_SURFACE", 4, false},
    {"a quarter arc r 5 swept, tilted 30 and moved off the origin",
     [] {
       return g::placed_nurbs_surface(swept_circle(5, 8, 0.2, 0.2 + std::numbers::pi / 2),
                                      placed(30, {1200, -40, 7}), true);
     },
     "CYLINDRICAL_SURFACE", 5, true},
    // Profile along u, turned counter-clockwise along v: S_u × S_v points
    // in and up, against the cone's outward normal.
    {"an inclined line turned",
     [] {
       return turned({2, 0, 0}, {5, 0, 6});
     },
     "CONICAL_SURFACE", 5, false},
    {"ball r 3",
     [] {
       return *g::nurbs_surface_from_sphere(g::Sphere{{1, 2, 3}, 3});
     },
     "SPHERICAL_SURFACE", 3, true},
    {"ring R 10 r 2, tilted",
     [] {
       return g::placed_nurbs_surface(*g::nurbs_surface_from_torus(g::Torus{{0, 0, 0}, 10, 2}),
                                      placed(40, {5, 5, 5}), true);
     },
     "TOROIDAL_SURFACE", 10, true},
    // Not analytic: stretched into an elliptic cylinder; one control point
    // moved by 1e-6 (a fitted surface near a cylinder is still free-form); a
    // spline that bulges like a barrel.
    {"circle swept, stretched 1.001 along x",
     [] {
       Matrix4 m = Matrix4::identity();
       m.cols[0] = Vector4(1.001, 0, 0, 0);
       return g::placed_nurbs_surface(swept_circle(4, 10), m, true);
     },
     nullptr, 0, true},
    {"circle swept, one point moved 1e-6",
     [] {
       g::NurbsSurface s = swept_circle(4, 10);
       auto grid = s.control_points();
       grid[3][1].x += 1e-6 * grid[3][1].w;
       return g::NurbsSurface(s.u_knot_vec(), s.v_knot_vec(), std::move(grid));
     },
     nullptr, 0, true},
    {"a bulging spline turned",
     [] {
       const g::BsplineCurve<Point3> bulge(g::KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                           {{4, 0, 0}, {6, 0, 5}, {4, 0, 10}});
       return *g::nurbs_surface_from_revolution(g::bspline_curve_to_nurbs(bulge), {0, 0, 0},
                                                {0, 0, 1}, Matrix4::identity(), true);
     },
     nullptr, 0, true},
};

// The distance of p from the entity the surface is written as (unbounded,
// as a file's CYLINDRICAL_SURFACE is; the revolved line stands for it).
double written_distance(const g::Surface& surface, const Point3& p) {
  const auto off_axis = [&](const Point3& o, const Vector3& a) {
    const Vector3 d = p - o;
    return std::pair{core::dot(d, a), core::magnitude(d - a * core::dot(d, a))};
  };
  if (const auto* r = std::get_if<g::RevolutedCurve>(&surface.kind)) {
    if (const auto c = revolution_as_cylinder(*r))
      return std::abs(off_axis(c->location, c->axis).second - c->radius);
    const auto c = revolution_as_cone(*r);
    if (!c) return INFINITY;
    const auto [h, rho] = off_axis(c->location, c->axis);
    return std::abs(rho - c->radius - h * std::tan(c->semi_angle)) * std::cos(c->semi_angle);
  }
  if (const auto* s = std::get_if<g::SphericalSurface>(&surface.kind))
    return std::abs(core::distance(p, core::transform_point(s->transform, s->entity.center)) -
                    s->entity.radius);
  const auto* t = std::get_if<g::ToroidalSurface>(&surface.kind);
  if (t == nullptr) return INFINITY;
  const auto [h, rho] = off_axis(core::transform_point(t->transform, t->entity.center),
                                 core::normalize(t->transform.cols[2].truncate()));
  return std::abs(std::hypot(rho - t->entity.large_radius, h) - t->entity.small_radius);
}

// The written entity's first real: "ENTITY('', #n, <real>, ...".
double first_real(const std::string& text, const std::string& entity) {
  const std::size_t at = text.find(entity + "('', #");
  const std::size_t comma = text.find(", ", text.find(", ", at) + 2);
  return std::stod(text.substr(comma + 2));
}

TEST(AnalyticForm, WritesASplineThatIsACylinderConeSphereOrTorusAsThatEntity) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const g::NurbsSurface spline = row.make();
    const std::optional<AnalyticFace> face = analytic_form(spline);
    if (row.entity == nullptr) {
      EXPECT_FALSE(face.has_value());
      continue;
    }
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->same_normal, row.same_normal);
    std::string text;
    ASSERT_TRUE(write_step_surface(face->surface, 10, text));
    EXPECT_EQ(text.rfind(std::string("#10 = ") + row.entity, 0), 0u) << text;
    EXPECT_NEAR(first_real(text, row.entity), row.radius, 1e-12) << text;
    EXPECT_EQ(step_surface_entity_count(face->surface), 5u);
    // Every point of the spline lies on the surface written.
    const auto [u, v] = spline.parameter_range();
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const double s = u.first + (u.second - u.first) * (i + 0.5) / 9.5;
        const double t = v.first + (v.second - v.first) * (j + 0.5) / 9.5;
        const auto d = spline.first_derivatives(s, t);
        const Point3 p(d.point.x, d.point.y, d.point.z);
        EXPECT_LE(written_distance(face->surface, p), 1e-12 * (1 + core::magnitude(p - Point3())));
      }
  }
}

// A shell's faces on splines that are analytic get their surfaces; a plane
// face and a free-form one keep theirs.
TEST(AnalyticFaces, ReplacesOnlyTheSplineFacesThatAreAnalytic) {
  topology::CompressedShell shell;
  shell.faces.push_back({{}, true, g::Surface(g::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  shell.faces.push_back({{}, true, g::Surface(swept_circle(4, 10))});
  shell.faces.push_back({{}, false, g::Surface(kRows[8].make())});
  const auto faces = analytic_faces(shell);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_FALSE(faces[0].has_value());
  ASSERT_TRUE(faces[1].has_value());
  EXPECT_TRUE(std::holds_alternative<g::RevolutedCurve>(faces[1]->surface.kind));
  EXPECT_FALSE(faces[2].has_value());
}

}  // namespace
}  // namespace vantorel::kernel::io::save
