#include "kernel/solid/divide/divide_faces.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/polygon.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct LoopEntry {
  UvPolygon polygon;
  double area;
  const BoundaryWire<BooleanCurve>* loop;
};

Point2 centroid(const UvPolygon& polygon) {
  Point2 sum{0.0, 0.0};
  for (const Point2& p : polygon) sum = {sum.x + p.x, sum.y + p.y};
  const double n = static_cast<double>(std::max<std::size_t>(polygon.size(), 1));
  return {sum.x / n, sum.y / n};
}

double area_element(const geometry::Surface& s, const Point2& at) {
  return core::magnitude(core::cross(s.u_derivative(at.x, at.y), s.v_derivative(at.x, at.y)));
}

// The midpoint of the longest open segment (the last of equal ones), moved
// to its left by 0.001 of its length.
Point2 hole_test_point(const UvPolygon& p) {
  if (p.empty()) return {0.0, 0.0};
  if (p.size() == 1) return p.front();
  std::size_t best = 0;
  double best_length = -1.0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const double length = core::distance(p[i], p[i + 1]);
    if (!(best_length > length)) {
      best = i;
      best_length = length;
    }
  }
  const core::Vector2 d = p[best + 1] - p[best];
  return {p[best].x + 0.5 * d.x - 0.001 * d.y, p[best].y + 0.5 * d.y + 0.001 * d.x};
}

// The box of an outer loop's polygon, widened well past the containment
// test's boundary tolerance (1e-6): a point outside it is outside the loop
// and off its boundary, so the test would say no. A polygon with a
// non-finite coordinate gets no box and is always tested.
struct OuterBox {
  bool bounded = false;
  double lo_x = 0.0, lo_y = 0.0, hi_x = 0.0, hi_y = 0.0;
};

OuterBox outer_box(const UvPolygon& polygon) {
  OuterBox box;
  if (polygon.empty()) return box;
  box.lo_x = box.hi_x = polygon.front().x;
  box.lo_y = box.hi_y = polygon.front().y;
  for (const Point2& p : polygon) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return OuterBox{};
    box.lo_x = std::min(box.lo_x, p.x);
    box.hi_x = std::max(box.hi_x, p.x);
    box.lo_y = std::min(box.lo_y, p.y);
    box.hi_y = std::max(box.hi_y, p.y);
  }
  const double margin =
      kOuterBoxMargin + kOuterBoxRounding * std::max({std::abs(box.lo_x), std::abs(box.hi_x), std::abs(box.lo_y), std::abs(box.hi_y)});
  box.lo_x -= margin;
  box.lo_y -= margin;
  box.hi_x += margin;
  box.hi_y += margin;
  box.bounded = true;
  return box;
}

// False only where the loop provably does not contain the point; a NaN
// point is left to the full test.
bool may_contain(const OuterBox& box, const Point2& t) {
  if (!box.bounded) return true;
  return !(t.x < box.lo_x || t.x > box.hi_x || t.y < box.lo_y || t.y > box.hi_y);
}

// Whether the whole side of the parameter rectangle at `bound` of the
// non-periodic parameter (u when `along_u`) collapses to one point, as at the
// poles of a sphere.
bool is_pole(const geometry::Surface& s, bool along_u, double bound, double lo, double hi,
             double tol) {
  const auto at = [&](double w) { return along_u ? s.evaluate(bound, w) : s.evaluate(w, bound); };
  const Point3 first = at(lo);
  for (int k = 1; k <= 8; ++k)
    if (!(core::distance(at(lo + (hi - lo) * k / 8.0), first) <= tol)) return false;
  return true;
}

// A loop that winds once around the periodic parameter bounds, on its left,
// the part of the surface up to the rectangle's side there. Where that side
// is a pole, the polygon is closed along it so that it encloses that part
// (a cap cut off a whole sphere); elsewhere it stays as it is.
void close_winding_loops_at_poles(const geometry::Surface& s, std::vector<LoopEntry>& entries,
                                  bool pu, bool pv, double tol) {
  if (pu == pv) return;  // no periodic parameter, or a torus: nothing to close along
  const geometry::SurfaceParameterBounds range = s.parameter_range();
  const auto& fixed = pu ? range.second : range.first;   // the non-periodic parameter
  const auto& turning = pu ? range.first : range.second;  // the periodic one
  if (!fixed.first.is_bounded() || !fixed.second.is_bounded() || !turning.first.is_bounded() ||
      !turning.second.is_bounded())
    return;
  for (LoopEntry& e : entries) {
    if (e.polygon.size() < 2) continue;
    const Point2 first = e.polygon.front(), last = e.polygon.back();
    const double turn = pu ? last.x - first.x : last.y - first.y;
    if (!(std::abs(turn) > kTwoPi / 2.0)) continue;
    // Going +v the left is −u; going +u the left is +v.
    const bool low = pu ? turn < 0.0 : turn > 0.0;
    const double bound = low ? fixed.first.value : fixed.second.value;
    if (!is_pole(s, !pu, bound, turning.first.value, turning.second.value, tol)) continue;
    if (pu) {
      e.polygon.push_back({last.x, bound});
      e.polygon.push_back({first.x, bound});
    } else {
      e.polygon.push_back({bound, last.y});
      e.polygon.push_back({bound, first.y});
    }
  }
}

WorkingFace make_face(std::vector<WorkingWire> wires, topology::Shared<geometry::Surface> surface,
                      bool orientation, std::uint64_t stable_id) {
  WorkingFace face = WorkingFace::new_unchecked(std::move(wires), std::move(surface));
  if (!orientation) face.invert();
  face.set_stable_id(stable_id);
  return face;
}

// The lists of wires and loops below are reserved and moved wherever their
// size is known.
std::vector<WorkingWire> wires_of(const FaceLoops<BooleanCurve>& loops) {
  std::vector<WorkingWire> wires;
  wires.reserve(loops.size());
  for (const auto& loop : loops) wires.push_back(loop.wire);
  return wires;
}

std::optional<std::vector<DividedFace>> pass_or_replace(const WorkingFace& face,
                                                        const FaceLoops<BooleanCurve>& loops) {
  std::unordered_set<topology::EdgeId> boundary;
  for (const WorkingWire& wire : face.boundaries())
    for (const WorkingEdge& e : wire) boundary.insert(e.id());
  const bool foreign = std::any_of(loops.begin(), loops.end(), [&](const auto& loop) {
    return loop_has_foreign_edge(boundary, loop.wire);
  });
  if (foreign) {
    topology::Shared<geometry::Surface> copy(face.surface());
    return std::vector<DividedFace>{ReplacingFace{
        face_identity(face), make_face(wires_of(loops), std::move(copy), face.orientation(), 0)}};
  }
  return std::vector<DividedFace>{
      MarkedFace{FaceStatus::Unknown, make_face(face.boundaries(), face.surface_handle(),
                                                face.orientation(), face.stable_id())}};
}

// Whether a vertex of one loop's walk is a vertex of another loop.
bool loops_share_a_vertex(const FaceLoops<BooleanCurve>& loops) {
  if (loops.size() < 2) return false;
  std::unordered_map<topology::VertexId, std::size_t> owner;
  for (std::size_t l = 0; l < loops.size(); ++l)
    for (const topology::Vertex& v : wire_vertices(loops[l].wire)) {
      const auto [it, added] = owner.try_emplace(v.id(), l);
      if (!added && it->second != l) return true;
    }
  return false;
}

}  // namespace

FaceIdentity face_identity(const WorkingFace& face) {
  return reinterpret_cast<FaceIdentity>(face.surface_handle().address());
}

std::optional<std::vector<FaceLoops<BooleanCurve>>> group_face_loops(
    const topology::Shared<geometry::Surface>& surface, const FaceLoops<BooleanCurve>& loops,
    PolylineCache& cache, const BooleanTolerances& tol, const DivisionParameterMap* given,
    const EdgePolylineMap* known) {
  const geometry::Surface copy = surface.get();
  std::vector<LoopEntry> entries;
  UvStartCache starts;
  for (const auto& loop : loops) {
    std::optional<UvPolygon> polygon = loop_uv_polygon(copy, loop.wire, cache, tol, &starts, given, known);
    if (!polygon) return std::nullopt;
    entries.push_back({std::move(*polygon), 0.0, &loop});
  }

  const auto [pu, pv] = periodic_parameters(copy);
  if (!entries.empty() && (pu || pv)) {
    const Point2 c0 = centroid(entries.front().polygon);
    for (std::size_t k = 1; k < entries.size(); ++k) {
      const Point2 ck = centroid(entries[k].polygon);
      const double du = pu ? kTwoPi * std::round((c0.x - ck.x) / kTwoPi) : 0.0;
      const double dv = pv ? kTwoPi * std::round((c0.y - ck.y) / kTwoPi) : 0.0;
      if (du != 0.0 || dv != 0.0)
        for (Point2& p : entries[k].polygon) p = {p.x + du, p.y + dv};
    }
  }

  close_winding_loops_at_poles(copy, entries, pu, pv, tol.base);

  std::vector<LoopEntry> kept;
  for (LoopEntry& e : entries) {
    e.area = signed_area(e.polygon);
    const Point2 at = e.polygon.empty() ? Point2{0.0, 0.0} : e.polygon.front();
    // A sliver whose weighed area is below tol² makes no face. A loop that
    // starts at a pole (a sphere's lune from its north vertex) has no area
    // element there, so a loop that the first point calls a sliver is
    // weighed once more at its centroid before it is dropped.
    if (tol.area > std::abs(e.area * area_element(copy, at)) &&
        tol.area > std::abs(e.area * area_element(copy, centroid(e.polygon))))
      continue;
    kept.push_back(std::move(e));
  }

  double sign = -1.0;
  for (const LoopEntry& e : kept)
    if (e.polygon.empty() || !(e.area < 0.0)) {
      sign = 1.0;
      break;
    }
  std::vector<std::vector<LoopEntry>> groups;
  std::vector<LoopEntry> holes;
  for (LoopEntry& e : kept) {
    if (sign * e.area > 0.0) {
      groups.push_back({std::move(e)});
    } else {
      holes.push_back(std::move(e));
    }
  }

  // A face cut by many tools has as many outer loops as holes; each hole
  // asks every outer loop, so the loops' boxes turn most answers away before
  // the full containment test walks the loop.
  std::vector<OuterBox> boxes;
  boxes.reserve(groups.size());
  for (const auto& group : groups) boxes.push_back(outer_box(group.front().polygon));

  for (LoopEntry& hole : holes) {
    const Point2 t = hole_test_point(hole.polygon);
    const double h = hole.polygon.empty() ? 0.0 : hole.area;
    std::vector<std::size_t> candidates;
    for (std::size_t g = 0; g < groups.size(); ++g)
      if (!groups[g].empty() && may_contain(boxes[g], t) &&
          geometry::polygon_contains_point_2d(groups[g].front().polygon, t.x, t.y))
        candidates.push_back(g);
    if (candidates.empty()) continue;
    const double element = area_element(copy, t);
    std::optional<std::size_t> chosen;
    for (const std::size_t g : candidates) {
      const double outer = groups[g].front().area;
      if (tol.area > std::abs(element * (outer + h))) continue;
      if (!chosen || base::total_order_less(outer, groups[*chosen].front().area)) chosen = g;
    }
    if (chosen) {
      groups[*chosen].push_back(std::move(hole));
    } else {
      // The hole cancels its outer loop: neither makes a face.
      groups[candidates.front()].clear();
    }
  }

  std::vector<FaceLoops<BooleanCurve>> out;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    FaceLoops<BooleanCurve>& loops_out = out.emplace_back();
    loops_out.reserve(group.size());
    for (const LoopEntry& e : group) loops_out.push_back(*e.loop);
  }
  return out;
}

std::optional<std::vector<DividedFace>> divide_face_with_loops(
    const WorkingFace& face, const FaceLoops<BooleanCurve>& loops, const EdgePolylineMap& polylines,
    const BooleanTolerances& tol, const DivisionParameterMap* given) {
  const bool marked = std::any_of(loops.begin(), loops.end(), [](const auto& loop) {
    return loop.status != FaceStatus::Unknown;
  });
  if (!marked) return pass_or_replace(face, loops);

  // The grouping reads the shared polylines in place; only a bridge, which
  // asks its own polygons of the cache, needs them copied in.
  PolylineCache cache;
  const auto copy_polylines = [&] {
    for (const auto& loop : loops)
      for (const WorkingEdge& e : loop.wire)
        if (auto found = polylines.find(e.id()); found != polylines.end()) cache.emplace(*found);
  };
  bool copied = false;

  FaceLoops<BooleanCurve> simple;
  simple.reserve(loops.size());
  for (const auto& loop : loops) {
    const std::vector<WorkingEdge> edges(loop.wire.begin(), loop.wire.end());
    for (WorkingWire& piece : split_at_repeated_vertices(edges))
      simple.push_back(BoundaryWire<BooleanCurve>{std::move(piece), loop.status});
  }
  const topology::Shared<geometry::Surface>& handle = face.surface_handle();
  auto groups = group_face_loops(handle, simple, cache, tol, given, &polylines);
  if (!groups) return std::nullopt;

  // A group is moved on whole or read by the bridging, never both.
  std::vector<FaceLoops<BooleanCurve>> final_groups;
  final_groups.reserve(groups->size());
  for (FaceLoops<BooleanCurve>& group : *groups) {
    // Two loops touch only at a vertex of both; a group whose loops share
    // no vertex at all (a plate's top around its hundred holes) needs no
    // test of every pair.
    bool touching = false;
    if (!loops_share_a_vertex(group)) {
      final_groups.push_back(std::move(group));
      continue;
    }
    for (std::size_t i = 0; i < group.size() && !touching; ++i)
      for (std::size_t j = i + 1; j < group.size() && !touching; ++j)
        touching = shared_vertex(group[i].wire, group[j].wire).has_value();
    if (!touching) {
      final_groups.push_back(std::move(group));
      continue;
    }
    if (!copied) {
      copy_polylines();
      copied = true;
    }
    const auto bridged = bridge_touching_loops(handle, group, cache, parameter_line_curve, tol);
    if (!bridged) return std::nullopt;
    auto regrouped = group_face_loops(handle, *bridged, cache, tol, given, &polylines);
    if (!regrouped) return std::nullopt;
    for (auto& g : *regrouped) final_groups.push_back(std::move(g));
  }

  std::vector<DividedFace> out;
  for (const FaceLoops<BooleanCurve>& group : final_groups) {
    FaceStatus side = FaceStatus::Unknown;
    for (const auto& loop : group)
      if (loop.status != FaceStatus::Unknown) {
        side = loop.status;
        break;
      }
    topology::Shared<geometry::Surface> copy(face.surface());
    out.push_back(MarkedFace{side, make_face(wires_of(group), std::move(copy), face.orientation(), 0)});
  }
  return out;
}

std::optional<DividedOperand> divide_operand_faces(
    const std::vector<WorkingFace>& faces, const std::vector<FaceLoops<BooleanCurve>>& loop_lists,
    const EdgePolylineMap& polylines, const BooleanTolerances& tol,
    const DivisionParameterMap* given) {
  // A face without its loop list would silently vanish from the result.
  if (faces.size() != loop_lists.size())
    base::panic("face division: " + std::to_string(faces.size()) + " faces but " +
                std::to_string(loop_lists.size()) + " loop lists");
  const std::optional<CancelToken> token = current_cancel_token();
  std::atomic<bool> failed{false};
  const auto per_face = parallel_map(faces.size(), [&](std::size_t i) {
    if (token && token->is_raised()) throw Cancelled{};
    if (failed.load(std::memory_order_relaxed)) return std::optional<std::vector<DividedFace>>();
    auto divided = divide_face_with_loops(faces[i], loop_lists[i], polylines, tol, given);
    if (!divided) failed.store(true, std::memory_order_relaxed);
    return divided;
  });
  if (failed.load()) return std::nullopt;
  DividedOperand out;
  for (const auto& pieces : per_face) {
    if (!pieces) return std::nullopt;
    for (const DividedFace& piece : *pieces) {
      if (const auto* m = std::get_if<MarkedFace>(&piece)) {
        out.side_of_face[face_identity(m->face)] = m->side;
        out.faces.push_back(m->face);
      } else {
        const auto& r = std::get<ReplacingFace>(piece);
        out.predecessor_of_face[face_identity(r.face)] = r.predecessor;
        out.side_of_face[face_identity(r.face)] = FaceStatus::Unknown;
        out.faces.push_back(r.face);
      }
    }
  }
  return out;
}

}  // namespace vantorel::kernel::solid
