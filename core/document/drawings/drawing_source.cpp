#include "core/document/drawings/drawing_source.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <variant>
#include <mutex>
#include <shared_mutex>

#include "core/assembly/regen/assembly_regen.hpp"
#include "core/drawing/projection/transform.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {

namespace {

using operation::ErrorCode;
using operation::OpError;
namespace api = kernel::api;

constexpr std::string_view kNotOpenWarning = "the source model is not open; the drawing shows its last known state";
constexpr std::string_view kMeshWarning =
    "the STEP model's exact solids could not be read; views are projected from its display mesh";

drawing::ModelVector vec3(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

drawing::CachedHole layout_hole(const regen::CachedHole& h) {
  drawing::CachedHole out;
  out.feature = h.feature;
  out.origin = vec3(h.origin);
  out.axis = vec3(h.axis);
  out.diameter = h.diameter;
  if (h.counterbore) out.counterbore = drawing::HoleStep{(*h.counterbore)[0]};
  if (h.countersink) out.countersink = drawing::HoleStep{(*h.countersink)[0]};
  if (h.counterdrill) out.counterdrill = drawing::HoleStep{(*h.counterdrill)[0]};
  out.callout = h.callout;
  out.wizard = h.wizard;
  return out;
}

drawing::CachedThread layout_thread(const regen::CachedThread& t) {
  drawing::CachedThread out;
  out.origin = vec3(t.origin);
  out.axis = vec3(t.axis);
  out.length = t.length;
  out.major = t.major;
  out.minor = t.minor;
  out.internal = t.internal;
  return out;
}

// The kernel's measurement of one exact body, or none when it fails or
// crashes: such a body is left out of the drawing.
std::shared_ptr<const api::BodyMeasurement> measure(const api::Kernel& kernel, const api::ShapeHandle& solid) {
  const api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr) return nullptr;
  try {
    auto m = ops->measurement(solid);
    if (!m) return nullptr;
    return std::make_shared<const api::BodyMeasurement>(std::move(m).value());
  } catch (const std::exception&) {
    return nullptr;
  }
}

struct Built {
  std::vector<drawing::projection::SceneBody> bodies;
  std::vector<drawing::CachedHole> holes;
  std::vector<drawing::CachedThread> threads;
  std::uint64_t revision = 0;
  std::vector<std::string> warnings;
};

base::Result<Built, OpError> part_bodies(const ModelStore& store, const std::string& id) {
  auto part = store.find_part(id);
  if (!part) return base::Err(std::move(part.error()));
  ResultHandle result;
  Built built;
  {
    std::shared_lock lock(part.value()->state_lock());
    result = part.value()->state().result;
    built.revision = part.value()->state().revision;
  }
  if (result) {
    for (const operation::DisplayBody& body : result->bodies) {
      auto measured = measure(*store.kernel(), body.solid);
      if (!measured) continue;
      drawing::projection::SceneBody sb;
      sb.id = body.id;
      sb.tangent_flags = body_edge_kinds(*store.kernel(), body.solid);
      sb.measured = std::move(measured);
      built.bodies.push_back(std::move(sb));
    }
    for (const regen::CachedHole& h : result->holes) built.holes.push_back(layout_hole(h));
    for (const regen::CachedThread& t : result->threads) built.threads.push_back(layout_thread(t));
  }
  if (built.bodies.empty()) built.warnings.emplace_back("the source part has no bodies yet");
  return built;
}

base::Result<Built, OpError> step_bodies(const std::shared_ptr<OpenImport>& import) {
  // An imported model keeps display meshes only, so its views are
  // projected from them; the warning says so every time.
  Built built;
  built.revision = 1;
  for (std::size_t k = 0; k < import->bodies.size(); ++k) {
    const operation::MeshBytes& bytes = import->bodies[k].mesh;
    if (!bytes) continue;
    auto mesh = api::decode_kdm_buffer(*bytes);
    if (!mesh) continue;
    drawing::projection::SceneBody sb;
    sb.id = "b" + std::to_string(k);
    sb.measured = std::make_shared<const api::BodyMeasurement>(mesh_source_body(mesh.value()));
    built.bodies.push_back(std::move(sb));
  }
  if (built.bodies.empty()) return base::Err(OpError::make(ErrorCode::kGeometry, "the STEP model has no bodies to project"));
  built.warnings.emplace_back(kMeshWarning);
  return built;
}

// What a drawing reads of an open assembly, copied under its lock.
struct AssemblyCopy {
  assembly::AssemblyDocument document;
  std::uint64_t revision = 1;
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
};

base::Result<AssemblyCopy, OpError> drawing_source_assembly(const ModelStore& store, const std::string& id) {
  auto found = store.find_assembly(id);
  if (!found) return base::Err(std::move(found.error()));
  std::shared_lock lock(found.value()->state_lock);
  return AssemblyCopy{found.value()->document, found.value()->revision, found.value()->result};
}

kernel::core::Vector3 midpoint(const kernel::meshing::BoundingBox& box) {
  return {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
}

std::optional<std::string> file_name_of(const std::optional<std::filesystem::path>& path) {
  if (!path || path->filename().empty()) return std::nullopt;
  return path->filename().string();
}

std::optional<double> source_volume(const assembly::regen::LoadedSource& source) {
  std::optional<double> total;
  for (const assembly::regen::SourceBody& body : source.bodies) {
    if (body.volume) total = total.value_or(0.0) + *body.volume;
  }
  return total;
}

// One row per distinct loaded source in first-use order, counting the
// components that use it. Top lists the assembly's own components; indented
// follows each sub-assembly's row with its members one level down; flat
// counts parts wherever they sit, sub-assemblies opened up.
drawing::BomRows assembly_bom_rows(const assembly::AssemblyDocument& document,
                                   const assembly::regen::AssemblyRegenResult& result) {
  using assembly::regen::LoadedSource;
  struct Use {
    std::string path;  // '/'-separated component path
    std::shared_ptr<const LoadedSource> source;
    std::optional<std::string> material;
  };
  std::vector<Use> top;
  for (std::size_t i = 0; i < result.components.size(); ++i) {
    const assembly::regen::ComponentState& c = result.components[i];
    if (!c.source || (i < document.components.size() && document.components[i].suppressed)) continue;
    std::optional<std::string> material;
    if (c.material) material = c.material->material.name;
    top.push_back({c.id, c.source, material});
  }
  const auto make_row = [](const Use& use, std::string item, std::uint32_t level) {
    drawing::BomRow row;
    row.item = std::move(item);
    row.level = level;
    row.name = use.source->name;
    row.path = file_name_of(use.source->source_path);
    row.volume = source_volume(*use.source);
    row.material = use.material;
    return row;
  };
  // Groups uses by their source's key, rows in first-use order.
  const auto group = [&](const std::vector<Use>& uses, const std::string& prefix, std::uint32_t level) {
    std::vector<drawing::BomRow> rows;
    std::vector<std::string> keys;
    for (const Use& use : uses) {
      const auto at = std::find(keys.begin(), keys.end(), use.source->key);
      std::size_t k = static_cast<std::size_t>(at - keys.begin());
      if (at == keys.end()) {
        keys.push_back(use.source->key);
        rows.push_back(make_row(use, prefix + std::to_string(rows.size() + 1), level));
      }
      rows[k].quantity += 1;
      rows[k].components.push_back(use.path);
    }
    return rows;
  };
  const auto members = [](const Use& use) {
    std::vector<Use> out;
    for (const assembly::regen::NestedComponent& m : use.source->members)
      if (m.source) out.push_back({use.path + "/" + m.id, m.source, std::nullopt});
    return out;
  };

  drawing::BomRows rows;
  rows.top = group(top, "", 0);
  // Each row followed by the rows of its sub-assembly's members, as deep as they go.
  const std::function<void(const std::vector<Use>&, const std::vector<drawing::BomRow>&)> indent =
      [&](const std::vector<Use>& uses, const std::vector<drawing::BomRow>& level_rows) {
        for (const drawing::BomRow& row : level_rows) {
          rows.indented.push_back(row);
          const auto first = std::find_if(uses.begin(), uses.end(),
                                          [&](const Use& u) { return u.path == row.components.front(); });
          if (first == uses.end() || first->source->members.empty()) continue;
          const std::vector<Use> inner = members(*first);
          indent(inner, group(inner, row.item + ".", row.level + 1));
        }
      };
  indent(top, rows.top);
  std::vector<Use> leaves;
  std::vector<Use> pending(top.rbegin(), top.rend());
  while (!pending.empty()) {
    Use use = std::move(pending.back());
    pending.pop_back();
    if (use.source->members.empty()) {
      leaves.push_back(std::move(use));
      continue;
    }
    std::vector<Use> inner = members(use);
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
  rows.flat = group(leaves, "", 0);
  return rows;
}

base::Result<Built, OpError> assembly_bodies(const ModelStore& store, const std::string& id,
                                             std::optional<drawing::BomRows>& bom) {
  auto copy = drawing_source_assembly(store, id);
  if (!copy) return base::Err(std::move(copy.error()));
  Built built;
  built.revision = copy.value().revision;
  const auto& result = copy.value().result;
  const assembly::AssemblyDocument& document = copy.value().document;
  std::vector<const assembly::regen::ComponentState*> visible;
  if (result) {
    for (std::size_t i = 0; i < result->components.size(); ++i) {
      const auto& c = result->components[i];
      if (c.source && !(i < document.components.size() && document.components[i].suppressed)) visible.push_back(&c);
    }
  }
  kernel::meshing::BoundingBox box;
  for (const auto* c : visible) box = box.union_with(c->bounds);
  const kernel::core::Vector3 centre = box.empty() ? kernel::core::Vector3{0, 0, 0} : midpoint(box);

  std::vector<std::string> mesh_only;
  for (const auto* c : visible) {
    const kernel::core::Vector3 own = c->bounds.empty() ? centre : midpoint(c->bounds);
    const auto& r = c->placement.rotation;
    const kernel::core::Matrix3 rotation =
        kernel::core::Matrix3::from_cols({r[0], r[3], r[6]}, {r[1], r[4], r[7]}, {r[2], r[5], r[8]});
    const kernel::core::Vector3 translation{c->placement.translation.x, c->placement.translation.y,
                                            c->placement.translation.z};
    for (const assembly::regen::SourceBody& body : c->source->bodies) {
      drawing::projection::SceneBody sb;
      sb.id = c->id + "/" + body.id;
      sb.explode_offset = own - centre;
      std::shared_ptr<const api::BodyMeasurement> measured;
      if (body.solid) {
        measured = measure(*store.kernel(), *body.solid);
        if (!measured) continue;
        sb.tangent_flags = body_edge_kinds(*store.kernel(), *body.solid);
      } else {
        if (!body.mesh) continue;
        measured = std::make_shared<const api::BodyMeasurement>(mesh_source_body(*body.mesh));
        if (std::find(mesh_only.begin(), mesh_only.end(), c->id) == mesh_only.end()) mesh_only.push_back(c->id);
      }
      sb.measured = std::make_shared<const api::BodyMeasurement>(
          drawing::projection::transform_measured_body(*measured, rotation, translation));
      built.bodies.push_back(std::move(sb));
    }
  }
  if (!mesh_only.empty()) {
    std::string ids;
    for (const std::string& m : mesh_only) ids += (ids.empty() ? "" : ", ") + m;
    built.warnings.push_back("components " + ids +
                             " have no exact geometry (STEP); they are projected from their display meshes");
  }
  if (built.bodies.empty()) built.warnings.emplace_back("the assembly has no visible components");
  bom = result ? assembly_bom_rows(document, *result) : drawing::BomRows{};
  return built;
}

}  // namespace

std::vector<std::uint8_t> body_edge_kinds(const api::Kernel& kernel, const api::ShapeHandle& body) {
  const api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr) return {};
  try {
    auto listing = ops->edge_listing(body);
    if (!listing) return {};
    std::vector<std::uint8_t> kinds;
    for (const api::ListedEdge& edge : listing.value()) {
      const std::size_t i = edge.index;
      if (i >= (std::size_t{1} << 24)) continue;  // a number no body reaches
      if (kinds.size() <= i) kinds.resize(i + 1, 0);
      kinds[i] = edge.smooth ? 1 : 0;
    }
    return kinds;
  } catch (const std::exception&) {
    return {};
  }
}

api::BodyMeasurement mesh_source_body(const kernel::meshing::DisplayMesh& mesh) {
  api::BodyMeasurement body;
  const std::size_t vertex_count = mesh.positions.size() / 3;
  const auto point = [&](std::size_t v) {
    return kernel::core::Point3{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
  };
  const auto finite = [](const kernel::core::Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  };
  for (std::size_t f = 0; f < mesh.face_ranges.size(); ++f) {
    const auto [first, count] = mesh.face_ranges[f];
    if (first > mesh.indices.size() || count > mesh.indices.size() - first) continue;
    api::FaceMeasurement face;
    face.index = f < mesh.face_ids.size() ? mesh.face_ids[f] : static_cast<std::uint32_t>(f);
    std::map<std::uint32_t, std::uint32_t> local;
    const auto local_index = [&](std::uint32_t v) {
      auto [it, added] = local.emplace(v, static_cast<std::uint32_t>(face.positions.size()));
      if (added) face.positions.push_back(point(v));
      return it->second;
    };
    for (std::size_t t = first; t + 3 <= first + count; t += 3) {
      const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
      if (!finite(point(a)) || !finite(point(b)) || !finite(point(c))) continue;
      face.triangles.push_back({local_index(a), local_index(b), local_index(c)});
    }
    if (!face.triangles.empty()) body.faces.push_back(std::move(face));
  }
  const std::size_t edge_point_count = mesh.edge_points.size() / 3;
  for (std::size_t e = 0; e < mesh.edge_ranges.size(); ++e) {
    const auto [first, count] = mesh.edge_ranges[e];
    if (first > edge_point_count || count > edge_point_count - first) continue;
    api::EdgeInfo edge;
    edge.index = e < mesh.edge_ids.size() ? mesh.edge_ids[e] : static_cast<std::uint32_t>(e);
    edge.kind = api::EdgeKind::Curve;
    for (std::size_t i = first; i < first + count; ++i) {
      const kernel::core::Point3 p{mesh.edge_points[3 * i], mesh.edge_points[3 * i + 1], mesh.edge_points[3 * i + 2]};
      if (finite(p)) edge.samples.push_back(p);
    }
    if (edge.samples.size() < 2) continue;
    edge.start = edge.samples.front();
    edge.end = edge.samples.back();
    for (std::size_t i = 1; i < edge.samples.size(); ++i) edge.length += magnitude(edge.samples[i] - edge.samples[i - 1]);
    body.edges.push_back(std::move(edge));
  }
  return body;
}

base::Result<ResolvedDrawingSource, OpError> resolve_drawing_source(const ModelStore& store,
                                                             const std::shared_ptr<OpenDrawing>& drawing) {
  std::optional<std::string> source_id;
  drawing::SourceKind kind;
  {
    std::shared_lock lock(drawing->document_lock);
    source_id = drawing->source_model_id;
    kind = drawing->source_kind;
  }
  std::optional<OpenModel> found;
  if (source_id) found = store.find_model(*source_id);
  if (found && std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model)) found.reset();
  if (!found) {
    std::lock_guard lock(drawing->source_lock);
    if (drawing->source) {
      std::vector<std::string> warnings{std::string(kNotOpenWarning)};
      return ResolvedDrawingSource{drawing->source, std::move(warnings)};
    }
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kNotFound, "the drawing's source model is not open"),
                                        "open the part, assembly or STEP file the drawing was made from"));
  }

  std::uint64_t revision = 1;
  if (kind == drawing::SourceKind::kPart) {
    auto part = store.find_part(*source_id);
    if (!part) return base::Err(std::move(part.error()));
    std::shared_lock lock(part.value()->state_lock());
    revision = part.value()->state().revision;
  } else if (kind == drawing::SourceKind::kAssembly) {
    auto assembly = drawing_source_assembly(store, *source_id);
    if (!assembly) return base::Err(std::move(assembly.error()));
    revision = assembly.value().revision;
  }
  {
    std::lock_guard lock(drawing->source_lock);
    if (drawing->source && drawing->source->model_id == *source_id && drawing->source->revision == revision)
      return ResolvedDrawingSource{drawing->source, drawing->source->warnings};
  }

  base::Result<Built, OpError> built = base::Err(OpError{});
  std::optional<drawing::BomRows> bom;
  if (kind == drawing::SourceKind::kPart) {
    built = part_bodies(store, *source_id);
  } else if (kind == drawing::SourceKind::kAssembly) {
    built = assembly_bodies(store, *source_id, bom);
  } else {
    const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model);
    if (import == nullptr)
      return base::Err(OpError::make(ErrorCode::kBadRequest, "model '" + *source_id + "' is not an imported STEP model"));
    built = step_bodies(*import);
  }
  if (!built) return base::Err(std::move(built.error()));

  auto source = std::make_shared<DrawingSource>();
  source->model_id = *source_id;
  source->revision = built.value().revision;
  source->holes = std::move(built.value().holes);
  source->threads = std::move(built.value().threads);
  source->bom = std::move(bom);
  source->warnings = std::move(built.value().warnings);
  source->projection.bodies = std::move(built.value().bodies);
  auto base_scene = drawing::projection::build_projection_scene(source->projection.bodies, 0.0);
  if (!base_scene) return base::Err(OpError::make(ErrorCode::kPanic, base_scene.error().message));
  const auto& scene = base_scene.value();
  if (!(scene.min.x > scene.max.x)) {
    source->bbox_min = {scene.min.x, scene.min.y, scene.min.z};
    source->bbox_max = {scene.max.x, scene.max.y, scene.max.z};
  }
  source->projection.base_scene = std::make_shared<const drawing::projection::ProjectionScene>(std::move(base_scene).value());
  std::shared_ptr<const DrawingSource> shared = std::move(source);
  {
    std::lock_guard lock(drawing->source_lock);
    drawing->source = shared;
  }
  return ResolvedDrawingSource{shared, shared->warnings};
}

}  // namespace vantorel::core::document
