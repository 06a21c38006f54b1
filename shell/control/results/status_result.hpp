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

// The recovery entries status counts: this run's, which also tell each
// model's autosave state, and those earlier runs left (a crashed run's
// snapshots among them), which the recovery dialog offers. Model ids start
// again in every run, so only this run's entries are matched to models.
struct RecoveryListing {
  std::vector<core::document::RecoveryEntry> current;
  std::vector<core::document::RecoveryEntry> earlier;
};

// `recovery` none: no recovery store (available false).
base::json::Value control_model_json(const std::vector<core::regen::ModelInfo>& models,
                                     const std::optional<RecoveryListing>& recovery, const std::string& app_version,
                                     const std::string& kernel, bool ui_ready);

// list_models: the model state of every open model, in store order.
base::json::Value model_list_json(const std::vector<core::regen::ModelInfo>& models);

}  // namespace vantorel::shell::control
