// Intersection-curve evaluation: every point of an intersection curve runs
// two nearest-point searches and a joint Newton refinement on both surfaces,
// so edges between curved faces cost far more to sample than other curves.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace {

using namespace vantorel::kernel;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;

geometry::Surface cylinder(const Point3& origin, const Vector3& axis, const Vector3& radial,
                           double radius) {
  const geometry::Line<Point3> side{origin + radial * radius - axis * 3.0,
                                    origin + radial * radius + axis * 3.0};
  return geometry::RevolutedCurve{{geometry::Curve(side), {origin, axis}}, Matrix4::identity(),
                                  true};
}

// The unit cylinder about z and one of radius 0.6 about x, led by a circle
// of radius 0.63 in the plane x = 0.9 beside one of their two loops.
geometry::IntersectionCurve cylinder_pair() {
  const Matrix4 m = Matrix4::from_cols({0, 0.63, 0, 0}, {0, 0, 0.63, 0}, {1, 0, 0, 0},
                                       {0.9, 0, 0, 1});
  const geometry::NurbsCurve<Vector4> unit = geometry::unit_circle_arc(0.3, 1.2);
  std::vector<Vector4> points;
  for (const Vector4& h : unit.control_points()) points.push_back(m * h);
  return geometry::IntersectionCurve(cylinder({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0),
                                     cylinder({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.6),
                                     geometry::NurbsCurve<Vector4>(unit.knot_vec(), points));
}

void CylinderPairEvaluate1000(benchmark::State& state) {
  const geometry::IntersectionCurve curve = cylinder_pair();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const double t = 0.001 + 0.998 * static_cast<double>(i) / 999.0;
      benchmark::DoNotOptimize(curve.evaluate(t));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(CylinderPairEvaluate1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
