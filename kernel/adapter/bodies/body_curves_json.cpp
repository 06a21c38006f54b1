/*
 * Reads and writes the JSON form of curves in space and of curves in a surface's parameter plane,
 * each as an object whose single member names the kind. Reading first fills plain form structs and
 * then builds the geometry from them, so B-spline data is checked before a curve is handed out.
 * Writing picks the member name from the type held in the curve's variant. An intersection curve
 * contains surfaces and another curve, so both directions can call themselves. The text functions
 * at the end wrap these paths for whole strings.
 */
#include <array>
#include <utility>

#include "kernel/adapter/bodies/body_geometry_json.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/io/imported/step_conversion.hpp"

namespace vantorel::base::json {

namespace geo = kernel::geometry;
namespace core = kernel::core;
using kernel::adapter::bodies::Slot;
using kernel::adapter::bodies::write_number;

namespace body_detail {

// The parameter curve as read (curve on a surface).
struct ParameterCurveForm {
  // Both slots are empty until the record has been read. take() dereferences them unchecked, so it
  // may only follow a completed read.
  Slot<geo::UvCurve> curve;
  Slot<geo::Surface> surface;

  // Callable only on an expiring form, because it moves the curve and the surface out and leaves
  // the form spent.
  geo::ParameterCurve take() && { return geo::ParameterCurve(std::move(*curve.value), std::move(*surface.value)); }
};

// The leader is a slot for a whole curve, so reading this form can lead back into the curve reader
// for another level.
struct SurfaceCurveForm {
  Slot<geo::Surface> surface0;
  Slot<geo::Surface> surface1;
  Slot<geo::Curve> leader;
  // An absent boundary is written as null, so the member is still present in the text.
  std::optional<ParameterCurveForm> boundary0;
  std::optional<ParameterCurveForm> boundary1;
};

// A unit conic on its range, as read: the conic itself carries no data.
struct TrimmedForm {
  // Holds nothing, because the kind of conic is given by the tag around the form; the writer puts
  // null here.
  Unit curve;
  std::pair<double, double> range{0.0, 0.0};
};

struct ConicForm {
  TrimmedForm entity;
  core::Matrix3 transform;
  bool orientation = true;
};

template <class P>
geo::BsplineCurve<P> checked_bspline(BsplineForm<P>&& form) {
  auto knots = geo::KnotVec::try_from_vec(std::move(form.knot_vec.knots));
  // The lines after each check use the value without testing it again, so they rely on refuse not
  // returning.
  if (!knots) refuse(geo::to_string(knots.error()));
  auto curve = geo::BsplineCurve<P>::try_new(std::move(knots).value(), std::move(form.control_points));
  if (!curve) refuse(geo::to_string(curve.error()));
  // This check must come after the curve was constructed: it subtracts the number of points from
  // the number of knots in unsigned arithmetic. With 3 knots and 4 points the difference would
  // wrap to a huge degree.
  if (auto refusal = kernel::adapter::bodies::bspline_direction_refusal(
          curve->knot_vec().len(), curve->control_points().size()))
    refuse(*refusal);
  // The degree check does not limit the size of the curve: a cubic passes it with any number of
  // points from four up, so the count has its own bound.
  if (auto refusal = kernel::adapter::bodies::control_count_refusal(curve->control_points().size()))
    refuse(*refusal);
  return std::move(curve).value();
}

}  // namespace body_detail

template <>
struct Mapping<body_detail::ParameterCurveForm> : RecordMapping<body_detail::ParameterCurveForm> {
  using F = body_detail::ParameterCurveForm;
  static const Record<F>& record() {
    // Built once and never freed, like the other records here, so the reference stays valid until
    // the process ends.
    static const Record<F>& r = *new Record<F>(Record<F>("ParameterCurve").field("curve", &F::curve).field("surface", &F::surface));
    return r;
  }
};

template <>
struct Mapping<body_detail::SurfaceCurveForm> : RecordMapping<body_detail::SurfaceCurveForm> {
  using F = body_detail::SurfaceCurveForm;
  static const Record<F>& record() {
    // write_curve spells out these member names by hand, so a renamed field must be changed in
    // both places for written text to be readable.
    static const Record<F>& r = *new Record<F>(Record<F>("SurfaceCurve")
                                   .field("surface0", &F::surface0)
                                   .field("surface1", &F::surface1)
                                   .field("leader", &F::leader)
                                   .field("boundary0", &F::boundary0)
                                   .field("boundary1", &F::boundary1));
    return r;
  }
};

template <>
struct Mapping<body_detail::TrimmedForm> : RecordMapping<body_detail::TrimmedForm> {
  using F = body_detail::TrimmedForm;
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(Record<F>("TrimmedCurve").field("curve", &F::curve).field("range", &F::range));
    return r;
  }
};

template <>
struct Mapping<body_detail::ConicForm> : RecordMapping<body_detail::ConicForm> {
  using F = body_detail::ConicForm;
  static const Record<F>& record() {
    // The member names are repeated by hand in write_uv_curve and must stay the same there.
    static const Record<F>& r = *new Record<F>(Record<F>("Processor")
                                   .field("entity", &F::entity)
                                   .field("transform", &F::transform)
                                   .field("orientation", &F::orientation));
    return r;
  }
};

template <>
struct Mapping<geo::Polyline<core::Point2>> {
  // A polyline is a bare array of points without an object around it. write_uv_curve produces the
  // same shape directly through write_points.
  static void read(Deserializer& d, geo::Polyline<core::Point2>& out) {
    Mapping<std::vector<core::Point2>>::read(d, out.points);
  }
  static void write(Writer& w, const geo::Polyline<core::Point2>& p) {
    Mapping<std::vector<core::Point2>>::write(w, p.points);
  }
};

namespace {

// The position of a name is the case number in the curve reader's switch, so a new kind has to be
// added to both.
constexpr std::array<std::string_view, 5> kCurveNames = {"Line", "BsplineCurve", "NurbsCurve", "ParameterCurve",
                                                         "IntersectionCurve"};
constexpr std::array<std::size_t, 5> kFiveKinds = {0, 1, 2, 3, 4};
constexpr std::array<std::string_view, 5> kUvCurveNames = {"Line", "Polyline", "Conic", "BsplineCurve",
                                                           "NurbsCurve"};
// The position here is also the numeric value of the unit conic: the reader casts the position to
// the enum and the writer indexes this list with the enum. The two orders must agree.
constexpr std::array<std::string_view, 3> kConicNames = {"Ellipse", "Hyperbola", "Parabola"};
constexpr std::array<std::size_t, 3> kThreeKinds = {0, 1, 2};

template <class P>
void write_points(Writer& w, const std::vector<P>& points) {
  w.begin_array();
  for (const P& p : points) Mapping<P>::write(w, p);
  w.end_array();
}

// Serves plain and rational B-splines alike, as both offer a knot vector and control points. No
// degree is written because it follows from the counts: 8 knots and 4 points give 8 − 4 − 1 = 3.
template <class B>
void write_bspline_payload(Writer& w, const B& curve) {
  w.begin_object();
  w.key("knot_vec");
  kernel::adapter::bodies::write_knots(w, curve.knot_vec().as_slice());
  w.key("control_points");
  write_points(w, curve.control_points());
  w.end_object();
}

void write_parameter_curve(Writer& w, const geo::ParameterCurve& c) {
  w.begin_object();
  w.key("curve");
  kernel::adapter::bodies::write_uv_curve(w, c.curve);
  w.key("surface");
  // The surface is written in full inside the curve, so two curves on one surface each carry their
  // own copy of it in the text.
  kernel::adapter::bodies::write_surface(w, *c.surface);
  w.end_object();
}

// A line is an array of its two points, the start first.
template <class P>
void write_line(Writer& w, const geo::Line<P>& line) {
  w.begin_array();
  Mapping<P>::write(w, line.p0);
  Mapping<P>::write(w, line.p1);
  w.end_array();
}

}  // namespace

// Each case reads its payload into a local first and fills the slot only when that is complete
// and, for B-splines, checked.
void Mapping<Slot<geo::Curve>>::read(Deserializer& d, S& out) {
  body_detail::read_tagged(d, "enum Curve", kCurveNames, kFiveKinds, [&](std::size_t k, EnumAccess& a) {
    switch (k) {
      case 0: {
        geo::Line<core::Point3> line;
        a.newtype_variant([&](Deserializer& p) { Mapping<geo::Line<core::Point3>>::read(p, line); });
        out.value.emplace(line);
        return;
      }
      case 1: {
        body_detail::BsplineForm<core::Point3> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::BsplineForm<core::Point3>>::read(p, form); });
        out.value.emplace(body_detail::checked_bspline(std::move(form)));
        return;
      }
      case 2: {
        // Rational curves have one more component per control point than plain ones: four in space
        // here, and three in the parameter plane below.
        body_detail::BsplineForm<core::Vector4> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::BsplineForm<core::Vector4>>::read(p, form); });
        out.value.emplace(geo::NurbsCurve<core::Vector4>(body_detail::checked_bspline(std::move(form))));
        return;
      }
      case 3: {
        body_detail::ParameterCurveForm form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::ParameterCurveForm>::read(p, form); });
        out.value.emplace(std::move(form).take());
        return;
      }
      default: {
        body_detail::SurfaceCurveForm form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::SurfaceCurveForm>::read(p, form); });
        // The constructor expects finished parameter curves, so the optional forms are converted
        // first; a missing boundary stays empty.
        std::optional<geo::ParameterCurve> b0, b1;
        if (form.boundary0) b0.emplace(std::move(*form.boundary0).take());
        if (form.boundary1) b1.emplace(std::move(*form.boundary1).take());
        out.value.emplace(geo::IntersectionCurve(std::move(*form.surface0.value), std::move(*form.surface1.value),
                                                 std::move(*form.leader.value), std::move(b0), std::move(b1)));
        return;
      }
    }
  });
}

// Works like the reader for space curves but with its own list of kinds, so the same case number
// means something else here: 1 is a polyline, not a B-spline.
void Mapping<Slot<geo::UvCurve>>::read(Deserializer& d, S& out) {
  body_detail::read_tagged(d, "enum UvCurve", kUvCurveNames, kFiveKinds, [&](std::size_t k, EnumAccess& a) {
    switch (k) {
      case 0: {
        geo::Line<core::Point2> line;
        a.newtype_variant([&](Deserializer& p) { Mapping<geo::Line<core::Point2>>::read(p, line); });
        out.value.emplace(line);
        return;
      }
      case 1: {
        geo::Polyline<core::Point2> polyline;
        a.newtype_variant([&](Deserializer& p) { Mapping<geo::Polyline<core::Point2>>::read(p, polyline); });
        out.value.emplace(std::move(polyline));
        return;
      }
      case 2: {
        a.newtype_variant([&](Deserializer& p) {
          // A conic has two tags, one inside the other, as in {"Conic":{"Ellipse":{...}}}. The
          // outer one led to this case, and the inner one gives c, the kind of unit conic.
          body_detail::read_tagged(p, "enum UvConic", kConicNames, kThreeKinds, [&](std::size_t c, EnumAccess& ca) {
            body_detail::ConicForm form;
            ca.newtype_variant([&](Deserializer& q) { Mapping<body_detail::ConicForm>::read(q, form); });
            geo::UvConic conic;
            // The cast is in range because c comes from the list of three conic names.
            conic.entity.curve = static_cast<geo::UnitConic>(c);
            conic.entity.range = form.entity.range;
            conic.transform = form.transform;
            conic.orientation = form.orientation;
            out.value.emplace(conic);
          });
        });
        return;
      }
      case 3: {
        body_detail::BsplineForm<core::Point2> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::BsplineForm<core::Point2>>::read(p, form); });
        out.value.emplace(body_detail::checked_bspline(std::move(form)));
        return;
      }
      default: {
        body_detail::BsplineForm<core::Vector3> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::BsplineForm<core::Vector3>>::read(p, form); });
        out.value.emplace(geo::NurbsCurve<core::Vector3>(body_detail::checked_bspline(std::move(form))));
        return;
      }
    }
  });
}

}  // namespace vantorel::base::json

namespace vantorel::kernel::adapter::bodies {

namespace json = base::json;

// A degree of at least the number of control points leaves no span with the
// degree + 1 points that a point needs, and evaluation costs grow with the
// degree: body texts are held to the bounds of imported B-splines.
std::optional<std::string> bspline_direction_refusal(std::size_t knots, std::size_t points) {
  const std::size_t degree = knots - points - 1;  // the constructors ensured knots > points
  // 4 knots with 2 points give degree 1, which passes; 5 knots with 2 points give degree 2, which
  // is refused because degree 2 needs three points. With no points at all the second condition
  // always holds, so an empty curve is refused too.
  if (degree > io::kMaxStepDegree || degree >= points)
    return geometry::to_string(geometry::GeometryError::TooLargeDegree(knots, degree));
  return std::nullopt;
}

std::optional<std::string> control_count_refusal(std::size_t points) {
  // The limit itself is still accepted. An empty result means that there is no objection.
  if (points <= io::kMaxStepControlPoints) return std::nullopt;
  return "a B-spline with more than " + std::to_string(io::kMaxStepControlPoints) +
         " control points is refused";
}

void write_curve(json::Writer& w, const geometry::Curve& curve) {
  w.begin_object();
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // The choice is made at compile time because the branches use members that exist only in
        // their own type. The last branch takes the type that is left, the intersection curve, so
        // a type added to the variant needs a branch of its own before it.
        if constexpr (std::is_same_v<C, geometry::Line<core::Point3>>) {
          w.key("Line");
          json::write_line(w, c);
        } else if constexpr (std::is_same_v<C, geometry::BsplineCurve<core::Point3>>) {
          w.key("BsplineCurve");
          json::write_bspline_payload(w, c);
        } else if constexpr (std::is_same_v<C, geometry::NurbsCurve<core::Vector4>>) {
          w.key("NurbsCurve");
          json::write_bspline_payload(w, c);
        } else if constexpr (std::is_same_v<C, geometry::ParameterCurve>) {
          w.key("ParameterCurve");
          json::write_parameter_curve(w, c);
        } else {
          w.key("IntersectionCurve");
          w.begin_object();
          w.key("surface0");
          write_surface(w, *c.surface0);
          w.key("surface1");
          write_surface(w, *c.surface1);
          w.key("leader");
          // Recursion: the leader is written as a complete tagged curve, just like one at the top
          // level.
          write_curve(w, *c.leader);
          w.key("boundary0");
          if (c.boundary0) json::write_parameter_curve(w, *c.boundary0); else w.null();
          w.key("boundary1");
          if (c.boundary1) json::write_parameter_curve(w, *c.boundary1); else w.null();
          w.end_object();
        }
      },
      curve.kind);
  w.end_object();
}

void write_uv_curve(json::Writer& w, const geometry::UvCurve& curve) {
  w.begin_object();
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, geometry::Line<core::Point2>>) {
          w.key("Line");
          json::write_line(w, c);
        } else if constexpr (std::is_same_v<C, geometry::Polyline<core::Point2>>) {
          w.key("Polyline");
          json::write_points(w, c.points);
        } else if constexpr (std::is_same_v<C, geometry::UvConic>) {
          w.key("Conic");
          w.begin_object();
          // Opens the inner tag. Its object and the record inside it are closed by the two calls
          // after the orientation, and the outer tag is closed at the end of the function.
          w.key(json::kConicNames[static_cast<std::size_t>(c.entity.curve)]);
          w.begin_object();
          w.key("entity");
          w.begin_object();
          w.key("curve");
          // The unit conic has no data of its own, but its member is written so that the reader's
          // record finds it.
          w.null();
          w.key("range");
          w.begin_array();
          write_number(w, c.entity.range.first);
          write_number(w, c.entity.range.second);
          w.end_array();
          w.end_object();
          w.key("transform");
          json::Mapping<core::Matrix3>::write(w, c.transform);
          w.key("orientation");
          w.boolean(c.orientation);
          w.end_object();
          w.end_object();
        } else if constexpr (std::is_same_v<C, geometry::BsplineCurve<core::Point2>>) {
          w.key("BsplineCurve");
          json::write_bspline_payload(w, c);
        } else {
          w.key("NurbsCurve");
          json::write_bspline_payload(w, c);
        }
      },
      curve.kind);
  w.end_object();
}

std::string curve_text(const geometry::Curve& curve) {
  json::Writer w;
  write_curve(w, curve);
  return std::move(w).text();
}

std::string uv_curve_text(const geometry::UvCurve& curve) {
  json::Writer w;
  write_uv_curve(w, curve);
  return std::move(w).text();
}

// Refusals in the text come back as an error value and not as a curve.
base::Result<geometry::Curve, json::Error> curve_from_text(std::string_view text) {
  auto slot = json::from_text<Slot<geometry::Curve>>(text);
  if (!slot) return base::Err(slot.error());
  // A successful read has gone through one of the reader's cases, each of which fills the slot, so
  // it can be dereferenced here. The curve is moved out, not copied.
  return std::move(*std::move(slot).value().value);
}

base::Result<geometry::UvCurve, json::Error> uv_curve_from_text(std::string_view text) {
  auto slot = json::from_text<Slot<geometry::UvCurve>>(text);
  if (!slot) return base::Err(slot.error());
  // The slot is filled for the same reason as in curve_from_text: each case of the parameter curve
  // reader ends by setting it.
  return std::move(*std::move(slot).value().value);
}

}  // namespace vantorel::kernel::adapter::bodies
