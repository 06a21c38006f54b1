#pragma once
// Images between the page and the file system: a granted PNG or JPEG read
// as a data URL, and a PNG the page rendered saved to a granted path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::parts {

inline constexpr std::uint64_t kImageFileLimit = 25u * 1024u * 1024u;  // 26,214,400 bytes

// "image/png" or "image/jpeg" by the first bytes, or none.
std::optional<std::string_view> sniff_image_type(std::string_view bytes);

// The bytes of a "data:image/png;base64," URL that hold a PNG: "expected a
// PNG data URL", "invalid base64" or "not a PNG image" (parse).
base::Result<std::string, core::operation::OpError> decode_png_data_url(std::string_view data_url);

void read_image_file(CommandCall& call);
void save_image_file(CommandCall& call);

}  // namespace vantorel::shell::commands::parts
