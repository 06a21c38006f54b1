#pragma once
// Where a model curve lies in a surface's (u, v) domain: a polyline of (u, v)
// points from the curve's start to its end (the healing pass that splits
// closed faces asks for the traces of face boundaries).
//
// Exact answers come first: a straight (u, v) line (line_parameter_boundary,
// straight_pcurve_of_*), the stored (u, v) curve of a parameter curve of this
// very surface or of an intersection curve's matching boundary, a boundary
// row or column of a spline surface of the curve's own kind. Otherwise the
// curve is divided within `tol` into 3-D samples and each is projected with
// project_to_domain_nearest_first (domain_projection.hpp): first as a chain,
// every sample starting from its predecessor's (u, v), then, when the chain
// breaks, every sample on its own.
//
// A projected (u, v) may lie outside the surface's domain: when no search
// lands inside, the point projection answers its first out-of-domain
// result, and the plain answer cannot tell. project_curve_to_domain_report
// counts such points for callers that need to know.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/geometry/domain_projection.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// The (u, v) polyline, or nothing when no image is found (a parameter curve
// of another surface, a stored (u, v) curve that cannot be divided, a sample
// that cannot be projected even on its own). Empty only when a division
// yields no samples. Stops pass through unchanged: "tolerance must be no less
// than 1e-6" from the divisions (not for lines), "Parameter range is
// unbounded." for an open leader, the geometry errors of malformed splines.
// With MT_MODELING_DEBUG_PROJECTION set, every sampled projection writes one
// "[proj-chain] …" line to standard error, also when it fails.
std::optional<std::vector<Point2>> project_curve_to_domain(const Curve& curve,
                                                           const Surface& surface, double tol);

struct CurveDomainProjection {
  std::vector<Point2> points;
  // How many of `points` lie outside projection_domain(surface) (1e-6
  // tolerance, periods wrapped); 0 means the whole polyline is in the domain.
  std::size_t outside_domain = 0;
};

// project_curve_to_domain with the count of out-of-domain points.
std::optional<CurveDomainProjection> project_curve_to_domain_report(const Curve& curve,
                                                                    const Surface& surface,
                                                                    double tol);

// The (u, v) points of a parameter curve's plane curve from its start to its
// end (its surface is not consulted): a Line gives its two end points (any
// tolerance); the other kinds are divided within `tol` and a tolerance below
// 1e-6 stops with the division's text. Nothing for a polyline without points
// and for a conic whose placement cannot be divided.
std::optional<std::vector<Point2>> uv_polyline(const ParameterCurve& curve, double tol);

// The trace line of one sampled projection, with the calling thread's
// statistics, to standard error as one whole line (base::trace_line); nothing
// unless MT_MODELING_DEBUG_PROJECTION is set.
void write_projection_trace(std::size_t samples, std::optional<std::span<const Point2>> points,
                            const Surface& surface, const ProjectionDomain& domain);

}  // namespace vantorel::kernel::geometry
