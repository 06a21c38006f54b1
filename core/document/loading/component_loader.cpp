/*
 * Turns a component's source into a loaded source held in the store's cache. load_component_source
 * resolves the source to a key, answers from the cache on a hit, and otherwise takes one of four
 * roads: part file, embedded part, STEP import or sub-assembly. The road hands back bodies and
 * messages; the common tail adds id, key, label and load time, builds the source and inserts it.
 * The sub-assembly road calls regenerate_assembly_guarded, whose loader leads back here, so
 * nesting is recursion with one OpeningBudget handed down. Checks queued for geometry taken from a
 * part's cache are handed on or dropped as regenerate_assembly_guarded ends.
 */
#include "core/document/loading/component_loader.hpp"

#include <chrono>
#include <cmath>

#include "core/assembly/checks/assembly_validation.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/loading/crash_text.hpp"
#include "core/document/loading/component_verify.hpp"
#include "core/document/loading/part_component.hpp"
#include "core/document/loading/source_resolution.hpp"
#include "core/operation/profile.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using assembly::ComponentSourceKind;
using assembly::regen::LoadedSourceParts;
using assembly::regen::LoadOutcome;
using assembly::regen::SourceBody;
using assembly::regen::SourceHandle;
using base::Err;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A point with a NaN or infinite coordinate is skipped whole, so one bad vertex cannot stretch the
// box to infinity.
void extend(kernel::meshing::BoundingBox& box, float x, float y, float z) {
  const double p[3] = {x, y, z};
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
  box.min = {std::min(box.min.x, p[0]), std::min(box.min.y, p[1]), std::min(box.min.z, p[2])};
  box.max = {std::max(box.max.x, p[0]), std::max(box.max.y, p[1]), std::max(box.max.z, p[2])};
}

// Vertex positions, then edge points; +inf/−inf when there are none.
kernel::meshing::BoundingBox mesh_bounds(const kernel::meshing::DisplayMesh& mesh) {
  kernel::meshing::BoundingBox box;
  // Writing the bound as i + 2 < size avoids the unsigned wrap of size - 2 on an empty mesh and
  // leaves out an incomplete last triple: 7 floats give the points at 0 and 3.
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    extend(box, mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]);
  for (std::size_t i = 0; i + 2 < mesh.edge_points.size(); i += 3)
    extend(box, mesh.edge_points[i], mesh.edge_points[i + 1], mesh.edge_points[i + 2]);
  return box;
}

base::Result<operation::MeshBytes, std::string> encoded(const kernel::meshing::DisplayMesh& mesh) {
  auto bytes = kernel::api::encode_kdm_buffer(mesh);
  if (!bytes) return Err(std::move(bytes).error());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
}

// "/x/bracket.step" gives "bracket"; a path ending in a separator has no file name and gives
// "STEP".
std::string step_name(const fs::path& path) {
  if (!path.has_filename()) return "STEP";
  const std::string stem = path.stem().string();
  return stem.empty() ? "STEP" : stem;
}

// What a road gives before the source is built.
struct RoadOutcome {
  LoadedSourceParts parts;
  std::optional<assembly::regen::BackgroundCheckJob> check;
};

// Loads a part from its own file. Read, parse and regeneration failures come back as errors;
// messages about a part that did load travel with its bodies instead.
base::Result<RoadOutcome, std::string> part_file_road(const ComponentLoadContext& context,
                                                      const fs::path& path) {
  const std::string text = path.string();
  auto bytes = read_file_capped(path);
  if (!bytes) return Err("cannot read " + text + ": " + bytes.error());
  auto file = parse_part_file(*bytes);
  if (!file) return Err(text + " is not a valid Vantorel part: " + file.error());
  assembly::regen::ComponentLoading& loading = context.store.component_loading();
  std::optional<GeometryCacheBlob> cache;
  // When geometry caches are not allowed, the blob in the file is ignored and load_part_component
  // gets none.
  if (loading.geometry_caches_allowed.load()) cache = std::move(file->geometry_cache);
  const std::optional<fs::path> part_path = path;
  regen::PartFiles files =
      make_part_files(part_path, std::move(file->embedded), context.store.imports());
  auto loaded = operation::profile_time(
      [&] { return "assembly: regenerate " + text; },
      [&] { return load_part_component(context.store, std::move(file->document), files, cache); });
  if (!loaded) return Err(std::move(loaded).error());
  ComponentBodies made = component_bodies_and_messages(*loaded->result);
  RoadOutcome out;
  // The name is copied here because the document may be moved into the check job further down.
  out.parts.name = loaded->document.name;
  out.parts.bodies = std::move(made.bodies);
  out.parts.messages = std::move(made.messages);
  out.parts.source_path = path;
  out.parts.kind = ComponentSourceKind::kPart;
  // Geometry taken from the cache still has to be compared with a regeneration, so the job keeps
  // the document, files and result for that. Its source stays null until load_component_source has
  // a cache entry to put there.
  if (loaded->from_cache) {
    out.check = assembly::regen::BackgroundCheckJob{std::move(loaded->document), std::move(files),
                                                    loaded->result, nullptr};
  }
  return out;
}

// Same steps as part_file_road, but with no path and no geometry cache to offer, so no check job
// is made and source_path is left unset.
base::Result<RoadOutcome, std::string> embedded_part_road(const ComponentLoadContext& context,
                                                          part::PartDocument document) {
  regen::PartFiles files = make_part_files(std::nullopt, {}, context.store.imports());
  files.folder.reset();
  auto loaded = load_part_component(context.store, std::move(document), files, std::nullopt);
  if (!loaded) return Err(std::move(loaded).error());
  ComponentBodies made = component_bodies_and_messages(*loaded->result);
  RoadOutcome out;
  out.parts.name = loaded->document.name;
  out.parts.bodies = std::move(made.bodies);
  out.parts.messages = std::move(made.messages);
  out.parts.kind = ComponentSourceKind::kPart;
  return out;
}

base::Result<RoadOutcome, std::string> step_road(const ComponentLoadContext& context,
                                                 const fs::path& path) {
  auto bytes = read_file_capped(path);
  if (!bytes) return Err("cannot read " + path.string() + ": " + bytes.error());
  std::optional<kernel::api::KernelResult<kernel::api::ModelImport>> imported;
  try {
    // The optional lets the result be assigned inside the try block and read after it.
    imported = context.store.kernel()->import_model_file(*bytes, kImportMeshTolerance);
  } catch (const kernel::Cancelled&) {
    return Err(std::string("cancelled"));
  } catch (...) {
    return Err("kernel crashed while importing: " + crash_text(std::current_exception()));
  }
  // The first star opens the optional, and the test is on the kernel's own result inside it.
  if (!*imported) return Err(imported->error().message);
  kernel::api::ModelImport& model = imported->value();
  RoadOutcome out;
  out.parts.name = step_name(path);
  out.parts.messages = kernel::api::import_report_warnings(model.issues);
  for (std::size_t i = 0; i < model.bodies.size(); ++i) {
    kernel::api::ImportedDisplayBody& b = model.bodies[i];
    // Ids follow the position in the file: if the second of three bodies is left out, the others
    // are b0 and b2.
    const std::string id = "b" + std::to_string(i);
    // A body whose mesh is broken is left out, but says so; its number
    // stays used so that later bodies keep their ids.
    if (auto defect = kernel::api::validate_display_mesh(b.mesh)) {
      out.parts.messages.push_back("body " + id + " left out: " + *defect);
      continue;
    }
    auto kdm = encoded(b.mesh);
    if (!kdm) {
      out.parts.messages.push_back("body " + id + " left out: " + kdm.error());
      continue;
    }
    SourceBody body;
    body.id = id;
    body.name = b.name;
    body.volume = b.volume;
    body.kdm = std::move(kdm).value();
    // Bounds and counts are read from the mesh before it is moved into the shared pointer below;
    // after the move its arrays could be empty.
    body.bounds = mesh_bounds(b.mesh);
    body.triangle_count = b.mesh.indices.size() / 3;
    body.face_count = b.mesh.face_ids.size();
    body.edge_count = b.mesh.edge_ids.size();
    body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>(std::move(b.mesh));
    out.parts.bodies.push_back(std::move(body));
  }
  out.parts.source_path = path;
  out.parts.kind = ComponentSourceKind::kStep;
  return out;
}

// Estimates the size of the mesh arrays, counting a range as two 32-bit numbers. One triangle with
// 9 position and 9 normal floats, 3 indices, 1 face id and 1 face range comes to 18 * 4 + 6 * 4 =
// 96 bytes.
std::uint64_t mesh_bytes(const kernel::meshing::DisplayMesh& m) {
  return sizeof(float) * (m.positions.size() + m.normals.size() + m.edge_points.size()) +
         sizeof(std::uint32_t) * (m.indices.size() + m.face_ids.size() + m.edge_ids.size() +
                                  2 * (m.face_ranges.size() + m.edge_ranges.size()));
}

// Regenerates the nested assembly first, then flattens its loaded components into one list of
// placed bodies. Deeper levels therefore charge the opening before this level does.
base::Result<RoadOutcome, std::string> sub_assembly_road(const ComponentLoadContext& context,
                                                         const SubAssembly& sub) {
  const std::string text = sub.path.string();
  assembly::AssemblyDocument document = sub.document;
  if (auto valid = assembly::checks::validate_assembly_document(document); !valid)
    return Err(text + ": " + valid.error());
  // Sources inside the nested file resolve against that file's folder, not the folder of the
  // assembly that uses it.
  const std::optional<fs::path> sub_base =
      sub.path.has_parent_path() ? std::optional<fs::path>(sub.path.parent_path()) : std::nullopt;
  // A load without an opening makes its own here, so the levels below it still count against one
  // shared total.
  const std::shared_ptr<OpeningBudget> opening =
      context.opening ? context.opening : std::make_shared<OpeningBudget>();
  auto result = regenerate_assembly_guarded(context.store, document, sub_base, std::nullopt,
                                            context.flatten_triangle_budget, opening);
  if (!result) return Err(text + ": " + result.error());

  RoadOutcome out;
  const std::string& name = document.name;
  // A failed component or mate does not fail the sub-assembly; it becomes a message prefixed with
  // the assembly's name, and flattening goes on with the components that loaded.
  for (const auto& c : result->components)
    if (c.state == assembly::refs::ComponentLoadState::kError)
      out.parts.messages.push_back(name + ": component " + c.id + ": " +
                                   c.message.value_or("error"));
  for (const auto& m : result->mates)
    if (m.status == assembly::refs::MateStatus::kConflicting ||
        m.status == assembly::refs::MateStatus::kError)
      out.parts.messages.push_back(name + ": mate " + m.id + ": " + m.message.value_or("error"));

  // Count what flattening may place before sharing anything: the bodies
  // are shared, and their placed meshes, buffers and solids are made only
  // when a consumer needs them, but every one of them may be.
  std::uint64_t triangles = 0;
  std::uint64_t bodies = 0;
  std::uint64_t bytes = 0;
  for (const auto& c : result->components) {
    // This filter must stay the same as the one in the sharing loop below, or the amount charged
    // would differ from what is shared.
    if (c.state != assembly::refs::ComponentLoadState::kOk || !c.source) continue;
    for (const SourceBody& shared : c.source->bodies) {
      // Sizes come from the body that owns the geometry, as the placed mesh of a shared body may
      // not have been made yet. Repeated instances count again: a 1,000-triangle part placed five
      // times adds 5,000.
      const SourceBody& b = assembly::regen::geometry_origin(shared);
      triangles += b.mesh->indices.size() / 3;
      ++bodies;
      bytes += mesh_bytes(*b.mesh) + (b.kdm ? b.kdm->size() : 0);
    }
  }
  // This limit is for one sub-assembly alone and is tested before the charge, so a refusal here
  // takes nothing from the opening. Exactly the budget still passes.
  if (triangles > context.flatten_triangle_budget) {
    return Err("sub-assembly '" + name + "' has " + std::to_string(triangles) +
               " triangles, more than the " + std::to_string(context.flatten_triangle_budget) +
               " a sub-assembly may hold");
  }
  // Charges add up over levels: if an inner assembly of 10 bodies is loaded once and placed twice
  // in an outer one, the inner load charges 10 and the outer 20, 30 in total.
  if (std::optional<std::string> over = opening->charge(bodies, triangles, bytes)) {
    const std::string text = "sub-assembly '" + name + "': " + *over;
    // Noted before returning, so that an enclosing sub-assembly left empty by this refusal can
    // find the sentence.
    opening->note_refusal(text);
    return Err(text);
  }

  const std::shared_ptr<const kernel::api::Kernel>& kernel = context.store.kernel();
  for (const auto& c : result->components) {
    if (c.state != assembly::refs::ComponentLoadState::kOk || !c.source) continue;
    for (std::size_t i = 0; i < c.source->bodies.size(); ++i) {
      // The component id is put in front to keep body ids apart between instances: body b0 of
      // component c2 becomes c2.b0, and one more level adds another prefix.
      auto body = assembly::regen::share_placed_body(c.source, i, c.placement, kernel,
                                                     c.id + "." + c.source->bodies[i].id);
      if (!body) return Err(std::move(body).error());
      out.parts.bodies.push_back(std::move(body).value());
    }
    // Besides the flattened bodies, the nested source and its placement are kept per component.
    out.parts.members.push_back({c.id, c.name, c.source, c.placement});
  }
  if (out.parts.bodies.empty()) {
    // Members refused by the opening's bound: the bound is the reason.
    if (const std::optional<std::string> refusal = opening->first_refusal()) {
      // The sentence is searched for inside the message, since a message may wrap it in other
      // text. The opening is shared, so its first refusal may belong to another branch; without a
      // match here, the plain "no bodies" answer is given.
      for (const auto& c : result->components)
        if (c.message && c.message->find(*refusal) != std::string::npos) return Err(*refusal);
    }
    return Err("sub-assembly '" + name + "' has no bodies");
  }
  out.parts.name = name;
  out.parts.source_path = sub.path;
  out.parts.kind = ComponentSourceKind::kAssembly;
  return out;
}

}  // namespace

// Adds first and tests afterwards: fetch_add returns the old value, so adding the amount again
// gives the total including this charge. With 19,990 bodies taken and a limit of 20,000, a charge
// of 20 reaches 20,010, is refused and is given back; a charge of 10 lands on the limit and
// passes.
std::optional<std::string> OpeningBudget::charge(std::uint64_t bodies, std::uint64_t triangles,
                                                 std::uint64_t bytes) {
  const std::uint64_t b = bodies_.fetch_add(bodies) + bodies;
  const std::uint64_t t = triangles_.fetch_add(triangles) + triangles;
  const std::uint64_t m = bytes_.fetch_add(bytes) + bytes;
  // Gives back all three amounts whichever limit was passed, since all three were added before the
  // first test.
  const auto refuse = [&](std::uint64_t count, std::uint64_t limit, const char* what) {
    bodies_.fetch_sub(bodies);
    triangles_.fetch_sub(triangles);
    bytes_.fetch_sub(bytes);
    return "opening the assembly would copy " + std::to_string(count) + " " + what +
           " into sub-assemblies, more than the " + std::to_string(limit) + " one opening may hold";
  };
  if (b > limits_.bodies) return refuse(b, limits_.bodies, "bodies");
  if (t > limits_.triangles) return refuse(t, limits_.triangles, "triangles");
  if (m > limits_.bytes) return refuse(m, limits_.bytes, "bytes of meshes");
  return std::nullopt;
}

// Later refusals are ignored, so the text stays the same once set, even when loaders on several
// threads report one.
void OpeningBudget::note_refusal(const std::string& text) {
  const std::lock_guard<std::mutex> lock(refusal_mutex_);
  if (!refusal_) refusal_ = text;
}

std::optional<std::string> OpeningBudget::first_refusal() const {
  const std::lock_guard<std::mutex> lock(refusal_mutex_);
  return refusal_;
}

// Answers one component. An error from resolving, from a road or from building returns before the
// insertion, which is what keeps failed loads out of the cache.
LoadOutcome load_component_source(const ComponentLoadContext& context,
                                  const assembly::ComponentSource& source) {
  std::vector<fs::path> ancestors;
  auto resolved = resolve_component_source(source, context.base, ancestors,
                                           context.opening ? &context.opening->resolutions() : nullptr);
  if (!resolved) return Err(std::move(resolved).error().message);
  assembly::regen::ComponentLoading& loading = context.store.component_loading();
  // A hit returns before a model id is requested or the load timer starts.
  if (SourceHandle hit = loading.cache.lookup(resolved->key)) return hit;
  std::string id = loading.cache.next_model_id();
  const auto start = Clock::now();

  // A placeholder that one of the branches below overwrites.
  base::Result<RoadOutcome, std::string> road = Err(std::string());
  if (const auto* part_path = std::get_if<PartPath>(&resolved->loadable)) {
    road = part_file_road(context, part_path->path);
  } else if (auto* embedded = std::get_if<EmbeddedPart>(&resolved->loadable)) {
    road = embedded_part_road(context, std::move(embedded->document));
  } else if (const auto* step = std::get_if<StepPath>(&resolved->loadable)) {
    road = step_road(context, step->path);
  } else {
    // The last alternative is taken unconditionally: std::get throws if the variant holds another
    // type, so a new kind of loadable needs its own branch above.
    road = sub_assembly_road(context, std::get<SubAssembly>(resolved->loadable));
  }
  if (!road) return Err(std::move(road).error());

  road->parts.id = std::move(id);
  road->parts.key = resolved->key;
  road->parts.label = resolved->label;
  road->parts.load_ms = ms_since(start);
  auto built = assembly::regen::build_loaded_source(std::move(road->parts));
  if (!built) return built;
  // The insertion may return an entry another thread stored first under the same key; that one is
  // handed out and the source built here is dropped.
  SourceHandle entry = loading.cache.insert(*built);
  // A check is queued only by the load whose source became the entry, so a losing thread does not
  // queue one for a source nobody will get from the cache.
  if (road->check && entry == *built) {
    road->check->source = entry;
    loading.queue_check(std::move(*road->check));
  }
  return entry;
}

// The context is copied into the lambda, but its store member is a reference, so the store must
// outlive the loader. The copied pointer keeps the opening alive.
assembly::regen::ComponentLoader component_loader(ComponentLoadContext context) {
  return [context](const assembly::ComponentSource& source) {
    return load_component_source(context, source);
  };
}

// Runs for the top-level assembly and again for each sub-assembly that is loaded. Exceptions from
// the regeneration are turned into errors here, so a nested crash reaches the level above as an
// ordinary load error.
base::Result<assembly::regen::AssemblyRegenResult, std::string> regenerate_assembly_guarded(
    ModelStore& store, const assembly::AssemblyDocument& document,
    const std::optional<fs::path>& folder, const std::optional<assembly::regen::AssemblyDrag>& drag,
    std::uint64_t flatten_triangle_budget, std::shared_ptr<OpeningBudget> opening,
    const assembly::regen::AssemblyRegenResult* last) {
  if (!opening) opening = std::make_shared<OpeningBudget>();
  std::optional<base::Result<assembly::regen::AssemblyRegenResult, std::string>> result;
  try {
    result = assembly::regen::regenerate_assembly(
        *store.kernel(), document,
        component_loader({store, folder, flatten_triangle_budget, std::move(opening)}), drag, last);
  } catch (const kernel::Cancelled&) {
    result =
        Err(std::string("the operation was cancelled before it committed; nothing was changed"));
  } catch (...) {
    result = Err("assembly regeneration crashed: " + crash_text(std::current_exception()));
  }
  // Reached after success, cancellation and crash alike, so checks queued before a failure are
  // dealt with too.
  assembly::regen::ComponentLoading& loading = store.component_loading();
  // Checks wait for the verifier, which needs a shared hold of the store to
  // outlive this call; without one (or without caches) they are dropped.
  const std::shared_ptr<ModelStore> owner = store.weak_from_this().lock();
  bool verifying = false;
  if (owner && loading.geometry_caches_allowed.load() && loading.has_checks())
    verifying = start_component_verifier(owner);
  // A verifier that is already running keeps the queue, even if this call started none.
  if (!verifying && !loading.verifier_running.load()) {
    for (assembly::regen::BackgroundCheckJob& job : loading.take_checks()) {
      // Removing the entry makes the next lookup miss and load again; the stale flag reaches those
      // who already hold the source.
      loading.cache.remove_entry(job.source);
      job.source->stale.store(true);
    }
  }
  return std::move(*result);
}

}  // namespace vantorel::core::document
