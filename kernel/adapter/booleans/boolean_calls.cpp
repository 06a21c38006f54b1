#include "kernel/adapter/booleans/boolean_calls.hpp"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/result_solid.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::BooleanShellError;
using topology::Face;
using topology::Shell;
using topology::Solid;

std::vector<Face> face_copies(std::span<const Shell> shells) {
  std::vector<Face> faces;
  for (const Shell& shell : shells) faces.insert(faces.end(), shell.faces.begin(), shell.faces.end());
  return faces;
}

// One run; `keep_or` picks the union's shell, else the intersection's.
BooleanSolid run_once(std::span<const Shell> a, std::span<const Shell> b, double tol, bool keep_or) {
  const std::string label = keep_or ? "or" : "and";
  std::optional<solid::PipelineResult> run;
  {
    const std::vector<Face> faces_a = face_copies(a);
    const std::vector<Face> faces_b = face_copies(b);
    auto outcome = solid::run_boolean_pipeline_explained(faces_a, faces_b, tol);
    if (!outcome) {
      // A tolerance ≤ 0 runs no phase: nothing but "no boundary shells" to say.
      solid::PipelineFailure f = std::move(outcome).error();
      if (f.phase.empty()) return BooleanSolid::err(BooleanShellError(BooleanShellError::NoBoundaryShells{label}));
      return BooleanSolid::err(BooleanShellError(BooleanShellError::PipelinePhaseFailed{
          label, std::move(f.phase), f.face_a, f.face_b, f.operand, std::move(f.answer)}));
    }
    run = std::move(outcome).value();
  }
  std::vector<Face> kept = keep_or ? std::move(run->or_faces) : std::move(run->and_faces);
  run.reset();
  return solid::solid_from_result_faces(label, std::move(kept));
}

}  // namespace

BooleanSolid boolean_union(std::span<const Shell> a, std::span<const Shell> b, double tol) {
  return run_once(a, b, tol, true);
}

BooleanSolid boolean_intersection(std::span<const Shell> a, std::span<const Shell> b, double tol) {
  return run_once(a, b, tol, false);
}

BooleanSolid boolean_difference(std::span<const Shell> a, const Solid& b, double tol) {
  // Turning the copies over leaves the tool's own face records untouched:
  // surfaces and edges stay shared, only the copies' flags change.
  std::vector<Shell> turned = b.boundaries();
  for (Shell& shell : turned)
    for (Face& face : shell.faces) face.invert();
  return boolean_intersection(a, turned, tol);
}

BooleanAttemptResult boolean_attempt(const BooleanAttemptEnvironment& env, bool first_pair,
                                     double tol) {
  if (env.token && env.token->is_raised()) throw Cancelled{};
  const BooleanWorkCounters saved = solid::exchange_pipeline_statistics({});
  // Restores the counters on every way out, a cancellation included.
  struct Restore {
    BooleanWorkCounters saved;
    ~Restore() { solid::exchange_pipeline_statistics(saved); }
  } restore{saved};
  const Solid& a = first_pair ? env.first_a : env.second_a;
  const Solid& b = first_pair ? env.first_b : env.second_b;
  BooleanSolid result = env.op == kIntersectionOperator
                            ? boolean_intersection(a.boundaries(), b.boundaries(), tol)
                        : env.op == kUnionOperator ? boolean_union(a.boundaries(), b.boundaries(), tol)
                                                   : boolean_difference(a.boundaries(), b, tol);
  return {std::move(result), solid::pipeline_statistics()};
}

namespace {

double meshed_shell_volume(const Shell& shell, double chord) {
  // Face by face in place: a merged copy of every mesh only to sum it cost
  // more than the sum itself. A reversed face's triangles count negated.
  // A mesh the face-mesh cache holds is measured once for all checks.
  double sum = 0.0;
  for (const topology::MeshedFace& face : solid::tessellate_operand(chord, shell.faces)) {
    const std::optional<double> v = meshing::face_mesh_volume(face.surface_handle());
    sum += !v ? 0.0 : face.orientation() ? *v : -*v;
  }
  return sum;
}

// The term mesh::volume gives a plane face's mesh (the integral of x times
// the normal's x over the face), taken over its wires' polylines as walked:
// every triangulation of those loops gives the same term up to rounding, so
// the face needs no mesh. Loops are oriented as the face triangulation
// orients them: the one of the largest area about the plane's normal (the
// last of equal ones) counterclockwise, every other one clockwise, the whole
// turned over for a reversed face. None when the face is no plane or a loop
// does not close within the chord.
std::optional<double> planar_face_volume(const topology::Face& face, const topology::MeshedFace& meshed,
                                         double chord) {
  const std::optional<PlanarBoundary> boundary = planar_boundary(face, meshed, chord);
  if (!boundary) return std::nullopt;
  struct LoopTerms {
    double area = 0.0;  // signed, about the normal
    double x_term = 0.0;
  };
  std::vector<LoopTerms> terms;
  for (const std::vector<core::Point3>& loop : boundary->loops) {
    // A fan from the loop's first point, each triangle summed as
    // mesh::volume sums one.
    LoopTerms t;
    const core::Point3& f = loop.front();
    core::Vector3 area;
    for (std::size_t k = 1; k + 1 < loop.size(); ++k) {
      const core::Point3& p1 = loop[k];
      const core::Point3& p2 = loop[k + 1];
      const core::Vector3 a = p1 - f;
      const core::Vector3 b = p2 - f;
      const core::Vector3 c = core::cross(a, b);
      area = area + c;
      t.x_term += c.x * (f.x + p1.x + p2.x);
    }
    t.area = core::dot(area, boundary->normal);
    t.x_term /= 6.0;
    terms.push_back(t);
  }
  std::size_t outer = 0;
  for (std::size_t k = 0; k < terms.size(); ++k)
    if (std::abs(terms[k].area) >= std::abs(terms[outer].area)) outer = k;
  double sum = 0.0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const bool counterclockwise = terms[k].area > 0.0;
    sum += (counterclockwise == (k == outer)) ? terms[k].x_term : -terms[k].x_term;
  }
  return meshed.orientation() ? sum : -sum;
}

// The shell's volume with its plane faces summed over their loops; none
// when a face has neither a mesh nor loops that can be summed.
std::optional<double> boundary_shell_volume(const Shell& shell, double chord) {
  const meshing::MeshShell pass = meshing::triangulate_shells(
      shell.faces, solid::boolean_tessellation_options(chord), meshing::PlanarFaces::kBoundaryOnly);
  if (pass.faces.size() != shell.faces.size()) return std::nullopt;
  double sum = 0.0;
  for (std::size_t i = 0; i < pass.faces.size(); ++i) {
    const topology::MeshedFace& face = pass.faces[i];
    // A curved face met by an earlier check (an untouched hole of a plate
    // cut again) is answered with the volume taken then.
    std::optional<double> v = meshing::face_mesh_volume(face.surface_handle());
    if (v && !face.orientation()) v = -*v;
    if (!v) v = planar_face_volume(shell.faces[i], face, chord);
    if (!v) return std::nullopt;
    sum += *v;
  }
  return sum;
}

}  // namespace

double solids_mesh_volume(std::span<const Shell> shells, double chord) {
  // A plane face's mesh is the triangulation of its loops alone, and the
  // loops of a plate drilled many times hold every hole: summing its term
  // over the loops spares a triangulation that grows with each hole. A
  // shell with a face that fits neither way is meshed as the operand mesher
  // meshes it, with its retry pass.
  double sum = 0.0;
  for (const Shell& shell : shells) {
    const std::optional<double> v = boundary_shell_volume(shell, chord);
    sum += v ? *v : meshed_shell_volume(shell, chord);
  }
  return sum;
}

namespace {

// The shell's volume over the meshes the cache holds for its faces under
// `options`, as the operand mesher's first pass keys them; none when one is
// missing.
std::optional<double> remembered_shell_volume(const Shell& shell, const mesh::TessellationOptions& options) {
  const meshing::PointSearchSettings search{meshing::PointSearchKind::kFirstPass, options.search_trials,
                                            options.size_tolerance};
  // Each mesh's volume is taken once and kept with its cache entry: the
  // operands of a plate drilled hole after hole are measured at every cut,
  // on faces most of which the cut before measured already. The faces are
  // keyed on the pool (a key streams the face's whole geometry, a plate's
  // top every hole) and summed in face order.
  const std::vector<std::optional<double>> volumes = meshing::find_face_mesh_volumes(shell.faces, options, search);
  double sum = 0.0;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    if (!volumes[i]) return std::nullopt;
    sum += shell.faces[i].orientation() ? *volumes[i] : -*volumes[i];
  }
  return sum;
}

// Each shell from the meshes the cache holds at `remembered` (when that is
// no coarser than `chord`), else from its exact surfaces and edges when
// `exact` and that measure takes it, else meshed at `chord`.
double shells_volume(std::span<const Shell> shells, double chord, double remembered, bool ruled,
                     bool exact) {
  mesh::TessellationOptions options = solid::boolean_tessellation_options(remembered);
  options.ruled_chord_grids = ruled;
  // Shell by shell on the pool, summed in shell order.
  const std::vector<double> volumes = parallel_map(shells.size(), [&](std::size_t i) {
    const Shell& shell = shells[i];
    std::optional<double> v;
    if (remembered <= chord) v = remembered_shell_volume(shell, options);
    if (!v && exact) v = shell_flux_volume(shell);
    return v ? *v : solids_mesh_volume(std::span<const Shell>(&shell, 1), chord);
  });
  double sum = 0.0;
  for (const double v : volumes) sum += v;
  return sum;
}

}  // namespace

double solids_mesh_volume(std::span<const Shell> shells, double chord, double remembered, bool ruled) {
  return shells_volume(shells, chord, remembered, ruled, false);
}

double solids_check_volume(std::span<const Shell> shells, double chord, double remembered, bool ruled) {
  return shells_volume(shells, chord, remembered, ruled, true);
}

std::optional<double> solid_volume(const Solid& solid) {
  const KernelResult<MassProperties> properties = mass_properties_operation(make_solid_handle(solid));
  if (!properties) return std::nullopt;
  return properties->volume;
}

namespace {

constexpr std::string_view kNonManifoldTouch =
    "; the result would touch itself along that line (a non-manifold edge), which a solid cannot "
    "represent";

}  // namespace

bool is_non_manifold_touch(const KernelError& error) {
  return error.message.ends_with(kNonManifoldTouch);
}

KernelError non_manifold_touch_error(std::string_view label, std::string detail) {
  std::string message = "boolean ";
  message += label;
  message += " failed: ";
  message += detail;
  message += kNonManifoldTouch;
  return {std::move(message),
          std::string("move the bodies apart or let them overlap (e.g. by 0.01 mm) so the faces cross "
                      "instead of touching"),
          KernelErrorKind::Invalid};
}

}  // namespace vantorel::kernel::adapter
