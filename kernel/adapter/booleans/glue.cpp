/*
 * Joins two bodies that touch along exactly one pair of matching planar faces: both faces are
 * dropped and the rest sewn into one closed shell. glue_operation resolves the handles, runs
 * glue_shells and validates what it returns. glue_shells finds the pair, makes sure neither body
 * reaches into the other, cuts both boundaries at each other's vertices, and rebuilds the second
 * body's faces on the first body's edges and vertices. An empty result means that gluing does not
 * apply and is kept apart from an error. The steps share one set of tolerances, scaled by the
 * larger body.
 */
#include "kernel/adapter/booleans/glue.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boundary_pieces.hpp"
#include "kernel/adapter/booleans/face_rebuild.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/topology/boolean_trace.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;
using topology::Shell;
using SurfaceHandle = topology::Shared<geometry::Surface>;

// Points are sampled coarsely on one boundary and measured against fine polylines of the other. A
// full circle of radius 10 in 512 equal segments strays from its polyline by only about 0.0002.
constexpr std::size_t kCoarseSegments = 32;
constexpr std::size_t kFineSegments = 512;
// A bound on the cosine between two unit normals: they may miss exact opposition by about 4.5e-5
// rad.
constexpr double kAntiparallel = -0.999999999;
// Compared with a determinant that grows with the triangle's area, so a triangle of almost no area
// counts as missed, like one parallel to the ray.
constexpr double kParallelDeterminant = 1e-14;

// The three fixed ray directions of the inside test; slightly off the axes
// and diagonals so that rays rarely graze the edges of box-like soups.
constexpr Vector3 kRays[3] = {Vector3(0.5773503, 0.577407, 0.577177),
                              Vector3(-0.6123724, 0.7, 0.3674235),
                              Vector3(0.2672612, -0.5345225, 0.8017837)};

// All four are lengths in model units: the gap allowed between the two planes, the gap allowed
// between boundaries, the meshing chord, and the distance from the shared plane within which
// triangles are ignored.
struct Tolerances {
  double plane_distance;
  double matching;
  double chord;
  double plane_band;
};

// Size 100 gives a chord of 0.1 and a band of 0.2. The chord never falls below 0.001 and stops
// growing at 0.5, reached at size 500; the two matching lengths stop shrinking below size 1.
Tolerances tolerances_for(double size) {
  const double s = std::max(size, 1.0);
  const double chord = std::min(0.5, std::max(0.001, 0.001 * std::max(size, 0.001)));
  return {kRelativeLength * s, kGlueBoundaryMatch * s, chord, 2.0 * chord};
}

// The box diagonal; 0 for a box whose minimum x exceeds its maximum x.
double diagonal_of(const BoundingBox& box) {
  if (box.min.x > box.max.x) return 0.0;
  return box.diagonal();
}

// The edge lists are kept with the faces because the cutting step later keys its maps by the ids
// of these edges.
struct SharedFacePair {
  Face a;
  Face b;
  std::vector<Edge> a_edges;
  std::vector<Edge> b_edges;
};

// The one touching pair; none when there is none or more than one.
std::optional<SharedFacePair> touching_pair(const Shell& a, const Shell& b, const Tolerances& tol) {
  std::optional<SharedFacePair> pair;
  for (const Face& fb : b.faces) {
    const std::optional<OrientedPlane> pb = face_plane(fb.surface_handle(), fb.orientation());
    if (!pb) continue;
    const std::vector<Edge> b_edges = face_boundary_edges(fb);
    for (const Face& fa : a.faces) {
      const std::optional<OrientedPlane> pa = face_plane(fa.surface_handle(), fa.orientation());
      if (!pa) continue;
      // The negated comparisons here and below also reject a NaN, which a plain "greater than"
      // would let through.
      if (!(core::dot(pa->normal, pb->normal) <= kAntiparallel)) continue;
      if (!(std::abs(core::dot(pb->origin - pa->origin, pa->normal)) <= tol.plane_distance))
        continue;
      // The edge lists are flat and no longer tell loops apart, so the number of loops is compared
      // on its own.
      if (fa.boundaries().size() != fb.boundaries().size()) continue;
      std::vector<Edge> a_edges = face_boundary_edges(fa);
      // Both directions are needed: one alone would accept a boundary that runs along only part of
      // the other.
      if (!edges_lie_within(a_edges, b_edges, tol.matching) ||
          !edges_lie_within(b_edges, a_edges, tol.matching))
        continue;
      // A second match ends the search with no pair, since the gluing removes just one face from
      // each body.
      if (pair) return std::nullopt;
      pair = SharedFacePair{fa, fb, std::move(a_edges), b_edges};
    }
  }
  return pair;
}

// Cuts every edge of `edges` at `points` into `map`; the flat list of
// pieces in the order of `edges`. None when a cut fails.
std::optional<std::vector<Edge>> cut_boundary(const std::vector<Edge>& edges,
                                              std::span<const Point3> points, double tol,
                                              PieceMap& map) {
  for (const Edge& e : edges) {
    std::optional<std::vector<Edge>> pieces = split_edge_at_points(e, points, tol);
    if (!pieces) return std::nullopt;
    map.insert_or_assign(e.id(), std::move(*pieces));
  }
  // Read back from the finished map rather than gathered while cutting: if an edge id occurs
  // twice, the later cut replaces the earlier, and the list must hold the pieces the map holds.
  std::vector<Edge> flat;
  for (const Edge& e : edges) {
    const std::vector<Edge>& pieces = map.at(e.id());
    flat.insert(flat.end(), pieces.begin(), pieces.end());
  }
  return flat;
}

bool holds_any(const Face& face, const PieceMap& map) {
  bool found = false;
  face.for_each_walked_edge([&](const Edge& e) { found = found || map.contains(e.id()); });
  return found;
}

// Möller–Trumbore: whether the ray from `origin` along `d` crosses the
// triangle at a strictly positive distance.
bool ray_crosses(const Point3& origin, const Vector3& d, const Triangle& t) {
  const Vector3 e1 = t[1] - t[0];
  const Vector3 e2 = t[2] - t[0];
  const Vector3 h = core::cross(d, e2);
  const double det = core::dot(e1, h);
  if (std::abs(det) < kParallelDeterminant) return false;
  const Vector3 w = origin - t[0];
  const double u = core::dot(w, h) / det;
  // The limits are inclusive, so a ray through an edge shared by two triangles can count twice;
  // the vote over three rays absorbs such a miscount.
  if (!(u >= 0.0 && u <= 1.0)) return false;
  const Vector3 q = core::cross(w, e1);
  const double v = core::dot(d, q) / det;
  if (!(v >= 0.0 && u + v <= 1.0)) return false;
  return core::dot(e2, q) / det > 0.0;
}

// An odd number of crossings means inside, and two of the three rays must say so. Counts of 1, 1
// and 2 give two odd rays, hence inside, although one ray was miscounted.
bool centroid_inside(const Point3& c, std::span<const Triangle> soup) {
  int odd = 0;
  for (const Vector3& d : kRays) {
    std::size_t crossings = 0;
    for (const Triangle& t : soup)
      if (ray_crosses(c, d, t)) ++crossings;
    if (crossings % 2 == 1) ++odd;
  }
  return odd >= 2;
}

std::vector<Triangle> all_triangles(const std::vector<FaceMesh>& meshes) {
  std::vector<Triangle> triangles;
  for (const FaceMesh& m : meshes)
    triangles.insert(triangles.end(), m.triangles.begin(), m.triangles.end());
  return triangles;
}

}  // namespace

// The surface is inverted first when the orientation flag is false, so the unit normal follows the
// face's side and not just its surface. Gives none for a surface that is no plane, or whose
// spanning vectors are parallel, zero or not finite.
std::optional<OrientedPlane> face_plane(const SurfaceHandle& surface, bool orientation) {
  const geometry::Surface copy = surface.read([orientation](const geometry::Surface& s) {
    return orientation ? geometry::clone(s) : topology::inverted(s);
  });
  const auto* plane = std::get_if<geometry::Plane>(&copy.kind);
  if (plane == nullptr) return std::nullopt;
  const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
  const double length = core::magnitude(n);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return OrientedPlane{plane->o, n / length};
}

std::vector<Edge> face_boundary_edges(const Face& face) {
  std::vector<Edge> edges;
  face.for_each_walked_edge([&](const Edge& e) { edges.push_back(e); });
  return edges;
}

// One-sided: every sample of x must lie near some edge of y, not always the same one, so
// boundaries divided at different vertices still match. An empty x passes; a non-empty x against
// an empty y fails.
bool edges_lie_within(std::span<const Edge> x, std::span<const Edge> y, double tol) {
  if (x.empty()) return true;
  std::vector<std::vector<Point3>> polylines;
  polylines.reserve(y.size());
  for (const Edge& e : y) polylines.push_back(sample_edge_points(e, kFineSegments));
  for (const Edge& e : x) {
    for (const Point3& p : sample_edge_points(e, kCoarseSegments)) {
      bool near = false;
      for (const std::vector<Point3>& polyline : polylines)
        if (polyline_distance(polyline, p) <= tol) {
          near = true;
          break;
        }
      if (!near) return false;
    }
  }
  return true;
}

// Tests triangle centroids and stops at the first one inside. Faces on the shared surface and
// centroids within tol of the plane are skipped, because the bodies touch there and a parity count
// would be unreliable.
bool triangles_inside_body(std::span<const FaceMesh> x, const SurfaceHandle& shared,
                           std::span<const Triangle> y, const OrientedPlane& plane, double tol) {
  if (y.empty()) return false;
  for (const FaceMesh& mesh : x) {
    if (mesh.face.surface_handle().same_as(shared)) continue;
    for (const Triangle& t : mesh.triangles) {
      const Point3 c((t[0].x + t[1].x + t[2].x) / 3.0, (t[0].y + t[1].y + t[2].y) / 3.0,
                     (t[0].z + t[1].z + t[2].z) / 3.0);
      if (std::abs(core::dot(c - plane.origin, plane.normal)) <= tol) continue;
      if (centroid_inside(c, y)) return true;
    }
  }
  return false;
}

std::optional<topology::Solid> glue_shells(std::span<const Shell> a, std::span<const Shell> b) {
  if (a.size() != 1 || b.size() != 1) return std::nullopt;
  const std::optional<BoundingBox> box_a = shells_bounding_box(a);
  const std::optional<BoundingBox> box_b = shells_bounding_box(b);
  if (!box_a || !box_b) return std::nullopt;
  double size = 0.0;
  for (const double d : {diagonal_of(*box_a), diagonal_of(*box_b)})
    if (!std::isnan(d)) size = std::max(size, d);
  const Tolerances tol = tolerances_for(size);

  const std::optional<SharedFacePair> pair = touching_pair(a[0], b[0], tol);
  if (!pair) return std::nullopt;

  // Neither body may reach into the other off the shared plane.
  const std::vector<FaceMesh> meshes_a = mesh_body_faces(a, tol.chord);
  const std::vector<FaceMesh> meshes_b = mesh_body_faces(b, tol.chord);
  // Body a's plane serves both tests below, as only the absolute distance to it is used.
  const std::optional<OrientedPlane> plane =
      face_plane(pair->a.surface_handle(), pair->a.orientation());
  if (!plane) return std::nullopt;
  // Asked both ways: a small body poking into a large one has triangles inside it, while the large
  // one may have none inside the small.
  if (triangles_inside_body(meshes_b, pair->b.surface_handle(), all_triangles(meshes_a), *plane,
                            tol.plane_band) ||
      triangles_inside_body(meshes_a, pair->a.surface_handle(), all_triangles(meshes_b), *plane,
                            tol.plane_band))
    return std::nullopt;

  // Both boundaries cut at each other's vertices and paired piece by piece.
  const std::vector<Point3> points_a = distinct_vertex_points(pair->a_edges);
  const std::vector<Point3> points_b = distinct_vertex_points(pair->b_edges);
  // If one side of a runs from 0 to 10 where b has sides 0 to 4 and 4 to 10, a is cut at 4 and
  // both boundaries then have two pieces there.
  PieceMap pieces_a, pieces_b;
  const std::optional<std::vector<Edge>> flat_a =
      cut_boundary(pair->a_edges, points_b, tol.matching, pieces_a);
  if (!flat_a) return std::nullopt;
  const std::optional<std::vector<Edge>> flat_b =
      cut_boundary(pair->b_edges, points_a, tol.matching, pieces_b);
  if (!flat_b) return std::nullopt;
  const std::optional<std::vector<PiecePartner>> partners =
      match_pieces(*flat_a, *flat_b, tol.matching);
  if (!partners) return std::nullopt;

  // Both maps lead from the second body to the first: a vertex id to the vertex that replaces it,
  // and a piece id to the edge that replaces it, turned to run the way the replaced piece did.
  std::unordered_map<topology::VertexId, topology::Vertex> vertex_map;
  std::unordered_map<topology::EdgeId, Edge> partner_map;
  for (std::size_t j = 0; j < partners->size(); ++j) {
    const Edge& pb = (*flat_b)[j];
    const Edge& pa = (*flat_a)[(*partners)[j].index];
    const bool same_way = (*partners)[j].same_way;
    // If a's piece runs P to Q and b's runs Q to P, same_way is false and b's front, at Q, takes
    // a's back. The inverted partner stored below starts at that same vertex, so the two maps
    // agree.
    vertex_map.insert_or_assign(pb.front().id(), same_way ? pa.front() : pa.back());
    vertex_map.insert_or_assign(pb.back().id(), same_way ? pa.back() : pa.front());
    partner_map.insert_or_assign(pb.id(), same_way ? pa : pa.inverse());
  }

  std::vector<Face> faces;
  const EdgeReplacement first_rule = first_body_replacement(pieces_a);
  for (const Face& f : a[0].faces) {
    // The shared face is recognised by its surface handle, as in the inside test.
    if (f.surface_handle().same_as(pair->a.surface_handle())) continue;
    // The map holds every edge of the shared face, cut or not, so the faces bordering it are
    // rebuilt and the others pass through unchanged.
    if (!holds_any(f, pieces_a)) {
      faces.push_back(f);
      continue;
    }
    std::optional<Face> rebuilt = rebuild_face(f, first_rule);
    if (!rebuilt) return std::nullopt;
    faces.push_back(std::move(*rebuilt));
  }
  // Unlike the first body, every remaining face is rebuilt: one that meets the shared face only at
  // a corner holds none of its edges, yet its vertex there must still become the first body's.
  SecondBodyReplacement second(pieces_b, partner_map, vertex_map);
  // Refers to the one object instead of copying it, so all faces go through the same replacement;
  // it has to outlive the rule.
  const EdgeReplacement second_rule = [&second](const Edge& e) { return second(e); };
  for (const Face& f : b[0].faces) {
    if (f.surface_handle().same_as(pair->b.surface_handle())) continue;
    std::optional<Face> rebuilt = rebuild_face(f, second_rule);
    if (!rebuilt) return std::nullopt;
    faces.push_back(std::move(*rebuilt));
  }

  // Pieces that were not truly joined leave the shell open, which ends here as no result.
  if (topology::shell_condition_of_faces(faces) != topology::ShellCondition::Closed)
    return std::nullopt;
  if (topology::check_solid_shell(faces)) return std::nullopt;
  std::vector<Shell> shells;
  shells.push_back(Shell{std::move(faces)});
  return topology::Solid::new_unchecked(std::move(shells));
}

// Three outcomes: an error when a handle gives no solid or the work was cancelled, an empty
// optional when gluing does not apply, and otherwise the glued shape.
KernelResult<std::optional<api::ShapeHandle>> glue_operation(const api::ShapeHandle& a,
                                                             const api::ShapeHandle& b) {
  const KernelResult<const topology::Solid*> solid_a = solid_from_shape(a);
  if (!solid_a.has_value()) return base::Err(solid_a.error());
  const KernelResult<const topology::Solid*> solid_b = solid_from_shape(b);
  if (!solid_b.has_value()) return base::Err(solid_b.error());

  // Any unwinding is no result: the caller falls back to the union. The
  // text is kept for the ladder trace only.
  std::optional<topology::Solid> glued;
  try {
    glued = glue_shells(solid_a.value()->boundaries(), solid_b.value()->boundaries());
  } catch (...) {
    const KernelError error = guard_detail::current_unwinding_error("glue");
    topology::ladder_trace_line("ADAPTER glue gave no result: " + error.message);
    glued.reset();
  }
  // Checked after the catch, which swallows every exception: a cancelled run must come back as an
  // error, or the caller would take it for "no result" and start the union.
  if (is_cancelled()) return base::Err(cancelled_error());
  if (!glued) return std::optional<api::ShapeHandle>();

  api::ShapeHandle handle = make_solid_handle(orient_solid_outward(std::move(*glued)));
  // Validated after being turned outward, with the face wire check included; a glued solid that
  // fails is dropped as no result, not reported as an error.
  const ValidityReport report = validity_check(*solid_from_shape(handle).value(), check_face_wires);
  if (!report.valid) return std::optional<api::ShapeHandle>();
  return std::optional<api::ShapeHandle>(std::move(handle));
}

}  // namespace vantorel::kernel::adapter
