// Quad structuring filter.
//
// Notation. Faces are numbered in one sequence: triangles 0 … T−1, then
// quads, then polygons. A triangle m has corners A0, A1, A2; a neighbour g
// contributes P, its first corner whose pos is none of A0, A1, A2. With
// e1 = A1 − A0, e2 = A2 − A0, û the unit normal of e1 × e2 and
// d = P − A0, Cramer's rule solves d = s·e1 + t·e2 + h·û; h is P's signed
// height above m's plane, (s, t) tell across which edge of m P lies.
// The shape score of a quad is Σ |cos| of its four corner angles (0 for a
// rectangle). Candidates are accepted greedily by ascending score, ties in
// the order they were made (stable sort).
//
// Split of a triangle V0 V1 V2 (positions P0 P1 P2) into the quads
// (V0, M01, C, M20), (V1, M12, C, M01), (V2, M20, C, M12): M_ij the edge
// midpoints (shared between triangles through a cache keyed by the
// unordered pair of corner records), C the centroid.
#include "kernel/mesh/quad_structuring.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/tolerances.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector2;
using core::Vector3;
using Quad = std::array<StandardVertex, 4>;

// An absent index hashes to 1 and index i to 2i, so "no normal" (odd) cannot share a value with a
// real index (even): index 0 gives 0, absent gives 1.
std::size_t optional_hash(const std::optional<std::size_t>& i) { return i ? *i * 2 : 1; }

// ---- adjacency

struct EdgeEnd {
  std::size_t pos;
  std::optional<std::size_t> nor;
  friend bool operator==(const EdgeEnd&, const EdgeEnd&) = default;
};

// uv is left out, so triangles on both sides of a uv seam still count as neighbours, while a
// differing normal index separates them.
struct EdgeKey {
  EdgeEnd first, second;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const noexcept {
    std::size_t h = std::hash<std::size_t>{}(k.first.pos);
    h = base::hash_combine(h, optional_hash(k.first.nor));
    h = base::hash_combine(h, k.second.pos);
    return base::hash_combine(h, optional_hash(k.second.nor));
  }
};

// The end with the smaller pos first; on equal pos the end met second.
EdgeKey edge_key(const StandardVertex& a, const StandardVertex& b) {
  const EdgeEnd ea{a.pos, a.nor}, eb{b.pos, b.nor};
  // The edge 5→2 of one face and 2→5 of its neighbour both become {2, 5}, which lets the two faces
  // meet in the map although they run along the edge in opposite directions.
  return a.pos < b.pos ? EdgeKey{ea, eb} : EdgeKey{eb, ea};
}

class AdjacencyBuilder {
 public:
  // The lists are sized here for the whole mesh; add_face does not grow them, so a face number
  // must be below this count.
  explicit AdjacencyBuilder(std::size_t faces) : neighbours_(faces) {}

  void add_face(std::size_t face, const auto& corners) {
    const std::size_t k = corners.size();
    // The modulo closes the loop: for a triangle the edges are 0-1, 1-2 and 2-0.
    for (std::size_t i = 0; i < k; ++i) register_edge(face, corners[i], corners[(i + 1) % k]);
  }
  std::vector<std::vector<std::size_t>> take() { return std::move(neighbours_); }

 private:
  void register_edge(std::size_t face, const StandardVertex& a, const StandardVertex& b) {
    // try_emplace leaves an existing entry as it is, so the map keeps the first face met on an
    // edge and later faces link back to that one. The map is looked up but not iterated, so the
    // order of the neighbour lists follows the order of the faces and not the hashing.
    const auto [it, inserted] = first_face_.try_emplace(edge_key(a, b), face);
    if (inserted) return;
    const std::size_t f = it->second;
    neighbours_[face].push_back(f);
    neighbours_[f].push_back(face);
  }

  std::vector<std::vector<std::size_t>> neighbours_;
  std::unordered_map<EdgeKey, std::size_t, EdgeKeyHash> first_face_;
};

// ---- pairing

struct QuadCandidate {
  Quad corners;
  // first is the triangle whose plane and winding the candidate uses; neighbour is the one that
  // contributed the apex.
  std::size_t first, neighbour;
  double score;
};

// Works on consecutive edge vectors; the angle between them is the supplement of the corner angle,
// which has the same |cos|. Example: (0,0) (2,0) (1,1) (0,1) has two slanted corners of |cos| 1/√2
// and two right angles, so it scores about 1.414 and fails the default limit of 1. An edge of zero
// length makes the score NaN, which pair_candidate turns down.
double quad_shape_score(const std::array<Point3, 4>& q) {
  std::array<Vector3, 4> e;
  for (std::size_t k = 0; k < 4; ++k) e[k] = q[(k + 1) % 4] - q[k];
  double score = 0.0;
  for (std::size_t k = 0; k < 4; ++k) {
    const Vector3& a = e[k];
    const Vector3& b = e[(k + 1) % 4];
    score += std::abs(core::dot(a, b)) / (core::magnitude(a) * core::magnitude(b));
  }
  return score;
}

class FilterMesh {
 public:
  explicit FilterMesh(PolygonMesh& mesh) : mesh_(mesh) {}
  PolygonMesh& mesh() { return mesh_; }
  const PolygonMesh& mesh() const { return mesh_; }

  // The accessors return copies, so a value read here stays valid when the splitter later appends
  // to the same list and it reallocates.
  Point3 position(const StandardVertex& v) const {
    return base::checked_at(mesh_.positions, v.pos);
  }
  Vector2 uv(std::size_t i) const { return base::checked_at(mesh_.uv_coords, i); }
  Vector3 normal(std::size_t i) const { return base::checked_at(mesh_.normals, i); }

 private:
  PolygonMesh& mesh_;
};

std::optional<QuadCandidate> pair_candidate(const FilterMesh& m, const TessellationOptions& o,
                                            std::size_t tri, std::size_t nb) {
  const std::array<StandardVertex, 3>& t = m.mesh().tri_faces[tri];
  const std::array<StandardVertex, 3>& g = m.mesh().tri_faces[nb];
  const StandardVertex* apex = nullptr;
  for (const StandardVertex& v : g)
    if (v.pos != t[0].pos && v.pos != t[1].pos && v.pos != t[2].pos) {
      apex = &v;
      break;
    }
  // A neighbour with the same three positions, or the triangle itself, has no corner of its own
  // and cannot add a fourth one.
  if (apex == nullptr) return std::nullopt;

  const Point3 a0 = m.position(t[0]), a1 = m.position(t[1]), a2 = m.position(t[2]);
  const Point3 p = m.position(*apex);
  const Vector3 e1 = a1 - a0, e2 = a2 - a0;
  const Vector3 n = core::cross(e1, e2);
  const Vector3 u = n / core::magnitude(n);
  const Vector3 d = p - a0;
  // Since u is the unit normal, det equals |e1 × e2|, twice the triangle's area.
  const double det = core::dot(e1, core::cross(e2, u));
  if (det == 0.0) return std::nullopt;
  const double s = core::dot(d, core::cross(e2, u)) / det;
  const double tt = core::dot(e1, core::cross(d, u)) / det;
  const double h = core::dot(e1, core::cross(e2, d)) / det;
  // The height is signed along u, so the bound works on one side: with the default 0.01 an apex at
  // +0.02 is refused and one at −0.02 goes on.
  if (h > o.quad_plane_tolerance) return std::nullopt;

  Quad q;
  std::array<Point3, 4> qp;
  // Both coordinates positive: P lies away from A0, so it goes between A1 and A2 and the
  // triangle's winding is kept.
  if (s > 0 && tt > 0) {
    q = {t[0], t[1], *apex, t[2]};
    qp = {a0, a1, p, a2};
  } else if (s < 0 && tt > 0 && s + tt < 1) {
    q = {t[0], t[1], t[2], *apex};
    qp = {a0, a1, a2, p};
  } else if (s > 0 && tt < 0 && s + tt < 1) {
    q = {t[0], *apex, t[1], t[2]};
    qp = {a0, p, a1, a2};
  } else {
    // Reached when s or t is exactly 0, when both are negative, when the sum bound fails, or when
    // a value is NaN, since NaN fails each comparison above.
    return std::nullopt;
  }
  const double score = quad_shape_score(qp);
  // Written as a negation so that a NaN score is refused too; the sort below therefore sees no
  // NaN.
  if (!(score < o.quad_score_limit)) return std::nullopt;
  return QuadCandidate{q, tri, nb, score};
}

// Returns the triangles left unpaired.
std::vector<std::array<StandardVertex, 3>> pair_triangles(
    FilterMesh& m, const TessellationOptions& o,
    const std::vector<std::vector<std::size_t>>& neighbours) {
  // A reference into the mesh, which is read for the last time before finish_mesh_edit receives
  // the new lists.
  const auto& tris = m.mesh().tri_faces;
  const std::size_t count = tris.size();
  std::vector<QuadCandidate> candidates;
  for (std::size_t tri = 0; tri < count; ++tri)
    for (const std::size_t nb : neighbours[tri]) {
      // Adjacency is recorded on both sides, so the lower-numbered triangle alone proposes the
      // pair, and its plane is the one the apex is measured against.
      if (nb < tri || nb >= count) continue;  // quads and polygons never pair
      if (auto c = pair_candidate(m, o, tri, nb)) candidates.push_back(*c);
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const QuadCandidate& a, const QuadCandidate& b) {
                     return base::total_order_less(a.score, b.score);
                   });

  std::vector<bool> paired(count, false);
  MeshFaceLists faces;
  faces.quad_faces = m.mesh().quad_faces;
  for (const QuadCandidate& c : candidates) {
    // A triangle can appear in several candidates, and a pair sharing two edges is proposed twice;
    // the first one in sorted order takes it. With equal scores for (0,1) and (1,2), the pair
    // (0,1) wins and triangle 2 stays unpaired.
    if (paired[c.first] || paired[c.neighbour]) continue;
    paired[c.first] = paired[c.neighbour] = true;
    faces.quad_faces.push_back(c.corners);
  }
  for (std::size_t tri = 0; tri < count; ++tri)
    if (!paired[tri]) faces.tri_faces.push_back(tris[tri]);
  // Copied before faces is moved away on the next line.
  std::vector<std::array<StandardVertex, 3>> left = faces.tri_faces;
  finish_mesh_edit(m.mesh(), std::move(faces), MeshIndexCheck::kOff);
  return left;
}

// ---- split

bool is_small(const Vector3& v) {
  return std::abs(v.x) <= kSmall && std::abs(v.y) <= kSmall && std::abs(v.z) <= kSmall;
}

// Compares the turn at each corner with the normal of a, b, c. Turns within kSmall count as
// straight and are allowed, but at least one must be clear and no two may have opposite signs. The
// values grow with the fourth power of length: a square of side 1 gives 1 per corner, one of side
// 0.1 gives 0.0001.
bool convex(const std::array<Point3, 4>& q) {
  const auto& [a, b, c, d] = q;
  const Vector3 n = core::cross(b - a, c - a);
  if (is_small(n)) return false;
  const std::array<double, 4> turns = {
      core::dot(core::cross(a - d, b - a), n), core::dot(core::cross(b - a, c - b), n),
      core::dot(core::cross(c - b, d - c), n), core::dot(core::cross(d - c, a - d), n)};
  bool positive = false, negative = false, any = false;
  for (const double tau : turns) {
    positive = positive || tau > kSmall;
    negative = negative || tau < -kSmall;
    any = any || !(std::abs(tau) <= kSmall);
  }
  return any && !(positive && negative);
}

bool corner_angles_within(const std::array<Point3, 4>& q, double max_angle) {
  for (std::size_t k = 0; k < 4; ++k) {
    const Vector3 to_next = q[(k + 1) % 4] - q[k];
    const Vector3 to_prev = q[(k + 3) % 4] - q[k];
    const double ln = core::magnitude(to_next), lp = core::magnitude(to_prev);
    // Must come before the division below, which would otherwise divide by a vanishing length.
    if (ln <= kSmall || lp <= kSmall) return false;
    // Rounding can push the quotient just past ±1, where acos returns NaN; NaN > max_angle is
    // false, so the corner would pass unchecked without the clamp.
    const double cosine = std::clamp(core::dot(to_next, to_prev) / (ln * lp), -1.0, 1.0);
    if (std::acos(cosine) > max_angle) return false;
  }
  return true;
}

bool split_quad_passes(const std::array<Point3, 4>& q, const TessellationOptions& o) {
  if (!convex(q) || !corner_angles_within(q, o.split_max_corner_angle)) return false;
  const auto& [a, b, c, d] = q;
  // Sums the triangles a b c and a c d. A split quad covers a third of its triangle, so the
  // default minimum of 1e-12 asks for a triangle of about 3e-12.
  const double area = 0.5 * core::magnitude(core::cross(b - a, c - a)) +
                      0.5 * core::magnitude(core::cross(c - a, d - a));
  return area >= o.split_min_area;
}

Point3 half_way(const Point3& from, const Point3& to) {
  return Point3::from_vec((to - from) * 0.5 + from.to_vec());
}

Point3 centroid(const Point3& p0, const Point3& p1, const Point3& p2) {
  return Point3::from_vec((p0.to_vec() + p1.to_vec() + p2.to_vec()) / 3.0);
}

struct VertexPairHash {
  std::size_t operator()(const std::pair<StandardVertex, StandardVertex>& p) const noexcept {
    const std::hash<StandardVertex> h;
    return base::hash_combine(h(p.first), h(p.second));
  }
};

// Appends new vertices straight to the mesh, while the quads go to the caller's list. One instance
// must serve all triangles of a pass, because the cache that shares midpoints between neighbours
// lives in it.
class TriangleSplitter {
 public:
  TriangleSplitter(FilterMesh& m, const TessellationOptions& o)
      : m_(m), options_(o), cos_limit_(std::cos(o.normal_merge_angle)) {}

  void split(const std::array<StandardVertex, 3>& t, std::vector<Quad>& out) {
    const Point3 p0 = m_.position(t[0]), p1 = m_.position(t[1]), p2 = m_.position(t[2]);
    const Point3 m01 = half_way(p0, p1), m12 = half_way(p1, p2), m20 = half_way(p2, p0);
    const Point3 c = centroid(p0, p1, p2);
    const std::array<std::array<Point3, 4>, 3> trials = {
        {{p0, m01, c, m20}, {p1, m12, c, m01}, {p2, m20, c, m12}}};
    // All three quads are tried on plain points before any vertex is made, so a refused triangle
    // adds nothing to the mesh. A triangle with a 176° corner fails here by default, as one of its
    // quads has that same corner.
    for (const auto& q : trials)
      if (!split_quad_passes(q, options_)) {
        out.push_back({t[0], t[1], t[2], t[2]});
        return;
      }
    // The order of these four calls fixes the new indices: a lone triangle on vertices 0 to 2 gets
    // midpoints 3, 4, 5 and centre 6.
    const StandardVertex v01 = midpoint_vertex(t[0], t[1]);
    const StandardVertex v12 = midpoint_vertex(t[1], t[2]);
    const StandardVertex v20 = midpoint_vertex(t[2], t[0]);
    const StandardVertex vc = centre_vertex(t, c);
    out.push_back({t[0], v01, vc, v20});
    out.push_back({t[1], v12, vc, v01});
    out.push_back({t[2], v20, vc, v12});
  }

 private:
  StandardVertex midpoint_vertex(const StandardVertex& a, const StandardVertex& b) {
    // Neighbouring triangles usually run along the shared edge in opposite directions; ordering
    // the pair gives both the same key.
    const auto key = b < a ? std::pair(b, a) : std::pair(a, b);
    if (const auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
    PolygonMesh& mesh = m_.mesh();
    // The index is the list's size before the push, so it has to be taken first; the uv and normal
    // indices below follow the same order.
    StandardVertex v{mesh.positions.size(), std::nullopt, std::nullopt};
    const Point3 position = half_way(m_.position(a), m_.position(b));
    mesh.positions.push_back(position);
    if (a.uv && b.uv) {
      const Vector2 uv = (m_.uv(*a.uv) + m_.uv(*b.uv)) * 0.5;
      v.uv = mesh.uv_coords.size();
      mesh.uv_coords.push_back(uv);
    }
    if (a.nor && b.nor) {
      // Beyond the merge angle the result is a's normal alone. The triangle that reaches the edge
      // first decides which end is a, and its neighbour gets the cached vertex.
      const Vector3 n = blend_normal(m_.normal(*a.nor), m_.normal(*b.nor), cos_limit_);
      v.nor = mesh.normals.size();
      mesh.normals.push_back(n);
    }
    cache_.emplace(key, v);
    return v;
  }

  // Not cached, since a centroid belongs to one triangle. uv and normal are set when all three
  // corners have them.
  StandardVertex centre_vertex(const std::array<StandardVertex, 3>& t, const Point3& c) {
    PolygonMesh& mesh = m_.mesh();
    StandardVertex v{mesh.positions.size(), std::nullopt, std::nullopt};
    mesh.positions.push_back(c);
    if (t[0].uv && t[1].uv && t[2].uv) {
      const Vector2 uv = (m_.uv(*t[0].uv) + m_.uv(*t[1].uv) + m_.uv(*t[2].uv)) / 3.0;
      v.uv = mesh.uv_coords.size();
      mesh.uv_coords.push_back(uv);
    }
    if (t[0].nor && t[1].nor && t[2].nor) {
      const Vector3 n01 = blend_normal(m_.normal(*t[0].nor), m_.normal(*t[1].nor), cos_limit_);
      // Blending in two steps weights the corners unevenly: for normals close together the third
      // counts about as much as the first two combined. The result therefore depends on corner
      // order.
      const Vector3 n = blend_normal(n01, m_.normal(*t[2].nor), cos_limit_);
      v.nor = mesh.normals.size();
      mesh.normals.push_back(n);
    }
    return v;
  }

  FilterMesh& m_;
  const TessellationOptions& options_;
  double cos_limit_;
  std::unordered_map<std::pair<StandardVertex, StandardVertex>, StandardVertex, VertexPairHash>
      cache_;
};

void split_triangles(FilterMesh& m, const TessellationOptions& o,
                     const std::vector<std::array<StandardVertex, 3>>& triangles) {
  // tri_faces stays empty on purpose: each triangle becomes quads, so none remain after the edit.
  // Existing quads are copied in first and keep their places.
  MeshFaceLists faces;
  faces.quad_faces = m.mesh().quad_faces;
  TriangleSplitter splitter(m, o);
  for (const auto& t : triangles) splitter.split(t, faces.quad_faces);
  finish_mesh_edit(m.mesh(), std::move(faces), MeshIndexCheck::kOff);
  // Has to follow finish_mesh_edit, because it works on the faces the mesh holds by then.
  invert_when_normals_disagree(m.mesh());
}

void check_option(double value) {
  // The negated test also catches NaN, which value < 0 would let through. Zero is accepted; a
  // quad_score_limit of 0 then merges nothing, as no score is below 0.
  if (!(value >= 0.0)) base::panic("tolerance must be no less than 0");
}

}  // namespace

Vector3 blend_normal(const Vector3& c, const Vector3& m, double cos_limit) {
  // Comparing cosines assumes c and m have unit length. With a limit of 45°, a normal tilted by
  // 30° gives one at 15°, and one tilted by 60° leaves c.
  const Vector3 s = core::dot(m, c) >= cos_limit ? c + m : c;
  const double length = core::magnitude(s);
  // Opposite normals can add up to nearly nothing, which has no direction to normalise.
  return length > kSmall ? s / length : c;
}

std::vector<std::vector<std::size_t>> face_adjacency(const PolygonMesh& mesh) {
  AdjacencyBuilder builder(mesh.tri_faces.size() + mesh.quad_faces.size() +
                           mesh.other_faces.size());
  // One counter runs through the three lists, triangles first; pair_triangles relies on this to
  // tell a triangle by its number being below the triangle count.
  std::size_t face = 0;
  for (const auto& f : mesh.tri_faces) builder.add_face(face++, f);
  for (const auto& f : mesh.quad_faces) builder.add_face(face++, f);
  for (const auto& f : mesh.other_faces) builder.add_face(face++, f);
  return builder.take();
}

void structure_face_mesh(PolygonMesh& mesh, const TessellationOptions& options) {
  // Returns ahead of the checks, so this mode accepts limits the others refuse.
  if (options.structuring == StructuringMode::kNone) return;
  check_option(options.quad_plane_tolerance);
  check_option(options.quad_score_limit);

  FilterMesh m(mesh);
  // These numbers refer to the triangle list as it is now and lose their meaning once
  // pair_triangles has edited the mesh.
  const auto neighbours = face_adjacency(mesh);
  const auto left = pair_triangles(m, options, neighbours);
  // left holds corner records, not face numbers, so it outlasts the edit as long as the attribute
  // lists keep their indices.
  if (options.structuring == StructuringMode::kAllQuads && !left.empty())
    split_triangles(m, options, left);
}

}  // namespace vantorel::kernel::mesh
