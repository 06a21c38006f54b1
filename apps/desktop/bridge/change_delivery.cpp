/*
 * Keeps one map entry per model from the moment offer() hands a change out until delivered()
 * erases it; a change parked in that entry leaves through delivered().
 */
#include "apps/desktop/bridge/change_delivery.hpp"

namespace vantorel::apps::desktop::bridge {

std::optional<ChangeDeliveries::Change> ChangeDeliveries::offer(Change change,
                                                                Clock::time_point now) {
  if (change.model_id.empty()) return change;
  auto at = models_.find(change.model_id);
  // Strictly greater: a change offered exactly 10 s after the send still waits.
  if (at == models_.end() || now - at->second.sent > kChangeDeliveryLimit) {
    models_.insert_or_assign(change.model_id, Model{now, std::nullopt});
    return change;
  }
  Model& model = at->second;
  if (model.waiting) shell::commands::carry_over(change, *model.waiting);
  model.waiting = std::move(change);
  return std::nullopt;
}

std::optional<ChangeDeliveries::Change> ChangeDeliveries::delivered(const std::string& model_id) {
  auto at = models_.find(model_id);
  if (at == models_.end()) return std::nullopt;
  // Moved out first, because erase destroys the entry.
  std::optional<Change> waiting = std::move(at->second.waiting);
  models_.erase(at);
  return waiting;
}

}  // namespace vantorel::apps::desktop::bridge
