#pragma once
// NURBS-form shells for the fillet entry and chain tests (tests only): a box
// and a stadium prism, built from point indices with shared edges (the first
// use of a vertex pair makes the edge, later uses take it inverted).
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::fillet::testing {

using geometry::KnotVec;

// Free of the test framework, so that the benchmarks build the same shells:
// the straight rational line p → q over [0, 1] and the flat patch
// o + u·s + v·t over [0, 1]² (normal s × t).
inline RationalCurve straight_line(const Point3& p, const Point3& q) {
  return RationalCurve(KnotVec::bezier_knots(1),
                       {core::to_homogeneous(p), core::to_homogeneous(q)});
}
inline NurbsSurface flat_patch(const Point3& o, const Vector3& s, const Vector3& t) {
  const auto corner = [&](double i, double j) { return core::to_homogeneous(o + s * i + t * j); };
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                      {{corner(0, 0), corner(0, 1)}, {corner(1, 0), corner(1, 1)}});
}

struct ShellBuilder {
  std::vector<Vertex> vertices;
  std::map<std::pair<std::size_t, std::size_t>, Edge> edges;

  explicit ShellBuilder(const std::vector<Point3>& points) {
    for (const Point3& p : points) vertices.emplace_back(p);
  }
  // The edge a → b; made with `curve` (running a → b) on first use.
  Edge use(std::size_t a, std::size_t b, const std::optional<FilletCurve>& curve = std::nullopt) {
    const auto key = std::minmax(a, b);
    const auto it = edges.find(key);
    if (it != edges.end())
      return it->second.front().id() == vertices[a].id() ? it->second : it->second.inverse();
    const FilletCurve c =
        curve ? *curve : FilletCurve(straight_line(vertices[a].point(), vertices[b].point()));
    const Edge e(vertices[a], vertices[b], SharedCurve(c));
    edges.emplace(key, e);
    return e;
  }
  // A face over one loop of (a, b) steps; `curves` gives the curve of a
  // step (a → b, or b → a for a step walked against it) where it is not a
  // straight line.
  Face face(const std::vector<std::size_t>& loop, NurbsSurface surface,
            const std::map<std::pair<std::size_t, std::size_t>, FilletCurve>& curves = {}) {
    Wire w;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::size_t a = loop[i], b = loop[(i + 1) % loop.size()];
      const auto c = curves.find({a, b});
      const auto reversed = curves.find({b, a});
      if (c != curves.end())
        w.push_back(use(a, b, c->second));
      else if (reversed != curves.end())
        w.push_back(use(b, a, reversed->second).inverse());
      else
        w.push_back(use(a, b));
    }
    return Face::try_new({w}, std::move(surface)).value();
  }
};

// The plane through o spanned by u and v (normal u × v), reaching one span
// beyond the parallelogram on every side.
inline NurbsSurface wide_plane(const Point3& o, const Vector3& u, const Vector3& v) {
  return flat_patch(o - u - v, u * 3.0, v * 3.0);
}

// The box [0, a] × [0, b] × [0, c], faces outward: bottom, top, front
// (y = 0), back, left (x = 0), right; corner (i, j, k) is point i + 2j + 4k.
inline Shell box_shell(double a, double b, double c) {
  std::vector<Point3> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i * a, j * b, k * c);
  ShellBuilder s(p);
  const std::vector<std::vector<std::size_t>> loops{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  Shell shell;
  for (const auto& l : loops)
    shell.faces.push_back(s.face(l, wide_plane(p[l[0]], p[l[1]] - p[l[0]], p[l.back()] - p[l[0]])));
  return shell;
}

// The box with its left face (x = 0) split along the diagonal from the top
// front corner: at that corner the top face's next edge leads to one half,
// the front face's vertical edge to the other, so the chain's end curve
// finds no gap to close in its end face and the assembly fails after it
// has rebuilt the faces.
inline Shell box_with_split_side() {
  const double s = 2;
  std::vector<Point3> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i * s, j * s, k * s);
  ShellBuilder b(p);
  const std::vector<std::vector<std::size_t>> loops{
      {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 2}, {4, 6, 2}, {1, 3, 7, 5}};
  Shell shell;
  for (const auto& l : loops)
    shell.faces.push_back(b.face(l, wide_plane(p[l[0]], p[l[1]] - p[l[0]], p[l.back()] - p[l[0]])));
  return shell;
}

// The arc of radius r about (cx, cy) at height z from angle a0 to a1
// (counter-clockwise seen from +z, at most a half turn): one rational
// quadratic span up to a quarter turn, two equal spans beyond.
inline RationalCurve circle_arc(double cx, double cy, double r, double z, double a0, double a1) {
  const int spans = a1 - a0 > std::numbers::pi / 2 + 1e-12 ? 2 : 1;
  const double step = (a1 - a0) / spans;
  const double w = std::cos(step / 2);
  std::vector<Vector4> cps;
  std::vector<double> knots{0, 0, 0};
  for (int k = 0; k <= 2 * spans; ++k) {
    const double angle = a0 + k * step / 2;
    const bool middle = k % 2 == 1;
    const double radius = middle ? r / w : r;
    cps.push_back(core::to_homogeneous(
        Point3(cx + radius * std::cos(angle), cy + radius * std::sin(angle), z), middle ? w : 1.0));
  }
  if (spans == 2) knots.insert(knots.end(), {0.5, 0.5});
  knots.insert(knots.end(), {1, 1, 1});
  return RationalCurve(KnotVec::from_vec(knots), std::move(cps));
}

// The cylinder over that arc from z = 0 to z = h, normal outward: u along
// the arc, v up.
inline NurbsSurface cylinder_patch(double cx, double cy, double r, double h, double a0, double a1) {
  const RationalCurve bottom = circle_arc(cx, cy, r, 0.0, a0, a1);
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& c : bottom.control_points()) {
    Vector4 top = c;
    top.z = h * c.w;
    rows.push_back({c, top});
  }
  return NurbsSurface(bottom.knot_vec(), KnotVec::bezier_knots(1), rows);
}

// The half-disc prism of radius r and height h: the flat side on x = 0,
// the half cylinder on x < 0, its top edge in two quarter arcs. Faces:
// top, bottom, flat side, curved side. The top's straight edge
// (0, −r, h) → (0, r, h) meets the curved side at both of its ends.
inline Shell half_disc_prism(double r, double h) {
  const double pi = std::numbers::pi;
  const Vertex a(Point3(0, -r, 0)), b(Point3(0, r, 0)), ta(Point3(0, -r, h)), tb(Point3(0, r, h)),
      tm(Point3(-r, 0, h));
  const auto line = [](const Vertex& p, const Vertex& q) {
    return Edge(p, q, SharedCurve(FilletCurve(straight_line(p.point(), q.point()))));
  };
  const auto arc = [&](const Vertex& p, const Vertex& q, double z, double a0, double a1) {
    return Edge(p, q, SharedCurve(FilletCurve(circle_arc(0, 0, r, z, a0, a1))));
  };
  const Edge top_line = line(ta, tb), bottom_line = line(a, b), up_a = line(a, ta),
             up_b = line(b, tb);
  const Edge top_arc0 = arc(tb, tm, h, pi / 2, pi), top_arc1 = arc(tm, ta, h, pi, 3 * pi / 2);
  const Edge bottom_arc = arc(b, a, 0, pi / 2, 3 * pi / 2);
  const auto face = [](std::vector<Edge> edges, NurbsSurface surface) {
    return Face::try_new({Wire(std::move(edges))}, std::move(surface)).value();
  };
  Shell shell;
  shell.faces.push_back(face({top_line, top_arc0, top_arc1},
                             flat_patch({-2 * r, -2 * r, h}, {3 * r, 0, 0}, {0, 4 * r, 0})));
  shell.faces.push_back(face({bottom_arc.inverse(), bottom_line.inverse()},
                             flat_patch({-2 * r, -2 * r, 0}, {0, 4 * r, 0}, {3 * r, 0, 0})));
  shell.faces.push_back(face({bottom_line, up_b, top_line.inverse(), up_a.inverse()},
                             wide_plane(a.point(), b.point() - a.point(), ta.point() - a.point())));
  shell.faces.push_back(
      face({bottom_arc, up_a, top_arc1.inverse(), top_arc0.inverse(), up_b.inverse()},
           cylinder_patch(0, 0, r, h, pi / 2, 3 * pi / 2)));
  return shell;
}

// The stadium prism of height h: straights from x = 0 to x = l at y = ±r,
// each cut into `straight_pieces` edges, and half circles of radius r about
// (0, 0) and (l, 0), each cut into `arc_pieces` arcs. Every piece of the
// outline has its own side face (a plane or a cylinder patch). Faces: top,
// bottom, then the side faces in the top's walking order, which starts at
// (0, −r, h) and runs along +x first.
inline Shell stadium_shell(double l, double r, double h, int straight_pieces = 1,
                           int arc_pieces = 1) {
  const double pi = std::numbers::pi;
  struct Piece {
    Point2 from;
    bool arc;
    double cx, a0, a1;  // arcs: centre (cx, 0), angles
  };
  std::vector<Piece> pieces;
  for (int side = 0; side < 2; ++side) {
    const double y = side == 0 ? -r : r;
    for (int k = 0; k < straight_pieces; ++k) {
      const double t = static_cast<double>(k) / straight_pieces;
      pieces.push_back({{side == 0 ? l * t : l * (1 - t), y}, false, 0, 0, 0});
    }
    const double cx = side == 0 ? l : 0;
    const double start = side == 0 ? -pi / 2 : pi / 2;
    for (int k = 0; k < arc_pieces; ++k) {
      const double a0 = start + pi * k / arc_pieces, a1 = start + pi * (k + 1) / arc_pieces;
      pieces.push_back({{cx + r * std::cos(a0), r * std::sin(a0)}, true, cx, a0, a1});
    }
  }
  const std::size_t n = pieces.size();
  std::vector<Point3> p;  // bottom 0 … n − 1, top n … 2n − 1
  for (const Piece& q : pieces) p.emplace_back(q.from.x, q.from.y, 0.0);
  for (const Piece& q : pieces) p.emplace_back(q.from.x, q.from.y, h);
  std::map<std::pair<std::size_t, std::size_t>, FilletCurve> arcs;
  for (std::size_t k = 0; k < n; ++k)
    if (pieces[k].arc) {
      const std::size_t next = (k + 1) % n;
      arcs.emplace(std::pair(k, next),
                   circle_arc(pieces[k].cx, 0, r, 0, pieces[k].a0, pieces[k].a1));
      arcs.emplace(std::pair(n + k, n + next),
                   circle_arc(pieces[k].cx, 0, r, h, pieces[k].a0, pieces[k].a1));
    }
  ShellBuilder s(p);
  Shell shell;
  const double span = l + 4 * r;
  std::vector<std::size_t> top, bottom;
  for (std::size_t k = 0; k < n; ++k) top.push_back(n + k), bottom.push_back((n - k) % n);
  shell.faces.push_back(
      s.face(top, flat_patch({-2 * r, -2 * r, h}, {span, 0, 0}, {0, 4 * r, 0}), arcs));
  shell.faces.push_back(
      s.face(bottom, flat_patch({-2 * r, -2 * r, 0}, {0, 4 * r, 0}, {span, 0, 0}), arcs));
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t next = (k + 1) % n;
    const NurbsSurface side =
        pieces[k].arc ? cylinder_patch(pieces[k].cx, 0, r, h, pieces[k].a0, pieces[k].a1)
                      : wide_plane(p[k], p[next] - p[k], p[n + k] - p[k]);
    shell.faces.push_back(s.face({k, next, n + next, n + k}, side, arcs));
  }
  return shell;
}

}  // namespace vantorel::kernel::fillet::testing

namespace vantorel::kernel::fillet::testing {

// The id of the edge whose two vertices stand at p and q (either way).
inline EdgeId edge_at(const Shell& shell, const Point3& p, const Point3& q) {
  std::optional<EdgeId> found;
  topology::for_each_edge_use(shell.faces, [&](std::size_t, const Edge& e) {
    const Point3 a = e.front().point(), b = e.back().point();
    if ((a == p && b == q) || (a == q && b == p)) found = e.id();
  });
  return found.value();
}

// Every edge used twice in opposite directions and every wire closed.
inline bool is_closed_shell(const Shell& shell) {
  topology::EdgeUseTally tally;
  for (const Face& f : shell.faces) f.for_each_walked_edge([&](const Edge& e) { tally.insert(e); });
  if (tally.condition() != topology::ShellCondition::Closed) return false;
  for (const Face& f : shell.faces)
    for (const Wire& w : f.boundaries())
      if (!w.is_closed()) return false;
  return true;
}

// The face list by its surface and curve handles: equal exactly when no
// face or edge was replaced.
inline std::vector<const void*> face_handles(const Shell& shell) {
  std::vector<const void*> h;
  for (const Face& f : shell.faces) {
    h.push_back(f.surface_handle().address());
    for (const Wire& w : f.boundaries())
      for (const Edge& e : w) h.push_back(e.curve_handle().address());
  }
  return h;
}

// MT_FILLET_DEBUG set (empty) for the scope.
class ScopedFilletDebug {
 public:
  ScopedFilletDebug() { setenv("MT_FILLET_DEBUG", "", 1); }
  ~ScopedFilletDebug() { unsetenv("MT_FILLET_DEBUG"); }
  ScopedFilletDebug(const ScopedFilletDebug&) = delete;
  ScopedFilletDebug& operator=(const ScopedFilletDebug&) = delete;
};

}  // namespace vantorel::kernel::fillet::testing
