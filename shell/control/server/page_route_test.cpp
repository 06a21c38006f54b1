// set_view, set_selection and render_views travel to the page through the
// interface bridge only after their arguments passed; the page's answer is
// the reply.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "shell/control/testing/control_harness.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;

// Answers every "vantorel://ui-request" with {"method", "params"} of the
// request, as the page would answer with its own result.
class StandInPage {
 public:
  // The thread starts in the body, when `requests` and `stop_` are already initialised, since it
  // uses both from its first pass.
  explicit StandInPage(testing::ControlHarness& h) : h_(h) {
    h.bridge->mark_ready();
    thread_ = std::thread([this] {
      // The events come as a full copy each time, so `seen` carries on from the last one looked
      // at; starting again at zero would answer and count old requests twice.
      std::size_t seen = 0;
      while (!stop_) {
        const auto events = h_.app->events_copy();
        for (; seen < events.size(); ++seen) {
          if (events[seen].first != "vantorel://ui-request") continue;
          const json::Value request = *json::parse(events[seen].second);
          // Counted before resolve() lets the reply go out, so a test that has read its reply
          // finds the request in the count.
          ++requests;
          json::Map echo;
          echo.insert_or_assign("method", *request.find("method"));
          echo.insert_or_assign("params", *request.find("params"));
          h_.bridge->resolve(request.find("requestId")->as_number().u64(), json::Value(std::move(echo)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // The thread uses `h_` until it is joined, so the harness has to be declared before the page and
  // thereby outlive it.
  ~StandInPage() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<int> requests{0};

 private:
  testing::ControlHarness& h_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends one request and waits for its one line of reply, which is why the fixed id 1 is enough.
// `params` is pasted in as it stands and must be JSON text. No reply reads as JSON null, and a
// reply that does not parse gives a default Value.
json::Value call(testing::LineClient& client, const std::string& method, const std::string& params) {
  EXPECT_TRUE(client.send_line(R"({"id":1,"method":")" + method + R"(","params":)" + params + "}"));
  auto v = json::parse(client.read_line().value_or("null"));
  return v ? *v : json::Value();
}

TEST(ControlPageRoute, ForwardsCheckedRequestsAndRefusesTheRestBeforeThePageSeesThem) {
  testing::ControlHarness h;
  StandInPage page(h);
  auto client = h.admitted();
  auto part = core::document::new_part(*h.store, std::nullopt, std::nullopt);
  const std::string id = part->report.model_id;

  const std::string view = R"({"view":"top","fit":true})";
  // The echo equals the request exactly, so nothing was added to or dropped from the view on its
  // way.
  EXPECT_EQ(*call(*client, "set_view", view).find("result"),
            *json::parse(R"({"method":"set_view","params":)" + view + "}"));
  const std::string selection = R"({"items":[{"modelId":")" + id + R"(","kind":"body","bodyId":"b0"}]})";
  EXPECT_EQ(*call(*client, "set_selection", selection).find("result")->find("params"), *json::parse(selection));
  // Only modelId and width are given. The page gets the width cut from 100000 to 2048, and the
  // height, background and four views filled in.
  const json::Value rendered = call(*client, "render_views", R"({"modelId":")" + id + R"(","width":100000})");
  EXPECT_EQ(json::to_text(*rendered.find("result")->find("params")),
            R"({"background":"gradient","height":600,"modelId":")" + id +
                R"(","views":["iso","front","top","right"],"width":2048})");
  EXPECT_EQ(page.requests.load(), 3);

  // The last entry carries a projection and a section besides the unknown model, and still has to
  // be refused for the model.
  const std::pair<const char*, std::string> refused[] = {
      {"set_view", R"({"view":"Top"})"},
      {"set_selection", R"({"items":null})"},
      {"render_views", R"({"views":[]})"},
      {"render_views", R"({"modelId":"m404"})"},
      {"set_view", R"({"projection":"persp","section":{"axis":"x"},"modelId":"m404"})"},
  };
  for (const auto& [method, params] : refused) {
    const json::Value reply = call(*client, method, params);
    const json::Value* e = reply.find("error");
    ASSERT_NE(e, nullptr) << params;
    EXPECT_NE(*e->find("code"), json::Value("ui_unavailable")) << json::to_text(reply);
    // Only set_view is held to not_found for the unknown model; render_views with m404 passes with
    // any code other than ui_unavailable.
    if (std::string(method) == "set_view" && params.find("m404") != std::string::npos) {
      EXPECT_EQ(*e->find("code"), json::Value("not_found")) << json::to_text(reply);
    }
  }
  // Still the three from above: none of the five refusals was counted by the page, and no request
  // is left waiting in the bridge.
  EXPECT_EQ(page.requests.load(), 3);
  EXPECT_EQ(h.bridge->pending_count(), 0u);
}

TEST(ControlPageRoute, CloseModelKeepsTheUnsavedWorkFirstAndSaysSo) {
  testing::ControlHarness h;
  auto recovery = std::make_shared<files::RecoveryState>();
  const std::filesystem::path folder = h.home.root() / "recovery";
  // The second argument names the subfolder of this run: files land in recovery/s1-1, and the ids
  // in replies start with "s1-1/".
  recovery->set_store(folder, "s1-1");
  h.shell.states.manage(recovery);
  StandInPage page(h);
  auto client = h.admitted();
  auto part = core::document::new_part(*h.store, std::nullopt, std::nullopt);
  const std::string id = part->report.model_id;

  const json::Value reply = call(*client, "close_model", R"({"modelId":")" + id + R"("})");
  const json::Value* result = reply.find("result");
  ASSERT_NE(result, nullptr) << json::to_text(reply);
  // The result is the page's echo, method and params, with `recovery` and `note` added beside
  // them.
  EXPECT_EQ(*result->find("method"), json::Value("close_model"));
  // The page hears that the work was kept, for a question still up about the model.
  EXPECT_EQ(json::to_text(*result->find("params")), R"({"kept":true,"modelId":")" + id + R"("})");
  EXPECT_EQ(*result->find("recovery")->find("id"), json::Value("s1-1/" + id));
  const std::string note = result->find("note")->as_string();
  EXPECT_NE(note.find("were kept as the recovery snapshot s1-1/" + id), std::string::npos) << note;
  // The reply alone would not prove that anything was written, so the record is read back from
  // disk and its revision compared with the one the reply gave.
  std::ifstream record(folder / "s1-1" / (id + ".json"));
  std::stringstream text;
  text << record.rdbuf();
  const auto entry = core::document::read_recovery_entry(text.str());
  ASSERT_TRUE(entry) << text.str();
  EXPECT_EQ(entry->revision, result->find("recovery")->find("revision")->as_number().u64());
  EXPECT_TRUE(std::filesystem::exists(folder / "s1-1" / (id + ".vtpt")));
  EXPECT_EQ(recovery->kept_after_exit(), std::vector<std::string>{id});
  EXPECT_EQ(page.requests.load(), 1);

  // Work that cannot be kept leaves the model open: the page is not asked.
  auto other = core::document::new_part(*h.store, std::nullopt, std::nullopt);
  // With a plain file at the folder's path, no snapshot can be written below it. The temporary
  // stream closes at the end of its statement, so the file is in place before the request goes
  // out.
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "a file where the recovery folder was";
  const json::Value refused = call(*client, "close_model", R"({"modelId":")" + other->report.model_id + R"("})");
  ASSERT_NE(refused.find("error"), nullptr) << json::to_text(refused);
  EXPECT_NE(refused.find("error")->find("message")->as_string().find("was not closed"), std::string::npos);
  // The count stays at the one request of the first close, so the refusal came before the page was
  // asked.
  EXPECT_EQ(page.requests.load(), 1);
}

}  // namespace
}  // namespace vantorel::shell::control
