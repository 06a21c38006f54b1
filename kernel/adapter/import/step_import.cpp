/*
 * Turns the bytes of a STEP file into placed bodies and a list of notices. The bytes are parsed
 * into a model, the shells to import are put in a work queue, and each shell goes through
 * conversion, a shared work budget, healing and solid building, with a mesh as the last resort.
 * Cavities that do not stay inside their solid go back on the queue as shells of their own, so the
 * queue can grow while it is worked off. Failures inside a guarded step become that shell's
 * reason, while what unwinds between those steps ends the whole import.
 */
#include "kernel/adapter/import/step_import.hpp"

#include <any>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_healing.hpp"
#include "kernel/adapter/import/cavities.hpp"
#include "kernel/adapter/import/checked_solids.hpp"
#include "kernel/adapter/import/placed_instances.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/adapter/import/tolerances.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/io/load/step_layout.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/step_face_meshing.hpp"

namespace vantorel::kernel::adapter {

namespace {

namespace e = io::entities;
using api::ImportIssues;
using api::make_import_issue;
using api::StepImportOptions;
using api::StepImportResult;
using io::load::LoadedStepModel;

// The number of the entity instance the slot refers to. An inline value or another kind of
// reference gives nullopt, which compares unequal to every id, so callers can test the result with
// == directly.
template <class T>
std::optional<std::uint64_t> plain_id(const e::RefOr<T>& slot) {
  const io::load::InstanceRef* ref = slot.as_ref();
  if (ref == nullptr || ref->kind != io::load::InstanceRefKind::EntityInstance) return std::nullopt;
  return ref->number;
}

// What the per-shell steps built for one work item.
struct ShellBuild {
  std::optional<io::load::ShellConversion> converted;  // the STEP-side shell and its report
  std::optional<topology::CompressedShell> kernel_shell;
  std::optional<topology::Shell> topology_shell;  // the unhealed rebuild, where healing failed
  std::optional<KernelError> topology_error;      // why there is no healed shell
  std::optional<topology::Shell> healed;
  // Set by build_topology from the kernel shell. The 1.0 remains when that step fails, but then
  // there is no healed shell either, and the solid builders that take the size are not reached.
  double size = 1.0;
};

// The decision before a solid is built from the healed shell.
KernelResult<const topology::Shell*> check_shell_conversion(std::uint64_t lost,
                                                            const ShellBuild& build) {
  // Tested before the healed shell: healing can succeed on what is left of a shell with a missing
  // face, and that result must not pass as the exact solid. A shell naming one face the file lacks
  // gives "1 STEP entities could not be converted".
  if (lost != 0)
    return base::Err(
        KernelError::invalid(std::to_string(lost) + " STEP entities could not be converted"));
  // Points into `build`, so the caller must keep `build` alive and unmoved while it uses the
  // faces.
  if (build.healed) return &*build.healed;
  if (build.topology_error) return base::Err(*build.topology_error);
  // Reached when healing left neither a shell nor an error of its own, for instance when its
  // result was dropped because of a cancellation.
  return base::Err(KernelError::invalid("the shell's topology could not be extracted"));
}

// The kernel shell of the converted one and its healed copy. The healing
// split comes first, as in the model entry: a closed edge (a circle from its
// vertex back to it) is no edge the topology accepts until it is split, so a
// rebuild before healing would refuse every cylinder. Only where healing
// gives no shell is the unhealed rebuild tried, for the mesh fallback.
void build_topology(ShellBuild& build) {
  // Needs build.converted to be set; import_item moves it in before the call.
  auto kernel = guarded(kStepConversionLabel, [&] { return kernel_shell_from_step(build.converted->shell); });
  if (!kernel) {
    build.topology_error = std::move(kernel.error());
    return;
  }
  build.size = kernel->size;
  build.kernel_shell = std::move(kernel->shell);
  // Two results are nested here: the outer one is the guard's, the inner one the split's. Both
  // must hold before the healed shell can be taken.
  auto healed = guarded_robust_split(*build.kernel_shell, build.size);
  if (healed && !*healed) build.topology_error = topology_kernel_error(healed->error());
  if (healed && *healed && !is_cancelled()) {
    build.healed = std::move(**healed);
    return;
  }
  auto plain = guarded(kStepConversionLabel, [&]() -> KernelResult<topology::Shell> {
    // The rebuild works on a deep copy, since mesh_fallback still needs kernel_shell whole as the
    // source of its mesh.
    auto shell = topology::deep_copy(*build.kernel_shell).to_shell();
    if (!shell) return base::Err(topology_kernel_error(shell.error()));
    return std::move(*shell);
  });
  // An error of this rebuild is dropped on purpose of the reason reported: topology_error keeps
  // telling why healing failed.
  if (plain) build.topology_shell = std::move(*plain);
}

// Adds one body per placement of the shell `id`. A cube placed three times becomes "Shell #40 (1
// of 3)" to "Shell #40 (3 of 3)"; with the layout skipped it stays a single "Shell #40".
void add_bodies(StepImportResult& result, std::string name, api::ShapeHandle body,
                const io::load::StepAssemblyLayout& layout, std::uint64_t id) {
  const std::vector<io::load::WorldPlacement> placements = layout.placements_of(id);
  for (PlacedBody& placed :
       place_body_instances(PlacedBody{std::move(name), std::move(body)}, placements))
    result.bodies.push_back(api::ImportedBody{std::move(placed.name), std::move(placed.body)});
}

// One import of one model. The budget and the issues are shared by all shells of the queue, and
// run() moves the issues out at its end, so an object serves for a single run.
class StepImport {
 public:
  StepImport(const LoadedStepModel& model, StepImportOptions options, std::size_t file_bytes)
      : model_(model), options_(options), budget_(file_bytes) {}

  KernelResult<StepImportResult> run() {
    std::vector<ShellRoot> items;
    if (options_.include_hidden) {
      items = find_shell_roots(model_);
      for (auto& issue : faceted_face_notices(model_)) issues_.push(std::move(issue));
    } else {
      ImportNotices notices = build_import_notices(model_);
      items = std::move(notices.items);
      for (auto& issue : notices.issues) issues_.push(std::move(issue));
    }
    if (items.empty())
      return base::Err(KernelError{"no B-rep shells in this STEP file",
                                   "the file may contain only tessellated or wireframe geometry",
                                   KernelErrorKind::MeshOnly});

    // When skipped, layout_ stays default-constructed and shells keep the file's own numbers: a
    // unit cube in inches comes in with side 1 instead of 25.4, and `transformed` stays false.
    if (!options_.skip_layout) layout_ = io::load::layout_step_assembly(model_);
    names_ = shell_body_names(model_);
    StepImportResult result;
    if (!options_.skip_layout)
      for (const ShellRoot& item : items) {
        if (layout_.is_transformed(item.shell_id)) result.transformed = true;
        // Cavities are checked as well, because a cavity may end up as a body placed by its own
        // shell id.
        for (const ShellRoot& cavity : all_voids_as_roots(model_, item.voids))
          if (layout_.is_transformed(cavity.shell_id)) result.transformed = true;
      }

    std::deque<ShellRoot> queue(items.begin(), items.end());
    while (!queue.empty()) {
      // The item is moved out before the pop destroys it; import_item then appends released
      // cavities to the same queue, and the loop runs until those are done too.
      ShellRoot item = std::move(queue.front());
      queue.pop_front();
      import_item(item, queue, result);
    }
    result.warnings = std::move(issues_.warnings);
    result.issues = std::move(issues_.issues);
    // Every shell was skipped. The warnings have already moved into the result, so the hint is
    // joined from there, and the caller learns each shell's reason although no result is returned.
    if (result.bodies.empty()) {
      std::string hint;
      for (const std::string& warning : result.warnings) {
        if (!hint.empty()) hint += "; ";
        hint += warning;
      }
      return base::Err(KernelError{"no shell in this STEP file could be converted or displayed",
                                   std::move(hint), KernelErrorKind::Invalid});
    }
    return result;
  }

 private:
  // Notices name the shell by its label; its bodies take the file's name.
  std::string body_name(const ShellRoot& item, const std::string& label) const {
    const auto it = names_.find(item.shell_id);
    return it == names_.end() ? label : it->second;
  }

  // The `true` marks the issue as a warning, whose text also appears in `warnings` and so in the
  // hint of a failed import. Issues pushed with `false`, such as a surface body's, stay out of
  // both.
  void warn(std::string_view code, const std::string& label, std::string text) {
    issues_.push(make_import_issue(code, true, label, std::move(text)));
  }

  // Used where the outer shell cannot hold its cavities, so that they are still imported when the
  // outer shell itself is skipped.
  void requeue_voids(const ShellRoot& item, std::deque<ShellRoot>& queue) {
    for (ShellRoot& cavity : all_voids_as_roots(model_, item.voids))
      queue.push_back(std::move(cavity));
  }

  void import_item(const ShellRoot& item, std::deque<ShellRoot>& queue, StepImportResult& result) {
    // Stands outside the per-shell guards, so a cancellation unwinds to import_step_file and ends
    // the import. Inside a guarded step it would merely become this shell's reason.
    cancel_checkpoint();
    const std::string label = "Shell #" + std::to_string(item.shell_id);
    const double factor = layout_.scale_of(item.shell_id);
    // Stays empty when the layout records no plane angle scale for this shell; the conversion is
    // then called without one.
    std::optional<double> angle;
    if (const auto it = layout_.plane_angle_scales.find(item.shell_id);
        it != layout_.plane_angle_scales.end())
      angle = it->second;

    ShellBuild build;
    auto converted =
        guarded(kStepConversionLabel, [&]() -> KernelResult<io::load::ShellConversion> {
          auto shell = convert_shell_scaled(model_, *item.shell, factor, angle);
          if (!shell) return base::Err(KernelError::invalid(std::move(shell.error())));
          return std::move(*shell);
        });
    if (!converted) {
      warn(api::import_codes::kShellSkipped, label,
           label + ": skipped (" + converted.error().message + ")");
      requeue_voids(item, queue);
      return;
    }
    if (std::optional<std::string> notice = repeated_faces_notice(label, *converted))
      issues_.push(make_import_issue(api::import_codes::kFacesRepeated, false, label, *notice));
    // Charged before healing and meshing, the costly steps, and summed over all shells. Two faces
    // with four edge uses each cost 10 units, so a file of 25 bytes pays for two such shells and
    // the third is refused.
    if (std::optional<std::string> refusal = budget_.spend(converted->shell)) {
      warn(api::import_codes::kShellSkipped, label, label + ": skipped (" + *refusal + ")");
      requeue_voids(item, queue);
      return;
    }
    build.converted = std::move(*converted);
    const std::uint64_t lost = io::load::lost_entity_count(build.converted->report);
    build_topology(build);

    std::optional<api::ShapeHandle> with_cavities;
    if (!item.voids.empty()) {
      auto resolved = guarded(kStepConversionLabel, [&]() -> KernelResult<ResolvedSolid> {
        auto healed = check_shell_conversion(lost, build);
        if (!healed) return base::Err(std::move(healed.error()));
        // The cavities are converted with the outer shell's length and angle scales, so both lie
        // in the same coordinates when they are tested against each other.
        auto voids = collect_void_shells(model_, item.voids, factor, angle);
        if (!voids) return base::Err(std::move(voids.error()));
        return resolve_solid_voids((*healed)->faces, build.size, *voids);
      });
      if (resolved) {
        with_cavities = std::move(resolved->body);
        // The solid was built, but these cavities are not part of it; they are queued as bodies of
        // their own, while the others remain inner shells.
        const std::vector<std::size_t> released(resolved->released.begin(),
                                                resolved->released.end());
        for (ShellRoot& root : roots_from_voids(model_, item.voids, released))
          queue.push_back(std::move(root));
      } else {
        // All cavities leave together, even if just one failed. The outer shell goes on without
        // them: a cube whose void names a missing face still becomes an exact solid, and the
        // void's shell a second body.
        warn(api::import_codes::kVoidsReleased, label,
             label + ": its " + std::to_string(item.voids.size()) +
                 " cavities could not be kept in the solid (" + resolved.error().message +
                 "); they are imported as separate bodies");
        requeue_voids(item, queue);
      }
    }

    auto solid = guarded(kStepConversionLabel, [&]() -> KernelResult<api::ShapeHandle> {
      if (with_cavities) return std::move(*with_cavities);
      // If the outer shell itself was refused above, the same check fails again here, and its
      // reason is what mesh_fallback reports.
      auto healed = check_shell_conversion(lost, build);
      if (!healed) return base::Err(std::move(healed.error()));
      return solid_from_imported_shell((*healed)->faces, build.size);
    });
    // The guard may have turned a cancellation into an ordinary error. Without this check it would
    // look like a failed solid, and meshing would start for an import that was called off.
    cancel_checkpoint();
    if (solid) {
      add_bodies(result, body_name(item, label), std::move(*solid), layout_, item.shell_id);
      return;
    }
    mesh_fallback(item, label, solid.error().message, build, result);
  }

  // Tries to keep the shell as a mesh; `reason` says why it is no exact solid and goes into the
  // notices. Leaves without adding a body when there is no mesh, or an open one for a shell that
  // is not a surface.
  void mesh_fallback(const ShellRoot& item, const std::string& label, const std::string& reason,
                     const ShellBuild& build, StepImportResult& result) {
    // The healed faces are preferred, then the unhealed rebuild. Both are absent when the topology
    // failed altogether, and the mesher then has just the STEP geometry. The spans borrow from
    // `build`, which outlives the call.
    std::optional<std::span<const topology::Face>> exact_faces;
    if (build.healed)
      exact_faces = std::span<const topology::Face>(build.healed->faces);
    else if (build.topology_shell)
      exact_faces = std::span<const topology::Face>(build.topology_shell->faces);
    std::optional<std::any> source;
    if (build.kernel_shell) source = std::any(topology::deep_copy(*build.kernel_shell));
    std::optional<meshing::ImportedBodyMesh> mesh;
    std::vector<meshing::ImportIssue> notices;
    io::mesh_imported_step_bodies(mesh, label, exact_faces,
                                  step_body_geometry(build.converted->shell), std::move(source),
                                  kMeshTolerance, reason, notices);
    for (auto& notice : notices) issues_.push(std::move(notice));
    if (!mesh || !mesh->body) {
      warn(api::import_codes::kShellSkipped, label, label + ": skipped (" + reason + ")");
      return;
    }
    const bool surface = is_surface_body(model_, item.shell_id);
    // A mesh standing in for a solid must be closed: an open one encloses no
    // volume, and its measures (a signed sum over an open seam) would be
    // wrong, so such a body is refused. A surface body is open by nature.
    if (!surface && !mesh->body->closed) {
      warn(api::import_codes::kShellSkipped, label,
           label + ": skipped (" + reason + "; " + std::string(kOpenFallbackMesh) + ")");
      return;
    }
    if (surface) {
      issues_.push(make_import_issue(
          api::import_codes::kSurfaceBody, false, label,
          label + ": kept as a surface body, the source file stores it as a surface (not a "
                  "solid); it can be viewed, measured and exported but not edited as a solid"));
    } else {
      warn(api::import_codes::kMeshOnlyBody, label,
           label + ": kept as a mesh-only body, it could not be converted to an exact solid (" +
               reason + "); it can be viewed, measured and exported but not edited");
    }
    add_bodies(result, body_name(item, label), make_mesh_only_handle(mesh->body), layout_,
               item.shell_id);
  }

  // Borrowed: the model must outlive this object, as the local in import_loaded does.
  const LoadedStepModel& model_;
  StepImportOptions options_;
  ShellWorkBudget budget_;
  io::load::StepAssemblyLayout layout_;
  std::unordered_map<std::uint64_t, std::string> names_;  // shell id -> body name
  ImportIssues issues_;
};

KernelResult<StepImportResult> import_loaded(std::span<const std::uint8_t> bytes,
                                             StepImportOptions options) {
  auto loaded = guarded(kStepImportLabel, [&]() -> KernelResult<LoadedStepModel> {
    // A view of the caller's bytes, not a copy, so `bytes` must stay valid while the model is
    // loaded.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto model = io::load::load_step_model(text, nullptr);
    if (!model)
      return base::Err(
          KernelError{"STEP parse error: " + io::load::describe_step_parse_error(model.error()),
                      std::nullopt, KernelErrorKind::Parse});
    return std::move(*model);
  });
  if (!loaded) return base::Err(std::move(loaded.error()));
  const LoadedStepModel model = std::move(*loaded);
  return StepImport(model, options, bytes.size()).run();
}

}  // namespace

// Decides by who refers to the shell. The order matters: a closed shell that is the outer of a
// manifold solid counts as solid even if a surface model names it too. A shell named by neither
// also gives false, so its fallback mesh has to be closed.
bool is_surface_body(const LoadedStepModel& model, std::uint64_t id) {
  if (model.open_shell_ids.contains(id)) return true;
  for (const auto& [solid_id, solid] : model.table<e::ManifoldSolidBrepHolder>())
    if (plain_id(solid.outer) == id) return false;
  const auto& oriented = model.table<e::OrientedShellHolder>();
  for (const auto& [model_id, surface_model] : model.table<e::ShellBasedSurfaceModelHolder>())
    for (const auto& slot : surface_model.sbsm_boundary) {
      const std::optional<std::uint64_t> named = plain_id(slot);
      if (!named) continue;
      if (*named == id) return true;
      // The boundary may name an oriented shell that wraps the one looked for, so one such level
      // is followed.
      const auto it = oriented.find(*named);
      if (it != oriented.end() && plain_id(it->second.shell_element) == id) return true;
    }
  return false;
}

KernelResult<StepImportResult> import_step_file(std::span<const std::uint8_t> bytes,
                                                StepImportOptions options) {
  // The whole import under one guard: a stop in the work list, the layout,
  // the meshing fallback or the instancing, and a cancellation noticed
  // between shells, end here as an error instead of reaching the caller.
  return guarded(kStepImportLabel, [&] { return import_loaded(bytes, options); });
}

}  // namespace vantorel::kernel::adapter
