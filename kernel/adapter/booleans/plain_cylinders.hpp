#pragma once
// Plain cylinders among a boolean's operands: one shell whose curved faces
// all lie on one cylinder of axis line (o, n) and radius r, whose plane
// faces are two caps square to n at axial heights t0 < t1, and which is the
// whole round rod between them. The coaxial-cylinder and the touching-
// cylinder answers both read their operands so.
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The wall, base = o + t0·n and height = t1 − t0.
struct PlainCylinder {
  AnalyticForm wall;
  core::Point3 base;
  double height = 0.0;
};

// Whether some face of s lies on the cylinder (within e; `size` scales the
// forms' recognition).
bool has_face_on(const topology::Solid& s, const AnalyticForm& cylinder, double size, double e);

// The wall and caps of a one-shell body whose curved faces all lie on one
// cylinder and whose plane faces are two caps square to it; whether it is
// the whole rod between them is left to whole_rod.
std::optional<PlainCylinder> cylinder_shape(const topology::Solid& s, double size, double e);

// The whole round rod, not a sector or a tube of it: s measures π r² h
// within kCoaxialVolumeShare.
bool whole_rod(const topology::Solid& s, const PlainCylinder& t);

// cylinder_shape and whole_rod together.
std::optional<PlainCylinder> plain_cylinder(const topology::Solid& s, double size, double e);

// The exact solid a step's boolean answered; none for an error.
const topology::Solid* answered_solid(const KernelResult<api::ShapeHandle>& r);

}  // namespace vantorel::kernel::adapter
