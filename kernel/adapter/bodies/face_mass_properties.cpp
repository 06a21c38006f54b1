/*
 * Sums signed tetrahedra between a face and a reference point, by two separate routes. Meshed
 * faces are split into triangles and fed one by one to an accumulator, whose totals are read once
 * all are added. Planar faces need no mesh: their boundary loops are summed as walked, and each
 * loop's sign is settled only once the outer loop is known.
 */
#include "kernel/adapter/bodies/face_mass_properties.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/checked.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using mesh::StandardVertex;

class Accumulator {
 public:
  Accumulator(const mesh::PolygonMesh& mesh, bool orientation, const Point3& reference)
      : positions_(mesh.positions), orientation_(orientation), reference_(reference) {}

  // Inline: it runs once per triangle of every measured face, and a call
  // costs about a tenth of its work.
  [[gnu::always_inline]] inline void add(const StandardVertex& c0, const StandardVertex& c1,
                                         const StandardVertex& c2) {
    const Point3& a = base::checked_at(positions_, c0.pos);
    const Point3& b = base::checked_at(positions_, orientation_ ? c1.pos : c2.pos);
    // Exchanging two corners negates the volume and moment below, while the area, a magnitude,
    // stays positive.
    const Point3& c = base::checked_at(positions_, orientation_ ? c2.pos : c1.pos);
    const Vector3 va = a - reference_, vb = b - reference_, vc = c - reference_;
    const double v = core::dot(va, core::cross(vb, vc)) / 6.0;
    sums_.volume += v;
    sums_.area += 0.5 * core::magnitude(core::cross(b - a, c - a));
    // The tetrahedron's fourth corner is the reference itself, a zero vector here, hence three
    // terms divided by four.
    sums_.moment += v * (va + vb + vc) / 4.0;
  }
  FaceMassSums sums() const { return sums_; }

 private:
  // Held by reference, so the mesh must outlive the accumulator.
  const std::vector<Point3>& positions_;
  bool orientation_;
  Point3 reference_;
  FaceMassSums sums_;
};

}  // namespace

FaceMassSums mass_properties(const mesh::PolygonMesh& mesh, bool orientation,
                             const Point3& reference) {
  Accumulator acc(mesh, orientation, reference);
  for (const auto& t : mesh.tri_faces) acc.add(t[0], t[1], t[2]);
  for (const auto& q : mesh.quad_faces) {
    acc.add(q[0], q[1], q[2]);
    acc.add(q[0], q[2], q[3]);
  }
  // Written as i + 1 < size because size() - 1 would wrap around on an empty polygon.
  for (const auto& polygon : mesh.other_faces)
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) acc.add(polygon[0], polygon[i], polygon[i + 1]);
  return acc.sums();
}

FaceMassSums planar_mass_properties(std::span<const std::vector<Point3>> loops,
                                    const Vector3& normal, bool orientation,
                                    const Point3& reference) {
  FaceMassSums sums;
  const std::vector<Point3>* first = nullptr;
  for (const std::vector<Point3>& loop : loops)
    if (!loop.empty()) {
      first = &loop;
      break;
    }
  if (first == nullptr) return sums;
  // Every loop is fanned from this one point, even loops that do not contain it.
  const Point3 f = first->front();
  const Vector3 vf = f - reference;
  // Per loop, as walked: the area vector of its fan and its tetrahedra's
  // volume and moment.
  struct LoopSums {
    Vector3 area;
    double volume = 0.0;
    Vector3 moment;
  };
  std::vector<LoopSums> walked(loops.size());
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const std::vector<Point3>& loop = loops[k];
    LoopSums& w = walked[k];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point3& a = loop[i];
      // A loop of one point pairs with itself and adds nothing.
      const Point3& b = loop[i + 1 < loop.size() ? i + 1 : 0];
      const Vector3 va = a - reference, vb = b - reference;
      const double v = core::dot(vf, core::cross(va, vb)) / 6.0;
      w.volume += v;
      w.moment += v * (vf + va + vb) / 4.0;
      w.area += 0.5 * core::cross(a - f, b - f);
    }
  }
  std::size_t outer = 0;
  // Index 0 exists, since a non-empty loop was found above. The normal's length scales all loops
  // alike, so it need not be a unit vector.
  double held = std::abs(core::dot(walked[0].area, normal));
  for (std::size_t k = 1; k < walked.size(); ++k) {
    const double a = std::abs(core::dot(walked[k].area, normal));
    if (!(a < held)) {
      outer = k;
      held = a;
    }
  }
  Vector3 area;
  for (std::size_t k = 0; k < walked.size(); ++k) {
    const double along = core::dot(walked[k].area, normal);
    const bool reverse = k == outer ? !(along > 0.0) : along > 0.0;
    // Walking a loop backwards only negates its sums, so a sign replaces a second walk. With
    // `orientation` true, an outer loop of area 4 and a hole of 0.25, both counterclockwise, get
    // +1 and -1, leaving 3.75.
    const double sign = reverse != !orientation ? -1.0 : 1.0;
    sums.volume += sign * walked[k].volume;
    sums.moment += sign * walked[k].moment;
    area += sign * walked[k].area;
  }
  // Taken after summing the vectors, so that holes subtract; adding the loops' lengths would count
  // them in.
  sums.area = core::magnitude(area);
  return sums;
}

}  // namespace vantorel::kernel::adapter
