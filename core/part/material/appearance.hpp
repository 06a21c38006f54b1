#pragma once
// Colour notation and the checks every appearance passes before it is stored.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

// A colour name ("red", any case, surrounding white space allowed) or 3 or
// 6 hex digits with or without one "#", as "#rrggbb" in lower case.
base::Result<std::string, std::string> parse_color(std::string_view text);

// The first reason the appearance cannot be stored, or none. Only checks: a
// valid colour is not rewritten.
std::optional<std::string> validate_appearance(const Appearance& appearance);

}  // namespace vantorel::core::part
