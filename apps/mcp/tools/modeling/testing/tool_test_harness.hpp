#pragma once
// A tool under test against the stand-in control server: scripted replies
// by method (a result, an error object, or silence), the requests as sent,
// and the answer text.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools::testing {

namespace json = base::json;

// The reply of one method: `result` or `error` is JSON text; neither means
// no answer.
struct Scripted {
  std::optional<std::string> result;
  std::optional<std::string> error;
};
inline Scripted result(std::string text) { return {std::move(text), std::nullopt}; }
inline Scripted remote_error(std::string text) { return {std::nullopt, std::move(text)}; }
inline Scripted silence() { return {}; }

struct Answer {
  std::string text;
  bool is_error = false;
  std::optional<std::string> refusal;  // the -32602 message
  // "method params" of each request after the hello.
  std::vector<std::string> requests;
};

using ToolBody = asio::awaitable<CallOutcome> (*)(ToolContext, json::Value);

class ToolHarness {
 public:
  explicit ToolHarness(std::chrono::milliseconds reply_wait = std::chrono::milliseconds(0)) {
    control::ControlTimings t;
    t.hello_send = std::chrono::milliseconds(1000);
    t.hello_reply = std::chrono::milliseconds(1000);
    t.hello_retry_pause = std::chrono::milliseconds(20);
    t.busy_window = std::chrono::milliseconds(200);
    t.reply_wait_override = reply_wait;
    client_ = std::make_shared<control::ControlClient>(runtime_.executor(), stand_in_.control_file(), false, t);
  }

  void script(std::map<std::string, Scripted> replies) {
    // One reply is one line: scripted texts are written compactly.
    for (auto& [method, reply] : replies) {
      for (auto* text : {&reply.result, &reply.error}) {
        if (*text) *text = json::to_text(json::parse(**text).value());
      }
    }
    stand_in_.set_responder([replies = std::move(replies)](const json::Value& request) -> std::optional<std::string> {
      const std::string& method = request.find("method")->as_string();
      auto it = replies.find(method);
      if (it == replies.end()) {
        return R"({"id":)" + json::to_text(*request.find("id")) +
               R"(,"error":{"code":"unknown_method","message":"no method )" + method + "\"}}";
      }
      if (it->second.result) return R"({"id":)" + json::to_text(*request.find("id")) + R"(,"result":)" + *it->second.result + "}";
      if (it->second.error) return R"({"id":)" + json::to_text(*request.find("id")) + R"(,"error":)" + *it->second.error + "}";
      return std::nullopt;
    });
  }

  Answer call(ToolBody body, std::string_view arguments, bool core_profile = false) {
    ToolContext context{client_, core_profile, session};
    json::Value args = json::parse(arguments).value();
    CallOutcome outcome = runtime_.run([&] { return body(context, args); });
    return finish(std::move(outcome));
  }

  // A call through a router's route, as the server makes it.
  Answer call_route(const ToolRouter& router, std::string_view tool, std::string_view arguments) {
    const Route* route = router.find(tool);
    if (route == nullptr) return Answer{"no route " + std::string(tool), true, std::nullopt, {}};
    json::Value args = json::parse(arguments).value();
    ToolHandler handler = route->handler;
    CallOutcome outcome = runtime_.run([&] { return handler(args); });
    return finish(std::move(outcome));
  }

  std::shared_ptr<control::ControlClient> client() const { return client_; }

  // The session record the direct calls share.
  std::shared_ptr<SessionModel> session = std::make_shared<SessionModel>();

  // Starts the call, waits, then makes the desktop drop every connection.
  Answer call_and_drop(ToolBody body, std::string_view arguments, std::chrono::milliseconds after) {
    ToolContext context{client_, false, session};
    json::Value args = json::parse(arguments).value();
    auto pending = runtime_.start([context, args, body] { return body(context, args); });
    std::this_thread::sleep_for(after);
    stand_in_.restart();
    return finish(pending.get());
  }

 private:
  Answer finish(CallOutcome outcome) {
    Answer a;
    if (!outcome) {
      a.refusal = outcome.error().message;
    } else {
      // Texts, and the data of images, in content order.
      for (const json::Value& c : outcome.value().content) {
        const json::Value* text = c.find("text");
        a.text += (text != nullptr ? text : c.find("data"))->as_string();
      }
      a.is_error = outcome.value().is_error;
    }
    const std::vector<std::string> lines = stand_in_.lines();
    for (const std::string& line : lines) {
      json::Value v = json::parse(line).value();
      const json::Value* method = v.find("method");
      if (method == nullptr) continue;
      const json::Value* params = v.find("params");
      a.requests.push_back(method->as_string() + " " + (params ? json::to_text(*params) : std::string("null")));
    }
    return a;
  }

  control::testing::StandIn stand_in_;
  control::testing::Runtime runtime_;
  std::shared_ptr<control::ControlClient> client_;
};

}  // namespace vantorel::apps::mcp::tools::testing
