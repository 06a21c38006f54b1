/*
 * Turns the list of pieces of one body into text for the user. The summary gives sizes for the
 * first piece and sizes with boxes for up to four more; the warning wraps that summary with the
 * body's id and some advice. Index 0 is taken as the main piece without comparing volumes, so the
 * result depends on the caller's order.
 */
#include "core/regen/features/pieces_summary.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"

namespace vantorel::core::regen {

namespace {

constexpr std::size_t kDescribedPieces = 4;

// Two decimals below 100 in size, none from there on: 12.3456 gives 12.35 and 1234.4 gives 1234.
std::string volume_text(double volume) {
  return base::fixed_number(volume, std::abs(volume) < 100 ? 2 : 0);
}

std::string corner_text(const kernel::api::Point3& p) {
  // Halves round away from zero, so 0.125 gives 0.13; -0.004 rounds to negative zero and prints as
  // -0.
  const auto coordinate = [](double x) { return base::plain_number(std::round(x * 100) / 100); };
  return "[" + coordinate(p.x) + ", " + coordinate(p.y) + ", " + coordinate(p.z) + "]";
}

}  // namespace

std::optional<std::pair<std::size_t, std::string>> describe_disconnected_pieces(
    const std::vector<kernel::api::PieceInfo>& pieces) {
  const std::size_t n = pieces.size();
  // Must come before the arithmetic below: n is unsigned, so n - 1 would wrap for an empty list.
  if (n < 2) return std::nullopt;
  std::string entries;
  const std::size_t described = std::min(n - 1, kDescribedPieces);
  for (std::size_t i = 1; i <= described; ++i) {
    const auto& piece = pieces[i];
    if (!entries.empty()) entries += "; ";
    entries += "piece " + std::to_string(i + 1) + " has " + std::to_string(piece.face_count) +
               " faces, volume " + volume_text(piece.volume) + " mm3, bbox " +
               corner_text(piece.bounds.min) + ".." + corner_text(piece.bounds.max);
  }
  // Seven pieces leave six detached: four are described and the text ends in "2 more".
  if (n - 1 > kDescribedPieces) entries += "; " + std::to_string(n - 1 - kDescribedPieces) + " more";
  return std::pair{n, "main piece " + std::to_string(pieces[0].face_count) + " faces, volume " +
                          volume_text(pieces[0].volume) + " mm3; detached: " + entries};
}

std::optional<std::string> disconnected_pieces_warning(
    const std::string& id, const std::vector<kernel::api::PieceInfo>& pieces) {
  auto summary = describe_disconnected_pieces(pieces);
  if (!summary) return std::nullopt;
  const auto [n, text] = *summary;
  return "warning: body " + id + " now has " + std::to_string(n) + " disconnected pieces (" +
         std::to_string(n - 1) + " detached from the main piece; " + text +
         "); anchor them (overlap the pieces, add a connecting feature) or this is probably "
         "unintended";
}

}  // namespace vantorel::core::regen
