// The DXF methods over the socket: inspection, import into a new and into
// an open part, and a sketch written back out as DXF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_inspection.hpp"
#include "core/document/store/part_access.hpp"
#include "shell/control/results/dxf_results.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;

std::string rectangle_dxf() {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  const int corners[5][2] = {{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    text += "0\nLINE\n8\n0\n10\n" + std::to_string(corners[i][0]) + "\n20\n" + std::to_string(corners[i][1]) +
            "\n11\n" + std::to_string(corners[i + 1][0]) + "\n21\n" + std::to_string(corners[i + 1][1]) + "\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

struct Fixture {
  testing::ControlHarness h;
  std::unique_ptr<testing::LineClient> client = h.admitted();
  std::string file = (h.home.root() / "plate.dxf").string();
  Fixture() { std::ofstream(file, std::ios::binary) << rectangle_dxf(); }

  json::Value reply(const std::string& method, const std::string& params) {
    EXPECT_TRUE(client->send_line(R"({"id":1,"method":")" + method + R"(","params":)" + params + "}"));
    auto v = json::parse(client->read_line().value_or("null"));
    return v ? *v : json::Value();
  }
  int changes() const {
    int n = 0;
    for (const auto& [event, payload] : h.app->events_copy()) n += event == "vantorel://model-changed";
    return n;
  }
};

TEST(ControlDxf, InspectsWithTheScaleOnlyWhenItIsANumber) {
  Fixture f;
  const std::string path = R"({"path":")" + f.file + "\"";
  const json::Value plain = control::dxf_report_json(*doc::inspect_dxf(f.file, std::nullopt, std::nullopt));
  EXPECT_EQ(*f.reply("inspect_dxf", path + R"(,"scale":"2","units":7})").find("result"), plain);
  const json::Value scaled = *f.reply("inspect_dxf", path + R"(,"scale":2,"units":"in"})").find("result");
  EXPECT_EQ(scaled, control::dxf_report_json(*doc::inspect_dxf(f.file, std::string("in"), 2.0)));
  EXPECT_NE(scaled, plain);
  EXPECT_EQ(f.changes(), 0);
}

TEST(ControlDxf, ImportsIntoANewPartThenIntoTheOpenOneAndExportsTheSketch) {
  Fixture f;
  const std::string path = R"({"path":")" + f.file + "\"";
  const json::Value first = *f.reply("import_dxf", path + R"(,"tolerance":0.01})").find("result");
  ASSERT_TRUE(first.is_object());
  EXPECT_TRUE(first.find("newPart")->as_bool());
  const std::string part = first.find("modelId")->as_string();
  EXPECT_EQ(first.find("import")->find("entities")->as_number().u64(), 4u);
  auto snapshot = doc::part_snapshot(*f.h.store, part);
  EXPECT_EQ(*first.find("document"), core::part::to_json_value(snapshot->document));
  EXPECT_TRUE(first.find("operationId")->is_string());
  EXPECT_EQ(f.changes(), 1);

  const json::Value second =
      *f.reply("import_dxf", path + R"(,"requestId":"r-2","modelId":")" + part + "\"}").find("result");
  EXPECT_FALSE(second.find("newPart")->as_bool());
  EXPECT_EQ(second.find("modelId")->as_string(), part);
  EXPECT_EQ(f.changes(), 2);

  const json::Value refused = f.reply("import_dxf", path + R"(,"bogus":1})");
  EXPECT_EQ(refused.find("error")->find("code")->as_string(), "bad_request") << json::to_text(refused);

  const std::string sketch = first.find("sketchId")->as_string();
  const auto target = f.h.home.root() / "out";
  const json::Value exported = *f.reply("export_sketch_dxf", R"({"modelId":")" + part + R"(","sketchId":")" + sketch +
                                                                R"(","path":")" + target.string() + "\"}")
                                    .find("result");
  const std::string written = exported.find("path")->as_string();
  EXPECT_EQ(written, target.string() + ".dxf");
  EXPECT_EQ(exported.find("bytes")->as_number().u64(), std::filesystem::file_size(written));
  EXPECT_EQ(f.changes(), 2);
}

TEST(DxfReportResult, LeavesOutWhatTheFileDoesNotStateAndMarksOnlyTrueLayerFlags) {
  doc::DxfReport r;
  r.layers = {core::exchange::DxfLayerSummary{"0", 4, std::nullopt, false, false},
              core::exchange::DxfLayerSummary{"hidden", 1, -7, true, true}};
  r.warnings = {"no units"};
  EXPECT_EQ(json::to_text(control::dxf_report_json(r)),
            R"({"binary":false,"counts":{},"layers":[{"entities":4,"name":"0"},)"
            R"({"color":-7,"entities":1,"frozen":true,"name":"hidden","off":true}],"preview":[],"warnings":["no units"]})");
}

}  // namespace
}  // namespace vantorel::shell::control
