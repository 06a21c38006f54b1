/*
 * Feeds one document and one matching report to the accuracy notes and expects a single note, for
 * the helical sweep that was built. The other features each miss one condition: wrong type, a path
 * without a helix, or a status that means no body.
 */
#include "apps/mcp/tools/answer/sweep_accuracy.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

TEST(SweepAccuracy, OnlyBuiltSweepsAlongAHelixAreNamed) {
  // "unreported" is in the document but left out of the report, which must silence it just as
  // "suppressed" and "error" silence "off" and "broken".
  const json::Value document = json::parse(R"({"features": [
    {"id": "box", "type": "box", "size": [1, 1, 1]},
    {"id": "spring", "type": "sweep", "sketch": "s", "path": {"helix": {"radius": 20, "pitch": 8, "turns": 5}}},
    {"id": "straight", "type": "sweep", "sketch": "s", "path": {"segments": [{"line": [0, 50]}]}},
    {"id": "bend", "type": "sweep", "sketch": "s", "path": {"segments": [{"line": [0, 50]},
      {"arc": {"through": [6, 64], "to": [20, 70]}}]}},
    {"id": "off", "type": "sweep", "sketch": "s", "path": {"helix": {"radius": 5, "pitch": 3, "turns": 1}}},
    {"id": "broken", "type": "sweep", "sketch": "s", "path": {"helix": {"radius": 5, "pitch": 3, "turns": 1}}},
    {"id": "unreported", "type": "sweep", "sketch": "s", "path": {"helix": {"radius": 5, "pitch": 3, "turns": 1}}}
  ]})").value();
  // "bend" carries a warning, which counts as built, so its segment path alone is what keeps it
  // out.
  const json::Value report = json::parse(R"({"features": [
    {"id": "box", "status": "ok"}, {"id": "spring", "status": "ok"}, {"id": "straight", "status": "ok"},
    {"id": "bend", "status": "warning"}, {"id": "off", "status": "suppressed"}, {"id": "broken", "status": "error"}
  ]})").value();
  const std::string tail =
      ", built through profile copies every 15° at most; its body's volume and mass lie less than 0.1 % below those "
      "of the exact sweep";
  EXPECT_EQ(sweep_accuracy_notes(document, report),
            (std::vector<std::string>{"spring: a sweep along a helix" + tail}));
  // A null value in place of either argument gives an empty list.
  EXPECT_TRUE(sweep_accuracy_notes(json::Value(), report).empty());
  EXPECT_TRUE(sweep_accuracy_notes(document, json::Value()).empty());
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
