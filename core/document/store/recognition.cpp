/*
 * Recognizes features such as holes and threads on the bodies of a part or an imported model.
 * recognize_features gathers exact solids, from a part's last result or by reading an import's
 * STEP source again, and hands them to exact_road. An import whose solids cannot be had falls back
 * to fitted_road, which works on its display meshes. Solids read again are first given the ids of
 * the display bodies they stand for, so both ways answer to the same body ids. Exceptions thrown
 * during recognition become errors, except kernel cancellation, which passes through to the
 * caller.
 */
#include "core/document/store/recognition.hpp"

#include <cmath>
#include <exception>
#include <map>
#include <string_view>

#include "core/check/design/report.hpp"
#include "core/check/recognize/body_features.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/store/analysis_errors.hpp"
#include "core/document/store/part_access.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kImportedExactNote =
    "imported model: exact solids of the source file; face ids are those of the imported model's display mesh and "
    "of the part convert_to_part creates from it.";
constexpr std::string_view kFittedNote =
    "imported model: fitted from the tessellation (holes and planar faces only); face ids refer to this imported "
    "model. Convert it to a part (convert_to_part) and recognize again for exact results and ids usable in features.";

// Takes an exception_ptr because the callers catch everything, including throws that do not derive
// from std::exception.
OpError crashed(const std::exception_ptr& fault) {
  return OpError::make(ErrorCode::kPanic, "feature recognition crashed: " + check::panic_message(fault));
}

OpError no_body_error(const std::string& body, const std::string& model) {
  return OpError::make(ErrorCode::kNotFound, "no body '" + body + "' in model '" + model + "'");
}

check::Point3 point_of(const regen::Coords3& c) { return {c[0], c[1], c[2]}; }
check::Vector3 vector_of(const regen::Coords3& c) { return {c[0], c[1], c[2]}; }

// Copies a cached hole of the part's result into the form that link_part_features takes.
check::PartHoleRecord hole_record(const regen::CachedHole& h) {
  check::PartHoleRecord r;
  r.feature = h.feature;
  r.body = h.body;
  r.kind = h.kind;
  r.standard = h.standard;
  r.size = h.size;
  r.fit = h.fit;
  r.origin = point_of(h.origin);
  r.axis = vector_of(h.axis);
  r.diameter = h.diameter;
  r.through = h.through;
  // Only the first element of a counterbore or counterdrill is carried over, as its diameter; a
  // hole without one leaves the field at its default.
  if (h.counterbore) r.counterbore_diameter = (*h.counterbore)[0];
  if (h.counterdrill) r.counterdrill_diameter = (*h.counterdrill)[0];
  r.callout = h.callout;
  r.wizard = h.wizard;
  return r;
}

check::RecognizedThread thread_record(const regen::CachedThread& t) {
  // The values are matched to members by position, so their order must follow the declaration of
  // RecognizedThread. Swapping two of the same type would still compile.
  return {t.feature,  t.body,         t.internal,   t.standard,        t.designation, t.thread_class,
          t.major,    t.minor,        t.pitch,      point_of(t.origin), vector_of(t.axis), t.length,
          t.modeled,  t.left_hand,    t.wall};
}

// Length of the box diagonal, for example 13 for a box of 3 by 4 by 12. A box whose min lies above
// its max in x counts as empty and gives 0.
double model_size(const kernel::meshing::BoundingBox& box) {
  if (box.min.x > box.max.x) return 0.0;
  return kernel::core::distance(box.min, box.max);
}

// The kernel's facts about one exact body, then the recognition pass, all
// under the crash guard.
base::Result<check::BodyFeatures, OpError> recognize_body(const kernel::api::KernelOperations& ops,
                                                          const kernel::api::DirectEditOperations& direct,
                                                          const std::string& body_id,
                                                          const kernel::api::ShapeHandle& solid) {
  try {
    // The first query that fails ends the work on this body with the kernel's error translated;
    // recognition runs only when all four have answered.
    auto classification = direct.face_classification(solid);
    if (!classification) return base::Err(op_error_from_kernel(classification.error()));
    auto faces = ops.face_listing(solid);
    if (!faces) return base::Err(op_error_from_kernel(faces.error()));
    auto edges = ops.edge_listing(solid);
    if (!edges) return base::Err(op_error_from_kernel(edges.error()));
    auto box = ops.bounding_box(solid);
    if (!box) return base::Err(op_error_from_kernel(box.error()));
    return check::recognize_body_features(body_id, classification.value(), faces.value(), edges.value(),
                                          model_size(box.value()));
  } catch (const kernel::Cancelled&) {
    // This handler has to stand before the catch-all, or a cancelled request would be reported as
    // a crash.
    throw;
  } catch (...) {
    return base::Err(crashed(std::current_exception()));
  }
}

// Input of exact_road, gathered beforehand so that the slow recognition runs after the part's
// state lock is released. Holes, threads and revision are filled for parts only; for an import
// they stay empty and imported is set.
struct ExactRoad {
  AnalysisBodies bodies;
  std::vector<check::PartHoleRecord> holes;
  std::vector<check::RecognizedThread> threads;
  std::optional<std::uint64_t> revision;
  bool imported = false;
};

base::Result<check::RecognitionReport, OpError> exact_road(const ModelStore& store, const std::string& model_id,
                                                           const std::optional<std::string>& body_id,
                                                           const ExactRoad& road) {
  // An unknown body id is reported before the kernel's abilities are looked at. A model without
  // bodies therefore gives a not-found error when an id is asked for, even if the kernel could not
  // have recognized anything.
  if (body_id) {
    bool known = false;
    for (const auto& [id, solid] : road.bodies) known = known || id == *body_id;
    if (!known) return base::Err(no_body_error(*body_id, model_id));
  }
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) return base::Err(no_modeling_error(*store.kernel()));
  const kernel::api::DirectEditOperations* direct = ops->direct_edit();
  if (direct == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported, "this geometry kernel cannot classify faces"));

  check::RecognitionReport report;
  report.model_id = model_id;
  report.revision = road.revision;
  report.exact = true;
  for (const auto& [id, solid] : road.bodies) {
    if (body_id && id != *body_id) continue;
    // A mesh-only body is noted and skipped rather than failing the report, so asking for just
    // that body succeeds with no bodies and one note. An error from recognize_body, in contrast,
    // discards what the other bodies gave.
    if (auto reason = ops->mesh_only_reason(solid)) {
      report.notes.push_back("body " + id + " is mesh-only (could not be converted to an exact solid: " + *reason +
                             "); it has no exact faces to recognize");
      continue;
    }
    auto features = recognize_body(*ops, *direct, id, solid);
    if (!features) return base::Err(std::move(features.error()));
    // Every body is offered the holes and threads of the whole part, not just its own; the records
    // carry the body they belong to.
    check::link_part_features(features.value(), road.holes, road.threads);
    report.bodies.push_back(std::move(features.value()));
  }
  // Put in front so that it precedes the mesh-only notes collected in the loop.
  if (road.imported) report.notes.insert(report.notes.begin(), std::string(kImportedExactNote));
  return report;
}

base::Result<check::RecognitionReport, OpError> fitted_road(const OpenImport& import, const std::string& model_id,
                                                            const std::optional<std::string>& body_id) {
  // The pointers refer to elements of import.bodies, so that vector must not change while this
  // function runs.
  std::vector<std::pair<const ImportedBody*, kernel::meshing::DisplayMesh>> meshes;
  static const std::vector<std::uint8_t> kNoBytes;
  // All meshes are decoded before body_id is considered, so one that cannot be decoded fails the
  // request even if another body was asked for.
  for (const ImportedBody& b : import.bodies) {
    auto mesh = kernel::api::decode_kdm_buffer(b.mesh ? *b.mesh : kNoBytes);
    if (!mesh) return base::Err(OpError::make(ErrorCode::kInternal, "mesh: " + kernel::api::to_string(mesh.error())));
    meshes.emplace_back(&b, std::move(mesh.value()));
  }
  if (body_id) {
    bool known = false;
    for (const ImportedBody& b : import.bodies) known = known || b.id == *body_id;
    if (!known) return base::Err(no_body_error(*body_id, model_id));
  }
  check::RecognitionReport report;
  report.model_id = model_id;
  report.exact = false;
  for (auto& [body, mesh] : meshes) {
    if (body_id && body->id != *body_id) continue;
    // Fewer than three indices do not make one triangle, so there is nothing to fit; the body is
    // left out without a note.
    if (mesh.indices.size() < 3) continue;
    try {
      check::CheckBody source;
      source.body_id = body->id;
      source.name = body->name;
      source.mesh_path = "mesh/" + model_id + "/" + body->id;
      // Each entry is visited once, so its mesh can be moved out instead of copied.
      source.mesh = std::move(mesh);
      report.bodies.push_back(check::fitted_body_features(check::build_check_model(source)));
    } catch (const kernel::Cancelled&) {
      throw;
    } catch (...) {
      return base::Err(crashed(std::current_exception()));
    }
  }
  report.notes.emplace_back(kFittedNote);
  return report;
}

// The exact solids of the STEP file at `source` under the ids of the
// display records (name, body id) they stand for: the k-th solid of a name
// is the k-th record of that name, as the file lists both ("b<i>" where no
// record is left for it). A file of copies names them all alike, and
// pairing by the name alone gave the first record every copy. `any_frame`
// lets through solids that needed a unit scale or a placement.
std::optional<AnalysisBodies> step_bodies(
    const ModelStore& store, const std::filesystem::path& source,
    const std::vector<std::pair<std::string, std::string>>& records, bool any_frame,
    std::string_view expected_key = {}) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  // exact_road would answer an error without these operations. Returning nothing here instead lets
  // an import fall back to its meshes.
  if (ops == nullptr || ops->direct_edit() == nullptr) return std::nullopt;
  auto bytes = read_file_capped(source);
  if (!bytes) return std::nullopt;
  // A file written again since it was imported holds another model than
  // the one shown: its solids do not stand for the display records.
  const std::string key = regen::step_content_key(bytes.value());
  // An empty expected_key turns the comparison off and accepts the file as it is now.
  if (!expected_key.empty() && key != expected_key) return std::nullopt;
  const regen::ImportedModel model = cached_step_import(store, bytes.value(), key);
  if (!model || (model->transformed && !any_frame)) return std::nullopt;
  AnalysisBodies out;
  // The keys are views of the names inside model, which stays alive until the function returns.
  std::map<std::string_view, std::size_t> earlier;  // solids met so far by name
  for (std::size_t i = 0; i < model->bodies.size(); ++i) {
    const kernel::api::ImportedBody& body = model->bodies[i];
    std::string id = "b" + std::to_string(i);
    // Number of records of this name to pass over. With solids bolt, nut, bolt and records (bolt,
    // p), (nut, q), (bolt, r), the third solid gets 1, passes p and takes r. A further bolt at
    // index 3 would find no record left and keep the id b3.
    std::size_t skip = earlier[body.name]++;
    // The name must be compared first: skip may count down only on records of the same name.
    for (const auto& [name, body_id] : records)
      if (name == body.name && skip-- == 0) {
        id = body_id;
        break;
      }
    out.emplace_back(std::move(id), body.shape);
  }
  return out;
}

}  // namespace

// Gives nothing for an unknown id, for a model that is not an import, and for an import whose
// solids step_bodies cannot supply. Callers that need to tell these apart must look the model up
// themselves, as recognize_features does.
std::optional<AnalysisBodies> model_bodies_for_analysis(const ModelStore& store,
                                                        const std::string& model_id) {
  const std::optional<OpenModel> found = store.find_model(model_id);
  if (!found) return std::nullopt;
  const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model);
  if (import == nullptr) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> records;  // (name, body id)
  for (const ImportedBody& b : (*import)->bodies) records.emplace_back(b.name, b.id);
  // Scaled or placed solids are accepted here, and the stored key makes sure the file still holds
  // what was imported.
  return step_bodies(store, (*import)->source, records, true, (*import)->source_key);
}

std::optional<AnalysisBodies> step_file_bodies_for_analysis(
    const ModelStore& store, const std::filesystem::path& source,
    const std::vector<std::pair<std::string, std::string>>& records) {
  // Without a key the current content of the file is taken, and a model whose solids were
  // transformed is refused.
  return step_bodies(store, source, records, false);
}

base::Result<check::RecognitionReport, OpError> recognize_features(const ModelStore& store, const std::string& model_id,
                                                                  const std::optional<std::string>& body_id) {
  // For a part this returns before any file is read, since only imports have a source to read
  // again.
  std::optional<AnalysisBodies> exact_bodies = model_bodies_for_analysis(store, model_id);
  const std::optional<OpenModel> found = store.find_model(model_id);
  if (!found) return base::Err(no_model_error(model_id));
  ExactRoad road;
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
    // Bodies, holes, threads and revision are read under one lock so that they describe the same
    // state; the lock ends with this branch, before recognition starts.
    std::shared_lock lock((*part)->state_lock());
    const PartState& s = (*part)->state();
    // A part without a result contributes no bodies, which by itself is not an error: without a
    // body_id the report simply lists none.
    if (s.result) {
      for (const regen::CachedHole& h : s.result->holes) road.holes.push_back(hole_record(h));
      for (const regen::CachedThread& t : s.result->threads) road.threads.push_back(thread_record(t));
      for (const operation::DisplayBody& b : s.result->bodies) road.bodies.emplace_back(b.id, b.solid);
    }
    road.revision = s.revision;
  } else if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model)) {
    // No exact solids could be had, so the display meshes are the only geometry left to work from.
    if (!exact_bodies) return fitted_road(**import, model_id, body_id);
    road.bodies = std::move(*exact_bodies);
    road.imported = true;
  } else {
    return base::Err(OpError::make(
        ErrorCode::kBadRequest, "recognize_features works on parts and imported models; '" + model_id + "' is neither"));
  }
  return exact_road(store, model_id, body_id, road);
}

}  // namespace vantorel::core::document
