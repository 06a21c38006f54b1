/*
 * Gathers the bodies of an open part or imported model into plain inputs for the design check and
 * the surface analysis, then runs them on the store's kernel. Each entry looks the model up and
 * refuses missing models, drawings and assemblies before touching any body. The two surface
 * entries share one gathering step, while the design check builds its own richer list with names,
 * mesh paths and holes. For parts, the state lock covers only the reading of the result handle and
 * revision, not the analysis.
 */
#include "core/document/store/model_checks.hpp"

#include "core/check/findings/params.hpp"
#include "core/document/store/recognition.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

// The model's kind errors, worded for the entry that asks ("check" or
// "analyse"); none for parts and imported models.
struct KindWords {
  std::string_view drawing;     // "model '<id>' is a drawing; <drawing>"
  std::string_view assembly;    // the unsupported sentence
  std::string_view hint;
};

constexpr KindWords kCheckWords{"check its source part instead",
                                "the design check works on parts and imported models, not assemblies",
                                "open the component part and check it, or use check_interference for the assembly"};
constexpr KindWords kAnalysisWords{"analyse its source part instead",
                                   "surface analysis works on parts and imported models, not assemblies",
                                   "open the component part and analyse it"};

// Callers must run this before reading the model: an empty return means that `found` holds a value
// and that it is neither a drawing nor an assembly. The later std::get for an import relies on
// that.
std::optional<OpError> kind_error(const std::optional<OpenModel>& found, const std::string& id,
                                  const KindWords& words) {
  if (!found) return OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'");
  if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model))
    return OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is a drawing; " + std::string(words.drawing));
  if (std::holds_alternative<std::shared_ptr<OpenAssembly>>(found->model))
    return OpError::with_hint(OpError::make(ErrorCode::kUnsupported, std::string(words.assembly)),
                              std::string(words.hint));
  return std::nullopt;
}

// The bodies of a part's current result or of an imported model, copied
// under the model's lock; the analysis then runs without one.
base::Result<check::AnalysisSource, OpError> analysis_source(const ModelStore& store, const std::string& model_id) {
  const auto found = store.find_model(model_id);
  if (auto bad = kind_error(found, model_id, kAnalysisWords)) return base::Err(*bad);
  check::AnalysisSource source;
  source.model_id = model_id;
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
    ResultHandle result;
    {
      std::shared_lock lock((*part)->state_lock());
      // Result and revision are read under one lock so that they belong together; a rebuild
      // between two separate locks could pair old bodies with a new number. Meshes are copied
      // after the lock is released.
      result = (*part)->state().result;
      source.revision = (*part)->state().revision;
    }
    // A part without a result yields a source with no bodies, not an error. A body without a mesh
    // is kept, with an empty buffer.
    if (result)
      for (const operation::DisplayBody& b : result->bodies)
        source.bodies.push_back({b.id, b.mesh ? *b.mesh : std::vector<std::uint8_t>{}, b.solid});
  } else {
    const auto& import = std::get<std::shared_ptr<OpenImport>>(found->model);
    source.imported = true;
    // Imported bodies carry no solid of their own here; what the store offers for analysis is
    // attached once for the whole model, below.
    for (const ImportedBody& b : import->bodies)
      source.bodies.push_back({b.id, b.mesh ? *b.mesh : std::vector<std::uint8_t>{}, std::nullopt});
    source.imported_exact = model_bodies_for_analysis(store, model_id);
  }
  return source;
}

check::FeatureHole feature_hole(const regen::CachedHole& h) {
  check::FeatureHole f;
  f.feature = h.feature;
  f.kind = h.kind;
  f.size = h.size;
  f.fit = h.fit;
  f.origin = {h.origin[0], h.origin[1], h.origin[2]};
  f.axis = {h.axis[0], h.axis[1], h.axis[2]};
  f.diameter = h.diameter;
  f.through = h.through;
  // Only the first element of the counterbore and counterdrill values is carried over, as the
  // diameter. Holes without them leave the field unset.
  if (h.counterbore) f.counterbore_diameter = (*h.counterbore)[0];
  if (h.counterdrill) f.counterdrill_diameter = (*h.counterdrill)[0];
  f.wizard = h.wizard;
  return f;
}

}  // namespace

base::Result<check::CheckReport, OpError> check_design(const ModelStore& store, const std::string& model_id,
                                                       const check::CheckRequest& request) {
  // Parameters are validated first, so a bad request is reported even when the model id is unknown
  // too. The resolved values are dropped and the request is passed on as it came.
  if (auto resolved = check::resolve_check_params(request); !resolved)
    return base::Err(OpError::make(ErrorCode::kBadRequest, resolved.error()));
  const auto found = store.find_model(model_id);
  if (auto bad = kind_error(found, model_id, kCheckWords)) return base::Err(*bad);
  check::CheckedModel model;
  model.model_id = model_id;
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
    ResultHandle result;
    {
      std::shared_lock lock((*part)->state_lock());
      result = (*part)->state().result;
      model.revision = (*part)->state().revision;
    }
    for (const operation::DisplayBody& b : result->bodies) {
      check::CandidateBody c;
      c.volume = b.volume;
      c.body_id = b.id;
      c.name = b.name;
      // The path contains the revision, so this depends on the revision having been set under the
      // lock above.
      c.mesh_path = check::part_mesh_path(model_id, *model.revision, b.id);
      if (b.mesh) c.mesh_buffer = *b.mesh;
      c.solid = b.solid;
      // Holes are stored per result, not per body, so each body picks out its own by id and keeps
      // their order.
      for (const regen::CachedHole& h : result->holes)
        if (h.body == b.id) c.feature_holes.push_back(feature_hole(h));
      model.bodies.push_back(std::move(c));
    }
  } else {
    const auto& import = std::get<std::shared_ptr<OpenImport>>(found->model);
    for (const ImportedBody& b : import->bodies) {
      // Imports supply only id, name, path and mesh; volume, solid and feature holes stay at their
      // defaults, and the path has no revision.
      check::CandidateBody c;
      c.body_id = b.id;
      c.name = b.name;
      c.mesh_path = "mesh/" + model_id + "/" + b.id;
      if (b.mesh) c.mesh_buffer = *b.mesh;
      model.bodies.push_back(std::move(c));
    }
  }
  // Adapts the store's lookup to the check's callback type, reducing the error to its message
  // text. It captures the store by reference, so it must not outlive this call.
  const check::MeasuredBody measured =
      [&](const kernel::api::ShapeHandle& solid) -> base::Result<std::shared_ptr<const kernel::api::BodyMeasurement>, std::string> {
    auto m = store.measured_body(solid);
    if (!m) return base::Err(m.error().message);
    return m.value();
  };
  return check::check_design_bodies(*store.kernel(), model, request, measured);
}

base::Result<check::SurfaceAnalysisReport, OpError> analyze_surfaces(const ModelStore& store, const std::string& model_id,
                                                                    const check::AnalyzeOptions& options) {
  // A refusal from the gathering step is returned unchanged, so drawings and assemblies get the
  // analysis wording, not the design check's.
  auto source = analysis_source(store, model_id);
  if (!source) return base::Err(std::move(source).error());
  return check::analyze_surfaces(*store.kernel(), *source, options);
}

base::Result<check::SurfaceAnalysisContext, OpError> surface_analysis_context(
    const ModelStore& store, const std::string& model_id, const std::optional<std::vector<std::string>>& filter) {
  // Uses the same gathering as the full analysis and copies every body; the filter is applied only
  // by the call below.
  auto source = analysis_source(store, model_id);
  if (!source) return base::Err(std::move(source).error());
  return check::surface_analysis_context(*store.kernel(), *source, filter);
}

}  // namespace vantorel::core::document
