// Rounding, bevelling and curvature-continuous rounding of real solids,
// judged by what they remove: each result closed, valid and outward, with
// its face count, the input unchanged, and the removed volume against its
// closed form within a bound well below the smallest corner or end term
// (a corner built wrong or left out shows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/fillets/curvature_continuous.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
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
constexpr double kSliver = 1 - kPi / 4;  // area per r² between a round and its corner
// Distance of the sliver's centroid from the edge line, per r, measured along either face.
const double kCentroid = (10 - 3 * kPi) / (12 - 3 * kPi);
// Relative bound on a removed volume measured through the body's mesh.
constexpr double kMeshBound = 3e-3;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }
double volume_of(const api::ShapeHandle& body) { return *solid_volume(solid_of(body)); }
std::string text_of(const api::ShapeHandle& body) { return serialize_body_operation(body).value(); }

std::size_t face_count(const api::ShapeHandle& body) {
  std::size_t n = 0;
  for (const auto& shell : solid_of(body).boundaries()) n += shell.faces.size();
  return n;
}

// Ids of the body's edges both of whose ends pass `keep`.
Ids edges_where(const api::ShapeHandle& body, const std::function<bool(const Point3&)>& keep) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (keep(edges[i].front().point()) && keep(edges[i].back().point())) ids.push_back(i);
  return ids;
}
Ids edges_at(const api::ShapeHandle& body, const Point3& corner) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (edges[i].front().point() == corner || edges[i].back().point() == corner) ids.push_back(i);
  return ids;
}

api::ShapeHandle prism(const api::skin::PathLoop& loop, double height) {
  const api::skin::PlanarProfile profile{{}, loop, {}};
  return extrude_operation(sketch_profile_operation(profile).value(), {0, 0, height}).value();
}

// An a × b rectangle with corners rounded by q, from (q, 0) anticlockwise.
api::skin::PathLoop rounded_rectangle(double a, double b, double q) {
  using api::skin::ArcTo;
  using api::skin::LineTo;
  const double c = q * (1 - std::sqrt(0.5));
  return {{LineTo{{a - q, 0}}, ArcTo{{a - c, c}, {a, q}}, LineTo{{a, b - q}}, ArcTo{{a - c, b - c}, {a - q, b}},
           LineTo{{q, b}}, ArcTo{{c, b - c}, {0, b - q}}, LineTo{{0, q}}, ArcTo{{c, c}, {q, 0}}},
          {q, 0}};
}

enum class Blend { Round, Bevel, Smooth };

struct Blended {
  api::ShapeHandle body;
  std::vector<std::string> notices;
};

std::optional<Blended> blend(const api::ShapeHandle& body, const Ids& ids, double size, Blend how) {
  if (how == Blend::Smooth) {
    auto result = curvature_continuous_fillet_operation(body, ids, size);
    if (!result.has_value()) {
      ADD_FAILURE() << result.error();
      return std::nullopt;
    }
    return Blended{result.value().body, result.value().notices};
  }
  auto result = fillet_operation(body, ids, size, how == Blend::Bevel);
  if (!result.has_value()) {
    ADD_FAILURE() << result.error();
    return std::nullopt;
  }
  return Blended{result.value(), {}};
}

// Closed, valid and outward (the validity check refuses open shells, inside
// out shells and a volume that is not positive).
void expect_sound(const api::ShapeHandle& body) {
  const ValidityReport report = validity_check(solid_of(body), check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  for (const auto& shell : solid_of(body).boundaries())
    EXPECT_EQ(topology::shell_condition_of_faces(shell.faces), topology::ShellCondition::Closed);
  EXPECT_GT(solid_signed_volume(solid_of(body).boundaries(), 1e-3), 0.0);
}

// How the two faces along each edge meet: the largest angle between their
// outward normals and the largest distance of the edge from either surface,
// over nine points of the edge.
struct Seam {
  double angle = 0.0;
  double gap = 0.0;
  std::size_t face_a = 0, face_b = 0;  // the two faces' places in the shell
};

std::vector<Seam> seams_of(const topology::Shell& shell) {
  std::unordered_map<topology::EdgeId, std::vector<std::size_t>> users;
  std::vector<topology::Edge> edges;
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    shell.faces[f].for_each_walked_edge([&](const topology::Edge& e) {
      auto& list = users[e.id()];
      if (list.empty()) edges.push_back(e);
      list.push_back(f);
    });
  std::vector<Seam> seams;
  for (const topology::Edge& e : edges) {
    const auto& faces = users[e.id()];
    EXPECT_EQ(faces.size(), 2u);
    if (faces.size() != 2) continue;
    const topology::Face& a = shell.faces[faces[0]];
    const topology::Face& b = shell.faces[faces[1]];
    Seam seam;
    seam.face_a = faces[0];
    seam.face_b = faces[1];
    for (const Point3& p : sample_edge_points(e, 8)) {
      const auto na = face_normal_at_point(p, a.surface_handle(), a.orientation());
      const auto nb = face_normal_at_point(p, b.surface_handle(), b.orientation());
      EXPECT_TRUE(na && nb);
      if (!na || !nb) continue;
      seam.angle = std::max(seam.angle, std::acos(std::clamp(core::dot(*na, *nb), -1.0, 1.0)));
      for (const topology::Face* face : {&a, &b}) {
        const geometry::Surface s = face->surface();
        const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
        EXPECT_TRUE(uv.has_value());
        if (uv) seam.gap = std::max(seam.gap, core::magnitude(s.evaluate(uv->x, uv->y) - p));
      }
    }
    seams.push_back(seam);
  }
  return seams;
}

// Every edge runs on both of its surfaces, and the faces along it meet
// either smoothly (a blend beside what it blends) or square (the box's own
// edges and a strip's end on a face across it); `square_edges` of them are
// square.
void expect_smooth_or_square(const api::ShapeHandle& body, std::size_t square_edges) {
  constexpr double kSmooth = 0.5 * kPi / 180;  // half a degree
  std::size_t square = 0;
  for (const Seam& seam : seams_of(solid_of(body).boundaries()[0])) {
    EXPECT_LT(seam.gap, 1e-6);
    if (std::abs(seam.angle - kPi / 2) < 1e-8)
      ++square;
    else
      EXPECT_LT(seam.angle, kSmooth);
  }
  EXPECT_EQ(square, square_edges);
}

struct Row {
  const char* name;
  std::function<api::ShapeHandle()> body;
  std::function<Ids(const api::ShapeHandle&)> select;
  Blend how;
  double size;
  double removed;  // closed form
  std::size_t faces;
  bool planar = false;  // every face of the result is flat
  int square_edges = -1;  // edges where two faces meet square, the rest smoothly; -1: not judged
};

// a × b × c box from the origin; its edges along z at the origin, its
// corner at the origin, its two top edges from (0, 0, c) along x and y.
constexpr double a = 20, b = 30, c = 40, s = 3;
api::ShapeHandle box() { return box_operation({0, 0, 0}, {a, b, c}).value(); }
Ids one_edge(const api::ShapeHandle& body) {
  return edges_where(body, [](const Point3& p) { return p.x == 0 && p.y == 0; });
}
Ids corner(const api::ShapeHandle& body) { return edges_at(body, {0, 0, 0}); }
Ids every_edge(const api::ShapeHandle& body) { return edges_where(body, [](const Point3&) { return true; }); }
Ids top_pair(const api::ShapeHandle& body) {
  return edges_where(body, [](const Point3& p) { return p.z == c && (p.x == 0 || p.y == 0); });
}
// The top outline of the cylinder (height 20) or of the rounded prism (height 10).
Ids top_rim(const api::ShapeHandle& body) {
  return edges_where(body, [](const Point3& p) { return p.z == 20 || p.z == 10; });
}

TEST(FilletVolumes, RemovedVolumesOfBoxEdgesCornersRimsAndChains) {
  const double r2 = s * s, r3 = s * s * s;
  const double ra = a - 2 * s, rb = b - 2 * s, rc = c - 2 * s;  // the flat lengths of a fully rounded box
  const double rounded_box = ra * rb * rc + 2 * s * (ra * rb + rb * rc + rc * ra) + kPi * r2 * (ra + rb + rc) +
                             4 * kPi * r3 / 3;
  constexpr double R = 10, q = 2;  // cylinder radius, rim blend size
  const double P = 2 * (30 - 10) + 2 * (20 - 10) + 2 * kPi * 5;  // rounded rectangle's perimeter
  const auto cylinder = [] { return cylinder_operation({0, 0, 0}, {0, 0, 1}, R, 20).value(); };
  const auto stadium = [] { return prism(rounded_rectangle(30, 20, 5), 10); };
  const Row rows[] = {
      {"one edge, round", box, one_edge, Blend::Round, s, kSliver * r2 * c, 7, false, 13},
      {"one edge, bevel", box, one_edge, Blend::Bevel, s, r2 * c / 2, 7, true},
      {"one edge, smooth", box, one_edge, Blend::Smooth, s, r2 * c / 10, 7, false, 13},
      {"corner, round", box, corner, Blend::Round, s, kSliver * r2 * (a + b + c - 3 * s) + (1 - kPi / 6) * r3, 10, false, 12},
      {"corner, bevel", box, corner, Blend::Bevel, s, r2 * (a + b + c) / 2 - 3 * r3 / 4, 9, true},
      {"all edges, round", box, every_edge, Blend::Round, s, a * b * c - rounded_box, 26, false, 0},
      {"all edges, bevel", box, every_edge, Blend::Bevel, s, 2 * r2 * (a + b + c) - 6 * r3, 18, true},
      {"two top edges, round", box, top_pair, Blend::Round, s, kSliver * r2 * (a + b - 2 * kCentroid * s), 8},
      {"two top edges, bevel", box, top_pair, Blend::Bevel, s, r2 * (a + b - 2 * s / 3) / 2, 8, true},
      {"two top edges, smooth", box, top_pair, Blend::Smooth, s, r2 * (a + b - 20 * s / 63) / 10, 8},
      {"cylinder rim, round", cylinder, top_rim, Blend::Round, q, 2 * kPi * (R - kCentroid * q) * kSliver * q * q, 10},
      {"cylinder rim, bevel", cylinder, top_rim, Blend::Bevel, q, kPi * (R - q / 3) * q * q, 10},
      {"tangent chain, round", stadium, top_rim, Blend::Round, q, kSliver * q * q * (P - 2 * kPi * kCentroid * q), 18},
      {"tangent chain, bevel", stadium, top_rim, Blend::Bevel, q, q * q / 2 * (P - 2 * kPi * q / 3), 18},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const std::string before = text_of(body);
    const double volume = volume_of(body);
    const auto result = blend(body, row.select(body), row.size, row.how);
    ASSERT_TRUE(result.has_value());
    expect_sound(result->body);
    EXPECT_EQ(face_count(result->body), row.faces);
    EXPECT_TRUE(result->notices.empty());
    const double removed = volume - volume_of(result->body);
    // Planar results are measured exactly, curved ones through their mesh.
    const double bound = row.planar ? 1e-9 * volume : kMeshBound * row.removed;
    EXPECT_NEAR(removed, row.removed, bound);
    if (row.square_edges >= 0) expect_smooth_or_square(result->body, static_cast<std::size_t>(row.square_edges));
    EXPECT_EQ(text_of(body), before);
  }
}

// The oriented normal of every curved face over a 9 × 9 grid of its
// surface's parameters (points where no normal is defined are skipped).
std::vector<Vector3> curved_face_normals(const topology::Shell& shell) {
  std::vector<Vector3> normals;
  for (const topology::Face& face : shell.faces) {
    const geometry::Surface surface = face.surface();
    if (std::holds_alternative<geometry::Plane>(surface.kind)) continue;
    const auto [u, v] = surface.parameter_range();
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const double pu = u.first.value + (u.second.value - u.first.value) * i / 8;
        const double pv = v.first.value + (v.second.value - v.first.value) * j / 8;
        if (const auto n = geometry::robust_normal(surface, pu, pv)) normals.push_back(face.orientation() ? *n : -*n);
      }
  }
  return normals;
}

const std::string kPatchNotice =
    " corner patch(es) where blends meet are tangent-continuous (G1), not curvature-continuous";

TEST(FilletVolumes, CurvatureContinuousCornersCloseWithOnePatchEach) {
  const double strip = s * s / 10;  // what the quartic section cuts per unit length
  const api::ShapeHandle body = box();
  const std::string before = text_of(body);
  const double volume = volume_of(body);

  // Three edges at the origin: one patch. The strips cut their closed form up
  // to the corner's cube of side s; within it the patch removes more than one
  // strip's end and less than the round corner of the same radius (whose
  // section lies inside the quartic's).
  const auto one = blend(body, corner(body), s, Blend::Smooth);
  ASSERT_TRUE(one.has_value());
  expect_sound(one->body);
  EXPECT_EQ(face_count(one->body), 12u);
  EXPECT_EQ(one->notices, std::vector<std::string>{"1" + kPatchNotice});
  const double corner_cut = volume - volume_of(one->body) - strip * (a + b + c - 3 * s);
  EXPECT_GT(corner_cut, strip * s);
  EXPECT_LT(corner_cut, (1 - kPi / 6) * s * s * s);

  // All twelve: eight patches, each cutting what the single corner cut.
  const auto all = blend(body, every_edge(body), s, Blend::Smooth);
  ASSERT_TRUE(all.has_value());
  expect_sound(all->body);
  EXPECT_EQ(face_count(all->body), 42u);
  EXPECT_EQ(all->notices, std::vector<std::string>{"8" + kPatchNotice});
  const double expected = 4 * strip * (a + b + c - 6 * s) + 8 * corner_cut;
  EXPECT_NEAR(volume - volume_of(all->body), expected, kMeshBound * expected);
  EXPECT_EQ(text_of(body), before);
}

// Along a corner patch the faces meet at a small angle, not smoothly: the
// sectors share their tangent plane only at both ends of the spokes between
// them (about 8.3° apart midway at this corner), and sectors and strips
// differ by about 1.2° along the sections. Bounds just above what the
// construction gives; every other edge is smooth or square as before, and
// no curved face leans out of the corner's octant (no fold).
TEST(FilletVolumes, CurvatureContinuousCornerPatchesMeetTheirStripsWithoutFolding) {
  constexpr double kDegree = kPi / 180;
  const api::ShapeHandle body = box();
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every ? "all edges" : "one corner");
    const auto result = blend(body, every ? every_edge(body) : corner(body), s, Blend::Smooth);
    ASSERT_TRUE(result.has_value());
    const topology::Shell& shell = solid_of(result->body).boundaries()[0];
    const auto is_plane = [&](std::size_t f) {
      return std::holds_alternative<geometry::Plane>(shell.faces[f].surface().kind);
    };
    const std::vector<Seam> seams = seams_of(shell);
    // A patch sector is a curved face with no flat neighbour.
    std::vector<bool> patch(shell.faces.size(), true);
    for (const Seam& seam : seams) {
      if (is_plane(seam.face_a)) patch[seam.face_b] = false;
      if (is_plane(seam.face_b)) patch[seam.face_a] = false;
    }
    for (std::size_t f = 0; f < shell.faces.size(); ++f)
      if (is_plane(f)) patch[f] = false;
    const std::size_t corners = every ? 8 : 1;
    EXPECT_EQ(static_cast<std::size_t>(std::count(patch.begin(), patch.end(), true)), 3 * corners);
    std::size_t spokes = 0, sides = 0, square = 0;
    for (const Seam& seam : seams) {
      EXPECT_LT(seam.gap, 1e-6);
      const int in_patch = int(patch[seam.face_a]) + int(patch[seam.face_b]);
      if (in_patch == 2) {
        ++spokes;
        EXPECT_LT(seam.angle, 9 * kDegree);
      } else if (in_patch == 1) {
        ++sides;
        EXPECT_LT(seam.angle, 1.5 * kDegree);
      } else if (std::abs(seam.angle - kPi / 2) < 1e-8) {
        ++square;
      } else {
        EXPECT_LT(seam.angle, 0.5 * kDegree);
      }
    }
    EXPECT_EQ(spokes, 3 * corners);
    EXPECT_EQ(sides, 6 * corners);  // each strip's end section, in two halves
    EXPECT_EQ(square, every ? 0u : 12u);
    if (!every) {
      const auto normals = curved_face_normals(shell);
      EXPECT_GT(normals.size(), 6u * 81 / 2);
      for (const Vector3& n : normals)
        EXPECT_TRUE(n.x < 1e-3 && n.y < 1e-3 && n.z < 1e-3) << n.x << " " << n.y << " " << n.z;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
