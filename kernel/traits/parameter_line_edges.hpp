#pragma once
// Straight segments of a model surface's (u, v) domain as edges: healing
// splits a closed face along new edges whose curves are parameter lines, and
// needs each one's polyline on the surface within a tolerance.
//
// A segment a → b is the curve s ↦ S(a + s·(b − a)) over s ∈ [0, 1]; it is
// divided adaptively (curve_division.hpp: hashed probe, depth 100, 65536
// splits), after the tolerance check ("tolerance must be no less than 1e-6").
//
// ParameterLineEdges walks boundary records two at a time: r0 → r1 becomes
// one edge {ParameterCurve(Line r0.uv → r1.uv, a copy of the surface), front
// r0's vertex, back r1's vertex}, and the segment's division points are
// appended to the caller's list. A last record without a partner ends the
// walk with the short-step flag set: the caller discards everything then.
// The vertex type is the caller's (a topology vertex handle in healing).
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::traits {

// The division of the segment a → b on the surface: parameters s from 0 to
// 1 and the surface points there.
Division<Point3> divide_surface_segment(const geometry::Surface& surface, const Point2& a,
                                        const Point2& b, double tol);

template <class Vertex>
struct BoundaryParameterPoint {
  Vertex vertex;
  Point2 uv;
};

template <class Vertex>
struct ParameterLineEdge {
  geometry::Curve curve;
  Vertex front;
  Vertex back;
};

// Holds references to the records, the surface and the point list: keep
// them alive while walking.
template <class Vertex>
class ParameterLineEdges {
 public:
  ParameterLineEdges(std::span<const BoundaryParameterPoint<Vertex>> records,
                     const geometry::Surface& surface, double tolerance,
                     std::vector<std::vector<Point3>>& divisions)
      : records_(records), surface_(&surface), tolerance_(tolerance), divisions_(&divisions) {}

  std::optional<ParameterLineEdge<Vertex>> next() {
    if (records_.empty()) return std::nullopt;
    const std::size_t taken = records_.size() < kStep ? records_.size() : kStep;
    const std::span<const BoundaryParameterPoint<Vertex>> pair = records_.first(taken);
    records_ = records_.subspan(taken);
    if (taken < kStep) {
      short_step_ = true;
      return std::nullopt;
    }
    const BoundaryParameterPoint<Vertex>& r0 = pair[0];
    const BoundaryParameterPoint<Vertex>& r1 = pair[1];
    geometry::Surface copy = *surface_;
    divisions_->push_back(divide_surface_segment(copy, r0.uv, r1.uv, tolerance_).points);
    return ParameterLineEdge<Vertex>{
        geometry::Curve(geometry::ParameterCurve(geometry::Line<Point2>{r0.uv, r1.uv}, std::move(copy))),
        r0.vertex, r1.vertex};
  }

  // A record was left without a partner.
  bool short_step() const { return short_step_; }

 private:
  static constexpr std::size_t kStep = 2;

  std::span<const BoundaryParameterPoint<Vertex>> records_;
  const geometry::Surface* surface_;
  double tolerance_;
  std::vector<std::vector<Point3>>* divisions_;
  bool short_step_ = false;
};

}  // namespace vantorel::kernel::traits
