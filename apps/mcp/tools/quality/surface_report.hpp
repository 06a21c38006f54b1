#pragma once
// The full surface report file: the desktop's whole analysis reply as
// indented JSON (keys in byte order at every depth, floats with a signed
// exponent, no final newline), written where the assistant asked.
//
// The path comes from an AI client, so a prompt-injected call could aim it
// at any .json of the user's (a client's config, the control file). An
// existing file is therefore replaced only when it already holds a report
// of this tool; every other existing file is refused before anything is
// asked of the desktop. The write itself is atomic: a failure leaves the
// old file as it was.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "base/atomic_file.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

using ReportOutcome = base::Result<void, control::ControlClientError>;

// The report text of a reply.
std::string surface_report_text(const base::json::Value& reply);

// The checks of a normalized report path before any request: a json
// extension in any letter case, not a folder, and not an existing file
// that is something other than a report of this tool.
ReportOutcome check_report_target(const std::string& path);

// Creates the missing folders, then replaces the file atomically. Failures
// (bad_request): "cannot create {folder}: {error}", "cannot write {path}:
// {error}", {error} being "{description} (os error {code})".
ReportOutcome write_surface_report(const std::string& path, std::string_view bytes,
                                   const base::FileCalls& calls = base::system_file_calls());

// write_surface_report on the blocking pool. A write that has started runs
// to its end even when the waiting call is dropped; a job that failed or
// never ran answers "report writer failed: {reason}".
asio::awaitable<ReportOutcome> run_surface_report_job(std::string path, std::string bytes);

}  // namespace vantorel::apps::mcp::tools
