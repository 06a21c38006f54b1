#pragma once
// One four-sided patch of a vertex blend. Each side is a PatchBoundary:
// position(s), tangent(s) = d position/ds and cross(s), the unit direction
// in which the patch leaves that side (into the patch), s in [0, 1].
//
// The sides B0 … B3 are given in loop order, each running with the loop:
//   S(u, 0) = B0(u)   S(1, v) = B1(v)   S(u, 1) = B2(1 − u)   S(0, v) = B3(1 − v)
// The patch is a bicubically blended Coons patch whose cross-boundary
// derivatives follow the sides' cross directions (ribbons scaled from the
// tangent lengths of the crossing sides), sampled on a 17 × 17 grid and
// interpolated by a cubic B-spline surface. The twist at each corner is the
// mean of the one-sided estimates of the two ribbons that meet there.
#include <array>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::blend {

// How a hole side is left: kFixed along `vector` (normalised) everywhere;
// kNormal along t × vector at each point, t the side's running tangent.
enum class CrossRuleKind { kFixed, kNormal };
struct CrossRule {
  CrossRuleKind kind = CrossRuleKind::kFixed;
  Vector3 vector;
};

// The rule applied to a tangent (kNormal: left unchanged below 1e-300).
Vector3 cross_direction(const CrossRule& rule, const Vector3& tangent);

struct PatchBoundary {
  std::function<Point3(double)> position;
  std::function<Vector3(double)> tangent;
  std::function<Vector3(double)> cross;
};

// The oriented edge over its own parameter range mapped to [0, 1], each
// function holding its own copy of the curve.
PatchBoundary edge_boundary(const Edge& edge, const CrossRule& rule);
// A curve over [0, 1] whose cross direction blends from a (s = 0) to b
// (s = 1); reversed runs it backwards.
PatchBoundary spoke_boundary(const geometry::Curve& spoke, const Vector3& a, const Vector3& b,
                             bool reversed);
// position(1 − s), −tangent(1 − s), cross(1 − s).
PatchBoundary reverse_boundary(PatchBoundary boundary);

// The cubic 17 × 17 B-spline patch, or "the corner patch folds over (blend
// size too large for this corner)", or the interpolation's own failure.
base::Result<geometry::Surface, std::string> corner_patch_surface(PatchBoundary b0,
                                                                  PatchBoundary b1,
                                                                  PatchBoundary b2,
                                                                  PatchBoundary b3);

// ---- building blocks of the patch

// 65 samples of sign·cross at s = i/64, read back linearly (s clamped).
struct DirectionTable {
  std::array<Vector3, 65> samples;
  static DirectionTable sample(const std::function<Vector3(double)>& cross, double sign);
  Vector3 at(double s) const;
};

// dS across one side: the table's directions bent so that the ends meet the
// crossing sides' unit tangents, scaled linearly between their lengths.
struct CrossDerivativeRibbon {
  DirectionTable table;
  Vector3 t_a;
  Vector3 c0;
  Vector3 t_b;
  Vector3 c1;
  double m_a = 0.0;
  double m_b = 0.0;
  static CrossDerivativeRibbon make(DirectionTable table, const Vector3& start_tangent,
                                    const Vector3& end_tangent);
  Vector3 at(double s) const;
};

}  // namespace vantorel::kernel::adapter::blend
