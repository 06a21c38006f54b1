// DXF entities into 2-D shapes.
//
// Notation: an entity's object coordinate system (OCS) is the basis Ax, Ay,
// N built from its extrusion N by the arbitrary-axis rule; an OCS point
// (x, y, z) is x·Ax + y·Ay + z·N in the world, of which X and Y are kept.
// M = (a, b, c, d, tx, ty) is the block-reference transform in force: a
// point maps to (a·x + b·y + tx, c·x + d·y + ty); s = √|ad − bc| is its
// scale. Arcs keep their radians and sign: a positive sweep runs
// counter-clockwise in the world. Raw Nz < 0 (the usual mirrored extrusion
// (0, 0, −1)) turns arcs and bulges clockwise.
//
// Every call counts one step; INSERT copies count one more each. Passing
// kMaxDxfSteps steps or kMaxDxfEntities entities sets limit_hit, after which
// every call returns at once.
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/utf8.hpp"
#include "core/exchange/dxf/dxf_pairs.hpp"
#include "core/exchange/dxf/dxf_values.hpp"
#include "core/exchange/exchange_limits.hpp"
#include "core/part/material/white_space.hpp"
#include "core/sketch/curves/spline.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;
using sketch::Point2;

// Wide enough for sums and products of 64-bit group values taken straight from the file, which
// could overflow std::int64_t.
__extension__ typedef __int128 Int128;

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 cross(Vec3 u, Vec3 v) { return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}; }
double norm3(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The divisor is held at kTinyLength or more, so a zero vector stays zero instead of turning into
// NaN. Vectors shorter than that do not reach unit length.
Vec3 normalized(Vec3 v) {
  const double n = std::max(norm3(v), kTinyLength);
  return {v.x / n, v.y / n, v.z / n};
}

Point2 sub(Point2 p, Point2 q) { return {p.x - q.x, p.y - q.y}; }
Point2 add(Point2 p, Point2 q) { return {p.x + q.x, p.y + q.y}; }
Point2 scale(Point2 p, double k) { return {p.x * k, p.y * k}; }
double dot(Point2 p, Point2 q) { return p.x * q.x + p.y * q.y; }
double norm(Point2 p) { return std::hypot(p.x, p.y); }

struct Ocs {
  Vec3 ax, ay, n;
  Point2 to_world(Vec3 p) const {
    return {p.x * ax.x + p.y * ay.x + p.z * n.x, p.x * ax.y + p.y * ay.y + p.z * n.y};
  }
};

// Ax is Y × N when N is close to the Z axis and Z × N otherwise, since Z × N would shrink to
// nothing near Z. For N = (0, 0, 1) this gives Ax = (1, 0, 0) and Ay = (0, 1, 0), the world
// itself. For N = (0, 0, -1) it gives Ax = (-1, 0, 0) and Ay = (0, 1, 0), so x is mirrored and y
// kept.
Ocs ocs_basis(Vec3 extrusion) {
  const Vec3 n = normalized(extrusion);
  Vec3 ax;
  if (std::abs(n.x) < kArbitraryAxisLimit && std::abs(n.y) < kArbitraryAxisLimit) {
    ax = {n.z, 0.0, -n.x};
  } else {
    ax = {-n.y, n.x, 0.0};
  }
  ax = normalized(ax);
  return Ocs{ax, normalized(cross(n, ax)), n};
}

// The ratio is the cosine of the angle between the extrusion and the Z axis, sign dropped, so the
// mirrored (0, 0, -1) gives 1 and does not count as tilted.
bool is_tilted(Vec3 extrusion) { return std::abs(extrusion.z) / std::max(norm3(extrusion), kTinyLength) < kTiltedExtrusion; }

// Group readers over one entity's own pairs: the first pair of a code.
struct Groups {
  // Held by reference: a Groups must not outlive the pair list it reads from.
  const DxfPairList& list;
  DxfPairs pairs;

  // A linear scan on each call; null means the code is absent. Repeated codes, such as the
  // vertices of an LWPOLYLINE, need a loop over `pairs` instead.
  const DxfPair* first(std::int32_t code) const {
    for (const DxfPair& p : pairs) {
      if (p.code == code) return &p;
    }
    return nullptr;
  }
  // The fallback stands in only for an absent code. A code that is present goes through dxf_real,
  // whatever its text.
  double real(std::int32_t code, double fallback) const {
    const DxfPair* p = first(code);
    return p == nullptr ? fallback : dxf_real(list.raw(*p));
  }
  std::optional<std::int64_t> integer(std::int32_t code) const {
    const DxfPair* p = first(code);
    if (p == nullptr) return std::nullopt;
    return dxf_int(list.raw(*p));
  }
  std::int64_t integer(std::int32_t code, std::int64_t fallback) const { return integer(code).value_or(fallback); }
  // The y and z codes follow x by 10 and 20, so point(11) reads 11, 21 and 31. An absent
  // coordinate is 0.
  Vec3 point(std::int32_t code) const { return {real(code, 0.0), real(code + 10, 0.0), real(code + 20, 0.0)}; }
  Vec3 extrusion() const { return {real(210, 0.0), real(220, 0.0), real(230, 1.0)}; }
  // A missing and a blank name both become "0", the name that read_entity replaces with the
  // inherited layer.
  std::string layer() const {
    const DxfPair* p = first(8);
    if (p == nullptr) return "0";
    std::string t = list.trimmed(*p);
    return t.empty() ? std::string("0") : t;
  }
};

void count_skipped(DxfDrawing& d, const std::string& name) { d.skipped[name] += 1; }

// An estimate of what one entity takes in memory: its fixed size plus the layer name and the data
// that a Bezier chain or a text holds outside the struct. The other shapes add nothing beyond the
// fixed size.
std::uint64_t shape_bytes(const DxfShape& shape, const std::string& layer) {
  std::uint64_t bytes = sizeof(DxfEntity) + layer.size();
  if (const auto* c = std::get_if<Curve2d>(&shape)) {
    if (const auto* chain = std::get_if<Curve2d::Bezier>(&c->kind)) {
      for (const auto& seg : chain->segments) bytes += sizeof(seg) + seg.size() * sizeof(sketch::HomogeneousPoint);
    }
  } else if (const auto* t = std::get_if<DxfText>(&shape)) {
    bytes += t->text.size();
  }
  return bytes;
}

// The readers below add their entities through here, so the memory budget is charged in one place.
// A shape that does not fit is dropped and sets limit_hit, which makes later read_entity calls
// return at once. The first reason written to `over` is kept.
void append(DxfReadContext& ctx, DxfShape shape, const std::string& layer) {
  const std::uint64_t bytes = shape_bytes(shape, layer);
  if (bytes > ctx.bytes_left) {
    ctx.bytes_left = 0;
    ctx.drawing.limit_hit = true;
    if (ctx.drawing.over.empty()) {
      ctx.drawing.over = "its shapes need more memory than a file of its size may take (" +
                         std::to_string(ctx.bytes_total >> 20) + " MiB)";
    }
    return;
  }
  // Cannot wrap below zero, because larger shapes have returned above.
  ctx.bytes_left -= bytes;
  ctx.drawing.entities.push_back(DxfEntity{std::move(shape), layer});
}

// The square root of the area factor, used for text height. Scales of 2 and 8 along the axes give
// √16 = 4, and a mirror still gives a positive value.
double scale_factor(const Affine2d& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

// True when the matrix columns have equal length and stand at right angles, within tolerance, so
// that circles stay circles. A mirror passes: a = 2, d = -2 is accepted, while a = 2, d = 1 is
// not. Both tests are relative to the column lengths, so the overall scale does not matter.
bool is_similarity(const Affine2d& m) {
  const double l1 = std::hypot(m.a, m.c);
  const double l2 = std::hypot(m.b, m.d);
  return std::abs(l1 - l2) <= kSimilarityTolerance * std::max(l1, l2) &&
         std::abs(m.a * m.b + m.c * m.d) <= kSimilarityTolerance * l1 * l2;
}

// The principal axes of the ellipse with conjugate semi-diameters u and v.
Curve2d ellipse_from_conjugates(Point2 center, Point2 u, Point2 v, double start, double sweep) {
  // The curve is center + u·cos t + v·sin t. Turning the parameter by h makes the two diameters
  // perpendicular, and taking h off the start keeps the same points on the curve. With u = (1, 0)
  // and v = (0, 2), theta is π and h is π/2: major becomes (0, 2), minor (-1, 0), and a start of 0
  // becomes -π/2, which is still the point (1, 0).
  const double theta = std::atan2(2.0 * dot(u, v), dot(u, u) - dot(v, v));
  const double h = theta / 2.0;
  const Point2 major = add(scale(u, std::cos(h)), scale(v, std::sin(h)));
  const Point2 minor = sub(scale(v, std::cos(h)), scale(u, std::sin(h)));
  return Curve2d{Curve2d::Ellipse{start - h, sweep, center, major, minor}};
}

// ---- kinds

void read_line(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  // The end points of a LINE are world coordinates, so no OCS basis is applied and z is simply
  // dropped.
  const Vec3 s = g.point(10), e = g.point(11);
  append(ctx, transform_curve(Curve2d{Curve2d::Line{{s.x, s.y}, {e.x, e.y}}}, m), layer);
}

void read_point(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  const Vec3 p = g.point(10);
  const Point2 w = m.apply({p.x, p.y});
  append(ctx, DxfPoint{w.x, w.y}, layer);
}

void read_circle(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer,
                 const std::string& kind) {
  const Vec3 extrusion = g.extrusion();
  const Ocs ocs = ocs_basis(extrusion);
  const Vec3 center = g.point(10);
  const double r = g.real(40, 0.0);
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (!(r > 0.0)) {
    count_skipped(ctx.drawing, kind + " (zero radius)");
    return;
  }
  const bool circle = kind == "CIRCLE";
  const double start_deg = circle ? 0.0 : g.real(50, 0.0);
  const double end_deg = circle ? 360.0 : g.real(51, 360.0);
  // The sweep is brought into [0, 360): an arc from 270° to 90° gives -180, then 180. Equal
  // angles, or 0 and 360, give 0, which the kEmptySweep test below turns into a full turn. The
  // conversion to radians has to come before that test.
  double sweep = std::fmod(end_deg - start_deg, 360.0);
  if (sweep < 0.0) sweep += 360.0;
  sweep *= kDegree;
  if (circle || sweep <= kEmptySweep) sweep = sketch::kFullTurn;

  const Point2 c = ocs.to_world(center);
  const Point2 ax{ocs.ax.x, ocs.ax.y}, ay{ocs.ay.x, ocs.ay.y};
  // The world point at OCS angle t, already projected to X and Y.
  const auto at = [&](double t) { return add(c, add(scale(ax, r * std::cos(t)), scale(ay, r * std::sin(t)))); };
  const double start = start_deg * kDegree;
  Curve2d curve;
  if (is_tilted(extrusion)) {
    // Seen from above, a tilted circle is an ellipse, and its radii at 0° and 90° are conjugate
    // semi-diameters of it.
    curve = ellipse_from_conjugates(c, sub(at(0.0), c), sub(at(kPi / 2.0), c), start, sweep);
  } else {
    // The start angle is measured from the projected start point, because the OCS may mirror x.
    // With extrusion (0, 0, -1), a start at 30° lands at 150°, and the negated sweep then runs
    // clockwise from there.
    const Point2 d = sub(at(start), c);
    curve = Curve2d{Curve2d::Arc{r, std::atan2(d.y, d.x), extrusion.z < 0.0 ? -sweep : sweep, c}};
  }
  append(ctx, transform_curve(curve, m), layer);
}

void read_ellipse(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  // Unlike a circle, an ellipse has its center and major axis in world coordinates; the extrusion
  // serves only to find the minor axis.
  const Vec3 n = normalized(g.extrusion());
  const Vec3 center = g.point(10);
  const Vec3 major = g.point(11);
  const double ratio = g.real(40, 1.0);
  const double start = g.real(41, 0.0);
  const double end = g.real(42, sketch::kFullTurn);
  if (!(ratio > 0.0) || (major.x == 0.0 && major.y == 0.0 && major.z == 0.0)) {
    count_skipped(ctx.drawing, "ELLIPSE (degenerate)");
    return;
  }
  // The minor axis is N × major shortened by the ratio: major (4, 0, 0) with ratio 0.5 and N = (0,
  // 0, 1) gives (0, 2). A downward N flips it, which reverses the direction of travel while the
  // sweep stays positive.
  const Vec3 minor3 = cross(n, major);
  const Point2 minor{ratio * minor3.x, ratio * minor3.y};
  // The same wrap as for arcs, but the parameters are in radians already. The defaults 0 and a
  // full turn wrap to 0 and come back as a full turn.
  double sweep = std::fmod(end - start, sketch::kFullTurn);
  if (sweep < 0.0) sweep += sketch::kFullTurn;
  if (sweep <= kEmptySweep) sweep = sketch::kFullTurn;
  const Curve2d curve = ellipse_from_conjugates({center.x, center.y}, {major.x, major.y}, minor, start, sweep);
  append(ctx, transform_curve(curve, m), layer);
}

// One segment at a time, so that a polyline of millions of vertices stops
// at the limits instead of first making all of its pieces. Past the entity
// limit, the refusal says that one polyline holds that many segments.
void append_segments(DxfReadContext& ctx, const std::vector<std::array<double, 3>>& vertices, bool closed,
                     const Affine2d& m, const std::string& layer) {
  const std::size_t n = vertices.size();
  if (n < 2) return;
  // A closed polyline has one more segment than an open one; `i % n` joins its last vertex to the
  // first. With four vertices, i = 4 links vertex 3 to vertex 0.
  const std::size_t count = closed ? n : n - 1;
  DxfDrawing& d = ctx.drawing;
  const std::size_t before = d.entities.size();
  for (std::size_t i = 1; i <= count && !d.limit_hit; ++i) {
    // read_entity tests the entity count only on entry, so a single long polyline has to be tested
    // here as well.
    if (d.entities.size() > kMaxDxfEntities) {
      d.limit_hit = true;
      // The polyline is blamed only if it alone made more than half of the allowed entities;
      // otherwise the plain entity limit describes the case better.
      if (d.over.empty() && before + kMaxDxfEntities / 2 < d.entities.size()) {
        d.over = "one polyline of " + std::to_string(n) + " vertices makes an entity of each segment";
      }
      break;
    }
    // The bulge belongs to the vertex where a segment starts. Coincident vertices yield no piece
    // and are passed over.
    if (auto piece = polyline_segment(vertices[i - 1], vertices[i % n])) append(ctx, transform_curve(*piece, m), layer);
  }
}

void read_lwpolyline(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  const Vec3 extrusion = g.extrusion();
  const Ocs ocs = ocs_basis(extrusion);
  const std::int64_t flags = g.integer(70, 0);
  const double elevation = g.real(38, 0.0);
  // The vertices as read (OCS x, y and the bulge), then turned into world
  // points in place: one list, however long the polyline.
  std::vector<std::array<double, 3>> vertices;
  std::size_t starts = 0;
  for (const DxfPair& p : g.pairs) starts += p.code == 10 ? 1 : 0;
  vertices.reserve(starts);
  // A vertex begins at code 10, and `open` says that it may still take its 20 and 42. This keeps a
  // stray 20 or 42 before the first vertex from calling back() on an empty list. The bulge closes
  // the vertex until the next 10.
  bool open = false;
  for (const DxfPair& p : g.pairs) {
    if (p.code == 10) {
      vertices.push_back({dxf_real(g.list.raw(p)), 0.0, 0.0});
      open = true;
    } else if (p.code == 20 && open) {
      vertices.back()[1] = dxf_real(g.list.raw(p));
    } else if (p.code == 42 && open) {
      vertices.back()[2] = dxf_real(g.list.raw(p));
      open = false;
    }
  }
  for (auto& v : vertices) {
    const Point2 w = ocs.to_world({v[0], v[1], elevation});
    // A mirrored extrusion reverses the turning sense in the world, so the bulge changes sign with
    // it.
    v = {w.x, w.y, extrusion.z < 0.0 ? -v[2] : v[2]};
  }
  if (is_tilted(extrusion)) {
    ctx.drawing.warnings.push_back("a polyline on layer '" + layer + "' is not parallel to XY; it was projected");
  }
  append_segments(ctx, vertices, (flags & 1) != 0, m, layer);
}

void read_polyline(DxfReadContext& ctx, const DxfRawEntity& raw, const Groups& g, const Affine2d& m,
                   const std::string& layer) {
  const std::int64_t flags = g.integer(70, 0);
  if ((flags & 16) != 0 || (flags & 64) != 0) {
    count_skipped(ctx.drawing, "POLYLINE (mesh)");
    return;
  }
  const Vec3 extrusion = g.extrusion();
  const Ocs ocs = ocs_basis(extrusion);
  // The vertices of a 3-D polyline are world coordinates, so neither the OCS basis nor the
  // mirrored bulge applies to them.
  const bool three_d = (flags & 8) != 0;
  const bool negate = !three_d && extrusion.z < 0.0;
  std::vector<std::array<double, 3>> vertices;
  vertices.reserve(raw.vertices.size());
  for (const DxfPairs& vp : raw.vertices) {
    const Groups v{g.list, vp};
    // These vertices are control points of a spline frame and do not lie on the drawn line.
    if ((v.integer(70, 0) & 16) != 0) continue;
    const Vec3 p = v.point(10);
    const Point2 w = three_d ? Point2{p.x, p.y} : ocs.to_world(p);
    const double bulge = v.real(42, 0.0);
    vertices.push_back({w.x, w.y, negate ? -bulge : bulge});
  }
  append_segments(ctx, vertices, (flags & 1) != 0, m, layer);
}

// Control points win when there are at least two; otherwise a curve is fitted through the fit
// points. An error carries a short reason that read_spline puts into its warning.
base::Result<Curve2d, std::string> build_spline(const Groups& g) {
  const std::int64_t flags = g.integer(70, 0);
  const std::int64_t degree = g.integer(71, 3);
  std::vector<Point2> control, fit;
  std::vector<double> knots, weights;
  std::int32_t previous = -1;
  for (const DxfPair& p : g.pairs) {
    // z is dropped without touching `previous`, so a 20 still finds its 10 if a 30 stands between
    // them. A y is taken only right after its x, which also means that back() has a point to write
    // to.
    if (p.code == 30 || p.code == 31) continue;
    const auto value = [&] { return dxf_real(g.list.raw(p)); };
    if (p.code == 10) control.push_back({value(), 0.0});
    if (p.code == 20 && previous == 10) control.back().y = value();
    if (p.code == 11) fit.push_back({value(), 0.0});
    if (p.code == 21 && previous == 11) fit.back().y = value();
    if (p.code == 40) knots.push_back(value());
    if (p.code == 41) weights.push_back(value());
    previous = p.code;
  }

  if (control.size() < 2) {
    if (fit.size() < 2) return base::Err(std::string("no control or fit points"));
    const bool closed = (flags & 1) != 0 && fit.size() > 2;
    // A closed fit that repeats its first point at the end would have a closing span of no length,
    // so the repeat is removed. At least two points remain, because `closed` asks for more than
    // two.
    if (closed && norm(sub(fit.back(), fit.front())) <= kSplineClosure) fit.pop_back();
    std::optional<Point2> start_handle, end_handle;
    if (!closed) {
      // Turns an end tangent into a Bezier handle one third as long as the neighbouring chord. The
      // end handle takes a negative length because it points back into the curve: for last points
      // (0, 0) and (3, 0) with tangent (1, 0) it is (-1, 0). An absent, tiny or non-finite tangent
      // gives no handle.
      const auto handle = [&](std::int32_t code, double length) -> std::optional<Point2> {
        if (g.first(code) == nullptr) return std::nullopt;
        const Point2 dir{g.real(code, 0.0), g.real(code + 10, 0.0)};
        const double n = norm(dir);
        if (!(n > kTinyLength) || !std::isfinite(n)) return std::nullopt;
        return scale(dir, length / n);
      };
      start_handle = handle(12, norm(sub(fit[1], fit[0])) / 3.0);
      end_handle = handle(13, -norm(sub(fit[fit.size() - 1], fit[fit.size() - 2])) / 3.0);
    }
    return sketch::fit_spline_through_points(fit, closed, start_handle, end_handle);
  }

  // The degree can be any 64-bit value from the file, so the sum is made in 128 bits. Four control
  // points of degree 3 need 4 + 3 + 1 = 8 knots.
  const auto n = static_cast<Int128>(control.size());
  if (static_cast<Int128>(knots.size()) != n + degree + 1) {
    return base::Err(std::to_string(knots.size()) + " knots for " + std::to_string(control.size()) +
                     " control points of degree " + std::to_string(degree));
  }
  // Weights count only if there is one for each control point; otherwise they are ignored and the
  // curve is built with weight 1 throughout.
  const bool weighted = weights.size() == control.size();
  std::vector<sketch::HomogeneousPoint> homogeneous;
  homogeneous.reserve(control.size());
  for (std::size_t i = 0; i < control.size(); ++i) {
    const double w = weighted ? weights[i] : 1.0;
    if (!(w > 0.0)) return base::Err(std::string("non-positive weight"));
    // Homogeneous points carry the coordinates multiplied by the weight: (4, 2) with weight 0.5 is
    // stored as (2, 1, 0.5).
    homogeneous.push_back({control[i].x * w, control[i].y * w, w});
  }
  // A negative degree would become a huge value in an unsigned type, so anything below 1 is passed
  // on as 0.
  const std::size_t p = degree < 1 ? 0 : static_cast<std::size_t>(degree);
  return sketch::bspline_from_control_points(p, std::move(homogeneous), std::move(knots));
}

void read_spline(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  // An invalid spline costs only itself: it is reported and counted, and reading goes on.
  auto curve = build_spline(g);
  if (!curve) {
    ctx.drawing.warnings.push_back("a spline on layer '" + layer + "' was skipped: " + curve.error());
    count_skipped(ctx.drawing, "SPLINE (invalid)");
    return;
  }
  append(ctx, transform_curve(curve.value(), m), layer);
}

void lay_out_text(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer,
                  const std::string& content, Vec3 anchor, DxfTextAlign align, double rotation_deg) {
  const double height = g.real(40, kDefaultTextHeight);
  const double s = scale_factor(m);
  const double theta = rotation_deg * kDegree;
  // The text direction goes through the linear part of the transform, so text inside a rotated or
  // mirrored block gets the angle it has in the world. If the direction collapses or is not
  // finite, lines are stacked as for horizontal text.
  const Point2 dir{m.a * std::cos(theta) + m.b * std::sin(theta), m.c * std::cos(theta) + m.d * std::sin(theta)};
  const double rotation = std::atan2(dir.y, dir.x) / kDegree;
  const double len = norm(dir);
  const Point2 u = len > kTinyLength && std::isfinite(len) ? scale(dir, 1.0 / len) : Point2{1.0, 0.0};
  const Point2 origin = m.apply({anchor.x, anchor.y});
  std::size_t k = 0;
  std::size_t start = 0;
  // `<=` lets the loop see an empty last piece; `start` then moves past the end and the loop
  // stops. Empty content therefore produces no entity.
  while (start <= content.size()) {
    std::size_t nl = content.find('\n', start);
    if (nl == std::string::npos) nl = content.size();
    const std::string_view piece = std::string_view(content).substr(start, nl - start);
    start = nl + 1;
    // A blank line is left out before k advances, so it takes no room: in "A\n\nB", B stands one
    // line below A.
    if (part::trim_white_space(piece).empty()) continue;
    const double offset = kTextLineSpacing * static_cast<double>(k) * height * s;
    // (u.y, -u.x) is the text direction turned a quarter clockwise, which for u = (1, 0) is
    // straight down.
    const Point2 at = add(origin, scale(Point2{u.y, -u.x}, offset));
    append(ctx, DxfText{std::string(piece), at.x, at.y, height * s, rotation, align}, layer);
    ++k;
  }
}

void read_text(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  const std::optional<std::int64_t> h = g.integer(72);
  const std::optional<std::int64_t> v = g.integer(73);
  DxfTextAlign align = DxfTextAlign::kLeft;
  Vec3 anchor;
  // Without a horizontal alignment the text sits at point 10, unless a vertical alignment is set,
  // which moves the anchor to point 11. Any other horizontal value uses point 11 too; 1 and 4 are
  // read as centred, 2 as right, and the rest stay left.
  if (!h || *h == 0) {
    anchor = v && *v != 0 ? g.point(11) : g.point(10);
  } else {
    if (*h == 1 || *h == 4) align = DxfTextAlign::kCenter;
    if (*h == 2) align = DxfTextAlign::kRight;
    anchor = g.point(11);
  }
  const DxfPair* text = g.first(1);
  const std::string content = decode_text_codes(text == nullptr ? std::string() : g.list.value(*text));
  lay_out_text(ctx, g, m, layer, content, anchor, align, g.real(50, 0.0));
}

void read_mtext(DxfReadContext& ctx, const Groups& g, const Affine2d& m, const std::string& layer) {
  std::string joined;
  // The code 3 chunks come before the final code 1 piece. They are joined before decoding, because
  // a formatting code may be split between two of them.
  for (const DxfPair& p : g.pairs) {
    if (p.code == 3) joined += g.list.value(p);
  }
  if (const DxfPair* text = g.first(1)) joined += g.list.value(*text);
  const std::string content = decode_mtext(joined);
  const Int128 a = g.integer(71, 1);
  // Attachment points are numbered row by row, three to a row, so the remainder is the column: 5
  // gives 1 (centre), 9 gives 2 (right), 7 gives 0 (left). A value below 1 gives a remainder of 0
  // or less and stays left.
  const Int128 r = (a - 1) % 3;
  const DxfTextAlign align = r == 1 ? DxfTextAlign::kCenter : r == 2 ? DxfTextAlign::kRight : DxfTextAlign::kLeft;
  double rotation = g.real(50, 0.0);
  // A direction vector takes precedence over the rotation angle.
  if (g.first(11) != nullptr) {
    const Vec3 d = g.point(11);
    rotation = std::atan2(d.y, d.x) / kDegree;
  }
  lay_out_text(ctx, g, m, layer, content, g.point(10), align, rotation);
}

void read_insert(DxfReadContext& ctx, const Groups& g, const Affine2d& m, std::uint64_t depth,
                 const std::string& layer) {
  const DxfPair* name_pair = g.first(2);
  const std::string name = name_pair == nullptr ? std::string() : g.list.trimmed(*name_pair);
  const auto found = ctx.blocks.find(name);
  if (found == ctx.blocks.end()) {
    ctx.drawing.warnings.push_back("block '" + name + "' is missing");
    count_skipped(ctx.drawing, "INSERT (missing block)");
    return;
  }
  // Blocks may insert each other or themselves; the depth limit ends such a cycle.
  if (depth >= kMaxInsertDepth) {
    ctx.drawing.warnings.push_back("block '" + name + "' is nested too deeply");
    count_skipped(ctx.drawing, "INSERT (nesting)");
    return;
  }
  const DxfBlock& block = found->second;
  const Vec3 p = g.point(10);
  const double sx = g.real(41, 1.0), sy = g.real(42, 1.0);
  const double rho = g.real(50, 0.0) * kDegree;
  // Missing, zero and negative counts all mean one copy, so the product tested below is at least
  // 1. It is formed in 128 bits because both factors come from the file.
  const std::int64_t columns = std::max<std::int64_t>(1, g.integer(70, 1));
  const std::int64_t rows = std::max<std::int64_t>(1, g.integer(71, 1));
  const double dc = g.real(44, 0.0), dr = g.real(45, 0.0);
  if (static_cast<Int128>(columns) * rows > kMaxInsertCopies) {
    count_skipped(ctx.drawing, "INSERT (array too large)");
    return;
  }
  const bool mirrored = g.extrusion().z < 0.0;
  const Affine2d rotate{std::cos(rho), -std::sin(rho), std::sin(rho), std::cos(rho), p.x, p.y};
  for (std::int64_t i = 0; i < columns; ++i) {
    for (std::int64_t j = 0; j < rows; ++j) {
      // Each copy counts as a step of its own, so a large array of an empty block still uses up
      // the step limit.
      ctx.drawing.steps += 1;
      if (ctx.drawing.steps > kMaxDxfSteps || ctx.drawing.limit_hit) {
        ctx.drawing.limit_hit = true;
        return;
      }
      // Scales about the block's base point, then shifts by the array spacing, which the scale
      // does not touch. With sx = 2, base_x = 5, dc = 10 and i = 1, tx is 10 - 10 = 0, so the base
      // point x = 5 lands at 10, one column over.
      const Affine2d local{sx, 0.0, 0.0, sy, static_cast<double>(i) * dc - sx * block.base_x,
                           static_cast<double>(j) * dr - sy * block.base_y};
      Affine2d t = compose_transform(local, rotate);
      // The mirror comes after the rotation and the insertion point, since both are given in the
      // mirrored OCS, and before the outer transform m, which is already in world terms.
      if (mirrored) t = compose_transform(t, Affine2d{-1.0, 0.0, 0.0, 1.0, 0.0, 0.0});
      const Affine2d copy = compose_transform(t, m);
      // The insert's own layer is handed down, so block members on layer "0" end up on it. Nested
      // inserts come back here through read_entity, one level deeper.
      for (const DxfRawEntity& e : block.entities) read_entity(ctx, e, copy, depth + 1, layer);
    }
  }
}

}  // namespace

// The result applies `in` first and `out` second; swapping the arguments changes the outcome. If
// `in` shifts x by 1 and `out` doubles it, tx is 2.
Affine2d compose_transform(const Affine2d& in, const Affine2d& out) {
  return Affine2d{out.a * in.a + out.b * in.c,  out.a * in.b + out.b * in.d,
                  out.c * in.a + out.d * in.c,  out.c * in.b + out.d * in.d,
                  out.a * in.tx + out.b * in.ty + out.tx, out.c * in.tx + out.d * in.ty + out.ty};
}

Curve2d transform_curve(const Curve2d& curve, const Affine2d& m) {
  if (const auto* line = std::get_if<Curve2d::Line>(&curve.kind)) {
    return Curve2d{Curve2d::Line{m.apply(line->start), m.apply(line->end)}};
  }
  if (const auto* chain = std::get_if<Curve2d::Bezier>(&curve.kind)) {
    Curve2d::Bezier out = *chain;
    for (sketch::BezierSegment& seg : out.segments) {
      for (sketch::HomogeneousPoint& hp : seg) {
        // The map acts on real points, so each one is divided by its weight, moved, and multiplied
        // by the weight again. The weights stay as they are.
        const Point2 q = m.apply({hp.wx / hp.w, hp.wy / hp.w});
        hp = {q.x * hp.w, q.y * hp.w, hp.w};
      }
    }
    return Curve2d{std::move(out)};
  }
  const bool similar = is_similarity(m);
  if (const auto* arc = std::get_if<Curve2d::Arc>(&curve.kind)) {
    if (similar) {
      // Mapping the start point and measuring its angle anew covers rotation and mirroring at
      // once. A negative determinant reverses the sweep: under x → -x, an arc from 0° sweeping 90°
      // starts at 180° and sweeps -90°.
      const Point2 start = add(arc->center, scale({std::cos(arc->start_angle), std::sin(arc->start_angle)}, arc->radius));
      const Point2 c = m.apply(arc->center);
      const Point2 d = sub(m.apply(start), c);
      const double det = m.a * m.d - m.b * m.c;
      return Curve2d{Curve2d::Arc{arc->radius * std::hypot(m.a, m.c), std::atan2(d.y, d.x),
                                  det < 0.0 ? -arc->sweep : arc->sweep, c}};
    }
    // A circle's parameter equals its angle, so start and sweep carry over to an ellipse with axes
    // (r, 0) and (0, r). The call goes only one level deeper, because an ellipse is handled below.
    const Curve2d::Ellipse as_ellipse{arc->start_angle, arc->sweep, arc->center, {arc->radius, 0.0}, {0.0, arc->radius}};
    return transform_curve(Curve2d{as_ellipse}, m);
  }
  const auto& e = std::get<Curve2d::Ellipse>(curve.kind);
  // A similarity keeps the axes perpendicular, and a mirror is carried by the axes themselves, so
  // start and sweep need no change.
  if (similar) return Curve2d{Curve2d::Ellipse{e.start, e.sweep, m.apply(e.center), m.linear(e.major), m.linear(e.minor)}};
  // Otherwise the mapped axes are merely conjugate diameters and have to be turned into principal
  // ones, with the start shifted by the same angle. The sweep stays, since the shift is constant.
  const Point2 u = m.linear(e.major), v = m.linear(e.minor);
  const double theta = 0.5 * std::atan2(2.0 * dot(u, v), dot(u, u) - dot(v, v));
  const Point2 major = add(scale(u, std::cos(theta)), scale(v, std::sin(theta)));
  const Point2 minor = sub(scale(v, std::cos(theta)), scale(u, std::sin(theta)));
  return Curve2d{Curve2d::Ellipse{e.start - theta, e.sweep, m.apply(e.center), major, minor}};
}

// The bulge is the tangent of a quarter of the included angle, positive for counter-clockwise.
// Points closer than kEmptyChord give nothing; a bulge near zero gives a line.
std::optional<Curve2d> polyline_segment(const std::array<double, 3>& from, const std::array<double, 3>& to) {
  const Point2 p{from[0], from[1]}, q{to[0], to[1]};
  const double b = from[2];
  const double h = norm(sub(q, p));
  if (h <= kEmptyChord) return std::nullopt;
  const Curve2d line{Curve2d::Line{p, q}};
  if (std::abs(b) < kStraightBulge) return line;
  // s is the signed height of the arc over its chord, and mid the arc's middle point, to the right
  // of the chord for a positive bulge. From (0, 0) to (2, 0) with bulge 1, h = 2 and s = 1, so mid
  // is (1, -1). The circle through the three points has center (1, 0) and radius 1; the arc starts
  // at π and sweeps 4·atan(1) = π.
  const double s = b * h / 2.0;
  const Point2 mid = add(scale(add(p, q), 0.5), scale(Point2{q.y - p.y, -(q.x - p.x)}, s / h));
  const double det2 = 2.0 * (p.x * (mid.y - q.y) + mid.x * (q.y - p.y) + q.x * (p.y - mid.y));
  // Nearly collinear points would put the center extremely far away, so the chord is used instead.
  // The negated form also sends a NaN determinant to the line.
  if (!(std::abs(det2) >= kCollinearDeterminant)) return line;
  const double pp = dot(p, p), mm = dot(mid, mid), qq = dot(q, q);
  const Point2 center{(pp * (mid.y - q.y) + mm * (q.y - p.y) + qq * (p.y - mid.y)) / det2,
                      (pp * (q.x - mid.x) + mm * (p.x - q.x) + qq * (mid.x - p.x)) / det2};
  const Point2 d = sub(p, center);
  return Curve2d{Curve2d::Arc{norm(d), std::atan2(d.y, d.x), 4.0 * std::atan(b), center}};
}

// Collects the same segments as append_segments into a list, but without a read context, so no
// entity or memory limit applies.
std::vector<Curve2d> polyline_segments(const std::vector<std::array<double, 3>>& v, bool closed) {
  std::vector<Curve2d> out;
  const std::size_t n = v.size();
  if (n < 2) return out;
  const std::size_t count = closed ? n : n - 1;
  out.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) {
    if (auto piece = polyline_segment(v[i - 1], v[i % n])) out.push_back(std::move(*piece));
  }
  return out;
}

std::string decode_text_codes(std::string text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodes{{
      {"%%c", "Ø"}, {"%%C", "Ø"}, {"%%d", "°"}, {"%%D", "°"}, {"%%p", "±"}, {"%%P", "±"},
      {"%%u", ""}, {"%%U", ""}, {"%%o", ""}, {"%%O", ""}, {"%%%", "%"}}};
  // One pass over the text for each code, in table order. "%%%" comes last so that the percent
  // sign it leaves cannot complete another code. "%%c25 %%p0.1" becomes "Ø25 ±0.1", and codes
  // outside the table stay in the text.
  for (const auto& [code, replacement] : kCodes) {
    if (text.find(code) == std::string::npos) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit = text.find(code); hit != std::string::npos; hit = text.find(code, at)) {
      out.append(text, at, hit - at);
      out.append(replacement);
      at = hit + code.size();
    }
    out.append(text, at);
    text = std::move(out);
  }
  return text;
}

namespace {

std::vector<char32_t> to_code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone decides the length; continuation bytes are not checked. A sequence cut
    // off by the end of the text is taken as single bytes, so nothing is read past it. The bytes
    // C3 98 give 3·64 + 24 = 0xD8, the sign Ø.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

using base::append_utf8;

// Empty ranges, non-hex characters and surrogates give nothing. The caller passes at most four
// digits, so v cannot overflow.
std::optional<char32_t> hex_scalar(const std::vector<char32_t>& c, std::size_t from, std::size_t to) {
  if (from >= to) return std::nullopt;
  char32_t v = 0;
  for (std::size_t k = from; k < to; ++k) {
    const char32_t d = c[k];
    int digit = -1;
    if (d >= '0' && d <= '9') digit = static_cast<int>(d - '0');
    if (d >= 'a' && d <= 'f') digit = static_cast<int>(d - 'a' + 10);
    if (d >= 'A' && d <= 'F') digit = static_cast<int>(d - 'A' + 10);
    if (digit < 0) return std::nullopt;
    v = v * 16 + static_cast<char32_t>(digit);
  }
  if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
  return v;
}

}  // namespace

std::string decode_mtext(std::string_view text) {
  const std::vector<char32_t> c = to_code_points(text);
  std::string out;
  out.reserve(text.size());
  const std::size_t n = c.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t ch = c[i];
    // Bare braces only group formatting and are dropped; escaped ones are kept by the switch
    // below.
    if (ch == '{' || ch == '}') {
      ++i;
      continue;
    }
    if (ch != '\\') {
      append_utf8(out, ch);
      ++i;
      continue;
    }
    if (i + 1 >= n) {  // a trailing backslash stays
      out.push_back('\\');
      ++i;
      continue;
    }
    const char32_t code = c[i + 1];
    switch (code) {
      // These codes take no argument, so exactly two characters are skipped; the ones in the
      // default branch run on to a semicolon.
      case 'K': case 'L': case 'N': case 'O': case 'k': case 'l': case 'o':
        i += 2;
        break;
      case 'P':
        out.push_back('\n');
        i += 2;
        break;
      case '~':
        out.push_back(' ');
        i += 2;
        break;
      case '\\': case '{': case '}':
        append_utf8(out, code);
        i += 2;
        break;
      // A stacked fraction is written on one line with a slash: \S1^2; becomes 1/2. Without a
      // semicolon the rest of the text belongs to it.
      case 'S': {
        std::size_t k = i + 2;
        for (; k < n && c[k] != ';'; ++k) append_utf8(out, c[k] == '#' || c[k] == '^' ? U'/' : c[k]);
        i = k < n ? k + 1 : n;
        break;
      }
      default:
        if (code == 'U' && i + 2 < n && c[i + 2] == '+') {
          // Up to four hex digits follow \U+, ending at i + 7 or at the end of the text. If they
          // do not form a valid character, the whole code disappears.
          const std::size_t to = std::min(n, i + 7);
          if (const auto v = hex_scalar(c, i + 3, to)) append_utf8(out, *v);
          i = to;
          break;
        }
        // Other codes carry an argument up to the semicolon, such as a height, and are removed
        // with it. If none follows, the rest of the text is consumed.
        std::size_t k = i + 2;
        while (k < n && c[k] != ';') ++k;
        i = k < n ? k + 1 : n;
        break;
    }
  }
  // The percent codes are decoded last, once the backslash codes are gone.
  return decode_text_codes(std::move(out));
}

void read_entity(DxfReadContext& ctx, const DxfRawEntity& raw, const Affine2d& m, std::uint64_t depth,
                 std::string_view inherited_layer) {
  DxfDrawing& d = ctx.drawing;
  d.steps += 1;
  // The limits are tested before any work on the entity, so once limit_hit is set the remaining
  // calls of a block expansion return immediately.
  if (d.steps > kMaxDxfSteps || d.limit_hit || d.entities.size() > kMaxDxfEntities) {
    d.limit_hit = true;
    return;
  }
  // The work of an entity is charged every time it is read, so a block pays again for each of its
  // copies. This bounds small files whose nested blocks multiply into very large drawings.
  if (raw.work > ctx.work_left) {
    ctx.work_left = 0;
    d.limit_hit = true;
    if (d.over.empty()) d.over = "its blocks expand to more work than a file of its size may take";
    return;
  }
  ctx.work_left -= raw.work;
  const Groups g{ctx.list, raw.pairs};
  std::string layer = g.layer();
  // Layer "0" means the layer of the enclosing insert, as passed down by read_insert.
  if (layer == "0") layer = std::string(inherited_layer);
  const std::string& k = raw.kind;
  if (k == "LINE") {
    read_line(ctx, g, m, layer);
  } else if (k == "POINT") {
    read_point(ctx, g, m, layer);
  } else if (k == "CIRCLE" || k == "ARC") {
    read_circle(ctx, g, m, layer, k);
  } else if (k == "ELLIPSE") {
    read_ellipse(ctx, g, m, layer);
  } else if (k == "LWPOLYLINE") {
    read_lwpolyline(ctx, g, m, layer);
  } else if (k == "POLYLINE") {
    read_polyline(ctx, raw, g, m, layer);
  } else if (k == "SPLINE") {
    read_spline(ctx, g, m, layer);
  } else if (k == "TEXT" || k == "ATTRIB") {
    read_text(ctx, g, m, layer);
  } else if (k == "MTEXT") {
    read_mtext(ctx, g, m, layer);
  } else if (k == "INSERT") {
    read_insert(ctx, g, m, depth, layer);
  } else {
    count_skipped(d, k);
  }
}

}  // namespace vantorel::core::exchange
