#pragma once
// JSON forms of the geometry inside a body text: model curves, the
// parameter-plane curves of parameter curves, and surfaces (T-meshes
// included).
//
// Each value is an object with one member named by its kind:
//   Curve    Line [p, q] | BsplineCurve {knot_vec, control_points} |
//            NurbsCurve (Vector4 points) | ParameterCurve {curve, surface} |
//            IntersectionCurve {surface0, surface1, leader, boundary0,
//            boundary1} (an absent boundary written as null)
//   UvCurve  Line | Polyline [points] | Conic {Ellipse|Hyperbola|Parabola:
//            {entity {curve: null, range [t0, t1]}, transform, orientation}} |
//            BsplineCurve (Point2) | NurbsCurve (Vector3)
//   Surface  Plane {o, p, q} | BsplineSurface | NurbsSurface {knot_vecs,
//            control_points} | RevolutionSurface (also read as
//            RevolutedCurve) | TsplineSurface {points, connections} |
//            SphericalSurface | ToroidalSurface (placed: {entity,
//            transform, orientation})
// B-spline data is checked while reading (the geometry constructors'
// checks and sentences, and the bounds of imported B-splines: a degree below
// the direction's control-point count and at most the STEP reader's highest,
// at most its number of control points); every other value is taken as
// written. Writers
// throw NonFiniteNumber or WriteRefusal (body_json_values.hpp).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "kernel/adapter/bodies/body_json_values.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::bodies {

// The refusal of one direction of a B-spline read from a body text with
// `knots` knots over `points` control points (the constructors' own checks
// passed), or none.
std::optional<std::string> bspline_direction_refusal(std::size_t knots, std::size_t points);
// The refusal of a B-spline with more control points than the STEP reader
// takes, or none.
std::optional<std::string> control_count_refusal(std::size_t points);

void write_curve(base::json::Writer& w, const geometry::Curve& curve);
void write_uv_curve(base::json::Writer& w, const geometry::UvCurve& curve);
void write_surface(base::json::Writer& w, const geometry::Surface& surface);
void write_tspline(base::json::Writer& w, const geometry::TsplineSurface& surface);
// The payload of a TsplineSurface member (body_tspline_json.cpp).
void read_tspline(base::json::Deserializer& d, std::optional<geometry::TsplineSurface>& out);

// One value alone as text, and back (the writers' exceptions pass through).
std::string curve_text(const geometry::Curve& curve);
std::string uv_curve_text(const geometry::UvCurve& curve);
std::string surface_text(const geometry::Surface& surface);
base::Result<geometry::Curve, base::json::Error> curve_from_text(std::string_view text);
base::Result<geometry::UvCurve, base::json::Error> uv_curve_from_text(std::string_view text);
base::Result<geometry::Surface, base::json::Error> surface_from_text(std::string_view text);

}  // namespace vantorel::kernel::adapter::bodies

namespace vantorel::base::json {

template <>
struct Mapping<kernel::adapter::bodies::Slot<kernel::geometry::Curve>> {
  using S = kernel::adapter::bodies::Slot<kernel::geometry::Curve>;
  static void read(Deserializer& d, S& out);
  static void write(Writer& w, const S& s) { kernel::adapter::bodies::write_curve(w, *s.value); }
};

template <>
struct Mapping<kernel::adapter::bodies::Slot<kernel::geometry::UvCurve>> {
  using S = kernel::adapter::bodies::Slot<kernel::geometry::UvCurve>;
  static void read(Deserializer& d, S& out);
  static void write(Writer& w, const S& s) { kernel::adapter::bodies::write_uv_curve(w, *s.value); }
};

template <>
struct Mapping<kernel::adapter::bodies::Slot<kernel::geometry::Surface>> {
  using S = kernel::adapter::bodies::Slot<kernel::geometry::Surface>;
  static void read(Deserializer& d, S& out);
  static void write(Writer& w, const S& s) { kernel::adapter::bodies::write_surface(w, *s.value); }
};

namespace body_detail {

// Reads an externally tagged value: the kind's name (one of `names`, which
// stand for the kinds `kinds`), then fn(kind, access) reads the payload.
template <class Fn>
void read_tagged(Deserializer& d, std::string_view what, std::span<const std::string_view> names,
                 std::span<const std::size_t> kinds, Fn&& fn) {
  class V final : public Visitor {
   public:
    V(std::string_view what, std::span<const std::string_view> names, std::span<const std::size_t> kinds, Fn& fn)
        : what_(what), names_(names), kinds_(kinds), fn_(fn) {}
    std::string expecting() const override { return std::string(what_); }
    void visit_enum(EnumAccess& a) override {
      std::size_t k = 0;
      a.variant([&](Deserializer& id) {
        mapping_detail::VariantIdVisitor v(names_, kinds_, kinds_.empty() ? 0 : kinds_.back() + 1, k);
        id.identifier(v);
      });
      fn_(k, a);
    }

   private:
    std::string_view what_;
    std::span<const std::string_view> names_;
    std::span<const std::size_t> kinds_;
    Fn& fn_;
  } v(what, names, kinds, fn);
  d.enumeration(v);
}

// The B-spline payload as read, before the constructor's checks.
template <class P>
struct BsplineForm {
  kernel::adapter::bodies::KnotList knot_vec;
  std::vector<P> control_points;
};

}  // namespace body_detail

template <class P>
struct Mapping<body_detail::BsplineForm<P>> : RecordMapping<body_detail::BsplineForm<P>> {
  using F = body_detail::BsplineForm<P>;
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(
        Record<F>("BsplineCurve_").field("knot_vec", &F::knot_vec).field("control_points", &F::control_points));
    return r;
  }
};

template <kernel::core::PointType P>
struct Mapping<kernel::geometry::Line<P>> : RecordMapping<kernel::geometry::Line<P>> {
  using L = kernel::geometry::Line<P>;
  static const TupleRecord<L>& record() {
    static const TupleRecord<L> r = TupleRecord<L>("Line").element(&L::p0).element(&L::p1);
    return r;
  }
};

}  // namespace vantorel::base::json
