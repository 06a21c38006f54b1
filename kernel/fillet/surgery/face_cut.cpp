#include "kernel/fillet/surgery/face_cut.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/fillet/geometry/curve_search.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr std::size_t kPresearchDivisions = 10;
constexpr std::size_t kExactPointTrials = 100;

// Writes the debug line of a failure; the text is built only when asked for.
template <class Message>
std::nullopt_t fail(Message&& message) {
  if (base::env_present("MT_FILLET_DEBUG"))
    base::trace_line("debug cut_face_by_bezier: " + message());
  return std::nullopt;
}

std::string pair_text(double a, double b) {
  return "(" + base::debug_number(a) + ", " + base::debug_number(b) + ")";
}
std::string pair_text(std::pair<double, double> p) { return pair_text(p.first, p.second); }

std::pair<double, double> knot_range(const RationalCurve& c) {
  return {c.knot_vec().front(), c.knot_vec().back()};
}

// "rail=(p0)..(p1) edge=(q0)..(q1)": C's ends and the edge's oriented ends.
std::string rail_and_edge(const RationalCurve& c, const Edge& edge) {
  const auto [first, last] = knot_range(c);
  const Point3 q0 = edge.front().point();
  const Point3 q1 = edge.back().point();
  return "rail=(" + core::debug_text(c.evaluate(first)) + ")..(" +
         core::debug_text(c.evaluate(last)) + ") edge=(" + core::debug_text(q0) + ")..(" +
         core::debug_text(q1) + ")";
}

// Within C's range up to the knot tolerance, where cutting C at t keeps all
// of it on one side.
bool inside(double t, const RationalCurve& c) {
  const auto [first, last] = knot_range(c);
  return t >= first - geometry::kKnotTolerance && t <= last + geometry::kKnotTolerance;
}

struct Meeting {
  double t, s;
};

// The Newton search for where C meets the edge's curve, from the 11 × 11
// presearch; also the presearch's hint for the messages.
std::optional<Meeting> meet(const RationalCurve& c, const FilletCurve& edge_curve,
                            std::pair<double, double>& hint) {
  hint = curve_pair_presearch(c, edge_curve, Vector3{}, knot_range(c), edge_curve.parameter_range(),
                              kPresearchDivisions);
  const auto found =
      search_curve_intersection_newton(c, edge_curve, Vector3{}, {hint.first, hint.second, 0.0});
  if (!found) return std::nullopt;
  return Meeting{found->t0, found->t1};
}

std::optional<topology::TopologyError> check_wires(const std::vector<Wire>& wires) {
  using topology::TopologyError;
  for (const Wire& w : wires) {
    if (w.empty()) return TopologyError::EmptyWire;
    if (!w.is_closed()) return TopologyError::NotClosedWire;
    if (!wire_is_simple(w)) return TopologyError::NotSimpleWire;
  }
  if (!wires_are_disjoint(wires)) return TopologyError::NotSimpleWire;
  return std::nullopt;
}

// Position of the first edge with the id in stored order.
std::optional<std::size_t> position_of(const std::vector<Edge>& edges, EdgeId id) {
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (edges[i].id() == id) return i;
  return std::nullopt;
}

}  // namespace

std::optional<FaceCut> cut_face_by_bezier(const Face& face, RationalCurve c, EdgeId edge_id) {
  const auto adjacent = find_adjacent_edges(face, edge_id);
  if (!adjacent)
    return fail([&] { return "adjacent edges not found for " + edge_id_text(edge_id); });
  const Edge& a = adjacent->first;
  const Edge& b = adjacent->second;

  // Front: where C meets A.
  const FilletCurve a_curve = a.curve();
  std::pair<double, double> hint;
  const auto front = meet(c, a_curve, hint);
  if (!front)
    return fail(
        [&] { return "front closest-parameter search failed (hint=" + pair_text(hint) + ")"; });
  const auto front_cut_failed = [&] {
    return "front edge cut failed at t=" + base::plain_number(front->s) + " (edge range " +
           pair_text(a_curve.parameter_range()) + "); t0=" + base::plain_number(front->t) + " " +
           rail_and_edge(c, a);
  };
  // A meeting beyond C's own range leaves nothing of C to keep (and cutting
  // there would stop).
  if (!inside(front->t, c)) return fail(front_cut_failed);
  const Vertex v_front(c.evaluate(front->t));
  c = c.cut(front->t);
  const auto a_parts = cut_edge_inside(a, v_front, front->s);
  if (!a_parts) return fail(front_cut_failed);
  const Edge& a_kept = (*a_parts)[0];

  // Back: where the trimmed C meets B.
  const FilletCurve b_curve = b.curve();
  const auto back = meet(c, b_curve, hint);
  if (!back)
    return fail([&] {
      return "back closest-parameter search failed (hint=" + pair_text(hint) + "); " +
             rail_and_edge(c, b);
    });
  const auto back_cut_failed = [&] {
    return "back edge cut failed at t=" + base::plain_number(back->s) + " (edge range " +
           pair_text(b_curve.parameter_range()) + ")";
  };
  if (!inside(back->t, c)) return fail(back_cut_failed);
  const Vertex v_back(c.evaluate(back->t));
  (void)c.cut(back->t);
  const auto b_parts = cut_edge_inside(b, v_back, back->s);
  if (!b_parts) return fail(back_cut_failed);
  const Edge& b_kept = (*b_parts)[1];

  const Edge e(v_front, v_back, FilletCurve(std::move(c)));

  // The wire that holds F gets A′, E and B′ in place of A, F and B, stored
  // against the walk on a reversed face.
  const bool forward = face.orientation();
  std::vector<Wire> wires;
  for (const Wire& stored : face.boundaries()) {
    std::vector<Edge> edges(stored.begin(), stored.end());
    const auto m = position_of(edges, edge_id);
    if (m) {
      const auto l = position_of(edges, a.id());
      const auto k = position_of(edges, b.id());
      if (l && k) {
        edges[*l] = forward ? a_kept : a_kept.inverse();
        edges[*m] = forward ? e : e.inverse();
        edges[*k] = forward ? b_kept : b_kept.inverse();
      }
    }
    wires.emplace_back(std::move(edges));
  }
  if (const auto error = check_wires(wires))
    return fail(
        [&] { return "rebuilt boundary rejected: " + std::string(topology::to_string(*error)); });

  Face result = Face::new_unchecked(std::move(wires), SharedSurface(face.surface()));
  if (!forward) result.invert();
  return FaceCut{std::move(result), e};
}

std::optional<Edge> create_pcurve_edge(const Vertex& front, const Point2& front_hint,
                                       const Vertex& back, const Point2& back_hint,
                                       const NurbsSurface& surface) {
  const auto uv0 =
      geometry::nurbs_find_parameter(surface, front.point(), front_hint, kExactPointTrials);
  if (!uv0) return std::nullopt;
  const auto uv1 =
      geometry::nurbs_find_parameter(surface, back.point(), back_hint, kExactPointTrials);
  if (!uv1) return std::nullopt;
  auto edge = Edge::try_new(front, back, SharedCurve(ParameterCurve{surface, *uv0, *uv1}));
  if (!edge) return std::nullopt;
  return std::move(edge).value();
}

}  // namespace vantorel::kernel::fillet
