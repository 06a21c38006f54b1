/*
 * Turns one solid into its display record, either by copying an earlier record of the same solid
 * object or by measuring it anew. A new measurement runs mass, tessellation and validity side by
 * side, then checks and repairs the mesh, settles on one warning, and picks box and volume with
 * the mesh as fallback. The mesh is encoded near the end, because its header flag depends on the
 * final warning. Failures of mass and tessellation travel as values, while an exception from the
 * validity check reaches the caller.
 */
#include "core/operation/display_body.hpp"

#include <cmath>
#include <exception>
#include <utility>

#include "core/operation/parallel.hpp"
#include "core/operation/profile.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace vantorel::core::operation {
namespace {

namespace api = kernel::api;

// Reuse does not compare this value, so an index filled under another tolerance would still be
// taken as a match.
constexpr double kDisplayTolerance = 0.05;

// Carries the outcome out of the worker thread; at most one of the three is set, and each leads to
// a different warning or to none.
struct Tessellated {
  std::optional<api::DisplayMesh> mesh;
  std::optional<std::string> error;  // the kernel's message
  bool crashed = false;
};

// Finiteness comes first, so the comparison never meets a NaN. A box with min.x 5 and max.x 4 is
// refused, one that is flat in x passes.
bool usable_box(const api::BoundingBox& box) {
  const double c[] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  for (double v : c)
    if (!std::isfinite(v)) return false;
  return !(box.max.x < box.min.x);
}

// The box of every finite vertex and edge point; empty without one.
void mesh_box(const api::DisplayMesh& mesh, std::array<double, 3>& min, std::array<double, 3>& max) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Starting inverted lets the first finite point set both corners.
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  const auto add = [&](const std::vector<float>& points) {
    for (std::size_t i = 0; i + 3 <= points.size(); i += 3) {
      const double p[3] = {points[i], points[i + 1], points[i + 2]};
      // One bad coordinate drops the whole point: (NaN, 0, 0) must not pull the box to zero on the
      // other axes.
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], p[k]);
        max[k] = std::max(max[k], p[k]);
      }
    }
  };
  add(mesh.positions);
  add(mesh.edge_points);
}

}  // namespace

DisplayBodyIndex index_display_bodies(std::span<const DisplayBody> bodies) {
  DisplayBodyIndex index;
  // When two records share a solid object, the later one wins.
  for (const DisplayBody& b : bodies) index.insert_or_assign(b.solid.identity(), b);
  return index;
}

DisplayBody build_display_body(const DisplayContext& context, const BodyToShow& body) {
  for (const DisplayBodyIndex* table : context.reuse) {
    if (table == nullptr || table->empty()) continue;
    if (auto hit = table->find(body.solid.identity()); hit != table->end()) {
      // Warning, counts and mesh buffer carry over with the copy; id, name and fit belong to the
      // request, as one solid can be shown under several.
      DisplayBody copy = hit->second;
      copy.id = body.id;
      copy.name = body.name;
      copy.fit = body.fit;
      return copy;
    }
  }

  const api::KernelOperations& kernel = context.kernel;
  // Validity, the third task, runs on this thread and has no catch of its own, so its exception is
  // re-raised here after the other two have ended.
  auto [mass, tessellated, validity] = run_concurrently(
      [&]() -> std::optional<api::MassProperties> {
        return profile_time([&] { return body.id + " mass_properties"; },
                            [&]() -> std::optional<api::MassProperties> {
                              // An error and an exception both end as no value, which raises no
                              // warning; the volume then comes from the mesh.
                              try {
                                auto m = kernel.mass_properties(body.solid);
                                if (m) return m.value();
                              } catch (const std::exception&) {
                              } catch (...) {
                              }
                              return std::nullopt;
                            });
      },
      [&]() -> Tessellated {
        return profile_time([&] { return body.id + " tessellate"; }, [&]() -> Tessellated {
          Tessellated t;
          try {
            auto mesh = kernel.tessellation(body.solid, kDisplayTolerance);
            if (mesh) {
              t.mesh = std::move(mesh.value());
            } else {
              t.error = mesh.error().message;
            }
          } catch (...) {
            t.crashed = true;
          }
          return t;
        });
      },
      [&]() -> api::KernelResult<api::ValidityReport> {
        return profile_time([&] { return body.id + " validity"; }, [&] { return kernel.validity_check(body.solid); });
      });

  const std::optional<std::string> mesh_only = kernel.mesh_only_reason(body.solid);

  api::DisplayMesh mesh;
  std::optional<std::string> rejected;
  api::MeshRepairReport repairs;
  if (tessellated.mesh) {
    // The check runs before the repair. A rejected mesh is not moved over, so `mesh` stays empty
    // and the counts below become 0.
    rejected = api::validate_display_mesh(*tessellated.mesh);
    if (!rejected) {
      mesh = std::move(*tessellated.mesh);
      repairs = api::sanitize_display_mesh(mesh);
    }
  }

  // A kernel that cannot judge the body makes it invalid with its reason.
  const bool valid = validity && validity.value().valid;
  std::optional<std::string> warning;
  if (!valid) {
    if (!validity) {
      warning = validity.error().message.empty() ? std::string("invalid solid") : validity.error().message;
    } else {
      warning = validity.value().message.value_or("invalid solid");
    }
  } else if (validity.value().warnings) {
    warning = validity.value().warnings;
  }
  // From here on each assignment overwrites the one before, so the last cause that holds wins. A
  // mesh-only body whose tessellation fails reports just the failure.
  if (mesh_only)
    warning = "mesh-only body, it could not be converted to an exact solid (" + *mesh_only +
              "); it can be viewed, measured and exported but not edited";
  if (tessellated.crashed) warning = "tessellation crashed";
  if (tessellated.error) warning = "tessellation failed: " + *tessellated.error;
  if (rejected) warning = "render mesh invalid: " + *rejected;
  if (!warning && (repairs.bad_vertices > 0 || repairs.bad_edge_points > 0))
    warning = std::to_string(repairs.bad_vertices) + " vertices and " + std::to_string(repairs.bad_edge_points) +
              " edge points with non-finite (NaN/infinite) coordinates were dropped from the display mesh (" +
              std::to_string(repairs.hidden_triangles) + " triangles not drawn); bounds and volume ignore them";

  DisplayBody record{.id = body.id,
                     .name = body.name,
                     .solid = body.solid,
                     .mesh = {},
                     .volume = std::nullopt,
                     .warning = std::nullopt};
  // The kernel's box is preferred because mesh points can miss the extremes of a curved face.
  auto box = kernel.enclosing_box(body.solid);
  if (box && usable_box(box.value())) {
    record.bbox_min = {box.value().min.x, box.value().min.y, box.value().min.z};
    record.bbox_max = {box.value().max.x, box.value().max.y, box.value().max.z};
  } else {
    mesh_box(mesh, record.bbox_min, record.bbox_max);
  }
  if (valid && mesh.indices.size() >= 3) {
    double volume = 0.0;
    if (mass) {
      volume = mass->volume;
    } else {
      const api::DisplayMesh* one = &mesh;
      volume = api::mesh_mass_properties(std::span(one, 1)).volume;
    }
    // Zero, negative and NaN volumes all fail this comparison and leave the volume unset.
    if (volume > 0.0) record.volume = volume;
  }
  record.face_count = mesh.face_ranges.size();
  record.edge_count = mesh.edge_ranges.size();
  record.triangle_count = mesh.indices.size() / 3;
  // No warning: the kernel found the shells closed and turned outward, the
  // body exact and its mesh whole, so the viewport may skip back faces.
  const bool closed_outward = !warning && mesh.indices.size() >= 3;
  // If encoding fails the record gets an empty buffer, not a null pointer.
  auto encoded = api::encode_kdm_buffer(mesh, closed_outward ? api::kKdmClosedOutward : 0u);
  record.mesh = std::make_shared<const std::vector<std::uint8_t>>(encoded ? std::move(encoded.value())
                                                                           : std::vector<std::uint8_t>{});
  // Moved out only now, since the closed-outward decision above still had to read it.
  record.warning = std::move(warning);
  record.exact = !mesh_only.has_value();
  record.fit = body.fit;
  return record;
}

std::vector<DisplayBody> build_display_bodies(const DisplayContext& context, std::span<const BodyToShow> bodies) {
  // Each build asks for two further workers from inside its own; once the budget is spent it does
  // its three measurements on the thread it has.
  return parallel_map(bodies, [&](const BodyToShow& body) { return build_display_body(context, body); });
}

}  // namespace vantorel::core::operation
