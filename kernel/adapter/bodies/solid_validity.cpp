#include "kernel/adapter/bodies/solid_validity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/edge_bends.hpp"
#include "kernel/adapter/bodies/face_mass_properties.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/solid_validity_impl.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using topology::Shell;
using topology::Solid;

// ---- number texts of the findings

std::string coordinates(const Point3& p) {
  return "(" + base::fixed_number(p.x, 3) + ", " + base::fixed_number(p.y, 3) + ", " +
         base::fixed_number(p.z, 3) + ")";
}

std::string count_text(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + std::string(n == 1 ? one : many);
}

// ---- volumes

struct ShellMeasure {
  double volume = -0.0;
  bool complete = true;    // every face meshed
  mesh::PolygonMesh mesh;  // the face meshes appended, for the enclosure test
};

struct SolidMeasure {
  double total = -0.0;  // one running sum over all faces of all shells
  std::vector<ShellMeasure> shells;
  // The first face (counted over all shells) left without a mesh, and the
  // first whose mesh has a point that is not finite.
  std::optional<std::uint64_t> unmeshed_face;
  std::optional<std::uint64_t> non_finite_face;
};

bool finite_point(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Whether tolerances can be taken from the box: its diagonal is finite.
bool measurable(const std::optional<BoundingBox>& box) {
  return !box || std::isfinite(box->diagonal());
}

// The production meshing, named so that the measure can tell it from a
// meshing a test gives and read a shell of many faces as it is meshed.
struct DriverTessellator {
  meshing::MeshShell operator()(std::span<const topology::Face> faces, double tolerance) const {
    return tessellate_shells(faces, tolerance);
  }
};

// What one face's mesh gives the measure.
struct FaceTerm {
  bool meshed = false;
  bool finite = true;
  double volume = 0.0;
};

// The face's term; its mesh, faced the way the face is used, into `kept`
// where given.
FaceTerm face_term(const topology::MeshedFace& face, const Point3& reference,
                   mesh::PolygonMesh* kept) {
  // Read in place under the handle's lock (mass_properties touches no
  // other handle): only a kept mesh is copied out.
  return face.surface_handle().read([&](const std::optional<mesh::PolygonMesh>& m) {
    FaceTerm term;
    if (!m) return term;
    term.meshed = true;
    term.finite = std::all_of(m->positions.begin(), m->positions.end(), finite_point);
    term.volume = mass_properties(*m, face.orientation(), reference).volume;
    // A kept mesh faces the way its face is used, as the volume reads it:
    // the ray test of enclosure sums signed crossings, and a face used
    // reversed (the side of a hole) kept in its surface's own direction
    // counts twice where it should cancel.
    if (kept) {
      *kept = *m;
      if (!face.orientation()) mesh::invert_faces(*kept);
    }
    return term;
  });
}

SolidMeasure measure_solid(std::span<const Shell> shells, double tolerance,
                           const ShellTessellator& tessellate, bool keep_meshes) {
  SolidMeasure measure;
  std::uint64_t face_index = 0;
  // Volumes are summed about the body's box centre, so that a small body far
  // from the origin keeps its sign and digits.
  Point3 reference = Point3::origin();
  if (const std::optional<BoundingBox> box =
          with_edgeless_shells(shells_bounding_box(shells), shells)) {
    const Point3 centre = box->min + (box->max - box->min) / 2.0;
    if (finite_point(centre)) reference = centre;
  }
  const bool driver = tessellate.target<DriverTessellator>() != nullptr;
  for (const Shell& shell : shells) {
    ShellMeasure s;
    // Summed in face order, whichever way the terms were taken.
    const auto add = [&](const FaceTerm& term, mesh::PolygonMesh* kept) {
      const std::uint64_t index = face_index++;
      if (!term.meshed) {
        s.complete = false;
        if (!measure.unmeshed_face) measure.unmeshed_face = index;
        return;
      }
      if (!measure.non_finite_face && !term.finite) measure.non_finite_face = index;
      measure.total += term.volume;
      s.volume += term.volume;
      if (kept) s.mesh.append(std::move(*kept));
    };
    if (driver && shell.faces.size() > meshing::kShellBlockFaces) {
      // Each face is measured as it is meshed and its mesh let go of, so
      // that a shell of many faces is never held meshed whole beside itself.
      std::vector<FaceTerm> terms(shell.faces.size());
      std::vector<mesh::PolygonMesh> kept(keep_meshes ? shell.faces.size() : 0);
      tessellate_shells_read(
          shell.faces, tolerance, [&](std::size_t i, const topology::MeshedFace& face) {
            if (i < terms.size())
              terms[i] = face_term(face, reference, keep_meshes ? &kept[i] : nullptr);
          });
      for (std::size_t i = 0; i < terms.size(); ++i)
        add(terms[i], keep_meshes ? &kept[i] : nullptr);
    } else {
      const meshing::MeshShell meshed = tessellate(shell.faces, tolerance);
      mesh::PolygonMesh kept;
      for (const topology::MeshedFace& face : meshed.faces)
        add(face_term(face, reference, keep_meshes ? &kept : nullptr),
            keep_meshes ? &kept : nullptr);
    }
    measure.shells.push_back(std::move(s));
  }
  return measure;
}

// ---- which shells are voids

// A point on the shell away from its edges and corners: the centroid of
// its largest triangle. Pieces of a body may touch each other at a corner or
// along part of an edge, and a point there lies on the other shell too,
// where the ray test of enclosure answers either way.
std::optional<Point3> interior_probe(const mesh::PolygonMesh& m) {
  std::optional<Point3> best;
  double best_area = -1.0;
  const auto consider = [&](std::size_t a, std::size_t b, std::size_t c) {
    const Point3 p = base::checked_at(m.positions, a), q = base::checked_at(m.positions, b),
                 r = base::checked_at(m.positions, c);
    const double area = core::magnitude(core::cross(q - p, r - p));
    if (!(area > best_area)) return;  // a NaN area never wins
    best_area = area;
    best = Point3((p.x + q.x + r.x) / 3.0, (p.y + q.y + r.y) / 3.0, (p.z + q.z + r.z) / 3.0);
  };
  for (const auto& t : m.tri_faces) consider(t[0].pos, t[1].pos, t[2].pos);
  for (const auto& q : m.quad_faces) {
    consider(q[0].pos, q[1].pos, q[2].pos);
    consider(q[0].pos, q[2].pos, q[3].pos);
  }
  for (const auto& polygon : m.other_faces)
    for (std::size_t k = 2; k < polygon.size(); ++k) consider(polygon[0].pos, polygon[k - 1].pos, polygon[k].pos);
  return best;
}

BoundingBox positions_box(const mesh::PolygonMesh& m) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  BoundingBox box{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
  for (const Point3& p : m.positions) {
    box.min = Point3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = Point3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
  }
  return box;
}

bool box_contains(const BoundingBox& box, const Point3& p) {
  return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y &&
         box.min.z <= p.z && p.z <= box.max.z;
}

// Whether the closed mesh encloses p, whichever way it faces: two of three
// rays in fixed pseudo-random directions cross it a net non-zero number of
// times (one ray that grazes an edge is outvoted).
bool mesh_encloses(const mesh::PolygonMesh& m, const Point3& p) {
  int votes = 0;
  for (int k = 0; k < 3; ++k) {
    const core::Vector3 direction = mesh::hash_direction(Point3(p.x + k, p.y - k, p.z + 2 * k));
    if (mesh::signed_crossing_count(m, p, direction) != 0) ++votes;
  }
  return votes >= 2;
}

// +1 for a shell enclosed by an even number of the other shells, −1 for an
// odd number; none when some shell did not mesh completely (its enclosure
// and its volume cannot be trusted). `escaping` names the first shell found
// enclosed by another (its interior probe inside that one's mesh) while its
// mesh reaches more than `slack` beyond that one's box: a void that pokes
// out of the body around it is no void (the side of a rod far thinner than
// a boolean's tolerance, kept whole with its ends pinched shut, while the
// plate it was cut from kept no hole).
struct ShellNesting {
  std::vector<int> signs;
  std::optional<std::pair<std::size_t, std::size_t>> escaping;  // (inner, outer)
};

std::optional<ShellNesting> shell_nesting(const std::vector<ShellMeasure>& shells, double slack) {
  std::vector<Point3> probes;
  std::vector<BoundingBox> boxes;
  for (const ShellMeasure& s : shells) {
    const std::optional<Point3> probe = interior_probe(s.mesh);
    if (!s.complete || !probe) return std::nullopt;
    probes.push_back(*probe);
    boxes.push_back(positions_box(s.mesh));
  }
  ShellNesting nesting;
  for (std::size_t i = 0; i < shells.size(); ++i) {
    std::size_t depth = 0;
    for (std::size_t j = 0; j < shells.size(); ++j) {
      if (j == i || !box_contains(boxes[j], probes[i])) continue;
      cancel_checkpoint();
      if (!mesh_encloses(shells[j].mesh, probes[i])) continue;
      ++depth;
      if (!nesting.escaping && !box_within(boxes[i], boxes[j], slack)) nesting.escaping = std::pair{i, j};
    }
    nesting.signs.push_back(depth % 2 == 0 ? 1 : -1);
  }
  return nesting;
}

// ---- the report

// Below this fraction of its size a body's thickness (volume over area) is
// rounding: a few hundred units in the last place of a coordinate.
constexpr double kRoundingThickness = 256 * std::numeric_limits<double>::epsilon();

// The product of the box's two largest extents.
double box_face_area(const BoundingBox& box) {
  std::array<double, 3> e{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  std::sort(e.begin(), e.end());
  return e[1] * e[2];
}

double volume_tolerance(const std::optional<BoundingBox>& box, double fraction) {
  return box ? std::fmax(fraction * std::fmax(box->diagonal(), 0.001), 0.001) : fraction;
}

std::uint64_t distinct_edge_count(const Shell& shell) {
  std::unordered_set<topology::EdgeId> seen;
  topology::for_each_edge_use(shell.faces,
                              [&](std::size_t, const topology::Edge& e) { seen.insert(e.id()); });
  return seen.size();
}

std::optional<std::string> open_shell_message(std::span<const Shell> shells) {
  for (std::size_t i = 0; i < shells.size(); ++i) {
    const topology::ShellCondition condition = topology::shell_condition_of_faces(shells[i].faces);
    if (condition != topology::ShellCondition::Closed)
      return "shell " + std::to_string(i) + " is not closed (" +
             std::string(topology::debug_name(condition)) + ")";
  }
  return std::nullopt;
}

// Where the volume's judgement is against the body, why: it did not mesh,
// its volume is not a finite number, or (`from_sign`) the volume's sign or
// size, which a chord coarser than the body's bends can turn.
struct VolumeJudgement {
  std::optional<std::string> message;
  bool from_sign = false;
};

VolumeJudgement judge_volume(std::span<const Shell> shells, const std::optional<BoundingBox>& box,
                             const ShellTessellator& tessellate, double chord) {
  const bool several = shells.size() > 1;
  const SolidMeasure measure = measure_solid(shells, chord, tessellate, several);
  // A face left out of the volume leaves the volume, and so the solid,
  // unjudged: it cannot pass.
  if (measure.non_finite_face)
    return {"face " + std::to_string(*measure.non_finite_face) +
                ": its surface cannot be evaluated (the mesh has points that are not finite)"};
  if (measure.unmeshed_face) return {"face " + std::to_string(*measure.unmeshed_face) + " did not mesh"};
  // Finite points whose volume overflows (a ball of radius 1e103) leave the
  // solid unjudged too.
  if (!std::isfinite(measure.total))
    return {"solid is too large to measure (its volume is not a finite number)"};
  if (!(measure.total > 0.0))
    return {"solid volume is not positive (" + base::fixed_number(measure.total, 4) + ")", true};
  // Each point carries a rounding error of about epsilon times the body's
  // size, and moving a boundary by that much changes the volume by that
  // times the boundary's area. Within that (a needle or a plate thinner than
  // the rounding, faces pressed together) the volume's sign is noise. The
  // area is taken from the box (its two largest extents), which a face mesh
  // folded onto itself cannot shrink; dividing by it keeps a long body's
  // product of size and area from overflowing.
  if (box && measure.total / box_face_area(*box) <= kRoundingThickness * box->diagonal())
    return {"solid is flat: its volume (" + base::scientific_number(measure.total, 1) +
                ") is within the rounding of its coordinates",
            true};
  if (!several) return {};
  const std::optional<ShellNesting> nesting = shell_nesting(measure.shells, chord);
  if (!nesting) return {};
  if (nesting->escaping)
    return {"shell " + std::to_string(nesting->escaping->first) + " reaches outside shell " +
            std::to_string(nesting->escaping->second) + ", which encloses it"};
  const std::vector<int>* signs = &nesting->signs;
  for (std::size_t i = 0; i < shells.size(); ++i) {
    const double v = measure.shells[i].volume;
    if ((*signs)[i] * v > 0.0) continue;
    return {"shell " + std::to_string(i) + " is inside out (volume " + base::fixed_number(v, 4) +
                ((*signs)[i] > 0 ? ", expected a positive volume)"
                                 : ", expected a negative volume for a void)"),
            true};
  }
  return {};
}

// A body whose bends are tighter than the volume's chord (a ring R 50 whose
// tube r 0.5 is narrower than the 0.7 chord of its size) meshes folded onto
// itself, and its volume can read negative: a judgement from the volume's
// sign is taken again at a chord of kChordToEdgeRadius of the tightest
// edge's radius before it stands, though no finer than kFinestChordShare of
// the size's chord (a curved face meshed that much finer costs some 65,000
// times the cells). Bodies the size's chord already passes are meshed once,
// as before.
constexpr double kChordToEdgeRadius = 0.25;
constexpr double kFinestChordShare = 1.0 / 256.0;

std::optional<std::string> volume_message(std::span<const Shell> shells,
                                          const std::optional<BoundingBox>& box,
                                          const ShellTessellator& tessellate) {
  const double chord = volume_tolerance(box, 0.005);
  VolumeJudgement judged = judge_volume(shells, box, tessellate, chord);
  if (!judged.message || !judged.from_sign) return std::move(judged.message);
  const double finer =
      std::fmax(kChordToEdgeRadius * smallest_edge_radius(shells), kFinestChordShare * chord);
  if (!(finer < chord)) return std::move(judged.message);
  return judge_volume(shells, box, tessellate, finer).message;
}

// ---- edges on their faces' surfaces

constexpr std::size_t kFootSearchTrials = 100;

struct EdgeOffset {
  double distance = 0.0;
  Point3 point;
};

// How far the middle of the edge's curve lies from the surface; none when
// the nearest-point search finds no foot (nothing is claimed then).
// Non-finite when the surface gives no finite point there.
// The point in the middle of the edge's curve; none when the curve cannot
// give one (that is the edge's fault, not the face's, and is not judged here).
std::optional<Point3> edge_middle(const topology::Edge& edge) {
  try {
    const geometry::Curve curve = edge.curve();
    const geometry::ParameterBounds bounds = curve.parameter_bounds();
    Point3 middle = core::midpoint(edge.vertices().first.point(), edge.vertices().second.point());
    if (bounds.first.is_bounded() && bounds.second.is_bounded()) {
      const auto [t0, t1] = curve.parameter_range();
      middle = curve.evaluate(t0 + 0.5 * (t1 - t0));
    }
    if (finite_point(middle)) return middle;
  } catch (const base::KernelPanic&) {
  }
  return std::nullopt;
}

std::optional<EdgeOffset> edge_offset(const topology::Edge& edge, const geometry::Surface& surface) {
  const std::optional<Point3> sample = edge_middle(edge);
  if (!sample) return std::nullopt;
  const Point3 middle = *sample;
  const std::optional<core::Point2> uv =
      geometry::nearest_parameter(surface, middle, std::nullopt, kFootSearchTrials);
  if (!uv) return std::nullopt;
  const Point3 foot = surface.evaluate(uv->x, uv->y);
  if (!finite_point(foot)) return EdgeOffset{std::numeric_limits<double>::quiet_NaN(), middle};
  return EdgeOffset{core::distance(middle, foot), middle};
}

// The first face whose surface cannot be evaluated, or that has an edge whose
// curve lies farther than `tolerance` from it. Each edge is sampled at the
// middle of its curve, on every face that uses it.
std::optional<std::string> edge_on_surface_message(std::span<const Shell> shells, double tolerance) {
  std::uint64_t face_index = 0;
  for (const Shell& shell : shells)
    for (const topology::Face& face : shell.faces) {
      const std::string name = "face " + std::to_string(face_index++);
      const geometry::Surface surface = face.surface();
      for (std::size_t w = 0; w < face.boundaries().size(); ++w) {
        std::size_t e = 0;
        for (const topology::Edge& edge : face.boundaries()[w]) {
          cancel_checkpoint();
          std::optional<EdgeOffset> offset;
          try {
            offset = edge_offset(edge, surface);
          } catch (const base::KernelPanic& stop) {
            return name + ": its surface cannot be evaluated (" + stop.what() + ")";
          }
          if (offset && std::isnan(offset->distance))
            return name + ": its surface cannot be evaluated near " + coordinates(offset->point);
          if (offset && offset->distance > tolerance)
            return name + ": wire " + std::to_string(w) + " edge " + std::to_string(e) +
                   " lies off the face's surface near " + coordinates(offset->point) +
                   " (distance " + base::fixed_number(offset->distance, 3) + ")";
          ++e;
        }
      }
    }
  return std::nullopt;
}

// ---- vertices at their edges' ends, edges apart

double length_scale(const std::optional<BoundingBox>& box) {
  return box ? std::fmax(box->diagonal(), 0.001) : 1.0;
}

// Within it two points of the boundary touch: 1e-6 of the body's size, at
// least 1e-5.
double contact_tolerance(const std::optional<BoundingBox>& box) {
  return std::fmax(kRelativeLength * length_scale(box), kSmallestContactTolerance);
}

// The box of the vertex points (finite ones); none without any.
std::optional<BoundingBox> vertex_box(std::span<const Shell> shells) {
  std::optional<BoundingBox> box;
  for (const Shell& shell : shells)
    topology::for_each_edge_use(shell.faces, [&](std::size_t, const topology::Edge& e) {
      const Point3 p = e.front().point();
      if (!finite_point(p)) return;
      if (!box) box = BoundingBox{p, p};
      box->min = Point3(std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z));
      box->max = Point3(std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z));
    });
  return box;
}

// The smaller of two boxes by their diagonals: where the vertices and the
// curves disagree about the body's size, one of them is corrupt, and a
// tolerance taken from the larger would let it pass.
std::optional<BoundingBox> smaller_box(const std::optional<BoundingBox>& a,
                                       const std::optional<BoundingBox>& b) {
  if (!a || !b) return a ? a : b;
  return a->diagonal() <= b->diagonal() ? a : b;
}

// Visits every edge use with its face index over all shells, its wire and
// its position in the wire.
template <class Fn>
std::optional<std::string> first_edge_use_finding(std::span<const Shell> shells, Fn&& fn) {
  std::uint64_t face_index = 0;
  for (const Shell& shell : shells)
    for (const topology::Face& face : shell.faces) {
      const std::uint64_t f = face_index++;
      for (std::size_t w = 0; w < face.boundaries().size(); ++w) {
        std::size_t e = 0;
        for (const topology::Edge& edge : face.boundaries()[w]) {
          cancel_checkpoint();
          if (std::optional<std::string> finding = fn(f, w, e++, edge)) return finding;
        }
      }
    }
  return std::nullopt;
}

// The first edge whose curve does not start at its front vertex or end at
// its back vertex within `tolerance`, worded as a gap of the wire check.
std::optional<std::string> vertex_gap_message(std::span<const Shell> shells, double tolerance) {
  return first_edge_use_finding(
      shells, [&](std::uint64_t f, std::size_t w, std::size_t e,
                  const topology::Edge& edge) -> std::optional<std::string> {
        std::vector<Point3> ends;
        try {
          ends = sample_edge_points(edge, 1);
        } catch (const base::KernelPanic&) {
          return std::nullopt;  // a curve without ends is judged on its surface below
        }
        const std::pair<Point3, Point3> vertices{edge.front().point(), edge.back().point()};
        for (std::size_t k = 0; k < 2; ++k) {
          const Point3& end = ends[k == 0 ? 0 : ends.size() - 1];
          if (!finite_point(end)) continue;
          const double gap = core::distance(end, k == 0 ? vertices.first : vertices.second);
          if (gap <= tolerance) continue;  // NaN and infinite gaps fail here
          WireIssue issue;
          issue.gap = gap;
          issue.face = f;
          issue.wire_a = issue.wire_b = w;
          issue.edge_a = issue.edge_b = e;
          issue.point = end;
          return to_string(issue);
        }
        return std::nullopt;
      });
}

// The first edge that runs between the same two vertices as another edge and
// along the same path (their curves' middles within `tolerance`): two faces
// meet along one edge, never along two copies of it.
std::optional<std::string> coincident_edge_message(std::span<const Shell> shells,
                                                   double tolerance) {
  struct Seen {
    topology::EdgeId edge;
    Point3 middle;
  };
  std::uint64_t face_offset = 0;
  for (const Shell& shell : shells) {
    std::map<std::pair<topology::VertexId, topology::VertexId>, std::vector<Seen>> by_ends;
    std::optional<std::string> finding = first_edge_use_finding(
        std::span(&shell, 1),
        [&](std::uint64_t f, std::size_t w, std::size_t e,
            const topology::Edge& edge) -> std::optional<std::string> {
          topology::VertexId a = edge.front().id(), b = edge.back().id();
          if (b < a) std::swap(a, b);
          std::optional<Point3> middle = edge_middle(edge);
          if (!middle) return std::nullopt;
          std::vector<Seen>& seen = by_ends[{a, b}];
          for (const Seen& other : seen) {
            if (other.edge == edge.id()) return std::nullopt;
            if (core::distance(other.middle, *middle) <= tolerance)
              return "face " + std::to_string(f + face_offset) + ": wire " + std::to_string(w) +
                     " edge " + std::to_string(e) +
                     " coincides with another edge between the same vertices near " +
                     coordinates(*middle);
          }
          seen.push_back({edge.id(), *middle});
          return std::nullopt;
        });
    if (finding) return finding;
    face_offset += shell.faces.size();
  }
  return std::nullopt;
}

std::optional<std::string> wire_warnings(std::span<const Shell> shells,
                                         const std::optional<BoundingBox>& box,
                                         const FaceWireCheck& wire_check) {
  if (!wire_check) return std::nullopt;
  const double s = length_scale(box);
  const double contact = contact_tolerance(box);
  const double vertex_radius = std::fmax(std::sqrt(s * contact), 3.0 * contact);
  std::vector<WireIssue> findings;
  std::uint64_t face_index = 0;
  for (const Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      wire_check(face_index++, face, contact, vertex_radius, findings);

  std::vector<const WireIssue*> crossings, slivers;
  for (const WireIssue& f : findings) {
    if (f.sliver_width) slivers.push_back(&f);
    else if (!f.gap) crossings.push_back(&f);
  }
  std::vector<std::string> sentences;
  if (!crossings.empty()) {
    const std::size_t n = crossings.size();
    sentences.push_back(count_text(n, " face boundary", " face boundaries") +
                        (n == 1 ? " crosses itself" : " cross themselves") +
                        "; first: " + to_string(*crossings.front()));
  }
  if (!slivers.empty()) {
    sentences.push_back(count_text(slivers.size(), " face", " faces") +
                        " narrower than tolerance (sliver); first: " +
                        to_string(*slivers.front()));
  }
  if (sentences.empty()) return std::nullopt;
  std::string text = sentences[0];
  for (std::size_t i = 1; i < sentences.size(); ++i) text += "; " + sentences[i];
  return text;
}

// The box the tolerances follow: the edge curves', else the shells'
// surfaces', widened by the shells that have no edge.
std::optional<BoundingBox> tolerance_box(std::span<const Shell> shells) {
  const std::optional<BoundingBox> curves = edge_curves_bounding_box(shells);
  return with_edgeless_shells(curves ? curves : shells_bounding_box(shells), shells);
}

ValidityReport check_solid(std::span<const Shell> shells, const FaceWireCheck& wire_check,
                           const ShellTessellator& tessellate) {
  ValidityReport report;
  report.shells = shells.size();
  for (const Shell& shell : shells) {
    report.faces += shell.faces.size();
    report.edges += distinct_edge_count(shell);
  }
  if (shells.empty()) {
    report.message = "solid is empty";
    return report;
  }
  report.message = open_shell_message(shells);
  if (report.message) return report;
  // The body's size as its edge curves span it, so that one vertex moved far
  // away cannot widen every tolerance; the vertices are held to their
  // curves' ends within the smaller of that and their own extent.
  const std::optional<BoundingBox> box = tolerance_box(shells);
  if (!measurable(box)) {
    report.message = "solid is too large to measure (its size is not a finite number)";
    return report;
  }
  report.message =
      vertex_gap_message(shells, volume_tolerance(smaller_box(box, vertex_box(shells)), 0.005));
  if (report.message) return report;
  report.message = coincident_edge_message(shells, contact_tolerance(box));
  if (report.message) return report;
  report.message = edge_on_surface_message(shells, volume_tolerance(box, 0.005));
  if (report.message) return report;
  report.message = volume_message(shells, box, tessellate);
  if (report.message) return report;
  report.warnings = wire_warnings(shells, box, wire_check);
  report.valid = true;
  return report;
}

ShellTessellator driver_tessellator() { return DriverTessellator{}; }

}  // namespace

std::string to_string(const WireIssue& issue) {
  const std::string face = "face " + std::to_string(issue.face) + ": ";
  const std::string a = "wire " + std::to_string(issue.wire_a) + " edge " + std::to_string(issue.edge_a);
  const std::string b = "wire " + std::to_string(issue.wire_b) + " edge " + std::to_string(issue.edge_b);
  if (issue.gap) {
    return face + a + " does not end at its vertex " + coordinates(issue.point) + " (gap " +
           base::fixed_number(*issue.gap, 2) + ")";
  }
  if (issue.sliver_width) {
    return face + "sliver face about as narrow as the tolerance near " + coordinates(issue.point) +
           " (" + a + " / " + b + " at most " + base::scientific_number(*issue.sliver_width, 1) + " apart)";
  }
  // One wire crosses itself; two wires cross each other.
  const std::string wires = issue.wire_a == issue.wire_b
                                ? "wire " + std::to_string(issue.wire_a) + " crosses itself"
                                : "wires " + std::to_string(issue.wire_a) + " and " +
                                      std::to_string(issue.wire_b) + " cross each other";
  return face + "boundary " + wires + " near " + coordinates(issue.point) + " (" +
         (issue.in_uv ? "in UV" : "in 3D") + ", " + a + " / " + b + ")";
}

std::optional<std::string> shell_volume_finding(std::span<const Shell> shells) {
  const std::optional<BoundingBox> box = tolerance_box(shells);
  if (!measurable(box)) return "solid is too large to measure (its size is not a finite number)";
  return volume_message(shells, box, driver_tessellator());
}

double solid_signed_volume_with(std::span<const Shell> shells, double tolerance,
                                const ShellTessellator& tessellate) {
  return measure_solid(shells, tolerance, tessellate, false).total;
}

Solid orient_solid_outward_with(Solid solid, const ShellTessellator& tessellate) {
  const std::optional<BoundingBox> box =
      with_edgeless_shells(shells_bounding_box(solid.boundaries()), solid.boundaries());
  // Too large to be given a tolerance, it is left for the validity check to
  // refuse.
  if (!measurable(box)) return solid;
  const bool several = solid.boundaries().size() > 1;
  // Which shells to turn, by the volumes of their meshes at `chord`.
  const auto turns = [&](double chord) {
    const SolidMeasure measure = measure_solid(solid.boundaries(), chord, tessellate, several);
    std::optional<std::vector<int>> signs;
    if (several)
      if (std::optional<ShellNesting> nesting = shell_nesting(measure.shells, 0.0)) signs = std::move(nesting->signs);
    std::vector<bool> out;
    for (std::size_t i = 0; i < solid.boundaries().size(); ++i)
      out.push_back(signs ? (*signs)[i] * measure.shells[i].volume < 0.0 : measure.total < 0.0);
    return out;
  };
  const double chord = volume_tolerance(box, 0.01);
  std::vector<bool> turn = turns(chord);
  // A shell is turned only on a mesh its bends allow, as the validity check
  // judges a volume's sign: a ring whose tube is narrower than the size's
  // chord (R 20 r 0.75 read back from a file) meshes folded onto itself,
  // its volume read negative, and it was turned inside out.
  if (std::find(turn.begin(), turn.end(), true) != turn.end()) {
    const double finer =
        std::fmax(kChordToEdgeRadius * smallest_edge_radius(solid.boundaries()), kFinestChordShare * chord);
    if (finer < chord) turn = turns(finer);
  }
  std::vector<Shell>& shells = solid.boundaries_mut();
  for (std::size_t i = 0; i < shells.size(); ++i) {
    if (!turn[i]) continue;
    for (topology::Face& face : shells[i].faces) face.invert();
  }
  return solid;
}

ValidityReport validity_check_with(std::span<const Shell> shells, const FaceWireCheck& wire_check,
                                   const ShellTessellator& tessellate) {
  KernelResult<ValidityReport> report =
      guarded(kValidityCheckLabel, [&] { return check_solid(shells, wire_check, tessellate); });
  if (!report) return ValidityReport::failure(std::move(report).error().message);
  return std::move(report).value();
}

double solid_signed_volume(std::span<const Shell> shells, double tolerance) {
  return solid_signed_volume_with(shells, tolerance, driver_tessellator());
}

Solid orient_solid_outward(Solid solid) {
  return orient_solid_outward_with(std::move(solid), driver_tessellator());
}

ValidityReport validity_check(const Solid& solid, const FaceWireCheck& wire_check) {
  return validity_check_with(solid.boundaries(), wire_check, driver_tessellator());
}

ValidityReport validity_check(std::span<const Shell> shells, const FaceWireCheck& wire_check) {
  return validity_check_with(shells, wire_check, driver_tessellator());
}

ValidityReport mesh_only_validity(const meshing::DisplayMesh& mesh) {
  ValidityReport report;
  report.shells = 1;
  report.faces = mesh.face_ranges.size();
  report.edges = mesh.edge_ranges.size();
  report.valid = mesh.indices.size() >= 3;
  if (!report.valid) report.message = "mesh-only body without triangles";
  return report;
}

ValidityReport not_a_solid_validity() { return ValidityReport::failure("not a solid"); }

}  // namespace vantorel::kernel::adapter
