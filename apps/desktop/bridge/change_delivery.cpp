#include "apps/desktop/bridge/change_delivery.hpp"

#include "base/json/json.hpp"
#include "base/json/member_scan.hpp"

namespace vantorel::apps::desktop::bridge {

namespace json = base::json;

namespace {

// The members of a replaced event its replacement keeps when it has none.
constexpr const char* kCarriedMembers[] = {"savedPath", "source"};

// Far above any model id the store makes ("m" and a counter).
constexpr std::size_t kModelIdScanBytes = 4096;

// Scanned, not parsed: the payload holds the model's whole document, whose
// tree took four bytes and more for each byte of an imported drawing, next
// to the answer the control server was building meanwhile.
std::string model_of(const std::string& payload) {
  const std::optional<json::Value> id = json::scan_member(payload, "modelId", kModelIdScanBytes);
  return id && id->is_string() ? id->as_string() : std::string();
}

// `newer` with the carried members of `older` it lacks.
std::string merged(const std::string& older, std::string newer) {
  auto old_value = json::parse(older);
  if (!old_value || !old_value.value().is_object()) return newer;
  bool carries = false;
  for (const char* key : kCarriedMembers) carries = carries || old_value.value().find(key) != nullptr;
  if (!carries) return newer;
  auto new_value = json::parse(newer);
  if (!new_value || !new_value.value().is_object()) return newer;
  bool changed = false;
  for (const char* key : kCarriedMembers) {
    const json::Value* kept = old_value.value().find(key);
    if (kept == nullptr || new_value.value().find(key) != nullptr) continue;
    new_value.value().as_object().insert_or_assign(key, *kept);
    changed = true;
  }
  return changed ? json::to_text(new_value.value()) : newer;
}

}  // namespace

std::optional<ChangeToSend> ChangeDeliveries::offer(std::string payload, Clock::time_point now) {
  std::string id = model_of(payload);
  if (id.empty()) return ChangeToSend{std::move(id), std::move(payload)};
  auto at = models_.find(id);
  if (at == models_.end() || now - at->second.sent > kChangeDeliveryLimit) {
    models_.insert_or_assign(id, Model{now, std::nullopt});
    return ChangeToSend{std::move(id), std::move(payload)};
  }
  Model& model = at->second;
  model.waiting = model.waiting ? merged(*model.waiting, std::move(payload)) : std::move(payload);
  return std::nullopt;
}

std::optional<std::string> ChangeDeliveries::delivered(const std::string& model_id) {
  auto at = models_.find(model_id);
  if (at == models_.end()) return std::nullopt;
  std::optional<std::string> waiting = std::move(at->second.waiting);
  models_.erase(at);
  return waiting;
}

}  // namespace vantorel::apps::desktop::bridge
