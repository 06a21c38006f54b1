#pragma once
// Crossings of surfaces that are linear extrusions of rational curves (the
// sides of swept cylinders and prisms), found on the curves alone.
//
// The point an intersection search asks for lies on both surfaces and in
// the plane through P with normal T. The general search solves for four
// surface parameters with two surface jets per Newton step; these forms
// solve for one or two curve parameters with curve evaluations only. Only
// surfaces whose own points agree with C(s) + λV to rounding take them, and
// only where the sweeps meet the other surface at a usable angle.
//
// A plane and an extrusion:
//   n, e   the plane's unit normal and offset: points X with n·X = e
//   C, V   the extrusion's curve and sweep vector: points C(s) + λV, λ ∈ [0, 1]
//   X(s)   C(s) + V·λ(s), λ(s) = (e − n·C(s)) / (n·V): the crossing over s
//   and the point solves g(s) = T·(X(s) − P) = 0.
//
// Two extrusions whose sweeps are not parallel:
//   C_A, V_A and C_B, V_B   the two curves and sweep vectors
//   W = V_A × V_B           the direction neither sweep moves along
//   The surfaces meet where C_A(s) + λV_A = C_B(r) + μV_B. Across W that is
//   the one equation W·(C_A(s) − C_B(r)) = 0, and then λ and μ follow from
//   the difference of the curve points; with T·(X − P) = 0 the point solves
//   two equations in (s, r).
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/analytic_surface.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::geometry {

class PlaneExtrusionCrossing {
 public:
  // The curve parameter of a neighbouring point and the crossing there,
  // as point_at gives it, with the crossing's derivative over s where a
  // search found it (zero for a scanned start).
  struct Seed {
    double s;
    core::Point3 point;
    core::Vector3 tangent{};
  };

  // The crossing of the two surfaces when one is a plane and the other a
  // rational extrusion whose sweep meets that plane; none otherwise.
  static std::optional<PlaneExtrusionCrossing> of(const Surface& surface0, const Surface& surface1);

  // The crossing point in the plane through p with normal t, with its
  // parameters on surface0 and surface1 as `of` received them (on the plane
  // side only where surface_parameters(): a spline recognised as flat gets
  // its corner frame's, not its own). `seed` is a neighbouring point's
  // (none: a scan of the curve starts) and becomes this point's. None when
  // Newton does not settle, leaves the curve's or the sweep's range, or ends
  // far from where it started: the caller's general search answers there.
  std::optional<IntersectionPoint> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                                  std::optional<Seed>& seed) const;

  // Two found crossings on either side of the one sought.
  struct Bracket {
    Seed before, after;
  };

  // point_in_plane from a start between the bracket's crossings: where the
  // cubic through them with their tangents meets the plane (from where their
  // chord does), which lies much nearer the root than a neighbour does and
  // so saves Newton steps. That start is trusted only where it cannot pick
  // another root than the neighbour's would: the plane between the two
  // crossings, the two close together on the curve (not across a closed
  // curve's seam), the point found within reach of them, and the plane well
  // across the curve there (a plane nearly along it crosses it twice close
  // together). Anywhere else, and when that search fails, point_in_plane
  // answers from `seed` as it would without the bracket.
  std::optional<IntersectionPoint> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                                  std::optional<Seed>& seed, const Bracket& bracket) const;

  // The crossing over curve parameter s (no range check).
  core::Point3 point_at(double s) const;

  // Whether the parameters given with a point are both surfaces' own: the
  // plane is stored as one, not recognised in a flat spline.
  bool surface_parameters() const { return plain_plane_; }

 private:
  PlaneExtrusionCrossing(Plane plane, bool plain_plane, Extrusion extrusion, bool plane_first,
                         core::Vector3 normal, double offset);

  double sweep_fraction(const core::Point3& c) const;
  // The plane's parameters (u, v) of a point x on it: x = o + u(p − o) +
  // v(q − o), solved with the frame's Gram matrix.
  core::Point2 plane_parameters(const core::Point3& x) const;
  // The curve parameter of the crossing nearest p, from the scan.
  double start(const core::Point3& p) const;
  // The curve parameters a bracketed start's answer must lie in.
  struct Reach {
    double low, high;
  };
  // Newton from curve parameter s, a neighbour's (`from`, whose point and
  // tangent the first step takes) when given; `reach`, when given, also asks
  // the answer to lie within it with the plane well across the curve.
  std::optional<IntersectionPoint> search(const core::Point3& p, const core::Vector3& t, double s,
                                          const Seed* from, const Reach* reach,
                                          std::optional<Seed>& seed) const;

  // The crossing at evenly spaced curve parameters, where an unseeded
  // search starts: made once, read by every point.
  struct Scan {
    std::vector<double> parameters;
    std::vector<core::Point3> points;
  };

  Plane plane_;
  bool plain_plane_;  // the plane is stored as a plane
  Extrusion extrusion_;
  bool plane_first_;  // the plane is surface0
  core::Vector3 normal_;
  double offset_;
  double normal_sweep_;  // n·V
  double s0_, s1_;       // the curve's range
  Scan scan_;
  // The plane's edge vectors a = p − o, b = q − o, their Gram matrix and its
  // determinant: the same for every point the plane's parameters are asked
  // of, so formed once.
  struct Frame {
    core::Vector3 a, b;
    double aa = 0.0, ab = 0.0, bb = 0.0, det = 0.0;
  };
  Frame frame_;
};

class ExtrusionPairCrossing {
 public:
  // The curve parameters of a neighbouring point and the crossing there,
  // as the search makes it from them.
  struct Seed {
    double s, r;
    core::Point3 point;
    // The crossing's direction over (s, r) where a search found it and the
    // point's derivative along that direction (zero for a scanned start).
    double ds = 0.0, dr = 0.0;
    core::Vector3 tangent{};
  };

  // The crossing of the two surfaces when both are rational extrusions whose
  // sweeps meet at a usable angle; none otherwise.
  static std::optional<ExtrusionPairCrossing> of(const Surface& surface0, const Surface& surface1);

  // The crossing point in the plane through p with normal t, with its
  // parameters on both surfaces. `seed` holds a neighbouring point's (none:
  // scans of both curves start) and becomes this point's. None when Newton
  // does not settle, leaves a curve's or a sweep's range, or ends far from
  // where it started: the caller's general search answers there.
  std::optional<IntersectionPoint> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                                  std::optional<Seed>& seed) const;

  // Two found crossings on either side of the one sought.
  struct Bracket {
    Seed before, after;
  };

  // point_in_plane from both curve parameters interpolated to where the
  // cubic through the bracket's crossings with their tangents meets the
  // plane (over the parameter that moves more across the bracket, the other
  // following its own cubic; from the chord's where a crossing has no
  // tangent), trusted as
  // PlaneExtrusionCrossing's bracketed start is: the plane between the two,
  // both pairs of parameters close together on their curves, the answer
  // within reach of them on both, and the plane well across the crossing's
  // tangent there. Anywhere else, and when that search fails, point_in_plane
  // answers from `seed` as it would without the bracket.
  std::optional<IntersectionPoint> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                                  std::optional<Seed>& seed, const Bracket& bracket) const;

  // The crossing over curve parameters s of the first extrusion and r of
  // the second: the first sweep's point that agrees with the second's
  // across both sweep directions (no range check).
  core::Point3 point_at(double s, double r) const;

 private:
  // One extrusion with its curve at evenly spaced parameters, where an
  // unseeded search starts.
  struct Side {
    Extrusion extrusion;
    std::vector<double> parameters;
    std::vector<core::Point3> points;
    explicit Side(Extrusion e);
    // The curve parameter whose sweep line passes nearest to p, from the
    // scan.
    double start(const core::Point3& p) const;
  };

  ExtrusionPairCrossing(Extrusion a, Extrusion b);

  // The curve parameters a bracketed start's answer must lie in.
  struct Reach {
    double low_s, high_s, low_r, high_r;
  };
  // Newton from (s, r), whose crossing is `start_point` when known (else the
  // first step's); `reach`, when given, also asks the answer to lie within
  // it with the plane well across the crossing.
  std::optional<IntersectionPoint> search(const core::Point3& p, const core::Vector3& t, double s, double r,
                                          const core::Point3* start_point, const Reach* reach,
                                          std::optional<Seed>& seed) const;

  Side a_, b_;
  core::Vector3 w_;  // V_A × V_B
  double w2_;        // |W|²
};

}  // namespace vantorel::kernel::geometry
