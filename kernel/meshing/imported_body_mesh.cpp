#include "kernel/meshing/imported_body_mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/control_net.hpp"
#include "kernel/meshing/edge_sampling.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

using core::Matrix4;

// Whether the face has its mesh, asked in place rather than of a copy.
bool has_mesh(const topology::MeshedFace& face) {
  return face.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); });
}

constexpr std::uint64_t kMaxDisplayVertices = std::numeric_limits<std::uint32_t>::max();

std::uint32_t to_u32(std::size_t n) {
  if (n > kMaxDisplayVertices) base::panic("display mesh: more than 2^32 - 1 entries");
  return static_cast<std::uint32_t>(n);
}

void push3(std::vector<float>& out, double x, double y, double z) {
  out.push_back(static_cast<float>(x));
  out.push_back(static_cast<float>(y));
  out.push_back(static_cast<float>(z));
}

// A box in space of the points added to it (a name of its own: the
// triangulation's headers declare a parameter-plane Box in this namespace,
// which a batched build may put beside it).
struct SpaceBox {
  Point3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Point3 hi{-lo.x, -lo.y, -lo.z};
  void add(const Point3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  bool empty() const { return !(lo.x <= hi.x); }
  // −inf for an empty box.
  double diagonal() const {
    return empty() ? -std::numeric_limits<double>::infinity() : core::distance(lo, hi);
  }
};

double clamped_tolerance(double tolerance, double diagonal, bool usable) {
  if (usable)
    return std::clamp(tolerance, kFinestChordShare * diagonal, kCoarsestChordShare * diagonal);
  return std::max(tolerance, 0.001);
}

// Display meshes hold f32 positions: a body larger than f32 can hold, or so
// small that f32 spacing near it cannot tell its points apart, has no
// display mesh.
constexpr double kMaxDisplayedSize = 1e38;
constexpr double kMinDisplayedSize = 1e-30;

struct StepBodyBox {
  SpaceBox box;
  double diagonal = 0.0;
  bool usable = false;  // finite and not zero
};

// Five samples of a curve, or nothing when it cannot be sampled (an open
// range, a kind that cannot be evaluated): imported curves are outside
// input, and such a curve's division meets it inside its own guard.
template <class Add>
void add_curve_samples(const StepCurve& curve, const Add& add) {
  try {
    const geometry::ParameterBounds bounds = curve.parameter_bounds();
    if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return;
    const auto [t0, t1] = curve.parameter_range();
    for (int k = 0; k <= 4; ++k) add(curve.evaluate(t0 + k / 4.0 * (t1 - t0)));
  } catch (const base::KernelPanic&) {
  }
}

void add_net(SpaceBox& box, const std::optional<geometry::NetBox>& net) {
  if (!net) return;
  box.add(net->first);
  box.add(net->second);
}

// A spline curve's control net, which five samples can miss.
void add_curve_reach(SpaceBox& box, const StepCurve& curve) {
  if (const auto* b = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind)) {
    add_net(box, geometry::control_net_bounds(*b));
  } else if (const auto* n = std::get_if<geometry::NurbsCurve<core::Vector4>>(&curve.kind)) {
    add_net(box, geometry::control_net_bounds(*n));
  }
}

// What bounds a surface beyond its edges: a spline's control net, and an
// extrusion's curve at both ends of the sweep. A spline face whose net
// reaches far beyond its edges is that large, and its chord must grow with
// it, or the mesh refines the bulge at a chord fit for the edges' span.
void add_surface_reach(SpaceBox& box, const StepSurface& surface) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind)) {
    add_net(box, geometry::control_net_bounds(*b));
  } else if (const auto* n = std::get_if<geometry::NurbsSurface>(&surface.kind)) {
    add_net(box, geometry::control_net_bounds(*n));
  } else if (const auto* swept =
                 std::get_if<geometry::step_geometry::SweptSurface>(&surface.kind)) {
    if (const auto* e = std::get_if<geometry::step_geometry::ExtrusionSurface>(&swept->kind))
      add_curve_samples(e->curve, [&](const Point3& p) {
        box.add(p);
        box.add(p + e->direction);
      });
  }
}

// The box of the body's points, of five samples and the net of each curve,
// and of what bounds each face's surface.
StepBodyBox step_body_box(const StepBodyGeometry& geometry) {
  StepBodyBox out;
  for (const Point3& p : geometry.points) out.box.add(p);
  for (const StepCurve& curve : geometry.curves) {
    add_curve_samples(curve, [&](const Point3& p) { out.box.add(p); });
    add_curve_reach(out.box, curve);
  }
  for (const StepFace& face : geometry.faces) add_surface_reach(out.box, face.surface);
  out.diagonal = out.box.diagonal();
  out.usable = std::isfinite(out.diagonal) && out.diagonal != 0.0;
  return out;
}

mesh::TessellationOptions display_options(double tolerance) {
  mesh::TessellationOptions o;
  o.normal_angle_limit = mesh::kDisplayNormalAngleLimit;
  o.tolerance = tolerance;
  return o;
}

// The exact faces are sized as the body's own meshing sizes it, and by
// their vertices and their curves' and surfaces' control nets: a curve or a
// surface that bulges far beyond the vertices (a closed edge has only one)
// must coarsen the chord, or the bulge is refined at a chord fit for the
// vertices' span.
SpaceBox exact_faces_box(std::span<const topology::Face> faces, const SpaceBox& body_box) {
  SpaceBox box = body_box;
  for (const topology::Face& face : faces) {
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) {
        box.add(edge.front().point());
        add_net(box, edge.curve_handle().read(
                         [](const geometry::Curve& c) { return geometry::control_net_bounds(c); }));
      }
    add_net(box, face.surface_handle().read(
                     [](const geometry::Surface& s) { return geometry::control_net_bounds(s); }));
  }
  return box;
}

// The exact faces as a display mesh, or none when any face is left without a
// mesh or anything stops on the way (a cancellation still unwinds). Faces
// too large for a display mesh are left to the body's own meshing, which
// refuses them.
std::optional<DisplayMesh> exact_face_mesh(std::span<const topology::Face> faces, double tolerance,
                                           const SpaceBox& body_box) {
  try {
    const double diag = exact_faces_box(faces, body_box).diagonal();
    if (diag > kMaxDisplayedSize) return std::nullopt;
    const double tol = clamped_tolerance(tolerance, diag, std::isnormal(diag) && diag > 0.0);
    const MeshShell shell = tessellate_shells_with_angle_limit(faces, tol);
    for (const topology::MeshedFace& f : shell.faces)
      if (!has_mesh(f)) return std::nullopt;
    return meshed_faces_to_display_mesh(shell);
  } catch (const base::KernelPanic&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// What one face job left: its result, or the text of the stop that ended it.
struct FaceOutcome {
  StepFaceResult result;
  std::optional<std::string> stop;
};

struct StepRun {
  std::vector<std::vector<Point3>> polylines;
  std::vector<std::optional<std::string>> curve_stops;  // per curve, when its division stopped
  std::vector<FaceOutcome> faces;
};

std::string stop_text(const std::exception& e) { return e.what(); }

// The edge numbers a face uses whose curve division stopped: the face is
// dropped with that curve's reason instead of being meshed with a hole.
std::optional<std::string> failed_curve_reason(const StepFace& face, const StepRun& run) {
  for (const StepWire& wire : face.wires)
    for (const StepEdgeUse& use : wire)
      if (use.edge < run.curve_stops.size() && run.curve_stops[use.edge])
        return "edge " + std::to_string(use.edge) + ": " + *run.curve_stops[use.edge];
  return std::nullopt;
}

// Divides every curve, each on its own: a curve whose division stops gets
// no polyline and keeps its reason.
void divide_curves(StepRun& run, const StepBodyGeometry& geometry, double tol,
                   const mesh::TessellationOptions& options) {
  struct Division {
    std::vector<Point3> points;
    std::optional<std::string> stop;
  };
  std::vector<Division> divisions = parallel_map(geometry.curves.size(), [&](std::size_t i) {
    Division d;
    try {
      d.points = sample_edge_polyline(geometry.curves[i], tol, options.normal_angle_limit);
    } catch (const std::exception& e) {
      d.stop = stop_text(e);
    }
    return d;
  });
  for (Division& d : divisions) {
    run.polylines.push_back(std::move(d.points));
    run.curve_stops.push_back(std::move(d.stop));
  }
}

// Meshes the faces listed in `which` (the others keep what they have), each
// under its own stop guard: one face that stops leaves only itself without a
// mesh. A cancellation unwinds through all of them.
void mesh_faces(StepRun& run, const std::vector<std::size_t>& which,
                const StepBodyGeometry& geometry, double tol,
                const mesh::TessellationOptions& options, PointSearchKind kind,
                const ImportedMeshingServices& services) {
  StepJobContext context;
  context.tolerance = tol;
  context.options = &options;
  context.edge_polylines = run.polylines;
  context.geometry = &geometry;
  context.search = PointSearchSettings{kind, options.search_trials, 0.0};
  context.searches = &services.searches;
  context.edge_uv = services.edge_uv;
  std::vector<FaceOutcome> meshed = parallel_map(which.size(), [&](std::size_t j) {
    const std::size_t k = which[j];
    FaceOutcome outcome;
    outcome.result.wires = geometry.faces[k].wires;
    outcome.result.orientation = geometry.faces[k].orientation;
    try {
      outcome.result = tessellate_step_face(geometry.faces[k], static_cast<std::uint64_t>(k), context);
    } catch (const std::exception& e) {
      outcome.stop = stop_text(e);
    }
    return outcome;
  });
  for (std::size_t j = 0; j < which.size(); ++j) run.faces[which[j]] = std::move(meshed[j]);
}

ImportIssue tessellation_notice(std::string_view name, std::string message) {
  return ImportIssue{"tessellation", std::move(message), std::string(name), true};
}

void append_edge(DisplayMesh& display, const std::vector<Point3>& points, std::uint32_t id) {
  if (points.size() < 2) return;
  const std::uint32_t first = to_u32(display.edge_points.size() / 3);
  for (const Point3& p : points) push3(display.edge_points, p.x, p.y, p.z);
  display.edge_ranges.push_back({first, to_u32(points.size())});
  display.edge_ids.push_back(id);
}

}  // namespace

void append_face_mesh(DisplayMesh& display, const mesh::PolygonMesh& face, bool orientation) {
  std::map<std::pair<std::size_t, std::optional<std::size_t>>, std::uint32_t> vertices;
  const auto vertex_of = [&](const mesh::StandardVertex& corner, const Vector3& facet) {
    const auto [it, fresh] = vertices.try_emplace({corner.pos, corner.nor}, 0);
    if (!fresh) return it->second;
    it->second = to_u32(display.positions.size() / 3);
    const Point3& p = face.positions[corner.pos];
    push3(display.positions, p.x, p.y, p.z);
    Vector3 n = corner.nor && *corner.nor < face.normals.size() ? face.normals[*corner.nor] : facet;
    if (!orientation) n = -n;
    push3(display.normals, n.x, n.y, n.z);
    return it->second;
  };
  const auto triangle = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b,
                            const mesh::StandardVertex& c) {
    for (const mesh::StandardVertex* v : {&a, &b, &c})
      if (v->pos >= face.positions.size())
        base::panic("display mesh: a face corner lies beyond the mesh's positions");
    const Point3 &p0 = face.positions[a.pos], &p1 = face.positions[b.pos], &p2 = face.positions[c.pos];
    const Vector3 facet = core::cross(p1 - p0, p2 - p0);
    const double length2 = core::magnitude2(facet);
    // A sliver between three distinct corners that all bring their own
    // normals is kept: its neighbours share its edges, and dropping it would
    // leave a crack along the longest of them (a column of grid points next
    // to a boundary vertex off their line by an ulp makes such slivers).
    const auto own_normal = [&](const mesh::StandardVertex& v) {
      return v.nor && *v.nor < face.normals.size();
    };
    const bool own_normals = own_normal(a) && own_normal(b) && own_normal(c);
    const bool distinct = !(p0 == p1) && !(p1 == p2) && !(p0 == p2);
    if (!(length2 >= kShortFacetNormal2) && !(own_normals && distinct && std::isfinite(length2)))
      return;
    const Vector3 unit =
        length2 >= kShortFacetNormal2 ? facet / std::sqrt(length2) : Vector3(0, 0, 0);
    const std::uint32_t ia = vertex_of(a, unit), ib = vertex_of(b, unit), ic = vertex_of(c, unit);
    if (orientation) {
      display.indices.insert(display.indices.end(), {ia, ib, ic});
    } else {
      display.indices.insert(display.indices.end(), {ia, ic, ib});
    }
  };
  for (const auto& t : face.tri_faces) triangle(t[0], t[1], t[2]);
  for (const auto& q : face.quad_faces) {
    triangle(q[0], q[1], q[2]);
    triangle(q[0], q[2], q[3]);
  }
  for (const auto& poly : face.other_faces)
    for (std::size_t k = 1; k + 1 < poly.size(); ++k) triangle(poly[0], poly[k], poly[k + 1]);
}

bool closed_mesh_test(const DisplayMesh& mesh) {
  using Bits = std::array<std::uint32_t, 3>;
  const std::size_t n = mesh.positions.size() / 3;
  const auto bits = [&](std::uint32_t i) {
    if (i >= n) base::panic("display mesh: a triangle index lies beyond the positions");
    return Bits{std::bit_cast<std::uint32_t>(mesh.positions[3 * i]),
                std::bit_cast<std::uint32_t>(mesh.positions[3 * i + 1]),
                std::bit_cast<std::uint32_t>(mesh.positions[3 * i + 2])};
  };
  std::map<std::pair<Bits, Bits>, long long> balance;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const Bits a = bits(mesh.indices[t + k]), b = bits(mesh.indices[t + (k + 1) % 3]);
      if (a == b) continue;
      if (a < b) {
        balance[{a, b}] += 1;
      } else {
        balance[{b, a}] -= 1;
      }
    }
  return !balance.empty() &&
         std::all_of(balance.begin(), balance.end(), [](const auto& e) { return e.second == 0; });
}

bool is_identity(const Matrix4& m) {
  const std::array<double, 16> v = m.to_column_major();
  for (std::size_t k = 0; k < 16; ++k) {
    const double expected = k % 5 == 0 ? 1.0 : 0.0;
    if (!(std::abs(v[k] - expected) <= kIdentityTolerance)) return false;
  }
  return true;
}

void transform_points_homogeneous(std::vector<float>& points, const Matrix4& m) {
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const core::Vector4 h = m * core::Vector4(points[i], points[i + 1], points[i + 2], 1.0);
    points[i] = static_cast<float>(h.x / h.w);
    points[i + 1] = static_cast<float>(h.y / h.w);
    points[i + 2] = static_cast<float>(h.z / h.w);
  }
}

DisplayMesh transformed(const DisplayMesh& mesh, const Matrix4& m) {
  DisplayMesh out = mesh;
  transform_points_homogeneous(out.positions, m);
  transform_points_homogeneous(out.edge_points, m);
  // Normals are covectors: a placement that scales unevenly or shears tilts
  // them by the inverse transpose, not by the matrix itself.
  const core::Matrix3 linear = m.linear_part();
  const std::optional<core::Matrix3> inverse = linear.inverse();
  const core::Matrix3 normal_map = inverse ? inverse->transpose() : linear;
  for (std::size_t i = 0; i + 2 < out.normals.size(); i += 3) {
    Vector3 n = normal_map * Vector3(out.normals[i], out.normals[i + 1], out.normals[i + 2]);
    const double l2 = core::magnitude2(n);
    if (l2 > 0.0) n = n / std::sqrt(l2);
    out.normals[i] = static_cast<float>(n.x);
    out.normals[i + 1] = static_cast<float>(n.y);
    out.normals[i + 2] = static_cast<float>(n.z);
  }
  if (m.determinant() < 0.0)
    for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3)
      std::swap(out.indices[t + 1], out.indices[t + 2]);
  return out;
}

double shells_size_tolerance(std::span<const topology::Face> faces) {
  SpaceBox box;
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) {
        box.add(edge.vertices().first.point());
        box.add(edge.vertices().second.point());
      }
  const double diag = box.diagonal();
  // A subnormal diagonal is no usable size either.
  return std::isnormal(diag) && diag > 0.0 ? kSizeToleranceShare * diag : 0.0;
}

MeshShell tessellate_shells_with_angle_limit(std::span<const topology::Face> faces,
                                             double tolerance) {
  mesh::TessellationOptions options = display_options(tolerance);
  options.size_tolerance = shells_size_tolerance(faces);
  std::optional<MeshShell> first;
  try {
    first = triangulate_shells(faces, options);
  } catch (const base::KernelPanic&) {
  } catch (const std::exception&) {
  }
  cancel_checkpoint();
  if (first && std::all_of(first->faces.begin(), first->faces.end(), has_mesh))
    return std::move(*first);
  return triangulate_shells_retry(faces, options);
}

void tessellate_shells_with_angle_limit(std::span<const topology::Face> faces, double tolerance,
                                        const MeshedBlock& take) {
  mesh::TessellationOptions options = display_options(tolerance);
  options.size_tolerance = shells_size_tolerance(faces);
  bool whole = true;
  PassAids aids;
  aids.polylines_per_block = true;
  aids.block_meshed = [&](std::size_t first, std::vector<topology::MeshedFace>& block) {
    whole = whole && std::all_of(block.begin(), block.end(), has_mesh);
    take(first, block);
  };
  bool finished = false;
  try {
    triangulate_shells(faces, options, PlanarFaces::kMeshed, aids);
    finished = true;
  } catch (const base::KernelPanic&) {
  } catch (const std::exception&) {
  }
  cancel_checkpoint();
  if (finished && whole) return;
  triangulate_shells_retry(faces, options, PlanarFaces::kMeshed, aids);
}

std::optional<DisplayMesh> meshed_faces_to_display_mesh(const MeshShell& shell) {
  DisplayMesh display;
  std::vector<topology::MeshedEdge> edges;
  std::unordered_set<topology::EdgeId> seen;
  for (std::size_t k = 0; k < shell.faces.size(); ++k) {
    const topology::MeshedFace& face = shell.faces[k];
    const std::uint32_t start = to_u32(display.indices.size());
    // Appended in place under the mesh's lock (the append touches no other
    // handle) instead of from a copy.
    const bool meshed = face.surface_handle().read([&](const std::optional<mesh::PolygonMesh>& m) {
      if (m) append_face_mesh(display, *m, face.orientation());
      return m.has_value();
    });
    if (!meshed) return std::nullopt;
    display.face_ranges.push_back({start, to_u32(display.indices.size() - start)});
    display.face_ids.push_back(to_u32(k));
    for (const topology::MeshedWire& wire : face.boundaries())
      for (const topology::MeshedEdge& edge : wire)
        if (seen.insert(edge.id()).second) edges.push_back(edge);
  }
  for (std::size_t j = 0; j < edges.size(); ++j)
    append_edge(display, edges[j].curve().points, to_u32(j));
  return display;
}

double imported_body_size(const StepBodyGeometry& geometry,
                          std::optional<std::span<const topology::Face>> exact_faces) {
  const StepBodyBox body = step_body_box(geometry);
  return exact_faces ? exact_faces_box(*exact_faces, body.box).diagonal() : body.diagonal;
}

namespace {

// The body's geometry, given or made on demand (and then let go while the
// exact faces are meshed).
class BodyGeometry {
 public:
  explicit BodyGeometry(const StepBodyGeometry& given) : given_(&given) {}
  explicit BodyGeometry(const std::function<StepBodyGeometry()>& make) : make_(&make) {}
  const StepBodyGeometry& get() {
    if (given_) return *given_;
    if (!made_) made_ = (*make_)();
    return *made_;
  }
  void let_go() { made_.reset(); }

 private:
  const StepBodyGeometry* given_ = nullptr;
  const std::function<StepBodyGeometry()>* make_ = nullptr;
  std::optional<StepBodyGeometry> made_;
};

void mesh_bodies(std::optional<ImportedBodyMesh>& result, std::string_view name,
                 std::optional<std::span<const topology::Face>> exact_faces,
                 BodyGeometry& body_geometry, std::optional<std::any> source, double tolerance,
                 std::string_view reason, std::vector<ImportIssue>& notices,
                 const ImportedMeshingServices& services) {
  // A refusal while the user's cancellation is pending ends as that
  // cancellation.
  const auto skip = [&](const std::string& why) {
    cancel_checkpoint();
    notices.push_back(tessellation_notice(name, std::string(name) + ": skipped (" + why + ")"));
    result.reset();
  };
  // A NaN survives every clamp below and would reach the runs as a crash.
  if (std::isnan(tolerance)) return skip(tolerance_stop_message());

  const StepBodyBox box = step_body_box(body_geometry.get());
  if (box.usable && !(box.diagonal >= kMinDisplayedSize && box.diagonal <= kMaxDisplayedSize))
    return skip("its size " + base::scientific_number(box.diagonal, 1) +
                " lies outside what a display mesh can hold");

  std::optional<DisplayMesh> display;
  std::size_t dropped = 0;
  if (exact_faces) {
    body_geometry.let_go();
    display = exact_face_mesh(*exact_faces, tolerance, box.box);
  }

  if (!display) {
    const StepBodyGeometry& geometry = body_geometry.get();
    double tol = clamped_tolerance(tolerance, box.diagonal, box.usable);
    // Parts smaller than the meshing's absolute limits allow (pins, springs)
    // are meshed in a copy scaled by a power of two to unit size; their
    // points are scaled back exactly.
    std::optional<StepBodyGeometry> scaled;
    double back = 1.0;
    if (box.usable && !(tol >= kMinTolerance) && services.transform) {
      const int exponent = std::ilogb(box.diagonal);
      scaled = geometry;
      services.transform(*scaled, core::Matrix4::from_scale(std::scalbn(1.0, -exponent)));
      for (Point3& p : scaled->points) p = Point3::from_vec(std::scalbn(1.0, -exponent) * p.to_vec());
      tol = std::scalbn(tol, -exponent);
      back = std::scalbn(1.0, exponent);
    }
    if (!(tol >= kMinTolerance)) return skip(tolerance_stop_message());
    const StepBodyGeometry& g = scaled ? *scaled : geometry;
    const mesh::TessellationOptions options = display_options(tol);

    StepRun run;
    run.faces.resize(g.faces.size());
    divide_curves(run, g, tol, options);
    // Each face is checked before it is meshed; a refused face is dropped
    // with its reason and the others go on.
    std::vector<std::optional<std::string>> refusals(g.faces.size());
    std::vector<std::size_t> pending;
    for (std::size_t k = 0; k < g.faces.size(); ++k) {
      if (services.face_check) refusals[k] = services.face_check(geometry, k);
      if (!refusals[k]) refusals[k] = failed_curve_reason(g.faces[k], run);
      if (refusals[k]) {
        run.faces[k].result.wires = g.faces[k].wires;
        run.faces[k].result.orientation = g.faces[k].orientation;
      } else {
        pending.push_back(k);
      }
    }
    mesh_faces(run, pending, g, tol, options, PointSearchKind::kStrict, services);
    std::vector<std::size_t> stopped;
    for (std::size_t k : pending)
      if (run.faces[k].stop) stopped.push_back(k);
    // Faces that stopped while the user's cancellation was pending end as
    // that cancellation: neither a crash notice nor a retry.
    if (!stopped.empty()) {
      cancel_checkpoint();
      notices.push_back(tessellation_notice(
          name, std::string(name) + ": fast tessellation crashed, retried robust mode"));
      mesh_faces(run, stopped, g, tol, options, PointSearchKind::kLenient, services);
      cancel_checkpoint();
    }
    const bool any_mesh = std::any_of(run.faces.begin(), run.faces.end(),
                                      [](const FaceOutcome& f) { return f.result.mesh.has_value(); });
    const bool robust_stopped = std::any_of(stopped.begin(), stopped.end(),
                                            [&](std::size_t k) { return run.faces[k].stop.has_value(); });
    if (robust_stopped && !any_mesh) return skip("tessellation crashed");
    for (std::size_t k = 0; k < run.faces.size(); ++k) {
      const std::optional<std::string>& why = refusals[k] ? refusals[k] : run.faces[k].stop;
      if (why)
        notices.push_back(tessellation_notice(
            name, std::string(name) + ": face " + std::to_string(k) + " dropped (" + *why + ")"));
    }

    display.emplace();
    for (std::size_t k = 0; k < run.faces.size(); ++k) {
      const std::uint32_t start = to_u32(display->indices.size());
      StepFaceResult& face = run.faces[k].result;
      if (face.mesh) append_face_mesh(*display, *face.mesh, face.orientation);
      // A face whose mesh ends without a triangle is as missing as one
      // without a mesh.
      if (display->indices.size() == start) ++dropped;
      display->face_ranges.push_back({start, to_u32(display->indices.size() - start)});
      display->face_ids.push_back(to_u32(k));
    }
    for (std::size_t j = 0; j < run.polylines.size(); ++j)
      append_edge(*display, run.polylines[j], to_u32(j));
    // Back to the part's size only now, so that the degenerate-triangle test
    // of the assembly judged the triangles at unit size. A power of two
    // scales f32 exactly within the range checked above.
    if (back != 1.0) {
      for (float& x : display->positions) x = static_cast<float>(back * x);
      for (float& x : display->edge_points) x = static_cast<float>(back * x);
    }
  }

  if (display->indices.size() < 3) {
    result.reset();
    return;
  }
  const bool closed = dropped == 0 && closed_mesh_test(*display);
  auto body = std::make_shared<MeshOnlyBody>();
  body->mesh = *display;
  body->mass = mesh_mass_properties(std::span<const DisplayMesh>(&body->mesh, 1));
  body->mass.volume = closed ? std::abs(body->mass.volume) : 0.0;
  body->reason = std::string(reason);
  body->source = std::move(source);
  body->closed = closed;
  result = ImportedBodyMesh{std::string(name), std::move(body), false, std::move(*display), dropped};
}

}  // namespace

void mesh_imported_bodies(std::optional<ImportedBodyMesh>& result, std::string_view name,
                          std::optional<std::span<const topology::Face>> exact_faces,
                          const StepBodyGeometry& geometry, std::optional<std::any> source,
                          double tolerance, std::string_view reason,
                          std::vector<ImportIssue>& notices,
                          const ImportedMeshingServices& services) {
  BodyGeometry given(geometry);
  mesh_bodies(result, name, exact_faces, given, std::move(source), tolerance, reason, notices,
              services);
}

void mesh_imported_bodies(std::optional<ImportedBodyMesh>& result, std::string_view name,
                          std::optional<std::span<const topology::Face>> exact_faces,
                          const std::function<StepBodyGeometry()>& geometry_of,
                          std::optional<std::any> source, double tolerance, std::string_view reason,
                          std::vector<ImportIssue>& notices,
                          const ImportedMeshingServices& services) {
  BodyGeometry made(geometry_of);
  mesh_bodies(result, name, exact_faces, made, std::move(source), tolerance, reason, notices,
              services);
}

}  // namespace vantorel::kernel::meshing
