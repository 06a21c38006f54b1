#pragma once
// The summaries of open models as the interface lists them: one record per
// model, built on demand from the state the model holds at that moment
// (never starting a regeneration or a projection).
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::document {

// The summary of one entry, taking the model's own read lock inside.
regen::ModelInfo model_summary(const OpenModel& model);

// A drawing's summary: its document's name, file, revision, dirty flag and
// source model; no bodies, and a zero box (its source is not measured
// here).
regen::ModelInfo describe_drawing(const OpenDrawing& drawing);

// The summary of the model under this id, or "no open model with id
// '<id>'" (not_found).
base::Result<regen::ModelInfo, operation::OpError> describe_model(const ModelStore& store,
                                                                  const std::string& id);

// Every open model's summary in store order, as one consistent picture
// (the store's list is held for reading throughout).
std::vector<regen::ModelInfo> summarize_open_models(const ModelStore& store);

}  // namespace vantorel::core::document
