#include "kernel/adapter/booleans/tangent_contacts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Solid;

std::vector<topology::Face> body_faces(const Solid& body) {
  return solid::shell_faces(body.boundaries());
}

namespace {

constexpr std::size_t kStations = 64;

double body_diagonal(const Solid& body) {
  const std::optional<BoundingBox> box = remembered_shells_box(body.boundaries());
  return box ? box->diagonal() : 1.0;
}

struct PlaneRecord {
  Point3 o;
  Vector3 n;
};

// The plane a face lies on as the face faces, or none.
// Only a stored plane counts, and a reversed face's plane is the stored one
// with p and q exchanged (what topology::inverted makes of a plane). The
// plane is read under the surface's lock: copying the whole surface, a
// free-form net on most faces, only to find it is no plane cost more than
// the test.
std::optional<PlaneRecord> face_plane_of(const topology::Face& face) {
  const std::optional<geometry::Plane> stored =
      face.surface_handle().read([](const topology::Surface& s) -> std::optional<geometry::Plane> {
        if (const auto* plane = std::get_if<geometry::Plane>(&s.kind)) return *plane;
        return std::nullopt;
      });
  if (!stored) return std::nullopt;
  const geometry::Plane plane =
      face.orientation() ? *stored : geometry::Plane{stored->o, stored->q, stored->p};
  return PlaneRecord{plane.o, core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o))};
}

std::string cylinder_text(double radius) { return "cylinder, radius " + base::fixed_number(radius, 4); }

// Planar faces of one body lying on cylinders of the other.
void plane_candidates(const std::vector<topology::Face>& planes,
                      const std::vector<FaceCylinder>& cylinders, unsigned first_body, double j_tol,
                      std::vector<ContactCandidate>& out) {
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const std::optional<PlaneRecord> plane = face_plane_of(planes[i]);
    if (!plane) continue;
    for (std::size_t j = 0; j < cylinders.size(); ++j) {
      const FaceCylinder& c = cylinders[j];
      if (!c.present) continue;
      const double height = core::dot(plane->n, c.point - plane->o);
      if (!(std::abs(core::dot(plane->n, c.axis)) <= kFineParallelSine)) continue;
      if (!(std::abs(std::abs(height) - c.radius) <= j_tol)) continue;
      out.push_back({"planar", first_body, i, j, c.point - plane->n * height, c.axis, c.radius});
    }
  }
}

void cylinder_candidates(const std::vector<FaceCylinder>& ca, const std::vector<FaceCylinder>& cb,
                         double j_tol, std::vector<ContactCandidate>& out) {
  for (std::size_t i = 0; i < ca.size(); ++i) {
    const FaceCylinder& c1 = ca[i];
    if (!c1.present) continue;
    for (std::size_t j = 0; j < cb.size(); ++j) {
      const FaceCylinder& c2 = cb[j];
      if (!c2.present || !(core::magnitude(core::cross(c1.axis, c2.axis)) <= kFineParallelSine))
        continue;
      const Vector3 w = c2.point - c1.point;
      const Vector3 perp = w - c1.axis * core::dot(w, c1.axis);
      const double d = core::magnitude(perp);
      const Vector3 u = perp / d;
      const double r1 = c1.radius, r2 = c2.radius;
      // Outside each other the line lies towards the second axis; inside,
      // on the side of the smaller cylinder facing away from the larger axis.
      std::optional<Point3> contact;
      if (std::abs(d - (r1 + r2)) <= j_tol) {
        contact = c1.point + u * r1;
      } else if (d > j_tol && std::abs(d - std::abs(r1 - r2)) <= j_tol) {
        contact = r1 >= r2 ? c1.point + u * r1 : c1.point - u * r1;
      }
      if (!contact) continue;
      out.push_back({cylinder_text(r1), 0, i, j, *contact, c1.axis, r2});
    }
  }
}

bool near_some(const Point3& q, std::span<const Triangle> triangles, double reach) {
  return std::any_of(triangles.begin(), triangles.end(),
                     [&](const Triangle& t) { return point_triangle_distance(q, t) <= reach; });
}

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 4) + ", " + base::fixed_number(p.y, 4) + ", " +
         base::fixed_number(p.z, 4) + ")";
}

std::string contact_message(const ContactCandidate& c, const Point3& from, const Point3& to) {
  const std::string own = "(" + c.description + ")";
  const std::string cylinder = "(" + cylinder_text(c.second_radius) + ")";
  const std::string first =
      c.first_body == 0 ? "face " + std::to_string(c.first_face) + " of the first body " + own
                        : "face " + std::to_string(c.second_face) + " of the first body " + cylinder;
  const std::string second =
      c.first_body == 0
          ? "face " + std::to_string(c.second_face) + " of the second body " + cylinder
          : "face " + std::to_string(c.first_face) + " of the second body " + own;
  return first + " is tangent to " + second + " along the line from " + point_text(from) + " to " +
         point_text(to);
}

std::span<const Triangle> triangles_of(const std::vector<FaceMesh>& faces, std::size_t index) {
  if (index >= faces.size()) return {};
  return faces[index].triangles;
}

// The confirmed stretch of a candidate's line, or none.
std::optional<TangentContact> confirm(const ContactCandidate& c, const std::vector<FaceMesh>& ma,
                                      const std::vector<FaceMesh>& mb, double tol2) {
  const std::vector<FaceMesh>& own = c.first_body == 0 ? ma : mb;
  const std::vector<FaceMesh>& other = c.first_body == 0 ? mb : ma;
  const std::span<const Triangle> first = triangles_of(own, c.first_face);
  const std::span<const Triangle> second = triangles_of(other, c.second_face);
  double tmin = std::numeric_limits<double>::infinity();
  double tmax = -std::numeric_limits<double>::infinity();
  for (const Triangle& t : second)
    for (const Point3& v : t) {
      const double s = core::dot(c.direction, v - c.point);
      tmin = std::min(tmin, s);
      tmax = std::max(tmax, s);
    }
  if (!(tmin < tmax)) return std::nullopt;
  std::optional<double> first_hit, last_hit;
  std::size_t hits = 0;
  for (std::size_t i = 0; i <= kStations; ++i) {
    const double t = tmin + static_cast<double>(i) * (tmax - tmin) / static_cast<double>(kStations);
    const Point3 q = c.point + c.direction * t;
    if (!near_some(q, first, 3.0 * tol2) || !near_some(q, second, 3.0 * tol2)) continue;
    ++hits;
    if (!first_hit) first_hit = t;
    last_hit = t;
  }
  if (hits < 2) return std::nullopt;
  const Point3 from = c.point + c.direction * *first_hit;
  const Point3 to = c.point + c.direction * *last_hit;
  return TangentContact{contact_message(c, from, to), from, to};
}

Vector3 unit_normal(const Triangle& t) {
  const Vector3 n = core::cross(t[1] - t[0], t[2] - t[0]);
  return n / std::max(core::magnitude(n), kDivisionFloor);
}

// The distance from p to the nearest point of the triangle, its edges and
// corners included.
double distance_to_triangle(const Point3& p, const Triangle& t) {
  const Vector3 ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
  const double d1 = core::dot(ab, ap), d2 = core::dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return core::distance(p, t[0]);
  const Vector3 bp = p - t[1];
  const double d3 = core::dot(ab, bp), d4 = core::dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return core::distance(p, t[1]);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return core::distance(p, t[0] + ab * (d1 / (d1 - d3)));
  const Vector3 cp = p - t[2];
  const double d5 = core::dot(ab, cp), d6 = core::dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return core::distance(p, t[2]);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return core::distance(p, t[0] + ac * (d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    return core::distance(p, t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double sum = va + vb + vc;
  if (!(std::abs(sum) > 0.0)) return core::distance(p, t[0]);
  return core::distance(p, t[0] + ab * (vb / sum) + ac * (vc / sum));
}

// Two faces of the shell meet back to back at p. Each face is read by its
// triangle nearest p, edges included: where the result holds the line of
// touch as edges (two walls meeting in a cusp on either side of it), p lies
// on the rims of both faces' meshes, past which a distance to the
// triangles' planes alone finds none of them; and the first triangle within
// 3h, of a slim round's coarse mesh, may be turned 25 degrees and more.
bool back_to_back_at(const std::vector<FaceMesh>& shell, const Point3& p, double h) {
  std::vector<Vector3> normals;
  for (const FaceMesh& face : shell) {
    const Triangle* nearest = nullptr;
    double least = 3.0 * h;
    for (const Triangle& t : face.triangles) {
      const double d = distance_to_triangle(p, t);
      if (d <= least) {
        least = d;
        nearest = &t;
      }
    }
    if (nearest) normals.push_back(unit_normal(*nearest));
  }
  for (std::size_t a = 0; a < normals.size(); ++a)
    for (std::size_t b = a + 1; b < normals.size(); ++b)
      if (core::dot(normals[a], normals[b]) < -0.9) return true;
  return false;
}

// What the contact filter reads of one face without recognising it.
struct FaceReach {
  std::optional<BoundingBox> box;  // none: it may reach anywhere
  bool spline = false;             // B-spline or NURBS: a cylinder only once recognised
  bool revolution = false;         // a cylinder (or not) by its own parameters
  std::optional<PlaneRecord> plane;
};

// Face by face on the pool: a plate's top reads every hole's curves. A
// few faces (a tool's) are read in order on the calling thread.
std::vector<FaceReach> face_reaches(const std::vector<topology::Face>& faces) {
  return parallel_map_from(kPoolSmallJobsFrom, faces.size(), [&](std::size_t i) {
    const topology::Face& face = faces[i];
    FaceReach r;
    r.box = face_control_box(face);
    face.surface_handle().read([&](const topology::Surface& s) {
      r.spline = std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind) ||
                 std::holds_alternative<geometry::NurbsSurface>(s.kind);
      r.revolution = std::holds_alternative<geometry::RevolutedCurve>(s.kind);
    });
    r.plane = face_plane_of(face);
    return r;
  });
}

// The body's shells_control_box from its faces' reaches: the same boxes
// merged in the same order, none when one face has none.
std::optional<BoundingBox> reaches_box(const std::vector<FaceReach>& reaches) {
  std::optional<BoundingBox> box;
  for (const FaceReach& r : reaches) {
    if (!r.box) return std::nullopt;
    box = merged(box, *r.box);
  }
  return box;
}

bool boxes_near(const std::optional<BoundingBox>& a, const std::optional<BoundingBox>& b, double pad) {
  if (!a || !b) return true;
  return a->max.x + pad >= b->min.x && a->min.x - pad <= b->max.x && a->max.y + pad >= b->min.y &&
         a->min.y - pad <= b->max.y && a->max.z + pad >= b->min.z && a->min.z - pad <= b->max.z;
}

// Whether the boundary samples the recognition tests (9 per walked edge)
// all lie on one side of the plane within the margin below, or some sample
// is not finite. A recognised cylinder passes every one of those samples
// within t = 1e-6 × max(size, 1) of its radius r, and its axis point sits
// at the mean axial position of surface grid points, which the surface's
// control box holds; so against a plane that a candidate finds tangent
// (|n·a| <= 1e-9, ||h| - r| <= J) every sample p has n·(p - o) on the axis's
// side beyond -(J + t + 1e-9 D), D the diagonal of that control box and the
// samples together. The margin doubles that and adds the plane's own
// tolerance tol2 and room for rounding.
bool one_sided_samples(const topology::Face& face, const std::optional<BoundingBox>& control,
                       const std::vector<const PlaneRecord*>& planes, double size, double tol2) {
  std::vector<Point3> samples;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    for (const Point3& p : sample_edge_points(edge, 8)) samples.push_back(p);
  });
  std::optional<BoundingBox> box = control;
  double reach = 0.0;
  for (const Point3& p : samples) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return true;
    box = merged(box, BoundingBox{p, p});
    reach = std::max(reach, core::magnitude(p.to_vec()));
  }
  if (!box) return true;
  const double recognition = kRelativeLength * std::max(size, 1.0);
  const double base =
      tol2 + 2.0 * (kTangentContactShare * size + recognition + kFineRelative * box->diagonal());
  for (const PlaneRecord* plane : planes) {
    const double margin = base + kFineRelative * (reach + core::magnitude(plane->o.to_vec()));
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const Point3& p : samples) {
      const double s = core::dot(plane->n, p - plane->o);
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    if (lo >= -margin || hi <= margin) return true;
  }
  return false;
}

// The flags of contact_cylinder_faces from both sides' reaches, computed
// face by face on the pool.
std::vector<std::uint8_t> wanted_faces(const std::vector<topology::Face>& own,
                                       const std::vector<FaceReach>& mine,
                                       const std::vector<FaceReach>& theirs, double size,
                                       const std::optional<CancelToken>& token) {
  const double tol2 = std::max(0.002 * size, 0.001);
  const double pad = 10.0 * tol2;
  return parallel_map(own.size(), [&](std::size_t j) -> std::uint8_t {
    if (token && token->is_raised()) throw Cancelled{};
    const FaceReach& face = mine[j];
    if (face.revolution) return 1;  // its form costs nothing to read
    if (!face.spline) return 0;     // no other kind has a cylinder form
    std::vector<const PlaneRecord*> planes;
    for (const FaceReach& o : theirs) {
      if (!boxes_near(face.box, o.box, pad)) continue;
      if (o.spline || o.revolution) return 1;  // two cylinders could touch here
      if (o.plane) planes.push_back(&*o.plane);
    }
    if (planes.empty()) return 0;
    return one_sided_samples(own[j], face.box, planes, size, tol2) ? 1 : 0;
  });
}

}  // namespace

std::vector<std::uint8_t> contact_cylinder_faces(const std::vector<topology::Face>& own,
                                                 const std::vector<topology::Face>& other,
                                                 double size) {
  return wanted_faces(own, face_reaches(own), face_reaches(other), size, std::nullopt);
}

std::optional<TangentContact> tangent_contact_line(const Solid& first, const Solid& second) {
  const double size = std::max({body_diagonal(first), body_diagonal(second), kOperandSizeFloor});
  const std::vector<topology::Face> fa = body_faces(first);
  const std::vector<topology::Face> fb = body_faces(second);
  const std::optional<CancelToken> token = current_cancel_token();
  const FacePrefilterContext context{size, token};
  const std::vector<FaceReach> ra = face_reaches(fa);
  const std::vector<FaceReach> rb = face_reaches(fb);
  const auto [ca, cb] = fork_join(
      [&] {
        const std::vector<std::uint8_t> wanted = wanted_faces(fa, ra, rb, size, token);
        return face_cylinders_near_box(context, first.boundaries(), fa, reaches_box(rb), wanted);
      },
      [&] {
        const std::vector<std::uint8_t> wanted = wanted_faces(fb, rb, ra, size, token);
        return face_cylinders_near_box(context, second.boundaries(), fb, reaches_box(ra), wanted);
      });
  const double j_tol = kTangentContactShare * size;

  std::vector<ContactCandidate> candidates;
  plane_candidates(fa, cb, 0, j_tol, candidates);
  plane_candidates(fb, ca, 1, j_tol, candidates);
  cylinder_candidates(ca, cb, j_tol, candidates);
  if (candidates.empty()) return std::nullopt;

  const double tol2 = std::max(0.002 * size, 0.001);
  const std::vector<FaceMesh> ma = mesh_body_faces(first.boundaries(), tol2);
  const std::vector<FaceMesh> mb = mesh_body_faces(second.boundaries(), tol2);
  for (const ContactCandidate& c : candidates)
    if (std::optional<TangentContact> contact = confirm(c, ma, mb, tol2)) return contact;
  return std::nullopt;
}

std::optional<std::string> tangent_contact_in_result(const Solid& first, const Solid& second,
                                                     std::span<const topology::Shell> result) {
  const auto start = std::chrono::steady_clock::now();
  const std::optional<TangentContact> contact = tangent_contact_line(first, second);
  if (topology::ladder_trace_enabled()) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    topology::ladder_trace_line("ADAPTER tangent_contact_line " +
                                base::fixed_number(spent.count(), 3) + "s");
  }
  if (!contact) return std::nullopt;
  const double h = model_mesh_tolerance(result);
  for (const topology::Shell& shell : result) {
    const std::vector<FaceMesh> meshes = mesh_shell_faces(shell.faces, h);
    bool all = true;
    for (double s : {0.25, 0.5, 0.75}) {
      const Point3 p = contact->from + (contact->to - contact->from) * s;
      if (!back_to_back_at(meshes, p, h)) {
        all = false;
        break;
      }
    }
    if (all) return contact->message;
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter
