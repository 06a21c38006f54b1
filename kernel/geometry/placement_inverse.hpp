#pragma once
// The inverse of a placement matrix, remembered per thread. Placed surfaces
// (spheres, tori, revolutions) map every query point into their own frame
// by the inverse of one matrix; a face's points come one after another, so
// the last few matrices of the thread and their inverses are kept and a
// matrix equal to one of them bit for bit gets the same inverse back without
// inverting it again.
#include <optional>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// m.inverse(), exactly.
std::optional<core::Matrix4> placement_inverse(const core::Matrix4& m);
// m.determinant(), exactly, remembered the same way.
double placement_determinant(const core::Matrix4& m);

}  // namespace vantorel::kernel::geometry
