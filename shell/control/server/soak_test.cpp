// Many sessions at once, each a fixed-seed mix of reads, dry-run edits,
// refused lines and one that leaves early: every request is answered
// exactly once with a whole line, and at the end no session, page request
// or operation is left.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;

constexpr int kSessions = 64;
constexpr int kRequestsPerSession = 12;

std::string request_line(std::mt19937& rng, int id, const std::string& model) {
  const std::string m = R"("modelId":")" + model + "\"";
  switch (rng() % 5) {
    case 0: return R"({"id":)" + std::to_string(id) + R"(,"method":"status"})";
    case 1: return R"({"id":)" + std::to_string(id) + R"(,"method":"get_document","params":{)" + m + "}}";
    case 2:
      return R"({"id":)" + std::to_string(id) + R"(,"method":"apply_operations","params":{)" + m +
             R"(,"dryRun":true,"ops":[{"op":"set_name","name":"x"}]}})";
    case 3: return R"({"id":)" + std::to_string(id) + R"(,"method":"no_such_method"})";
    default: return R"({"id":)" + std::to_string(id) + R"(,"method":"operation_status","params":{"operationId":"op-0"}})";
  }
}

TEST(ControlSoak, EverySessionGetsEachAnswerOnceAndNothingIsLeftBehind) {
  testing::ControlHarness h({}, 4);
  auto part = core::document::new_part(*h.store, std::nullopt, std::nullopt);
  ASSERT_TRUE(part);
  const std::string model = part->report.model_id;
  std::vector<std::thread> clients;
  std::atomic<int> faults{0};
  for (int s = 0; s < kSessions; ++s) {
    clients.emplace_back([&, s] {
      std::mt19937 rng(1000 + s);
      auto client = h.admitted();
      const bool leaver = s % 16 == 15;
      std::string batch;
      for (int i = 0; i < kRequestsPerSession; ++i) batch += request_line(rng, i, model) + "\n";
      batch += "not json\n";
      if (!client->send(batch)) ++faults;
      if (leaver) return;  // closes with answers still on their way
      std::set<std::string> ids;
      for (int i = 0; i <= kRequestsPerSession; ++i) {
        const auto line = client->read_line();
        auto reply = json::parse(line.value_or(""));
        if (!line || !reply || !reply->is_object()) {
          ++faults;
          return;
        }
        const json::Value* id = reply->find("id");
        if (!ids.insert(id != nullptr ? json::to_text(*id) : "?").second) ++faults;
      }
      if (ids.size() != kRequestsPerSession + 1) ++faults;  // twelve ids and the refused line's null
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(faults.load(), 0);
  for (int i = 0; i < 500 && h.server->connected_clients() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(h.server->connected_clients(), 0u);
  EXPECT_EQ(h.bridge->pending_count(), 0u);
  EXPECT_TRUE(h.store->registry()->running().empty());
}

}  // namespace
}  // namespace vantorel::shell::control
