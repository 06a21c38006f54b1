/*
 * Turns a regeneration result into the report's own records, one per component and one per body of
 * the components that loaded. Component entries are made whatever the load state, whereas body
 * records need an ok state and a source. Both take their matrix from the same placement, so a body
 * and its component agree on the pose. Body records also carry the mesh path, whose hashed segment
 * comes from the source key.
 */
#include "core/assembly/report/build_report.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/codec/siphash.hpp"

namespace vantorel::core::assembly {
std::array<double, 16> pose_matrix(const solver::Pose& pose) {
  const solver::Rotation& r = pose.rotation;
  const solver::Vec3& t = pose.translation;
  // Row-major order puts the translation at indices 3, 7 and 11.
  return {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0.0, 0.0, 0.0, 1.0};
}

namespace {

// The world box of the body's mesh vertices; a shared body's mesh is read
// through its origin, not placed.
operation::BodyBox placed_box(const regen::SourceBody& body, const solver::Pose& pose) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Starts inverted so that the first finite vertex sets both corners. A body without finite
  // vertices keeps min at +infinity and max at -infinity.
  operation::BodyBox box{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
  regen::for_each_mesh_position(body, [&](float x, float y, float z) {
    const solver::Vec3 w = pose.apply({double(x), double(y), double(z)});
    // One bad coordinate drops the whole point, so the box never mixes axes from a partly valid
    // vertex.
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) return;
    const double c[3] = {w.x, w.y, w.z};
    for (int k = 0; k < 3; ++k) {
      box.min[k] = std::min(box.min[k], c[k]);
      box.max[k] = std::max(box.max[k], c[k]);
    }
  });
  return box;
}

// The material shown for a body: the component's override, else the
// body's own.
std::optional<operation::BodyMaterial> shown_material(const regen::ComponentState& component,
                                                      const regen::SourceBody& body) {
  // The override wins even when the body has its own material, and it alone is tagged as coming
  // from the component.
  if (component.material) {
    const part::Material& m = component.material->material;
    return operation::BodyMaterial{m.id, m.name, m.density, component.material->custom,
                                   operation::MaterialSource::kComponent};
  }
  if (body.appearance && body.appearance->material) return body.appearance->material;
  return std::nullopt;
}

}  // namespace

std::string component_mesh_token(std::string_view source_key) {
  base::codec::SipHasher13 hasher;
  hasher.write(source_key);
  // The closing byte is part of the hashed input, so leaving it out would change every token and
  // with it the mesh paths.
  hasher.write_u8(0xFF);
  // Sixteen digits and the terminating null; the zero padding keeps the token's length fixed for
  // small hashes.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return digits;
}

std::vector<operation::BodyReport> assembly_body_reports(
    std::string_view model_id, const std::vector<regen::ComponentState>& components) {
  std::vector<operation::BodyReport> out;
  for (const regen::ComponentState& component : components) {
    if (component.state != refs::ComponentLoadState::kOk || !component.source) continue;
    const regen::LoadedSource& source = *component.source;
    const std::array<double, 16> matrix = pose_matrix(component.placement);
    // Depends on the source alone, so two components of one source get equal mesh paths, while
    // their body ids differ by the component prefix.
    const std::string token = component_mesh_token(source.key);
    for (const regen::SourceBody& body : source.bodies) {
      operation::BodyReport r;
      r.body_id = component.id + "/" + body.id;
      r.name = source.bodies.size() == 1 ? component.name : component.name + " \u00B7 " + body.name;
      r.mesh_path = "mesh/" + std::string(model_id) + "/" + token + "/" + body.id;
      r.bbox = placed_box(body, component.placement);
      const regen::SourceBody& origin = regen::geometry_origin(body);
      // Three indices make one triangle: 36 indices count as 12. The mesh is taken from the origin
      // because a shared body reads its geometry there; without a mesh the count is left unset.
      if (origin.mesh) r.triangle_count = origin.mesh->indices.size() / 3;
      r.face_count = body.face_count;
      r.edge_count = body.edge_count;
      r.volume = body.volume;
      r.component_id = component.id;
      r.transform = matrix;
      r.material = shown_material(component, body);
      if (body.appearance) {
        r.appearance = body.appearance->appearance;
        r.face_appearances = body.appearance->face_appearances;
      }
      // Mass needs both values and stays unset otherwise. A volume of 8000 with a density of 2.7
      // gives 21.6. The material is the one shown, so a component's override also changes the
      // mass.
      if (r.volume && r.material) r.mass = *r.volume * r.material->density / 1000.0;
      r.exact = body.solid.has_value();
      out.push_back(std::move(r));
    }
  }
  return out;
}

AssemblyReport build_assembly_report(std::string_view model_id, std::uint64_t revision,
                                     const regen::AssemblyRegenResult& result) {
  AssemblyReport report;
  report.revision = revision;
  report.parameter_values.insert(result.parameters.values.begin(), result.parameters.values.end());
  report.parameter_errors = result.parameters.errors;
  for (const regen::ComponentState& c : result.components) {
    ComponentReport entry;
    entry.id = c.id;
    entry.name = c.name;
    entry.status = c.state;
    entry.message = c.message;
    entry.fixed = c.fixed;
    entry.dof = c.dof;
    entry.transform = c.transform;
    entry.matrix = pose_matrix(c.placement);
    // Empty bounds leave the box unset, so no inverted or zero-sized box is reported for a
    // component without extent.
    if (!c.bounds.empty())
      entry.bbox = operation::BodyBox{{c.bounds.min.x, c.bounds.min.y, c.bounds.min.z},
                                      {c.bounds.max.x, c.bounds.max.y, c.bounds.max.z}};
    if (c.source) {
      entry.definition = c.source->key;
      entry.source_kind = c.source->kind;
      // The total exists only when every body has a volume: 100 and 50 give 150, but 100 and a
      // body without one give no total instead of a misleading 100. A source with no bodies also
      // leaves it unset.
      std::optional<double> volume;
      for (const regen::SourceBody& body : c.source->bodies) {
        if (!body.volume) {
          volume.reset();
          break;
        }
        volume = volume.value_or(0.0) + *body.volume;
      }
      entry.volume = volume;
    }
    report.components.push_back(std::move(entry));
  }
  report.mates = result.mates;
  report.solve = result.solution;
  report.bodies = assembly_body_reports(model_id, result.components);
  report.regen_ms = result.regen_ms;
  return report;
}

}  // namespace vantorel::core::assembly
