#pragma once
// A short text that lets the user find the stray pieces of a body that fell
// apart: the main piece's size, then up to four detached pieces with their
// boxes.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/api/query_records.hpp"

namespace vantorel::core::regen {

// None for fewer than two pieces; else (piece count, summary). The pieces
// come largest first, as the kernel lists them.
std::optional<std::pair<std::size_t, std::string>> describe_disconnected_pieces(
    const std::vector<kernel::api::PieceInfo>& pieces);

// The note a feature earns when it leaves body `id` in these pieces; none
// for fewer than two.
std::optional<std::string> disconnected_pieces_warning(
    const std::string& id, const std::vector<kernel::api::PieceInfo>& pieces);

}  // namespace vantorel::core::regen
