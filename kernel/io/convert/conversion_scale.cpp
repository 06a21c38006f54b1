/*
 * Holds the length scale, plane-angle factor and nesting depth that conversions on the current
 * thread read. Scope and guard objects set them on construction and undo it on destruction, so
 * they must end in reverse order of creation.
 */
#include "kernel/io/convert/conversion_scale.hpp"

#include <string>

namespace vantorel::kernel::io::convert {
namespace {

// Being per thread, a scale set on one thread is not seen by work on another, which starts at 1.
thread_local double t_length_scale = 1.0;
thread_local std::optional<double> t_plane_angle_factor;
thread_local std::uint32_t t_nesting_depth = 0;

}  // namespace

double length_scale() { return t_length_scale; }
std::optional<double> plane_angle_factor() { return t_plane_angle_factor; }

ConversionScaleScope::ConversionScaleScope(double length_scale,
                                           std::optional<double> plane_angle_factor)
    : saved_scale_(t_length_scale), saved_factor_(t_plane_angle_factor) {
  t_length_scale = length_scale;
  t_plane_angle_factor = plane_angle_factor;
}

ConversionScaleScope::~ConversionScaleScope() {
  t_length_scale = saved_scale_;
  t_plane_angle_factor = saved_factor_;
}

// At exactly 1 the helpers below return their input untouched.
bool lengths_scaled() { return !(t_length_scale == 1.0); }

double scaled_length(double v) { return lengths_scaled() ? v * t_length_scale : v; }

core::Point3 scaled_point(const core::Point3& p) {
  if (!lengths_scaled()) return p;
  const double s = t_length_scale;
  return core::Point3(p.x * s, p.y * s, p.z * s);
}

core::Vector3 scaled_vector(const core::Vector3& v) {
  if (!lengths_scaled()) return v;
  return v * t_length_scale;
}

double angle_parameter_factor() { return t_plane_angle_factor.value_or(1.0); }

// Each guard remembers its own depth, the outermost being 1, so exactly kMaxStepNesting levels are
// accepted. The destructor counts down even for a guard that was too deep.
NestingGuard::NestingGuard() : depth_(++t_nesting_depth) {}
NestingGuard::~NestingGuard() { --t_nesting_depth; }
bool NestingGuard::too_deep() const { return depth_ > kMaxStepNesting; }

ConversionError nesting_too_deep_error() {
  return message_error("STEP geometry nests curves and surfaces more than " +
                       std::to_string(kMaxStepNesting) + " levels deep; the record is refused.");
}

}  // namespace vantorel::kernel::io::convert
