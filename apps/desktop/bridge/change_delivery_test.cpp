#include "apps/desktop/bridge/change_delivery.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::apps::desktop::bridge {
namespace {

using Clock = ChangeDeliveries::Clock;

std::string change(const std::string& model, int revision, const std::string& extra = "") {
  return R"({"modelId":")" + model + R"(","report":{"revision":)" + std::to_string(revision) + "}" + extra + "}";
}

int revision_of(const std::string& payload) {
  return static_cast<int>(base::json::parse(payload).value().find("report")->find("revision")->as_number().as_f64());
}

// However many changes come while the page holds one, the page is sent the
// latest next, once; another model's changes are not held by it.
TEST(ChangeDeliveries, ThePageGetsTheLatestChangeOfEachModelOnceItTookTheLast) {
  for (const int burst : {1, 2, 50}) {
    SCOPED_TRACE(burst);
    ChangeDeliveries d;
    const auto t = Clock::now();
    ASSERT_TRUE(d.offer(change("m1", 1), t));
    for (int k = 0; k < burst; ++k) EXPECT_FALSE(d.offer(change("m1", 2 + k), t));
    const auto other = d.offer(change("m2", 7), t);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->model_id, "m2");

    const auto next = d.delivered("m1");
    ASSERT_TRUE(next);
    EXPECT_EQ(revision_of(*next), 1 + burst);
    const auto sent = d.offer(*next, t);  // nothing of m1 is with the page now
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->model_id, "m1");
    EXPECT_FALSE(d.delivered("m1"));
    EXPECT_FALSE(d.delivered("m2"));
    EXPECT_EQ(d.models(), 0u);
  }
}

// A save target and an author of a change that was passed over reach the
// page with the change that replaced it, unless that names its own.
TEST(ChangeDeliveries, APassedOverSaveAndAuthorAreCarried) {
  struct Case {
    std::string earlier, later, saved, source;
  };
  const Case cases[] = {
      {R"(,"savedPath":"/a/p.vtpt","source":"e2e")", "", "/a/p.vtpt", "e2e"},
      {R"(,"savedPath":"/a/p.vtpt")", R"(,"savedPath":"/b/q.vtpt")", "/b/q.vtpt", ""},
      {R"(,"source":"e2e")", R"(,"savedPath":"/b/q.vtpt")", "/b/q.vtpt", "e2e"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.earlier + " | " + c.later);
    ChangeDeliveries d;
    const auto t = Clock::now();
    ASSERT_TRUE(d.offer(change("m1", 1), t));
    EXPECT_FALSE(d.offer(change("m1", 2, c.earlier), t));
    EXPECT_FALSE(d.offer(change("m1", 3), t));
    EXPECT_FALSE(d.offer(change("m1", 4, c.later), t));
    const auto next = d.delivered("m1");
    ASSERT_TRUE(next);
    const auto value = base::json::parse(*next).value();
    EXPECT_EQ(revision_of(*next), 4);
    const auto* saved = value.find("savedPath");
    const auto* source = value.find("source");
    EXPECT_EQ(saved ? saved->as_string() : "", c.saved);
    EXPECT_EQ(source ? source->as_string() : "", c.source);
  }
}

// A page that never finished with a change (it was reloaded) does not hold
// the model's later ones past the limit; a payload naming no model is sent
// as it is and waits on nothing.
TEST(ChangeDeliveries, ALostDeliveryAndAnUnnamedPayloadHoldNothing) {
  ChangeDeliveries d;
  const auto t = Clock::now();
  ASSERT_TRUE(d.offer(change("m1", 1), t));
  EXPECT_FALSE(d.offer(change("m1", 2), t + kChangeDeliveryLimit));
  const auto late = d.offer(change("m1", 3), t + kChangeDeliveryLimit + std::chrono::seconds(1));
  ASSERT_TRUE(late);
  EXPECT_EQ(revision_of(late->payload), 3);
  EXPECT_FALSE(d.delivered("m1"));

  for (const char* payload : {R"({"kind":"part"})", "[1]", "not json"}) {
    const auto sent = d.offer(payload, t);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->payload, payload);
    EXPECT_TRUE(sent->model_id.empty());
  }
  EXPECT_EQ(d.models(), 0u);
}

// The model is the payload's own member, wherever it stands and whatever
// the document before it holds: nested ids, brackets and quotes in strings.
TEST(ChangeDeliveries, TheModelIsThePayloadsOwnMemberAfterAnyDocument) {
  const std::string document =
      R"({"features":[{"id":"s1","modelId":"m9","name":"a \"}{[\" b","entities":[[1.5,2],[3,4]]}],"name":"P"})";
  const struct {
    std::string payload;
    std::string model;
  } rows[] = {
      {R"({"document":)" + document + R"(,"modelId":"m1","report":{"revision":2}})", "m1"},
      {R"({"modelId":"m2","document":)" + document + "}", "m2"},
      {R"({"document":)" + document + R"(,"report":{"modelId":"m3"}})", ""},
  };
  for (const auto& row : rows) {
    ChangeDeliveries d;
    const auto sent = d.offer(row.payload, Clock::now());
    ASSERT_TRUE(sent) << row.payload;
    EXPECT_EQ(sent->model_id, row.model) << row.payload;
    EXPECT_EQ(sent->payload, row.payload);
  }
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
