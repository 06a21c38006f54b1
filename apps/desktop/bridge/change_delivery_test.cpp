#include "apps/desktop/bridge/change_delivery.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::apps::desktop::bridge {
namespace {

using Clock = ChangeDeliveries::Clock;
using shell::commands::ModelChange;

// A change as the shell makes it: members in key order, the places of
// "savedPath" and "source" noted, either set through the record.
ModelChange change(const std::string& model, int revision,
                   const std::optional<std::string>& saved = std::nullopt,
                   const std::optional<std::string>& source = std::nullopt) {
  ModelChange c;
  c.model_id = model;
  c.text =
      R"({"modelId":")" + model + R"(","report":{"revision":)" + std::to_string(revision) + "}";
  c.saved_path_at = c.source_at = c.text.size();
  c.text += R"(,"summary":{"revision":)" + std::to_string(revision) + "}}";
  if (saved) shell::commands::set_saved_path(c, *saved);
  if (source) shell::commands::set_source(c, *source);
  return c;
}

int revision_of(const ModelChange& c) {
  return static_cast<int>(
      base::json::parse(c.text).value().find("report")->find("revision")->as_number().as_f64());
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
    EXPECT_EQ(sent->text, next->text);
    EXPECT_FALSE(d.delivered("m1"));
    EXPECT_FALSE(d.delivered("m2"));
    EXPECT_EQ(d.models(), 0u);
  }
}

// A save target and an author of a change that was passed over reach the
// page with the change that replaced it, unless that names its own; the
// payload then reads as one the shell made with them.
TEST(ChangeDeliveries, APassedOverSaveAndAuthorAreCarried) {
  using Named = std::optional<std::string>;
  struct Case {
    Named earlier_saved, earlier_source, later_saved, later_source;
    std::string saved, source;
  };
  const Case cases[] = {
      {"/a/p.vtpt", "e2e", {}, {}, "/a/p.vtpt", "e2e"},
      {"/a/p.vtpt", {}, "/b/q.vtpt", {}, "/b/q.vtpt", ""},
      {{}, "e2e", "/b/q.vtpt", {}, "/b/q.vtpt", "e2e"},
      {"/a/p.vtpt", {}, {}, "Claude", "/a/p.vtpt", "Claude"},
      {"/a/\"p\" ü.vtpt", "Claude", {}, "AI assistant", "/a/\"p\" ü.vtpt", "AI assistant"},
      {{}, {}, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved + " | " + c.source);
    ChangeDeliveries d;
    const auto t = Clock::now();
    ASSERT_TRUE(d.offer(change("m1", 1), t));
    EXPECT_FALSE(d.offer(change("m1", 2, c.earlier_saved, c.earlier_source), t));
    EXPECT_FALSE(d.offer(change("m1", 3), t));
    EXPECT_FALSE(d.offer(change("m1", 4, c.later_saved, c.later_source), t));
    const auto next = d.delivered("m1");
    ASSERT_TRUE(next);
    EXPECT_EQ(revision_of(*next), 4);
    EXPECT_EQ(next->saved_path.value_or(""), c.saved);
    EXPECT_EQ(next->source.value_or(""), c.source);
    const Named saved = c.saved.empty() ? Named() : Named(c.saved);
    const Named source = c.source.empty() ? Named() : Named(c.source);
    EXPECT_EQ(next->text, change("m1", 4, saved, source).text);
    const auto value = base::json::parse(next->text).value();
    const auto* saved_member = value.find("savedPath");
    const auto* source_member = value.find("source");
    EXPECT_EQ(saved_member ? saved_member->as_string() : "", c.saved);
    EXPECT_EQ(source_member ? source_member->as_string() : "", c.source);
  }
}

// A page that never finished with a change (it was reloaded) does not hold
// the model's later ones past the limit; a change naming no model is sent
// as it is and waits on nothing.
TEST(ChangeDeliveries, ALostDeliveryAndAnUnnamedChangeHoldNothing) {
  ChangeDeliveries d;
  const auto t = Clock::now();
  ASSERT_TRUE(d.offer(change("m1", 1), t));
  EXPECT_FALSE(d.offer(change("m1", 2), t + kChangeDeliveryLimit));
  const auto late = d.offer(change("m1", 3), t + kChangeDeliveryLimit + std::chrono::seconds(1));
  ASSERT_TRUE(late);
  EXPECT_EQ(revision_of(*late), 3);
  EXPECT_FALSE(d.delivered("m1"));

  for (int k = 0; k < 2; ++k) {
    const auto sent = d.offer(change("", 5, "/a/p.vtpt"), t);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, change("", 5, "/a/p.vtpt").text);
    EXPECT_TRUE(sent->model_id.empty());
  }
  EXPECT_EQ(d.models(), 0u);
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
