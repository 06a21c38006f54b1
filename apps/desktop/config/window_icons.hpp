#pragma once
// The window's own icon, carried inside the program so that the window shows
// it before (and without) any installation: the packaged PNG images, smallest
// first, for the toolkit to pick the size the system asks for.
#include <cstdint>
#include <span>
#include <string_view>

namespace vantorel::apps::desktop::config {

struct WindowIcon {
  std::uint32_t size = 0;  // width and height in pixels
  std::string_view bundle_path;
  std::span<const std::uint8_t> png;
};

std::span<const WindowIcon> window_icons();

}  // namespace vantorel::apps::desktop::config
