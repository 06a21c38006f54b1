#pragma once
// Sketch-profile loops drawn from a fuzz input's numbers, shared by the loops
// that feed profiles to the kernel: a circle or a path of one to six lines,
// arcs and cubic pieces, every coordinate straight from the input.
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::fuzz {

// Reads the input's numbers one after the other, 0 when they run out.
struct Numbers {
  std::vector<double> values;
  std::size_t at = 0;
  double next() { return at < values.size() ? values[at++] : 0.0; }
  std::size_t choice(std::size_t n) {
    const double v = std::abs(next());
    return std::isfinite(v) ? static_cast<std::size_t>(std::fmod(v, static_cast<double>(n))) : 0;
  }
  kernel::core::Point2 point() {
    const double x = next();
    return {x, next()};
  }
  kernel::core::Point3 point3() {
    const double x = next(), y = next();
    return {x, y, next()};
  }
  kernel::core::Vector3 vector() {
    const double x = next(), y = next();
    return {x, y, next()};
  }
};

inline kernel::api::skin::ProfileLoop profile_loop(Numbers& in) {
  using namespace kernel::api::skin;
  using kernel::core::Point2;
  if (in.choice(3) == 0) {
    const Point2 c = in.point();
    return CircleLoop{c, in.next()};
  }
  PathLoop path;
  path.start = in.point();
  const std::size_t n = 1 + in.choice(6);
  for (std::size_t i = 0; i < n; ++i) {
    switch (in.choice(3)) {
      case 0: path.segments.push_back(LineTo{in.point()}); break;
      case 1: {
        const Point2 through = in.point();
        path.segments.push_back(ArcTo{through, in.point()});
        break;
      }
      default: {
        const Point2 c1 = in.point(), c2 = in.point();
        path.segments.push_back(CubicTo{c1, c2, in.point()});
      }
    }
  }
  return path;
}

}  // namespace vantorel::fuzz
