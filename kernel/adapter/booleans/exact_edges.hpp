#pragma once
// Exact curves for the edges a boolean leaves behind. Where two faces cross,
// the pipeline gives the new edge an intersection curve (a leader curve and
// the two surfaces, evaluated by nearest-point searches); many of those are
// really straight segments or circular arcs. exact_edge_curves finds them:
// per edge, a Line from the front to the back vertex point, a rational
// circular arc that starts at the front vertex point, or none (keep the
// curve). Every doubt gives none; only a raised token leaves by unwinding.
#include <optional>
#include <span>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Every edge of the shells once, at its first use: shells, faces and the
// wires as each face walks them, in order. Each edge is given in its own
// direction (flag set) and shares its vertex and curve handles.
class UniqueEdges {
 public:
  explicit UniqueEdges(std::span<const topology::Shell> shells);
  std::optional<topology::Edge> next();
  // The remaining edges, in order.
  std::vector<topology::Edge> collect();

 private:
  std::vector<topology::Edge> edges_;
  std::size_t next_ = 0;
};

// Points of an edge's curve that were evaluated already, at these
// parameters of the curve in its own direction (points[k] at parameters[k]).
struct KnownCurvePoints {
  std::span<const double> parameters;
  std::span<const core::Point3> points;
};

// One replacement per edge, element i for edge i, computed on the pool.
// Straightness and roundness are judged within `tol`; the curve ends must
// lie within 10 × tol of the vertices. known[i], where given, holds points
// of edge i's curve: a sample whose parameter is one of them bit for bit
// takes the known point instead of evaluating the curve again, which gives
// the same point (the evaluation depends on the curve and the parameter
// alone).
std::vector<std::optional<topology::Curve>> exact_edge_curves(
    std::span<const topology::Edge> edges, double tol, const std::optional<CancelToken>& token,
    std::span<const KnownCurvePoints> known = {});

}  // namespace vantorel::kernel::adapter
