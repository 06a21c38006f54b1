#include "apps/mcp/tools/answer/still_running.hpp"

namespace vantorel::apps::mcp::tools {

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
