#pragma once
// Feature recognition of open parts and imported models: the exact bodies
// of a part's latest regeneration (linked to its hole features and
// threads), the exact solids of an imported model's source file imported
// again, or, when those cannot be had, holes and planar faces fitted from
// the imported model's display meshes.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/check/recognize/report.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

using AnalysisBodies = std::vector<std::pair<std::string, kernel::api::ShapeHandle>>;

// The exact solids of an imported model, by its display records' body ids
// (the k-th solid of a name under the k-th record of that name; "b<i>" for
// one no record is left for), from the store's import cache keyed by the
// source file's content. Nothing for any other kind of model and whenever
// the file cannot be read or imported: callers fall back to what they have.
std::optional<AnalysisBodies> model_bodies_for_analysis(const ModelStore& store, const std::string& model_id);

// The same for the STEP file at `source` whose display records are
// `records` (name, body id), as an assembly's STEP component keeps them.
// Nothing where the file cannot be read or imported, or where its solids
// needed a unit scale or a placement (they are then not in the display
// records' frame).
std::optional<AnalysisBodies> step_file_bodies_for_analysis(
    const ModelStore& store, const std::filesystem::path& source,
    const std::vector<std::pair<std::string, std::string>>& records);

// Every body, or only `body_id`. No lock is held while the kernel works; a
// failed kernel query ends the call with its error, a crash with "feature
// recognition crashed: <text>".
base::Result<check::RecognitionReport, operation::OpError> recognize_features(const ModelStore& store,
                                                                             const std::string& model_id,
                                                                             const std::optional<std::string>& body_id);

}  // namespace vantorel::core::document
