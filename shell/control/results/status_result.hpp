#pragma once
// The status answer: the program, the page's readiness, the open models
// with their autosave state, and the recovery snapshots. The dispatcher adds
// "busy".
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::shell::control {

inline constexpr const char* kRecoveryNote =
    "lastAutosavedAt is Unix time in milliseconds; the Vantorel window writes snapshots periodically while a model "
    "has unsaved changes";

// `recovery` none: no recovery store (available false).
base::json::Value control_model_json(const std::vector<core::regen::ModelInfo>& models,
                                     const std::optional<std::vector<core::document::RecoveryEntry>>& recovery,
                                     const std::string& app_version, const std::string& kernel, bool ui_ready);

// list_models: the model state of every open model, in store order.
base::json::Value model_list_json(const std::vector<core::regen::ModelInfo>& models);

}  // namespace vantorel::shell::control
