/*
 * Picks face and edge ids on a display mesh by measuring from a point to the mesh's triangles or
 * polyline segments. Each selector function hands a nearest-search lambda to near_then_ids, which
 * evaluates the near points against the parameters, collects the picks and appends the listed ids.
 * An empty list then becomes an error, so a successful selection holds at least one id. Listed ids
 * are passed on as given, with repeats kept and no lookup in the mesh.
 */
#include "core/assembly/refs/mesh_selection.hpp"

#include <cmath>

#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using base::Err;
using solver::Vec3;

// Point i of a float triple array, or none beyond it.
std::optional<Vec3> point_at(const std::vector<float>& xyz, std::size_t i) {
  // Dividing the size, rather than multiplying i, avoids overflow and ignores an incomplete last
  // triple: 8 floats hold points 0 and 1 only.
  if (i >= xyz.size() / 3) return std::nullopt;
  return Vec3{static_cast<double>(xyz[3 * i]), static_cast<double>(xyz[3 * i + 1]),
              static_cast<double>(xyz[3 * i + 2])};
}

double segment_distance(const Vec3& q, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const double ab2 = solver::dot(ab, ab);
  // t is where the foot of q falls along ab, as a fraction. A zero-length segment takes t = 0 to
  // avoid dividing by zero. The clamp keeps the foot on the segment: with a = (0, 0, 0), b = (10,
  // 0, 0) and q = (15, 0, 0), t = 1.5 becomes 1 and the distance is 5.
  double t = ab2 == 0.0 ? 0.0 : solver::dot(q - a, ab) / ab2;
  t = std::fmin(std::fmax(t, 0.0), 1.0);
  return solver::length(q - (a + t * ab));
}

// The distance from q to the triangle: to its plane when the foot lies
// inside, else to the nearest of its three sides.
double point_triangle_distance(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& q) {
  const Vec3 n = solver::cross(p1 - p0, p2 - p0);
  const double n_length = solver::length(n);
  // A triangle with almost no area has no dependable normal, so it is measured through its sides
  // alone.
  if (n_length > solver::kFlatTriangle) {
    const Vec3 u{n.x / n_length, n.y / n_length, n.z / n_length};
    const double d = solver::dot(q - p0, u);
    const Vec3 f = q - d * u;
    // The foot is inside when it lies on the inner side of all three edges, and a foot on an edge
    // counts as inside. Because u follows the same vertex order as the edges, either winding
    // works.
    if (solver::dot(solver::cross(p1 - p0, f - p0), u) >= 0.0 && solver::dot(solver::cross(p2 - p1, f - p1), u) >= 0.0 &&
        solver::dot(solver::cross(p0 - p2, f - p2), u) >= 0.0) {
      return std::abs(d);
    }
  }
  return std::fmin(std::fmin(segment_distance(q, p0, p1), segment_distance(q, p1, p2)), segment_distance(q, p2, p0));
}

base::Result<Vec3, std::string> evaluate_near(const part::ParameterScope& parameters, const part::ExprPoint3& xyz,
                                              const std::string& field) {
  double v[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_expr(parameters, xyz[i]);
    if (!value) return Err(field + ": " + value.error());
    v[i] = value.value();
  }
  return Vec3{v[0], v[1], v[2]};
}

// One id per near point that picks something, then the listed ids.
template <class Nearest>
IdsOrError near_then_ids(const std::optional<std::vector<part::ExprPoint3>>& near,
                         const std::optional<std::vector<std::uint32_t>>& ids, const char* field,
                         const part::ParameterScope& parameters, Nearest nearest) {
  std::vector<std::uint32_t> out;
  if (near) {
    for (std::size_t i = 0; i < near->size(); ++i) {
      auto p = evaluate_near(parameters, (*near)[i], std::string(field) + "[" + std::to_string(i) + "]");
      if (!p) return Err(p.error());
      // A point that picks nothing is no error here; the callers object only if the whole list
      // ends up empty.
      if (const auto id = nearest(p.value())) out.push_back(*id);
    }
  }
  if (ids) out.insert(out.end(), ids->begin(), ids->end());
  return out;
}

}  // namespace

std::optional<std::uint32_t> nearest_mesh_face(const DisplayMesh& mesh, const Vec3& p) {
  std::optional<std::uint32_t> best;
  double best_distance = 0.0;
  for (std::size_t f = 0; f < mesh.face_ranges.size() && f < mesh.face_ids.size(); ++f) {
    const auto [first, count] = mesh.face_ranges[f];
    // Stepping while t + 3 fits drops a leftover of one or two indices at the end of a range.
    for (std::size_t t = 0; t + 3 <= count; t += 3) {
      const std::size_t k = static_cast<std::size_t>(first) + t;
      // k only grows within a face, so the first triangle past the index array ends that face,
      // whereas a bad vertex index below skips just its own triangle.
      if (k + 3 > mesh.indices.size()) break;
      const auto a = point_at(mesh.positions, mesh.indices[k]);
      const auto b = point_at(mesh.positions, mesh.indices[k + 1]);
      const auto c = point_at(mesh.positions, mesh.indices[k + 2]);
      if (!a || !b || !c) continue;
      const double d = point_triangle_distance(*a, *b, *c, p);
      // best_distance means nothing until best is set, so best has to be tested first.
      if (!best || d < best_distance) {
        best = mesh.face_ids[f];
        best_distance = d;
      }
    }
  }
  return best;
}

std::optional<std::uint32_t> nearest_mesh_edge(const DisplayMesh& mesh, const Vec3& p) {
  std::optional<std::uint32_t> best;
  double best_distance = 0.0;
  for (std::size_t e = 0; e < mesh.edge_ranges.size() && e < mesh.edge_ids.size(); ++e) {
    const auto [first, count] = mesh.edge_ranges[e];
    // Two neighbouring points make a segment, so a range of 0 or 1 points runs no step.
    for (std::size_t k = 0; k + 1 < count; ++k) {
      const auto a = point_at(mesh.edge_points, static_cast<std::size_t>(first) + k);
      const auto b = point_at(mesh.edge_points, static_cast<std::size_t>(first) + k + 1);
      // Points are read in rising order, so once one lies past the array the rest of this edge
      // does too.
      if (!a || !b) break;
      const double d = segment_distance(p, *a, *b);
      if (!best || d < best_distance) {
        best = mesh.edge_ids[e];
        best_distance = d;
      }
    }
  }
  return best;
}

IdsOrError select_mesh_faces(std::string_view source_name, const DisplayMesh& mesh,
                             const part::FaceSelector& selector, const part::ParameterScope& parameters) {
  if (selector.plane || selector.normal) {
    return Err("'" + std::string(source_name) + "' is a STEP component: select faces with near or ids");
  }
  auto ids = near_then_ids(selector.near, selector.ids, "face.near", parameters,
                           [&mesh](const Vec3& p) { return nearest_mesh_face(mesh, p); });
  // ids is tested first so that an evaluation error passes through with its own text.
  if (ids && ids->empty()) return Err(std::string("the face selector needs near or ids for a STEP component"));
  return ids;
}

IdsOrError select_mesh_edges(std::string_view source_name, const DisplayMesh& mesh,
                             const part::EdgeSelector& selector, const part::ParameterScope& parameters) {
  if (selector.all || selector.type || selector.plane || selector.radius || selector.parallel) {
    return Err("'" + std::string(source_name) + "' is a STEP component: select edges with near or ids");
  }
  auto ids = near_then_ids(selector.near, selector.ids, "edge.near", parameters,
                           [&mesh](const Vec3& p) { return nearest_mesh_edge(mesh, p); });
  if (ids && ids->empty()) return Err(std::string("the edge selector needs near or ids for a STEP component"));
  return ids;
}

IdsOrError cam_mesh_face_ids(const DisplayMesh& mesh, const part::FaceSelector& selector,
                             const part::ParameterScope& parameters) {
  auto ids = near_then_ids(selector.near, selector.ids, "face.near", parameters,
                           [&mesh](const Vec3& p) { return nearest_mesh_face(mesh, p); });
  if (ids && ids->empty()) return Err(std::string("the face selector matched nothing"));
  return ids;
}

}  // namespace vantorel::core::assembly::refs
