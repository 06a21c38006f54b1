#include "apps/mcp/tools/answer/still_running.hpp"

#include <string_view>

namespace vantorel::apps::mcp::tools {

namespace {

// The head of the desktop's refusal of a request its in-flight budget has
// no room for.
constexpr std::string_view kInFlightRefusal = "Vantorel is holding as many requests as it takes at once";

}  // namespace

std::optional<std::string> still_running_message(const control::ControlClientError& error) {
  using control::ErrorKind;
  if (error.kind == ErrorKind::kTimeout) {
    return "Vantorel did not answer in time; the change may still be running. Call vantorel_status (its busy list "
           "shows running operations) or operation_status before retrying, and retry only with the same request_id "
           "so it cannot be applied twice (a file that was being opened keeps opening: look for it in the busy list "
           "before opening it again).";
  }
  if (error.kind != ErrorKind::kRemote) return std::nullopt;
  if (error.remote.code == "busy") {
    // The desktop also answers "busy" when the requests it holds at once
    // fill its memory budget: that one was never read, whatever the model.
    if (error.remote.message.starts_with(kInFlightRefusal))
      return "Nothing was applied: Vantorel was holding as many large requests as it takes at once and did not read "
             "this one. Send your change again once earlier calls have been answered.";
    return "Nothing was applied: another change to this model is still running. Wait for it with operation_status, "
           "check the model, then send your change again.";
  }
  if (error.remote.code == "still_running") {
    return "NOT finished and NOT rolled back: Vantorel is still running this change and will commit or fail it on "
           "its own. Do not resend it (a resend would apply it twice or fail with duplicate ids). Call "
           "operation_status with the operation id from the message (wait_seconds up to 120) to get committed / "
           "failed / cancelled and the revision.";
  }
  return std::nullopt;
}

}  // namespace vantorel::apps::mcp::tools
