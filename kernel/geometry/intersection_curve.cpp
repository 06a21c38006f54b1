// Intersection curves of model surfaces (the model family of the shared
// searches of intersection_curve_impl.hpp) and their construction from the
// boolean pipeline's records.
#include "kernel/geometry/intersection_curve.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

#include "kernel/geometry/extrusion_crossing.hpp"
#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"

namespace vantorel::kernel::geometry {

namespace shared = intersection_detail;

namespace {

// Meshing an edge asks for the tangent at both ends of every piece, so the
// end of one piece is asked for again as the start of the next, and a point
// and its tangent are often asked for one after the other. The search is a
// function of the two surfaces, the leader's point and tangent and the
// budget alone, so each thread keeps its last few answers with those inputs
// (the surfaces by their identity numbers, the rest bit for bit) and gives a
// kept answer back only when every input is the same: it is then the answer
// the search would give. A number names one geometry for the life of the
// process (identified_surface.hpp), so the key costs two integer compares,
// whatever the size of the surfaces.
constexpr std::size_t kRememberedPoints = 4;

struct RememberedPoint {
  std::uint64_t identity0 = 0, identity1 = 0;
  bool closed_forms = false;
  Point3 point;
  Vector3 direction;
  std::size_t trials = 0;
  std::optional<IntersectionPoint> found;
};

struct RememberedPoints {
  std::array<RememberedPoint, kRememberedPoints> entries;
  std::size_t used = 0;
  std::size_t next = 0;
};

thread_local RememberedPoints t_remembered;

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Where both surfaces are extrusions of rational curves (a plane and a
// swept cylinder, two swept cylinders at an angle), the point the search
// asks for solves one or two curve equations instead of four surface ones:
// the same point to rounding, for a fraction of the work. Whether a pair of
// surfaces has such a form is worked out once per thread and pair (by
// their identity numbers, as above) and kept for the next few pairs.
using ClosedForm = std::variant<std::monostate, PlaneExtrusionCrossing, ExtrusionPairCrossing>;

constexpr std::size_t kRememberedForms = 8;

struct RememberedForm {
  std::uint64_t identity0 = 0, identity1 = 0;
  ClosedForm form;
};

struct RememberedForms {
  std::array<RememberedForm, kRememberedForms> entries;
  std::size_t used = 0;
  std::size_t next = 0;
};

thread_local RememberedForms t_forms;

const ClosedForm& closed_form(std::uint64_t identity0, std::uint64_t identity1, const Surface& s0,
                              const Surface& s1) {
  RememberedForms& forms = t_forms;
  for (std::size_t i = 0; i < forms.used; ++i)
    if (forms.entries[i].identity0 == identity0 && forms.entries[i].identity1 == identity1)
      return forms.entries[i].form;
  // A tangent is taken at the point's surface parameters, so a form that
  // cannot give a plane's own (a flat spline) is left to the search.
  ClosedForm form;
  std::optional<PlaneExtrusionCrossing> f = PlaneExtrusionCrossing::of(s0, s1);
  if (f && f->surface_parameters())
    form = std::move(*f);
  else if (std::optional<ExtrusionPairCrossing> g = ExtrusionPairCrossing::of(s0, s1))
    form = std::move(*g);
  RememberedForm& slot = forms.entries[forms.next];
  slot = RememberedForm{identity0, identity1, std::move(form)};
  forms.next = (forms.next + 1) % kRememberedForms;
  if (forms.used < kRememberedForms) ++forms.used;
  return slot.form;
}

// The closed form's answer, unseeded so that it depends on the inputs
// alone; none where the pair has no closed form or it finds no point (the
// general search then answers).
std::optional<IntersectionPoint> closed_form_point(const ClosedForm& form, const Point3& p, const Vector3& t) {
  return std::visit(
      [&](const auto& f) -> std::optional<IntersectionPoint> {
        if constexpr (std::is_same_v<std::decay_t<decltype(f)>, std::monostate>) {
          return std::nullopt;
        } else {
          std::optional<typename std::decay_t<decltype(f)>::Seed> seed;
          return f.point_in_plane(p, t, seed);
        }
      },
      form);
}

std::atomic<std::uint64_t> g_searches{0};
std::atomic<std::uint64_t> g_search_nanoseconds{0};
std::atomic<std::uint64_t> g_closed_forms{0};

// The locate of one curve: its surfaces' identity numbers key the memo.
// `closed_forms` lets the closed forms answer: they find the crossing to
// rounding, where the general search stops within its convergence
// tolerance, so the two differ by up to that tolerance. Points keep the
// general search's answers (stored bodies and their measured figures were
// made from them); first tangents, which only steer how finely an edge is
// divided, and the crossings a caller judges the curve's shape by take the
// closed forms'. Higher derivatives keep the search's
// point, so derivatives(1, t)[1] can differ from derivative(t) by that
// tolerance.
struct RememberedLocate {
  std::uint64_t identity0, identity1;
  bool closed_forms = false;

  RememberedLocate(const IntersectionCurve& curve, bool closed)
      : identity0(curve.surface0.identity()), identity1(curve.surface1.identity()), closed_forms(closed) {}

  std::optional<IntersectionPoint> operator()(const Surface& s0, const Surface& s1, const Point3& p,
                                              const Vector3& t, std::size_t trials) const {
    RememberedPoints& memo = t_remembered;
    for (std::size_t i = 0; i < memo.used; ++i) {
      const RememberedPoint& e = memo.entries[i];
      if (e.identity0 == identity0 && e.identity1 == identity1 && e.trials == trials &&
          e.closed_forms == closed_forms && same_bits(e.point, p) && same_bits(e.direction, t))
        return e.found;
    }
    const auto start = std::chrono::steady_clock::now();
    std::optional<IntersectionPoint> found =
        closed_forms && identity0 != 0 && identity1 != 0
            ? closed_form_point(closed_form(identity0, identity1, s0, s1), p, t)
            : std::nullopt;
    if (found)
      g_closed_forms.fetch_add(1, std::memory_order_relaxed);
    else
      found = shared::locate(s0, s1, p, t, trials);
    count_intersection_search(std::chrono::steady_clock::now() - start);
    memo.entries[memo.next] = RememberedPoint{identity0, identity1, closed_forms, p, t, trials, found};
    memo.next = (memo.next + 1) % kRememberedPoints;
    if (memo.used < kRememberedPoints) ++memo.used;
    return found;
  }
};

// RememberedLocate's answer carried onto both surfaces where it is the
// leader's point as it stood.
struct RefinedLocate {
  RememberedLocate plain;

  std::optional<IntersectionPoint> operator()(const Surface& s0, const Surface& s1, const Point3& p,
                                              const Vector3& t, std::size_t trials) const {
    std::optional<IntersectionPoint> found = plain(s0, s1, p, t, trials);
    if (found && found->point == p)
      if (std::optional<IntersectionPoint> refined =
              shared::refine_point(s0, s1, *found, t, kIntersectionRefineSteps))
        return refined;
    return found;
  }
};

}  // namespace

void count_intersection_search(std::chrono::steady_clock::duration spent) {
  g_searches.fetch_add(1, std::memory_order_relaxed);
  g_search_nanoseconds.fetch_add(
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
      std::memory_order_relaxed);
}

IntersectionSearchTotals intersection_search_totals() {
  return {g_searches.load(std::memory_order_relaxed), g_search_nanoseconds.load(std::memory_order_relaxed),
          g_closed_forms.load(std::memory_order_relaxed)};
}

std::optional<IntersectionPoint> intersection_point_in_plane(
    const Surface& surface0, std::optional<Point2> hint0, const Surface& surface1,
    std::optional<Point2> hint1, const Point3& point, const Vector3& direction,
    std::size_t trials) {
  return shared::point_in_plane(surface0, hint0, surface1, hint1, point, direction, trials);
}

std::optional<IntersectionPoint> intersection_point_in_plane(
    const Surface& surface0, const PlaneSearchStart& start0, const Surface& surface1,
    const PlaneSearchStart& start1, const Point3& point, const Vector3& direction,
    std::size_t trials) {
  return shared::point_in_plane(surface0, std::optional<Point2>(start0.uv), surface1,
                                std::optional<Point2>(start1.uv), point, direction, trials,
                                shared::KnownPoints{start0.point, start1.point});
}

std::optional<IntersectionPoint> nearest_intersection_point(const Surface& surface0,
                                                            const Surface& surface1,
                                                            const Point3& point,
                                                            std::size_t trials,
                                                            std::optional<Point2> hint0,
                                                            std::optional<Point2> hint1) {
  return shared::nearest_point(surface0, hint0, surface1, hint1, point, trials);
}

std::optional<IntersectionPoint> refined_intersection_point(const Surface& surface0,
                                                            const Surface& surface1,
                                                            const IntersectionPoint& found,
                                                            const Vector3& direction, std::size_t steps) {
  return shared::refine_point(surface0, surface1, found, direction, steps);
}

std::optional<Vector3> intersection_tangent(const Vector3& normal0, const Vector3& normal1,
                                            const Point3& point,
                                            const core::CurveDerivatives<Vector3>& leader) {
  return shared::tangent_at(normal0, normal1, point, leader);
}

Point3 intersection_curve_point(const IntersectionCurve& curve, double t) {
  return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                             shared::EndSnap::BoundedEnds, RememberedLocate(curve, false));
}

Point3 intersection_curve_refined_point(const IntersectionCurve& curve, double t) {
  return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                             shared::EndSnap::BoundedEnds, RefinedLocate{RememberedLocate(curve, false)});
}

Point3 intersection_curve_crossing(const IntersectionCurve& curve, double t) {
  return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                             shared::EndSnap::BoundedEnds, RememberedLocate(curve, true));
}

void intersection_curve_crossings(const IntersectionCurve& curve, std::span<const double> ts,
                                  std::span<Point3> out) {
  if (ts.empty()) return;  // without making a closed form
  const RememberedLocate plain(curve, true);
  const auto each = [&](const auto& find) {
    for (std::size_t i = 0; i < ts.size(); ++i)
      out[i] = shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, ts[i],
                                   shared::EndSnap::BoundedEnds, find);
  };
  if (plain.identity0 == 0 || plain.identity1 == 0) return each(plain);
  // The form stays the thread's kept one throughout: the fallback asks for
  // the same pair, which finds it without making another.
  const ClosedForm& form = closed_form(plain.identity0, plain.identity1, *curve.surface0, *curve.surface1);
  std::visit(
      [&](const auto& f) {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, std::monostate>) {
          each(plain);
        } else {
          std::optional<typename Form::Seed> seed;
          each([&](const Surface& s0, const Surface& s1, const Point3& p, const Vector3& t,
                   std::size_t trials) -> std::optional<IntersectionPoint> {
            const auto start = std::chrono::steady_clock::now();
            std::optional<IntersectionPoint> found = f.point_in_plane(p, t, seed);
            if (!found) {
              seed.reset();
              return plain(s0, s1, p, t, trials);
            }
            g_closed_forms.fetch_add(1, std::memory_order_relaxed);
            count_intersection_search(std::chrono::steady_clock::now() - start);
            return found;
          });
        }
      },
      form);
}

bool has_closed_form_crossing(const IntersectionCurve& curve) {
  const RememberedLocate plain(curve, true);
  if (plain.identity0 == 0 || plain.identity1 == 0) return false;
  return !std::holds_alternative<std::monostate>(
      closed_form(plain.identity0, plain.identity1, *curve.surface0, *curve.surface1));
}

Vector3 intersection_curve_derivative(const IntersectionCurve& curve, double t) {
  return shared::curve_derivative(*curve.surface0, *curve.surface1, *curve.leader, t,
                                  RememberedLocate(curve, true));
}

core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve& curve,
                                                               std::size_t n, double t) {
  return shared::curve_derivatives(*curve.surface0, *curve.surface1, *curve.leader, n, t,
                                   RememberedLocate(curve, false));
}

ParameterCurve parameter_curve_from_boundary_record(IntersectionBoundaryRecord record) {
  UvCurve uv = std::visit([](auto&& c) { return UvCurve(std::move(c)); }, std::move(record.curve));
  return ParameterCurve(std::move(uv), std::move(record.surface));
}

Curve curve_from_intersection_record(IntersectionCurveRecord record) {
  const auto boundary = [](std::optional<IntersectionBoundaryRecord>& b) {
    return b ? std::optional<ParameterCurve>(parameter_curve_from_boundary_record(std::move(*b)))
             : std::nullopt;
  };
  return IntersectionCurve(std::move(record.surface0), std::move(record.surface1),
                           Curve(std::move(record.leader)), boundary(record.boundary0),
                           boundary(record.boundary1));
}

}  // namespace vantorel::kernel::geometry
