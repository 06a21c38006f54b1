#include "kernel/adapter/booleans/boolean_calls.hpp"

#include <utility>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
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

double solids_mesh_volume(std::span<const Shell> shells, double chord) {
  // Face by face in place: a merged copy of every mesh only to sum it cost
  // more than the sum itself. A reversed face's triangles count negated.
  double sum = 0.0;
  for (const Shell& shell : shells)
    for (const topology::MeshedFace& face : solid::tessellate_operand(chord, shell.faces))
      sum += face.surface_handle().read([&](const topology::FaceMesh& m) {
        if (!m) return 0.0;
        return face.orientation() ? mesh::volume(*m) : -mesh::volume(*m);
      });
  return sum;
}

namespace {

// The shell's volume over the meshes the cache holds for its faces under
// `options`, as the operand mesher's first pass keys them; none when one is
// missing.
std::optional<double> remembered_shell_volume(const Shell& shell, const mesh::TessellationOptions& options) {
  const meshing::PointSearchSettings search{meshing::PointSearchKind::kFirstPass, options.search_trials,
                                            options.size_tolerance};
  double sum = 0.0;
  for (const topology::Face& face : shell.faces) {
    meshing::FaceMeshKey key;
    const std::optional<meshing::SharedFaceMesh> cell = meshing::find_face_mesh(face, options, search, key);
    if (!cell) return std::nullopt;
    const std::optional<double> v = cell->read([&](const topology::FaceMesh& m) -> std::optional<double> {
      if (!m) return std::nullopt;
      return face.orientation() ? mesh::volume(*m) : -mesh::volume(*m);
    });
    if (!v) return std::nullopt;
    sum += *v;
  }
  return sum;
}

}  // namespace

double solids_mesh_volume(std::span<const Shell> shells, double chord, double remembered) {
  if (!(remembered <= chord)) return solids_mesh_volume(shells, chord);
  const mesh::TessellationOptions options = solid::boolean_tessellation_options(remembered);
  double sum = 0.0;
  for (const Shell& shell : shells) {
    if (const std::optional<double> v = remembered_shell_volume(shell, options)) {
      sum += *v;
    } else {
      sum += solids_mesh_volume(std::span<const Shell>(&shell, 1), chord);
    }
  }
  return sum;
}

std::optional<double> solid_volume(const Solid& solid) {
  const KernelResult<MassProperties> properties = mass_properties_operation(make_solid_handle(solid));
  if (!properties) return std::nullopt;
  return properties->volume;
}

KernelError non_manifold_touch_error(std::string_view label, std::string detail) {
  std::string message = "boolean ";
  message += label;
  message += " failed: ";
  message += detail;
  message +=
      "; the result would touch itself along that line (a non-manifold edge), which a solid cannot "
      "represent";
  return {std::move(message),
          std::string("move the bodies apart or let them overlap (e.g. by 0.01 mm) so the faces cross "
                      "instead of touching"),
          KernelErrorKind::Invalid};
}

}  // namespace vantorel::kernel::adapter
