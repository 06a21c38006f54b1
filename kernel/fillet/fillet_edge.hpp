#pragma once
// Vertices, shared edge curves and edges of the fillet engine's NURBS-form
// shell, with the measurements the engine takes on them.
//
// A vertex is a Point3 behind its own lock; an edge curve is a FilletCurve
// behind a lock, shared by every edge that uses it. Every operation holds a
// lock only while it copies a point or a curve, never while it evaluates,
// and never holds two locks at once. Handles compare by identity.
//
// An edge stores the vertex where its curve starts and the one where it
// ends; its orientation flag says whether the edge runs with the curve
// (true) or against it, so front() and back() are the oriented ends.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "kernel/fillet/fillet_curve.hpp"

namespace vantorel::kernel::fillet {

class FilletVertex {
 public:
  explicit FilletVertex(const Point3& point) : point_(point) {}
  Point3 point() const;
  void set_point(const Point3& point);

 private:
  mutable std::mutex mutex_;
  Point3 point_;
};
using VertexHandle = std::shared_ptr<FilletVertex>;
VertexHandle make_vertex(const Point3& point);

class LockedCurve {
 public:
  explicit LockedCurve(FilletCurve curve) : curve_(std::move(curve)) {}
  // A copy of the curve, taken under the lock.
  FilletCurve copy() const;
  // The copy, reversed (FilletCurve::inverse) when `orientation` is false.
  FilletCurve copy_oriented(bool orientation) const;
  void replace(FilletCurve curve);

 private:
  mutable std::mutex mutex_;
  FilletCurve curve_;
};
using SharedCurve = std::shared_ptr<LockedCurve>;
SharedCurve share_curve(FilletCurve curve);

class Edge {
 public:
  // Edge::new: the curve runs from `start` to `end`, orientation forward.
  // The same vertex at both ends stops the operation with
  // "Edge::new: front and back vertices must differ".
  static Edge make(VertexHandle start, VertexHandle end, SharedCurve curve);

  const VertexHandle& curve_start() const { return start_; }
  const VertexHandle& curve_end() const { return end_; }
  const SharedCurve& curve() const { return curve_; }
  bool orientation() const { return orientation_; }
  void set_orientation(bool orientation) { orientation_ = orientation; }
  // The oriented ends: where the edge begins and ends when walked.
  const VertexHandle& front() const { return orientation_ ? start_ : end_; }
  const VertexHandle& back() const { return orientation_ ? end_ : start_; }

  // Edge::cut: splits `curve` (a copy of this edge's curve, taken over) at t
  // into the part before t, from the curve's start vertex to `vertex`, and
  // the part after, from `vertex` to the curve's end vertex. Both keep this
  // edge's orientation; listed in the order the edge is walked (the part
  // after t first when the orientation is reversed). `vertex` equal to an
  // end of this edge stops as Edge::make does.
  std::array<Edge, 2> cut(const VertexHandle& vertex, FilletCurve curve, double t) const;

 private:
  Edge(VertexHandle start, VertexHandle end, SharedCurve curve)
      : start_(std::move(start)), end_(std::move(end)), curve_(std::move(curve)) {}

  VertexHandle start_, end_;
  SharedCurve curve_;
  bool orientation_ = true;
};

// The unit tangent at one end of an oriented edge curve, pointing into the
// edge: D/|D| at the start, −D/|D| at the end (NaN for a zero derivative).
Vector3 oriented_edge_end_tangent(const SharedCurve& curve, bool orientation, bool at_start);

// The cosine of the angle at which edge B continues edge A: A's unit tangent
// at its end against B's at its start, each curve oriented by its flag.
double edge_junction_tangent_cosine(const SharedCurve& a, bool a_orientation, const SharedCurve& b,
                                    bool b_orientation);

// The length of the polyline through n + 1 points evenly spaced in the
// curve's parameter range (0 for n = 0).
double curve_polyline_length(const SharedCurve& curve, std::size_t n);

// Whether the curve passes within squared distance `epsilon` (strictly) of
// both ends of `edge`, front first.
bool passes_near_edge_vertices(const FilletCurve& curve, double epsilon, const Edge& edge);

// Edge::cut at t only when t lies inside the curve's range by at least 1e-6
// at both ends ([first knot + 1e-6, last knot − 1e-6] for a rational curve,
// [1e-6, 0.999999] otherwise, ends included); nothing otherwise, and for a
// t that is not a number.
std::optional<std::array<Edge, 2>> cut_edge_inside(const Edge& edge, const VertexHandle& vertex,
                                                   double t);

}  // namespace vantorel::kernel::fillet
