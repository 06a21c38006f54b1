// The offset edit. Selected curves that touch end to end form chains
// (members with a reversed flag, meeting end to start once oriented); each
// chain is offset by d = s·distance (s: the side factor, outwards for a
// closed chain without a side point) and, with `both`, by −d. Neighbouring
// offset pieces are joined at every corner K: snapped when they meet, cut
// at their crossing, lengthened to a crossing within 50·|d| of K, or
// bridged by an arc of radius |d| about K. Open chains offset to both sides
// are closed by caps.
#include <cmath>
#include <optional>

#include "base/total_order.hpp"
#include "core/sketch/curves/curve_edits.hpp"
#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/curve_intersection.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/edit_tolerances.hpp"
#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/record_operations.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Lower bound for the tolerance used in chaining, so that ends still connect when the editor's
// tolerance is tiny or zero.
constexpr double kMinChainGap = 1e-9;
constexpr double kReachOfDistance = 50.0;
constexpr double kOrientationSampling = 0.001;
constexpr double kCapAtStart = 1e-12;

double dist(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One selected curve within a chain. When reversed is set, the chain runs through it from
// parameter 1 to 0.
struct Member {
  std::size_t index;  // into the selection
  bool reversed;
};

// References to the two free ends of one offset side, in chain direction, kept until the caps are
// built.
struct OpenEnds {
  std::string first;
  std::string last;
};

// Builds a reference such as "l4.end" from whichever stored end lies nearest q, as an entity may
// be stored against the chain's direction. The id must exist in the editor.
std::string end_ref(const SketchEditor& editor, const std::string& id, Point2 q) {
  return id + "." + std::string(nearest_end_name(*find_sketch_entity(editor.entities, id).value(), q));
}

// Takes the shorter way round k from ea to sb. The raw difference is first brought into one full
// turn and then into the range above -π up to π. From 170° to -170° it is -340°, which becomes a
// sweep of +20°.
Curve2d arc_join(Point2 k, double radius, Point2 ea, Point2 sb) {
  const double a = std::atan2(ea.y - k.y, ea.x - k.x);
  double w = std::fmod(std::atan2(sb.y - k.y, sb.x - k.x) - a, kFullTurn);
  if (w < 0) w += kFullTurn;
  if (w > 3.141592653589793) w -= kFullTurn;
  return Curve2d{Curve2d::Arc{radius, a, w, k}};
}

// The hit of `hits` whose point on `a` lies nearest `k` (first on ties).
std::optional<Point2> nearest_hit(const Curve2d& a, const std::vector<std::pair<double, double>>& hits, Point2 k) {
  std::optional<Point2> best;
  for (const auto& h : hits) {
    const Point2 p = a.point_at(h.first);
    if (!best || base::total_order_less(dist(p, k), dist(*best, k))) best = p;
  }
  return best;
}

}  // namespace

// Curves are copied out of the editor first, so entities added later do not disturb them. Each
// chain is then built, oriented, offset, joined and stored before the next one starts.
EditResult apply_offset(SketchEditor& editor, const SketchEdit::Offset& edit) {
  // Also rejects NaN and infinity. A negative distance is allowed and flips the side.
  if (!(std::isfinite(edit.distance) && edit.distance != 0.0)) {
    return base::Err(std::string("offset distance must be non-zero"));
  }
  if (edit.entities.empty()) return base::Err(std::string("select entities to offset"));
  std::vector<Curve2d> curves;
  for (const std::string& id : edit.entities) {
    auto c = find_editable_curve(editor.entities, id);
    if (!c) return base::Err(std::move(c.error()));
    curves.push_back(std::move(c.value()));
  }
  const double tol = editor.tolerance;
  // Two different limits: gap decides whether selected curves touch, snap whether offset pieces
  // already meet. Only the first has a lower bound.
  const double gap = kTouchingTolerances * std::max(tol, kMinChainGap);
  const double snap = kTouchingTolerances * tol;
  const double crossing_tol = std::max(kCrossingOfScale * editor.scale, kMinCrossingTolerance);
  const std::size_t n_sel = curves.size();
  std::vector<bool> used(n_sel, false);
  for (std::size_t first = 0; first < n_sel; ++first) {
    if (used[first]) continue;
    used[first] = true;
    std::vector<Member> chain{{first, false}};
    // A closed curve has no free end and forms a chain by itself.
    if (!curve_is_closed(curves[first])) {
      const auto free_end = [&](const Member& m) { return curves[m.index].point_at(m.reversed ? 0.0 : 1.0); };
      const auto free_start = [&](const Member& m) { return curves[m.index].point_at(m.reversed ? 1.0 : 0.0); };
      // Extends the chain at its back, one curve per pass, since each addition moves the free end.
      // The first match in selection order wins. With the free end at (4,0), a line from (4,3) to
      // (4,0) touches with its end, so it is taken reversed and the free end becomes (4,3).
      for (bool grew = true; grew;) {
        grew = false;
        const Point2 e = free_end(chain.back());
        for (std::size_t j = 0; j < n_sel && !grew; ++j) {
          if (used[j] || curve_is_closed(curves[j])) continue;
          const bool s_near = dist(curves[j].point_at(0.0), e) <= gap, e_near = dist(curves[j].point_at(1.0), e) <= gap;
          if (!s_near && !e_near) continue;
          chain.push_back({j, e_near && !s_near});
          used[j] = grew = true;
        }
      }
      // Does the same at the front, where a new member must finish at the chain's start; the
      // reversal test is therefore mirrored.
      for (bool grew = true; grew;) {
        grew = false;
        const Point2 s = free_start(chain.front());
        for (std::size_t j = 0; j < n_sel && !grew; ++j) {
          if (used[j] || curve_is_closed(curves[j])) continue;
          const bool s_near = dist(curves[j].point_at(0.0), s) <= gap, e_near = dist(curves[j].point_at(1.0), s) <= gap;
          if (!s_near && !e_near) continue;
          chain.insert(chain.begin(), Member{j, s_near && !e_near});
          used[j] = grew = true;
        }
      }
    }
    std::vector<Curve2d> oriented;
    std::vector<std::string> kinds;
    for (const Member& m : chain) {
      oriented.push_back(m.reversed ? reversed_curve(curves[m.index]) : curves[m.index]);
      kinds.push_back(entity_kind_name(editor.entities, edit.entities[m.index]));
    }
    // A single curve whose ends lie within the gap counts as closed too.
    const bool closed = (oriented.size() == 1 && curve_is_closed(oriented[0])) ||
                        dist(oriented.front().point_at(0.0), oriented.back().point_at(1.0)) <= gap;
    double s = 1.0;
    if (edit.side) {
      const Point2 side{(*edit.side)[0], (*edit.side)[1]};
      std::size_t best = 0;
      // The side is judged at the curve nearest the side point; the earlier one wins a tie.
      ClosestParam best_c = oriented[0].closest_param(side);
      for (std::size_t i = 1; i < oriented.size(); ++i) {
        const ClosestParam c = oriented[i].closest_param(side);
        if (c.distance < best_c.distance) {
          best = i;
          best_c = c;
        }
      }
      const Point2 p = oriented[best].point_at(best_c.t), t = oriented[best].tangent_at(best_c.t);
      // The cross product is positive when the side point lies left of the direction of travel.
      // Going along +x with the side point 3 above gives 3, so s = 1. A point exactly on the
      // tangent line counts as left.
      s = t.x * (side.y - p.y) - t.y * (side.x - p.x) >= 0 ? 1.0 : -1.0;
    } else if (closed) {
      std::vector<Point2> polygon;
      for (const Curve2d& c : oriented) {
        for (const CurveSample& sample : c.tessellate(kOrientationSampling * editor.scale)) polygon.push_back(sample.point);
      }
      // The shoelace sum gives twice the signed area, but only its sign matters. A
      // counter-clockwise unit square gives 2, so s = -1 and the offset goes to the right, which
      // is outside. Points repeated at corners add zero.
      double area = 0.0;
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
      }
      s = area > 0 ? -1.0 : 1.0;
    }
    const double d = s * edit.distance;
    std::vector<double> sides{d};
    if (edit.both) sides.push_back(-d);
    std::vector<OpenEnds> open_ends;
    for (const double di : sides) {
      std::vector<Curve2d> pieces;
      for (const Curve2d& c : oriented) {
        auto o = offset_curve(c, di);
        if (!o) return base::Err(std::move(o.error()));
        pieces.push_back(std::move(o.value()));
      }
      const std::size_t n = pieces.size();
      // A closed chain of n pieces has n corners, an open one n - 1, and a lone closed curve none.
      // A chain always has a member, so n - 1 cannot wrap.
      const std::size_t joins = closed ? (n >= 2 ? n : 0) : n - 1;
      std::vector<std::optional<Curve2d>> arc_after(n);
      for (std::size_t k = 0; k < joins; ++k) {
        // Pieces are edited in place: a middle piece gets its start cut at one corner and its end
        // at the next.
        Curve2d& a = pieces[k];
        Curve2d& b = pieces[(k + 1) % n];
        // Taken from the source curve, since the offset ends no longer touch the corner.
        const Point2 corner = oriented[k].point_at(1.0);
        const Point2 ea = a.point_at(1.0), sb = b.point_at(0.0);
        if (dist(ea, sb) <= snap) {
          // Closes the small remaining gap by moving the start of b onto the end of a; if that
          // fails, b stays as it is.
          if (auto t = trim_curve_start(b, ea)) b = *t;
          continue;
        }
        // Two pieces may cross more than once, and in a closed chain of two the same pair meets at
        // both corners. Choosing the hit nearest the corner picks the right one.
        std::optional<Point2> x = nearest_hit(a, intersect_curves(a, b, crossing_tol), corner);
        if (!x) {
          const auto la = extend_curve(a, editor.scale), lb = extend_curve(b, editor.scale);
          if (la && lb) {
            const auto hit = nearest_hit(*la, intersect_curves(*la, *lb, crossing_tol), corner);
            // For two lines at a right angle and d = 2, the crossing lies about 2.83 from the
            // corner, well under the limit of 100. Lines meeting at less than roughly 2.3° exceed
            // the limit and get an arc instead.
            if (hit && dist(*hit, corner) < kReachOfDistance * std::fabs(di)) x = hit;
          }
        }
        if (x) {
          // The cut works on a curve's start, so a is reversed, cut and turned back. Both results
          // are needed before either piece changes; otherwise the arc below starts and ends at the
          // untouched ends.
          const auto a_cut = trim_curve_start(reversed_curve(a), *x);
          const auto b_cut = trim_curve_start(b, *x);
          if (a_cut && b_cut) {
            a = reversed_curve(*a_cut);
            b = *b_cut;
            continue;
          }
        }
        arc_after[k] = arc_join(corner, std::fabs(di), ea, sb);
      }
      std::vector<Curve2d> outputs;
      std::vector<std::string> output_kinds;
      // Puts each arc between its neighbours, so that consecutive outputs always meet: three open
      // pieces with an arc after the first give four outputs and three junctions.
      for (std::size_t k = 0; k < n; ++k) {
        outputs.push_back(pieces[k]);
        output_kinds.push_back(kinds[k]);
        if (arc_after[k]) {
          outputs.push_back(*arc_after[k]);
          output_kinds.push_back("arc");
        }
      }
      std::vector<std::string> ids;
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        // New pieces are not construction geometry, whatever their sources are.
        ids.push_back(editor.add_entity(entity_from_curve(outputs[i], std::string(), false, output_kinds[i])));
      }
      const std::size_t m = outputs.size();
      const std::size_t junctions = closed ? (m >= 2 ? m : 0) : m - 1;
      for (std::size_t h = 0; h < junctions; ++h) {
        const Point2 q = outputs[h].point_at(1.0);
        editor.add_relation(part::ConstraintKind::kCoincident,
                            {end_ref(editor, ids[h], q), end_ref(editor, ids[(h + 1) % m], q)});
      }
      if (!closed) {
        open_ends.push_back({end_ref(editor, ids.front(), outputs.front().point_at(0.0)),
                             end_ref(editor, ids.back(), outputs.back().point_at(1.0))});
      }
    }
    // Needs exactly one pair of ends per side: entry 0 belongs to d and entry 1 to -d.
    if (!closed && edit.both && open_ends.size() == 2 && edit.cap != OffsetCap::kNone) {
      for (int cap = 0; cap < 2; ++cap) {
        const Point2 c = cap == 0 ? oriented.front().point_at(0.0) : oriented.back().point_at(1.0);
        const std::string& r0 = cap == 0 ? open_ends[0].first : open_ends[0].last;
        const std::string& r1 = cap == 0 ? open_ends[1].first : open_ends[1].last;
        // Reads the positions back from the stored entities, so the cap begins and finishes where
        // they really end.
        auto p0 = resolve_point_ref(editor.entities, r0);
        if (!p0) return base::Err(std::move(p0.error()));
        auto p1 = resolve_point_ref(editor.entities, r1);
        if (!p1) return base::Err(std::move(p1.error()));
        part::SketchEntity entity;
        if (edit.cap == OffsetCap::kLine) {
          part::LineEntity line;
          line.start = {p0.value().x, p0.value().y};
          line.end = {p1.value().x, p1.value().y};
          entity = line;
        } else {
          const Point2 start = oriented.front().point_at(0.0);
          Point2 dir;
          // Tells the two caps apart by position. The direction is made to point out of the chain:
          // against the tangent at its start, along it at its end.
          if (dist(c, start) <= kCapAtStart) {
            const Point2 t = oriented.front().tangent_at(0.0);
            dir = {-t.x, -t.y};
          } else {
            dir = oriented.back().tangent_at(1.0);
          }
          const Point2 a0 = p0.value(), a1 = p1.value();
          // Picks the order in which a counter-clockwise arc bulges outwards. With c at the
          // origin, dir (1,0) and a0 at (0,1), the value is -1, so the arc runs from a1 at (0,-1)
          // through (1,0) to a0.
          const bool from_p1 = (a0.x - c.x) * dir.y - (a0.y - c.y) * dir.x < 0;
          part::ArcEntity arc;
          arc.center = {c.x, c.y};
          arc.start = from_p1 ? part::SketchPoint{a1.x, a1.y} : part::SketchPoint{a0.x, a0.y};
          arc.end = from_p1 ? part::SketchPoint{a0.x, a0.y} : part::SketchPoint{a1.x, a1.y};
          entity = arc;
        }
        const std::string cap_id = editor.add_entity(std::move(entity));
        // The cap may have been stored in either order, so its matching end is found by position.
        editor.add_relation(part::ConstraintKind::kCoincident, {r0, end_ref(editor, cap_id, p0.value())});
        editor.add_relation(part::ConstraintKind::kCoincident, {r1, end_ref(editor, cap_id, p1.value())});
      }
    }
  }
  // Done last, once for the whole selection. The lookups succeed because every id was resolved at
  // the top and nothing has been deleted since.
  if (edit.construction_base) {
    for (const std::string& id : edit.entities) set_construction(*find_sketch_entity_mut(editor.entities, id).value(), true);
  }
  return {};
}

}  // namespace vantorel::core::sketch::edit
