/*
 * Runs messages through read_page_message and then decode_host_call, the same two steps for good
 * and bad input. One test checks which alternative comes out and what it holds, the other the
 * exact rejection text. Messages are built by the real reader rather than by hand, so the payload
 * has the form the decoder meets.
 */
#include "apps/desktop/bridge/host_calls.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::desktop::bridge {
namespace {

// Decodes a message expected to succeed. A refusal is recorded as a failure with its text, and
// NotAvailable is returned so that the caller still has a value to look at.
HostCall decoded(std::string_view name, std::string_view args) {
  auto m = read_page_message(name, args);
  EXPECT_TRUE(m);
  auto call = decode_host_call(m.value());
  EXPECT_TRUE(call) << call.error();
  return call ? call.value() : HostCall{NotAvailable{}};
}

TEST(HostCalls, DecodesTheCallsTheWindowAnswers) {
  // std::get throws when another alternative is held, so a wrong decode fails the test here.
  auto listen = std::get<Listen>(decoded("plugin:event|listen", R"({"event":"vantorel://close-requested","handler":3})"));
  EXPECT_EQ(listen.event, "vantorel://close-requested");
  EXPECT_EQ(listen.handler, 3u);
  // The id arrives as "eventId" but lands in the member named handler.
  EXPECT_EQ(std::get<Unlisten>(decoded("plugin:event|unlisten", R"({"event":"webshell://resize","eventId":9})")).handler, 9u);
  EXPECT_TRUE(std::get<SetFullscreen>(decoded("plugin:window|set_fullscreen", R"({"value":true})")).on);
  EXPECT_EQ(std::get<OpenUrl>(decoded("plugin:opener|open_url", R"({"url":"https://vantorel.com/"})")).url,
            "https://vantorel.com/");
  EXPECT_TRUE(std::holds_alternative<IsFullscreen>(decoded("plugin:window|is_fullscreen", "{}")));
  EXPECT_TRUE(std::holds_alternative<StartDragging>(decoded("plugin:window|start_dragging", "{}")));
  EXPECT_TRUE(std::holds_alternative<ToggleMaximize>(decoded("plugin:window|internal_toggle_maximize", "{}")));
  // Granted, but nothing here carries it out.
  EXPECT_TRUE(std::holds_alternative<NotAvailable>(decoded("plugin:path|join", R"({"paths":["a"]})")));
}

TEST(HostCalls, RefusesBadArgumentsWithTheDispatchersForms) {
  // The rejection column holds the bare sentence; rejection() puts it in its JSON form for the
  // comparison below.
  struct Case {
    std::string name, args, rejection;
  } cases[] = {
      {"plugin:window|set_fullscreen", "{}",
       "invalid args `value` for command `plugin:window|set_fullscreen`: command plugin:window|set_fullscreen missing required key value"},
      {"plugin:window|set_fullscreen", R"({"value":"yes"})",
       "invalid args `value` for command `plugin:window|set_fullscreen`: invalid type: string \"yes\", expected a boolean"},
      {"plugin:event|listen", R"({"event":"x","handler":-1})",
       "invalid args `handler` for command `plugin:event|listen`: invalid value: integer `-1`, expected u64"},
      {"plugin:event|listen", R"({"event":"a');alert(1)//","handler":1})",
       "invalid args `event` for command `plugin:event|listen`: an event name holds only letters, digits and \"-\", \"/\", \":\", \"_\""},
      {"plugin:opener|open_url", "null",
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key url"},
  };
  for (const auto& c : cases) {
    auto m = read_page_message(c.name, c.args);
    // Reading must succeed even for these arguments: each is valid JSON, "null" included, so the
    // refusal tested is the decoder's own.
    ASSERT_TRUE(m);
    auto call = decode_host_call(m.value());
    ASSERT_FALSE(call) << c.args;
    EXPECT_EQ(call.error(), rejection(c.rejection));
  }
  // A raw byte is not taken for a boolean: the payload has no member "value", so the call is
  // refused.
  auto bytes = read_page_bytes_message("plugin:window|set_fullscreen", "\x01");
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(decode_host_call(bytes.value()));
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
