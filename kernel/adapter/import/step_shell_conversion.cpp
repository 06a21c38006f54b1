#include "kernel/adapter/import/step_shell_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/shell_healing.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/import/tolerances.hpp"
#include "kernel/adapter/import/touching_loops.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/imported/step_conversion.hpp"
#include "kernel/io/imported/step_rational_forms.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace sg = geometry::step_geometry;

namespace {

using core::Point3;

double distance(const Point3& a, const Point3& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}
double dot(const core::Vector3& a, const core::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The edge's curve, trimmed to run from p0 to p1 where it runs past them.
geometry::Curve fit_to_vertices(geometry::Curve curve, const Point3& p0, const Point3& p1) {
  const double r0 = distance(p0, Point3{0, 0, 0});
  double r1 = distance(p1, Point3{0, 0, 0});
  if (std::isnan(r1)) r1 = r0;
  const double scale = std::max(r0, r1) + 1.0;
  const double tol = kVertexOnCurveShare * scale;
  if (distance(p0, p1) <= tol) return curve;  // a closed edge is never trimmed
  const auto [t0, t1] = curve.parameter_range();
  if (distance(curve.evaluate(t0), p0) <= tol && distance(curve.evaluate(t1), p1) <= tol)
    return curve;
  const auto s0 = nearest_curve_parameter(curve, p0);
  const auto s1 = nearest_curve_parameter(curve, p1);
  if (!s0 || !s1) return curve;
  const double far = kVertexReachShare * scale;
  if (!(distance(curve.evaluate(*s0), p0) <= far) || !(distance(curve.evaluate(*s1), p1) <= far))
    return curve;
  const double hi = std::max(*s0, *s1);
  const double lo = std::min(*s0, *s1);
  if (hi - lo <= kRoundingShare * std::max(std::abs(t1 - t0), 1.0)) return curve;

  // Cut the end first: the piece before it keeps the curve's own parameters
  // for every kind except lines, so the start is looked up again on it.
  const Point3 lo_point = curve.evaluate(lo);
  geometry::Curve trimmed = geometry::clone(curve);
  if (hi < t1) (void)topology::split_off(trimmed, hi);
  if (lo > t0) {
    const auto [u0, u1] = trimmed.parameter_range();
    const auto at = nearest_curve_parameter(trimmed, lo_point);
    if (!at || !(distance(trimmed.evaluate(*at), lo_point) <= far)) return curve;
    if (*at > u0 && *at < u1) trimmed = topology::split_off(trimmed, *at);
  }
  if (*s1 < *s0) topology::reverse(trimmed);
  return trimmed;
}

}  // namespace

std::optional<double> nearest_curve_parameter(const geometry::Curve& curve, const Point3& p,
                                              int max_trials) {
  const auto [a, b] = curve.parameter_range();
  if (!std::isfinite(a) || !std::isfinite(b) || !(b >= a)) return std::nullopt;
  constexpr int kSamples = 64;
  double best_t = a;
  double best_d = distance(curve.evaluate(a), p);
  for (int i = 1; i <= kSamples; ++i) {
    const double t = a + (b - a) * (static_cast<double>(i) / kSamples);
    const double d = distance(curve.evaluate(t), p);
    if (d < best_d || std::isnan(best_d)) {
      best_d = d;
      best_t = t;
    }
  }
  double t = best_t;
  for (int trial = 0; trial < max_trials; ++trial) {
    const core::Vector3 offset = curve.evaluate(t) - p;
    const core::Vector3 d1 = curve.derivative(t);
    const core::Vector3 d2 = curve.second_derivative(t);
    const double f = dot(d1, offset);
    const double df = dot(d2, offset) + dot(d1, d1);
    if (!(std::abs(df) > 0.0) || !std::isfinite(df)) break;
    const double next = std::clamp(t - f / df, a, b);
    if (!std::isfinite(next)) break;
    const bool settled = std::abs(next - t) <= kSettledParameterShare * std::max(1.0, std::abs(t));
    t = next;
    if (settled) break;
  }
  // Newton may wander off to a worse point; keep the better of the two.
  const double d = distance(curve.evaluate(t), p);
  if (!(d <= best_d)) t = best_t;
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

std::optional<std::string> length_scale_refusal(double scale) {
  if (std::isfinite(scale) && scale > 0.0) return std::nullopt;
  return "the length unit scale " + base::plain_number(scale) + " is not a positive finite number";
}

base::Result<io::load::ShellConversion, std::string> convert_shell_scaled(
    const io::load::LoadedStepModel& model, const io::entities::ShellHolder& shell, double scale,
    std::optional<double> angle_factor) {
  if (std::optional<std::string> refusal = length_scale_refusal(scale))
    return base::Err(std::move(*refusal));
  io::convert::ConversionScaleScope scope(scale, angle_factor);
  return io::load::to_compressed_shell(shell.cfs_faces, model);
}

std::optional<base::Result<io::load::ShellConversion, std::string>> guarded_convert_shell(
    const io::load::LoadedStepModel& model, const io::entities::ShellHolder& shell, double scale,
    std::optional<double> angle_factor) {
  try {
    return convert_shell_scaled(model, shell, scale, angle_factor);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> ShellWorkBudget::spend(const io::load::StepCompressedShell& shell) {
  std::uint64_t work = shell.faces.size();
  for (const io::load::StepCompressedFace& face : shell.faces)
    for (const auto& wire : face.boundaries) work += wire.size();
  if (!exhausted_ && work <= left_) {
    left_ -= work;
    return std::nullopt;
  }
  exhausted_ = true;
  return "the shells up to this one list more faces and edge uses than the file's " +
         std::to_string(file_bytes_) + " bytes can hold; faces of other shells are listed again";
}

std::optional<std::string> repeated_faces_notice(const std::string& label,
                                                 const io::load::ShellConversion& conversion) {
  if (conversion.repeated_faces == 0) return std::nullopt;
  return label + ": " + std::to_string(conversion.repeated_faces) +
         " repeated references to faces it already lists were read once";
}

namespace {

const geometry::Plane* flat_plane(const io::load::StepCompressedFace& face) {
  const auto* elementary = std::get_if<sg::ElementarySurface>(&face.surface.kind);
  return elementary ? std::get_if<geometry::Plane>(&elementary->kind) : nullptr;
}

const geometry::Line<Point3>* straight_line(const io::load::StepCompressedEdge& edge) {
  return std::get_if<geometry::Line<Point3>>(&edge.curve.kind);
}

}  // namespace

HeldStepShell::HeldStepShell(io::load::StepCompressedShell shell) {
  const bool flat =
      std::all_of(shell.faces.begin(), shell.faces.end(),
                  [](const io::load::StepCompressedFace& f) { return flat_plane(f) != nullptr; }) &&
      std::all_of(
          shell.edges.begin(), shell.edges.end(),
          [](const io::load::StepCompressedEdge& e) { return straight_line(e) != nullptr; });
  if (!flat) {
    whole_ = std::move(shell);
    return;
  }
  vertices_ = std::move(shell.vertices);
  edges_.reserve(shell.edges.size());
  for (const io::load::StepCompressedEdge& edge : shell.edges)
    edges_.push_back({edge.vertices, *straight_line(edge)});
  std::exchange(shell.edges, {});  // let go before the faces are read
  std::size_t wires = 0, uses = 0;
  for (const io::load::StepCompressedFace& face : shell.faces) {
    wires += face.boundaries.size();
    for (const auto& wire : face.boundaries) uses += wire.size();
  }
  faces_.reserve(shell.faces.size());
  wire_ends_.reserve(wires);
  uses_.reserve(uses);
  for (const io::load::StepCompressedFace& face : shell.faces) {
    faces_.push_back(
        {wire_ends_.size(), face.boundaries.size(), face.orientation, *flat_plane(face)});
    for (const auto& wire : face.boundaries) {
      uses_.insert(uses_.end(), wire.begin(), wire.end());
      wire_ends_.push_back(uses_.size());
    }
  }
}

io::load::StepCompressedShell HeldStepShell::shell() const {
  if (whole_) return *whole_;
  io::load::StepCompressedShell out;
  out.vertices = vertices_;
  out.edges.reserve(edges_.size());
  for (const FlatEdge& edge : edges_) out.edges.push_back({edge.vertices, sg::Curve(edge.line)});
  out.faces.reserve(faces_.size());
  for (const FlatFace& flat : faces_)
    out.faces.push_back(
        {boundaries(flat), flat.orientation, sg::Surface(sg::ElementarySurface(flat.plane))});
  return out;
}

std::vector<std::vector<topology::CompressedEdgeIndex>> HeldStepShell::boundaries(
    const FlatFace& face) const {
  std::vector<std::vector<topology::CompressedEdgeIndex>> wires;
  wires.reserve(face.wires);
  for (std::size_t w = face.first_wire; w < face.first_wire + face.wires; ++w) {
    const std::size_t begin = w == 0 ? 0 : wire_ends_[w - 1];
    wires.emplace_back(uses_.begin() + static_cast<std::ptrdiff_t>(begin),
                       uses_.begin() + static_cast<std::ptrdiff_t>(wire_ends_[w]));
  }
  return wires;
}

meshing::StepBodyGeometry step_body_geometry(const io::load::StepCompressedShell& shell) {
  meshing::StepBodyGeometry geometry;
  geometry.points = shell.vertices;
  geometry.curves.reserve(shell.edges.size());
  for (const auto& edge : shell.edges) geometry.curves.push_back(edge.curve);
  geometry.faces.reserve(shell.faces.size());
  for (const auto& face : shell.faces) {
    meshing::StepFace out{face.surface, {}, face.orientation};
    for (const auto& boundary : face.boundaries) {
      meshing::StepWire wire;
      for (const auto& use : boundary) wire.push_back({use.index, use.orientation});
      out.wires.push_back(std::move(wire));
    }
    geometry.faces.push_back(std::move(out));
  }
  return geometry;
}

namespace {

// The diagonal of the box around the shell's vertices and 17 points along
// each edge curve (1.0 when that is not a positive normal number): a file
// may give curves that stray far from their vertices, and the tolerances of
// the healing and of the closed-shell gate's tessellation must follow the
// geometry they work on, not a box a millionth of its size.
double shell_extent(const topology::CompressedShell& shell) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  core::Point3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
  const auto add = [&](const core::Point3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    lo = core::Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = core::Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  for (const core::Point3& p : shell.vertices) add(p);
  for (const topology::CompressedEdge& edge : shell.edges) {
    const geometry::ParameterBounds bounds = edge.curve.parameter_bounds();
    if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) continue;
    const double t0 = bounds.first.value, t1 = bounds.second.value;
    for (int k = 0; k <= 16; ++k) add(edge.curve.evaluate(t0 + (t1 - t0) * k / 16.0));
  }
  if (!(lo.x <= hi.x)) return healing_size(shell);
  const double size = core::distance(lo, hi);
  return std::isnormal(size) && size > 0.0 ? size : healing_size(shell);
}

// The extent along `d` (as X·d / |d|²) of the shell's vertices and of 17
// points along each edge curve.
struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double x) {
    if (!std::isfinite(x)) return;
    low = std::min(low, x);
    high = std::max(high, x);
  }
};

struct ShellPoints {
  std::vector<Point3> points;
  explicit ShellPoints(const io::load::StepCompressedShell& shell) : points(shell.vertices) {
    for (const auto& edge : shell.edges) {
      const geometry::ParameterBounds bounds = edge.curve.parameter_bounds();
      if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) continue;
      const double t0 = bounds.first.value, t1 = bounds.second.value;
      for (int k = 0; k <= 16; ++k) points.push_back(edge.curve.evaluate(t0 + (t1 - t0) * k / 16.0));
    }
  }
};

// An extrusion S(u, v) = C(u) + v·d is unbounded in v, its rational form is
// not: the v range of the points of a face on it lies within
// [min X·d - max C·d, max X·d - min C·d] / |d|² over the face's points X and
// the profile's control points C (the curve lies in their hull), so every
// extrusion of the shell is widened to that range over all the shell's
// points (and [0, 1]). The span keeps the parameter of the file's pcurves.
void widen_extrusion(sg::ExtrusionSurface& extrusion, const ShellPoints& shell) {
  const core::Vector3 d = extrusion.direction;
  const double dd = dot(d, d);
  const auto form = io::nurbs_curve_from_step(extrusion.curve);
  if (!form || !(dd > 0.0) || !std::isfinite(dd)) return;
  Extent along, profile;
  for (const Point3& x : shell.points) along.add(dot(x - Point3(0, 0, 0), d) / dd);
  for (const core::Vector4& c : form->control_points())
    if (c.w != 0.0) profile.add((c.x * d.x + c.y * d.y + c.z * d.z) / c.w / dd);
  if (!(along.low <= along.high) || !(profile.low <= profile.high)) return;
  const double v0 = along.low - profile.high, v1 = along.high - profile.low;
  if (!std::isfinite(v0) || !std::isfinite(v1)) return;
  extrusion.span = {std::min(0.0, v0), std::max(1.0, v1)};
}

void widen_extrusions(sg::Curve& curve, const ShellPoints& shell);

void widen_extrusions(sg::Surface& surface, const ShellPoints& shell) {
  auto* swept = std::get_if<sg::SweptSurface>(&surface.kind);
  if (!swept) return;
  if (auto* extrusion = std::get_if<sg::ExtrusionSurface>(&swept->kind)) {
    widen_extrusion(*extrusion, shell);
  }
}

// The surfaces a curve carries (pcurve bases, intersected surfaces) are
// widened alike, so that they stay the faces' surfaces.
void widen_extrusions(sg::Curve& curve, const ShellPoints& shell) {
  sg::Curve* current = &curve;
  while (current) {
    sg::Curve* next = nullptr;
    if (auto* surface_curve = std::get_if<sg::SurfaceCurve>(&current->kind)) {
      for (sg::AssociatedGeometry& g : surface_curve->associated_geometry)
        widen_extrusions(g.surface.get(), shell);
      next = &surface_curve->curve_3d.get();
    } else if (auto* intersection = std::get_if<sg::IntersectionCurve>(&current->kind)) {
      widen_extrusions(intersection->surface0.get(), shell);
      widen_extrusions(intersection->surface1.get(), shell);
      next = &intersection->leader.get();
    } else if (auto* parameter = std::get_if<sg::StepParameterCurve>(&current->kind)) {
      widen_extrusions(parameter->surface.get(), shell);
    }
    current = next;
  }
}

bool has_extrusion(const io::load::StepCompressedShell& shell) {
  for (const auto& face : shell.faces)
    if (const auto* swept = std::get_if<sg::SweptSurface>(&face.surface.kind))
      if (std::holds_alternative<sg::ExtrusionSurface>(swept->kind)) return true;
  return false;
}

// The index form of a shell read edge by edge, then face by face:
// `edge(i, take)` calls take(vertex pair, STEP curve) for edge i, `face(i,
// take)` take(edge-use lists, orientation, STEP surface) for face i, so a
// shell held in another form is read without being made whole first.
template <class EdgeAt, class FaceAt>
KernelResult<KernelShellFromStep> index_form(const std::vector<Point3>& vertices,
                                             std::size_t edge_count, EdgeAt&& edge,
                                             std::size_t face_count, FaceAt&& face) {
  KernelShellFromStep out;
  out.shell.vertices = vertices;
  out.shell.edges.reserve(edge_count);
  for (std::size_t i = 0; i < edge_count; ++i) {
    std::optional<KernelError> refused;
    edge(i, [&](const std::pair<std::size_t, std::size_t>& ends, const sg::Curve& step_curve) {
      auto curve = io::try_curve_from_step(step_curve);
      if (!curve) {
        refused = KernelError::invalid("edge " + std::to_string(i) + ": " + curve.error().message);
        return;
      }
      const Point3& p0 = vertices.at(ends.first);
      const Point3& p1 = vertices.at(ends.second);
      out.shell.edges.push_back(
          topology::CompressedEdge{ends, fit_to_vertices(std::move(*curve), p0, p1)});
    });
    if (refused) return base::Err(std::move(*refused));
  }
  out.shell.faces.reserve(face_count);
  for (std::size_t i = 0; i < face_count; ++i) {
    std::optional<KernelError> refused;
    face(i, [&](std::vector<std::vector<topology::CompressedEdgeIndex>> boundaries,
                bool orientation, const sg::Surface& step_surface) {
      auto surface = io::try_surface_from_step(step_surface);
      if (!surface) {
        refused =
            KernelError::invalid("face " + std::to_string(i) + ": " + surface.error().message);
        return;
      }
      out.shell.faces.push_back(
          topology::CompressedFace{std::move(boundaries), orientation, std::move(*surface)});
    });
    if (refused) return base::Err(std::move(*refused));
  }
  out.size = shell_extent(out.shell);
  part_touching_loops(out.shell);
  return out;
}

}  // namespace

KernelResult<KernelShellFromStep> kernel_shell_from_step(
    const io::load::StepCompressedShell& step_shell) {
  // Extrusions are widened on a copy; other shells are read as they are.
  std::optional<io::load::StepCompressedShell> widened;
  if (has_extrusion(step_shell)) {
    widened = step_shell;
    const ShellPoints points(step_shell);
    for (auto& face : widened->faces) widen_extrusions(face.surface, points);
    for (auto& edge : widened->edges) widen_extrusions(edge.curve, points);
  }
  const io::load::StepCompressedShell& shell = widened ? *widened : step_shell;
  return index_form(
      shell.vertices, shell.edges.size(),
      [&](std::size_t i, auto&& take) { take(shell.edges[i].vertices, shell.edges[i].curve); },
      shell.faces.size(),
      [&](std::size_t i, auto&& take) {
        const io::load::StepCompressedFace& face = shell.faces[i];
        take(face.boundaries, face.orientation, face.surface);
      });
}

KernelResult<KernelShellFromStep> HeldStepShell::kernel_shell() const {
  if (whole_) return kernel_shell_from_step(*whole_);
  // Each edge and face is given the curve and surface shell() would make
  // again; a shell of flat faces holds no extrusion to widen.
  return index_form(
      vertices_, edges_.size(),
      [&](std::size_t i, auto&& take) { take(edges_[i].vertices, sg::Curve(edges_[i].line)); },
      faces_.size(),
      [&](std::size_t i, auto&& take) {
        const FlatFace& flat = faces_[i];
        take(boundaries(flat), flat.orientation, sg::Surface(sg::ElementarySurface(flat.plane)));
      });
}

}  // namespace vantorel::kernel::adapter
