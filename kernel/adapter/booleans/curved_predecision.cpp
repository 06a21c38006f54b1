/*
 * Settles a boolean early when body and tool share a curved surface and one covers the other or
 * they merely touch. The checks run from cheap to costly: nearby faces of a suitable kind, their
 * analytic forms, then meshes, and finally inside samples with extents and volumes. Leaving at an
 * early stage gives neither answer nor flag, while a real overlap that stays undecided raises the
 * flag. The same mesh overlap test also serves to find shells of one body that lie on each other's
 * curved walls.
 */
#include "kernel/adapter/booleans/curved_predecision.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <variant>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Solid;

bool same_curved_surface(const CurvedFaceSignature& a, const CurvedFaceSignature& b, double e) {
  if (a.kind != b.kind) return false;
  // A comparison with NaN is false, so an undefined radius or slope fails to match. Turning the
  // test round to "not greater" would let it through.
  const auto close = [e](double x, double y) { return std::abs(x - y) <= e; };
  const auto parallel = [&] {
    // For unit axes the length of the cross product is the sine of the angle between them, which
    // is the same for opposite directions.
    return core::magnitude(core::cross(a.axis, b.axis)) <= kFineParallelSine;
  };
  switch (a.kind) {
    case AnalyticFormKind::Sphere:
      return core::distance(a.origin, b.origin) <= e && close(a.radius, b.radius);
    case AnalyticFormKind::Cylinder: {
      const Vector3 w = b.origin - a.origin;
      // Two cylinders may name different points of one axis, so the part of w along the axis is
      // removed first. An offset of (2e-6, 0, 7) from a z axis leaves 2e-6. This relies on a.axis
      // having unit length.
      const Vector3 off_axis = w - a.axis * core::dot(w, a.axis);
      return parallel() && core::magnitude(off_axis) <= e && close(a.radius, b.radius);
    }
    case AnalyticFormKind::Cone:
      return core::distance(a.origin, b.origin) <= e && parallel() && close(a.slope, b.slope);
    case AnalyticFormKind::Torus:
      return core::distance(a.origin, b.origin) <= e && parallel() && close(a.radius, b.radius) &&
             close(a.minor_radius, b.minor_radius);
  }
  return false;
}

double point_triangle_distance(const Point3& point, const Triangle& t) {
  const Vector3 normal = core::cross(t[1] - t[0], t[2] - t[0]);
  const double length = core::magnitude(normal);
  // Written as a negated comparison so that a NaN length also ends here, before the division.
  if (!(length >= kDivisionFloor)) return std::numeric_limits<double>::infinity();
  const Vector3 n = normal / length;
  const double height = core::dot(point - t[0], n);
  const Point3 foot = point - n * height;
  for (std::size_t k = 0; k < 3; ++k) {
    const Point3& from = t[k];
    const Point3& to = t[(k + 1) % 3];
    // n comes from the triangle's own winding, so the inner side of an edge is positive for either
    // winding. A foot exactly on an edge gives 0 and counts as inside; the slack absorbs rounding
    // there.
    if (!(core::dot(core::cross(to - from, foot - from), n) >= -kOrientationSlack))
      return std::numeric_limits<double>::infinity();
  }
  return std::abs(height);
}

namespace {

// Whether the face's surface is of a kind analytic_face_form can give a
// form for: a sphere, torus or revolution directly, a B-spline or NURBS
// surface through recognition. Planes and T-splines never have one.
bool may_have_form(const topology::Face& face) {
  return face.surface_handle().read([](const topology::Surface& s) {
    return std::holds_alternative<geometry::SphericalSurface>(s.kind) ||
           std::holds_alternative<geometry::ToroidalSurface>(s.kind) ||
           std::holds_alternative<geometry::RevolutedCurve>(s.kind) ||
           std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind) ||
           std::holds_alternative<geometry::NurbsSurface>(s.kind);
  });
}

// The faces of `x` that may come near `y` and may have a form, in face
// order. Taking these first lets a pair where one side has none skip the
// other side's recognitions, which dominate the decision's cost.
std::vector<topology::Face> near_form_candidates(const Solid& x, const Solid& y, double near) {
  const std::optional<BoundingBox> box = shells_control_box(y.boundaries());
  const std::vector<std::uint8_t> flags = faces_near_box(x.boundaries(), box, near);
  std::vector<topology::Face> faces = solid::shell_faces(x.boundaries());
  std::vector<topology::Face> out;
  // flags[i] is read for faces[i], so both lists must run through shells and faces in the same
  // order. The faces are moved out of a local list, which is not used afterwards.
  for (std::size_t i = 0; i < faces.size() && i < flags.size(); ++i)
    if (flags[i] != 0 && may_have_form(faces[i])) out.push_back(std::move(faces[i]));
  return out;
}

// The signatures of the candidates that have one, in candidate order.
std::vector<CurvedFaceSignature> curved_signatures(const std::vector<topology::Face>& candidates,
                                                   double size) {
  const std::vector<std::optional<AnalyticForm>> forms = parallel_map(
      candidates.size(), [&](std::size_t i) { return analytic_face_form(candidates[i], size); });
  std::vector<CurvedFaceSignature> out;
  for (const std::optional<AnalyticForm>& f : forms)
    if (f) out.push_back(*f);
  return out;
}

// Faces without a form keep an empty entry here, unlike in curved_signatures, because the caller
// uses one index for signature and mesh.
std::vector<std::optional<CurvedFaceSignature>> mesh_signatures(const std::vector<FaceMesh>& faces,
                                                                double size) {
  return parallel_map(faces.size(),
                      [&](std::size_t i) { return analytic_face_form(faces[i].face, size); });
}

// The first triangle of a B face whose centroid lies on a triangle of an A
// face on the same curved surface.
bool curved_faces_overlap(const std::vector<FaceMesh>& fa, const std::vector<FaceMesh>& fb,
                          double size, double t2) {
  const auto sa = mesh_signatures(fa, size);
  const auto sb = mesh_signatures(fb, size);
  for (std::size_t i = 0; i < fa.size(); ++i) {
    if (!sa[i]) continue;
    for (std::size_t j = 0; j < fb.size(); ++j) {
      // The match here uses the chord tolerance t2, which is much wider than the mesh-free match
      // e1, so the triangle test below has the final say.
      if (!sb[j] || !same_curved_surface(*sa[i], *sb[j], t2)) continue;
      for (const Triangle& t : fb[j].triangles) {
        const Point3 c((t[0].x + t[1].x + t[2].x) / 3.0, (t[0].y + t[1].y + t[2].y) / 3.0,
                       (t[0].z + t[1].z + t[2].z) / 3.0);
        // Both meshes are flat pieces that deviate from the curve by about the chord tolerance, so
        // coincident faces rarely meet exactly. With a size of 3.46, t2 is 0.0069 and the limit
        // 0.021.
        for (const Triangle& u : fa[i].triangles)
          if (point_triangle_distance(c, u) <= 3.0 * t2) return true;
      }
    }
  }
  return false;
}

// Whether `inner` (with its boundary samples all inside) fits `outer`'s
// box within m and its volume within vt.
bool covers(const MeshExtent& outer, const MeshExtent& inner, const BoundarySampleCount& samples,
            double m, double vt) {
  // Samples check the boundary at points, so the box and volume tests are further conditions. An
  // operand with clearly more volume than the other cannot lie within it, whatever its samples
  // say.
  return samples.all_inside && inner.min.x >= outer.min.x - m && inner.min.y >= outer.min.y - m &&
         inner.min.z >= outer.min.z - m && inner.max.x <= outer.max.x + m &&
         inner.max.y <= outer.max.y + m && inner.max.z <= outer.max.z + m &&
         inner.volume <= outer.volume + vt;
}

// A copy with fresh vertices, edges, curves and surfaces (shared where the
// source shares them), stable ids and the id allocator kept.
Solid duplicate_solid(const Solid& source) {
  // The maps carry the sharing over to the copy. Without them two neighbouring faces would each
  // get their own edge, and the copied shell would no longer be joined along it.
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  std::unordered_map<topology::EdgeId, topology::Edge> edges;
  std::unordered_map<const void*, topology::Shared<topology::Surface>> surfaces;
  const auto vertex = [&](const topology::Vertex& v) {
    auto it = vertices.find(v.id());
    if (it == vertices.end()) {
      topology::Vertex copy(v.point());
      copy.set_stable_id(v.stable_id());
      it = vertices.emplace(v.id(), copy).first;
    }
    return it->second;
  };
  const auto edge = [&](const topology::Edge& e) {
    auto it = edges.find(e.id());
    if (it == edges.end()) {
      // The stored copy runs forward, whichever use of the edge is met first. A reversed use
      // receives the inverse of that same copy, so both neighbours still refer to one edge.
      topology::Edge copy(vertex(e.vertices().first), vertex(e.vertices().second),
                          geometry::clone(e.curve()));
      copy.set_stable_id(e.stable_id());
      it = edges.emplace(e.id(), copy).first;
    }
    return e.orientation() ? it->second : it->second.inverse();
  };
  std::vector<topology::Shell> shells;
  for (const topology::Shell& shell : source.boundaries()) {
    topology::Shell copy;
    for (const topology::Face& face : shell.faces) {
      std::vector<topology::Wire> wires;
      for (const topology::Wire& wire : face.boundaries()) {
        topology::Wire w;
        for (const topology::Edge& e : wire) w.push_back(edge(e));
        wires.push_back(std::move(w));
      }
      // Surfaces have no id here, so the address of the shared surface serves as the key; it stays
      // valid because source outlives the loop.
      const void* key = face.surface_handle().address();
      auto it = surfaces.find(key);
      if (it == surfaces.end())
        it = surfaces
                 .emplace(key, topology::Shared<topology::Surface>(geometry::clone(face.surface())))
                 .first;
      topology::Face f = topology::Face::new_unchecked(std::move(wires), it->second);
      f.set_stable_id(face.stable_id());
      // The new face starts out forward and is turned to match the source. Leaving this out would
      // turn reversed faces inside out.
      if (!face.orientation()) f.invert();
      copy.faces.push_back(std::move(f));
    }
    shells.push_back(std::move(copy));
  }
  Solid out = Solid::new_unchecked(std::move(shells));
  // Ids handed out later on the copy continue from the source's allocator, so that they do not
  // repeat ids the faces already carry.
  out.set_id_allocator(source.id_allocator());
  return out;
}

CurvedFaceDecision copy_of(const Solid& operand) {
  return {KernelResult<api::ShapeHandle>(make_solid_handle(duplicate_solid(operand))), false};
}

// The answer is set but holds an error. Callers must therefore test both levels: a missing answer
// means go on, an error inside it means stop.
CurvedFaceDecision empty_result(std::string_view label, std::string_view reason) {
  return {KernelResult<api::ShapeHandle>(base::Err(KernelError::invalid(
              "boolean " + std::string(label) + ": the result is empty (" + std::string(reason) +
              ")"))),
          false};
}

}  // namespace

bool shells_share_curved_face(std::span<const topology::Shell> shells) {
  if (shells.size() < 2) return false;
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  // The size comes from the shells themselves. For a rod of radius 5 and height 10 the diagonal is
  // 17.3, so t2 is 0.035 and the box margin below 0.104.
  const double size = std::max(box ? box->diagonal() : 1.0, 0.001);
  const double t2 = predecision_chord(size);
  // The shells are meshed once up front, since a shell can take part in several pairs.
  const std::vector<std::vector<FaceMesh>> meshes =
      parallel_map(shells.size(), [&](std::size_t i) { return mesh_shell_faces(shells[i].faces, t2); });
  std::vector<MeshExtent> extents;
  for (const std::vector<FaceMesh>& m : meshes) extents.push_back(mesh_extent(m));
  const double m = 3.0 * t2;
  // Two boxes meet when their ranges overlap on all three axes, widened by m. This spares distant
  // pairs the triangle comparison.
  const auto boxes_meet = [m](const MeshExtent& a, const MeshExtent& b) {
    return a.min.x <= b.max.x + m && b.min.x <= a.max.x + m && a.min.y <= b.max.y + m &&
           b.min.y <= a.max.y + m && a.min.z <= b.max.z + m && b.min.z <= a.max.z + m;
  };
  for (std::size_t j = 0; j < shells.size(); ++j)
    for (std::size_t k = j + 1; k < shells.size(); ++k)
      if (boxes_meet(extents[j], extents[k]) && curved_faces_overlap(meshes[j], meshes[k], size, t2))
        return true;
  return false;
}

CurvedFaceDecision curved_face_predecision(const Solid& a, const Solid& b, double size,
                                           api::BooleanKind kind, std::string_view label) {
  const double t2 = predecision_chord(size);
  const double near = 10.0 * t2;
  const double e1 = kCoaxialSurfaceMatch * size;

  const auto [ca, cb] = fork_join([&] { return near_form_candidates(a, b, near); },
                                  [&] { return near_form_candidates(b, a, near); });
  // An empty decision sends the operands on without the overlap flag.
  if (ca.empty() || cb.empty()) return {};
  const auto [la, lb] = fork_join([&] { return curved_signatures(ca, size); },
                                  [&] { return curved_signatures(cb, size); });
  if (la.empty()) return {};
  const bool shared = std::any_of(la.begin(), la.end(), [&](const CurvedFaceSignature& x) {
    return std::any_of(lb.begin(), lb.end(),
                       [&](const CurvedFaceSignature& y) { return same_curved_surface(x, y, e1); });
  });
  if (!shared) return {};

  // Meshing starts here, after a matching surface is known to exist, because it costs far more
  // than comparing signatures.
  const std::vector<FaceMesh> fa = mesh_body_faces(a.boundaries(), t2);
  const std::vector<FaceMesh> fb = mesh_body_faces(b.boundaries(), t2);
  // Faces can share a surface without sharing area, such as two rods end to end on one axis.
  if (!curved_faces_overlap(fa, fb, size, t2)) return {};

  const TriangleSoup ma = mesh_solids_at_model_tolerance(a.boundaries());
  const TriangleSoup mb = mesh_solids_at_model_tolerance(b.boundaries());
  const MeshExtent ea = mesh_extent(fa), eb = mesh_extent(fb);
  // The names follow the sampled operand: rb counts samples of B inside A, ra those of A inside B.
  // Swapping them would reverse the answers below.
  const BoundarySampleCount rb = boundary_inside_samples(fb, ma, 3.0 * t2, 1);
  const BoundarySampleCount ra = boundary_inside_samples(fa, mb, 3.0 * t2, 1);
  // 0.2 percent of the larger volume allows for meshing error. Two cylinders of volume 6.28 may
  // differ by 0.0126.
  const double vt = 0.002 * std::max(std::abs(ea.volume), std::abs(eb.volume));
  const double m = 2.0 * t2;
  const bool a_covers_b = covers(ea, eb, rb, m, vt);
  const bool b_covers_a = covers(eb, ea, ra, m, vt);
  const bool apart = rb.none_inside && ra.none_inside;

  // Identical operands cover each other, so the order of the tests decides: a union copies A, an
  // intersection copies B. Two cases stay open on purpose: a union of touching bodies has to be
  // merged along the shared face, and a cut by a tool that the body covers still removes material.
  switch (kind) {
    case api::BooleanKind::Union:
      if (a_covers_b) return copy_of(a);
      if (b_covers_a) return copy_of(b);
      break;
    case api::BooleanKind::Cut:
      if (b_covers_a) return empty_result(label, "the tool covers the whole body");
      if (apart) return copy_of(a);
      break;
    case api::BooleanKind::Intersect:
      if (a_covers_b) return copy_of(b);
      if (b_covers_a) return copy_of(a);
      if (apart) return empty_result(label, "the bodies only touch along a shared curved face");
      break;
  }
  return {std::nullopt, true};
}

}  // namespace vantorel::kernel::adapter
