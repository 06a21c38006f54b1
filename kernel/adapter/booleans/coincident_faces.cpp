/*
 * Judges from triangles alone whether closed shells run into each other. union_shell_overlap
 * meshes the shells, reduces them to a box and a signed volume, gives cavities to the outer shells
 * around them, and samples an outer shell against the rest when another shell's box is near. The
 * sign of the volume tells outer shells from cavities, and samples are pushed inwards along
 * triangle normals, so both rely on mesh_shell_faces having wound the triangles by face
 * orientation first. Box margin and push depth are multiples of the mesh tolerance, so they exceed
 * the error of the meshes.
 */
#include "kernel/adapter/booleans/coincident_faces.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/saturating_cast.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/inside_index.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

std::vector<FaceMesh> mesh_shell_faces(std::span<const topology::Face> faces, double tol) {
  const meshing::MeshShell meshed = tessellate_shells(faces, tol);
  // Faces and meshed slots are paired by position, so the shorter list sets the length and neither
  // is read past its end.
  const std::size_t pairs = std::min(faces.size(), meshed.faces.size());
  std::vector<FaceMesh> out;
  out.reserve(pairs);
  for (std::size_t k = 0; k < pairs; ++k) {
    const topology::MeshedFace& slot = meshed.faces[k];
    std::vector<Triangle> triangles = slot.surface_handle().read([](const topology::FaceMesh& mesh) {
      std::vector<Triangle> t;
      if (mesh) append_mesh_triangles(*mesh, t);
      return t;
    });
    // Swapping two corners flips the triangle's normal, and with it the sign of its volume.
    if (!slot.orientation())
      for (Triangle& t : triangles) std::swap(t[1], t[2]);
    out.push_back({faces[k], std::move(triangles)});
  }
  return out;
}

std::vector<FaceMesh> mesh_body_faces(std::span<const topology::Shell> shells, double tol) {
  std::vector<FaceMesh> out;
  for (const topology::Shell& shell : shells) {
    // Faces are meshed together only within their own shell.
    std::vector<FaceMesh> part = mesh_shell_faces(shell.faces, tol);
    std::move(part.begin(), part.end(), std::back_inserter(out));
  }
  return out;
}

namespace {

double triangle_area(const Triangle& t) {
  return 0.5 * core::magnitude(core::cross(t[1] - t[0], t[2] - t[0]));
}

double longest_edge(const Triangle& t) {
  return std::max({core::distance(t[0], t[1]), core::distance(t[1], t[2]),
                   core::distance(t[2], t[0])});
}

// The samples of one triangle split into c × c sub-triangles: their
// centroids as (u, v) along (p1 − p0, p2 − p0).
template <class Fn>
bool for_each_sample(std::size_t c, Fn&& fn) {
  // c = 2 gives three upright sub-triangles and one flipped one, 4 = c² in all. The flipped one
  // exists only where r + s + 1 < c. A false from fn ends the whole walk.
  const double cd = static_cast<double>(c);
  for (std::size_t r = 0; r < c; ++r)
    for (std::size_t s = 0; s + r < c; ++s) {
      const double rd = static_cast<double>(r), sd = static_cast<double>(s);
      if (!fn((rd + 1.0 / 3.0) / cd, (sd + 1.0 / 3.0) / cd)) return false;
      if (r + s + 1 < c && !fn((rd + 2.0 / 3.0) / cd, (sd + 2.0 / 3.0) / cd)) return false;
    }
  return true;
}

}  // namespace

BoundarySampleCount boundary_inside_samples(std::span<const FaceMesh> faces,
                                            std::span<const Triangle> others, double depth,
                                            std::size_t need) {
  std::vector<Triangle> own;
  for (const FaceMesh& f : faces) own.insert(own.end(), f.triangles.begin(), f.triangles.end());
  std::vector<double> areas;
  areas.reserve(own.size());
  double total = 0.0;
  for (const Triangle& t : own) {
    areas.push_back(triangle_area(t));
    total += areas.back();
  }
  // The floor keeps the divisions by target defined when the faces have no area.
  const double target = std::max(total / 3000.0, kDivisionFloor);
  const auto n_small = static_cast<std::size_t>(
      std::count_if(areas.begin(), areas.end(), [&](double a) { return a <= target; }));
  // Rounds up: 7500 small triangles give a stride of 3 and so at most 2500 samples. Without it a
  // finely meshed body would cost one sample per triangle.
  const std::size_t stride = std::max<std::size_t>((n_small + 2999) / 3000, 1);
  const double floor_area =
      0.05 * std::min(total / static_cast<double>(std::max<std::size_t>(own.size(), 1)), target);

  const InsideIndex own_index(own);
  const InsideIndex other_index(others);
  std::size_t inside = 0, outside = 0, small_seen = 0;
  for (std::size_t k = 0; k < own.size(); ++k) {
    const Triangle& t = own[k];
    const double area = areas[k];
    const double longest = longest_edge(t);
    // Twice the area is longest side times height, so this drops triangles flatter than 1 to 10,
    // whose normals are unreliable. With side 10 and height 0.8 it compares 10 with 8 and skips.
    if (0.1 * longest * longest > 2.0 * area || area < floor_area) continue;
    // c is at most 55 for any triangle of the list (area ≤ 3000 J); the cap
    // only keeps broken coordinates from asking for more.
    const std::size_t c = std::clamp<std::size_t>(
        base::saturating_cast<std::size_t>(std::ceil(std::sqrt(area / target))), 1, 55);
    // Only triangles that reach this line advance the counter, while n_small also counted those
    // skipped above, so fewer samples than planned may be taken.
    if (c == 1 && small_seen++ % stride != 0) continue;
    const Vector3 cross = core::cross(t[1] - t[0], t[2] - t[0]);
    const Vector3 n = cross / core::magnitude(cross);
    const bool go_on = for_each_sample(c, [&](double u, double v) {
      const Point3 p = t[0] + (t[1] - t[0]) * u + (t[2] - t[0]) * v;
      const Point3 q = p - n * depth;
      // Where the body is thinner than the push, q comes out on the far side and says nothing
      // about the overlap; the sample is left uncounted.
      if (!own_index.inside(q, 3)) return true;
      const bool w3 = other_index.inside(q, 3);
      const bool w7 = other_index.inside(q, 7);
      // When the two tests of q disagree, a point at half the depth decides.
      const bool w = w3 == w7 ? w3 : other_index.inside(p - n * (depth / 2.0), 7);
      ++(w ? inside : outside);
      // For need of at least 1 both flags are settled by now. After such a stop the inside count
      // is a lower bound, not a total.
      return !(outside > 0 && inside >= need);
    });
    if (!go_on) break;
  }
  // Without a counted sample both flags stay false, so a caller cannot take an empty test for a
  // yes.
  const bool counted = inside + outside > 0;
  return {inside, counted && outside == 0, counted && inside == 0};
}

namespace {

// host is an index into the list of summaries that holds this one. It stays empty for outer shells
// and for cavities that no outer shell was found to hold.
struct ShellSummary : MeshExtent {
  std::vector<FaceMesh> faces;
  std::optional<std::size_t> host;
};

ShellSummary summarize(std::vector<FaceMesh> faces) {
  ShellSummary s;
  // Has to read the faces before the next line moves them away.
  static_cast<MeshExtent&>(s) = mesh_extent(faces);
  s.faces = std::move(faces);
  return s;
}

bool boxes_meet(const ShellSummary& a, const ShellSummary& b, double margin) {
  // A shell without triangles keeps its inverted infinite box and so meets nothing.
  return a.min.x <= b.max.x + margin && b.min.x <= a.max.x + margin &&
         a.min.y <= b.max.y + margin && b.min.y <= a.max.y + margin &&
         a.min.z <= b.max.z + margin && b.min.z <= a.max.z + margin;
}

std::vector<Triangle> all_triangles(const ShellSummary& s) {
  std::vector<Triangle> out;
  for (const FaceMesh& f : s.faces) out.insert(out.end(), f.triangles.begin(), f.triangles.end());
  return out;
}

// One corner stands for the whole shell, which suffices as long as a cavity does not cross the
// shell around it.
std::optional<Point3> probe_point(const ShellSummary& s) {
  for (const FaceMesh& f : s.faces)
    if (!f.triangles.empty()) return f.triangles.front()[0];
  return std::nullopt;
}

// Each cavity (volume ≤ 0) goes to the smallest outer shell near it whose
// triangles hold its probe point.
void assign_hosts(std::vector<ShellSummary>& shells, double margin) {
  for (ShellSummary& h : shells) {
    if (h.volume > 0.0) continue;
    const std::optional<Point3> probe = probe_point(h);
    if (!probe) continue;
    for (std::size_t i = 0; i < shells.size(); ++i) {
      const ShellSummary& c = shells[i];
      // The cheap box test comes first, because the next line copies all triangles of the
      // candidate.
      if (!(c.volume > 0.0) || !boxes_meet(h, c, margin)) continue;
      if (!point_inside_mesh(all_triangles(c), *probe, 3)) continue;
      // With outer shells of volume 100 and 10 both around the probe, the cavity belongs to the
      // inner one, 10. Equal volumes keep the earlier shell.
      if (!h.host || c.volume < shells[*h.host].volume) h.host = i;
    }
  }
}

}  // namespace

std::optional<std::string> union_shell_overlap(std::span<const topology::Shell> shells) {
  const std::size_t n = shells.size();
  if (n < 2) return std::nullopt;
  const double tol = model_mesh_tolerance(shells);
  std::vector<std::vector<FaceMesh>> meshes =
      parallel_map(n, [&](std::size_t i) { return mesh_shell_faces(shells[i].faces, tol); });
  std::vector<ShellSummary> summaries;
  summaries.reserve(n);
  for (std::vector<FaceMesh>& m : meshes) summaries.push_back(summarize(std::move(m)));
  const double margin = 2.0 * tol;
  // Must precede the loop below, which reads host to tell a shell's own cavities from its
  // neighbours.
  assign_hosts(summaries, margin);

  for (std::size_t j = 0; j < n; ++j) {
    if (!(summaries[j].volume > 0.0)) continue;
    // A shell's own cavities do not count as neighbours, or every hollow body would be sampled. An
    // empty host differs from j, so a cavity without a host does count.
    bool near_other = false;
    for (std::size_t k = 0; k < n && !near_other; ++k)
      near_other = k != j && summaries[k].host != j && boxes_meet(summaries[j], summaries[k], margin);
    if (!near_other) continue;
    std::vector<FaceMesh> sampled = summaries[j].faces;
    std::vector<Triangle> soup;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == j) continue;
      // Own cavities are sampled with the shell, so that their hollow is not taken for its
      // material. Everything else forms the soup to test against.
      if (summaries[k].host == j) {
        sampled.insert(sampled.end(), summaries[k].faces.begin(), summaries[k].faces.end());
      } else {
        const std::vector<Triangle> t = all_triangles(summaries[k]);
        soup.insert(soup.end(), t.begin(), t.end());
      }
    }
    // The push of 3 tol goes deeper than faces that merely touch can stray in their meshes. One
    // inside sample is tolerated as noise; the second reports the shell.
    const BoundarySampleCount r = boundary_inside_samples(sampled, soup, 3.0 * tol, 2);
    if (r.inside > 1)
      return "the result has " + std::to_string(n) + " shells and shell " + std::to_string(j) +
             " overlaps another one (the bodies were not merged where their faces partly coincide)";
  }
  return std::nullopt;
}

MeshExtent mesh_extent(std::span<const FaceMesh> faces) {
  MeshExtent m;
  for (const FaceMesh& f : faces)
    for (const Triangle& t : f.triangles) {
      for (const Point3& p : t) {
        m.min = Point3(std::min(m.min.x, p.x), std::min(m.min.y, p.y), std::min(m.min.z, p.z));
        m.max = Point3(std::max(m.max.x, p.x), std::max(m.max.y, p.y), std::max(m.max.z, p.z));
      }
      const Vector3 a = t[0] - Point3(), b = t[1] - Point3(), c = t[2] - Point3();
      // Signed volume of the tetrahedron from the origin to the triangle: (1,0,0), (0,1,0),
      // (0,0,1) gives 1/6. Over a closed shell the parts outside cancel, leaving a positive sum
      // for outward winding and a negative one for a cavity.
      m.volume += core::dot(a, core::cross(b, c)) / 6.0;
    }
  return m;
}

}  // namespace vantorel::kernel::adapter
