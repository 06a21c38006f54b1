#pragma once
// STEP files written at test time in the plain forms other systems use for
// prismatic parts: every edge an EDGE_CURVE over its LINE or CIRCLE, every
// face an ADVANCED_FACE on its analytic surface, one MANIFOLD_SOLID_BREP per
// solid. Numbers are written with 17 significant digits, so the file holds
// exactly the doubles computed here.
//
// Loops are given as cycles of vertices; the writer orients each cycle
// counter-clockwise about the face's outward normal (Newell's normal of the
// cycle against it) and makes or reuses the edge between two neighbours, so
// the shell is closed and consistently oriented by construction. Between
// two vertices on the same planar face the edge is a line; otherwise it is
// the quarter (or shorter) arc about the point that lies the fillet radius
// inward from both.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::kernel::adapter::testing {

struct P3 {
  double x = 0, y = 0, z = 0;
};
inline P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 operator*(double s, P3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline P3 cross(P3 a, P3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline P3 unit(P3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

// A STEP REAL: 17 significant digits, always with a decimal point.
inline std::string step_real(double v) {
  if (v == 0) v = 0;  // no "-0."
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", v);
  std::string s = text;
  const std::size_t e = s.find('E');
  if (s.find('.') == std::string::npos) s.insert(e == std::string::npos ? s.size() : e, ".");
  return s;
}

class StepSolidWriter {
 public:
  int add(const std::string& record) {
    data_ += "#" + std::to_string(next_) + "=" + record + ";\n";
    return next_++;
  }
  static std::string ref(int id) { return "#" + std::to_string(id); }

  int point(P3 p) {
    return add("CARTESIAN_POINT('',(" + step_real(p.x) + "," + step_real(p.y) + "," +
               step_real(p.z) + "))");
  }
  int direction(P3 d) {
    return add("DIRECTION('',(" + step_real(d.x) + "," + step_real(d.y) + "," + step_real(d.z) +
               "))");
  }
  int placement(P3 origin, P3 axis, P3 ref_direction) {
    const int o = point(origin), z = direction(axis), x = direction(ref_direction);
    return add("AXIS2_PLACEMENT_3D(''," + ref(o) + "," + ref(z) + "," + ref(x) + ")");
  }
  int plane(P3 origin, P3 normal, P3 ref_direction) {
    return add("PLANE(''," + ref(placement(origin, normal, ref_direction)) + ")");
  }
  int cylinder(P3 origin, P3 axis, P3 ref_direction, double r) {
    return add("CYLINDRICAL_SURFACE(''," + ref(placement(origin, axis, ref_direction)) + "," +
               step_real(r) + ")");
  }
  int sphere(P3 centre, P3 axis, P3 ref_direction, double r) {
    return add("SPHERICAL_SURFACE(''," + ref(placement(centre, axis, ref_direction)) + "," +
               step_real(r) + ")");
  }

  // A vertex on the face with outward normal `face` (zero for none).
  int vertex(P3 p, P3 face = {}) {
    const int id = add("VERTEX_POINT(''," + ref(point(p)) + ")");
    vertices_[id] = {p, face};
    return id;
  }

  // The two surfaces an edge lies on: given, its curve is written as a
  // SURFACE_CURVE naming them (the form without pcurves).
  using Surfaces = std::optional<std::pair<int, int>>;

  // A full circle from vertex v back to itself, counter-clockwise about `axis`.
  int circle_edge(int v, P3 centre, P3 axis, double r, Surfaces on = std::nullopt) {
    const P3 at = vertices_.at(v).p;
    const int c = add("CIRCLE(''," + ref(placement(centre, axis, unit(at - centre))) + "," +
                      step_real(r) + ")");
    return edge(v, v, c, on);
  }
  int line_edge(int v0, int v1, Surfaces on = std::nullopt) {
    const P3 a = vertices_.at(v0).p, b = vertices_.at(v1).p;
    const P3 d = b - a;
    const int vec = add("VECTOR(''," + ref(direction(unit(d))) + "," +
                        step_real(std::sqrt(dot(d, d))) + ")");
    return edge(v0, v1, add("LINE(''," + ref(point(a)) + "," + ref(vec) + ")"), on);
  }
  int edge(int v0, int v1, int curve, Surfaces on) {
    if (on)
      curve = add("SURFACE_CURVE(''," + ref(curve) + ",(" + ref(on->first) + "," +
                  ref(on->second) + "),.CURVE_3D.)");
    return add("EDGE_CURVE(''," + ref(v0) + "," + ref(v1) + "," + ref(curve) + ",.T.)");
  }
  std::string oriented(int edge, bool along) {
    return ref(add("ORIENTED_EDGE('',*,*," + ref(edge) + (along ? ",.T.)" : ",.F.)")));
  }
  // A bound of oriented edges (texts from oriented()).
  int bound(const std::vector<std::string>& edges, bool outer) {
    std::string list;
    for (const std::string& e : edges) list += (list.empty() ? "" : ",") + e;
    const int loop = add("EDGE_LOOP('',(" + list + "))");
    return add(std::string(outer ? "FACE_OUTER_BOUND" : "FACE_BOUND") + "(''," + ref(loop) +
               ",.T.)");
  }
  int face(const std::vector<int>& bounds, int surface, bool same_sense) {
    std::string list;
    for (int b : bounds) list += (list.empty() ? "" : ",") + ref(b);
    faces_.push_back(add("ADVANCED_FACE('',(" + list + ")," + ref(surface) +
                         (same_sense ? ",.T.)" : ",.F.)")));
    return faces_.back();
  }

  int torus(P3 centre, P3 axis, P3 ref_direction, double major, double minor) {
    return add("TOROIDAL_SURFACE(''," + ref(placement(centre, axis, ref_direction)) + "," +
               step_real(major) + "," + step_real(minor) + ")");
  }

  // The edge between a and b, wherever a face's cycle names them, is the
  // arc about `centre` (shorter than a half circle).
  void declare_arc(int a, int b, P3 centre) { arcs_[{std::min(a, b), std::max(a, b)}] = centre; }

  // The outer bound of a face through the cycle of vertices, oriented
  // counter-clockwise about `normal`; edges between neighbours are made once
  // and shared by the two faces that use them.
  int cycle_bound(std::vector<int> cycle, P3 normal, double radius) {
    P3 newell;
    for (std::size_t i = 0; i < cycle.size(); ++i)
      newell = newell + cross(vertices_.at(cycle[i]).p,
                              vertices_.at(cycle[(i + 1) % cycle.size()]).p);
    if (dot(newell, normal) < 0) cycle = std::vector<int>(cycle.rbegin(), cycle.rend());
    std::vector<std::string> edges;
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      const int a = cycle[i], b = cycle[(i + 1) % cycle.size()];
      if (auto found = edges_.find({b, a}); found != edges_.end()) {
        edges.push_back(oriented(found->second, false));
        continue;
      }
      const int e = shared_edge(a, b, radius);
      edges_[{a, b}] = e;
      edges.push_back(oriented(e, true));
    }
    return bound(edges, true);
  }

  // Ends the current solid: a closed shell of the faces since the last one.
  void end_solid() {
    std::string list;
    for (int f : faces_) list += (list.empty() ? "" : ",") + ref(f);
    faces_.clear();
    edges_.clear();
    arcs_.clear();
    solids_.push_back(add("MANIFOLD_SOLID_BREP('',#" +
                          std::to_string(add("CLOSED_SHELL('',(" + list + "))")) + ")"));
  }

  // The whole file, in millimetres.
  std::string file(const std::string& name) const {
    std::string items;
    for (int s : solids_) items += (items.empty() ? "" : ",") + ref(s);
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('" + name +
           "'),'2;1');\nFILE_NAME('" + name +
           "','2026-01-01T00:00:00',(''),(''),'','','');\n"
           "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
           "#1=APPLICATION_CONTEXT('automotive design');\n"
           "#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
           "#3=PRODUCT('" + name + "','" + name + "','',(#2));\n"
           "#4=PRODUCT_DEFINITION_FORMATION('','',#3);\n"
           "#5=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n"
           "#6=PRODUCT_DEFINITION('design','',#4,#5);\n"
           "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n"
           "#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
           "#9=ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + items + "),#11);\n"
           "#11=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#15))"
           "GLOBAL_UNIT_ASSIGNED_CONTEXT((#12,#13,#14))REPRESENTATION_CONTEXT('',''));\n"
           "#12=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
           "#13=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
           "#14=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
           "#15=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-06),#12,"
           "'distance_accuracy_value','');\n" +
           data_ + "ENDSEC;\nEND-ISO-10303-21;\n";
  }

 private:
  struct Vertex {
    P3 p, face;
  };

  int shared_edge(int a, int b, double radius) {
    const Vertex& va = vertices_.at(a);
    const Vertex& vb = vertices_.at(b);
    P3 centre;
    if (auto declared = arcs_.find({std::min(a, b), std::max(a, b)}); declared != arcs_.end()) {
      centre = declared->second;
    } else {
      const P3 same = va.face - vb.face;
      if (dot(same, same) == 0) return line_edge(a, b);
      centre = va.p - radius * va.face;
    }
    const P3 to_a = va.p - centre;
    const P3 axis = unit(cross(to_a, vb.p - centre));
    return edge(a, b,
                add("CIRCLE(''," + ref(placement(centre, axis, unit(to_a))) + "," +
                    step_real(std::sqrt(dot(to_a, to_a))) + ")"),
                std::nullopt);
  }

  std::string data_;
  int next_ = 100;
  std::map<int, Vertex> vertices_;
  std::map<std::pair<int, int>, int> edges_;
  std::map<std::pair<int, int>, P3> arcs_;
  std::vector<int> faces_;
  std::vector<int> solids_;
};

constexpr double kPi = std::numbers::pi;

// A plate [0, w] × [0, d] × [0, t] with `holes` through holes of radius r
// on a grid of pitch `pitch` (columns along x, as many as fit), each hole a
// cylindrical face with a seam line and one full circle in the top and one
// in the bottom face. With `surface_curves`, every edge but the seams is a
// SURFACE_CURVE naming the two surfaces it lies on.
struct HolePlate {
  double w, d, t, r, pitch;
  int holes;
  bool surface_curves = false;

  double volume() const { return w * d * t - holes * kPi * r * r * t; }
  double area() const {
    return 2 * (w * d - holes * kPi * r * r) + 2 * t * (w + d) + holes * 2 * kPi * r * t;
  }

  std::string step() const {
    StepSolidWriter out;
    const P3 x{1, 0, 0}, z{0, 0, 1};
    const P3 corner[4] = {{0, 0, 0}, {w, 0, 0}, {w, d, 0}, {0, d, 0}};
    const int top_plane = out.plane(t * z, z, x), bottom_plane = out.plane({}, z, x);
    int side_plane[4];
    for (int i = 0; i < 4; ++i) {
      const P3 along = unit(corner[(i + 1) % 4] - corner[i]);
      side_plane[i] = out.plane(corner[i], cross(along, z), along);
    }
    const auto on = [&](int a, int b) {
      return surface_curves ? StepSolidWriter::Surfaces(std::pair{a, b}) : std::nullopt;
    };
    int bottom[4], top[4];
    for (int i = 0; i < 4; ++i) {
      bottom[i] = out.vertex(corner[i]);
      top[i] = out.vertex(corner[i] + t * z);
    }
    int eb[4], et[4], ev[4];
    for (int i = 0; i < 4; ++i) {
      eb[i] = out.line_edge(bottom[i], bottom[(i + 1) % 4], on(bottom_plane, side_plane[i]));
      et[i] = out.line_edge(top[i], top[(i + 1) % 4], on(top_plane, side_plane[i]));
      ev[i] = out.line_edge(bottom[i], top[i], on(side_plane[(i + 3) % 4], side_plane[i]));
    }
    const int columns = static_cast<int>((w - pitch / 2) / pitch);
    std::vector<int> top_bounds{out.bound({out.oriented(et[0], true), out.oriented(et[1], true),
                                           out.oriented(et[2], true), out.oriented(et[3], true)},
                                          true)};
    std::vector<int> bottom_bounds{
        out.bound({out.oriented(eb[3], false), out.oriented(eb[2], false),
                   out.oriented(eb[1], false), out.oriented(eb[0], false)},
                  true)};
    for (int k = 0; k < holes; ++k) {
      const P3 centre{pitch * (k % columns + 1), pitch * (k / columns + 1), 0};
      const int cylinder = out.cylinder(centre, z, x, r);
      const int vb = out.vertex(centre + r * x), vt = out.vertex(centre + r * x + t * z);
      const int cb = out.circle_edge(vb, centre, z, r, on(bottom_plane, cylinder));
      const int ct = out.circle_edge(vt, centre + t * z, z, r, on(top_plane, cylinder));
      const int seam = out.line_edge(vb, vt);
      top_bounds.push_back(out.bound({out.oriented(ct, false)}, false));
      bottom_bounds.push_back(out.bound({out.oriented(cb, true)}, false));
      // The hole's face looks at its axis: against the cylinder's normal.
      out.face({out.bound({out.oriented(seam, true), out.oriented(ct, true),
                           out.oriented(seam, false), out.oriented(cb, false)},
                          true)},
               cylinder, false);
    }
    out.face(top_bounds, top_plane, true);
    out.face(bottom_bounds, bottom_plane, false);
    for (int i = 0; i < 4; ++i)
      out.face({out.bound({out.oriented(eb[i], true), out.oriented(ev[(i + 1) % 4], true),
                           out.oriented(et[i], false), out.oriented(ev[i], false)},
                          true)},
               side_plane[i], true);
    out.end_solid();
    return out.file("plate with holes");
  }
};

// A box from `low` of size a × b × c with every edge rounded by radius rho:
// six planes, twelve quarter cylinders and eight sphere octants, the
// cylinders' and spheres' seams and poles outside their faces.
struct RoundedBox {
  P3 low;
  double a, b, c, rho;

  double volume() const {
    const double A = a - 2 * rho, B = b - 2 * rho, C = c - 2 * rho;
    return A * B * C + 2 * rho * (A * B + B * C + C * A) + kPi * rho * rho * (A + B + C) +
           4.0 / 3.0 * kPi * rho * rho * rho;
  }
  double area() const {
    const double A = a - 2 * rho, B = b - 2 * rho, C = c - 2 * rho;
    return 2 * (A * B + B * C + C * A) + 2 * kPi * rho * (A + B + C) + 4 * kPi * rho * rho;
  }

  void write(StepSolidWriter& out) const {
    const P3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double size[3] = {a, b, c};
    const double origin[3] = {low.x, low.y, low.z};
    // The inner box's corner on sides s (±1 per axis).
    const auto inner = [&](const int s[3]) {
      P3 p;
      for (int k = 0; k < 3; ++k)
        p = p + (s[k] < 0 ? origin[k] + rho : origin[k] + size[k] - rho) * axes[k];
      return p;
    };
    // vertex[k][side k][corner sides]: the vertex on face (k, s[k]) at the
    // inner corner s, pushed out along axis k.
    std::map<std::vector<int>, int> vertex;
    const auto vertex_at = [&](int k, const int s[3]) {
      const std::vector<int> key{k, s[0], s[1], s[2]};
      if (auto found = vertex.find(key); found != vertex.end()) return found->second;
      const P3 n = static_cast<double>(s[k]) * axes[k];
      return vertex[key] = out.vertex(inner(s) + rho * n, n);
    };
    for (int k = 0; k < 3; ++k)
      for (int side : {-1, 1}) {
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        std::vector<int> cycle;
        for (auto [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
          int s[3];
          s[k] = side, s[u] = su, s[v] = sv;
          cycle.push_back(vertex_at(k, s));
        }
        const P3 n = static_cast<double>(side) * axes[k];
        const P3 middle{origin[0] + a / 2, origin[1] + b / 2, origin[2] + c / 2};
        const P3 centre = middle + (0.5 * size[k] * side) * axes[k];
        out.face({out.cycle_bound(cycle, n, rho)}, out.plane(centre, n, axes[u]), true);
      }
    // Quarter cylinders along axis k on sides (su, sv) of the other two.
    for (int k = 0; k < 3; ++k) {
      const int u = (k + 1) % 3, v = (k + 2) % 3;
      for (auto [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        std::vector<int> cycle;
        for (auto [sk, face] : {std::pair{-1, u}, {1, u}, {1, v}, {-1, v}}) {
          int s[3];
          s[k] = sk, s[u] = su, s[v] = sv;
          cycle.push_back(vertex_at(face, s));
        }
        int s[3];
        s[k] = -1, s[u] = su, s[v] = sv;
        const P3 out_dir = unit(static_cast<double>(su) * axes[u] + static_cast<double>(sv) * axes[v]);
        out.face({out.cycle_bound(cycle, out_dir, rho)},
                 out.cylinder(inner(s), axes[k], -1.0 * out_dir, rho), true);
      }
    }
    // Sphere octants: poles on the axis (sx, −sy, 0), seam on the side −sz.
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        for (int sz : {-1, 1}) {
          const int s[3] = {sx, sy, sz};
          const std::vector<int> cycle{vertex_at(0, s), vertex_at(1, s), vertex_at(2, s)};
          const P3 out_dir = unit(P3{double(sx), double(sy), double(sz)});
          out.face({out.cycle_bound(cycle, out_dir, rho)},
                   out.sphere(inner(s), unit(P3{double(sx), double(-sy), 0}),
                              P3{0, 0, double(-sz)}, rho),
                   true);
        }
    out.end_solid();
  }
};

// A box from `low` of size w × d × h whose four vertical edges are rounded
// by R and whose top and bottom edges are filleted by r < R: planes, four
// vertical and eight horizontal quarter cylinders, and at each corner a
// quarter of a quarter torus (major radius R − r, minor r) whose seams lie
// on its boundary or outside it.
struct FilletedBox {
  P3 low;
  double w, d, h, R, r;

  double volume() const {
    const double middle = w * d - (4 - kPi) * R * R;
    return middle * h - 4 * (w + d - (4 - kPi) * R) * r * r * (1 - kPi / 4) +
           2 * kPi * r * r * r * (5.0 / 3.0 - kPi / 2);
  }
  double area() const {
    return 2 * ((w - 2 * r) * (d - 2 * r) - (4 - kPi) * (R - r) * (R - r)) +
           2 * (w + d - 4 * R) * (h - 2 * r) + 2 * kPi * R * (h - 2 * r) +
           2 * kPi * r * (w + d - 4 * R) + 8 * r * (kPi / 2) * ((R - r) * kPi / 2 + r);
  }

  void write(StepSolidWriter& out) const {
    const P3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const auto xc = [&](int s) { return s < 0 ? low.x + R : low.x + w - R; };
    const auto yc = [&](int s) { return s < 0 ? low.y + R : low.y + d - R; };
    const auto zc = [&](int s) { return s < 0 ? low.z + r : low.z + h - r; };
    const auto zface = [&](int s) { return s < 0 ? low.z : low.z + h; };
    // P: on the top or bottom face, at the start of the corner's arc on the
    // x (k = 0) or y (k = 1) side; Q: on the side face of that axis, where
    // the vertical cylinder begins, at the fillet's height.
    std::map<std::vector<int>, int> vertex;
    const auto at = [&](char kind, int k, int sx, int sy, int sz) {
      const std::vector<int> key{kind, k, sx, sy, sz};
      if (auto found = vertex.find(key); found != vertex.end()) return found->second;
      const double reach = kind == 'P' ? R - r : R;
      const P3 corner{xc(sx), yc(sy), kind == 'P' ? zface(sz) : zc(sz)};
      const P3 along = k == 0 ? static_cast<double>(sx) * x : static_cast<double>(sy) * y;
      return vertex[key] = out.vertex(corner + reach * along);
    };
    const P3 middle = low + P3{w / 2, d / 2, h / 2};
    for (int sz : {-1, 1}) {  // top and bottom faces
      std::vector<int> cycle;
      for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        const bool x_first = (sx == sy);
        cycle.push_back(at('P', x_first ? 0 : 1, sx, sy, sz));
        cycle.push_back(at('P', x_first ? 1 : 0, sx, sy, sz));
        out.declare_arc(at('P', 0, sx, sy, sz), at('P', 1, sx, sy, sz), {xc(sx), yc(sy), zface(sz)});
      }
      const P3 n = static_cast<double>(sz) * z;
      out.face({out.cycle_bound(cycle, n, 0)}, out.plane(middle + (h / 2) * n, n, x), true);
    }
    for (int k = 0; k < 2; ++k)  // side planes
      for (int s : {-1, 1}) {
        std::vector<int> cycle;
        for (auto [t, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
          cycle.push_back(k == 0 ? at('Q', 0, s, t, sz) : at('Q', 1, t, s, sz));
        const P3 n = static_cast<double>(s) * (k == 0 ? x : y);
        out.face({out.cycle_bound(cycle, n, 0)},
                 out.plane(middle + (k == 0 ? w / 2 : d / 2) * n, n, z), true);
      }
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        const P3 away = -1.0 * unit(static_cast<double>(sx) * x + static_cast<double>(sy) * y);
        // The vertical cylinder at the corner.
        for (int sz : {-1, 1})
          out.declare_arc(at('Q', 0, sx, sy, sz), at('Q', 1, sx, sy, sz), {xc(sx), yc(sy), zc(sz)});
        out.face({out.cycle_bound({at('Q', 0, sx, sy, -1), at('Q', 0, sx, sy, 1),
                                   at('Q', 1, sx, sy, 1), at('Q', 1, sx, sy, -1)},
                                  -1.0 * away, 0)},
                 out.cylinder({xc(sx), yc(sy), low.z}, z, away, R), true);
        // The torus patches above and below it.
        for (int sz : {-1, 1}) {
          const int px = at('P', 0, sx, sy, sz), py = at('P', 1, sx, sy, sz);
          const int qx = at('Q', 0, sx, sy, sz), qy = at('Q', 1, sx, sy, sz);
          out.declare_arc(px, qx, {xc(sx) + sx * (R - r), yc(sy), zc(sz)});
          out.declare_arc(py, qy, {xc(sx), yc(sy) + sy * (R - r), zc(sz)});
          const P3 outward = unit(-1.0 * away + static_cast<double>(sz) * z);
          out.face({out.cycle_bound({px, py, qy, qx}, outward, 0)},
                   out.torus({xc(sx), yc(sy), zc(sz)}, z, away, R - r, r), true);
        }
      }
    // Horizontal quarter cylinders along the straight top and bottom edges.
    for (int k = 0; k < 2; ++k)
      for (int s : {-1, 1})
        for (int sz : {-1, 1}) {
          const int a = k == 0 ? at('P', 0, s, -1, sz) : at('P', 1, -1, s, sz);
          const int b = k == 0 ? at('P', 0, s, 1, sz) : at('P', 1, 1, s, sz);
          const int qa = k == 0 ? at('Q', 0, s, -1, sz) : at('Q', 1, -1, s, sz);
          const int qb = k == 0 ? at('Q', 0, s, 1, sz) : at('Q', 1, 1, s, sz);
          const P3 side = static_cast<double>(s) * (k == 0 ? x : y);
          const P3 outward = unit(side + static_cast<double>(sz) * z);
          const P3 axis = k == 0 ? y : x;
          const P3 origin = k == 0 ? P3{xc(s) + s * (R - r), low.y, zc(sz)}
                                   : P3{low.x, yc(s) + s * (R - r), zc(sz)};
          out.face({out.cycle_bound({a, b, qb, qa}, outward, 0)},
                   out.cylinder(origin, axis, -1.0 * outward, r), true);
        }
    out.end_solid();
  }
};

// n filleted boxes on a grid, of slightly different sizes and radii.
inline std::vector<FilletedBox> filleted_boxes(int n) {
  std::vector<FilletedBox> boxes;
  for (int k = 0; k < n; ++k)
    boxes.push_back({{30.0 * (k % 10), 30.0 * (k / 10), 0.0}, 20.0 + k % 3, 14.0, 8.0 + k % 2,
                     3.0 + 0.5 * (k % 2), 1.0 + 0.25 * (k % 3)});
  return boxes;
}

inline std::string filleted_boxes_step(const std::vector<FilletedBox>& boxes) {
  StepSolidWriter out;
  for (const FilletedBox& box : boxes) box.write(out);
  return out.file("filleted boxes");
}

// n rounded boxes on a grid, of slightly different sizes and radii.
inline std::vector<RoundedBox> rounded_boxes(int n) {
  std::vector<RoundedBox> boxes;
  for (int k = 0; k < n; ++k)
    boxes.push_back({{30.0 * (k % 10), 30.0 * (k / 10), 0.0}, 10.0 + k % 3, 12.0, 8.0 + k % 2,
                     1.0 + 0.5 * (k % 2)});
  return boxes;
}

inline std::string rounded_boxes_step(const std::vector<RoundedBox>& boxes) {
  StepSolidWriter out;
  for (const RoundedBox& box : boxes) box.write(out);
  return out.file("rounded boxes");
}

}  // namespace vantorel::kernel::adapter::testing
