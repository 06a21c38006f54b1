/*
 * Reads and writes the JSON form of a surface as an object with one member, whose name selects the
 * surface kind. Reading goes through the Slot mapping: the tag picks a case, the payload fills a
 * plain form or entity, and the finished surface is placed in the slot. Spline forms pass
 * checked_surface on the way, so knot and control point refusals surface as JSON errors. Writing
 * visits the surface's variant and emits the members by hand, so the names there have to agree
 * with the record tables used for reading.
 */
#include <array>
#include <utility>

#include "kernel/adapter/bodies/body_geometry_json.hpp"
#include "kernel/geometry/geometry_error.hpp"

namespace vantorel::base::json {

namespace geo = kernel::geometry;
namespace core = kernel::core;
using kernel::adapter::bodies::KnotList;
using kernel::adapter::bodies::Slot;
using kernel::adapter::bodies::write_number;

namespace body_detail {

// Holds a spline surface as read, before its parts are checked together. P is Point3 for plain
// control points and Vector4 for rational ones.
template <class P>
struct SurfaceForm {
  // The u knots come first and the v knots second, the order in which write_surface_payload emits
  // them.
  std::pair<KnotList, KnotList> knot_vecs;
  std::vector<std::vector<P>> control_points;
};

// The curve sits in a Slot, an empty holder that reading fills, so the form can exist before any
// curve is known.
struct RevolutionForm {
  Slot<geo::Curve> curve;
  geo::Revolution revolution;
};

// A placed entity as read.
template <class E>
struct PlacedForm {
  E entity;
  core::Matrix4 transform;
  bool orientation = true;
};

// Turns a read form into a surface or refuses it with the geometry error's own words. The form is
// consumed: its knots and control points are moved out. Each refuse has to leave the function,
// because the line after it uses the value just tested.
template <class P>
geo::BsplineSurface<P> checked_surface(SurfaceForm<P>&& form) {
  auto u = geo::KnotVec::try_from_vec(std::move(form.knot_vecs.first.knots));
  if (!u) refuse(geo::to_string(u.error()));
  auto v = geo::KnotVec::try_from_vec(std::move(form.knot_vecs.second.knots));
  if (!v) refuse(geo::to_string(v.error()));
  // try_new sees both knot vectors and the grid together, so this is the first point where their
  // sizes can be compared.
  auto surface =
      geo::BsplineSurface<P>::try_new(std::move(u).value(), std::move(v).value(), std::move(form.control_points));
  if (!surface) refuse(geo::to_string(surface.error()));
  using kernel::adapter::bodies::bspline_direction_refusal;
  // The counts are taken from the built surface since the form's vectors have been moved away. A
  // direction with 4 control points and 8 knots passes 8 and 4 here.
  if (auto refusal = bspline_direction_refusal(surface->u_knot_vec().len(), surface->n_u()))
    refuse(*refusal);
  if (auto refusal = bspline_direction_refusal(surface->v_knot_vec().len(), surface->n_v()))
    refuse(*refusal);
  // The limit applies to the whole grid, so 4 by 5 control points count as 20.
  if (auto refusal =
          kernel::adapter::bodies::control_count_refusal(surface->n_u() * surface->n_v()))
    refuse(*refusal);
  return std::move(surface).value();
}

}  // namespace body_detail

template <class P>
struct Mapping<body_detail::SurfaceForm<P>> : RecordMapping<body_detail::SurfaceForm<P>> {
  using F = body_detail::SurfaceForm<P>;
  // The table is built on the first call and deliberately not deleted, so it stays usable while
  // other static objects are being destroyed. The other record functions here do the same.
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(
        Record<F>("BsplineSurface_").field("knot_vecs", &F::knot_vecs).field("control_points", &F::control_points));
    return r;
  }
};

template <>
struct Mapping<geo::Plane> : RecordMapping<geo::Plane> {
  // These member names are repeated by hand in write_surface, so a rename has to be made in both
  // places.
  static const Record<geo::Plane>& record() {
    static const Record<geo::Plane>& r = *new Record<geo::Plane>(
        Record<geo::Plane>("Plane").field("o", &geo::Plane::o).field("p", &geo::Plane::p).field("q", &geo::Plane::q));
    return r;
  }
};

template <>
struct Mapping<geo::Revolution> : RecordMapping<geo::Revolution> {
  static const Record<geo::Revolution>& record() {
    static const Record<geo::Revolution>& r = *new Record<geo::Revolution>(Record<geo::Revolution>("Revolution")
                                                 .field("origin", &geo::Revolution::origin)
                                                 .field("axis", &geo::Revolution::axis));
    return r;
  }
};

template <>
struct Mapping<body_detail::RevolutionForm> : RecordMapping<body_detail::RevolutionForm> {
  using F = body_detail::RevolutionForm;
  // The curve member is read through the Slot mapping of curves, which lets a revolution hold any
  // curve kind that mapping accepts.
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(
        Record<F>("RevolutionSurface").field("curve", &F::curve).field("revolution", &F::revolution));
    return r;
  }
};

template <>
struct Mapping<geo::Sphere> : RecordMapping<geo::Sphere> {
  static const Record<geo::Sphere>& record() {
    static const Record<geo::Sphere>& r = *new Record<geo::Sphere>(
        Record<geo::Sphere>("Sphere").field("center", &geo::Sphere::center).field("radius", &geo::Sphere::radius));
    return r;
  }
};

template <>
struct Mapping<geo::Torus> : RecordMapping<geo::Torus> {
  static const Record<geo::Torus>& record() {
    static const Record<geo::Torus>& r = *new Record<geo::Torus>(Record<geo::Torus>("Torus")
                                            .field("center", &geo::Torus::center)
                                            .field("large_radius", &geo::Torus::large_radius)
                                            .field("small_radius", &geo::Torus::small_radius));
    return r;
  }
};

template <class E>
struct Mapping<body_detail::PlacedForm<E>> : RecordMapping<body_detail::PlacedForm<E>> {
  using F = body_detail::PlacedForm<E>;
  // One table serves each placed entity type. The entity is nested under its own member, so its
  // names cannot clash with transform and orientation.
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(Record<F>("Processor")
                                   .field("entity", &F::entity)
                                   .field("transform", &F::transform)
                                   .field("orientation", &F::orientation));
    return r;
  }
};

namespace {

// The written names and the accepted ones: a revolution is also read under
// its older name.
constexpr std::array<std::string_view, 8> kSurfaceNames = {
    "Plane",          "BsplineSurface",   "NurbsSurface",     "RevolutedCurve",
    "RevolutionSurface", "TsplineSurface", "SphericalSurface", "ToroidalSurface"};
// Maps a position in kSurfaceNames to a case of the reading switch, so both arrays must keep the
// same order. Positions 3 and 4 are the two names of a revolution and share kind 3; from there the
// kind is one less than the position, so ToroidalSurface at 7 becomes 6.
constexpr std::array<std::size_t, 8> kSurfaceKinds = {0, 1, 2, 3, 3, 4, 5, 6};

// Writes one inner array per row and keeps the stored row order. A grid without rows becomes an
// empty array.
template <class P>
void write_grid(Writer& w, const std::vector<std::vector<P>>& rows) {
  w.begin_array();
  for (const auto& row : rows) {
    w.begin_array();
    for (const P& p : row) Mapping<P>::write(w, p);
    w.end_array();
  }
  w.end_array();
}

// Serves plain and rational splines alike, since the control point type P selects how each point
// is written.
template <class B>
void write_surface_payload(Writer& w, const B& surface) {
  w.begin_object();
  w.key("knot_vecs");
  w.begin_array();
  kernel::adapter::bodies::write_knots(w, surface.u_knot_vec().as_slice());
  kernel::adapter::bodies::write_knots(w, surface.v_knot_vec().as_slice());
  w.end_array();
  w.key("control_points");
  write_grid(w, surface.control_points());
  w.end_object();
}

// The entity's braces are written here, so write_entity must emit only keys and values and leave
// no object open.
template <class E, class WriteEntity>
void write_placed(Writer& w, const geo::Processor<E>& placed, WriteEntity&& write_entity) {
  w.begin_object();
  w.key("entity");
  w.begin_object();
  write_entity(placed.entity);
  w.end_object();
  w.key("transform");
  Mapping<core::Matrix4>::write(w, placed.transform);
  w.key("orientation");
  w.boolean(placed.orientation);
  w.end_object();
}

// Works for entities that are read directly in their final type, the sphere and the torus. A
// revolution needs its curve unpacked first and is assembled in the switch.
template <class E>
geo::Processor<E> placed_from(body_detail::PlacedForm<E>&& form) {
  return geo::Processor<E>{std::move(form.entity), form.transform, form.orientation};
}

}  // namespace

// The lambda receives the kind from kSurfaceKinds, not the position of the name. Each case must
// consume the payload through newtype_variant before it fills the slot, so a refused payload
// leaves no half-built surface behind.
void Mapping<Slot<geo::Surface>>::read(Deserializer& d, S& out) {
  body_detail::read_tagged(d, "enum Surface", kSurfaceNames, kSurfaceKinds, [&](std::size_t k, EnumAccess& a) {
    switch (k) {
      case 0: {
        geo::Plane plane;
        a.newtype_variant([&](Deserializer& p) { Mapping<geo::Plane>::read(p, plane); });
        out.value.emplace(plane);
        return;
      }
      case 1: {
        body_detail::SurfaceForm<core::Point3> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::SurfaceForm<core::Point3>>::read(p, form); });
        out.value.emplace(body_detail::checked_surface(std::move(form)));
        return;
      }
      case 2: {
        // The control points carry their weight as a fourth component. They pass the same knot and
        // count checks as plain points before being wrapped as a rational surface.
        body_detail::SurfaceForm<core::Vector4> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::SurfaceForm<core::Vector4>>::read(p, form); });
        out.value.emplace(geo::NurbsSurface(body_detail::checked_surface(std::move(form))));
        return;
      }
      case 3: {
        body_detail::PlacedForm<body_detail::RevolutionForm> form;
        a.newtype_variant(
            [&](Deserializer& p) { Mapping<body_detail::PlacedForm<body_detail::RevolutionForm>>::read(p, form); });
        // The curve is moved out of its slot, so the form's entity must not be used afterwards;
        // only the transform and orientation are still taken from it.
        geo::RevolutionSurface entity{std::move(*form.entity.curve.value), form.entity.revolution};
        out.value.emplace(geo::RevolutedCurve{std::move(entity), form.transform, form.orientation});
        return;
      }
      case 4: {
        // Starts empty because the surface is available only once read_tspline has filled it.
        std::optional<geo::TsplineSurface> surface;
        a.newtype_variant([&](Deserializer& p) { kernel::adapter::bodies::read_tspline(p, surface); });
        out.value.emplace(std::move(*surface));
        return;
      }
      case 5: {
        body_detail::PlacedForm<geo::Sphere> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::PlacedForm<geo::Sphere>>::read(p, form); });
        out.value.emplace(placed_from(std::move(form)));
        return;
      }
      // Kind 6, the torus, is the one value left for this branch. A new kind needs its own case
      // above, or its payload would be read as a torus.
      default: {
        body_detail::PlacedForm<geo::Torus> form;
        a.newtype_variant([&](Deserializer& p) { Mapping<body_detail::PlacedForm<geo::Torus>>::read(p, form); });
        out.value.emplace(placed_from(std::move(form)));
        return;
      }
    }
  });
}

}  // namespace vantorel::base::json

namespace vantorel::kernel::adapter::bodies {

namespace json = base::json;

// Writes exactly one member, named after the kind held. The last branch takes whatever type the
// earlier ones did not match, so a new surface type must be given a branch before it.
void write_surface(json::Writer& w, const geometry::Surface& surface) {
  w.begin_object();
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, geometry::Plane>) {
          w.key("Plane");
          w.begin_object();
          w.key("o");
          json::Mapping<core::Point3>::write(w, s.o);
          w.key("p");
          json::Mapping<core::Point3>::write(w, s.p);
          w.key("q");
          json::Mapping<core::Point3>::write(w, s.q);
          w.end_object();
        } else if constexpr (std::is_same_v<S, geometry::BsplineSurface<core::Point3>>) {
          w.key("BsplineSurface");
          json::write_surface_payload(w, s);
        } else if constexpr (std::is_same_v<S, geometry::NurbsSurface>) {
          w.key("NurbsSurface");
          // The homogeneous spline is written, with four components per control point, which is
          // what the Vector4 form expects when read back.
          json::write_surface_payload(w, s.non_rationalized());
        } else if constexpr (std::is_same_v<S, geometry::RevolutedCurve>) {
          // Only this name is written for a revolution, although RevolutedCurve is read too. Text
          // read under that name therefore changes its tag when written again.
          w.key("RevolutionSurface");
          json::write_placed(w, s, [&](const geometry::RevolutionSurface& e) {
            w.key("curve");
            write_curve(w, e.curve);
            w.key("revolution");
            w.begin_object();
            w.key("origin");
            json::Mapping<core::Point3>::write(w, e.revolution.origin);
            w.key("axis");
            json::Mapping<core::Vector3>::write(w, e.revolution.axis);
            w.end_object();
          });
        } else if constexpr (std::is_same_v<S, geometry::TsplineSurface>) {
          w.key("TsplineSurface");
          write_tspline(w, s);
        } else if constexpr (std::is_same_v<S, geometry::SphericalSurface>) {
          w.key("SphericalSurface");
          json::write_placed(w, s, [&](const geometry::Sphere& e) {
            w.key("center");
            json::Mapping<core::Point3>::write(w, e.center);
            w.key("radius");
            write_number(w, e.radius);
          });
        } else {
          w.key("ToroidalSurface");
          json::write_placed(w, s, [&](const geometry::Torus& e) {
            w.key("center");
            json::Mapping<core::Point3>::write(w, e.center);
            w.key("large_radius");
            write_number(w, e.large_radius);
            w.key("small_radius");
            write_number(w, e.small_radius);
          });
        }
      },
      surface.kind);
  w.end_object();
}

std::string surface_text(const geometry::Surface& surface) {
  json::Writer w;
  write_surface(w, surface);
  return std::move(w).text();
}

// A failed read returns the reader's error unchanged. On success the slot has been filled by one
// of the switch cases, so its optional can be dereferenced and the surface moved out.
base::Result<geometry::Surface, json::Error> surface_from_text(std::string_view text) {
  auto slot = json::from_text<Slot<geometry::Surface>>(text);
  if (!slot) return base::Err(slot.error());
  return std::move(*std::move(slot).value().value);
}

}  // namespace vantorel::kernel::adapter::bodies
