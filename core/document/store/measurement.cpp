/*
 * Resolves one or two entity references against the open models, then hands them to the
 * kernel-side measurement and turns its exceptions into error results.
 */
#include "core/document/store/measurement.hpp"

#include <exception>

#include "core/check/design/report.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<check::Measurement, OpError> measure(const ModelStore& store, const std::string& model_id,
                                                  const EntityRef& a, const std::optional<EntityRef>& b) {
  auto first = resolve_entity(store, model_id, a);
  if (!first) return base::Err(std::move(first.error()));
  std::optional<check::MeasuredEntity> second;
  if (b) {
    auto resolved = resolve_entity(store, model_id, *b);
    if (!resolved) return base::Err(std::move(resolved.error()));
    second = std::move(resolved.value());
  }
  try {
    // A null second pointer asks for the lone entity's own geometry.
    return check::measure_entities(first.value(), second ? &*second : nullptr);
  } catch (const kernel::Cancelled&) {
    // Cancellation must keep travelling as an exception; without this handler the catch-all below
    // would report it as a crash.
    throw;
  } catch (...) {
    return base::Err(
        OpError::make(ErrorCode::kPanic, "measurement crashed: " + check::panic_message(std::current_exception())));
  }
}

}  // namespace vantorel::core::document
