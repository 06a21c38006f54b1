#pragma once
// The state every STEP geometry conversion reads, per thread:
//   s  the length scale: file length unit → millimetres (1.0 at start);
//   f  the plane-angle factor: file angle unit → radians, or none when the
//      file's unit is not known (none at start).
// The shell conversion installs both with a ConversionScaleScope around the
// conversion of one shell; the conversions only read them. Lengths are
// multiplied by s only when s ≠ 1 (a NaN scale counts as ≠ 1), so that a
// file in millimetres keeps its numbers bit for bit. Ratios, knots, weights
// and 2-D parameter points are never scaled when read.
//
// The curve and surface conversions call each other (swept curves, pcurve
// basis surfaces, surface curves); one NestingGuard per level, shared by
// both, stops a hostile file at kMaxStepNesting levels.
#include <cstdint>
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/io/convert/conversion_error.hpp"

namespace vantorel::kernel::io::convert {

double length_scale();
std::optional<double> plane_angle_factor();

// Installs (s, f) on this thread; the destructor restores what was there,
// also when the conversion unwinds.
class ConversionScaleScope {
 public:
  explicit ConversionScaleScope(double length_scale,
                                std::optional<double> plane_angle_factor = std::nullopt);
  ~ConversionScaleScope();
  ConversionScaleScope(const ConversionScaleScope&) = delete;
  ConversionScaleScope& operator=(const ConversionScaleScope&) = delete;

 private:
  double saved_scale_;
  std::optional<double> saved_factor_;
};

// True unless s is exactly 1.
bool lengths_scaled();
// v·s, or v itself when s is exactly 1.
double scaled_length(double v);
core::Point3 scaled_point(const core::Point3& p);
core::Vector3 scaled_vector(const core::Vector3& v);

// The factor that maps an angle of the file into radians for parameters of
// pcurves: f when the file's unit is known, else 1 (angles used as written).
double angle_parameter_factor();

// One level of nested curve/surface conversion on this thread.
class NestingGuard {
 public:
  NestingGuard();
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // More than kMaxStepNesting levels are open, this one included.
  bool too_deep() const;

 private:
  std::uint32_t depth_;
};

// "STEP geometry nests curves and surfaces more than 64 levels deep; the
// record is refused."
ConversionError nesting_too_deep_error();

}  // namespace vantorel::kernel::io::convert
