/*
 * Turns the model behind a drawing into an immutable source of measured bodies, holes, threads,
 * bill of materials and a base projection scene. resolve_drawing_source picks a builder for a
 * part, an assembly or a STEP import, and caches the result on the drawing by model id and
 * revision. The builders copy what they need under the model's lock and measure after releasing
 * it. Exact solids are measured by the kernel, and display meshes are turned into the same
 * measurement form where no exact solid serves. When the model is closed, the last cached source
 * is returned with a warning.
 */
#include "core/document/drawings/drawing_source.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <variant>

#include "base/freed_memory.hpp"
#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/document/store/recognition.hpp"
#include "core/drawing/projection/transform.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::document {

namespace {

using operation::ErrorCode;
using operation::OpError;
namespace api = kernel::api;

constexpr std::string_view kNotOpenWarning = "the source model is not open; the drawing shows its last known state";
constexpr std::string_view kMeshWarning =
    "the STEP model's exact solids could not be read; views are projected from its display mesh";

drawing::ModelVector vec3(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

// Only the first number of each step's array is carried over, and a step the cached hole lacks is
// left unassigned.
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

// An exact body's measurement with its edges' tangent flags, or no
// measurement where it fails. The flags come from a listing of the body's
// edges that needs no mesh: it runs beside the measurement instead of after
// it (on a plate of hundreds of holes it costs two thirds of the
// measurement's time).
struct MeasuredSolid {
  std::shared_ptr<const api::BodyMeasurement> measured;
  std::vector<std::uint8_t> tangent_flags;
};

MeasuredSolid measure_with_tangent_flags(const api::Kernel& kernel, const api::ShapeHandle& solid) {
  // Both closures call the kernel at the same time on the same solid. They may capture by
  // reference because fork_join returns only when both are done.
  auto [measured, flags] = vantorel::kernel::fork_join([&] { return measure(kernel, solid); },
                                                       [&] { return body_tangent_edge_flags(kernel, solid); });
  // Flags without a measurement are dropped, so callers need to test only `measured`.
  if (!measured) return {};
  return {std::move(measured), std::move(flags)};
}

// What each of the three builders hands to resolve_drawing_source. The revision is the one the
// bodies were built from, and the warnings end up on the finished source.
struct Built {
  std::vector<drawing::projection::SceneBody> bodies;
  std::vector<drawing::CachedHole> holes;
  std::vector<drawing::CachedThread> threads;
  std::uint64_t revision = 0;
  std::vector<std::string> warnings;
};

// Fails only when the part cannot be found. A part without a result, or whose bodies all fail to
// measure, gives an empty body list and a warning, so the drawing can still be made.
base::Result<Built, OpError> part_bodies(const ModelStore& store, const std::string& id) {
  auto part = store.find_part(id);
  if (!part) return base::Err(std::move(part.error()));
  ResultHandle result;
  Built built;
  {
    // The result handle and the revision are read under one lock so that they belong together. The
    // lock ends with this block, and the slow measuring below works on the held result without
    // blocking edits to the part.
    std::shared_lock lock(part.value()->state_lock());
    result = part.value()->state().result;
    built.revision = part.value()->state().revision;
  }
  if (result) {
    for (const operation::DisplayBody& body : result->bodies) {
      MeasuredSolid measured = measure_with_tangent_flags(*store.kernel(), body.solid);
      if (!measured.measured) continue;
      drawing::projection::SceneBody sb;
      sb.id = body.id;
      sb.tangent_flags = std::move(measured.tangent_flags);
      sb.measured = std::move(measured.measured);
      built.bodies.push_back(std::move(sb));
    }
    for (const regen::CachedHole& h : result->holes) built.holes.push_back(layout_hole(h));
    for (const regen::CachedThread& t : result->threads) built.threads.push_back(layout_thread(t));
  }
  if (built.bodies.empty()) built.warnings.emplace_back("the source part has no bodies yet");
  return built;
}

base::Result<Built, OpError> step_bodies(const ModelStore& store, const std::string& id,
                                         const std::shared_ptr<OpenImport>& import) {
  Built built;
  // An import carries no revision here, so it is fixed at 1. This must equal the default that
  // resolve_drawing_source compares with, or the cached source would never match and each call
  // would build again.
  built.revision = 1;
  // The exact solids come from the source file imported again (through the
  // store's import cache); a body the kernel cannot measure is left out.
  if (std::optional<AnalysisBodies> exact = model_bodies_for_analysis(store, id)) {
    for (const auto& [body_id, solid] : *exact) {
      MeasuredSolid measured = measure_with_tangent_flags(*store.kernel(), solid);
      if (!measured.measured) continue;
      drawing::projection::SceneBody sb;
      sb.id = body_id;
      sb.tangent_flags = std::move(measured.tangent_flags);
      sb.measured = std::move(measured.measured);
      built.bodies.push_back(std::move(sb));
    }
    // One measured solid is enough to stay with the exact geometry. The meshes are used only when
    // no solid could be measured, so a drawing does not mix the two.
    if (!built.bodies.empty()) return built;
  }
  // Without them the views are projected from the display meshes, and the
  // warning says so every time.
  for (std::size_t k = 0; k < import->bodies.size(); ++k) {
    const operation::MeshBytes& bytes = import->bodies[k].mesh;
    if (!bytes) continue;
    auto mesh = api::decode_kdm_buffer(*bytes);
    if (!mesh) continue;
    drawing::projection::SceneBody sb;
    // The id follows the position in the import's list, not the count of bodies kept: if the body
    // at 0 has no mesh, the next one is still "b1".
    sb.id = "b" + std::to_string(k);
    sb.measured = std::make_shared<const api::BodyMeasurement>(measure_display_mesh(mesh.value()));
    built.bodies.push_back(std::move(sb));
  }
  // Unlike a part or an assembly, an import with nothing to project is an error and not a warning.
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
  // The copy is made before the lock is released, so document, revision and result match one
  // another. The result itself is shared, not duplicated.
  return AssemblyCopy{found.value()->document, found.value()->revision, found.value()->result};
}

kernel::core::Vector3 midpoint(const kernel::meshing::BoundingBox& box) {
  return {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
}

// The file name of a bill-of-materials path (its last component, trailing
// separators ignored, invalid UTF-8 replaced); a path without one (empty, a
// root, or ending in "..") stays whole.
std::string bom_file_name(const std::string& path) {
  std::string_view rest(path);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // For "a/b/" the loop has left "a/b", the slash is at 1 and the name is "b". For "/" nothing is
  // left, the name is empty and the whole path is returned.
  const std::size_t slash = rest.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (name.empty() || name == "..") return path;
  return assembly::lossy_path_text(name);
}

}  // namespace

// Numbers the same components three times, once per structure, so a table can switch its structure
// without going back to the assembly.
drawing::BomRows drawing_bom_rows(const assembly::AssemblyDocument& document,
                                  const assembly::regen::AssemblyRegenResult& result) {
  const auto rows_of = [&](assembly::BomStructure structure) {
    const assembly::BillOfMaterials bom =
        assembly::bill_of_materials(document.components, result.components, std::nullopt, structure);
    std::vector<drawing::BomRow> rows;
    for (const assembly::BomItem& item : bom.items) {
      drawing::BomRow row;
      row.item = item.number;
      row.level = static_cast<std::uint32_t>(item.level);
      row.name = item.name;
      if (item.path) row.path = bom_file_name(*item.path);
      row.quantity = item.quantity;
      row.components = item.components;
      row.volume = item.volume;
      row.mass = item.mass;
      row.material = item.material;
      rows.push_back(std::move(row));
    }
    return rows;
  };
  drawing::BomRows rows;
  rows.top = rows_of(assembly::BomStructure::kTop);
  rows.indented = rows_of(assembly::BomStructure::kIndented);
  rows.flat = rows_of(assembly::BomStructure::kFlat);
  return rows;
}

namespace {

// Builds one scene body per source body of each visible component, placed in the assembly's
// coordinates. `bom` is filled on success only and is left untouched when the assembly is not
// found.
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
      // Regenerated components and document components are matched by position. An index beyond
      // the document's list counts as not suppressed, and a component whose source did not load is
      // left out.
      if (c.source && !(i < document.components.size() && document.components[i].suppressed)) visible.push_back(&c);
    }
  }
  kernel::meshing::BoundingBox box;
  for (const auto* c : visible) box = box.union_with(c->bounds);
  // The centre of all visible components is the point the exploded view spreads from. With nothing
  // to enclose it falls back to the origin.
  const kernel::core::Vector3 centre = box.empty() ? kernel::core::Vector3{0, 0, 0} : midpoint(box);

  std::vector<std::string> mesh_only;
  for (const auto* c : visible) {
    // A component with empty bounds takes the common centre, which makes its explode offset zero.
    const kernel::core::Vector3 own = c->bounds.empty() ? centre : midpoint(c->bounds);
    const auto& r = c->placement.rotation;
    // The nine numbers are stored row by row while from_cols wants columns, hence the stride of
    // three: the first column is r[0], r[3], r[6].
    const kernel::core::Matrix3 rotation =
        kernel::core::Matrix3::from_cols({r[0], r[3], r[6]}, {r[1], r[4], r[7]}, {r[2], r[5], r[8]});
    const kernel::core::Vector3 translation{c->placement.translation.x, c->placement.translation.y,
                                            c->placement.translation.z};
    for (const assembly::regen::SourceBody& body : c->source->bodies) {
      drawing::projection::SceneBody sb;
      sb.id = c->id + "/" + body.id;
      // The offset runs from the assembly's centre to the component's own, and all bodies of a
      // component share it so that they move as one. With the whole spanning 0 to 10 on x and the
      // component 6 to 10, the x offset is 8 - 5 = 3.
      sb.explode_offset = own - centre;
      std::shared_ptr<const api::BodyMeasurement> measured;
      if (body.solid) {
        MeasuredSolid exact = measure_with_tangent_flags(*store.kernel(), *body.solid);
        // A solid that fails to measure is left out even if the body also has a mesh. The mesh
        // path is for bodies with no solid at all.
        if (!exact.measured) continue;
        measured = std::move(exact.measured);
        sb.tangent_flags = std::move(exact.tangent_flags);
      } else {
        if (!body.mesh) continue;
        measured = std::make_shared<const api::BodyMeasurement>(measure_display_mesh(*body.mesh));
        // A component with several mesh bodies is named once in the warning.
        if (std::find(mesh_only.begin(), mesh_only.end(), c->id) == mesh_only.end()) mesh_only.push_back(c->id);
      }
      // The measurement is in the component's own coordinates and is moved by its placement here.
      // The explode offset stays apart in the scene body and is not applied to the geometry.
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
  // An assembly without a result gets empty rows, so `bom` is set for each assembly, while parts
  // and imports leave it unset.
  bom = result ? drawing_bom_rows(document, *result) : drawing::BomRows{};
  return built;
}

}  // namespace

// Returns one byte per edge number, 1 where the edge is smooth. An empty list means either that
// the listing failed or that there were no edges, so a caller must treat missing entries as
// unknown or not tangent.
std::vector<std::uint8_t> body_tangent_edge_flags(const api::Kernel& kernel, const api::ShapeHandle& body) {
  const api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr) return {};
  try {
    auto listing = ops->edge_listing(body);
    if (!listing) return {};
    std::vector<std::uint8_t> kinds;
    for (const api::ListedEdge& edge : listing.value()) {
      const std::size_t i = edge.index;
      // The list grows up to the highest index, so without this limit a single stray number would
      // demand a huge allocation.
      if (i >= (std::size_t{1} << 24)) continue;  // a number no body reaches
      // Numbers the listing skips stay 0: smooth edges 1 and 3 alone give 0, 1, 0, 1.
      if (kinds.size() <= i) kinds.resize(i + 1, 0);
      kinds[i] = edge.smooth ? 1 : 0;
    }
    return kinds;
  } catch (const std::exception&) {
    return {};
  }
}

// Rebuilds a measurement from the mesh's face and edge ranges, so mesh bodies can go through the
// same projection as exact ones. Ranges that leave their arrays, and points that are not finite,
// are skipped rather than reported, and the result may be empty.
api::BodyMeasurement measure_display_mesh(const kernel::meshing::DisplayMesh& mesh) {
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
    // Comparing with the room left avoids a sum that could wrap, and testing `first` beforehand
    // keeps the subtraction from going below zero. With 12 indices, first 9 and count 6, 6 exceeds
    // the 3 left and the face is dropped.
    if (first > mesh.indices.size() || count > mesh.indices.size() - first) continue;
    api::FaceMeasurement face;
    face.index = f < mesh.face_ids.size() ? mesh.face_ids[f] : static_cast<std::uint32_t>(f);
    // Maps mesh vertex numbers to the face's own, given in order of first use. Triangles 7, 9, 4
    // and 4, 9, 12 become 0, 1, 2 and 2, 1, 3, with four positions stored.
    std::map<std::uint32_t, std::uint32_t> local;
    const auto local_index = [&](std::uint32_t v) {
      auto [it, added] = local.emplace(v, static_cast<std::uint32_t>(face.positions.size()));
      if (added) face.positions.push_back(point(v));
      return it->second;
    };
    // Indices left over after the last whole triangle are ignored: a count of 7 gives two
    // triangles.
    for (std::size_t t = first; t + 3 <= first + count; t += 3) {
      const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      // This test must come before point(), which reads the positions unchecked. Both tests come
      // before local_index, so a rejected triangle leaves no unused vertices in the face.
      if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
      if (!finite(point(a)) || !finite(point(b)) || !finite(point(c))) continue;
      face.triangles.push_back({local_index(a), local_index(b), local_index(c)});
    }
    if (!face.triangles.empty()) body.faces.push_back(std::move(face));
  }
  const std::size_t edge_point_count = mesh.edge_points.size() / 3;
  for (std::size_t e = 0; e < mesh.edge_ranges.size(); ++e) {
    const auto [first, count] = mesh.edge_ranges[e];
    // Edge ranges count points, not coordinates, unlike the positions array they are measured
    // against the point count, which is the array size divided by three.
    if (first > edge_point_count || count > edge_point_count - first) continue;
    api::EdgeInfo edge;
    edge.index = e < mesh.edge_ids.size() ? mesh.edge_ids[e] : static_cast<std::uint32_t>(e);
    // The mesh holds only polylines, so each edge is called a general curve, even a straight one.
    edge.kind = api::EdgeKind::Curve;
    for (std::size_t i = first; i < first + count; ++i) {
      const kernel::core::Point3 p{mesh.edge_points[3 * i], mesh.edge_points[3 * i + 1], mesh.edge_points[3 * i + 2]};
      if (finite(p)) edge.samples.push_back(p);
    }
    // Dropping points that are not finite can leave fewer than two samples, which cannot form a
    // line.
    if (edge.samples.size() < 2) continue;
    edge.start = edge.samples.front();
    edge.end = edge.samples.back();
    // The length is the sum of the straight pieces: samples at (0,0,0), (3,0,0) and (3,4,0) give 3
    // + 4 = 7. On a curved edge it is therefore an approximation.
    for (std::size_t i = 1; i < edge.samples.size(); ++i) edge.length += magnitude(edge.samples[i] - edge.samples[i - 1]);
    body.edges.push_back(std::move(edge));
  }
  return body;
}

// Finds the model, compares its revision with the cached source, and builds anew only on a
// mismatch. The document, model and source locks are each taken in a separate scope, so this
// function holds none of them while it measures or projects.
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
  // A drawing cannot be the source of another drawing, so such a match is treated as a model that
  // is not open.
  if (found && std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model)) found.reset();
  if (!found) {
    std::lock_guard lock(drawing->source_lock);
    if (drawing->source) {
      // Only the warning about the closed model is returned here. The cached source still carries
      // its own warnings from when it was built.
      std::vector<std::string> warnings{std::string(kNotOpenWarning)};
      return ResolvedDrawingSource{drawing->source, std::move(warnings)};
    }
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kNotFound, "the drawing's source model is not open"),
                                        "open the part, assembly or STEP file the drawing was made from"));
  }

  // Stays 1 for an import, the value step_bodies stores.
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
    // Both must match: revision 1 of another model would otherwise pass for this one.
    if (drawing->source && drawing->source->model_id == *source_id && drawing->source->revision == revision)
      return ResolvedDrawingSource{drawing->source, drawing->source->warnings};
  }

  // A placeholder that each branch below replaces or returns past.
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
    built = step_bodies(store, *source_id, *import);
  }
  if (!built) return base::Err(std::move(built.error()));

  auto source = std::make_shared<DrawingSource>();
  source->model_id = *source_id;
  // The revision comes from the builder and not from the check above, since the model may change
  // in between. If the check saw 4 and the build read 5, the source is stored as 5 and matches the
  // next call.
  source->revision = built.value().revision;
  source->holes = std::move(built.value().holes);
  source->threads = std::move(built.value().threads);
  source->bom = std::move(bom);
  source->warnings = std::move(built.value().warnings);
  // The bodies must be in place before the scene is built, as the scene is made from this list.
  source->projection.bodies = std::move(built.value().bodies);
  // Measuring meshed every face finely, on the kernel's workers: their
  // arenas keep the freed scratch (several times the measurement) resident
  // unless asked, under the scene and the views that come next. They are
  // trimmed while the scene is made (the trim walks every arena's free
  // memory: 10-110 ms on one thread for a plate of hundreds of holes), and
  // before any view starts.
  auto base_scene =
      vantorel::kernel::fork_join(
          [&] {
            return drawing::projection::build_projection_scene(source->projection.bodies, 0.0);
          },
          [] { return base::give_back_freed_memory(base::Freed::kWorkersScratch); })
          .first;
  if (!base_scene) return base::Err(OpError::make(ErrorCode::kPanic, base_scene.error().message));
  const auto& scene = base_scene.value();
  // A scene with nothing in it has its minimum above its maximum, and then the source keeps its
  // default box.
  if (!(scene.min.x > scene.max.x)) {
    source->bbox_min = {scene.min.x, scene.min.y, scene.min.z};
    source->bbox_max = {scene.max.x, scene.max.y, scene.max.z};
  }
  // The scene is moved from here, so the bounding box had to be read through `scene` first.
  source->projection.base_scene = std::make_shared<const drawing::projection::ProjectionScene>(std::move(base_scene).value());
  std::shared_ptr<const DrawingSource> shared = std::move(source);
  {
    std::lock_guard lock(drawing->source_lock);
    // Replaces the earlier source as a whole. Callers that still hold the old one keep it alive
    // through their own pointer and never see it change. Calls that overlap may each build a
    // source, and the last one stored stays cached.
    drawing->source = shared;
  }
  return ResolvedDrawingSource{shared, shared->warnings};
}

}  // namespace vantorel::core::document
