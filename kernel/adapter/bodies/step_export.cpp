/*
 * Turns a list of bodies into the text of one STEP file. Each body becomes one or more items: a
 * mesh-only body gives its stored surface shell, while a solid is split into lumps by shell
 * nesting when it holds several separate ones. Touching face loops in solids are joined before the
 * items are collected. The items and their names run in parallel, index by index, and are handed
 * to the writer only after every body has converted, so one failing body ends the export with an
 * error and no partial text.
 */
#include "kernel/adapter/bodies/step_export.hpp"

#include <algorithm>
#include <any>
#include <variant>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/bodies/touching_wires.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/io/save/step_writer.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/solid_compress.hpp"

namespace vantorel::kernel::adapter {

namespace {

namespace save = io::save;

// t's box inside i's, widened by 1e-6 of i's diagonal (nothing for an empty
// box), bounds included.
bool box_inside(const BoundingBox& t, const BoundingBox& i) {
  // An empty box has min above max, so its diagonal is not used.
  const double c = i.min.x > i.max.x ? 0.0 : kRelativeLength * i.diagonal();
  // Written as a negated "inside" test so that a NaN coordinate makes the answer false.
  for (int k = 0; k < 3; ++k)
    if (!(t.min[k] >= i.min[k] - c && t.max[k] <= i.max[k] + c)) return false;
  return true;
}

// A solid item, or the whole solid's lumps.
using SolidItems = std::vector<topology::Solid>;

// The solid as it is written: loops of one face that touch meet at a vertex
// they share (see touching_wires.hpp), within the model tolerance of the
// size its vertices span.
topology::Solid written_form(const topology::Solid& solid) {
  std::optional<BoundingBox> box;
  bool loops = false;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) {
      loops = loops || face.boundaries().size() > 1;
      if (const std::optional<BoundingBox> own = face_vertices_box(face)) box = merged(box, *own);
    }
  // Only a face with more than one loop can have loops that touch, so other solids go out
  // unchanged.
  if (!loops) return solid;
  // The size never drops below 1: a solid with diagonal 0.2 gets the tolerance of size 1, one with
  // diagonal 500 gets 500 times kRelativeLength.
  const double size = box ? std::max(box->diagonal(), 1.0) : 1.0;
  return touching_wires_shared(solid, kRelativeLength * size);
}

}  // namespace

// Sorts shells by how many others contain them: an even count starts a lump, an odd count is a
// void in one. Returns nullopt for at most one shell, or when a void has no matching parent.
std::optional<LumpSplit> split_into_lumps(const topology::Solid& solid) {
  const std::vector<topology::Shell>& shells = solid.boundaries();
  const std::size_t n = shells.size();
  if (n <= 1) return std::nullopt;
  std::vector<std::optional<BoundingBox>> boxes;
  boxes.reserve(n);
  for (const topology::Shell& shell : shells)
    boxes.push_back(shells_bounding_box(std::span<const topology::Shell>(&shell, 1)));
  std::vector<std::optional<TriangleSoup>> meshes(n);
  // Meshes a shell on first use and keeps it, so shells whose boxes contain no other are never
  // meshed.
  auto mesh_of = [&](std::size_t i) -> const TriangleSoup& {
    if (!meshes[i])
      meshes[i] = mesh_solids_at_model_tolerance(std::span<const topology::Shell>(&shells[i], 1));
    return *meshes[i];
  };
  std::vector<std::vector<std::size_t>> containers(n);
  for (std::size_t t = 0; t < n; ++t) {
    const std::vector<core::Point3> samples = shell_sample_points(shells[t]);
    // A shell without sample points keeps an empty container list and so counts as outermost.
    if (samples.empty()) continue;
    for (std::size_t i = 0; i < n; ++i) {
      // The cheap box test comes first to avoid meshing; a shell without a box neither contains
      // nor is contained.
      if (i == t || !boxes[t] || !boxes[i] || !box_inside(*boxes[t], *boxes[i])) continue;
      if (samples_inside_mesh(mesh_of(i), samples)) containers[t].push_back(i);
    }
  }
  LumpSplit split;
  std::vector<std::optional<std::size_t>> lump_of(n);
  std::vector<std::vector<topology::Shell>> lump_shells;
  for (std::size_t s = 0; s < n; ++s) {
    // With shell 0 around 1 around 2, the counts are 0, 1 and 2: shells 0 and 2 start lumps, and 1
    // becomes a void of 0's lump. All lumps must exist before the next loop looks up parents.
    if (containers[s].size() % 2 != 0) continue;
    lump_of[s] = lump_shells.size();
    split.outer.push_back(s);
    lump_shells.push_back({shells[s]});
  }
  for (std::size_t s = 0; s < n; ++s) {
    if (containers[s].size() % 2 == 0) continue;
    const std::size_t depth = containers[s].size();
    // The direct parent is the container nested exactly one level less: at depth 3, the one with
    // two containers of its own.
    const auto parent = std::find_if(containers[s].begin(), containers[s].end(), [&](std::size_t c) {
      return containers[c].size() + 1 == depth;
    });
    if (parent == containers[s].end() || !lump_of[*parent]) return std::nullopt;
    lump_shells[*lump_of[*parent]].push_back(shells[s]);
  }
  // Each lump's outer shell was added first, so it precedes its voids.
  for (std::vector<topology::Shell>& lump : lump_shells)
    split.lumps.push_back(topology::Solid::new_unchecked(std::move(lump)));
  return split;
}

KernelResult<std::string> export_step(std::span<const api::ShapeHandle> bodies,
                                      std::string_view name, const save::StepClock& clock,
                                      std::span<const std::string> body_names) {
  std::vector<std::variant<topology::Solid, topology::CompressedShell>> items;
  std::vector<std::string> item_names;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const api::ShapeHandle& body = bodies[b];
    const std::string body_name = b < body_names.size() ? body_names[b] : std::string();
    if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
      // The pointer form of any_cast yields null on a type mismatch, so a source of another type
      // ends in the same error as no source.
      const auto* shell =
          mesh->source ? std::any_cast<topology::CompressedShell>(&*mesh->source) : nullptr;
      if (!shell)
        return base::Err(KernelError{"a mesh-only body cannot be written to STEP (" + mesh->reason + ")",
                                     "export it as STL, OBJ or 3MF instead",
                                     KernelErrorKind::MeshOnly});
      items.emplace_back(topology::deep_copy(*shell));
      // Resizing fills only the new slots, so earlier names stay and both lists keep equal length.
      item_names.resize(items.size(), body_name);
      continue;
    }
    auto solid = solid_from_shape(body);
    if (!solid) return base::Err(std::move(solid.error()));
    auto split = guarded(kStepExportLabel, [&] { return split_into_lumps(**solid); });
    if (!split) return base::Err(std::move(split.error()));
    // A single lump led by shell 0 already has its outer shell first, so the solid is used as it
    // is. If the outer shell is at another index, the rebuilt lump is used, which puts it first.
    if (!*split || ((*split)->outer.size() == 1 && (*split)->outer[0] == 0)) {
      auto written = guarded(kStepExportLabel, [&] { return written_form(**solid); });
      if (!written) return base::Err(std::move(written.error()));
      items.emplace_back(std::move(*written));
    } else {
      for (topology::Solid& lump : (*split)->lumps) {
        auto written = guarded(kStepExportLabel, [&] { return written_form(lump); });
        if (!written) return base::Err(std::move(written.error()));
        items.emplace_back(std::move(*written));
      }
    }
    item_names.resize(items.size(), body_name);  // each lump carries its body's name
    if (is_cancelled()) return base::Err(cancelled_error());
  }
  if (items.empty())
    return base::Err(KernelError::invalid("nothing to export: the part has no bodies"));

  auto written = guarded(kStepExportLabel, [&]() -> KernelResult<std::string> {
    std::vector<save::StepExportItem> records;
    records.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      if (const auto* solid = std::get_if<topology::Solid>(&item))
        records.emplace_back(save::StepSolidItem{topology::compress_solid(*solid), item_names[i]});
      else
        records.emplace_back(save::StepSurfaceItem{std::get<topology::CompressedShell>(item), item_names[i]});
    }
    auto text = save::write_step_file(records, name, clock);
    if (text) return std::move(*text);
    const save::StepWriteError& error = text.error();
    // A stopped writer is reported as a crash; other write errors count as invalid input.
    if (error.reason == save::StepWriteError::Reason::WriterStopped)
      return base::Err(crash_error(kStepExportLabel, error.message));
    return base::Err(KernelError::invalid(error.message));
  });
  if (!written) return written;
  // A cancel that arrives during writing discards the finished text.
  if (is_cancelled()) return base::Err(cancelled_error());
  return written;
}

}  // namespace vantorel::kernel::adapter
