#pragma once
// The bodies of the synchronous shell commands that the table names.
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/base/command_call.hpp"
#include "shell/commands/base/error_bodies.hpp"

namespace vantorel::shell::commands::bodies {

void cancel_close(CommandCall& call);
void confirm_close(CommandCall& call);
void request_close(CommandCall& call);

void backend_info(CommandCall& call);
void debug_write_png(CommandCall& call);
void log_message(CommandCall& call);
void startup_args(CommandCall& call);

void control_info(CommandCall& call);

void app_info(CommandCall& call);
void contact_support(CommandCall& call);
void ui_ready(CommandCall& call);
void ui_response(CommandCall& call);

}  // namespace vantorel::shell::commands::bodies

namespace vantorel::shell::commands {

// The error lines the page logged last, oldest first (at most 50), each with
// its white space collapsed; bug reports copy them.
inline constexpr std::size_t kRecentUiErrorLimit = 50;
std::vector<std::string> recent_ui_errors();
void clear_recent_ui_errors();

// The log line of one page message: "[ui:<level>] <message>" with control
// characters spelled as escapes, so that a message cannot forge other lines
// or drive the terminal.
std::string ui_log_line(std::string_view level, std::string_view message);
// The form a page error is kept in: runs of Unicode white space become one
// space, none at either end.
std::string collapse_white_space(std::string_view text);

// The paths of VANTOREL_OPEN, in order: the value split at ":", empty pieces
// dropped; none when unset or not UTF-8.
std::vector<std::string> startup_open_paths();

// Hands a mail link to the system: "cannot open the mail app: <reason>"
// (service code "mail") when it refuses.
std::optional<ServiceError> open_mail_link(AppHandle& app, std::string_view link);

}  // namespace vantorel::shell::commands
