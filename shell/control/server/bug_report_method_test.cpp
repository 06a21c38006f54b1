// prepare_bug_report over the control socket: the report is written under
// the per-user folder and answered; the model is described by the single
// open-model rule when the page cannot say which one is active.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace fs = std::filesystem;

// `params` goes in as JSON text, so a value that is no object can be sent too, as the refusal
// cases below do.
json::Value call(testing::LineClient& client, const std::string& params) {
  EXPECT_TRUE(client.send_line(R"({"id":1,"method":"prepare_bug_report","params":)" + params + "}"));
  auto v = json::parse(client.read_line().value_or("null"));
  return v ? *v : json::Value();
}

// Binary mode keeps the bytes as they are for the comparison with the reply. A file that cannot be
// opened reads as empty text.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs against one session: first a report that succeeds, then three requests that must be
// refused.
TEST(ControlBugReport, WritesTheReportDescribesTheOnlyOpenModelAndRefusesUnreadableParams) {
  {
    testing::ControlHarness h;  // its own per-user folder; the page never says it is ready
    auto client = h.admitted();
    auto part = core::document::new_part(*h.store, std::nullopt, std::nullopt);
    ASSERT_TRUE(part);

    // The unknown member `misspelt` must not cause a refusal. With `openMailApp` false no mail
    // program is started, so the test leaves nothing open on the desktop.
    const json::Value answer =
        call(*client, R"({"title":"Crash on fillet","includeModelInfo":true,"openMailApp":false,"misspelt":1})");
    const json::Value* result = answer.find("result");
    ASSERT_NE(result, nullptr) << json::to_text(answer);
    const fs::path report = result->find("reportPath")->as_string();
    EXPECT_NE(report.string().find("/com.vantorel.desktop/bug-reports/"), std::string::npos) << report;
    // The reply's text and the file must agree byte for byte.
    EXPECT_EQ(read_all(report), result->find("reportText")->as_string());
    EXPECT_NE(result->find("reportText")->as_string().find("Crash on fillet"), std::string::npos);
    EXPECT_TRUE(fs::exists(result->find("jsonPath")->as_string()));
    // True although the page never named an active model: the part made above is the one open
    // model.
    EXPECT_EQ(*result->find("modelInfoIncluded"), json::Value(true));
    EXPECT_EQ(*result->find("mailAppOpened"), json::Value(false));
    EXPECT_EQ(*result->find("folderShown"), json::Value(false));
    // No mail program was asked for, so the member is absent, not null or empty.
    EXPECT_EQ(result->find("mailError"), nullptr);
    EXPECT_TRUE(result->find("mailto")->as_string().starts_with("mailto:"));
    // The JSON file is read back from disk, which shows that the model's description was saved and
    // not just reported.
    const json::Value saved = *json::parse(read_all(result->find("jsonPath")->as_string()));
    EXPECT_NE(saved.find("model"), nullptr);

    // Three kinds of unreadable input: parameters that are no object, a null where text is needed,
    // and text where a boolean is needed. All share the code and the start of the message.
    for (const char* bad : {R"("x")", R"({"title":null})", R"({"includeModelInfo":"yes"})"}) {
      const json::Value refused = call(*client, bad);
      const json::Value* error = refused.find("error");
      ASSERT_NE(error, nullptr) << bad;
      EXPECT_EQ(*error->find("code"), json::Value("bad_request")) << bad;
      EXPECT_TRUE(error->find("message")->as_string().starts_with("invalid bug report: ")) << bad;
    }
  }
}

}  // namespace
}  // namespace vantorel::shell::control
