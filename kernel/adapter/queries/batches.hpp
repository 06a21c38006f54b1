#pragma once
// Grouping bodies into batches of mutually separated bodies, which part
// regeneration then merges into one body each. The partition is greedy in
// input order: a body joins the first batch all of whose members it lies
// apart from. "Apart" is a separating-axis test on a cheap proxy of each
// body: the vertices of a coarse triangulation (chord tolerance c = 0.2 % of
// the body's diagonal d, at least 0.001), up to 64 distinct normals of its
// planar faces, its box, its centroid and a margin covering the chords (2c
// when a face is curved, else 1e-6 d). Two proxies are apart when their
// boxes, or their projections on one of the axes of either or on the line
// through their centroids, leave a gap wider than K = 2 (margin_a +
// margin_b); every comparison is strict and NaN never separates.
//
// A body without a usable proxy (not an exact solid, no box, a face that
// does not mesh, a point that is not finite) gets a batch of its own that
// nobody joins. When building the proxies stops or is cancelled, nothing is
// merged: every body gets a batch of its own.
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct SeparationProxy {
  std::vector<core::Point3> points;
  std::vector<core::Vector3> axes;
  BoundingBox bbox;
  double margin = 0.0;
  core::Point3 centroid;
};

// None for a body without a usable proxy (null `solid` included). Unwinds
// with Cancelled first thing when `token` is raised.
std::optional<SeparationProxy> separation_proxy(const topology::Solid* solid,
                                                const std::optional<CancelToken>& token);

bool proxies_separated(const SeparationProxy& a, const SeparationProxy& b);

// The batches in order of creation, each a list of ascending input
// positions; every position occurs in exactly one.
api::BodyGroups batch_operation(std::span<const ShapeHandle> bodies);

}  // namespace vantorel::kernel::adapter
