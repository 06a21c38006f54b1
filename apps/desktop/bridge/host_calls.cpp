/*
 * Turns a page message into one of the HostCall alternatives by comparing its name with the fixed
 * plugin names, then reading the arguments that call needs. Argument failures come back as
 * rejection text that names the argument and the command. The code keeps no state and carries
 * nothing out; acting on the result is left to the caller.
 */
#include "apps/desktop/bridge/host_calls.hpp"

#include <algorithm>

#include "base/json/json.hpp"

namespace vantorel::apps::desktop::bridge {
namespace {

namespace json = base::json;

// Reads the required argument `key` with the JSON layer's own refusals,
// in the form the dispatcher uses for its commands.
template <class T>
base::Result<T, std::string> argument(const PageMessage& m, std::string_view key) {
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + m.name + "`: ";
  const json::Value* value = m.payload.member(key);
  // An explicit null counts as missing, so {"value":null} gets the same refusal as {}.
  if (value == nullptr || value->is_null())
    return base::Err(rejection(prefix + "command " + m.name + " missing required key " + std::string(key)));
  auto read = json::from_value<T>(*value);
  if (!read) return base::Err(rejection(prefix + read.error().message));
  return std::move(read).value();
}

// Call is brace-initialised as {event, id}, so Listen and Unlisten must keep their members in that
// order. The id comes from whichever key the command uses.
template <class Call>
base::Result<HostCall, std::string> event_call(const PageMessage& m, std::string_view id_key) {
  auto event = argument<std::string>(m, "event");
  if (!event) return base::Err(std::move(event).error());
  // Tested before the id is read, so a message with both wrong is refused for its event.
  if (!is_event_name(event.value()))
    return base::Err(rejection("invalid args `event` for command `" + m.name +
                               "`: an event name holds only letters, digits and \"-\", \"/\", \":\", \"_\""));
  auto id = argument<std::uint64_t>(m, id_key);
  if (!id) return base::Err(std::move(id).error());
  return HostCall{Call{std::move(event).value(), id.value()}};
}

}  // namespace

bool is_event_name(std::string_view name) {
  // The ranges are spelled out in ASCII, so the result does not depend on the locale. An empty
  // name fails.
  return !name.empty() && name.size() <= kMaxCommandName && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

base::Result<HostCall, std::string> decode_host_call(const PageMessage& m) {
  const std::string_view name = m.name;
  // Bytes carry no named argument, so a call that needs one is refused as missing it.
  if (name == "plugin:event|listen") return event_call<Listen>(m, "handler");
  if (name == "plugin:event|unlisten") return event_call<Unlisten>(m, "eventId");
  if (name == "plugin:window|is_fullscreen") return HostCall{IsFullscreen{}};
  if (name == "plugin:window|set_fullscreen") {
    auto on = argument<bool>(m, "value");
    if (!on) return base::Err(std::move(on).error());
    return HostCall{SetFullscreen{on.value()}};
  }
  if (name == "plugin:window|start_dragging") return HostCall{StartDragging{}};
  if (name == "plugin:window|internal_toggle_maximize") return HostCall{ToggleMaximize{}};
  if (name == "plugin:opener|open_url") {
    auto url = argument<std::string>(m, "url");
    if (!url) return base::Err(std::move(url).error());
    return HostCall{OpenUrl{std::move(url).value()}};
  }
  // An unmatched name is a successful decode, which lets the caller tell a command without a
  // counterpart from one with bad arguments.
  return HostCall{NotAvailable{}};
}

}  // namespace vantorel::apps::desktop::bridge
