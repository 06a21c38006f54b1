/*
 * Walks along an edge and records, at each station, how the adjacent faces lie there. Each
 * distinct face gets a track whose last foot point and distance steer the search at the next
 * station, so stations must be visited in order. At a station the feet are located first, then
 * drawn together if there are two faces, and then turned into sides with normal and cross
 * curvature. Whatever cannot be evaluated is left out, so callers must allow for missing stations
 * and sides.
 */
#include "kernel/adapter/queries/edge_continuity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/curvature_combs.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/panic.hpp"

namespace vantorel::kernel::adapter {

using api::EdgeSamples;
using api::EdgeSide;
using api::EdgeStation;
using core::Point2;
using core::Point3;
using core::Vector3;

namespace {

// Marks a curvature or distance that could not be determined.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distance from the origin; the tolerances below grow with it, as rounding errors in coordinates
// do.
double norm_of(const Point3& p) { return core::magnitude(p - Point3(0, 0, 0)); }

// The normal curvature of the surface in the direction normal × tangent.
double cross_curvature(const SurfaceDifferential& d, const Vector3& tangent) {
  Vector3 dir = core::cross(d.normal, tangent);
  if (core::magnitude2(dir) <= kNoCrossSine2) return kNaN;
  dir = dir / core::magnitude(dir);
  // alpha and beta solve e·alpha + f·beta = x and f·alpha + g·beta = y, which writes dir in terms
  // of su and sv. With e = 4, f = 0, g = 1, x = 2, y = 0, alpha is 0.5 and first is 1; l = 2 and m
  // = n = 0 then give k = 0.5.
  const double x = core::dot(dir, d.su), y = core::dot(dir, d.sv);
  const double det = d.e * d.g - d.f * d.f;
  const double alpha = (d.g * x - d.f * y) / det, beta = (d.e * y - d.f * x) / det;
  const double first = d.e * alpha * alpha + 2 * d.f * alpha * beta + d.g * beta * beta;
  const double second = d.l * alpha * alpha + 2 * d.m * alpha * beta + d.n * beta * beta;
  const double k = second / first;
  // Checked after the divisions: a zero divisor yields an infinity or NaN in floating point, and
  // these conditions turn it into kNaN.
  if (det > 0 && d.sin_angle >= kDegenerateFrameSine && first > 0 && std::isfinite(k)) return k;
  return kNaN;
}

// Both parameter copies of a seam point, or the point twice.
std::array<Point2, 2> seam_candidates(const SampledFace& face, Point2 uv, const Point3& station) {
  const std::optional<UvBox> d = usable_domain(face.surface);
  if (!d) return {uv, uv};
  const geometry::Surface& s = face.surface;
  const double sigma = (1.0 + norm_of(station)) * kRelativeLength;
  const double du = kSeamNearShare * std::abs(d->u_max - d->u_min);
  const double dv = kSeamNearShare * std::abs(d->v_max - d->v_min);
  // Being near a bound is not enough: the surface must also close up, with both bounds giving the
  // same point within sigma. The results are snapped onto the bounds. u is tried before v.
  if ((std::abs(uv.x - d->u_min) < du || std::abs(uv.x - d->u_max) < du) &&
      core::distance(s.evaluate(d->u_min, uv.y), s.evaluate(d->u_max, uv.y)) <= sigma)
    return {Point2(d->u_min, uv.y), Point2(d->u_max, uv.y)};
  if ((std::abs(uv.y - d->v_min) < dv || std::abs(uv.y - d->v_max) < dv) &&
      core::distance(s.evaluate(uv.x, d->v_min), s.evaluate(uv.x, d->v_max)) <= sigma)
    return {Point2(uv.x, d->v_min), Point2(uv.x, d->v_max)};
  return {uv, uv};
}

// Alternating projections that draw the foot points on faces a and b
// together; the distances of the first foot points are kept as they were.
void refine(const SampledFace& a, const SampledFace& b, Point2& uv_a, Point2& uv_b,
            const Point3& station) {
  const double gap = core::distance(a.surface.evaluate(uv_a.x, uv_a.y), b.surface.evaluate(uv_b.x, uv_b.y));
  const double scale = 1.0 + norm_of(station);
  // Written as a negation so that a NaN gap also returns here.
  if (!(gap > scale * kFineRelative)) return;
  for (int round = 0; round < 3; ++round) {
    const Point3 q0 = a.surface.evaluate(uv_a.x, uv_a.y);
    const Point3 q1 = b.surface.evaluate(uv_b.x, uv_b.y);
    const double d = std::max(core::distance(q0, q1), double{kFineLength});
    const std::optional<Point2> next_b = locate_point_on_sampled_face(b, q0, uv_b, d);
    if (!next_b) return;
    const Point3 q1n = b.surface.evaluate(next_b->x, next_b->y);
    const double dn = std::max(core::distance(q0, q1n), double{kFineLength});
    const std::optional<Point2> next_a = locate_point_on_sampled_face(a, q1n, uv_a, dn);
    if (!next_a) return;
    const Point3 q0n = a.surface.evaluate(next_a->x, next_a->y);
    // Limits drift along the faces: with a gap of 0.001, a foot more than about 0.004 from the
    // station ends the refinement. Both parameters are assigned after this check, so the caller
    // keeps the last accepted pair.
    const double reach = 4.0 * gap + kFineLength;
    if (core::distance(q0n, station) > reach || core::distance(q1n, station) > reach) return;
    uv_a = *next_a;
    uv_b = *next_b;
    if (core::distance(q0, q0n) <= scale * kRoundingShare) return;
  }
}

// What one face carries from station to station: the last foot as the start of the next search and
// its distance as the measure for the next tolerance.
struct FaceTrack {
  std::uint32_t index;
  const SampledFace* face;
  double base_tolerance;
  std::optional<Point2> hint;
  std::optional<double> previous;
};

}  // namespace

EdgeSamples sample_edge_continuity(std::uint32_t edge_index, const SampledBody& body,
                                   std::uint64_t samples_per_edge) {
  const EdgeFaceIncidence& inc = body.incidence;
  if (edge_index >= inc.edges.size() || edge_index >= inc.edge_faces.size())
    panic("edge index " + std::to_string(edge_index) + " out of range");
  const topology::Edge& edge = inc.edges[edge_index];
  const geometry::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  EdgeSamples out;
  out.edge_index = edge_index;
  // The length is a sum of chords, so it is approximate for a curved edge. It is taken before the
  // face count is tested, so border edges have a length too.
  const std::vector<Point3> polyline = sample_edge_points(edge, 32);
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
    out.length += core::distance(polyline[i], polyline[i + 1]);
  out.faces = inc.edge_faces[edge_index];
  if (out.faces.size() != 2) return out;

  std::vector<std::uint32_t> distinct{out.faces[0]};
  if (out.faces[1] != out.faces[0]) distinct.push_back(out.faces[1]);
  // A seam lists one face twice; it gets a single track, and its two sides come from the two
  // parameter copies.
  const bool seam = distinct.size() == 1;
  std::vector<FaceTrack> tracks;
  for (const std::uint32_t f : distinct) {
    if (f >= body.faces.size() || !body.faces[f]) {
      out.message = "an adjacent face could not be evaluated";
      return out;
    }
    const SampledFace& face = *body.faces[f];
    double r = 0.0;
    for (const Point3& p : face.points) r = std::fmax(r, norm_of(p));
    tracks.push_back(
        {f, &face, face.points.empty() ? kTrackTolerance : (1.0 + r) * kTrackTolerance, {}, {}});
  }

  // At least 2, which also keeps the divisor n − 1 from being zero. For n = 3 the fractions are
  // 0.01, 0.5 and 0.99.
  const std::uint64_t n = std::max<std::uint64_t>(samples_per_edge, 2);
  for (std::uint64_t i = 0; i < n; ++i) {
    EdgeStation station;
    station.fraction = 0.01 + 0.98 * static_cast<double>(i) / static_cast<double>(n - 1);
    const double t = t0 + (t1 - t0) * station.fraction;
    const std::optional<CurveDifferential> d =
        curve_differential_at(curve, t, std::min(t0, t1), std::max(t0, t1));
    if (!d) continue;
    station.point = d->point;
    // Unit length matters: cross_curvature compares the squared length of normal × tangent with a
    // squared sine.
    station.tangent = d->d1 / core::magnitude(d->d1);

    std::vector<std::optional<Point2>> feet(tracks.size());
    std::vector<double> distances(tracks.size(), kNaN);
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      FaceTrack& track = tracks[k];
      // Starts at kFineLength and follows the last distance: after 0.001 the tolerance is 0.002 +
      // kFineLength, capped by base_tolerance but not below kFineLength. A failed search leaves
      // NaN in previous, which resets it.
      const double tolerance =
          !track.previous || !std::isfinite(*track.previous)
              ? kFineLength
              : std::max(std::min(track.base_tolerance, 2.0 * *track.previous + kFineLength),
                         double{kFineLength});
      feet[k] = locate_point_on_sampled_face(*track.face, station.point, track.hint, tolerance);
      if (feet[k])
        distances[k] = core::distance(station.point, track.face->surface.evaluate(feet[k]->x, feet[k]->y));
      track.previous = distances[k];
    }
    if (tracks.size() == 2 && feet[0] && feet[1])
      refine(*tracks[0].face, *tracks[1].face, *feet[0], *feet[1], station.point);

    for (std::size_t k = 0; k < tracks.size(); ++k) {
      if (!feet[k]) continue;
      FaceTrack& track = tracks[k];
      track.hint = feet[k];
      const std::array<Point2, 2> candidates =
          seam ? seam_candidates(*track.face, *feet[k], station.point)
               : std::array<Point2, 2>{*feet[k], *feet[k]};
      const std::size_t count = seam ? 2 : 1;
      for (std::size_t c = 0; c < count; ++c) {
        const std::optional<SurfaceDifferential> diff =
            surface_differential_at(*track.face, candidates[c].x, candidates[c].y);
        if (!diff) continue;
        station.sides.push_back({diff->point, diff->normal, cross_curvature(*diff, station.tangent),
                                 distances[k], track.index});
      }
    }
    // Stored even when a side is missing, so sides may hold fewer than two entries.
    out.stations.push_back(std::move(station));
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
