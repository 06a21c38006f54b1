#pragma once
// The plugin commands the window answers itself, decoded from a granted page
// message. Every other granted plugin command has no counterpart here and is
// answered "not available on this platform".
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "apps/desktop/bridge/page_message.hpp"
#include "base/result.hpp"

namespace vantorel::apps::desktop::bridge {

// Events the window raises itself, heard through listen like the shell's.
inline constexpr std::string_view kResizedEvent = "webshell://resize";
inline constexpr std::string_view kDragDropEvent = "webshell://drag-drop";

struct Listen {
  std::string event;
  std::uint64_t handler = 0;
};
struct Unlisten {
  std::string event;
  std::uint64_t handler = 0;
};
struct IsFullscreen {};
struct SetFullscreen {
  bool on = false;
};
struct StartDragging {};
struct ToggleMaximize {};
struct OpenUrl {
  std::string url;
};
struct NotAvailable {};

using HostCall = std::variant<Listen, Unlisten, IsFullscreen, SetFullscreen, StartDragging, ToggleMaximize, OpenUrl,
                              NotAvailable>;

// Event names are letters, digits and "-", "/", ":", "_": what the shell
// and the window send, and nothing that could be mistaken for script.
bool is_event_name(std::string_view name);

// Decodes a granted plugin message; the error is the rejection text.
base::Result<HostCall, std::string> decode_host_call(const PageMessage& message);

}  // namespace vantorel::apps::desktop::bridge
