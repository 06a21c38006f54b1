#include "kernel/adapter/modeling/shell_rebuild.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/moved_face_meeting.hpp"
#include "kernel/adapter/modeling/edge_curve_trace.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using geometry::Curve;
using geometry::Surface;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::Vertex;
using topology::VertexId;

constexpr std::size_t kHintTrials = 100;

void add_unique(std::vector<std::size_t>& list, std::size_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 2) + ", " + base::fixed_number(p.y, 2) + ", " +
         base::fixed_number(p.z, 2) + ")";
}

struct VertexEntry {
  Vertex old;
  Point3 point;
  std::vector<std::size_t> faces;
  std::vector<EdgeId> edges;
  Point3 moved;
  Vector3 shift;
  std::optional<Vertex> rebuilt;
};

struct EdgeEntry {
  Edge old;  // as stored: vertices() are its stored front and back
  std::vector<std::size_t> faces;
};

// The tables the walk fills, read-only during the edge pass.
struct Tables {
  std::span<const Face> faces;
  std::vector<Surface> targets;
  std::vector<bool> replaced;
  std::span<const double> deviations;
  double model_size = 1.0;
  std::vector<VertexEntry> vertices;
  std::unordered_map<VertexId, std::size_t> vertex_index;
  std::vector<EdgeEntry> edges;
  std::unordered_map<EdgeId, std::size_t> edge_index;
  std::span<const EdgeStandIn> stand_ins;
  std::unordered_map<EdgeId, std::vector<std::size_t>> stand_ins_of_edge;
  const FaceCollapse* collapse = nullptr;
  // Edges of collapsed faces: dropped ones, and those merged into another
  // (true when they run against it).
  std::unordered_map<EdgeId, bool> merged_against;
  std::unordered_set<EdgeId> dropped;

  bool collapsed(std::size_t f) const {
    return collapse != nullptr && f < collapse->faces.size() && collapse->faces[f];
  }
  // The vertex that stands for `v` once collapsed faces are gone.
  const Vertex& merged(const Vertex& v) const {
    if (collapse == nullptr) return v;
    const auto found = collapse->merged_into.find(v.id());
    return found == collapse->merged_into.end() ? v : found->second;
  }

  // The surface face `f` stands on along `edge`: its stand-in there, or its
  // target.
  const Surface& surface_along(EdgeId edge, std::size_t f) const {
    if (const auto found = stand_ins_of_edge.find(edge); found != stand_ins_of_edge.end())
      for (std::size_t k : found->second)
        if (stand_ins[k].face == f) return stand_ins[k].surface;
    return targets[f];
  }

  bool has_stand_in(EdgeId edge) const { return stand_ins_of_edge.contains(edge); }

  const VertexEntry& vertex(const Vertex& v) const {
    return vertices[vertex_index.at(merged(v).id())];
  }

  double tolerance_of(std::span<const std::size_t> face_list) const {
    double largest = 0.0;
    for (std::size_t f : face_list) {
      if (f >= deviations.size() || std::isnan(deviations[f])) continue;
      largest = std::max(largest, deviations[f]);
    }
    return 2.0 * largest;
  }
};

void walk_faces(Tables& tables) {
  std::unordered_set<EdgeId> on_collapsed;
  for (std::size_t i = 0; i < tables.faces.size(); ++i)
    if (tables.collapsed(i))
      tables.faces[i].for_each_walked_edge([&](const Edge& e) { on_collapsed.insert(e.id()); });
  // Edges of collapsed faces by their merged ends, lower id first.
  std::unordered_map<VertexId, std::unordered_map<VertexId, EdgeId>> by_ends;
  for (std::size_t i = 0; i < tables.faces.size(); ++i) {
    if (tables.collapsed(i)) continue;
    tables.faces[i].for_each_walked_edge([&](const Edge& edge) {
      if (tables.dropped.contains(edge.id())) return;
      const Edge stored = edge.orientation() ? edge : edge.inverse();
      const Vertex& front = tables.merged(stored.vertices().first);
      const Vertex& back = tables.merged(stored.vertices().second);
      EdgeId key = edge.id();
      if (on_collapsed.contains(edge.id()) && !tables.edge_index.contains(edge.id())) {
        if (front.id() == back.id()) {
          tables.dropped.insert(edge.id());
          return;
        }
        const bool low_first = front.id() < back.id();
        const VertexId lo = low_first ? front.id() : back.id();
        const VertexId hi = low_first ? back.id() : front.id();
        auto [found, first] = by_ends[lo].try_emplace(hi, edge.id());
        if (!first) {
          key = found->second;
          const Edge& other = tables.edges[tables.edge_index.at(key)].old;
          tables.merged_against[edge.id()] =
              tables.merged(other.vertices().first).id() != front.id();
          tables.edge_index.emplace(edge.id(), tables.edge_index.at(key));
        }
      }
      auto [slot, fresh] = tables.edge_index.try_emplace(key, tables.edges.size());
      if (fresh) tables.edges.push_back(EdgeEntry{stored, {}});
      add_unique(tables.edges[slot->second].faces, i);
      for (const Vertex* v : {&front, &back}) {
        auto [at, added] = tables.vertex_index.try_emplace(v->id(), tables.vertices.size());
        if (added) {
          const Point3 p = v->point();
          tables.vertices.push_back(VertexEntry{*v, p, {}, {}, p, Vector3{}, std::nullopt});
        }
        add_unique(tables.vertices[at->second].faces, i);
        std::vector<EdgeId>& edges = tables.vertices[at->second].edges;
        if (std::find(edges.begin(), edges.end(), edge.id()) == edges.end())
          edges.push_back(edge.id());
      }
    });
  }
}

// A circular cylinder: a point of its axis, the axis's unit direction and
// the radius.
struct Cylinder {
  Point3 centre;
  Vector3 axis;
  double radius = 0.0;
};

// The cylinder a NURBS surface lies on (a round's face between two planes):
// its lines along one parameter straight and parallel, its lines along the
// other circles across them, judged at 5 × 3 points to kFineRelative of the
// size. None for any other surface.
std::optional<Cylinder> nurbs_cylinder(const Surface& s, double size) {
  const auto* nurbs = std::get_if<geometry::NurbsSurface>(&s.kind);
  if (nurbs == nullptr) return std::nullopt;
  const auto [u_range, v_range] = nurbs->parameter_range();
  const double near = kFineRelative * std::max(size, 1.0);
  for (const bool arcs_along_u : {true, false}) {
    // a runs along the arcs, l along the lines, both from 0 to 1.
    const auto at = [&](double a, double l) {
      const double x = arcs_along_u ? a : l, y = arcs_along_u ? l : a;
      return s.evaluate(u_range.first + x * (u_range.second - u_range.first),
                        v_range.first + y * (v_range.second - v_range.first));
    };
    const Vector3 along = at(0.0, 1.0) - at(0.0, 0.0);
    const double length = core::magnitude(along);
    if (!(length > near)) continue;
    const Vector3 axis = along / length;
    bool straight = true;
    for (int k = 0; k <= 4 && straight; ++k) {
      const Point3 p0 = at(k / 4.0, 0.0), pm = at(k / 4.0, 0.5), p1 = at(k / 4.0, 1.0);
      const Vector3 off = (pm - p0) - axis * core::dot(pm - p0, axis);
      straight = core::magnitude((p1 - p0) - along) <= near && core::magnitude(off) <= near;
    }
    if (!straight) continue;
    const std::optional<geometry::PointsCircle> circle =
        geometry::circle_through(at(0.0, 0.0), at(1.0 / 3.0, 0.0), at(2.0 / 3.0, 0.0));
    if (!circle || !std::isfinite(circle->radius) ||
        !(core::magnitude(core::cross(circle->normal, axis)) <= kFineRelative))
      continue;
    bool round = true;
    for (const double a : {0.125, 0.5, 0.875, 1.0})
      round =
          round && std::abs(core::distance(at(a, 0.0), circle->centre) - circle->radius) <= near;
    if (round) return Cylinder{circle->centre, axis, circle->radius};
  }
  return std::nullopt;
}

// Whether two surfaces can run tangent along a whole line: a plane and a
// cylinder along it, or two cylinders side by side, as a side and its round
// do (a ball touching a plane at one point does not).
bool tangent_along_line(const Surface& a, const Surface& b, double size) {
  const auto cylinder_of = [&](const Surface& s) -> std::optional<Cylinder> {
    return nurbs_cylinder(s, size);
  };
  const auto plane_normal = [](const Surface& s) -> std::optional<Vector3> {
    const auto* plane = std::get_if<geometry::Plane>(&s.kind);
    if (plane == nullptr) return std::nullopt;
    return core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
  };
  const std::optional<Vector3> na = plane_normal(a), nb = plane_normal(b);
  if (na && nb) return false;
  const std::optional<Cylinder> ca = na ? std::nullopt : cylinder_of(a);
  const std::optional<Cylinder> cb = nb ? std::nullopt : cylinder_of(b);
  if (na && cb) return std::abs(core::dot(*na, cb->axis)) <= kFineRelative;
  if (nb && ca) return std::abs(core::dot(*nb, ca->axis)) <= kFineRelative;
  if (!ca || !cb || !(core::magnitude(core::cross(ca->axis, cb->axis)) <= kFineRelative))
    return false;
  // Pieces of one cylinder (or of coaxial ones) never touch along a line.
  const Vector3 apart = cb->centre - ca->centre;
  return core::magnitude(apart - ca->axis * core::dot(apart, ca->axis)) >
         kRelativeLength * std::max(size, 1.0);
}

// Two of a vertex's surfaces that run tangent there.
struct TangentPair {
  std::size_t a, b;
  double turn;  // +1 when the normals agree, −1 when opposed
};

// At p: every surface's signed distance, then per tangent pair the
// difference of its two normals turned alike, which vanishes where the pair
// touches. None where a surface cannot be measured.
std::optional<std::vector<double>> tangency_residual(std::span<const Surface* const> surfaces,
                                                     std::span<ParameterHint> hints,
                                                     std::span<const TangentPair> pairs,
                                                     const Point3& p) {
  std::vector<SurfaceDistance> distances;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    std::optional<SurfaceDistance> d = signed_distance_to_surface(*surfaces[i], p, hints[i]);
    if (!d) return std::nullopt;
    distances.push_back(*d);
  }
  std::vector<double> residual;
  for (const SurfaceDistance& d : distances) residual.push_back(d.w);
  for (const TangentPair& pair : pairs) {
    const Vector3 gap = distances[pair.a].n - distances[pair.b].n * pair.turn;
    residual.insert(residual.end(), {gap.x, gap.y, gap.z});
  }
  return residual;
}

double largest_entry(std::span<const double> values, std::size_t from, std::size_t to) {
  double largest = 0.0;
  for (std::size_t i = from; i < to; ++i) largest = std::max(largest, std::abs(values[i]));
  return largest;
}

// Where two of a vertex's surfaces run tangent along a line (a side's
// offset and its upright round's), the meeting found within the solver's
// tolerance may lie off that line by the square root of it: a plane and a
// round of radius 3 agree within 1e-7 of the size over 9e-4 mm, which slid
// a drafted box's inner corners that far along its floor and left its wall
// a 1e-8 share of its volume light. The point is polished by Gauss-Newton
// steps (a difference Jacobian) on every surface's distance and each
// tangent pair's normal difference; kept only where every distance stays
// within the fine tolerance and the normals come closer. Normals that
// already agree leave it where it is.
Point3 polished_at_tangency(std::span<const Surface* const> surfaces,
                            std::span<ParameterHint> hints, const Point3& start,
                            double model_size) {
  // Normals within about half a degree make a tangent pair; the polish
  // moves the point by at most a thousandth of the size in all.
  constexpr double kTangentPairSine = 1e-2;
  constexpr double kReachShare = 1e-3;
  constexpr int kSteps = 8;
  const std::size_t k = surfaces.size();
  std::vector<ParameterHint> at(hints.begin(), hints.end());
  std::vector<SurfaceDistance> feet;
  for (std::size_t i = 0; i < k; ++i) {
    std::optional<SurfaceDistance> d = signed_distance_to_surface(*surfaces[i], start, at[i]);
    if (!d) return start;
    feet.push_back(*d);
  }
  std::vector<TangentPair> pairs;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b)
      if (core::magnitude(core::cross(feet[a].n, feet[b].n)) < kTangentPairSine &&
          tangent_along_line(*surfaces[a], *surfaces[b], model_size))
        pairs.push_back(TangentPair{a, b, core::dot(feet[a].n, feet[b].n) > 0.0 ? 1.0 : -1.0});
  if (pairs.empty() || k < 3) return start;
  const double size = std::max(model_size, 1.0);
  const double h = kRelativeLength * size;
  std::optional<std::vector<double>> f = tangency_residual(surfaces, at, pairs, start);
  if (!f) return start;
  const std::size_t m = f->size();
  const double first_turn = largest_entry(*f, k, m);
  if (!(first_turn > kFineRelative)) return start;
  Point3 p = start;
  for (int step = 0; step < kSteps; ++step) {
    std::array<std::vector<double>, 3> columns;
    for (std::size_t c = 0; c < 3; ++c) {
      Vector3 d;
      (c == 0 ? d.x : c == 1 ? d.y : d.z) = h;
      std::vector<ParameterHint> trial = at;
      std::optional<std::vector<double>> g = tangency_residual(surfaces, trial, pairs, p + d);
      if (!g) return start;
      columns[c].resize(m);
      for (std::size_t r = 0; r < m; ++r) columns[c][r] = ((*g)[r] - (*f)[r]) / h;
    }
    std::array<std::array<double, 3>, 3> a{};
    std::array<double, 3> b{};
    for (std::size_t r = 0; r < m; ++r)
      for (std::size_t i = 0; i < 3; ++i) {
        b[i] -= columns[i][r] * (*f)[r];
        for (std::size_t j = 0; j < 3; ++j) a[i][j] += columns[i][r] * columns[j][r];
      }
    const auto det3 = [](const std::array<std::array<double, 3>, 3>& x) {
      return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
             x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
             x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double det = det3(a);
    if (!(std::abs(det) > 0.0) || !std::isfinite(det)) break;
    std::array<double, 3> x{};
    for (std::size_t c = 0; c < 3; ++c) {
      std::array<std::array<double, 3>, 3> ac = a;
      for (std::size_t r = 0; r < 3; ++r) ac[r][c] = b[r];
      x[c] = det3(ac) / det;
    }
    const Vector3 move(x[0], x[1], x[2]);
    if (!(core::distance(p + move, start) <= kReachShare * size)) break;
    std::vector<ParameterHint> trial = at;
    std::optional<std::vector<double>> g = tangency_residual(surfaces, trial, pairs, p + move);
    if (!g) break;
    p = p + move;
    f = std::move(g);
    at = std::move(trial);
    if (core::magnitude(move) <= kRoundingShare * size) break;
  }
  if (!(largest_entry(*f, 0, k) <= kFineRelative * size) || !(largest_entry(*f, k, m) < first_turn))
    return start;
  std::copy(at.begin(), at.end(), hints.begin());
  return p;
}

std::optional<std::string> move_vertices(Tables& tables) {
  for (VertexEntry& entry : tables.vertices) {
    cancel_checkpoint();
    const bool touched =
        std::any_of(entry.faces.begin(), entry.faces.end(),
                    [&](std::size_t f) { return tables.replaced[f]; }) ||
        std::any_of(entry.edges.begin(), entry.edges.end(),
                    [&](EdgeId e) { return tables.has_stand_in(e); });
    if (touched) {
      std::vector<const Surface*> surfaces;
      std::vector<ParameterHint> hints;
      for (std::size_t f : entry.faces) {
        std::vector<const Surface*> standing;
        for (EdgeId e : entry.edges) {
          const Surface* s = &tables.surface_along(e, f);
          if (s != &tables.targets[f] && std::find(standing.begin(), standing.end(), s) ==
                                             standing.end())
            standing.push_back(s);
        }
        if (standing.empty()) {
          surfaces.push_back(&tables.targets[f]);
          const Surface own = tables.faces[f].surface();
          hints.push_back(geometry::nearest_parameter(own, entry.point, std::nullopt, kHintTrials));
          continue;
        }
        // The old point lies on every stand-in: each starts from its own foot.
        for (const Surface* s : standing) {
          surfaces.push_back(s);
          hints.push_back(geometry::nearest_parameter(*s, entry.point, std::nullopt, kHintTrials));
        }
      }
      auto met = check_moved_faces_meet(entry.point, surfaces, hints, tables.model_size,
                                        tables.tolerance_of(entry.faces));
      if (!met.has_value()) return std::move(met.error());
      entry.moved = polished_at_tangency(surfaces, hints, met.value(), tables.model_size);
    }
    entry.shift = entry.moved - entry.point;
    entry.rebuilt.emplace(entry.moved);
  }
  return std::nullopt;
}

// Whether `curve` runs from a_moved to b_moved (within the trace's split
// tolerance) on every surface of the setting, at 15 inner points.
bool lies_on_surfaces(const Curve& curve, const Point3& a_moved, const Point3& b_moved,
                      const EdgeTraceSetting& setting, const CurvePointHints& hints) {
  const auto [t0, t1] = curve.parameter_range();
  const double near = edge_split_tolerance(setting.model_size, setting.tolerance);
  if (!(core::distance(curve.evaluate(t0), a_moved) <= near) ||
      !(core::distance(curve.evaluate(t1), b_moved) <= near))
    return false;
  const EdgeTraceSetting on_curve{[&](double t) { return curve.evaluate(t0 + t * (t1 - t0)); },
                                  setting.surfaces, setting.model_size, setting.tolerance};
  const std::size_t n = setting.surfaces.size();
  constexpr int kChecks = 16;
  for (int i = 1; i < kChecks; ++i) {
    const double t = static_cast<double>(i) / kChecks;
    auto met = solve_edge_sample(on_curve, t, hints(t, HintList(n), n));
    if (!met.has_value() || !(core::distance(met.value().point, on_curve.guide(t)) <= near))
      return false;
  }
  return true;
}

// The old curve carried by the similarity that takes its ends to their new
// places (x ↦ a' + k·(x − a), k the ratio of the new chord to the old one,
// which must keep its direction), where that copy lies on both new
// surfaces: a line or an exact arc between faces moved concentrically (a
// round's arc on a floor moved up, or its tangent line on a side moved in)
// stays a line or an exact arc, where a traced cubic strays up to the
// trace's tolerance and readers of the export follow it. None otherwise.
std::optional<Curve> similar_copy(const Curve& old, const Point3& a, const Point3& b,
                                  const Point3& a_moved, const Point3& b_moved,
                                  const EdgeTraceSetting& setting, const CurvePointHints& hints) {
  const Vector3 before = b - a, after = b_moved - a_moved;
  const double chord = core::magnitude(before);
  if (!(chord > 0.0)) return std::nullopt;
  const double k = core::magnitude(after) / chord;
  if (!(k > 0.0) || core::magnitude(core::cross(before, after)) > kFineRelative * chord * chord * k)
    return std::nullopt;
  if (!(core::dot(before, after) > 0.0)) return std::nullopt;
  const auto carried = [&](const Point3& x) { return a_moved + (x - a) * k; };
  std::optional<Curve> copy;
  if (const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&old.kind)) {
    std::vector<core::Vector4> points = nurbs->control_points();
    for (core::Vector4& h : points) {
      const Point3 p = carried(core::to_point(h));
      h = core::Vector4(p.x * h.w, p.y * h.w, p.z * h.w, h.w);
    }
    auto built = geometry::NurbsCurve<core::Vector4>::try_new(nurbs->knot_vec(), std::move(points));
    if (!built.has_value()) return std::nullopt;
    copy.emplace(std::move(built.value()));
  } else if (std::holds_alternative<geometry::Line<Point3>>(old.kind)) {
    copy.emplace(geometry::Line<Point3>{a_moved, b_moved});
  } else {
    return std::nullopt;
  }
  if (!lies_on_surfaces(*copy, a_moved, b_moved, setting, hints)) return std::nullopt;
  return copy;
}

// The section of a cylinder by a plane across its axis, from a to b (points
// of both) on the side of `through`: the circle's arc between the points'
// shadows along the axis, as rational quadratic spans of at most a quarter
// turn, carried onto the plane along the axis. That map is affine, so the
// arc becomes the exact ellipse, where a traced cubic strays up to the
// trace's tolerance (6e-7 on a drafted box's rounds, a 1e-8 share of its
// wall's volume). None where the plane runs along the axis.
std::optional<Curve> cylinder_section(const Cylinder& cylinder, const geometry::Plane& plane,
                                      const Point3& a, const Point3& b, const Point3& through) {
  constexpr double pi = std::numbers::pi;
  const Vector3 normal = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  const double across = core::dot(normal, cylinder.axis);
  if (!(std::abs(across) > kRelativeLength)) return std::nullopt;
  const auto shadow = [&](const Point3& x) {
    const Vector3 d = x - cylinder.centre;
    return d - cylinder.axis * core::dot(d, cylinder.axis);
  };
  const Vector3 from = shadow(a);
  if (!(core::magnitude(from) > 0.0)) return std::nullopt;
  const Vector3 e1 = core::normalize(from);
  Vector3 e2 = core::cross(cylinder.axis, e1);
  const auto turn = [&](const Point3& x) {
    const Vector3 d = shadow(x);
    const double angle = std::atan2(core::dot(d, e2), core::dot(d, e1));
    return angle < 0.0 ? angle + 2.0 * pi : angle;
  };
  double sweep = turn(b);
  if (turn(through) > sweep) {
    e2 = -e2;
    sweep = 2.0 * pi - sweep;
  }
  if (!(sweep > kRelativeLength && sweep < 2.0 * pi)) return std::nullopt;
  const int spans =
      std::max(1, static_cast<int>(std::ceil(sweep / (pi / 2.0) - kQuarterSpanRounding)));
  const double step = sweep / spans, weight = std::cos(step / 2.0);
  const auto on_plane = [&](double angle, double reach, double w) {
    const Point3 x = cylinder.centre + (e1 * std::cos(angle) + e2 * std::sin(angle)) * reach;
    const Point3 p = x + cylinder.axis * (core::dot(normal, plane.o - x) / across);
    return core::Vector4(p.x * w, p.y * w, p.z * w, w);
  };
  std::vector<core::Vector4> points{on_plane(0.0, cylinder.radius, 1.0)};
  std::vector<double> knots{0.0, 0.0, 0.0};
  for (int k = 0; k < spans; ++k) {
    points.push_back(on_plane((k + 0.5) * step, cylinder.radius / weight, weight));
    points.push_back(on_plane((k + 1) * step, cylinder.radius, 1.0));
    knots.insert(knots.end(), k + 1 < spans ? 2 : 3, static_cast<double>(k + 1));
  }
  auto built = geometry::NurbsCurve<core::Vector4>::try_new(geometry::KnotVec::from_vec(knots),
                                                            std::move(points));
  if (!built.has_value()) return std::nullopt;
  return Curve(std::move(built.value()));
}

// The exact section where one of the two surfaces is a plane and the other
// a cylinder across it, when it lies on both (checked as a similar copy is).
std::optional<Curve> plane_cylinder_section(const Surface& s0, const Surface& s1,
                                            const Point3& a_moved, const Point3& b_moved,
                                            const Point3& through, const EdgeTraceSetting& setting,
                                            const CurvePointHints& hints) {
  const auto* plane = std::get_if<geometry::Plane>(&s0.kind);
  const Surface* other = &s1;
  if (plane == nullptr) {
    plane = std::get_if<geometry::Plane>(&s1.kind);
    other = &s0;
  }
  if (plane == nullptr) return std::nullopt;
  const std::optional<Cylinder> cylinder = nurbs_cylinder(*other, setting.model_size);
  if (!cylinder) return std::nullopt;
  std::optional<Curve> section = cylinder_section(*cylinder, *plane, a_moved, b_moved, through);
  if (!section || !lies_on_surfaces(*section, a_moved, b_moved, setting, hints))
    return std::nullopt;
  return section;
}

base::Result<Curve, std::string> rebuild_edge_curve(const EdgeEntry& entry, const Tables& tables) {
  const VertexEntry& a = tables.vertex(entry.old.vertices().first);
  const VertexEntry& b = tables.vertex(entry.old.vertices().second);
  const bool replaced = std::any_of(entry.faces.begin(), entry.faces.end(),
                                    [&](std::size_t f) { return tables.replaced[f]; }) ||
                        tables.has_stand_in(entry.old.id());
  if (!replaced && core::magnitude2(a.shift) == 0.0 && core::magnitude2(b.shift) == 0.0)
    return entry.old.curve();
  const std::size_t k = entry.faces.size();
  if (k != 2)
    return base::Err("an edge is shared by " + std::to_string(k) +
                     " faces; only manifold solids can be modified");
  const Surface& s0 = tables.surface_along(entry.old.id(), entry.faces[0]);
  const Surface& s1 = tables.surface_along(entry.old.id(), entry.faces[1]);
  const Curve old = entry.old.curve();
  const Vector3 before = b.point - a.point;
  const Vector3 after = b.moved - a.moved;
  if (std::holds_alternative<geometry::Plane>(s0.kind) &&
      std::holds_alternative<geometry::Plane>(s1.kind) &&
      std::holds_alternative<geometry::Line<Point3>>(old.kind)) {
    if (kFineRelative * core::magnitude2(before) >= core::dot(after, before))
      return base::Err("the edge from " + point_text(a.point) + " to " + point_text(b.point) +
                       " collapses");
    return Curve(geometry::Line<Point3>{a.moved, b.moved});
  }
  const std::pair<double, double> range = old.parameter_range();
  if (core::magnitude(before) > kFineRelative * tables.model_size &&
      core::dot(before, after) <= 0.0)
    return base::Err("an edge near " + point_text(a.point) + " collapses");
  const std::array<const Surface*, 2> surfaces{&s0, &s1};
  const CurvePointHints hints(old, range, entry.faces, tables.faces);
  const double tolerance = tables.tolerance_of(entry.faces);
  {
    const SeedGridScope seed_grids(surfaces);
    const EdgeTraceSetting setting{{}, surfaces, tables.model_size, tolerance};
    std::optional<Curve> copy =
        similar_copy(old, old.evaluate(range.first), old.evaluate(range.second), a.moved, b.moved,
                     setting, hints);
    if (copy) return std::move(*copy);
    const DisplacedCurveGuide guide(old, range, a.shift, b.shift);
    std::optional<Curve> section =
        plane_cylinder_section(s0, s1, a.moved, b.moved, guide(0.5), setting, hints);
    if (section) return std::move(*section);
  }
  auto traced =
      trace_edge_curve({a.moved, b.moved}, DisplacedCurveGuide(old, range, a.shift, b.shift), hints,
                       surfaces, tables.model_size, tolerance);
  if (!traced.has_value()) {
    if (traced.error().empty())
      return base::Err("an edge near " + point_text(a.point) + " degenerates");
    return base::Err(std::move(traced.error()));
  }
  return Curve(std::move(traced.value()));
}

}  // namespace

base::Result<ShellRebuild, std::string> rebuild_shell_on_surfaces(
    std::span<const Face> faces, std::span<const std::optional<Surface>> replacements,
    std::span<const double> face_deviations, double model_size,
    std::span<const EdgeStandIn> stand_ins, const FaceCollapse* collapse) {
  if (replacements.size() != faces.size())
    return base::Err(std::string("internal: face count mismatch"));
  Tables tables;
  tables.faces = faces;
  tables.deviations = face_deviations;
  tables.model_size = model_size;
  tables.stand_ins = stand_ins;
  tables.collapse = collapse;
  for (std::size_t k = 0; k < stand_ins.size(); ++k)
    tables.stand_ins_of_edge[stand_ins[k].edge].push_back(k);
  tables.targets.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    tables.replaced.push_back(replacements[i].has_value());
    tables.targets.push_back(replacements[i] ? *replacements[i] : faces[i].surface());
  }
  walk_faces(tables);
  if (std::optional<std::string> failure = move_vertices(tables))
    return base::Err(std::move(*failure));

  // The caller's token goes with every edge job; the scope puts the worker's
  // own back, also when the job unwinds.
  const std::optional<CancelToken> token = current_cancel_token();
  std::vector<base::Result<Curve, std::string>> curves =
      parallel_map(tables.edges.size(), [&](std::size_t i) {
        const CancelScope scope(token);
        cancel_checkpoint();
        return rebuild_edge_curve(tables.edges[i], tables);
      });

  ShellRebuild rebuild;
  for (std::size_t i = 0; i < tables.edges.size(); ++i) {
    if (!curves[i].has_value()) return base::Err(std::move(curves[i].error()));
    const EdgeEntry& entry = tables.edges[i];
    const Vertex& front = *tables.vertex(entry.old.vertices().first).rebuilt;
    const Vertex& back = *tables.vertex(entry.old.vertices().second).rebuilt;
    rebuild.edge_map.emplace(entry.old.id(), Edge(front, back, std::move(curves[i].value())));
    rebuild.edge_faces.emplace(entry.old.id(), entry.faces);
  }
  for (const auto& [alias, against] : tables.merged_against) {
    const EdgeEntry& entry = tables.edges[tables.edge_index.at(alias)];
    const Edge& fresh = rebuild.edge_map.at(entry.old.id());
    rebuild.edge_map.emplace(alias, against ? fresh.inverse() : fresh);
    rebuild.edge_faces.emplace(alias, entry.faces);
  }
  for (const EdgeId gone : tables.dropped) rebuild.edge_faces.emplace(gone, std::vector<std::size_t>{});
  for (const VertexEntry& entry : tables.vertices)
    rebuild.vertex_map.emplace(entry.old.id(), *entry.rebuilt);
  if (collapse != nullptr) {
    for (const auto& [old, into] : collapse->merged_into)
      if (const auto found = tables.vertex_index.find(into.id()); found != tables.vertex_index.end())
        rebuild.vertex_map.emplace(old, *tables.vertices[found->second].rebuilt);
    rebuild.collapsed.resize(faces.size(), false);
  }

  rebuild.faces.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::vector<topology::Wire> wires;
    if (tables.collapsed(i)) rebuild.collapsed[i] = true;
    for (const topology::Wire& wire : faces[i].boundaries()) {
      if (tables.collapsed(i)) break;
      topology::Wire rebuilt;
      for (const Edge& edge : wire) {
        if (tables.dropped.contains(edge.id())) continue;
        const Edge& fresh = rebuild.edge_map.at(edge.id());
        rebuilt.push_back(edge.orientation() ? fresh : fresh.inverse());
      }
      wires.push_back(std::move(rebuilt));
    }
    Face face = Face::new_unchecked(std::move(wires), topology::Shared<Surface>(tables.targets[i]));
    if (!faces[i].orientation()) face.invert();
    rebuild.faces.push_back(std::move(face));
  }
  return rebuild;
}

}  // namespace vantorel::kernel::adapter
