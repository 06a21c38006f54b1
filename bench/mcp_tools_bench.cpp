// The part summary vantorel-mcp answers most part tools with, for a large
// part: 500 features, 250 bodies and the report from before the change, so
// every body gets its change line. Reported per summary, in microseconds.
// Also: the answer writer over a reply of about 10 MB (bytes per second),
// the mass-properties answer of a 200-body reply, and the reference tool's
// `full` text and topic index.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/modeling/mass_properties.hpp"
#include "apps/mcp/tools/modeling/reference_tool.hpp"

namespace {

namespace json = vantorel::base::json;
namespace tools = vantorel::apps::mcp::tools;

json::Value body(int i, double grow) {
  const double s = 10.0 + i * 0.25 + grow;
  json::Map box{{"min", json::Value::Array{0.0, 0.0, 0.0}}, {"max", json::Value::Array{s, s * 0.5, 3.0}}};
  return json::Map{{"bodyId", "b" + std::to_string(i)},     {"name", "Body " + std::to_string(i)},
                   {"volume", s * s * 1.5},                  {"faceCount", 6 + i % 5},
                   {"edgeCount", 12 + i % 7},                {"bbox", std::move(box)},
                   {"mass", s * 4.2},                        {"material", json::Map{{"id", "steel"}, {"name", "Steel"}}}};
}

void BM_PartSummaryWithChanges(benchmark::State& state) {
  json::Value::Array features, statuses, parameters, before, after;
  for (int i = 0; i < 500; ++i) {
    const std::string id = "f" + std::to_string(i);
    features.emplace_back(json::Map{{"id", id}, {"type", i % 2 ? "extrude" : "sketch"}});
    statuses.emplace_back(json::Map{{"id", id}, {"status", i % 50 ? "ok" : "error"}, {"message", " too thin "}});
  }
  for (int i = 0; i < 40; ++i) {
    parameters.emplace_back(json::Map{{"name", "p" + std::to_string(i)}, {"value", i * 1.5}, {"unit", "mm"}});
  }
  for (int i = 0; i < 250; ++i) {
    before.push_back(body(i, 0.0));
    after.push_back(body(i, i % 3 ? 0.0 : 1.0));
  }
  const json::Value document = json::Map{{"name", "Large"}, {"parameters", parameters}, {"features", features}};
  const json::Value report = json::Map{{"revision", 9}, {"features", statuses}, {"bodies", after}};
  const json::Value previous = json::Map{{"bodies", before}};
  for (auto _ : state) {
    json::Value summary = tools::format_part_summary(document, report, &previous);
    benchmark::DoNotOptimize(tools::result_json_text(summary));
  }
}
BENCHMARK(BM_PartSummaryWithChanges)->Unit(benchmark::kMicrosecond);

// About 10 MB of mesh-like rows: nested objects, float arrays, ids.
json::Value large_reply() {
  json::Value::Array rows;
  for (int i = 0; i < 60000; ++i) {
    rows.emplace_back(json::Map{{"id", "v" + std::to_string(i)},
                                {"point", json::Value::Array{i * 0.1234567, i * 0.7654321, 1.0 / (i + 1)}},
                                {"normal", json::Value::Array{0.0, 0.0, 1.0}},
                                {"faces", json::Value::Array{i, i + 1, i + 2}}});
  }
  return json::Map{{"modelId", "m1"}, {"items", std::move(rows)}};
}

void BM_WriteResultJson10MB(benchmark::State& state) {
  json::Value reply = large_reply();
  tools::round_result_numbers(reply);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tools::result_json_text(reply);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteResultJson10MB)->Unit(benchmark::kMillisecond);

void BM_MassPropertiesAnswer(benchmark::State& state) {
  json::Value::Array bodies;
  for (int i = 0; i < 200; ++i) bodies.push_back(body(i, 0.0));
  const json::Value reply = json::Map{{"volume", 987654.321},       {"area", 12345.6789},
                                      {"mass", 2666.6666667},        {"density", 2.7},
                                      {"bodies", std::move(bodies)}, {"bbox", json::Map{{"min", json::Value::Array{0.0, 0.0, 0.0}},
                                                                                       {"max", json::Value::Array{80.0, 50.0, 8.0}}}}};
  for (auto _ : state) {
    json::Value answer = tools::mass_properties_answer("m1", std::nullopt, 2.7, reply);
    tools::round_result_numbers(answer);
    benchmark::DoNotOptimize(tools::result_json_text(answer));
  }
}
BENCHMARK(BM_MassPropertiesAnswer)->Unit(benchmark::kMicrosecond);

void BM_ModelingReference(benchmark::State& state) {
  const auto topic = state.range(0) == 0 ? tools::ReferenceTopic::kFull : tools::ReferenceTopic::kAll;
  for (auto _ : state) benchmark::DoNotOptimize(tools::modeling_reference_text(topic));
}
BENCHMARK(BM_ModelingReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
