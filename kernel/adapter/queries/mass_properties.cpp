#include "kernel/adapter/queries/mass_properties.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/edge_bends.hpp"
#include "kernel/adapter/bodies/face_mass_properties.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties_impl.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/meshing/edge_polyline.hpp"
#include "kernel/meshing/edge_sampling.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/face_triangulation.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/meshing/trimmed_face.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/traits/curve_division.hpp"
#include "kernel/traits/surface_division.hpp"

namespace vantorel::kernel::adapter {

std::optional<PlanarBoundary> planar_boundary(const topology::Face& face,
                                              const topology::MeshedFace& meshed, double chord) {
  const std::optional<core::Vector3> normal =
      face.surface_handle().read([](const geometry::Surface& s) -> std::optional<core::Vector3> {
        const geometry::Plane* plane = std::get_if<geometry::Plane>(&s.kind);
        if (!plane) return std::nullopt;
        return core::cross(plane->p - plane->o, plane->q - plane->o);
      });
  if (!normal || !(core::magnitude(*normal) > 0.0) || !std::isfinite(core::magnitude(*normal)))
    return std::nullopt;
  if (face.boundaries().empty() || meshed.boundaries().size() != face.boundaries().size())
    return std::nullopt;
  PlanarBoundary out;
  out.normal = *normal;
  for (const topology::MeshedWire& wire : meshed.boundaries()) {
    if (wire.size() == 0) return std::nullopt;
    std::vector<core::Point3>& loop = out.loops.emplace_back();
    for (const topology::MeshedEdge& edge : wire) {
      const std::vector<core::Point3> points =
          meshing::oriented_edge_polyline(edge, edge.orientation());
      if (points.size() < 2) return std::nullopt;
      if (!loop.empty()) {
        if (!(core::distance(loop.back(), points.front()) <= chord)) return std::nullopt;
        // The shared end point is taken once: the next polyline's start is
        // the previous one's end (the same vertex point after snapping).
        loop.pop_back();
      }
      loop.insert(loop.end(), points.begin(), points.end());
    }
    if (!(core::distance(loop.back(), loop.front()) <= chord)) return std::nullopt;
    loop.pop_back();
  }
  return out;
}

namespace {

// The measuring passes' options: the adapter's, with the rows a straight
// direction gets only from the display minimum left out where its strips
// are flat. Only the sums are read from these meshes, and a flat strip sums
// alike however many rows cut it; a cylinder's side then costs six
// triangles per column instead of 64. A revolution's turn is cut by its
// chord into a power of two of steps, so that the coarse pass takes exactly
// half the fine pass's steps, as the extrapolation assumes. The fine of
// the two passes (`pass`) meshes a face bounded along its parameter lines
// on the coarse pass's grid with every interval halved instead of refining
// its own, so that the two grids nest.
mesh::TessellationOptions measuring_options(double chord,
                                            MeasuringPass pass = MeasuringPass::kAlone) {
  mesh::TessellationOptions options = adapter_tessellation_options(chord, 0.0);
  options.ruled_strips = true;
  options.chord_rotation = true;
  options.halved_coarse_grids = pass == MeasuringPass::kFineOfPair;
  return options;
}

// The first pass, its stop caught (a cancellation is let through after the
// checkpoint); none when it stopped.
std::optional<meshing::MeshShell> guarded_first_pass(std::span<const topology::Face> faces,
                                                     const mesh::TessellationOptions& options,
                                                     const TriangulationPasses& passes,
                                                     const meshing::PassAids& aids) {
  std::optional<meshing::MeshShell> meshed;
  bool cancelled_unwinding = false;
  try {
    // Without the size-relative fallback of the boundary point search: it
    // accepts a boundary point within a fraction of the whole body's size,
    // far beyond the chord, and a hole in a large plate then measured 4e-4
    // of its own volume small (an elliptic side 1.6e-3 short). A point the
    // exact search cannot place leaves its face to the retry below.
    meshed = passes.first(faces, options, aids);
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    meshed.reset();
  }
  cancel_checkpoint();
  if (cancelled_unwinding) throw Cancelled{};
  return meshed;
}

// One face meshed alone by the retry pass; none when that stops or leaves
// it unmeshed.
std::optional<mesh::PolygonMesh> retried_face_mesh(const topology::Face& face,
                                                   const mesh::TessellationOptions& options,
                                                   const TriangulationPasses& passes) {
  const std::vector<topology::Face> alone{face};
  std::optional<mesh::PolygonMesh> mesh;
  bool cancelled_unwinding = false;
  try {
    const meshing::MeshShell meshed = passes.retry(alone, options);
    if (!meshed.faces.empty()) mesh = meshed.faces.front().surface_handle().get();
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    mesh.reset();
  }
  cancel_checkpoint();
  if (cancelled_unwinding) throw Cancelled{};
  return mesh;
}

// The sums of a meshed face's mesh, taken in place under its handle's lock
// (mass_properties touches no other handle); none when the face has no mesh.
std::optional<FaceMassSums> face_sums(const topology::MeshedFace& face,
                                      const core::Point3& reference) {
  const bool orientation = face.orientation();
  return face.surface_handle().read(
      [&](const std::optional<mesh::PolygonMesh>& m) -> std::optional<FaceMassSums> {
        if (!m) return std::nullopt;
        return mass_properties(*m, orientation, reference);
      });
}

// The sums of a planar face left unmeshed by the measuring pass, taken
// over its boundary loops; none when its boundary cannot be taken.
std::optional<FaceMassSums> planar_face_sums(const topology::Face& face,
                                             const topology::MeshedFace& meshed, double chord,
                                             const core::Point3& reference) {
  const std::optional<PlanarBoundary> boundary = planar_boundary(face, meshed, chord);
  if (!boundary) return std::nullopt;
  return planar_mass_properties(boundary->loops, boundary->normal, meshed.orientation(), reference);
}

// A face's sums: its mesh's, or its planar boundary's; none when it has
// neither.
std::optional<FaceMassSums> meshed_face_sums(const topology::Face& face,
                                             const topology::MeshedFace& meshed, double chord,
                                             const core::Point3& reference) {
  if (std::optional<FaceMassSums> face_mass = face_sums(meshed, reference)) return face_mass;
  return planar_face_sums(face, meshed, chord, reference);
}

// The sums a face job took of its face as soon as it was meshed, and the
// mesh cell it took them of (held, so that no other cell takes its address).
struct SumsTaken {
  std::optional<topology::Shared<topology::FaceMesh>> cell;
  std::optional<FaceMassSums> sums;
  bool taken = false;
};

// About the work of a face's sums: its mesh's triangles, or for a face
// summed over its boundary the points of its loops.
std::size_t sums_work(const topology::MeshedFace& face) {
  const std::size_t triangles =
      face.surface_handle().read([](const std::optional<mesh::PolygonMesh>& m) -> std::size_t {
        if (!m) return 0;
        std::size_t n = m->tri_faces.size() + 2 * m->quad_faces.size();
        for (const auto& polygon : m->other_faces) n += polygon.size();
        return n;
      });
  if (triangles > 0) return triangles;
  std::size_t points = 0;
  for (const topology::MeshedWire& wire : face.boundaries())
    for (const topology::MeshedEdge& edge : wire)
      points += edge.curve_handle().read([](const topology::PolylineCurve& c) { return c.points.size(); });
  return points;
}

// The positions in `numbers` of the faces numbered there, those of the most
// work first (ties in list order): a plate's two faces that hold every hole
// are summed over all their loops and cost as much as all its other faces
// together.
std::vector<std::size_t> largest_sums_first(std::span<const topology::MeshedFace> faces,
                                            std::span<const std::size_t> numbers) {
  std::vector<std::size_t> work(numbers.size());
  for (std::size_t k = 0; k < numbers.size(); ++k) work[k] = sums_work(faces[numbers[k]]);
  return largest_first(work);
}

void add(MassSums& sums, const FaceMassSums& face) {
  sums.volume += face.volume;
  sums.area += face.area;
  sums.mx += face.moment.x;
  sums.my += face.moment.y;
  sums.mz += face.moment.z;
}

KernelError untessellated_face() {
  return KernelError::invalid(std::string(kUntessellatedFaceMessage));
}

// Whole shell retried after a stop: every face must come back meshed.
KernelResult<MassSums> add_retried_shell(MassSums sums, std::span<const topology::Face> faces,
                                         const mesh::TessellationOptions& options,
                                         const core::Point3& reference,
                                         const TriangulationPasses& passes) {
  const meshing::MeshShell meshed = passes.retry(faces, options);
  for (const topology::MeshedFace& face : meshed.faces) {
    const std::optional<FaceMassSums> face_mass = face_sums(face, reference);
    if (!face_mass) return base::Err(untessellated_face());
    add(sums, *face_mass);
  }
  return sums;
}

double measuring_tolerance(const std::optional<BoundingBox>& box) {
  if (!box || box->min.x > box->max.x) return 0.0001;
  const double d = box->diagonal();
  if (std::isnan(d)) return 0.0001;
  const double t = 0.00002 * d;
  return t > 0.0001 ? t : 0.0001;
}

// The two parameter lines through the middle of a bounded surface's
// parameter rectangle (for a sphere its equator and a meridian, both of its
// own radius); none for an unbounded surface (a plane).
std::optional<std::pair<SampledBend, SampledBend>> middle_lines(const geometry::Surface& surface) {
  const auto [u, v] = surface.parameter_range();
  if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
      !v.second.is_bounded())
    return std::nullopt;
  const double u0 = u.first.value, u1 = u.second.value, v0 = v.first.value, v1 = v.second.value;
  std::array<core::Point3, kRadiusSpans + 1> along_u, along_v;
  for (int k = 0; k <= kRadiusSpans; ++k) {
    along_u[k] = surface.evaluate(u0 + (u1 - u0) * k / kRadiusSpans, (v0 + v1) / 2.0);
    along_v[k] = surface.evaluate((u0 + u1) / 2.0, v0 + (v1 - v0) * k / kRadiusSpans);
  }
  return std::pair{sampled_bend(along_u), sampled_bend(along_v)};
}

// The middle lines of a face that is not a plane, and whether its shell
// has no edge at all (a whole sphere as one face).
struct FaceBends {
  SampledBend u, v;
  bool edgeless_shell = false;
};

// What the measuring tolerance is chosen from: the body's curved edges
// (each sampled once) and its faces' middle lines.
struct BodyBends {
  std::vector<SampledBend> edges;
  std::vector<FaceBends> faces;
};

// Faces of shells with edges are sampled only `with_faces`; edges only
// `with_edges`.
BodyBends body_bends(const topology::Solid& solid, bool with_faces, bool with_edges = true) {
  BodyBends bends;
  std::unordered_set<topology::EdgeId> seen;
  for (const topology::Shell& shell : solid.boundaries()) {
    const bool edgeless = !shell_has_edge(shell);
    for (const topology::Face& face : shell.faces) {
      if ((with_faces || edgeless) && !std::holds_alternative<geometry::Plane>(face.surface().kind))
        if (const auto lines = middle_lines(face.surface()))
          bends.faces.push_back({lines->first, lines->second, edgeless});
      if (!with_edges) continue;
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          if (!seen.insert(edge.id()).second) continue;
          if (const std::optional<SampledBend> bend = edge_bend(edge)) bends.edges.push_back(*bend);
        }
    }
  }
  return bends;
}

// The smallest radius along the body's curved edges: a circle's or arc's
// own radius, an estimate of the tightest bend for other curves; infinite
// for straight edges only. A body with a shell without edges has its faces'
// middle parameter lines taken too, so that a small ball is measured as
// finely against its radius as one with a seam. The edges' part may be
// given (`edge_radius`, the smallest radius of their bends): the smallest of
// a set of radii is the same in any order.
double smallest_bend_radius(const BodyBends& bends,
                            double edge_radius = std::numeric_limits<double>::infinity()) {
  double smallest = edge_radius;
  for (const SampledBend& edge : bends.edges) smallest = std::fmin(smallest, edge.radius);
  for (const FaceBends& face : bends.faces)
    if (face.edgeless_shell) smallest = std::fmin(smallest, std::fmin(face.u.radius, face.v.radius));
  return smallest;
}

// Steps of a chord tolerance t along a sampled line: its length over the
// step sqrt(8 R t) whose chord error is t at its tightest bend R; one step
// where it is straight.
double chord_steps(const SampledBend& bend, double t) {
  const double steps = bend.length / std::sqrt(8.0 * bend.radius * t);
  return steps > 1.0 ? steps : 1.0;
}

// An estimate of the measuring meshes' size at chord t: a face's grid as
// the product of its two middle lines' steps, an edge's polyline as its
// steps. A face bent one way only (a cylinder's side) costs its steps
// around, whatever its length.
double estimated_cells(const BodyBends& bends, double t) {
  double cells = 0.0;
  for (const SampledBend& edge : bends.edges) cells += chord_steps(edge, t);
  for (const FaceBends& face : bends.faces) cells += chord_steps(face.u, t) * chord_steps(face.v, t);
  return cells;
}

// The measuring meshes a tolerance below the diagonal's floor may cost: a
// slender cylinder of length 10^6 radii takes a few hundred cells at 1e-4 of
// its radius; a large ball with a small hole would take 10^8.
constexpr double kFinerCellBudget = 65536.0;

// What the measuring meshes may cost where a small radius asks for a finer
// tolerance than the box's, above the diagonal's floor: this many cells, or
// kRadiusCostRatio times the box tolerance's, the larger (estimated_cells).
// A ball of any size takes about 96,000 cells at 1e-4 of its radius; a
// rational torus R 40 r 10 asks 2.8 times its box tolerance's cells, an
// offset loft with torus bands of r 2 six times. A cylinder r 5 whose rim is
// rounded by r 4.9 asked 33 times (520,000 cells, from the 0.1 circle where
// the fillet meets the top) and took 3 s and 1 GB; at eight times that
// tolerance it measures within 2e-9 of its closed form.
constexpr double kRadiusCellBudget = 131072.0;
constexpr double kRadiusCostRatio = 8.0;

// Lines of a spline face's measuring grid sampled each way to find the share
// of its cells that lie within the face's box.
constexpr std::size_t kShareSamples = 64;

// The share of the grid's cells whose middles lie in `box` (a face's), from
// at most kShareSamples rows each way: a face the boolean trimmed to a
// small part of its surface keeps only the cells of its loops.
double share_in_box(const geometry::Surface& surface, const traits::SurfaceDivision& grid,
                    const BoundingBox& box) {
  const auto middles = [](const std::vector<double>& lines) {
    std::vector<double> out;
    if (lines.size() < 2) return out;
    const std::size_t cells = lines.size() - 1;
    const std::size_t step = std::max<std::size_t>(1, cells / kShareSamples);
    for (std::size_t i = 0; i < cells; i += step) out.push_back(0.5 * (lines[i] + lines[i + 1]));
    return out;
  };
  const std::vector<double> us = middles(grid.u), vs = middles(grid.v);
  std::size_t inside = 0;
  for (const double u : us)
    for (const double v : vs) {
      const core::Point3 p = surface.evaluate(u, v);
      inside += p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
                p.z >= box.min.z && p.z <= box.max.z;
    }
  const std::size_t all = us.size() * vs.size();
  return all == 0 ? 1.0 : static_cast<double>(inside) / static_cast<double>(all);
}

// A spline face as spline_grid_cells reads it at every tolerance tried:
// its whole parameter rectangle and the box of its edges' samples.
struct SplineFace {
  const topology::Face* face;
  meshing::ParameterRect rect;
  std::optional<BoundingBox> box;
};

std::vector<SplineFace> spline_faces(const topology::Solid& solid) {
  std::vector<SplineFace> out;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) {
      const geometry::Surface& surface = face.surface();
      if (!std::holds_alternative<geometry::BsplineSurface<core::Point3>>(surface.kind) &&
          !std::holds_alternative<geometry::NurbsSurface>(surface.kind))
        continue;
      const auto [u, v] = surface.parameter_range();
      if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
          !v.second.is_bounded())
        continue;
      std::optional<BoundingBox> box;
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          if (const std::optional<BoundingBox> own = edge_samples_box(edge)) box = merged(box, *own);
      out.push_back({&face, {u.first.value, u.second.value, v.first.value, v.second.value}, box});
    }
  return out;
}

// The cells of the measuring grids of the body's spline faces at chord t,
// each face's grid over its surface's whole parameter rectangle as the
// measuring passes prepare it (only the division: no node is meshed), times
// the share of it within the face's box. A spline's grid follows its
// surface's bending both ways and the twist of its rulings, which the
// middle lines of estimated_cells do not see: the sides of a rectangle
// swept along a helix of no radius, twisted 60° a millimetre about an axis
// 10 mm away, are straight along their rulings and bend gently along the
// helix, yet their grids take hundreds of rows across the twist.
double spline_grid_cells(const std::vector<SplineFace>& faces, double t) {
  const mesh::TessellationOptions options = measuring_options(t);
  double cells = 0.0;
  for (const SplineFace& spline : faces) {
    const geometry::Surface& surface = spline.face->surface();
    const auto grid = meshing::prepare_rectangle_face_grid(surface, spline.rect, t, options);
    if (!grid) continue;
    const traits::SurfaceDivision& division = meshing::prepared_grid_division(*grid);
    if (division.u.size() < 2 || division.v.size() < 2) continue;
    const double share = spline.box ? share_in_box(surface, division, *spline.box) : 1.0;
    cells += share * static_cast<double>(division.u.size() - 1) * static_cast<double>(division.v.size() - 1);
  }
  return cells;
}

// The most spline grid cells (spline_grid_cells) the measuring passes may
// take where a small radius asks for a finer tolerance than the box's; past
// it the tolerance doubles until they fit. The two passes held up to about
// 650 bytes a cell at once: that twisted sweep less a 10 mm block counted
// 35 million cells at its radius's tolerance and took 18.8 GB, and 2.2
// million at sixteen times it, 1.7 GB. The box's own tolerance is never
// made coarser.
constexpr double kFinerSplineCellCeiling = 4194304.0;

// The box's tolerance, bounded by the smallest curvature radius as well.
// Below kFinestToDiagonal of the box it goes only as far towards that bound
// as the estimated meshes stay within kFinerCellBudget: a slender body
// (a cylinder of 10^4 radii and more, whose faces cost little at any
// length) keeps 1e-4 of its radius, where the diagonal's floor left its
// passes at nearly the same mesh and its volume up to 10 % off. Above the
// floor it goes only as far as the meshes stay within the radius's budget
// (kRadiusCellBudget): a small radius on a small part of a larger body
// (where a fillet nearly as large as its cylinder meets the top) no longer
// drives every face into millions of triangles. The tolerance may lie
// below 1e-6 (the body is then measured scaled).
double measuring_tolerance(const std::optional<BoundingBox>& box, const topology::Solid& solid,
                           double edge_radius) {
  const double t = measuring_tolerance(box);
  const double bound =
      kToleranceToRadius * smallest_bend_radius(body_bends(solid, false, false), edge_radius);
  if (!(bound < t)) return t;
  const double floor = box ? kFinestToDiagonal * box->diagonal() : 0.0;
  const BodyBends bends = body_bends(solid, true);
  double finest = bound;
  if (std::isfinite(floor) && floor > bound) {
    while (finest < floor && !(estimated_cells(bends, finest) <= kFinerCellBudget)) finest *= 2.0;
    if (!(finest < floor)) finest = floor;
  }
  double coarser = finest;
  if (!(finest < floor)) {
    const double allowed = std::fmax(kRadiusCellBudget, kRadiusCostRatio * estimated_cells(bends, t));
    while (coarser < t && !(estimated_cells(bends, coarser) <= allowed)) coarser *= 2.0;
  }
  // A tolerance finer than the surfaces' divisions accept (a tiny body,
  // measured scaled) is left as it is.
  if (traits::division_tolerance_ok(coarser) && coarser < t) {
    const std::vector<SplineFace> splines = spline_faces(solid);
    while (traits::division_tolerance_ok(coarser) && coarser < t &&
           !(spline_grid_cells(splines, coarser) <= kFinerSplineCellCeiling))
      coarser *= 2.0;
  }
  return coarser < t ? coarser : t;
}

// What the measurement reads of a body before it meshes it, taken in one
// run on the pool, a job for each face's vertex points and one for each
// distinct edge's samples and bend: the body's distinct edges
// (solid_unique_edges, for the edge polylines too), its box (with its
// edgeless shells, bit for bit as shells_bounding_box and
// with_edgeless_shells give it) and the smallest radius of its edges' bends.
// The edges are those of solid_unique_edges, in its order, read where the
// wires hold them (shell_first_edge_uses): a copy of each, as that list
// makes, raised and lowered the shared counts of every edge's cells one
// after another.
struct BodyOutline {
  std::vector<FirstEdgeUse> edges;
  std::optional<BoundingBox> box;
  double edge_radius = std::numeric_limits<double>::infinity();
};

std::vector<FirstEdgeUse> solid_first_edge_uses(const topology::Solid& solid) {
  std::vector<FirstEdgeUse> uses;
  for (const topology::Shell& shell : solid.boundaries()) {
    const std::vector<FirstEdgeUse> own = shell_first_edge_uses(shell.faces);
    uses.insert(uses.end(), own.begin(), own.end());
  }
  return uses;
}

BodyOutline body_outline(const topology::Solid& solid) {
  BodyOutline outline;
  outline.edges = solid_first_edge_uses(solid);
  std::vector<const topology::Face*> faces;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) faces.push_back(&face);
  struct Part {
    std::optional<BoundingBox> box;
    std::optional<SampledBend> bend;
  };
  const std::vector<Part> parts = parallel_map(faces.size() + outline.edges.size(), [&](std::size_t i) {
    if (i < faces.size()) return Part{face_vertices_box(*faces[i]), std::nullopt};
    const FirstEdgeUse& use = outline.edges[i - faces.size()];
    const topology::Edge& edge = *use.edge;
    return Part{use.inverted ? edge_samples_box(edge.inverse()) : edge_samples_box(edge), edge_bend(edge)};
  });
  std::optional<BoundingBox> box;
  for (const Part& part : parts) {
    if (part.box) box = merged(box, *part.box);
    if (part.bend) outline.edge_radius = std::fmin(outline.edge_radius, part.bend->radius);
  }
  outline.box = with_edgeless_shells(box, solid.boundaries());
  return outline;
}

// The factor the body is scaled up by before it is measured: 1 unless its
// tolerance lies below kSmallestUnscaledChord.
double measuring_scale(double tolerance) {
  if (!(tolerance > 0.0) || tolerance >= kSmallestUnscaledChord) return 1.0;
  return kScaledChord / tolerance;
}

// A moved sphere, torus or revolution keeps its entity under a placement
// scaled by k, and its division works in the entity's coordinates, where a
// tiny body's tolerance would stay below what the division accepts. The
// scale is moved into the entity instead (its points and radii times k, the
// placement times 1/k on the right), which leaves its parameters and its
// points in space as they are. False for other kinds.
bool sizes_in_entity(geometry::Surface& surface, double k) {
  const core::Matrix4 shrink = core::Matrix4::from_scale(1.0 / k);
  if (auto* revolution = std::get_if<geometry::RevolutedCurve>(&surface.kind)) {
    revolution->entity.curve = geometry::transformed(revolution->entity.curve, core::Matrix4::from_scale(k));
    revolution->entity.revolution.origin =
        core::Point3::origin() + (revolution->entity.revolution.origin - core::Point3::origin()) * k;
    revolution->transform = revolution->transform * shrink;
    return true;
  }
  if (auto* sphere = std::get_if<geometry::SphericalSurface>(&surface.kind)) {
    sphere->entity.center = core::Point3::origin() + (sphere->entity.center - core::Point3::origin()) * k;
    sphere->entity.radius *= k;
    sphere->transform = sphere->transform * shrink;
    return true;
  }
  if (auto* torus = std::get_if<geometry::ToroidalSurface>(&surface.kind)) {
    torus->entity.center = core::Point3::origin() + (torus->entity.center - core::Point3::origin()) * k;
    torus->entity.large_radius *= k;
    torus->entity.small_radius *= k;
    torus->transform = torus->transform * shrink;
    return true;
  }
  return false;
}

// A copy of the solid scaled by k about `centre` (shared vertices and
// edges stay shared within each shell).
topology::Solid scaled_solid(const topology::Solid& solid, const core::Point3& centre, double k) {
  const double c = 1.0 - k;
  const core::Matrix4 m = core::Matrix4::from_cols({k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0},
                                                   {centre.x * c, centre.y * c, centre.z * c, 1});
  std::vector<topology::Shell> shells(solid.boundaries().size());
  for (std::size_t i = 0; i < shells.size(); ++i) {
    solid::TransformMaps maps;
    solid::transform_shell_faces(solid.boundaries()[i].faces, m, maps, shells[i].faces);
    for (topology::Face& face : shells[i].faces) {
      geometry::Surface surface = face.surface();
      if (sizes_in_entity(surface, k))
        face.set_surface_handle(topology::Shared<geometry::Surface>(std::move(surface)));
    }
  }
  return topology::Solid::new_unchecked(std::move(shells));
}

// The sums of a copy scaled by k, taken back to the body's own size.
MassSums unscaled(const MassSums& sums, double k) {
  const double k2 = k * k, k3 = k2 * k, k4 = k2 * k2;
  return {sums.volume / k3, sums.area / k2, sums.mx / k4, sums.my / k4, sums.mz / k4};
}

// +1 and -1 by the sign bit; NaN never shares a sign.
bool same_sign(double a, double b) {
  return !std::isnan(a) && !std::isnan(b) && std::signbit(a) == std::signbit(b);
}

MassSums extrapolated(const MassSums& c, const MassSums& f) {
  auto r = [](double coarse, double fine) { return fine + (fine - coarse) / 3.0; };
  return {r(c.volume, f.volume), r(c.area, f.area), r(c.mx, f.mx), r(c.my, f.my), r(c.mz, f.mz)};
}

KernelResult<MassSums> combined(KernelResult<MassSums> coarse, KernelResult<MassSums> fine) {
  if (!coarse) return coarse;
  if (!fine) return coarse;
  if (!same_sign(coarse.value().volume, fine.value().volume)) return coarse;
  return extrapolated(coarse.value(), fine.value());
}

// The point the sums are taken about: the box's centre (the origin for a
// box without a finite centre).
core::Point3 measuring_reference(const BoundingBox& box) {
  const core::Point3 centre = box.min + (box.max - box.min) / 2.0;
  const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
  return finite ? centre : core::Point3::origin();
}

// The sums of a body with a curved face from its surfaces and curves (the
// flux measure), where that takes every shell; none otherwise. Meshing a
// spline face to the measuring tolerance costs hundreds of thousands of
// triangles (a loft's side bent to a small circle, a fitted patch of 129
// × 129 points), where its Gauss nodes are a few thousand and leave no
// chord error to extrapolate; and the extrapolation of two meshes leaves
// up to about 1e-6 of a small body's volume (a slanted ring cut by a
// block's corner, 1.2e-6 low), which the Gauss nodes take to 1e-10. A
// body of planes alone is measured exactly by its meshes. A stop inside
// the measure (a surface its searches cannot take) leaves the body to the
// meshes; a cancellation is let through. `gaps`: whether the gaps between
// edges' curves and their vertices are bridged (flux_volume.hpp).
std::optional<MassSums> curved_body_flux_sums(const topology::Solid& solid,
                                              const core::Point3& reference, VertexGaps gaps) {
  if (!has_curved_face(solid)) return std::nullopt;
  MassSums sums;
  for (const topology::Shell& shell : solid.boundaries()) {
    std::optional<FluxMass> shell_sums;
    try {
      shell_sums = shell_flux_mass(shell, reference, gaps);
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      shell_sums.reset();
    }
    cancel_checkpoint();
    if (!shell_sums) return std::nullopt;
    sums.volume += shell_sums->volume;
    sums.area += shell_sums->area;
    sums.mx += shell_sums->moment.x;
    sums.my += shell_sums->moment.y;
    sums.mz += shell_sums->moment.z;
  }
  return sums;
}

MassProperties properties_of(const MassSums& sums, const BoundingBox& box,
                             const core::Point3& reference) {
  MassProperties answer;
  answer.bbox.min = box.min;
  answer.bbox.max = box.max;
  answer.volume = sums.volume;
  answer.area = sums.area;
  if (sums.volume != 0.0 && !std::isnan(sums.volume))
    answer.centroid = reference + core::Vector3(sums.mx / sums.volume, sums.my / sums.volume,
                                                sums.mz / sums.volume);
  return answer;
}

}  // namespace

// The edge polylines of the measuring passes at `chords` (finest first),
// remembered before the passes run: each edge's curve is subdivided once for
// all of them (sample_edge_polylines) where the passes would subdivide it
// once per pass. The passes are handed them (the tables answered), and
// other passes find them under the same keys, as they would have found their
// own; an edge whose polylines cannot be taken here is sampled by the passes
// as before, so the meshes are the same either way. Stops and failures are
// left to the passes.
std::vector<meshing::KnownPolylines> remember_edge_polylines(const topology::Solid& solid,
                                                             std::span<const double> chords) {
  return remember_edge_polylines(solid_first_edge_uses(solid), chords);
}

std::vector<meshing::KnownPolylines> remember_edge_polylines(std::span<const FirstEdgeUse> edges,
                                                             std::span<const double> chords) {
  // An edge shared by two shells comes twice, and is remembered under the
  // same keys either time.
  std::vector<double> tolerances;
  std::optional<double> angle_limit;
  for (const double chord : chords) {
    const mesh::TessellationOptions options = measuring_options(chord);
    if (!tolerances.empty() && options.normal_angle_limit != angle_limit) return {};
    tolerances.push_back(options.tolerance);
    angle_limit = options.normal_angle_limit;
  }
  // The polylines the cache holds for each edge at each chord, once the
  // edge's job is done (none where its curve could not be sampled).
  using Points = std::shared_ptr<const std::vector<core::Point3>>;
  std::vector<std::vector<Points>> held(tolerances.size(), std::vector<Points>(edges.size()));
  try {
    parallel_for_index(edges.size(), [&](std::size_t i) {
      const topology::Edge& edge = *edges[i].edge;
      // A straight edge's polyline is its two ends, which the passes take
      // as quickly as they would look them up; remembered here for both
      // chords, a faceted shell's 10^5 lines held some 110 MB through the
      // measure.
      if (std::holds_alternative<geometry::Line<core::Point3>>(edge.curve().kind)) return;
      std::vector<meshing::FaceMeshKey> keys(tolerances.size());
      std::vector<double> missing;
      std::vector<std::size_t> slots;
      for (std::size_t k = 0; k < tolerances.size(); ++k) {
        held[k][i] = meshing::find_edge_polyline(edge, tolerances[k], angle_limit, keys[k]);
        if (!held[k][i]) {
          missing.push_back(tolerances[k]);
          slots.push_back(k);
        }
      }
      if (missing.empty()) return;
      std::vector<std::vector<core::Point3>> polylines;
      try {
        polylines = meshing::sample_edge_polylines(edge.curve(), missing, angle_limit);
      } catch (...) {
        return;
      }
      const core::Point3 front = edge.vertices().first.point();
      const core::Point3 back = edge.vertices().second.point();
      for (std::size_t j = 0; j < polylines.size(); ++j) {
        std::vector<core::Point3>& points = polylines[j];
        meshing::snap_ends_to_vertices(points, front, back, missing[j]);
        Points& slot = held[slots[j]][i];
        slot = std::make_shared<const std::vector<core::Point3>>(std::move(points));
        meshing::store_edge_polyline(std::move(keys[slots[j]]), slot);
      }
    });
  } catch (...) {
    return {};
  }
  std::vector<meshing::KnownPolylines> tables;
  tables.reserve(tolerances.size());
  for (std::size_t k = 0; k < tolerances.size(); ++k) {
    meshing::KnownPolylines& table = tables.emplace_back(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
      if (held[k][i]) table.try_emplace(edges[i].edge->id(), std::move(held[k][i]));
  }
  return tables;
}

namespace {

// Adds the faces' sums in face order, so that the totals are the same bits
// on any number of threads; a face without sums is meshed alone by the
// retry pass and summed as it is used (`used_forward`). False when that
// leaves a face unmeshed.
template <class UsedForward>
bool add_in_face_order(MassSums& sums, std::span<const topology::Face> faces,
                       std::span<const std::optional<FaceMassSums>> masses,
                       const UsedForward& used_forward, const mesh::TessellationOptions& options,
                       const core::Point3& reference, const TriangulationPasses& passes) {
  for (std::size_t i = 0; i < masses.size(); ++i) {
    if (masses[i]) {
      add(sums, *masses[i]);
      continue;
    }
    const std::optional<mesh::PolygonMesh> mesh = retried_face_mesh(faces[i], options, passes);
    if (!mesh) return false;
    add(sums, mass_properties(*mesh, used_forward(i), reference));
  }
  return true;
}

}  // namespace

KernelResult<MassSums> solid_mass_sums_with(const topology::Solid& solid, double chord,
                                            const core::Point3& reference,
                                            const TriangulationPasses& passes,
                                            const meshing::KnownPolylines* known,
                                            MeasuringPass pass) {
  const mesh::TessellationOptions options = measuring_options(chord, pass);
  MassSums sums;
  for (const topology::Shell& shell : solid.boundaries()) {
    const std::span<const topology::Face> faces = shell.faces;
    // Each face's sums are taken in its own face job as soon as it is
    // meshed (its mesh's, or its planar boundary's), on a pass that makes
    // that call: a second run over the faces once all were meshed waited
    // for the slowest face before the first sum, and its own slowest sum
    // (a plate's face with every hole) ended each pass. A stop there is
    // left to the sums below, which take the face again.
    std::vector<SumsTaken> taken(faces.size());
    meshing::FaceMeshed take_sums = [&](std::size_t i, const topology::MeshedFace& face) {
      if (i >= faces.size()) return;
      SumsTaken& slot = taken[i];
      slot.cell = face.surface_handle();
      try {
        slot.sums = meshed_face_sums(faces[i], face, chord, reference);
        slot.taken = true;
      } catch (...) {
        slot.sums.reset();
      }
    };
    // A face summed lets its boundary go in its job, so that the pass never
    // holds them all: of a faceted shell of 10^5 facets both passes held
    // some 450 MB of boundaries to the end. It keeps its cell, by which it
    // is known below as the face summed.
    meshing::PassAids aids{take_sums, known};
    aids.read_whole = [&](std::size_t i) {
      return i < faces.size() && taken[i].taken && taken[i].sums;
    };
    // A shell of many faces is handed over a block at a time, each block's
    // sums taken and its faces let go of before the next is meshed, so that
    // the pass never holds every face it meshed (of a faceted shell of 10^5
    // facets both passes held some 190 MB of them). The sums are the ones
    // the whole shell's faces give, added in face order below; a stop while
    // a block is summed ends the measure after the pass, as it would have.
    std::vector<std::optional<FaceMassSums>> block_sums;
    std::vector<char> block_orientation;  // of each face the pass handed over
    std::exception_ptr block_stop;
    bool blocks_taken = false;
    if (faces.size() > meshing::kShellBlockFaces) {
      // The polylines not handed in (straight edges') are sampled with each
      // block and go with it.
      aids.polylines_per_block = true;
      block_sums.resize(faces.size());
      block_orientation.assign(faces.size(), 1);
      aids.block_meshed = [&](std::size_t first, std::vector<topology::MeshedFace>& block) {
        blocks_taken = true;
        try {
          parallel_for_index(block.size(), [&](std::size_t k) {
            const std::size_t i = first + k;
            if (i >= faces.size()) return;
            SumsTaken& slot = taken[i];
            block_orientation[i] = block[k].orientation() ? 1 : 0;
            const bool held =
                slot.taken && slot.cell->address() == block[k].surface_handle().address();
            block_sums[i] =
                held ? slot.sums : meshed_face_sums(faces[i], block[k], chord, reference);
            if (block_sums[i]) {
              const topology::MeshedFace released = std::move(block[k]);
              slot = SumsTaken{};
            }
          });
        } catch (const Cancelled&) {
          throw;
        } catch (...) {
          if (!block_stop) block_stop = std::current_exception();
        }
      };
    }
    std::optional<meshing::MeshShell> meshed = guarded_first_pass(faces, options, passes, aids);
    if (!meshed) {
      KernelResult<MassSums> retried = add_retried_shell(sums, faces, options, reference, passes);
      if (!retried) return retried;
      sums = retried.value();
      continue;
    }
    if (blocks_taken && meshed->faces.empty()) {
      if (block_stop) std::rethrow_exception(block_stop);
      if (!add_in_face_order(
              sums, faces, block_sums, [&](std::size_t i) { return block_orientation[i] != 0; },
              options, reference, passes))
        return base::Err(untessellated_face());
      continue;
    }
    const std::size_t pairs = std::min(meshed->faces.size(), faces.size());
    // The sums of the faces whose job took none, or whose face the pass
    // handed back changed since (another mesh cell), on the pool, the
    // largest started first. All are added in face order afterwards, so
    // that the totals are the same bits on any number of threads and
    // whichever job took them.
    //
    // Each face summed is let go of in its job: a shell's faces hold
    // copies of its vertices and polyline edges, whose shared counts the
    // other pass changes at the same time, and dropping a plate's faces one
    // after another on this thread took about as long as summing them.
    std::vector<bool> held(pairs, false);
    std::vector<std::size_t> untaken;
    for (std::size_t i = 0; i < pairs; ++i) {
      held[i] = taken[i].taken && taken[i].cell->address() == meshed->faces[i].surface_handle().address();
      if (!held[i]) untaken.push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(pairs);
    for (const std::size_t k : largest_sums_first(meshed->faces, untaken)) order.push_back(untaken[k]);
    for (std::size_t i = 0; i < pairs; ++i)
      if (held[i]) order.push_back(i);
    const std::vector<std::optional<FaceMassSums>> face_masses =
        parallel_map_in_order(order, [&](std::size_t i) -> std::optional<FaceMassSums> {
          std::optional<FaceMassSums> face_mass =
              held[i] ? taken[i].sums : meshed_face_sums(faces[i], meshed->faces[i], chord, reference);
          if (face_mass) {
            const topology::MeshedFace released = std::move(meshed->faces[i]);
            taken[i].cell.reset();
          }
          return face_mass;
        });
    if (!add_in_face_order(
            sums, faces, std::span(face_masses).first(pairs),
            [&](std::size_t i) { return meshed->faces[i].orientation(); }, options, reference,
            passes))
      return base::Err(untessellated_face());
  }
  return sums;
}

TriangulationPasses measuring_triangulation_passes() {
  return {[](std::span<const topology::Face> faces, const mesh::TessellationOptions& options,
             const meshing::PassAids& aids) {
            return meshing::triangulate_shells(faces, options, meshing::PlanarFaces::kBoundaryOnly, aids);
          },
          [](std::span<const topology::Face> faces, const mesh::TessellationOptions& options) {
            return meshing::triangulate_shells_retry(faces, options);
          }};
}

KernelResult<MassSums> solid_mass_sums(const topology::Solid& solid, double chord,
                                       const core::Point3& reference) {
  static const TriangulationPasses passes = measuring_triangulation_passes();
  return solid_mass_sums_with(solid, chord, reference, passes);
}

// The edges past which a body's two measuring passes run one after the
// other (see below).
constexpr std::size_t kPassesOneAfterTheOtherEdges = 20000;

KernelResult<MassProperties> mass_properties_with(const ShapeHandle& body,
                                                  const TriangulationPasses& passes,
                                                  CurvedBodies curved) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
    if (mesh->mass.bbox.empty()) return base::Err(KernelError::invalid("empty mesh-only body"));
    return mesh->mass;
  }
  KernelResult<const KernelShape::Solid*> admitted = solid_shape_from(body);
  if (!admitted) return base::Err(std::move(admitted.error()));
  std::optional<topology::Solid> whole;
  const topology::Solid& solid = admitted.value()->solid_for_now(whole);
  return guarded(kMassPropertiesLabel, [&]() -> KernelResult<MassProperties> {
    const BodyOutline outline = body_outline(solid);
    const std::optional<BoundingBox>& box = outline.box;
    if (!box) return base::Err(KernelError::invalid("empty solid"));
    // A body too large for its size or volume to be a number would answer
    // NaN or infinite figures as if they were measured.
    if (!std::isfinite(box->diagonal()))
      return base::Err(KernelError::invalid("solid is too large to measure (its size is not a finite number)"));
    const core::Point3 reference = measuring_reference(*box);
    if (const std::optional<MassSums> flux =
            curved == CurvedBodies::kSurfacesFirst
                ? curved_body_flux_sums(solid, reference, VertexGaps::kBridged)
                : std::nullopt) {
      const MassProperties properties = properties_of(*flux, *box, reference);
      if (std::isfinite(properties.volume)) return properties;
    }
    const auto measure = [&](double wanted) -> KernelResult<MassProperties> {
      const double k = measuring_scale(wanted);
      std::optional<topology::Solid> scaled;
      if (k != 1.0) scaled = scaled_solid(solid, reference, k);
      const topology::Solid& measured = scaled ? *scaled : solid;
      const double t = wanted * k;
      const std::array<double, 2> chords{t, 4.0 * t};
      // The passes are handed the polylines remembered here, for they
      // would only look them up again.
      const std::vector<meshing::KnownPolylines> known =
          scaled ? remember_edge_polylines(measured, chords)
                 : remember_edge_polylines(outline.edges, chords);
      const auto known_at = [&](std::size_t k) { return k < known.size() ? &known[k] : nullptr; };
      // Both halves run as pool jobs, each under the caller's token. The
      // fine pass, whose faces cost about twice the coarse pass's, is the
      // half the calling thread starts at once, so that its face jobs are
      // queued first.
      // The fine pass divides its spline faces as the coarse pass does
      // before halving them: each such grid is refined once for both.
      const traits::MeasuringDivisionMemo divisions;
      const auto fine_pass = [&] {
        return solid_mass_sums_with(measured, t, reference, passes, known_at(0),
                                    MeasuringPass::kFineOfPair);
      };
      const auto coarse_pass = [&] {
        return solid_mass_sums_with(measured, 4.0 * t, reference, passes, known_at(1));
      };
      // A body of many edges fills the pool with either pass's jobs alone:
      // its passes run one after the other, so that what a pass holds (its
      // edges' polylines, its faces' cells) is held for one pass at a time.
      const auto both = [&]() -> KernelResult<MassSums> {
        if (outline.edges.size() >= kPassesOneAfterTheOtherEdges) {
          KernelResult<MassSums> fine = fine_pass();
          return combined(coarse_pass(), std::move(fine));
        }
        auto [fine, coarse] = fork_join(fine_pass, coarse_pass);
        return combined(std::move(coarse), std::move(fine));
      };
      KernelResult<MassSums> sums = both();
      if (!sums) return base::Err(std::move(sums.error()));
      MassProperties properties =
          properties_of(k != 1.0 ? unscaled(sums.value(), k) : sums.value(), *box, reference);
      if (!std::isfinite(properties.volume))
        return base::Err(
            KernelError::invalid("solid is too large to measure (its volume is not a finite number)"));
      return properties;
    };
    const double wanted = measuring_tolerance(box, solid, outline.edge_radius);
    const double plain = measuring_tolerance(box);
    if (!(wanted < plain)) return measure(wanted);
    // A small radius asks for a finer tolerance than the box's. Where the
    // faces cannot be meshed that finely within the meshing budget (a long
    // swept coil of a thin profile), the body is measured at the box's
    // tolerance instead of not at all.
    try {
      KernelResult<MassProperties> fine = measure(wanted);
      if (fine) return fine;
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
    }
    cancel_checkpoint();
    return measure(plain);
  });
}

namespace {

// Answers remembered per body. A body behind a handle never changes once
// made: the adapter's handles hold a KernelShape made once by
// make_face_handle / make_solid_handle / make_mesh_only_handle and read
// through const access only, and the code that sets shared geometry cells
// in place (exact seams, the fillets' re-approximated curves, the boolean
// pipeline's new vertices, revolved profile vertices) does so on its own
// copies or fresh vertices before any handle is made of them. The mass
// properties are a function of the body alone, so one body is measured once.
// The table keeps the handles it answers for, so no body's address can be
// reused by another while its entry lives; the least recently used entry
// goes once kMemoBodies are held. The bodies held stay alive, so the table
// is kept to about the bodies of the part or assembly being worked on.
constexpr std::size_t kMemoBodies = 64;

class BodyMassMemo {
 public:
  std::optional<MassProperties> find(const ShapeHandle& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = index_.find(body.identity());
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    ++counts_.remembered;
    return it->second->second;
  }

  void store(const ShapeHandle& body, const MassProperties& answer) {
    std::list<Entry> dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.measured;
    if (index_.contains(body.identity())) return;
    order_.emplace_front(body, answer);
    index_.emplace(body.identity(), order_.begin());
    if (order_.size() > kMemoBodies) {
      index_.erase(order_.back().first.identity());
      dropped.splice(dropped.begin(), order_, std::prev(order_.end()));
    }
  }

  BodyMassMemoCounts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

  void clear() {
    std::list<Entry> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(order_);
    index_.clear();
    counts_ = {};
  }

 private:
  using Entry = std::pair<ShapeHandle, MassProperties>;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<const void*, std::list<Entry>::iterator> index_;
  BodyMassMemoCounts counts_;
};

BodyMassMemo& body_mass_memo() {
  // Never destroyed: pool workers may outlive main.
  static BodyMassMemo* const instance = new BodyMassMemo;
  return *instance;
}

}  // namespace

KernelResult<MassProperties> mass_properties_operation(const ShapeHandle& body) {
  static const TriangulationPasses passes = measuring_triangulation_passes();
  // A raised token is answered by the measurement as before, not from memory.
  if (mesh_only_body(body) || !solid_shape_from(body) || is_cancelled())
    return mass_properties_with(body, passes);
  if (const std::optional<MassProperties> known = body_mass_memo().find(body)) return *known;
  KernelResult<MassProperties> answer = mass_properties_with(body, passes);
  if (answer) body_mass_memo().store(body, answer.value());
  return answer;
}

BodyMassMemoCounts body_mass_memo_counts() { return body_mass_memo().counts(); }

void clear_body_mass_memo() { body_mass_memo().clear(); }

std::optional<double> surface_measured_volume(const topology::Solid& solid) {
  const BodyOutline outline = body_outline(solid);
  if (!outline.box || !std::isfinite(outline.box->diagonal())) return std::nullopt;
  const std::optional<MassSums> flux =
      curved_body_flux_sums(solid, measuring_reference(*outline.box), VertexGaps::kLeftOpen);
  if (!flux || !std::isfinite(flux->volume)) return std::nullopt;
  return flux->volume;
}

bool has_curved_face(const topology::Solid& solid) {
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      if (face.surface_handle().read(
              [](const geometry::Surface& s) { return !std::holds_alternative<geometry::Plane>(s.kind); }))
        return true;
  return false;
}

}  // namespace vantorel::kernel::adapter
