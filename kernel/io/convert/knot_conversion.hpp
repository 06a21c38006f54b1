#pragma once
// The small routines every STEP B-spline conversion builds on: knot vectors
// for the STEP knot forms, control points and nets read from CARTESIAN_POINT
// records, homogeneous points from weights, and the map of a parameter-space
// curve by a 3×3 matrix.
//
// n is the number of control points of a direction, d its degree:
//   uniform        −d, −d + 1, …, n                    (n + d + 1 values)
//   quasi-uniform  d + 1 zeros, 1 … n − d − 1, d + 1 copies of n − d
//   Bézier         d + 1 zeros, d + 1 ones (KnotVec::bezier_knots)
//   with knots     each value repeated by its multiplicity
// Counts and degrees come from a file, so they are checked against
// kMaxStepDegree and kMaxStepControlPoints before anything is allocated.
// 3-D control points are multiplied by the length scale; 2-D points, knots
// and weights never.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/placement.hpp"

namespace vantorel::kernel::io::convert {

using PointRecords = std::vector<entities::Box<entities::CartesianPoint>>;
using PointRecordGrid = std::vector<PointRecords>;

// The degree as a count: refused when negative or above kMaxStepDegree.
ConversionResult<std::size_t> checked_degree(std::int64_t degree);
// Refused above kMaxStepControlPoints.
ConversionResult<std::size_t> checked_control_count(std::size_t count);

geometry::KnotVec step_uniform_knots(std::size_t n, std::size_t d);
// n = d: "The scalar 0 is not positive."; n < d: refused (no such vector).
ConversionResult<geometry::KnotVec> step_quasi_uniform_knots(std::size_t n, std::size_t d);
// The with-knots form: a negative multiplicity, or multiplicities adding up to
// more than a file's curve can use, are refused before the expansion;
// decreasing or non-finite values give NotSortedVector.
ConversionResult<geometry::KnotVec> knots_from_step(const std::vector<double>& values,
                                                    const std::vector<std::int64_t>& multiplicities);

// A range above 0 and at most 1e-6 becomes [0, 1] ((k − first)/range);
// every other vector is returned as it is.
geometry::KnotVec rescale_tiny_range(geometry::KnotVec knots);

std::vector<core::Point3> scaled_points_from_step(const PointRecords& records);
std::vector<std::vector<core::Point3>> scaled_point_grid_from_step(const PointRecordGrid& rows);
std::vector<core::Point2> uv_points_from_step(const PointRecords& records);

// (x·w, y·w, z·w, w) over the shorter of the two lists.
std::vector<core::Vector4> weighted_control_points(const std::vector<core::Point3>& points,
                                                   const std::vector<double>& weights);
// (x·w, y·w, w) over the shorter of the two lists.
std::vector<core::Vector3> weighted_uv_points(const std::vector<core::Point2>& points,
                                              const std::vector<double>& weights);
// Rows paired in order; a pair of different lengths is DifferentLength.
geometry::GeometryResult<std::vector<std::vector<core::Vector4>>> weighted_control_grid(
    const std::vector<std::vector<core::Point3>>& rows,
    const std::vector<std::vector<double>>& weights);

// The curve mapped by M: points by the affine map (m00·x + m01·y + m02,
// m10·x + m11·y + m12), homogeneous points and a conic's placement by the
// full product; ranges, knots and flags stay.
geometry::UvCurve transformed(const geometry::UvCurve& curve, const core::Matrix3& m);

}  // namespace vantorel::kernel::io::convert
