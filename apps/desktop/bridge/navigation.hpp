#pragma once
// Where the page may go. The window shows the embedded interface only: a
// navigation inside its origin loads; one to the maker's site (the opener's
// scope) is handed to the system's browser; everything else, and every new
// window, is refused.
#include <string_view>

#include "apps/desktop/config/capability.hpp"

namespace vantorel::apps::desktop::bridge {

enum class Navigation { kLoad, kOpenOutside, kRefuse };

// True for the embedded origin itself and addresses below it
// ("webshell://localhost.example/" is another origin).
bool is_embedded_address(std::string_view uri);

Navigation decide_navigation(const config::Capability& capability, std::string_view uri, bool new_window);

}  // namespace vantorel::apps::desktop::bridge
