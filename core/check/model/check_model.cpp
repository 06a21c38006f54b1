/*
 * Builds the check model from a body's display mesh in one pass. Points and unit normals come
 * first, because the body's size and the faces are worked out from them; faces then add their
 * triangles, and the ray hierarchy, the edges and the holes follow. A face takes its kind from the
 * measurement record if there is one and is fitted to its vertices otherwise. Broken index
 * structure panics, while poor geometry such as NaN points or zero normals is carried along with
 * neutral values.
 */
#include "core/check/model/check_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "core/check/model/limits.hpp"
#include "kernel/api/fitting.hpp"

namespace vantorel::core::check {
namespace {

namespace ml = model_limits;
using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Guards the divisions by a length. NaN fails the first comparison and infinity the second, so
// neither can reach a quotient.
bool usable(double length) { return length > ml::kMinLength && std::isfinite(length); }

bool finite_point(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Starts inside out, so the first finite point sets both corners. A box that got no point stays
// inside out, and that is how empty() knows it.
struct Box {
  Point3 min{kInf, kInf, kInf};
  Point3 max{-kInf, -kInf, -kInf};
  void add(const Point3& p) {
    // One bad coordinate drops the whole point. An infinite one would otherwise make the body's
    // size infinite, and with it the fitting tolerance.
    if (!finite_point(p)) return;
    for (std::size_t i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], p[i]);
      max[i] = std::max(max[i], p[i]);
    }
  }
  // Looking at x is enough, because add() updates all three axes or none.
  bool empty() const { return min.x > max.x; }
  // Without the test for empty, subtracting the infinite corners would give an infinite diagonal
  // instead of 0.
  double diagonal() const { return empty() ? 0.0 : magnitude(max - min); }
};

// Rounds halves away from zero: 0.6666666 becomes 0.666667.
double round6(double v) { return std::round(v * 1e6) / 1e6; }

// A torus has no kind of its own here. It becomes kOther, and build_faces then tries a fit for it.
ModelFaceKind kind_of(kernel::api::SurfaceFitKind kind) {
  switch (kind) {
    case kernel::api::SurfaceFitKind::Plane: return ModelFaceKind::kPlane;
    case kernel::api::SurfaceFitKind::Cylinder: return ModelFaceKind::kCylinder;
    case kernel::api::SurfaceFitKind::Sphere: return ModelFaceKind::kSphere;
    case kernel::api::SurfaceFitKind::Torus:
    case kernel::api::SurfaceFitKind::None: return ModelFaceKind::kOther;
  }
  return ModelFaceKind::kOther;
}

// Kind and fields from the measurement record's first entry with the id.
bool classify_by_measurement(const kernel::api::BodyMeasurement* measurement, ModelFace& face) {
  if (measurement == nullptr) return false;
  for (const kernel::api::FaceMeasurement& m : measurement->faces) {
    // Matched by id, not by position, so the record may list the faces in another order than the
    // mesh.
    if (m.index != face.id) continue;
    face.kind = kind_of(m.kind);
    face.normal = m.normal;
    face.axis = m.axis;
    face.origin = m.origin;
    face.radius = m.radius;
    // The larger of the triangle sum and the recorded area wins: 6.2 from triangles against 100 in
    // the record gives 100. fmax passes over a NaN, so a NaN in the record keeps the triangle sum,
    // and a NaN sum takes the record's value.
    face.area = std::isnan(face.area) ? m.area : std::fmax(face.area, m.area);
    return true;
  }
  return false;
}

// The distance tolerance grows with the larger of the face's diagonal and a share of the body's
// size. A face of diagonal 10 on a body whose share comes to 25 is fitted at scale 25. The scale
// does not drop below 1, so tiny faces keep a workable tolerance.
void classify_by_fitting(const std::vector<Point3>& points, const std::vector<Vector3>& normals, const Box& box,
                         double body_size, ModelFace& face) {
  const double d_face = box.empty() ? 1.0 : std::fmax(box.diagonal(), 1.0);
  const double body_share = ml::kFaceFitBodyShare * body_size;
  const double scale = std::isnan(body_share) ? d_face : std::fmax(d_face, body_share);
  const auto fit =
      kernel::api::fit_analytic_surface(points, normals, ml::kFaceFitRelative * scale, ml::kFaceFitAngle);
  // No fit leaves the face as it came in, either the default kOther or what the record had filled
  // in.
  if (!fit) return;
  face.kind = kind_of(fit->kind);
  switch (face.kind) {
    case ModelFaceKind::kPlane:
      face.normal = fit->normal;
      face.origin = fit->point;
      break;
    case ModelFaceKind::kCylinder:
      face.axis = fit->axis;
      face.origin = fit->point;
      face.radius = fit->radius;
      break;
    case ModelFaceKind::kSphere:
      face.origin = fit->point;
      face.radius = fit->radius;
      break;
    case ModelFaceKind::kOther: break;
  }
}

// Hole walls are cylinders whose normals mostly point at their axis.
bool inward_vote(const CheckModel& m, const ModelFace& face, const std::vector<std::uint32_t>& vertices) {
  // The axis has to be a unit vector, or the subtraction below would not leave the pure radial
  // part.
  if (face.kind != ModelFaceKind::kCylinder || !face.axis || !face.origin || vertices.empty()) return false;
  double sum = 0.0;
  for (const std::uint32_t v : vertices) {
    const Vector3 d = m.points[v] - *face.origin;
    const Vector3 r = d - *face.axis * dot(*face.axis, d);
    // One vote of plus or minus 1 for a vertex, whatever its distance. At (1, 0, 0) with normal
    // (-1, 0, 0) the dot product is -1 and the vote +1, inward. A tie counts as not inward.
    sum += std::copysign(1.0, -dot(r, m.normals[v]));
  }
  return sum > 0;
}

// Needs the points, normals and size of the model to be set already: the indices are checked
// against the points, and the fit reads the size.
void build_faces(const CheckBody& body, CheckModel& m) {
  const auto& mesh = body.mesh;
  // A range without an id, or an id without a range, is ignored.
  const std::size_t face_count = std::min(mesh.face_ids.size(), mesh.face_ranges.size());
  m.faces.reserve(face_count);
  m.triangles.reserve(mesh.indices.size() / 3);
  m.triangle_faces.reserve(mesh.indices.size() / 3);
  const std::size_t point_count = m.points.size();
  for (std::size_t i = 0; i < face_count; ++i) {
    const std::uint32_t start = mesh.face_ranges[i][0], count = mesh.face_ranges[i][1];
    // Summed in 64 bits: start 4 with count 0xfffffffe would wrap to 2 in 32 bits and pass as a
    // valid range.
    if (std::uint64_t{start} + count > 0xffffffffull || std::uint64_t{start} + count > mesh.indices.size())
      base::panic("check model: face range " + std::to_string(i) + " lies outside the indices");
    ModelFace face;
    face.id = mesh.face_ids[i];
    // Checks the whole range before anything is read through it, including one or two indices left
    // over after the last full triangle, since these still enter the vertex list.
    for (std::uint32_t k = 0; k < count; ++k)
      if (mesh.indices[start + k] >= point_count)
        base::panic("check model: index " + std::to_string(start + k) + " is past the points");
    for (std::uint32_t k = 0; k + 3 <= count; k += 3) {
      // Taken before the push below, so it is the position that the new triangle is about to get.
      face.triangles.push_back(static_cast<std::uint32_t>(m.triangles.size()));
      m.triangles.push_back({mesh.indices[start + k], mesh.indices[start + k + 1], mesh.indices[start + k + 2]});
      // Stores the face's position in m.faces, not its id. The two stay in step because each turn
      // of the outer loop appends one face, even an empty one.
      m.triangle_faces.push_back(i);
    }
    std::vector<std::uint32_t> vertices(mesh.indices.begin() + start, mesh.indices.begin() + start + count);
    // Corners shared by several triangles are reduced to one, so they count once in the fit and in
    // the inward vote.
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    Box box;
    for (const std::uint32_t v : vertices) box.add(m.points[v]);
    face.bbox_min = box.min;
    face.bbox_max = box.max;
    for (const std::uint32_t t : face.triangles) face.area += m.triangle_area(t);
    // A face the measurement could not name is fitted here too: the check
    // model's tolerance admits a bore bounded by a round's fitted contact
    // curve, which the measurement's strict fit refuses.
    if (!classify_by_measurement(body.measurement.get(), face) || face.kind == ModelFaceKind::kOther) {
      std::vector<Point3> pts;
      std::vector<Vector3> nrm;
      pts.reserve(vertices.size());
      nrm.reserve(vertices.size());
      for (const std::uint32_t v : vertices) {
        pts.push_back(m.points[v]);
        nrm.push_back(m.normals[v]);
      }
      classify_by_fitting(pts, nrm, box, m.size, face);
    }
    // Has to follow the classification, which supplies the kind, axis and origin that the vote
    // reads.
    face.inward = count > 0 && inward_vote(m, face, vertices);
    m.faces.push_back(std::move(face));
  }
}

}  // namespace

// Both work on a model whose faces, triangles and ray hierarchy are already filled in.
void build_check_model_edges(const CheckBody& body, CheckModel& m);
void build_check_model_holes(CheckModel& m);

Point3 CheckModel::triangle_centroid(std::size_t t) const {
  const auto& tri = triangles.at(t);
  const Point3 &a = points.at(tri[0]), &b = points.at(tri[1]), &c = points.at(tri[2]);
  return {((a.x + b.x) + c.x) / 3, ((a.y + b.y) + c.y) / 3, ((a.z + b.z) + c.z) / 3};
}

double CheckModel::triangle_area(std::size_t t) const {
  const auto& tri = triangles.at(t);
  const Point3 &a = points.at(tri[0]), &b = points.at(tri[1]), &c = points.at(tri[2]);
  return 0.5 * magnitude(cross(b - a, c - a));
}

// Prefers the sum of the vertex normals. If they are zero or cancel out, the winding of the
// corners decides, and a triangle without area gets +z, so callers never receive a zero vector.
Vector3 CheckModel::triangle_normal(std::size_t t) const {
  const auto& tri = triangles.at(t);
  const Vector3 s = (normals.at(tri[0]) + normals.at(tri[1])) + normals.at(tri[2]);
  const double ls = magnitude(s);
  if (usable(ls)) return s / ls;
  const Point3 &a = points.at(tri[0]), &b = points.at(tri[1]), &c = points.at(tri[2]);
  const Vector3 g = cross(b - a, c - a);
  const double lg = magnitude(g);
  if (usable(lg)) return g / lg;
  return {0, 0, 1};
}

std::optional<std::uint32_t> CheckModel::representative_triangle(std::size_t face) const {
  const ModelFace& f = faces.at(face);
  if (f.triangles.empty()) return std::nullopt;
  double area = 0.0;
  Vector3 weighted{0, 0, 0};
  for (const std::uint32_t t : f.triangles) {
    const double a = triangle_area(t);
    area += a;
    weighted += triangle_centroid(t).to_vec() * a;
  }
  // Written as a negation so that a NaN area is caught along with zero; both would spoil the
  // division below.
  if (!(area > 0) || f.triangles.size() == 1) return f.triangles.front();
  const Point3 c = Point3::from_vec(weighted / area);
  std::uint32_t best = f.triangles.front();
  double best_d = magnitude(triangle_centroid(best) - c);
  for (std::size_t k = 1; k < f.triangles.size(); ++k) {
    const std::uint32_t t = f.triangles[k];
    const double d = magnitude(triangle_centroid(t) - c);
    // A plain less-than is false whenever NaN is involved, so the total order keeps the choice
    // defined. Equal distances go to the lower triangle index, as with the two halves of a square.
    if (base::total_order_less(d, best_d) || (base::total_order_key(d) == base::total_order_key(best_d) && t < best)) {
      best = t;
      best_d = d;
    }
  }
  return best;
}

std::vector<PlanarFaceSummary> CheckModel::planar_faces() const {
  std::vector<PlanarFaceSummary> out;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const ModelFace& f = faces[i];
    if (f.kind != ModelFaceKind::kPlane) continue;
    // Stays zero if the face has no usable normal; a recorded (0, 0, 2) is scaled to (0, 0, 1).
    Vector3 n{0, 0, 0};
    if (f.normal && usable(magnitude(*f.normal))) n = *f.normal / magnitude(*f.normal);
    const auto rep = representative_triangle(i);
    // The centroid of a triangle lies on the face, whereas the centroid of a ring-shaped face can
    // fall into its opening. A face without triangles reports the origin.
    const Point3 p = rep ? triangle_centroid(*rep) : Point3{0, 0, 0};
    out.push_back({{round6(n.x), round6(n.y), round6(n.z)},
                   round6(f.area),
                   {round6(p.x), round6(p.y), round6(p.z)},
                   f.id});
  }
  return out;
}

CheckModel build_check_model(const CheckBody& body) {
  CheckModel m;
  const auto& mesh = body.mesh;
  const std::size_t v = mesh.positions.size() / 3;
  // The loop below reads three normal components for each point. Surplus normals do no harm and
  // are ignored.
  if (mesh.normals.size() < 3 * v) base::panic("check model: fewer normals than points");
  m.points.reserve(v);
  m.normals.reserve(v);
  Box box;
  for (std::size_t i = 0; i < v; ++i) {
    const Point3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    // A NaN point is kept, since dropping it would shift the later points away from their indices;
    // it is merely left out of the box.
    m.points.push_back(p);
    box.add(p);
    const Vector3 n{mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]};
    const double len = magnitude(n);
    // A normal too short to scale becomes zero, which keeps the arrays parallel and lets
    // triangle_normal fall back to the winding.
    m.normals.push_back(usable(len) ? n / len : Vector3{0, 0, 0});
  }
  m.bbox_min = box.min;
  m.bbox_max = box.max;
  m.size = box.diagonal();
  build_faces(body, m);
  std::vector<Triangle> coords;
  coords.reserve(m.triangles.size());
  for (const auto& t : m.triangles) coords.push_back({m.points[t[0]], m.points[t[1]], m.points[t[2]]});
  m.bvh = Bvh(std::move(coords));
  m.volume = body.volume;
  m.body_id = body.body_id;
  m.name = body.name;
  m.mesh_path = body.mesh_path;
  m.validity = body.validity;
  m.feature_holes = body.feature_holes;
  m.pieces = body.pieces;
  // Says that a measurement record was attached, not that each face was found in it.
  m.exact = body.measurement != nullptr;
  build_check_model_edges(body, m);
  build_check_model_holes(m);
  return m;
}

}  // namespace vantorel::core::check
