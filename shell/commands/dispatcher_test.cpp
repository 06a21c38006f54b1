/*
 * Checks the command table, the decoding of arguments against it, and the dispatcher that runs its
 * rows. One test reads the page's own TypeScript sources and compares the calls found there with
 * the table, so a renamed command or argument fails here and not in the window. The decoding tests
 * call decode_arguments directly, while the dispatch tests send whole invocations and read the
 * reply, at once for a synchronous command or after a wait for one that runs on the runtime.
 */
#include "shell/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/table.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
using testing::Answer;
using testing::make_invocation;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

// The set drops repeated names while the table's size counts them, so both being 83 proves the
// names distinct. Adding or removing a command, or changing its mode, means changing these numbers
// too.
TEST(CommandTable, HoldsEightyThreeDistinctCommands) {
  std::set<std::string_view> names;
  std::size_t sync = 0;
  for (const CommandRow& row : command_table()) {
    names.insert(row.name);
    if (row.mode == Mode::kSync) ++sync;
  }
  EXPECT_EQ(names.size(), 83u);
  EXPECT_EQ(command_table().size(), 83u);
  EXPECT_EQ(sync, 36u);
}

// The top-level keys of the object literal that starts at `text[open]`.
std::vector<std::string> literal_keys(const std::string& text, std::size_t open) {
  std::vector<std::string> keys;
  int depth = 0;
  std::string token;
  bool expecting_key = true;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    // Only text at depth 1 can name a key; nested objects, arrays and calls are skipped until
    // their bracket closes. For { modelId, ops: [a, b], dryRun: true } the comma after modelId
    // records a shorthand key, the colons record ops and dryRun, and the comma inside the array is
    // passed over at depth 2.
    if (c == '{' || c == '[' || c == '(') {
      ++depth;
      if (depth == 1) expecting_key = true;
      continue;
    }
    if (c == '}' || c == ']' || c == ')') {
      // A shorthand member at the end has no comma after it, so the closing brace has to record
      // it.
      if (depth == 1 && expecting_key && !token.empty()) keys.push_back(token);
      if (--depth == 0) break;
      continue;
    }
    if (depth != 1) continue;
    if (c == ',') {
      if (expecting_key && !token.empty()) keys.push_back(token);  // shorthand member
      token.clear();
      expecting_key = true;
    } else if (c == ':' && expecting_key) {
      if (!token.empty()) keys.push_back(token);
      token.clear();
      expecting_key = false;
    } else if (expecting_key && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
      token.push_back(c);
    } else if (expecting_key && c == '.') {
      token = "...";  // spread: not a key
    }
  }
  std::erase(keys, std::string("..."));
  return keys;
}

// Every command the page invokes, with the argument keys of its literal,
// must be a row of the table with those keys among its arguments.
TEST(CommandTable, KnowsEveryCommandAndArgumentThePageSends) {
  const std::filesystem::path web = std::filesystem::path(VANTOREL_SOURCE_DIR) / "web" / "src";
  // Matches calls such as callCommand<T>(api, "undo", ...): one of four function names, optional
  // type arguments, a plain first argument, then the command name in quotes, which is the third
  // group.
  const std::regex call(R"re((callCommand|callService|callPlain|invoke)(<[^(]*>)?\(\s*[A-Za-z_.]+,\s*"([a-z_]+)")re");
  std::size_t calls = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
    const std::string file = entry.path().string();
    if (!entry.is_regular_file() || file.find(".test.") != std::string::npos) continue;
    if (!file.ends_with(".ts") && !file.ends_with(".tsx")) continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      const std::string name = (*it)[3];
      if (name.starts_with("plugin")) continue;
      ++calls;
      const CommandRow* row = find_command(name);
      ASSERT_NE(row, nullptr) << name << " in " << file;
      const std::size_t after = static_cast<std::size_t>(it->position() + it->length());
      // Steps over the comma and white space after the name. When no object literal follows, as
      // with a closing parenthesis or a variable, the keys can't be read and just the name has
      // been checked.
      const std::size_t brace = text.find_first_not_of(" \n\t,", after);
      if (brace == std::string::npos || text[brace] != '{') continue;
      for (const std::string& key : literal_keys(text, brace)) {
        bool known = false;
        for (const ArgSpec& spec : row->args) known = known || spec.name == key;
        EXPECT_TRUE(known) << name << " does not take " << key << " (" << file << ")";
      }
    }
  }
  // Without this floor the test would pass with nothing checked if the page's calls stopped
  // matching the pattern.
  EXPECT_GT(calls, 20u);
}

struct DecodeRow {
  const char* command;
  const char* payload;  // JSON, or "bytes"
  const char* rejection;  // empty: accepted
};

TEST(ArgumentDecoding, RefusesWithTheFirstFailingArgumentInTableOrder) {
  // The first row lacks both path and dataUrl, and path is the one reported. The undo rows show
  // that model_id neither stands in for modelId nor gets in its way. A null dryRun passes as if
  // left out, while a null level is refused. A payload of the wrong shape, an array or bytes,
  // matters only to a command that needs an argument from it.
  const DecodeRow rows[] = {
      {"debug_write_png", "{}",
       "invalid args `path` for command `debug_write_png`: command debug_write_png missing required key path"},
      {"debug_write_png", R"({"path":"a"})",
       "invalid args `dataUrl` for command `debug_write_png`: command debug_write_png missing required key dataUrl"},
      {"log_message", R"({"level":5,"message":"x"})",
       "invalid args `level` for command `log_message`: invalid type: integer `5`, expected a string"},
      {"log_message", R"({"level":null,"message":"x"})",
       "invalid args `level` for command `log_message`: invalid type: null, expected a string"},
      {"undo", R"({"model_id":"m1"})",
       "invalid args `modelId` for command `undo`: command undo missing required key modelId"},
      {"undo", R"({"model_id":"m0","modelId":"m1"})", ""},
      {"apply_operations", R"({"modelId":"m1","ops":[],"dryRun":null})", ""},
      {"apply_operations", R"({"modelId":"m1","ops":[],"dryRun":"yes"})",
       "invalid args `dryRun` for command `apply_operations`: invalid type: string \"yes\", expected a boolean"},
      {"ui_response", R"({"requestId":-1,"ok":true})",
       "invalid args `requestId` for command `ui_response`: invalid value: integer `-1`, expected u64"},
      {"ui_response", R"({"requestId":2.5,"ok":true})",
       "invalid args `requestId` for command `ui_response`: invalid type: floating point `2.5`, expected u64"},
      {"ui_response", R"({"requestId":1,"ok":false,"error":{"message":"m"}})",
       "invalid args `error` for command `ui_response`: missing field `code`"},
      {"list_models", "{}", ""},
      {"list_models", "[1,2]", ""},
      {"log_message", "bytes",
       "invalid args `level` for command `log_message`: command log_message expected a value for key level but the "
       "IPC call used a bytes payload"},
      {"backend_info", "bytes", ""},
  };
  for (const DecodeRow& row : rows) {
    const CommandRow* command = find_command(row.command);
    ASSERT_NE(command, nullptr) << row.command;
    Payload payload = std::string_view(row.payload) == "bytes" ? Payload{Payload::Bytes{"\x01\x02"}}
                                                               : Payload{parse(row.payload)};
    auto decoded = decode_arguments(*command, payload);
    if (*row.rejection == '\0') {
      // The streamed text is evaluated only when the expectation fails, which is also the only
      // case in which decoded holds an error to read.
      EXPECT_TRUE(decoded.has_value()) << row.command << " " << row.payload << ": " << decoded.error();
    } else {
      ASSERT_FALSE(decoded.has_value()) << row.command << " " << row.payload;
      EXPECT_EQ(decoded.error(), row.rejection);
    }
  }
}

TEST(Dispatch, MatchesNamesExactly) {
  Shell shell;
  shell.app = std::make_shared<testing::StandInApp>();
  // Near misses in case and white space are refused as firmly as an empty name, since nothing is
  // trimmed or folded before the lookup.
  for (const char* name : {"Undo", "undo ", "un do", "x plugin:y", "", "plugin:event|listen"}) {
    auto answer = std::make_shared<Answer>();
    EXPECT_FALSE(dispatch(shell, make_invocation(name, json::Map{}, answer))) << name;
  }
  EXPECT_EQ(unknown_command_rejection("Undo"), "\"Command Undo not found\"");
}

// A row without a body would answer "unsupported" to the page; every
// command the page may call has one in this program.
TEST(Dispatch, EveryCommandOfTheTableHasABody) {
  for (const CommandRow& row : command_table()) EXPECT_NE(row.body, nullptr) << row.name;
}

TEST(Dispatch, AMissingStateIsRefusedByName) {
  Shell shell;  // nothing registered
  auto answer = std::make_shared<Answer>();
  ASSERT_TRUE(dispatch(shell, make_invocation("ui_ready", json::Map{}, answer)));
  // The answer is read as soon as dispatch returns, so this test needs a command that runs on the
  // calling thread.
  EXPECT_EQ(answer->json, "\"state `bridge` of command `ui_ready` is not registered in this program\"");
}

TEST(Dispatch, AsyncCommandsAnswerFromTheRuntimeAndADroppedTaskStillAnswers) {
  Runtime runtime(2);
  Shell shell;
  shell.runtime = &runtime;
  std::atomic<int> answers{0};
  std::string last;
  std::mutex lock;
  // The reply may come from a runtime thread, hence the mutex and the atomic counter. The callback
  // refers to locals of this test, so both answers have to arrive before the test ends.
  auto invocation = [&](const char* name, const char* payload) {
    return Invocation{name, Payload{parse(payload)}, std::make_shared<Reply>([&](bool, std::string json) {
                        std::lock_guard l(lock);
                        last = std::move(json);
                        ++answers;
                      })};
  };
  ASSERT_TRUE(dispatch(shell, invocation("undo", "{}")));
  // Waits for the first answer for about a second at least, 500 turns of 2 ms, and goes on as soon
  // as it comes. A missing answer then fails the comparison below instead of hanging the test.
  for (int i = 0; i < 500 && answers.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    std::lock_guard l(lock);
    EXPECT_EQ(last, "\"invalid args `modelId` for command `undo`: command undo missing required key modelId\"");
  }
  // After the shutdown the runtime no longer runs the task, yet dispatch still returns true.
  // Releasing the task drops the last hold on the reply, which then answers for itself, so the
  // second answer is already there without a wait.
  runtime.shutdown();
  ASSERT_TRUE(dispatch(shell, invocation("undo", R"({"modelId":"m1"})")));
  EXPECT_EQ(answers.load(), 2);
  std::lock_guard l(lock);
  EXPECT_EQ(last, R"({"code":"internal","message":"worker failed: the command ended without an answer"})");
}

}  // namespace
}  // namespace vantorel::shell::commands
