#include "kernel/adapter/modeling/shell_inner_wall.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/offset_surface.hpp"
#include "kernel/adapter/modeling/edge_curve_trace.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Surface;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::Vertex;
using topology::VertexId;
using topology::Wire;

using EdgeFaces = std::unordered_map<EdgeId, std::vector<std::size_t>>;

constexpr std::size_t kHintTrials = 100;
// Not along any axis or diagonal, so that a ray rarely grazes a mesh edge.
constexpr Vector3 kCrossingRay{0.5773502691896258, 0.5774080042165447, 0.5771770641088687};

bool is_open(std::span<const std::uint32_t> open_faces, std::size_t face) {
  return std::any_of(open_faces.begin(), open_faces.end(),
                     [&](std::uint32_t id) { return static_cast<std::size_t>(id) == face; });
}

std::vector<Edge> presented_edges(const Wire& wire, bool orientation) {
  std::vector<Edge> edges;
  topology::WireEdgeIter<geometry::Curve> iter(wire, orientation);
  while (std::optional<Edge> e = iter.next()) edges.push_back(std::move(*e));
  return edges;
}

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 2) + ", " + base::fixed_number(p.y, 2) + ", " +
         base::fixed_number(p.z, 2) + ")";
}

bool is_spline(const Surface& surface) {
  return std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
         std::holds_alternative<geometry::NurbsSurface>(surface.kind);
}

// The box pushed past the open ends of a spline surface that it reaches.
ParameterBox extended_box(const Surface& s, ParameterBox box, double thickness) {
  const auto [u_bounds, v_bounds] = s.parameter_range();
  const std::optional<double> u0 = u_bounds.first.bound(), u1 = u_bounds.second.bound();
  const std::optional<double> v0 = v_bounds.first.bound(), v1 = v_bounds.second.bound();
  if (!u0 || !u1 || !v0 || !v1) return box;
  double su_min = std::numeric_limits<double>::infinity(), su_max = 0.0;
  double sv_min = std::numeric_limits<double>::infinity(), sv_max = 0.0;
  for (int k = 0; k <= 2; ++k)
    for (int l = 0; l <= 2; ++l) {
      const double u = box.u_lo + k * (box.u_hi - box.u_lo) / 2.0;
      const double v = box.v_lo + l * (box.v_hi - box.v_lo) / 2.0;
      const double su = core::magnitude(s.u_derivative(u, v));
      const double sv = core::magnitude(s.v_derivative(u, v));
      if (!std::isnan(su)) su_min = std::min(su_min, su), su_max = std::max(su_max, su);
      if (!std::isnan(sv)) sv_min = std::min(sv_min, sv), sv_max = std::max(sv_max, sv);
    }
  const double u_mid = (box.u_lo + box.u_hi) / 2.0, v_mid = (box.v_lo + box.v_hi) / 2.0;
  const Point3 pa = s.evaluate(*u0, v_mid), pb = s.evaluate(*u1, v_mid);
  const Point3 qa = s.evaluate(u_mid, *v0), qb = s.evaluate(u_mid, *v1);
  auto widen = [&](double speed_min, double speed_max, const Point3& a, const Point3& b,
                   double lo_end, double hi_end, double& lo, double& hi) {
    if (speed_min < 0.05 * speed_max) return;  // no speed in this direction
    if (!(std::isfinite(speed_min) && speed_min > 0.0)) return;
    const double span = hi_end - lo_end;
    if (core::distance(a, b) <= kFineRelative * std::max(speed_min, 1.0) * std::max(span, 1.0))
      return;
    const double ext = std::min(0.5 * std::abs(thickness) / speed_max, 0.03 * span);
    const double eps = kFineRelative * span;
    if (lo <= lo_end + eps) lo = lo_end - ext;
    if (hi >= hi_end - eps) hi = hi_end + ext;
  };
  ParameterBox out = box;
  widen(su_min, su_max, pa, pb, *u0, *u1, out.u_lo, out.u_hi);
  widen(sv_min, sv_max, qa, qb, *v0, *v1, out.v_lo, out.v_hi);
  return out;
}

// Connecting edges from outer vertices to their moved copies, each made once.
class RimEdges {
 public:
  RimEdges(const ShellRebuild& rebuild, double model_size)
      : rebuild_(rebuild), model_size_(model_size) {}

  base::Result<Edge, std::string> connecting_edge(const Vertex& outer, const Surface& surface) {
    if (const auto found = memo_.find(outer.id()); found != memo_.end()) return found->second;
    const Vertex& inner = rebuild_.vertex_map.at(outer.id());
    const Point3 p = outer.point();
    const Point3 q = inner.point();
    if (core::distance(q, p) <= kFineRelative * model_size_)
      return base::Err(std::string("an open face's rim has zero width"));
    std::optional<geometry::Curve> curve;
    if (std::holds_alternative<geometry::Plane>(surface.kind)) {
      curve.emplace(geometry::Line<Point3>{p, q});
    } else {
      const EdgeGuide guide = [p, q](double x) { return p + (q - p) * x; };
      const EdgeEndHints hints = [&](double x, HintList given, std::size_t n) {
        HintList out(std::min<std::size_t>(n, 1));
        if (out.empty()) return out;
        const Point3 at = guide(x);
        std::optional<Point2> uv;
        if (!given.empty() && given[0])
          uv = geometry::nearest_parameter(surface, at, given[0], kHintTrials);
        if (!uv) uv = geometry::nearest_parameter(surface, at, std::nullopt, kHintTrials);
        out[0] = uv;
        return out;
      };
      const std::array<const Surface*, 1> surfaces{&surface};
      auto traced = trace_edge_curve({p, q}, guide, hints, surfaces, model_size_, 0.0);
      if (!traced.has_value()) {
        if (traced.error().empty()) return base::Err(std::string("an open face's rim degenerates"));
        return base::Err(std::move(traced.error()));
      }
      curve.emplace(std::move(traced.value()));
    }
    Edge edge(outer, inner, std::move(*curve));
    memo_.emplace(outer.id(), edge);
    return edge;
  }

 private:
  const ShellRebuild& rebuild_;
  double model_size_;
  std::unordered_map<VertexId, Edge> memo_;
};

// The new edge of `old`, used the way `old` is used.
Edge moved_edge(const ShellRebuild& rebuild, const Edge& old) {
  const Edge& fresh = rebuild.edge_map.at(old.id());
  return old.orientation() ? fresh : fresh.inverse();
}

base::Result<std::vector<Face>, std::string> rim_faces(const Face& open,
                                                       const ShellRebuild& rebuild,
                                                       std::span<const std::uint32_t> open_faces,
                                                       RimEdges& rim_edges) {
  const Surface surface = open.surface();
  std::vector<Face> faces;
  for (const Wire& stored : open.boundaries()) {
    const std::vector<Edge> wire = presented_edges(stored, open.orientation());
    if (!wire_meets_open_face(wire, rebuild.edge_faces, open_faces)) {
      Wire outer(wire);
      Wire inner;
      for (const Edge& e : wire) inner.push_back(moved_edge(rebuild, e));
      faces.push_back(face_on_surface_copy(open.orientation(), surface, {outer, inner.inverse()}));
      continue;
    }
    for (const Edge& e : wire) {
      const auto users = rebuild.edge_faces.find(e.id());
      const bool shared_with_closed =
          users != rebuild.edge_faces.end() &&
          std::any_of(users->second.begin(), users->second.end(),
                      [&](std::size_t f) { return !is_open(open_faces, f); });
      if (!shared_with_closed) continue;
      auto ca = rim_edges.connecting_edge(e.front(), surface);
      if (!ca.has_value()) return base::Err(std::move(ca.error()));
      auto cb = rim_edges.connecting_edge(e.back(), surface);
      if (!cb.has_value()) return base::Err(std::move(cb.error()));
      const Wire quad{e, cb.value(), moved_edge(rebuild, e).inverse(), ca.value().inverse()};
      faces.push_back(face_on_surface_copy(open.orientation(), surface, {quad}));
    }
  }
  return faces;
}

Face plain_copy(const Face& face) {
  Face copy = Face::new_unchecked(face.boundaries(), face.surface_handle());
  copy.set_stable_id(face.stable_id());
  if (!face.orientation()) copy.invert();
  return copy;
}

}  // namespace

bool wire_has_pole_vertex(const Surface& surface, std::span<const Edge> presented) {
  for (const Edge& edge : presented) {
    const Point3 point = edge.front().point();
    const std::optional<Point2> uv =
        geometry::nearest_parameter(surface, point, std::nullopt, kHintTrials);
    if (!uv || !std::isfinite(uv->x) || !std::isfinite(uv->y)) continue;
    const double su = core::magnitude(surface.u_derivative(uv->x, uv->y));
    const double sv = core::magnitude(surface.v_derivative(uv->x, uv->y));
    const double m = std::fmax(su, sv);
    if (m > 0.0 && (su <= kRelativeLength * m || sv <= kRelativeLength * m)) return true;
  }
  return false;
}

bool wire_meets_open_face(std::span<const Edge> edges, const EdgeFaces& edge_faces,
                          std::span<const std::uint32_t> open_faces) {
  for (const Edge& e : edges) {
    const auto users = edge_faces.find(e.id());
    if (users == edge_faces.end()) return true;
    if (std::all_of(users->second.begin(), users->second.end(),
                    [&](std::size_t f) { return is_open(open_faces, f); }))
      return true;
  }
  return false;
}

Face face_on_surface_copy(bool orientation, const Surface& surface,
                          const std::vector<Wire>& wires) {
  std::vector<Wire> stored;
  stored.reserve(wires.size());
  for (const Wire& w : wires) stored.push_back(orientation ? w : w.inverse());
  Face face = Face::new_unchecked(std::move(stored), topology::Shared<Surface>(surface));
  if (!orientation) face.invert();
  return face;
}

std::vector<Face> inverted_face_copies(std::span<const Face> faces) {
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& face : faces) out.push_back(plain_copy(face).invert());
  return out;
}

base::Result<topology::Solid, std::string> hollow_solid(std::span<const topology::Shell> shells,
                                                        double thickness,
                                                        std::span<const std::uint32_t> listed,
                                                        std::span<const Triangle> outer_mesh,
                                                        double model_size, bool extend,
                                                        double* fit_deviation) {
  if (shells.size() != 1)
    return base::Err(std::string(
        "only solids with a single boundary shell can be shelled (this one already has voids)"));
  const std::vector<Face>& faces = shells[0].faces;
  const std::size_t n = faces.size();
  std::vector<std::uint32_t> open_faces;
  for (std::uint32_t id : listed) {
    if (static_cast<std::size_t>(id) >= n)
      return base::Err("face id " + std::to_string(id) + " out of range (body has " +
                       std::to_string(n) + " faces)");
    // A repeated entry would build the opening's rim twice.
    if (std::find(open_faces.begin(), open_faces.end(), id) == open_faces.end())
      open_faces.push_back(id);
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (is_open(open_faces, i)) continue;
    const Surface surface = faces[i].surface();
    if (std::holds_alternative<geometry::Plane>(surface.kind)) continue;
    for (const Wire& wire : faces[i].boundaries())
      if (wire_has_pole_vertex(surface, presented_edges(wire, faces[i].orientation())))
        return base::Err("face " + std::to_string(i) +
                         " has a pole (a sphere- or cone-like point); shelling such faces is not "
                         "supported yet");
  }

  std::vector<std::optional<Surface>> offsets(n);
  std::vector<double> deviations(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (is_open(open_faces, i)) continue;
    const double sign = faces[i].orientation() ? 1.0 : -1.0;
    Surface surface = faces[i].surface();
    std::optional<ParameterBox> box = face_parameter_box(faces[i]);
    if (extend && box && is_spline(surface)) box = extended_box(surface, *box, thickness);
    auto offset = offset_face_surface(std::move(surface), sign, thickness, model_size,
                                      static_cast<std::uint32_t>(i), box, 1e-7);
    if (!offset.has_value()) return base::Err(std::move(offset.error()));
    deviations[i] = offset.value().deviation;
    offsets[i] = std::move(offset.value().surface);
  }

  if (fit_deviation != nullptr) {
    *fit_deviation = 0.0;
    for (const double d : deviations) *fit_deviation = std::max(*fit_deviation, d);
  }
  auto rebuilt = rebuild_shell_on_surfaces(faces, offsets, deviations, model_size);
  if (!rebuilt.has_value()) return base::Err(std::move(rebuilt.error()));
  const ShellRebuild& rebuild = rebuilt.value();

  std::unordered_set<VertexId> rim_vertices;
  for (std::uint32_t id : open_faces)
    rebuild.faces[id].for_each_walked_edge(
        [&](const Edge& e) { rim_vertices.insert(e.front().id()); });
  for (const Face& face : rebuild.faces) {
    cancel_checkpoint();
    std::optional<Point3> outside;
    face.for_each_walked_edge([&](const Edge& e) {
      if (outside || rim_vertices.contains(e.front().id())) return;
      const Point3 p = e.front().point();
      std::size_t crossings = 0;
      for (const Triangle& t : outer_mesh)
        if (ray_hits(p, kCrossingRay, t)) ++crossings;
      if (crossings % 2 == 0) outside = p;
    });
    if (outside)
      return base::Err("the thickness is too large: the inner wall crosses the outer wall near " +
                       point_text(*outside));
  }

  std::vector<topology::Shell> result;
  if (open_faces.empty()) {
    result.push_back(topology::Shell{faces});
    result.push_back(topology::Shell{inverted_face_copies(rebuild.faces)});
  } else {
    topology::Shell shell;
    for (std::size_t i = 0; i < n; ++i)
      if (!is_open(open_faces, i)) shell.faces.push_back(plain_copy(faces[i]));
    for (std::size_t i = 0; i < n; ++i)
      if (!is_open(open_faces, i)) shell.faces.push_back(plain_copy(rebuild.faces[i]).invert());
    RimEdges rim_edges(rebuild, model_size);
    for (std::uint32_t id : open_faces) {
      auto rims = rim_faces(faces[id], rebuild, open_faces, rim_edges);
      if (!rims.has_value()) return base::Err(std::move(rims.error()));
      for (Face& f : rims.value()) shell.faces.push_back(std::move(f));
    }
    result.push_back(std::move(shell));
  }
  auto solid = solid_from_shells_checked(kShellLabel, std::move(result));
  if (!solid.has_value()) return base::Err(std::move(solid.error().message));
  return std::move(solid.value());
}

}  // namespace vantorel::kernel::adapter
