// The page's command messages under mutated names and payloads.
//
// The first byte chooses the form (JSON text or raw bytes); the rest is the
// name up to the first NUL byte, then the payload. Each message is read,
// checked as a call of the page at the embedded origin and, when it is a
// granted plugin call, decoded as the window would. Checks:
//   * a refusal is a JSON string (the page's rejection value), never a throw;
//   * a read message keeps its name, and its JSON payload writes back to
//     text that reads to the same value;
//   * the envelope around any answer is JSON whose "ok" tells the side.
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/bridge/host_calls.hpp"
#include "apps/desktop/bridge/page_message.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace bridge = vantorel::apps::desktop::bridge;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void expect_rejection(const std::string& text, std::span<const std::uint8_t> input) {
  auto value = json::parse(text);
  expect(value && value.value().is_string() && !value.value().as_string().empty(), "a refusal that is not a JSON string",
         input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const bool bytes_form = (input[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view name = rest.substr(0, cut);
  const std::string_view payload = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

  auto read = bytes_form ? bridge::read_page_bytes_message(name, std::string(payload))
                         : bridge::read_page_message(name, payload);
  if (!read) return expect_rejection(read.error(), input);
  const bridge::PageMessage& m = read.value();
  expect(m.name == name, "the name changed on the way", input);
  if (const auto* v = std::get_if<json::Value>(&m.payload.data)) {
    auto again = json::parse(json::to_text(*v));
    expect(again && again.value() == *v, "the payload does not write back to itself", input);
  }

  static const auto capability = vantorel::apps::desktop::config::program_capability("https://vantorel.com", false, "");
  auto granted = bridge::check_message(capability, m, "main", "webshell://localhost/index.html");
  if (!granted) return expect_rejection(granted.error(), input);
  if (bridge::is_plugin_command(m.name)) {
    expect(granted.value().entry.has_value(), "a plugin call granted without its entry", input);
    auto call = bridge::decode_host_call(m);
    if (!call) expect_rejection(call.error(), input);
    if (call && std::holds_alternative<bridge::Listen>(call.value()))
      expect(bridge::is_event_name(std::get<bridge::Listen>(call.value()).event), "a listen of a bad event name", input);
  }

  const std::string answer = json::to_text(json::Value(std::string(name)));
  auto envelope = json::parse(bridge::answer_envelope(bytes_form, answer));
  expect(envelope && envelope.value().find("ok") && envelope.value().find("ok")->as_bool() == bytes_form,
         "an envelope that does not read back", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(page_message) { return vantorel::fuzz::run(argc, argv, "page_message", one); }
