#include "shell/commands/models/model_commands.hpp"

#include <shared_mutex>

#include "base/freed_memory.hpp"
#include "base/json/json.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_access.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/events/recovery_keep.hpp"
#include "shell/commands/writers/model_summary.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;
namespace document = core::document;

void write_operation_record(std::string& out, const core::operation::OperationRecord& r) {
  json::Writer w(json::WriteOptions{}, std::move(out));
  w.begin_object();
  w.key("operationId");
  w.string(r.operation_id);
  w.key("tool");
  w.string(r.tool);
  if (r.model_id) {
    w.key("modelId");
    w.string(*r.model_id);
  }
  if (r.request_id) {
    w.key("requestId");
    w.string(*r.request_id);
  }
  w.key("status");
  w.string(core::operation::operation_status_word(r.status));
  if (r.stage) {
    w.key("stage");
    w.string(*r.stage);
  }
  w.key("startedAt");
  w.u64(r.started_at);
  if (r.finished_at) {
    w.key("finishedAt");
    w.u64(*r.finished_at);
  }
  w.key("elapsedS");
  w.f64(r.elapsed_s);
  if (r.revision) {
    w.key("revision");
    w.u64(*r.revision);
  }
  if (r.error) {
    w.key("error");
    w.string(*r.error);
  }
  if (r.cancel_requested) {
    w.key("cancelRequested");
    w.boolean(true);
  }
  w.end_object();
  out = std::move(w).text();
}

namespace bodies {
namespace {

const document::ModelStore& store_of(CommandCall& call) { return *call.shell.states.get<VantorelState>()->store; }
document::ModelStore& mutable_store_of(CommandCall& call) { return *call.shell.states.get<VantorelState>()->store; }

void reject(CommandCall& call, core::operation::OpError error) { call.reply.reject(command_error_text(std::move(error))); }

}  // namespace

void list_models(CommandCall& call) {
  call.reply.resolve(writers::model_summaries_text(document::summarize_open_models(store_of(call))));
}

void get_model(CommandCall& call) {
  auto info = document::describe_model(store_of(call), call.args.string("modelId"));
  if (!info) return reject(call, info.error());
  call.reply.resolve(writers::model_summary_text(*info));
}

void close_model(CommandCall& call) {
  const std::string id = call.args.string("modelId");
  std::optional<core::document::RecoveryEntry> kept;
  if (const json::Value* answered = call.args.get("answered")) {
    // What changed past the user's answer is in no file and was never asked
    // about: kept before the model goes, or the model stays open.
    auto keep = files::keep_work_past_answer(call.shell, id, answered->as_number().u64());
    if (!keep && keep.error().code != core::operation::ErrorCode::kUnsupported) {
      core::operation::OpError refused = std::move(keep).error();
      refused.message = "model " + id + " was not closed: its changes made after the question could not be kept for "
                        "recovery (" + refused.message + ")";
      return reject(call, std::move(refused));
    }
    if (keep) kept = std::move(keep).value();
  }
  auto closed = mutable_store_of(call).close_model(id);
  if (!closed) return reject(call, closed.error());
  if (!kept) return call.reply.resolve("null");
  call.reply.resolve("{\"kept\":" + json::to_text(*kept) + "}");
}

// {"document", "report"} of one revision. The document is written as text
// under the part's read lock, not copied out first: for an imported
// drawing that copy was as large as the part's own records and lived
// beside the text, the report's value tree and the answer on its way.
// Readers still share the lock; only an edit waits for the writing.
base::Result<std::string, core::operation::OpError> document_answer_text(const document::ModelStore& store,
                                                                         const std::string& id) {
  auto part = store.find_part(id);
  if (!part) return base::Err(part.error());
  std::string out = "{\"document\":";
  core::regen::RegenReport report;
  {
    std::shared_lock lock(part.value()->state_lock());
    const document::PartState& s = part.value()->state();
    core::part::PartDocument::write_compact_json(s.document, out);
    const core::regen::RegenResult empty;
    report = core::regen::regen_report(id, s.revision, s.result ? *s.result : empty);
  }
  std::string report_text = writers::regen_report_text(report);
  report = {};
  // Sized once, with room for the few bytes a window wraps the answer in.
  out.reserve(out.size() + report_text.size() + 64);
  writers::append_member(out, "report", report_text);
  out.push_back('}');
  return out;
}

void get_document(CommandCall& call) {
  auto text = document_answer_text(store_of(call), call.args.string("modelId"));
  if (!text) return reject(call, text.error());
  const std::size_t answer_bytes = text->size();
  call.reply.resolve(std::move(text).value());
  // The texts above were several times the answer; glibc keeps their pages
  // resident unless asked, on top of what the page does with the answer.
  base::give_back_freed_memory(base::Freed::kText, answer_bytes);
}

void running_operations(CommandCall& call) {
  std::string out = "[";
  bool first = true;
  for (const auto& record : store_of(call).registry()->list()) {
    if (!first) out.push_back(',');
    first = false;
    write_operation_record(out, record);
  }
  out.push_back(']');
  call.reply.resolve(std::move(out));
}

void cancel_operation(CommandCall& call) {
  const auto record = store_of(call).registry()->cancel(call.args.string("operationId"));
  if (!record) return call.reply.resolve("null");
  std::string out;
  write_operation_record(out, *record);
  call.reply.resolve(std::move(out));
}

}  // namespace bodies
}  // namespace vantorel::shell::commands
