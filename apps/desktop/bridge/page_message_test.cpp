/*
 * Follows a page call through the steps taken before a command runs. A name with JSON text or raw
 * bytes is read into a message, the message is checked against a capability, and an answer is
 * wrapped for the page. The tests share one capability and one local page address. Refusals are
 * compared as the JSON text the page would receive, so both the wording and the quoting are fixed
 * here.
 */
#include "apps/desktop/bridge/page_message.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::desktop::bridge {
namespace {

config::Capability capability() { return config::program_capability("https://vantorel.com", false, ""); }

constexpr std::string_view kPage = "webshell://localhost/index.html";

TEST(PageMessage, ReadsTheArgumentsAsJsonAndKeepsBytesApart) {
  auto m = read_page_message("backend_info", R"({"modelId":"m1","n":[1,2]})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m.value().name, "backend_info");
  ASSERT_NE(m.value().payload.member("modelId"), nullptr);
  EXPECT_EQ(m.value().payload.member("modelId")->as_string(), "m1");

  // The length 6 is given because the bytes contain a zero. Built from the literal alone, the
  // string would end after the four bytes before it.
  auto b = read_page_bytes_message("save_image_file", std::string("\x89PNG\0\x01", 6));
  ASSERT_TRUE(b) << b.error();
  ASSERT_TRUE(b.value().payload.is_bytes());
  EXPECT_EQ(std::get<shell::commands::Payload::Bytes>(b.value().payload.data).data.size(), 6u);
}

// Each refusal is a JSON string holding its sentence, so the page gets it
// as the rejection value unchanged.
TEST(PageMessage, RefusesBeforeAnyCommandRuns) {
  // These brackets are both too deep and never closed. The expected sentence shows that the depth
  // bound stops the reader before it reaches the end of the text.
  const std::string deep(200, '[');
  struct Case {
    std::string name, args, sentence_start;
  } cases[] = {
      {"", "{}", "a command message without a command name"},
      {std::string(kMaxCommandName + 1, 'x'), "{}", "a command name of 257 bytes"},
      {"\xff\xfe", "{}", "a command name that is not UTF-8"},
      {"backend_info", "{\"a\":", "EOF while parsing"},
      {"backend_info", deep, "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    auto m = read_page_message(c.name, c.args);
    ASSERT_FALSE(m) << c.name;
    auto sentence = base::json::parse(m.error());
    ASSERT_TRUE(sentence && sentence.value().is_string()) << m.error();
    EXPECT_TRUE(sentence.value().as_string().starts_with(c.sentence_start)) << sentence.value().as_string();
  }
}

TEST(PageMessage, PayloadsOverTheCapAreRefusedUnread) {
  // The result is the refusal, so false means accepted. The cap is inclusive: 64 * 1024 * 1024 =
  // 67108864 bytes pass and 67108865 do not.
  EXPECT_FALSE(check_payload_size(kMaxPayloadBytes));
  auto refused = check_payload_size(kMaxPayloadBytes + 1);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "\"a payload of 67108865 bytes is larger than the 67108864 bytes a command may be sent\"");
  // Text over the cap is refused without being parsed: it is not even JSON.
  const std::string huge(kMaxPayloadBytes + 1, '{');
  auto m = read_page_message("backend_info", huge);
  ASSERT_FALSE(m);
  // Getting the size sentence, not a parser's, proves that the size is checked first.
  EXPECT_EQ(m.error(), *refused);
  EXPECT_FALSE(read_page_bytes_message("x", std::string(kMaxPayloadBytes + 1, '\0')));
}

TEST(PageMessage, EveryMessagePassesThePageCheck) {
  struct Case {
    std::string name, args, label, page;
    bool granted;
    std::string sentence;
  } cases[] = {
      {"backend_info", "{}", "main", std::string(kPage), true, ""},
      {"backend_info", "{}", "main", "http://example.invalid/", false,
       "backend_info not allowed from the page \"http://example.invalid/\", which is not local"},
      {"backend_info", "{}", "main", "webshell://localhost.example/", false,
       "backend_info not allowed from the page \"webshell://localhost.example/\", which is not local"},
      {"backend_info", "{}", "other", std::string(kPage), false, "backend_info not allowed on the window \"other\""},
      {"plugin:fs|read_file", "{}", "main", std::string(kPage), false,
       "plugin:fs|read_file not allowed: no capability grants it"},
      {"plugin:opener|open_url", R"({"url":"https://vantorel.com/docs"})", "main", std::string(kPage), true, ""},
      {"plugin:opener|open_url", R"({"url":"https://vantorel.com.evil/"})", "main", std::string(kPage), false,
       "plugin:opener|open_url not allowed for the address \"https://vantorel.com.evil/\""},
      {"plugin:opener|open_url", R"({"url":5})", "main", std::string(kPage), false,
       "plugin:opener|open_url not allowed for the address \"\""},
  };
  const auto cap = capability();
  for (const auto& c : cases) {
    auto m = read_page_message(c.name, c.args);
    ASSERT_TRUE(m) << c.name;
    auto granted = check_message(cap, m.value(), c.label, c.page);
    EXPECT_EQ(static_cast<bool>(granted), c.granted) << c.name << " " << c.page;
    if (!granted) {
      EXPECT_EQ(granted.error(), rejection(c.sentence));
    }
  }
}

TEST(PageMessage, TheEnvelopeCarriesTheValueUnchanged) {
  EXPECT_EQ(answer_envelope(true, R"({"kernel":"vantorel-kernel"})"), R"({"ok":true,"value":{"kernel":"vantorel-kernel"}})");
  EXPECT_EQ(answer_envelope(false, R"("Command nope not found")"), R"({"ok":false,"error":"Command nope not found"})");
  // Empty text has to become null, because nothing after "value": would not be JSON.
  EXPECT_EQ(answer_envelope(true, ""), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
