/*
 * Fillets or chamfers selected edges through the general blend engine. fillet_shell_generic
 * refuses selections that stop in mid-tangent, copies the shell, replaces selected intersection
 * curves by splines, converts to NURBS, runs the engine, converts back and checks that the edges
 * are gone and the shell is closed. The lists of selected edges, ids and end points run in
 * parallel by position, which is how an edge index in an engine error is turned back into the
 * caller's id. Failures become worded errors, and an optional GenericRefusal receives the reason
 * in a form that code can test.
 */
#include "kernel/adapter/fillets/generic_path.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/fillets/edge_matching.hpp"
#include "kernel/adapter/fillets/rim_blends.hpp"
#include "kernel/adapter/fillets/tolerances.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/fillet/chain/chain_fillet.hpp"
#include "kernel/fillet/conversion/conversion_back.hpp"
#include "kernel/fillet/conversion/shell_conversion.hpp"
#include "kernel/fillet/entry/fillet_entry.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;

// The refusal of a short edge names sizes with three decimals, in thousandths.
constexpr double kNamedSizeThousandths = 1000.0;
// The largest size it names lies this share below the engine's bound, so
// that a bound of 0.6 reads 0.600 and not a figure above it.
constexpr double kLargestSizeShare = 0.999999999;
// Intervals over which a selected edge that is no line or arc is measured
// for the refusal (its own length, not the engine's 16 chords).
constexpr std::size_t kPickedLengthIntervals = 64;

constexpr const char* kFewerEdgesHint =
    "try fewer edges, a smaller size, or select edges that do not meet at a corner";

// The hint is added as a further message on the same error; without one the error carries the
// message alone.
KernelError refusal(std::string message, std::optional<std::string_view> hint) {
  KernelError error = KernelError::invalid(std::move(message));
  if (hint) error = error.with_message(*hint);
  return error;
}

// Gives "[3, 7]" for two ids and "[]" for none.
std::string id_list(std::span<const std::uint32_t> ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Step 1: a selected edge may not run on tangentially into a sharp edge
// that is not selected.
std::optional<KernelError> tangent_run_on(std::span<const Face> faces, std::span<const Edge> edges,
                                          std::span<const std::uint32_t> ids, std::string_view label) {
  std::unordered_set<topology::EdgeId> selected;
  for (const Edge& e : edges) selected.insert(e.id());
  // Neighbouring faces share edges, so the id set keeps one use of each, and the search below
  // meets an edge once.
  std::vector<Edge> shell_edges;
  std::unordered_set<topology::EdgeId> seen;
  for (const Face& face : faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const Edge& e : wire)
        if (seen.insert(e.id()).second) shell_edges.push_back(e);
  // The table covers the whole shell and is built on first need: most selections without a tangent
  // neighbour never ask for it.
  std::optional<SmoothEdgeTable> smooth;
  // Edges and ids pair up by position, and the shorter list sets how many are checked, so naming
  // an id stays in range.
  const std::size_t n = std::min(edges.size(), ids.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Edge& edge = edges[i];
    // An edge that closes on one vertex has no end at which the blend could stop.
    if (edge.vertices().first.id() == edge.vertices().second.id()) continue;
    for (const topology::Vertex& v : {edge.front(), edge.back()}) {
      const std::optional<Vector3> t1 = edge_tangent_at_vertex(edge, v);
      if (!t1) continue;
      for (const Edge& e : shell_edges) {
        if (e.id() == edge.id()) continue;
        if (e.vertices().first.id() != v.id() && e.vertices().second.id() != v.id()) continue;
        const std::optional<Vector3> t2 = edge_tangent_at_vertex(e, v);
        // Both tangents are taken at the shared vertex, so edges that run on smoothly give nearly
        // opposite directions and a product near -1. A square corner gives 0 and is passed over.
        if (!t2 || core::dot(*t1, *t2) > -kSmoothContinuationCosine) continue;
        // A selected continuation carries the blend on, which settles this end; the remaining
        // shell edges are not looked at for it.
        if (selected.count(e.id())) break;
        if (!smooth) smooth = collect_unique_edges(faces);
        const auto flag = smooth->find(e.id());
        // An edge the table does not list is treated as sharp and refused, as is one flagged
        // false. A smooth one passes.
        if (flag == smooth->end() || !flag->second)
          return refusal(std::string(label) + ": edge " + std::to_string(ids[i]) +
                             " runs on tangentially into an edge that is not selected; a blend "
                             "cannot stop there",
                         "select the whole tangent chain");
      }
    }
  }
  return std::nullopt;
}

// Step 10: every edge used twice, once each way, in the faces' sense.
bool engine_shell_closed(std::span<const fillet::Face> faces) {
  std::unordered_set<topology::EdgeId> seen;
  std::unordered_map<topology::EdgeId, bool> unpaired;
  // Counts the uses per edge, while unpaired holds the direction of an edge seen once. The second
  // use must run the other way and clears the entry; a third marks the shell irregular. An edge
  // left in unpaired at the end borders one face and leaves the shell open. An empty face list
  // counts as closed.
  std::unordered_map<topology::EdgeId, int> uses;
  bool orientable = true, regular = true;
  for (const fillet::Face& face : faces)
    face.for_each_walked_edge([&](const fillet::Edge& e) {
      const int count = ++uses[e.id()];
      if (count == 1) {
        seen.insert(e.id());
        unpaired.emplace(e.id(), e.orientation());
      } else if (count == 2) {
        const auto it = unpaired.find(e.id());
        if (it == unpaired.end() || !seen.count(e.id())) throw base::KernelPanic("unexpected case!");
        if (it->second == e.orientation()) orientable = false;
        unpaired.erase(it);
      } else {
        regular = false;
      }
    });
  return orientable && regular && unpaired.empty();
}

// The larger distance of q from the curve's two surfaces.
double surface_deviation(const geometry::IntersectionCurve& c, const Point3& q) {
  // A surface on which no nearest point is found counts as infinitely far, so the spline being
  // measured fails and is not accepted unmeasured.
  double worst = 0.0;
  for (const geometry::Surface* s : {&*c.surface0, &*c.surface1}) {
    const std::optional<core::Point2> uv = geometry::nearest_parameter(*s, q, std::nullopt, 100);
    const double d = uv ? core::magnitude(q - s->evaluate(uv->x, uv->y))
                        : std::numeric_limits<double>::infinity();
    if (d > worst) worst = d;
  }
  return worst;
}

// The largest size a short edge's refusal names: the engine's bound a hair
// below in three decimals, unless that figure would be refused again (it
// rounds up past the bound, or onto a bound a size must stay below); then
// the thousandth below it, which passes.
std::string largest_size_text(const fillet::FilletError::EdgeTooShort& e) {
  // Example: a bound of 0.6 gives 0.5999999994, which reads 0.600. If 0.6 itself passes, that is
  // named; if a size must stay below 0.6, it is refused again and 0.599 is named. A bound of
  // 0.6666 would read 0.667, so 0.666 is named.
  const double largest = e.max_radius * kLargestSizeShare;
  const std::string nearest = base::fixed_number(largest, 3);
  // The printed text is read back because the test has to be on the number a user would type, not
  // on the unrounded one.
  const double named = std::strtod(nearest.c_str(), nullptr);
  const bool refused_again = e.max_radius_passes ? named > e.max_radius : named >= e.max_radius;
  if (!refused_again) return nearest;
  return base::fixed_number(std::floor(largest * kNamedSizeThousandths) / kNamedSizeThousandths, 3);
}

// The engine measures a short edge over 16 chords (a quarter circle of r 5
// comes out 7.851 long where it is 7.854); its refusal names the length of
// the edge that was selected.
fillet::FilletError with_selected_length(const fillet::FilletError& error, std::span<const Edge> edges) {
  // Other errors, and an index beyond the selection, come back unchanged. Of the short-edge error
  // only the length is replaced; the engine's bound on the size stays.
  const auto* short_edge = error.get_if<fillet::FilletError::EdgeTooShort>();
  if (short_edge == nullptr || short_edge->edge >= edges.size()) return error;
  fillet::FilletError::EdgeTooShort named = *short_edge;
  named.length = describe_edge_geometry(0, edges[short_edge->edge], kPickedLengthIntervals).length;
  return named;
}

// The parts of a short-edge refusal, the edge named by its id.
std::optional<ShortEdgeRefusal> short_edge_of(const fillet::FilletError& error,
                                              std::span<const std::uint32_t> edge_ids) {
  const auto* short_edge = error.get_if<fillet::FilletError::EdgeTooShort>();
  if (short_edge == nullptr) return std::nullopt;
  // Without an id at that position, the position itself is named.
  const std::uint64_t id =
      short_edge->edge < edge_ids.size() ? edge_ids[short_edge->edge] : short_edge->edge;
  // The size is parsed from the rounded text, so the number in the struct and the one in the
  // message agree.
  return ShortEdgeRefusal{id, short_edge->length,
                          std::strtod(largest_size_text(*short_edge).c_str(), nullptr)};
}

}  // namespace

// One count serves the whole selection: the largest any of its edges asks for, held between 5 and
// 96.
std::uint64_t fillet_section_count(std::span<const Edge> edges, double size) {
  std::uint64_t count = 5;
  bool any = false;
  for (const Edge& e : edges) {
    const api::EdgeInfo info = describe_edge_geometry(0, e, 32);
    // Lines need 5 sections and curves that are neither line nor circle take 24; a circle replaces
    // this by a figure from its angle.
    std::uint64_t n = 24;
    if (info.kind == api::EdgeKind::Line) {
      n = 5;
    } else if (info.kind == api::EdgeKind::Circle && info.radius) {
      const double r = *info.radius;
      // The arc's angle divided by a step that shrinks as the size grows against the radius. A
      // quarter circle of r 5 with size 5 has 1.571 / (0.04 · √0.5) = 55.5, so 56 sections; a full
      // circle would need 223 and is held to 96 below. The saturating cast keeps a huge quotient
      // within the integer's range before that clamp.
      n = base::saturating_cast<std::uint64_t>(
          std::ceil((info.length / r) / (0.04 * std::sqrt(r / (r + size)))));
    }
    count = any ? std::max(count, n) : n;
    any = true;
  }
  return std::clamp<std::uint64_t>(count, 5, 96);
}

// Nothing is returned for a curve of another kind and also when no spline is good enough; the
// caller keeps its curve in both cases.
std::optional<geometry::BsplineCurve<Point3>> reapproximate_intersection_curve(
    const geometry::Curve& curve, double tolerance) {
  const auto* meeting = std::get_if<geometry::IntersectionCurve>(&curve.kind);
  if (meeting == nullptr) return std::nullopt;
  const auto [t0, t1] = curve.parameter_range();
  const double delta = t1 - t0;
  // The number of pieces doubles from 8 to 512, and the first spline within tolerance is taken, so
  // an easy curve stays light.
  for (std::size_t n = 8; n <= 512; n *= 2) {
    const double dn = static_cast<double>(n);
    std::vector<Point3> p(n + 1);
    std::vector<Vector3> tangent(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
      const double t = k == n ? t0 + (delta * dn) / dn : t0 + static_cast<double>(k) * delta / dn;
      p[k] = curve.evaluate(t);
      const Vector3 d = fillet::intersection_curve_tangent(curve, t, 0.25 * delta / dn);
      // The tangent is divided by its length next, so a vanishing one cannot be used. This gives
      // up altogether and does not try a finer division.
      if (!finite(p[k]) || !finite(d) || core::magnitude(d) < kDivisionFloor) return std::nullopt;
      tangent[k] = d / core::magnitude(d);
    }
    std::vector<Point3> control{p[0]};
    for (std::size_t i = 0; i < n; ++i) {
      // Each interval becomes a cubic piece with its inner control points a third of the chord
      // along the end tangents. For ends at 0 and 3 on a straight line they fall at 1 and 2,
      // evenly spaced. Neighbouring pieces share their joint and its tangent direction.
      const double c = core::magnitude(p[i + 1] - p[i]) / 3.0;
      control.push_back(p[i] + c * tangent[i]);
      control.push_back(p[i + 1] - c * tangent[i + 1]);
      control.push_back(p[i + 1]);
    }
    // Four knots at each end and three at each joint make the spline pass through the joints. The
    // counts must agree for a cubic: n = 8 gives 25 control points and 8 + 7 · 3 = 29 knots, which
    // is 25 + 4. The spline runs from 0 to 1 whatever range the old curve had.
    std::vector<double> knots(4, 0.0);
    for (std::size_t i = 1; i < n; ++i)
      for (int r = 0; r < 3; ++r) knots.push_back(static_cast<double>(i) * (1.0 / dn));
    for (int r = 0; r < 4; ++r) knots.push_back(1.0);
    geometry::BsplineCurve<Point3> b(geometry::KnotVec::from_vec(std::move(knots)), std::move(control));
    // Checked between the joints, since the joints are points of the old curve. The measure is the
    // distance to the two surfaces that meet there, not to the old curve.
    double deviation = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      for (double f : {0.25, 0.5, 0.75}) {
        const double d = surface_deviation(*meeting, b.evaluate((static_cast<double>(i) + f) * (1.0 / dn)));
        if (d > deviation) deviation = d;
      }
    if (deviation <= tolerance) return b;
  }
  return std::nullopt;
}

KernelError short_edge_error(std::string_view label, const ShortEdgeRefusal& edge, double size,
                             std::optional<double> largest) {
  std::string message = std::string(label) + " failed: edge " + std::to_string(edge.id) + " is " +
                        base::fixed_number(edge.length, 3) + " mm long, too short for size " +
                        base::plain_number(size);
  // The largest size is optional, so a caller that has no figure to offer can leave the clause
  // out.
  if (largest) message += "; the largest size it allows is " + base::fixed_number(*largest, 3) + " mm";
  return refusal(std::move(message),
                 "each end of an edge at a corner or at the end of the selection needs about one "
                 "size of length; ends joined tangentially to another selected edge do not "
                 "(select the whole tangent chain), as long as the size stays below the edge's "
                 "own radius of curvature");
}

KernelError fillet_engine_error(const fillet::FilletError& error, std::string_view label,
                                std::span<const std::uint32_t> edge_ids, double size) {
  const std::string l(label);
  // The corner case and the short edge have wording of their own; whatever remains carries the
  // engine's own text.
  if (error.is<fillet::FilletError::VertexBlend>())
    return refusal(l + ": three or more selected edges meet at one vertex; the kernel cannot blend "
                       "such corners yet",
                   kFewerEdgesHint);
  if (const std::optional<ShortEdgeRefusal> short_edge = short_edge_of(error, edge_ids))
    return short_edge_error(label, *short_edge, size, short_edge->suggested_size);
  return refusal(l + " failed: " + error.to_string(), kFewerEdgesHint);
}

KernelResult<std::vector<Face>> fillet_shell_generic(std::span<const Face> faces,
                                                     std::span<const Edge> edges,
                                                     std::span<const std::uint32_t> edge_ids,
                                                     double size, bool chamfer,
                                                     std::string_view label,
                                                     GenericRefusal* refused) {
  // Shared exit for engine failures: it fills the caller's record, if one was given, before the
  // error is worded. The short-edge part is written on each refusal, so it is empty when the cause
  // was something else.
  const auto engine_refusal = [&](const fillet::FilletError& error) {
    if (refused != nullptr) {
      refused->short_edge = short_edge_of(error, edge_ids);
      const auto* unsupported = error.get_if<fillet::FilletError::UnsupportedGeometry>();
      if (unsupported != nullptr && unsupported->what == fillet::kRoundFoldsOverItself)
        refused->too_wide = TooWideRefusal::kFolds;
    }
    return base::Err(fillet_engine_error(error, label, edge_ids, size));
  };
  // 1. Tangent run-on.
  if (std::optional<KernelError> run_on = tangent_run_on(faces, edges, edge_ids, label)) {
    if (refused != nullptr) refused->runs_on = true;
    return base::Err(std::move(*run_on));
  }
  // 2. Engine options.
  fillet::FilletParams params{chamfer ? fillet::BlendProfile(fillet::ChamferProfile{})
                                      : fillet::BlendProfile(fillet::CircularProfile{}),
                              {fillet::RadiusSpec::Constant{size}},
                              fillet_section_count(edges, size)};
  // 3. Working copy and the copy map (edge for edge by position).
  fillet::ShellCopyMaps<geometry::Curve> copy_maps;
  const std::vector<Face> copy = fillet::copy_shell_faces(faces, copy_maps);
  // The pairing by position relies on the copy keeping the order of faces, wires and edges. An
  // edge used by two faces keeps the use met first, whose direction may differ from the caller's;
  // step 5 puts that right.
  std::unordered_map<topology::EdgeId, Edge> copy_of;
  for (std::size_t k = 0; k < faces.size() && k < copy.size(); ++k) {
    const auto& wa = faces[k].boundaries();
    const auto& wb = copy[k].boundaries();
    for (std::size_t w = 0; w < wa.size() && w < wb.size(); ++w)
      for (std::size_t i = 0; i < wa[w].size() && i < wb[w].size(); ++i)
        copy_of.try_emplace(wa[w].at(i).id(), wb[w].at(i));
  }
  // 4. Model scale and tolerance.
  double scale = 0.0;
  // Measured from the origin, not across the model: a small part 1000 away gets the tolerance of a
  // model reaching that far, in step with the rounding of its coordinates. Below 1 the scale
  // counts as 1.
  for (const Face& face : faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const Edge& e : wire) {
        const double r = core::magnitude(e.front().point() - Point3(0, 0, 0));
        if (r > scale) scale = r;
      }
  const double tolerance = std::max(scale, 1.0) * kRelativeLength;
  // The selected rims, read off the faces before the working copy changes.
  const std::vector<Rim> rims = selected_rims(faces, edges, tolerance);
  // 5. The selected edges in the copy, intersection curves re-approximated.
  std::vector<Edge> mapped;
  mapped.reserve(edges.size());
  for (const Edge& e : edges) {
    // An edge that is not among the faces goes on as given, so the lists stay the same length and
    // positions still match the ids.
    const auto it = copy_of.find(e.id());
    if (it == copy_of.end()) {
      mapped.push_back(e);
      continue;
    }
    // The new curve is set through the shared handle, so other uses of that handle see it as well.
    // This has to come before the NURBS conversion, which reads the copy.
    const geometry::Curve curve = it->second.curve();
    if (std::optional<geometry::BsplineCurve<Point3>> spline =
            reapproximate_intersection_curve(curve, tolerance))
      topology::Shared<geometry::Curve>(it->second.curve_handle()).set(geometry::Curve(std::move(*spline)));
    Edge use = it->second;
    // Turned to the caller's direction, because the stored use may come from the face on the other
    // side.
    if (use.orientation() != e.orientation()) use.invert();
    mapped.push_back(std::move(use));
  }
  // 6. End pairs (with the middle, so the halves of a split circle differ).
  std::vector<EdgeEndPoints> ends;
  for (const Edge& e : mapped)
    ends.push_back({e.vertices().first.point(), e.vertices().second.point(), edge_middle_point(e)});
  // 7. The NURBS shell.
  fillet::NurbsConversionRecord record;
  // The record filled here is needed again in step 11 to convert back, so it must last until then.
  std::optional<std::vector<fillet::Face>> nurbs = fillet::convert_shell_to_nurbs(copy, record);
  if (!nurbs)
    return engine_refusal(
        fillet::FilletError::UnsupportedGeometry{"failed to convert shell curves or surfaces to NURBS"});
  // 8. The engine's edges.
  auto engine_edges = find_edges_by_end_points(*nurbs, ends);
  if (!engine_edges.has_value())
    return engine_refusal(engine_edges.error());
  // 9. The engine, with a backup of its face lists.
  const std::vector<fillet::Face> backup = *nurbs;
  fillet::Shell shell{std::move(*nurbs)};
  if (auto blended = fillet::fillet_edges(shell, engine_edges.value(), params); !blended.has_value())
    return engine_refusal(with_selected_length(blended.error(), edges));
  // 10. Closedness, and the strict rollback.
  if (!engine_shell_closed(shell.faces) && base::env_present("MT_FILLET_STRICT_CLOSED")) {
    if (base::env_present("MT_FILLET_DEBUG"))
      std::fputs("debug fillet generic: rollback to original shell (non-closed result, strict mode).\n",
                 stderr);
    shell.faces = backup;
  }
  // 11. Back to model faces.
  std::vector<Face> result = fillet::convert_shell_from_nurbs(shell.faces, record);
  // Blends along rims take their exact form (cones and tori between circles).
  make_rim_blends_exact(result, rims, size, chamfer);
  // 12. Every selected edge blended.
  const std::vector<std::uint32_t> left = unapplied_selected_edges(mapped, edge_ids, result);
  // Asked before the closedness test, so that a failure which can be pinned to certain edges names
  // their ids and is not reported as an open shell.
  if (!left.empty()) {
    if (refused != nullptr) refused->too_wide = TooWideRefusal::kUnapplied;
    return base::Err(refusal(std::string(label) + " could not be applied to edge(s) " + id_list(left),
                             "the kernel cannot blend these edges; select other edges or use a "
                             "smaller size"));
  }
  // 13. A closed shell.
  if (topology::shell_condition_of_faces(result) != topology::ShellCondition::Closed)
    return base::Err(refusal(std::string(label) + " produced an open shell", std::nullopt));
  return result;
}

}  // namespace vantorel::kernel::adapter
