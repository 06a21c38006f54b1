#include "kernel/adapter/import/model_import_pipeline.hpp"

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/env.hpp"
#include "base/freed_memory.hpp"
#include "base/number_text.hpp"
#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_healing.hpp"
#include "kernel/adapter/import/cavities.hpp"
#include "kernel/adapter/import/checked_solids.hpp"
#include "kernel/adapter/import/placed_instances.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/io/load/step_layout.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/step_face_meshing.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::adapter {

namespace {

namespace load = io::load;
using api::ImportIssues;
using meshing::ImportIssue;

constexpr const char* kProfileSwitch = "VANTOREL_PROFILE_IMPORT";

// Runs one stage, timed when the switch is set at that moment.
template <class Work>
auto stage(const std::string& label, Work&& work) {
  if (!base::env_present(kProfileSwitch)) return work();
  const auto start = std::chrono::steady_clock::now();
  auto timed = [&] {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    const std::string line = "  [import] " + label + ": " +
                             base::fixed_number(static_cast<double>(ns) / 1e9, 3) + "s\n";
    std::fputs(line.c_str(), stderr);
  };
  if constexpr (std::is_void_v<decltype(work())>) {
    work();
    timed();
  } else {
    auto result = work();
    timed();
    return result;
  }
}

// Catches every unwinding of a stage; none when it unwound.
template <class Work>
auto caught(Work&& work) -> std::optional<decltype(work())> {
  try {
    return work();
  } catch (...) {
    return std::nullopt;
  }
}

// The two collectors: an issue raised to both is pushed to the part side as
// a copy, then to the display side.
struct Sides {
  ImportIssues display, part;
  void both(const ImportIssue& issue) {
    part.push(issue);
    display.push(issue);
  }
};

std::string label_of(const ShellRoot& item) { return "Shell #" + std::to_string(item.shell_id); }

// The volume the mesh encloses (triangles naming no vertex passed over).
double mesh_volume(const meshing::DisplayMesh& mesh) {
  return std::abs(meshing::mesh_mass_properties(std::span<const meshing::DisplayMesh>(&mesh, 1)).volume);
}

void add_display_bodies(api::ModelImport& out, Sides& sides, const std::string& label,
                        const std::string& body_name, meshing::DisplayMesh mesh, std::size_t dropped,
                        const std::vector<load::WorldPlacement>& placements, bool measured) {
  if (mesh.indices.size() < 3) {
    sides.display.push(
        api::make_import_issue("no_triangles", true, label, label + ": produced no triangles"));
    return;
  }
  std::optional<double> volume;
  if (dropped == 0 && measured) {
    const double v = mesh_volume(mesh);
    if (v > 0.0) volume = v;
  }
  const std::size_t n = placements.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = n == 1 ? body_name
                                    : body_name + " (" + std::to_string(i + 1) + " of " +
                                          std::to_string(n) + ")";
    const core::Matrix4& m = placements[i].transform;
    meshing::DisplayMesh placed = !meshing::is_identity(m) ? meshing::transformed(mesh, m)
                                  : i + 1 == n             ? std::move(mesh)
                                                           : mesh;
    out.bodies.push_back({volume, name, std::move(placed)});
  }
}

void add_shapes(api::PartImport& part, const std::string& label, const api::ShapeHandle& shape,
                bool exact, const std::vector<load::WorldPlacement>& placements) {
  for (PlacedBody& placed : place_body_instances(PlacedBody{label, shape, exact}, placements))
    part.shapes.push_back({std::move(placed.name), std::move(placed.body), placed.flag});
}

// One work item on its way through the stages: what it needs from the
// file's layout, and what it leaves for the import (its notices, the voids
// it releases, its shape and its mesh).
struct ItemWork {
  ShellRoot item;
  std::string label, body_name;
  double scale = 1.0;
  std::vector<load::WorldPlacement> placements;
  std::optional<double> angle;
  std::optional<base::Result<load::ShellConversion, std::string>> converted;
  bool admitted = false;  // converted and within the budget
  Sides sides;
  std::vector<ShellRoot> queued;
  // Whether the file stores the shell as a surface, read from the model
  // before it is dropped.
  bool surface = false;
  std::optional<api::ShapeHandle> shape;
  bool exact = false;
  std::optional<meshing::DisplayMesh> mesh;
  std::size_t dropped = 0;
  bool open_mesh = false;
  std::exception_ptr unwound;  // raised again when the item's turn comes
};

void release_all(const load::LoadedStepModel& model, ItemWork& w) {
  for (ShellRoot& root : all_voids_as_roots(model, w.item.voids)) w.queued.push_back(std::move(root));
}

// A converted item goes on unless its conversion failed or the shells so far
// have spent the file's budget (spent in queue order).
void admit(const load::LoadedStepModel& model, ShellWorkBudget& budget, ItemWork& w) {
  std::optional<std::string> skip;
  if (!w.converted) skip = "converter crashed";
  else if (!*w.converted) skip = w.converted->error();
  if (skip) {
    w.sides.both(api::make_import_issue("shell_skipped", true, w.label,
                                        w.label + ": skipped (" + *skip + ")"));
    release_all(model, w);
    return;
  }
  if (std::optional<std::string> notice = repeated_faces_notice(w.label, **w.converted))
    w.sides.both(api::make_import_issue(api::import_codes::kFacesRepeated, false, w.label, *notice));
  if (std::optional<std::string> refusal = budget.spend((*w.converted)->shell)) {
    w.sides.both(api::make_import_issue("shell_skipped", true, w.label,
                                        w.label + ": skipped (" + *refusal + ")"));
    release_all(model, w);
    return;
  }
  w.admitted = true;
}

// The converted shell made into the kernel's index form and healed into
// faces. The converted shell is read again only if the healing's last try
// or the mesh-only fallback comes to it; it waits for them in the smaller
// form, taken before the index form is made from it, so that the converted
// shell and the index form are never held at once.
struct HealedShell {
  std::optional<topology::Shell> shell;
  double size = 1.0;
  bool indexed = false;  // the index form was made (and went into the healing)
  std::optional<std::string> failure;
};

HealedShell heal_converted_shell(const HeldStepShell& converted, const std::string& label) {
  HealedShell out;
  std::optional<KernelShellFromStep> parts;
  auto decompressed = stage(label + " compressed_shell",
                            [&] { return caught([&] { return converted.kernel_shell(); }); });
  if (!decompressed)
    out.failure = "crashed";
  else if (!*decompressed)
    out.failure = decompressed->error().message;
  else parts = std::move(**decompressed);

  out.indexed = parts.has_value();
  if (parts) {
    out.size = parts->size;
    const std::size_t index_bytes = parts->shell.faces.size() * sizeof(topology::CompressedFace) +
                                    parts->shell.edges.size() * sizeof(topology::CompressedEdge);
    auto healed = stage(label + " extract_shell", [&] {
      // Its last try makes the index form again, as it
      // was made, instead of holding a copy throughout.
      const healing::ShellAgain again = [&]() -> std::optional<topology::CompressedShell> {
        auto remade = caught([&] { return converted.kernel_shell(); });
        if (remade && *remade) return std::move((**remade).shell);
        return std::nullopt;
      };
      return guarded_robust_split(std::move(parts->shell), out.size, again);
    });
    parts.reset();
    // The index form's cells were made on the workers, in their arenas.
    base::give_back_freed_memory(base::Freed::kText, index_bytes);
    if (!healed)
      out.failure = "crashed";
    else if (!*healed)
      out.failure = topology_kernel_error(healed->error()).message;
    else
      out.shell = std::move(**healed);
  }
  return out;
}

// The exact solid of the healed faces, with the item's cavities where they
// can be kept (the others are queued as bodies of their own); none, with
// the reason in `healed.failure` where one is known, when it cannot be made.
std::optional<api::ShapeHandle> exact_solid(const load::LoadedStepModel* model, std::uint64_t lost,
                                            HealedShell& healed, ItemWork& w) {
  const ShellRoot& item = w.item;
  const std::string& label = w.label;
  std::optional<api::ShapeHandle> solid;
  auto release_voids_with = [&](const std::string& reason) {
    w.sides.both(api::make_import_issue("voids_released", true, label,
                                        label + ": its " + std::to_string(item.voids.size()) +
                                            " cavities could not be kept in the solid (" + reason +
                                            "); they are imported as separate bodies"));
    release_all(*model, w);
  };
  const std::optional<topology::Shell>& shell = healed.shell;
  bool outer_only = true;
  if (!item.voids.empty()) {
    if (!shell || lost != 0) {
      release_voids_with("the outer shell could not be converted");
    } else {
      auto resolved = stage(label + " solid_with_voids", [&] {
        return guarded_resolve_voids(*model, item.voids, w.scale, w.angle, shell->faces,
                                     healed.size);
      });
      if (!resolved) {
        release_voids_with("converter crashed");
      } else if (!*resolved) {
        release_voids_with(resolved->error().message);
      } else {
        solid = (*resolved)->body;
        const std::vector<std::size_t> released((*resolved)->released.begin(),
                                                (*resolved)->released.end());
        for (ShellRoot& root : roots_from_voids(*model, item.voids, released))
          w.queued.push_back(std::move(root));
        outer_only = false;
      }
    }
  }
  if (outer_only && shell && lost == 0) {
    auto made = stage(label + " solid_from_shell", [&] {
      return caught([&] { return solid_from_imported_shell(shell->faces, healed.size); });
    });
    if (!made)
      healed.failure = "converter crashed";
    else if (!*made)
      healed.failure = made->error().message;
    else solid = std::move(**made);
  } else if (outer_only && shell) {
    healed.failure = std::to_string(lost) + " STEP entities could not be converted";
  }
  return solid;
}

// The notices of a mesh-only body, and its shape where the part takes it.
void keep_mesh_only_body(meshing::ImportedBodyMesh& body, const std::string& reason, ItemWork& w) {
  const std::string& label = w.label;
  Sides& sides = w.sides;
  const bool surface = w.surface;
  // The part side takes a mesh for a solid only when it is closed, as
  // the direct entry does; the display side still shows an open one,
  // without a volume.
  const bool refused = !surface && !body.body->closed;
  if (refused) {
    sides.part.push(api::make_import_issue(
        "shell_skipped", true, label,
        label + ": skipped (" + reason + "; " + std::string(kOpenFallbackMesh) + ")"));
    sides.display.push(api::make_import_issue(
        "mesh_only_body", true, label,
        label + ": could not be converted to an exact solid (" + reason + "; " +
            std::string(kOpenFallbackMesh) + "); it is shown but cannot be edited as a part"));
  } else if (surface) {
    sides.both(api::make_import_issue(
        "surface_body", false, label,
        label + ": kept as a surface body, the source file stores it as a surface (not a "
                "solid); it can be viewed, measured and exported but not edited as a solid"));
  } else {
    sides.part.push(api::make_import_issue(
        "mesh_only_body", true, label,
        label + ": kept as a mesh-only body, it could not be converted to an exact solid (" + reason +
            "); it can be viewed, measured and exported but not edited"));
    sides.display.push(api::make_import_issue(
        "mesh_only_body", true, label,
        label + ": could not be converted to an exact solid (" + reason +
            "); Edit as Part keeps it as a mesh-only body"));
  }
  if (!refused) w.shape = make_mesh_only_handle(body.body);
  w.dropped = body.dropped_faces;
  // A fallback mesh with an open seam encloses no volume: the signed sum
  // over its triangles would still give a number, and a wrong one, so
  // such a body is shown without one.
  if (w.dropped == 0 && !meshing::closed_mesh_test(body.mesh)) w.open_mesh = true;
  if (w.dropped != 0)
    sides.display.push(api::make_import_issue(
        "faces_dropped", true, label,
        label + ": " + std::to_string(w.dropped) + " face(s) could not be tessellated"));
  w.mesh = std::move(body.mesh);
}

// The mesh-only fallback for an item whose exact solid could not be made.
// The healed faces are meshed first, without the meshing's geometry beside
// them (it is made for the body's box, and again only if the faces leave
// the body to its own meshing), then dropped before the kernel's index form
// is made again for the body (from the converted shell, as it was made the
// first time): a shell of many faces that is no solid is held in about as
// many forms at once as one that is.
void mesh_only_fallback(const HeldStepShell& converted, HealedShell& healed, double tolerance,
                        ItemWork& w) {
  const std::string& label = w.label;
  const std::string reason = healed.failure.value_or("the shell could not be converted");
  std::optional<meshing::ImportedBodyMesh> body;
  std::vector<ImportIssue> mesh_notices;
  stage(label + " mesh_only_body", [&] {
    const std::function<meshing::StepBodyGeometry()> geometry = [&] {
      return converted.with_shell(
          [](const load::StepCompressedShell& step) { return step_body_geometry(step); });
    };
    std::optional<std::span<const topology::Face>> faces;
    if (healed.shell) faces = std::span<const topology::Face>(healed.shell->faces);
    io::mesh_imported_step_bodies(body, label, faces, geometry, std::nullopt, tolerance, reason,
                                  mesh_notices);
    healed.shell.reset();
    if (body && healed.indexed) {
      auto again = caught([&] { return converted.kernel_shell(); });
      if (again && *again) body->body->source = std::any(std::move((**again).shell));
    }
  });
  for (ImportIssue& notice : mesh_notices) w.sides.display.push(std::move(notice));
  if (!body) {
    w.sides.part.push(
        api::make_import_issue("shell_skipped", true, label, label + ": skipped (" + reason + ")"));
    return;
  }
  keep_mesh_only_body(*body, reason, w);
}

// The stages after conversion: the exact solid (with its cavities where they
// can be kept), its tessellation, and the mesh-only fallback. Each stage
// takes the form the one before made and drops what no later stage reads,
// so a shell of many faces is held in about two forms at a time; the
// fallback, which needs the kernel's index form again, makes it anew. The
// model is only read for the item's cavities (none when it was dropped).
void finish_item(const load::LoadedStepModel* model, double tolerance, ItemWork& w) {
  const std::string& label = w.label;
  load::ShellConversion conversion = std::move(**w.converted);
  w.converted.reset();
  const std::uint64_t lost = load::lost_entity_count(conversion.report);
  if (lost != 0)
    w.sides.display.push(api::make_import_issue(
        "lost_entities", true, label,
        label + ": " + std::to_string(lost) + " STEP entities could not be converted"));

  const HeldStepShell converted(std::move(conversion.shell));
  HealedShell healed = heal_converted_shell(converted, label);
  const std::optional<api::ShapeHandle> solid = exact_solid(model, lost, healed, w);
  if (solid) {
    auto tessellated =
        stage(label + " tessellate", [&] { return tessellate_body(*solid, tolerance); });
    // The solid's checks and its meshing left their scratch over the
    // workers' arenas; the measure that follows would take new pages beside
    // those pages instead of them.
    if (healed.shell && healed.shell->faces.size() > meshing::kShellBlockFaces)
      base::give_back_freed_memory(base::Freed::kWorkersScratch);
    if (!tessellated) {
      healed.failure = tessellated.error().message;
    } else {
      w.shape = *solid;
      w.exact = true;
      w.mesh = std::move(*tessellated);
      return;
    }
  }
  mesh_only_fallback(converted, healed, tolerance, w);
}

}  // namespace

KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> bytes,
                                                 double tolerance,
                                                 std::uint64_t max_placed_triangles) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto loaded = stage("parse", [&] { return caught([&] { return load::load_step_model(text, nullptr); }); });
  if (!loaded) return base::Err(KernelError{"STEP parser crashed", std::nullopt, KernelErrorKind::Crashed});
  if (!*loaded)
    return base::Err(KernelError{"STEP parse error: " + load::describe_step_parse_error(loaded->error()),
                                 std::nullopt, KernelErrorKind::Parse});
  // The model is held apart so that it can be dropped once no stage reads
  // it any more: its tables (with the faces the faceted pass adds) are
  // several times the size of the file.
  std::optional<load::LoadedStepModel> held(std::move(**loaded));
  loaded.reset();
  const load::LoadedStepModel& model = *held;

  ImportNotices notices = build_import_notices(model);
  if (notices.items.empty())
    return base::Err(KernelError{"no B-rep shells in this STEP file",
                                 "The file may contain only tessellated or wireframe geometry",
                                 KernelErrorKind::MeshOnly});
  const load::StepAssemblyLayout layout = load::layout_step_assembly(model);
  const std::unordered_map<std::uint64_t, std::string> names = shell_body_names(model);

  Sides sides;
  api::PartImport part;
  for (const ShellRoot& item : notices.items) {
    part.placed = part.placed || layout.is_transformed(item.shell_id);
    for (const ShellVoid& v : item.voids) part.placed = part.placed || layout.is_transformed(v.id);
  }
  for (const ImportIssue& issue : notices.issues) sides.both(issue);
  api::ModelImport out;
  std::deque<ShellRoot> queue(notices.items.begin(), notices.items.end());
  std::uint64_t placed_triangles = 0;
  ShellWorkBudget budget(bytes.size());
  // Counts the copies a mesh's placements will make; false past the budget.
  auto place_budget = [&](const meshing::DisplayMesh& mesh, std::size_t count) {
    placed_triangles += static_cast<std::uint64_t>(mesh.indices.size() / 3) * count;
    return placed_triangles <= max_placed_triangles;
  };
  auto over_budget = [&] {
    return KernelError::invalid("the file places " + std::to_string(placed_triangles) +
                                " triangles, more than one import can hold (" +
                                std::to_string(max_placed_triangles) + ")");
  };

  // The items of one round (the queue as it stands) run their stages side
  // by side on the pool: each keeps its own notices, released voids, shape
  // and mesh, and the round adds them to the import in queue order, so the
  // result is the one a walk item after item gives. The budget of faces and
  // edge uses is spent in that order between conversion and the rest. With
  // the stage timer on, a round is one item, so the lines keep the stages'
  // order.
  while (!queue.empty()) {
    const std::size_t take = base::env_present(kProfileSwitch) ? 1 : queue.size();
    std::vector<ItemWork> round(take);
    for (ItemWork& w : round) {
      w.item = std::move(queue.front());
      queue.pop_front();
      w.label = label_of(w.item);
      // Notices name the shell by its label; its bodies take the file's name.
      const auto named = names.find(w.item.shell_id);
      w.body_name = named == names.end() ? w.label : named->second;
      w.scale = layout.scale_of(w.item.shell_id);
      w.placements = layout.placements_of(w.item.shell_id);
      if (const auto found = layout.plane_angle_scales.find(w.item.shell_id);
          found != layout.plane_angle_scales.end())
        w.angle = found->second;
    }
    // Conversion of the file's faces.
    parallel_for_index(round.size(), [&](std::size_t i) {
      ItemWork& w = round[i];
      w.converted = stage(w.label + " to_compressed_shell", [&] {
        return guarded_convert_shell(model, *w.item.shell, w.scale, w.angle);
      });
    });
    for (ItemWork& w : round) admit(model, budget, w);
    // A last round whose items have no cavities reads nothing more of the
    // model (only cavities release shells into another round), so it is
    // dropped before the healing, the solids and the meshes are made.
    bool last = queue.empty();
    for (ItemWork& w : round) {
      last = last && w.item.voids.empty() && w.queued.empty();
      w.surface = is_surface_body(model, w.item.shell_id);
    }
    if (last) {
      held.reset();
      base::give_back_freed_memory(base::Freed::kText, bytes.size());
    }
    const load::LoadedStepModel* readable = held ? &*held : nullptr;
    parallel_for_index(round.size(), [&](std::size_t i) {
      ItemWork& w = round[i];
      if (!w.admitted) return;
      try {
        finish_item(readable, tolerance, w);
      } catch (...) {
        w.unwound = std::current_exception();
      }
    });
    for (ItemWork& w : round) {
      if (w.unwound) std::rethrow_exception(w.unwound);
      for (ImportIssue& issue : w.sides.part.issues) sides.part.push(std::move(issue));
      for (ImportIssue& issue : w.sides.display.issues) sides.display.push(std::move(issue));
      if (w.mesh) {
        if (!place_budget(*w.mesh, w.placements.size())) return base::Err(over_budget());
        if (w.shape) add_shapes(part, w.body_name, *w.shape, w.exact, w.placements);
        add_display_bodies(out, sides, w.label, w.body_name, std::move(*w.mesh), w.dropped, w.placements,
                           !w.open_mesh);
      }
      for (ShellRoot& root : w.queued) queue.push_back(std::move(root));
    }
  }

  if (out.bodies.empty()) {
    std::string hint;
    for (const std::string& w : sides.display.warnings) hint += (hint.empty() ? "" : "; ") + w;
    return base::Err(KernelError{"no shell in this file could be displayed", hint,
                                 KernelErrorKind::Invalid});
  }
  out.warnings = std::move(sides.display.warnings);
  out.issues = std::move(sides.display.issues);
  if (!part.shapes.empty()) {
    part.warnings = std::move(sides.part.warnings);
    part.issues = std::move(sides.part.issues);
    out.part = std::move(part);
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
