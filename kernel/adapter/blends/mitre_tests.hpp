#pragma once
// The tests of the inline corner rules: whether two blends can be cut off
// by one plane (their cross-sections carried along their directions onto it
// coincide and end where the neighbouring geometry says), and whether a
// fillet can run out on a face (its boundary arc there, between two angles,
// bends into the face's corner). Answers only accept or refuse a rule.
#include <cstdint>
#include <optional>
#include <span>

#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"

namespace vantorel::kernel::adapter::blend {

// Each point moved along n onto the plane through x with normal m; none
// when n runs along the plane (|m·n| < 1e-9).
std::optional<SectionPolygon> project_polygon(const SectionPolygon& profile, const Vector3& n,
                                              const Point3& x, const Vector3& m);

// Every pair (A_k, B_k), or (A_k, B_4−k) when reversed, within 100·tol.
bool polygons_coincide(double tol, const SectionPolygon& a, const SectionPolygon& b, bool reversed);

// The front profile of P carried onto the bisector plane through V (normal
// in S's plane) in which the two blends' carried profiles coincide within
// 100·tol; none when S is not planar or no candidate plane fits.
std::optional<SectionPolygon> mitre_polygon(const BlendContext& context, const EdgeBlend& p,
                                            const EdgeBlend& q, std::uint64_t s, const Point3& v);

// The profile's end on S (P_0 for side 0, P_4 for side 1) at the meeting of
// the contact lines, its other end at the middle of H_P and H_Q.
bool mitre_polygon_ends_ok(int side, const std::optional<Point3>& meeting, double tol,
                           const Point3& hp, const Point3& hq, const SectionPolygon& profile);

// The fillet's cross-section arc carried along its direction onto the plane
// through x with normal m; none when the direction runs (nearly) along it.
struct CarriedArc {
  Point3 centre;
  Vector3 u;
  Vector3 v;
};
std::optional<CarriedArc> section_arc_on_plane(const Vector3& m, const Point3& x, double size,
                                               const EdgeBlend& blend);

// The fillet SharpEdge test over the bisector directions, in order.
bool planar_mitre_ok(std::span<const Vector3> bisectors, const Vector3& n_s, const EdgeBlend& p,
                     const EdgeBlend& q, int side_p, int side_q, double size, const Point3& k,
                     const Point3& hp, const Point3& hq, double tol);

// P's fillet boundary on the plane (o, n) from angle θ0 at A to θ1 at B,
// bending into the face corner at V spanned by b and c; none otherwise.
std::optional<geometry::Curve> run_out_arc(const EdgeBlend& p, double size, double tol,
                                           const Point3& o, const Vector3& n, double theta0,
                                           double theta1, const Point3& a, const Point3& b_point,
                                           const Point3& v, const Vector3& b, const Vector3& c);

}  // namespace vantorel::kernel::adapter::blend
