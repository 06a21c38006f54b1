// Notation of one edge's examination: P0, P1 the front and back vertex
// points; (ta, tb) the curve's parameter range; sample i is the curve's
// examined point at t_i = ta + i (tb − ta) / 24, i = 0 … 24, each taken at
// most once (a crossing search per point on an intersection curve). Samples 0
// and 24 are replaced by P0 and P1 once the ends are found near them. A
// circle under test has centre C, radius r and unit normal n. Where a
// surface turns about an axis or is a spline and the curve's points come
// from the general crossing search (no closed form), which takes a point
// within 1e-6 of both surfaces as it stands, the circle is built through points carried
// onto both surfaces and held to them within kFineShare of tol at every
// sample.
#include "kernel/adapter/booleans/exact_edges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "base/sharded_memo.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/identity_buffer.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/circle_arcs.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using topology::Curve;
using topology::Edge;

constexpr int kLast = 24;

// A circle fitted to a crossing the general search gives lies within this
// share of tol (1e-11 of the operands' size) of both surfaces at every
// sample. A near-circle (a ring cut beside its axis) passes the tol test,
// and the measures that follow take an arc off its surfaces by a wall from
// its feet: arcs 5e-9 off a ring R 10 left 6.7e-10 of its volume, 2.4e-7
// off sent it to the meshes. The crossing itself is measured to rounding.
constexpr double kFineShare = 1e-5;

// A crossing is a line only where no sample leaves its chord by more than
// this share of the chord's length (nor by more than tol).
constexpr double kStraightShare = 1e-6;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// t_i of the notation above: the one formula of the examination's samples
// and of the seam samples handed to it as known points.
double examination_parameter(std::pair<double, double> range, int i) {
  return static_cast<double>(i) * (range.second - range.first) / kLast + range.first;
}

// The samples of one examination. A sample that only tests the curve
// against a line or circle is its examined point; the few a circle is built
// through are the curve's own points, so that the arc passes through the
// points the curve itself gives (its vertices were found by the same
// search, and an arc through points of another solver would sit beside
// them by that search's tolerance).
class SampleCache {
 public:
  SampleCache(const Curve& curve, const KnownCurvePoints& known)
      : curve_(curve), range_(curve.parameter_range()), known_(known) {}
  // Sample i to test by, none when a coordinate is not finite. The first
  // one asked for that is not known yet brings every such sample in, in
  // order: an intersection curve's searches then start from their
  // neighbours' crossings.
  std::optional<Point3> at(int i) {
    Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (!slot.point) take_examined();
    return finite_point(slot);
  }
  // Sample i as the curve gives it, to build a circle through.
  std::optional<Point3> own(int i) {
    Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (!slot.own) {
      slot.point = curve_.evaluate(parameter(i));
      slot.own = true;
    }
    return finite_point(slot);
  }
  // Sample i as the curve gives it carried onto both surfaces
  // (geometry::intersection_curve_refined_point); `crossing` is the curve's own.
  std::optional<Point3> refined(int i, const geometry::IntersectionCurve& crossing) {
    Slot& slot = slots_[static_cast<std::size_t>(i)];
    slot.point = geometry::intersection_curve_refined_point(crossing, parameter(i));
    slot.own = true;
    return finite_point(slot);
  }
  void put(int i, const Point3& p) { slots_[static_cast<std::size_t>(i)] = Slot{p, true}; }

 private:
  struct Slot {
    std::optional<Point3> point;
    bool own = false;
  };

  void take_examined() {
    std::array<double, kLast + 1> ts;
    std::array<std::size_t, kLast + 1> slots;
    std::size_t n = 0;
    for (std::size_t i = 0; i <= kLast; ++i) {
      if (slots_[i].point) continue;
      const double t = parameter(static_cast<int>(i));
      slots_[i].point = known_point(t);
      if (slots_[i].point) continue;
      ts[n] = t;
      slots[n++] = i;
    }
    if (n == 0) return;
    std::array<Point3, kLast + 1> points;
    examined_points(curve_, std::span(ts.data(), n), std::span(points.data(), n));
    for (std::size_t k = 0; k < n; ++k) slots_[slots[k]].point = points[k];
  }
  double parameter(int i) const { return examination_parameter(range_, i); }
  static std::optional<Point3> finite_point(const Slot& slot) {
    if (!finite(*slot.point)) return std::nullopt;
    return slot.point;
  }
  std::optional<Point3> known_point(double t) const {
    const std::size_t n = std::min(known_.parameters.size(), known_.points.size());
    for (std::size_t k = 0; k < n; ++k)
      if (same_bits(known_.parameters[k], t)) return known_.points[k];
    return std::nullopt;
  }

  const Curve& curve_;
  std::pair<double, double> range_;
  const KnownCurvePoints& known_;
  std::array<Slot, kLast + 1> slots_;
};

struct Circle {
  Point3 centre;
  double radius;
  Vector3 normal;
};

std::optional<Circle> circle_through(const Point3& a, const Point3& b, const Point3& d, double tol) {
  const std::optional<geometry::PointsCircle> c = geometry::circle_through(a, b, d);
  if (!c || c->cross2 < kCollinearCross2 || !std::isfinite(c->radius) || c->radius <= tol)
    return std::nullopt;
  return Circle{c->centre, c->radius, c->normal};
}

// The sphere's centre and radius in model space, none for another surface
// or a placement that is not a similarity.
std::optional<std::pair<Point3, double>> sphere_of(const geometry::Surface& s) {
  const auto* sphere = std::get_if<geometry::SphericalSurface>(&s.kind);
  if (sphere == nullptr) return std::nullopt;
  const SimilarityScale sim = similarity_scale(sphere->transform);
  if (!sim.is_similarity) return std::nullopt;
  return std::pair{core::transform_point(sphere->transform, sphere->entity.center),
                   sim.scale * sphere->entity.radius};
}

std::optional<Circle> plane_sphere_circle(const geometry::IntersectionCurve& crossing, double tol) {
  const std::optional<PlaneSphereCrossing> c = plane_sphere_crossing(crossing, tol);
  if (!c) return std::nullopt;
  return Circle{c->centre, c->radius, c->normal};
}

// Whether a surface of the crossing turns about an axis (a ring, a turned
// profile), where a plane beside that axis cuts it in near-circles, or is a
// spline: a ruled loft's side from a circle to a rectangle side meets a
// plane in a curve that bends like a circle of radius 16 and stands 1.3e-5
// off the circle through three of its points, inside tol.
bool turned_or_spline(const geometry::IntersectionCurve& crossing) {
  const auto kind = [](const geometry::Surface& s) {
    return std::holds_alternative<geometry::ToroidalSurface>(s.kind) ||
           std::holds_alternative<geometry::RevolutedCurve>(s.kind) ||
           std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind) ||
           std::holds_alternative<geometry::NurbsSurface>(s.kind);
  };
  return kind(*crossing.surface0) || kind(*crossing.surface1);
}

// Whether the circle's point nearest each sample lies within `fine` of
// both surfaces, each foot searched from the one before it.
bool circle_on_surfaces(const geometry::IntersectionCurve& crossing, const Circle& circle,
                        SampleCache& samples, double fine) {
  for (const geometry::Surface* s : {&*crossing.surface0, &*crossing.surface1}) {
    std::optional<core::Point2> hint;
    for (int i = 0; i <= kLast; ++i) {
      const Vector3 w = *samples.at(i) - circle.centre;
      const Vector3 in = w - core::dot(w, circle.normal) * circle.normal;
      const double reach = core::magnitude(in);
      if (!(reach > 0.0)) return false;
      const Point3 a = circle.centre + (circle.radius / reach) * in;
      hint = geometry::nearest_parameter(*s, a, hint, geometry::kIntersectionTrials);
      if (!hint || !(core::distance(s->evaluate(hint->x, hint->y), a) <= fine)) return false;
    }
  }
  return true;
}

std::optional<Curve> exact_curve(const Curve& curve, const Point3& p0, const Point3& p1, double tol,
                                 const KnownCurvePoints& known) {
  const auto* crossing = std::get_if<geometry::IntersectionCurve>(&curve.kind);
  if (crossing == nullptr) return std::nullopt;
  SampleCache samples(curve, known);

  const std::optional<Point3> s0 = samples.at(0);
  if (!s0 || core::magnitude(p0 - *s0) > 10.0 * tol) return std::nullopt;
  const std::optional<Point3> s24 = samples.at(kLast);
  if (!s24 || core::magnitude(p1 - *s24) > 10.0 * tol) return std::nullopt;
  samples.put(0, p0);
  samples.put(kLast, p1);

  const double chord = core::magnitude(p1 - p0);
  std::optional<Circle> circle = plane_sphere_circle(*crossing, tol);
  const bool closed_form = circle.has_value();
  const bool searched = !closed_form && turned_or_spline(*crossing) && !geometry::has_closed_form_crossing(*crossing);
  // A point a circle is built through: the curve's own, carried onto both
  // surfaces where it comes from the general search.
  const auto through = [&](int i) { return searched ? samples.refined(i, *crossing) : samples.own(i); };
  if (closed_form) {
    // Never a line: the circle's radius exceeds tol.
  } else if (chord > tol) {
    const Vector3 d = (p1 - p0) / chord;
    // Held to a share of the chord as well: on a body far smaller than the
    // tolerance's floor, a short piece of a bore's rim bows by less than tol
    // and was taken for a line, leaving the body low by its segments.
    const double straight = std::min(tol, kStraightShare * chord);
    const auto off_line = [&](const Point3& s) {
      const Vector3 w = s - p0;
      return core::magnitude(w - core::dot(w, d) * d) > straight;
    };
    const std::optional<Point3> s12 = through(12);
    if (!s12) return std::nullopt;
    if (!off_line(*s12)) {
      bool straight = true;
      for (int i = 0; i <= kLast && straight; ++i) {
        const std::optional<Point3> s = samples.at(i);
        if (!s) return std::nullopt;
        straight = !off_line(*s);
      }
      if (straight) return Curve(geometry::Line<Point3>{p0, p1});
    }
    circle = circle_through(p0, p1, *s12, tol);
  } else {
    const std::optional<Point3> s8 = through(8), s16 = through(16);
    if (!s8 || !s16) return std::nullopt;
    circle = circle_through(p0, *s8, *s16, tol);
  }
  if (!circle) return std::nullopt;

  for (int i = 0; i <= kLast; ++i) {
    const std::optional<Point3> s = samples.at(i);
    if (!s) return std::nullopt;
    const Vector3 w = *s - circle->centre;
    if (std::abs(core::magnitude(w) - circle->radius) > tol ||
        std::abs(core::dot(w, circle->normal)) > tol)
      return std::nullopt;
  }
  if (searched && !circle_on_surfaces(*crossing, *circle, samples, kFineShare * tol)) return std::nullopt;
  // A fitted circle passes through p0; a closed-form one passes within tol
  // of it, and its frame starts at p0's direction in the circle's plane.
  Vector3 e1 = (p0 - circle->centre) / circle->radius;
  if (closed_form) {
    const Vector3 w0 = p0 - circle->centre;
    const Vector3 along = w0 - core::dot(w0, circle->normal) * circle->normal;
    const double reach = core::magnitude(along);
    if (!(reach > tol)) return std::nullopt;
    e1 = along / reach;
  }
  const Vector3 e2 = core::cross(circle->normal, e1);
  double sweep = 0.0, previous = 0.0;
  for (int i = 1; i <= kLast; ++i) {
    const Vector3 w = *samples.at(i) - circle->centre;
    const double theta = std::atan2(core::dot(w, e2), core::dot(w, e1));
    double step = theta - previous;
    while (step > std::numbers::pi) step -= 2.0 * std::numbers::pi;
    while (step < -std::numbers::pi) step += 2.0 * std::numbers::pi;
    sweep += step;
    previous = theta;
  }
  if (std::abs(sweep) < kFineAngle || std::abs(sweep) > 2.0 * std::numbers::pi + kFineAngle)
    return std::nullopt;
  return placed_arc(p0, circle->centre, circle->radius * e1, circle->radius * e2, sweep);
}

}  // namespace

std::optional<PlaneSphereCrossing> plane_sphere_crossing(const geometry::IntersectionCurve& crossing,
                                                         double tol) {
  const geometry::Surface& a = *crossing.surface0;
  const geometry::Surface& b = *crossing.surface1;
  const auto* plane = std::get_if<geometry::Plane>(&a.kind);
  std::optional<std::pair<Point3, double>> sphere = sphere_of(b);
  if (plane == nullptr) {
    plane = std::get_if<geometry::Plane>(&b.kind);
    sphere = sphere_of(a);
  }
  if (plane == nullptr || !sphere) return std::nullopt;
  const Vector3 m = core::cross(plane->p - plane->o, plane->q - plane->o);
  const double mm = core::dot(m, m);
  if (!(mm > 0.0) || !std::isfinite(mm)) return std::nullopt;
  const Vector3 n = m / std::sqrt(mm);
  const double d = core::dot(sphere->first - plane->o, n);
  const double rho2 = sphere->second * sphere->second - d * d;
  if (!(rho2 > tol * tol) || !std::isfinite(rho2)) return std::nullopt;
  return PlaneSphereCrossing{sphere->first - d * n, std::sqrt(rho2), n, core::dot(plane->o.to_vec(), n),
                             sphere->first, sphere->second};
}

namespace {

std::optional<PlaneSphereCrossing> edge_crossing(const Edge& edge, double tol) {
  return edge.curve_handle().read([tol](const Curve& c) -> std::optional<PlaneSphereCrossing> {
    const auto* crossing = std::get_if<geometry::IntersectionCurve>(&c.kind);
    if (crossing == nullptr) return std::nullopt;
    return plane_sphere_crossing(*crossing, tol);
  });
}

// The point of both planes and the sphere nearest p, none where the planes
// run parallel or their line misses the sphere.
std::optional<Point3> corner_point(const PlaneSphereCrossing& a, const PlaneSphereCrossing& b,
                                   const Point3& p) {
  const Vector3 u = core::cross(a.normal, b.normal);
  const double uu = core::dot(u, u);
  if (!(uu > kCornerPlanesSine2)) return std::nullopt;
  const Point3 x0 = Point3::origin() + (a.offset * core::cross(b.normal, u) + b.offset * core::cross(u, a.normal)) / uu;
  // |x0 + t·u − S|² = R²
  const Vector3 w = x0 - a.sphere_centre;
  const double half_b = core::dot(w, u);
  const double disc = half_b * half_b - uu * (core::dot(w, w) - a.sphere_radius * a.sphere_radius);
  if (!(disc >= 0.0)) return std::nullopt;
  const double root = std::sqrt(disc);
  const Point3 q0 = x0 + ((-half_b - root) / uu) * u;
  const Point3 q1 = x0 + ((-half_b + root) / uu) * u;
  return core::magnitude(q0 - p) <= core::magnitude(q1 - p) ? q0 : q1;
}

bool same_sphere(const PlaneSphereCrossing& a, const PlaneSphereCrossing& b, double tol) {
  return core::magnitude(a.sphere_centre - b.sphere_centre) <= tol &&
         std::abs(a.sphere_radius - b.sphere_radius) <= tol;
}

}  // namespace

std::unordered_set<topology::VertexId> settle_plane_sphere_vertices(std::span<const Edge> edges, double tol) {
  std::unordered_set<topology::VertexId> moved;
  struct Meeting {
    topology::Vertex vertex;
    std::vector<PlaneSphereCrossing> crossings;
  };
  std::vector<Meeting> meetings;
  std::unordered_map<topology::VertexId, std::size_t> index;
  for (const Edge& edge : edges) {
    const std::optional<PlaneSphereCrossing> c = edge_crossing(edge, tol);
    if (!c) continue;
    for (const topology::Vertex& v : {edge.front(), edge.back()}) {
      const auto [it, fresh] = index.emplace(v.id(), meetings.size());
      if (fresh) meetings.push_back(Meeting{v, {}});
      meetings[it->second].crossings.push_back(*c);
    }
  }
  for (Meeting& m : meetings) {
    const Point3 p = m.vertex.point();
    const PlaneSphereCrossing& first = m.crossings.front();
    std::optional<Point3> settled;
    for (std::size_t k = 1; k < m.crossings.size() && !settled; ++k)
      if (same_sphere(first, m.crossings[k], tol)) settled = corner_point(first, m.crossings[k], p);
    if (!settled) {
      // On one circle only (where it meets the sphere's own edges, say):
      // its nearest point there. A vertex on circles of different spheres
      // stays: the nearest point of one would leave the other.
      const bool one_circle = std::all_of(m.crossings.begin(), m.crossings.end(), [&](const PlaneSphereCrossing& c) {
        return same_sphere(first, c, tol) && core::magnitude(c.centre - first.centre) <= tol &&
               std::abs(c.radius - first.radius) <= tol;
      });
      if (!one_circle) continue;
      const Vector3 w = p - first.centre;
      const Vector3 along = w - core::dot(w, first.normal) * first.normal;
      const double reach = core::magnitude(along);
      if (!(reach > tol)) continue;
      settled = first.centre + (first.radius / reach) * along;
    }
    if (!finite(*settled) || core::magnitude(*settled - p) > 10.0 * tol) continue;
    m.vertex.set_point(*settled);
    moved.insert(m.vertex.id());
  }
  return moved;
}

std::vector<std::size_t> follow_moved_vertices(std::span<const Edge> edges,
                                               const std::unordered_set<topology::VertexId>& moved, double tol) {
  std::vector<std::size_t> redrawn;
  if (moved.empty()) return redrawn;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& edge = edges[i];
    const topology::Vertex& front = edge.front();
    const topology::Vertex& back = edge.back();
    if (!moved.contains(front.id()) && !moved.contains(back.id())) continue;
    topology::Shared<Curve> handle = edge.curve_handle();
    const std::optional<geometry::Line<Point3>> line =
        handle.read([](const Curve& c) -> std::optional<geometry::Line<Point3>> {
          if (const auto* l = std::get_if<geometry::Line<Point3>>(&c.kind)) return *l;
          return std::nullopt;
        });
    if (!line) continue;
    const Point3 a = front.point(), b = back.point();
    // The curve may run either way along the edge.
    const double along = core::magnitude(line->p0 - a) + core::magnitude(line->p1 - b);
    const double against = core::magnitude(line->p0 - b) + core::magnitude(line->p1 - a);
    // Only a line that ran from vertex to vertex before the move.
    if (std::min(along, against) > 20.0 * tol) continue;
    handle.set(Curve(along <= against ? geometry::Line<Point3>{a, b} : geometry::Line<Point3>{b, a}));
    redrawn.push_back(i);
  }
  return redrawn;
}

void examined_points(const Curve& curve, std::span<const double> ts, std::span<Point3> out) {
  if (const auto* crossing = std::get_if<geometry::IntersectionCurve>(&curve.kind))
    return geometry::intersection_curve_crossings(*crossing, ts, out);
  for (std::size_t i = 0; i < ts.size(); ++i) out[i] = curve.evaluate(ts[i]);
}

std::vector<double> seam_sample_parameters(std::pair<double, double> range, std::size_t count) {
  const std::vector<double> box = sample_parameters(range, count);
  std::vector<double> out;
  out.reserve(box.size() + kLast + 1);
  std::size_t j = 0;
  for (int i = 0; i <= kLast; ++i) {
    const double t = examination_parameter(range, i);
    for (; j < box.size() && box[j] < t; ++j) out.push_back(box[j]);
    if (j < box.size() && same_bits(box[j], t)) ++j;
    out.push_back(t);
  }
  out.insert(out.end(), box.begin() + static_cast<std::ptrdiff_t>(j), box.end());
  return out;
}

std::vector<Point3> sample_seam_points(const Edge& edge, std::size_t count) {
  std::optional<std::vector<Point3>> crossings = edge.curve_handle().read([count](const Curve& curve) {
    std::optional<std::vector<Point3>> points;
    if (!std::holds_alternative<geometry::IntersectionCurve>(curve.kind)) return points;
    const std::vector<double> parameters = seam_sample_parameters(curve.parameter_range(), count);
    points.emplace(parameters.size());
    examined_points(curve, parameters, *points);
    return points;
  });
  return crossings ? std::move(*crossings) : sample_edge_points(edge, count);
}

namespace {

struct SampleMemoEntry {
  std::vector<std::byte> key;
  std::vector<Point3> points;
};

// What the memo may hold before it starts over: the samples of a few
// hundred thousand edges.
constexpr std::size_t kSampleMemoBudgetBytes = std::size_t{64} << 20;

// Split by the key's hash into shards, each behind a lock of its own and
// holding its share of the budget: the seams sample every edge of a result
// side by side, and behind one lock the threads took turns. An entry's
// points depend on its key alone, so which shard drops what changes no
// answer.
using SampleMemo = base::ShardedMemo<SampleMemoEntry>;

SampleMemo& sample_memo() {
  // Never destroyed: pool workers may outlive main.
  static SampleMemo* const memo = new SampleMemo(kSampleMemoBudgetBytes);
  return *memo;
}

bool same_bytes(const std::vector<std::byte>& a, std::span<const std::byte> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

std::vector<Point3> remembered_seam_points(const Edge& edge, std::size_t count) {
  thread_local IdentityBuffer key;
  key.clear();
  const bool crossing = edge.curve_handle().read([&](const Curve& curve) {
    if (std::holds_alternative<geometry::IntersectionCurve>(curve.kind)) return true;
    geometry::write_identity(curve, key);
    return false;
  });
  if (crossing) return sample_seam_points(edge, count);
  key.write_flag(edge.orientation());
  key.write_count(count);
  const std::uint64_t hash = key.digest();
  SampleMemo& memo = sample_memo();
  if (std::optional<std::vector<Point3>> remembered =
          memo.find(hash, [&](const SampleMemoEntry& e) -> std::optional<std::vector<Point3>> {
            if (same_bytes(e.key, key.bytes())) return e.points;
            return std::nullopt;
          }))
    return std::move(*remembered);
  std::vector<Point3> points = sample_edge_points(edge, count);
  const std::size_t bytes = key.bytes().size() + points.size() * sizeof(Point3) + sizeof(SampleMemoEntry);
  memo.keep(hash, SampleMemoEntry{{key.bytes().begin(), key.bytes().end()}, points}, bytes);
  return points;
}

SeamSampleMemoCounts seam_sample_memo_counts() {
  const base::ShardedMemoCounts counts = sample_memo().counts();
  return {counts.measured, counts.remembered};
}

void clear_seam_sample_memo() { sample_memo().clear(); }

UniqueEdges::UniqueEdges(std::span<const topology::Shell> shells) {
  std::unordered_set<topology::EdgeId> seen;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      face.for_each_walked_edge([&](const Edge& use) {
        if (seen.insert(use.id()).second) edges_.push_back(use.orientation() ? use : use.inverse());
      });
}

std::optional<Edge> UniqueEdges::next() {
  if (next_ >= edges_.size()) return std::nullopt;
  return edges_[next_++];
}

std::vector<Edge> UniqueEdges::collect() {
  std::vector<Edge> rest(edges_.begin() + static_cast<std::ptrdiff_t>(next_), edges_.end());
  next_ = edges_.size();
  return rest;
}

std::vector<std::optional<Curve>> exact_edge_curves(std::span<const Edge> edges, double tol,
                                                     const std::optional<CancelToken>& token,
                                                     std::span<const KnownCurvePoints> known) {
  const KnownCurvePoints none;
  return parallel_map(edges.size(), [&](std::size_t i) -> std::optional<Curve> {
    if (token && token->is_raised()) throw Cancelled{};
    const Edge& edge = edges[i];
    const Point3 p0 = edge.front().point();
    const Point3 p1 = edge.back().point();
    // Examined in place under the curve's lock (the vertex points are read
    // first: a lock is never taken while another is held), as the box's
    // samples are taken: a copy would duplicate both surfaces of every
    // intersection curve only to read them.
    return edge.curve_handle().read([&](const Curve& curve) {
      return exact_curve(curve, p0, p1, tol, i < known.size() ? known[i] : none);
    });
  });
}

}  // namespace vantorel::kernel::adapter
