#include "shell/control/server/operations.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/json.hpp"
#include "core/check/design/report.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/operation/limits.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/values/model_info.hpp"
#include "kernel/cancel/cancel.hpp"
#include "shell/commands/drawings/drawing_changed.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/control/results/control_texts.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace op = core::operation;
using std::chrono::milliseconds;

inline constexpr const char* kOpenEvent = "vantorel://open-event";
// The import tolerance the window's own open passes.
inline constexpr double kOpenImportTolerance = 0.05;

void AnswerSlot::set(Reply answer) {
  {
    std::lock_guard lock(lock_);
    if (answer_) return;
    answer_ = std::move(answer);
  }
  set_.notify_all();
}

std::optional<Reply> AnswerSlot::wait(std::optional<milliseconds> timeout) {
  std::unique_lock lock(lock_);
  const auto ready = [&] { return answer_.has_value(); };
  if (timeout) {
    if (!set_.wait_for(lock, *timeout, ready)) return std::nullopt;
  } else {
    set_.wait(lock, ready);
  }
  return std::move(*answer_);
}

void ControlContext::StartedOperations::add(std::string id) {
  std::lock_guard guard(lock);
  ids.push_back(std::move(id));
  // Running ones plus the finished ones the registry keeps: older ids are gone there too.
  while (ids.size() > 4 * op::kFinishedRecordLimit) ids.pop_front();
}

std::deque<std::string> ControlContext::StartedOperations::copy() {
  std::lock_guard guard(lock);
  return ids;
}

namespace {

ControlError internal_error(std::string message) { return ControlError{"internal", std::move(message), {}, {}, {}}; }

// Answers the slot when the job holding it is dropped without answering.
struct SlotKeeper {
  std::shared_ptr<AnswerSlot> slot;
  ~SlotKeeper() {
    if (slot) slot->set(base::Err(internal_error("worker failed: the control server is shutting down")));
  }
};

// Counts one piece of running work from its hand-over to its end, whether
// the pool runs it or drops it.
struct RunningMark {
  std::shared_ptr<RunningWork> work;
  ~RunningMark() {
    if (work) work->end();
  }
};

void spawn_body(const ControlContext& context, const std::shared_ptr<AnswerSlot>& slot,
                std::function<Reply()> body) {
  auto keeper = std::make_shared<SlotKeeper>();
  keeper->slot = slot;
  // After the server's end nothing more is changed: the keeper answers.
  if (!context.running->begin()) return;
  auto mark = std::make_shared<RunningMark>();
  mark->work = context.running;
  context.runtime().spawn_blocking([keeper, mark, body = std::move(body)]() mutable {
    Reply answer = body();
    mark.reset();
    keeper->slot->set(std::move(answer));
  });
}

// What an open's answer says when the window did not take the model.
constexpr const char* kNotShownNote =
    "the window has not shown this model yet (it may still be loading it there); the model is open and every call "
    "on it works now";

void add_operation_id(Reply& reply, const std::string& operation_id) {
  if (reply.written) {
    reply.written->insert_or_assign("operationId", json::Value(operation_id));
    return;
  }
  Answer& answer = reply.answer;
  if (answer && answer->is_object()) answer->as_object().insert_or_assign("operationId", json::Value(operation_id));
}

// The answer of a recorded call whose wait ran out.
Answer after_wait(const ControlContext& context, const std::string& operation_id, bool opening) {
  const auto record = context.store().registry()->find(operation_id);
  if (!record) return base::Err(internal_error("operation record lost"));
  if (record->status != op::OperationStatus::kRunning) return base::Err(finished_while_replying_error(*record));
  return base::Err(opening ? still_opening_error(*record) : still_running_error(*record));
}

// A written result's text is handed to the record, not copied: the record
// keeps it and the reply takes it back from there.
op::OperationOutcome outcome_of(ExecutorResult& result) {
  if (!result) {
    if (result.error().code == op::ErrorCode::kCancelled) return op::CancelledOutcome{result.error().message};
    return op::Failed{result.error().message};
  }
  const bool committed = result->changed_model_id.has_value();
  if (result->written) {
    op::StoredAnswer stored(json::Value{});  // its text is the written one, not the null it starts from
    stored.text = result->written->release_text();
    const auto revision = result->written->revision();
    if (committed) return op::Committed{std::move(stored), revision};
    return op::NoChange{std::move(stored), revision};
  }
  const auto revision = result_revision(result->value);
  if (committed) return op::Committed{result->value, revision};
  return op::NoChange{result->value, revision};
}

// The written result's text again, from the record that took it (a
// finished record keeps every committed or unchanged answer's text).
void share_recorded_text(ExecutorResult& result, const op::OperationState& operation) {
  if (!result || !result->written) return;
  result->written->share_text(operation.snapshot().result);
}

}  // namespace

std::optional<std::uint64_t> result_revision(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  const auto whole = [](const json::Value* v) -> std::optional<std::uint64_t> {
    if (v != nullptr && v->is_number() && v->as_number().is_u64()) return v->as_number().u64();
    return std::nullopt;
  };
  if (const json::Value* report = result.find("report"); report != nullptr && report->is_object()) {
    if (const json::Value* revision = report->find("revision")) return whole(revision);
  }
  return whole(result.find("revision"));
}

namespace {

// A repeated request's answer: the record's text with the operation's id and
// the replay's mark written into it, as its parsed value would print them
// without parsing it (an import's holds the whole drawing).
Reply replay_of(const op::OperationRecord& earlier) {
  const bool object = earlier.result && !earlier.result->empty() && earlier.result->front() == '{';
  if (earlier.status == op::OperationStatus::kRunning || !object) return replay(earlier);
  WrittenResult again = WrittenResult::of_text(earlier.result);
  again.insert_or_assign("operationId", json::Value(earlier.operation_id));
  again.insert_or_assign("replayed", json::Value(true));
  return Reply(std::move(again));
}

}  // namespace

StartedCall start_recorded(const ControlContext& context, const std::string& tool,
                           const std::optional<std::string>& model_id, const json::Value& params) {
  auto request_id = request_id_param(params);
  if (!request_id) return StartedCall{nullptr, Answer(base::Err(std::move(request_id).error()))};
  auto started = context.store().registry()->start(tool, model_id, *request_id);
  if (auto* existing = std::get_if<op::Existing>(&started)) {
    const op::OperationRecord& earlier = existing->record;
    if (earlier.tool != tool) {
      // Answering another tool's result as this call's would report a change that never ran.
      return StartedCall{nullptr, Answer(base::Err(bad_request("requestId '" + request_id->value() +
                                                                "' belongs to " + earlier.tool + " (operation " +
                                                                earlier.operation_id + "); use a new requestId")))};
    }
    return StartedCall{nullptr, replay_of(earlier)};
  }
  if (auto* busy = std::get_if<op::Busy>(&started)) return StartedCall{nullptr, Answer(base::Err(busy_error(busy->record)))};
  auto guard = std::make_shared<op::OperationGuard>(std::move(std::get<op::OperationGuard>(started)));
  context.started->add(guard->operation()->operation_id());
  return StartedCall{std::move(guard), std::nullopt};
}

namespace {

// One body on the blocking pool: the work in the operation's scope, the
// record finished, the change announced (a drawing's or a model's), the
// answer handed on.
Reply recorded_body(const std::shared_ptr<const ControlContext>& context, const std::function<ExecutorResult()>& work,
                    std::shared_ptr<op::OperationGuard> guard, const std::optional<std::string>& client_label,
                    ChangeKind change) {
  std::optional<ExecutorResult> result;
  std::exception_ptr crash;
  {
    const auto scope = op::OperationScope::enter(guard ? guard->operation() : nullptr);
    try {
      result.emplace(work());
    } catch (...) {
      crash = std::current_exception();
    }
  }
  if (crash) {
    guard.reset();  // records "the operation stopped unexpectedly"
    return base::Err(internal_error("worker failed: " + core::check::panic_message(crash)));
  }
  if (guard) {
    guard->finish(outcome_of(*result));
    share_recorded_text(*result, *guard->operation());
  }
  if (!*result) return base::Err(control_error_from_core(result->error()));
  if (const auto& changed = (*result)->changed_model_id) {
    const commands::ChangeSource source(client_label);
    // A save of a drawing comes through the models' route: it is announced as the drawing's change.
    if (change == ChangeKind::kDrawing || context->store().find_drawing(*changed)) {
      commands::drawings::emit_drawing_changed(context->app(), context->store(), *changed, source,
                                               (*result)->saved_path);
    } else {
      commands::emit_model_changed(context->app(), context->store(), *changed, source, (*result)->saved_path);
    }
  }
  if ((*result)->written) return Reply(std::move(*(*result)->written));
  return std::move((*result)->value);
}

}  // namespace

Reply run_recorded_call(const std::shared_ptr<const ControlContext>& context, const RecordedCall& call,
                        std::function<ExecutorResult()> work) {
  std::shared_ptr<op::OperationGuard> guard;
  if (call.recorded) {
    StartedCall started = start_recorded(*context, call.tool, call.model_id, call.params);
    if (started.answer) return std::move(*started.answer);
    guard = std::move(started.guard);
  }
  const std::string operation_id = guard ? guard->operation()->operation_id() : std::string();
  auto slot = std::make_shared<AnswerSlot>();
  spawn_body(*context, slot,
             [context, work = std::move(work), guard = std::move(guard), label = call.client_label,
              change = call.change]() mutable { return recorded_body(context, work, std::move(guard), label, change); });
  if (!call.recorded) return std::move(*slot->wait(std::nullopt));
  auto answer = slot->wait(context->timings.operation_reply);
  if (!answer) return after_wait(*context, operation_id, false);
  add_operation_id(*answer, operation_id);
  return std::move(*answer);
}

Reply run_core_call(const std::shared_ptr<const ControlContext>& context, const std::string& method,
                    ControlParams params, bool recorded, const std::optional<std::string>& client_label) {
  const RecordedCall call{method, params.model_id, params.params, recorded, client_label, ChangeKind::kModel};
  return run_recorded_call(context, call, [context, method, params = std::move(params)] {
    return context->executor(context->store(), method, params);
  });
}

Answer run_unrecorded(const ControlContext& context, std::function<Answer()> body) {
  auto slot = std::make_shared<AnswerSlot>();
  spawn_body(context, slot, [body = std::move(body)] {
    try {
      return body();
    } catch (...) {
      return Answer(
          base::Err(internal_error("worker failed: " + core::check::panic_message(std::current_exception()))));
    }
  });
  return std::move(slot->wait(std::nullopt)->answer);
}

namespace {

void emit_open_event(const ControlContext& context, json::Map payload) {
  (void)context.app().emit(kOpenEvent, json::to_text(json::Value(std::move(payload))));
}

Answer open_body(const std::shared_ptr<const ControlContext>& context, const std::string& given_path,
                 const std::string& path, std::shared_ptr<op::OperationGuard> guard) {
  const auto& operation = guard->operation();
  const std::string operation_id = operation->operation_id();
  std::optional<base::Result<core::regen::ModelInfo, op::OpError>> opened;
  {
    const auto scope = op::OperationScope::enter(operation);
    op::set_operation_stage("reading the file");
    try {
      opened.emplace(core::document::open_file(context->store(), path, kOpenImportTolerance));
    } catch (const kernel::Cancelled&) {
      opened.emplace(base::Err(op::cancelled_before_commit_error()));
    } catch (...) {
      opened.emplace(base::Err(
          op::OpError::make(op::ErrorCode::kPanic,
                            "opening crashed: " + core::check::panic_message(std::current_exception()))));
    }
  }
  if (*opened && !(*opened)->already_open && operation->snapshot().cancel_requested) {
    // The cancel came after the file was read: the model must not stay open
    // (one that was open before the open stays).
    (void)context->store().close_model((*opened)->model_id);
    opened.emplace(base::Err(op::cancelled_before_commit_error()));
  }
  Answer answer = base::Err(internal_error("the open worker stopped"));
  json::Map done{{"operationId", json::Value(operation_id)}, {"path", json::Value(given_path)},
                 {"phase", json::Value("done")}};
  if (*opened) {
    const core::regen::ModelInfo& info = **opened;
    operation->set_model_id(info.model_id);
    json::Value state = core::regen::to_json_value(info);
    guard->finish(op::Committed{state, info.revision});
    done.insert_or_assign("ok", json::Value(true));
    done.insert_or_assign("modelId", json::Value(info.model_id));
    if (info.already_open) done.insert_or_assign("alreadyOpen", json::Value(true));
    if (info.replaced_model_id)
      done.insert_or_assign("replacedModelId", json::Value(*info.replaced_model_id));
    answer = std::move(state);
  } else {
    const op::OpError& error = opened->error();
    if (error.code == op::ErrorCode::kCancelled) {
      guard->finish(op::CancelledOutcome{error.message});
    } else {
      guard->finish(op::Failed{error.message});
    }
    done.insert_or_assign("ok", json::Value(false));
    done.insert_or_assign("code", json::Value(std::string(op::error_code_word(error.code))));
    done.insert_or_assign("error", json::Value(error.message));
    answer = base::Err(control_error_from_core(error));
  }
  emit_open_event(*context, std::move(done));
  return answer;
}

}  // namespace

Reply run_open_file(const std::shared_ptr<const ControlContext>& context, const std::string& given_path,
                    const std::string& path, const json::Value& params) {
  StartedCall started = start_recorded(*context, "open_file", std::nullopt, params);
  if (started.answer) return std::move(*started.answer);
  const std::string operation_id = started.guard->operation()->operation_id();
  // Announced before the body runs: a quick open's "done" from the worker
  // could otherwise reach the page before its "started", which then showed
  // the open as running for good.
  emit_open_event(*context, json::Map{{"operationId", json::Value(operation_id)},
                                      {"path", json::Value(given_path)},
                                      {"phase", json::Value("started")}});
  auto slot = std::make_shared<AnswerSlot>();
  spawn_body(*context, slot, [context, given_path, path, guard = std::move(started.guard)]() mutable {
    return open_body(context, given_path, path, std::move(guard));
  });
  auto reply = slot->wait(context->timings.open_file_reply);
  if (!reply) return after_wait(*context, operation_id, true);
  Answer& answer = reply->answer;  // an open's result is a value, never written
  if (!answer) return std::move(answer);
  add_operation_id(*reply, operation_id);
  if (const json::Value* id = answer->find("modelId"); id != nullptr) {
    // The page shows the model. A page that did not take it in time leaves
    // the model open here and answering; the client is told so instead of
    // reading the long wait as nothing.
    const auto emit = [&](const std::string& event, std::string payload) { return context->app().emit(event, std::move(payload)); };
    const auto adopted = context->bridge->request(emit, "adopt_model", json::Value(json::Map{{"modelId", *id}}),
                                                  context->timings.adopt_model);
    const json::Value* shown = adopted ? adopted.value().find("shown") : nullptr;
    if (!adopted || (shown != nullptr && shown->is_bool() && !shown->as_bool()))
      answer->as_object().insert_or_assign("windowNote", json::Value(std::string(kNotShownNote)));
  }
  return std::move(answer);
}

namespace {

std::optional<std::string> status_key(const json::Value& params, bool& list) {
  const json::Value* chosen = params.find("operationId");
  if (chosen == nullptr) chosen = params.find("requestId");
  list = chosen == nullptr || !chosen->is_string();
  if (list) return std::nullopt;
  return chosen->as_string();
}

json::Value operation_list(const ControlContext& context) {
  const auto& registry = *context.store().registry();
  json::Value::Array rows;
  auto running = registry.running();
  for (auto it = running.rbegin(); it != running.rend(); ++it) rows.push_back(operation_record_json(*it));
  std::vector<op::OperationRecord> finished;
  const auto ids = context.started->copy();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {  // newest started first
    auto record = registry.find(*it);
    if (record && record->status != op::OperationStatus::kRunning && record->operation_id == *it) {
      finished.push_back(std::move(*record));
    }
  }
  // Newest finished first; of two that finished in the same millisecond, the later started.
  std::stable_sort(finished.begin(), finished.end(), [](const op::OperationRecord& a, const op::OperationRecord& b) {
    return a.finished_at.value_or(0) > b.finished_at.value_or(0);
  });
  for (const auto& record : finished) rows.push_back(operation_record_json(record));
  return json::Value(json::Map{{"operations", json::Value(std::move(rows))}});
}

}  // namespace

Answer operation_status(const ControlContext& context, const json::Value& params) {
  bool list = false;
  const auto key = status_key(params, list);
  if (list) return operation_list(context);
  auto& registry = *context.store().registry();
  if (const json::Value* cancel = params.find("cancel"); cancel != nullptr && cancel->is_bool() && cancel->as_bool()) {
    (void)registry.cancel(*key);
  }
  milliseconds wait{0};
  if (const json::Value* w = params.find("wait"); w != nullptr && w->is_number()) {
    const double seconds = w->as_number().as_f64();
    if (std::isfinite(seconds) && seconds > 0) {
      const double ms = std::min(seconds * 1000.0, static_cast<double>(context.timings.operation_status_max.count()));
      wait = milliseconds(static_cast<std::int64_t>(std::ceil(ms)));
    }
  }
  const auto record = registry.wait(*key, wait);
  if (!record) {
    return base::Err(ControlError{"not_found",
                                  "no operation with that id (ids are kept for the last " +
                                      std::to_string(op::kFinishedRecordLimit) +
                                      " finished operations of this app session)",
                                  {}, {}, {}});
  }
  json::Value out = operation_record_json(*record);
  if (record->tool == "open_file" && record->result) {
    if (auto model = json::parse(*record->result)) out.as_object().insert_or_assign("model", std::move(model).value());
  }
  return out;
}

}  // namespace vantorel::shell::control
