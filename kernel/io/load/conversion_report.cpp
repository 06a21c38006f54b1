/*
 * Adds up the tallies of a conversion report and derives the total loss from them; counts are
 * taken as the caller gives them.
 */
#include "kernel/io/load/conversion_report.hpp"

namespace vantorel::kernel::io::load {

void report_seen(ConversionReport& report, EntityKind kind, std::uint64_t n) {
  report.counts[kind].seen += n;
}

void report_converted(ConversionReport& report, EntityKind kind, std::uint64_t n) {
  report.counts[kind].converted += n;
}

void report_issue(ConversionReport& report, EntityKind kind, IssueReason reason,
                  std::optional<std::uint64_t> first_id, std::optional<std::string> message) {
  // An existing entry is left untouched by try_emplace, and a new one starts at 1, so three
  // reports of one key give 3.
  const auto [entry, inserted] =
      report.issues.try_emplace({kind, reason}, ConversionIssue{first_id, std::move(message), 1});
  if (!inserted) ++entry->second.count;
}

std::uint64_t lost_entity_count(const ConversionReport& report) {
  std::uint64_t lost = 0;
  for (const auto& [kind, count] : report.counts)
    if (count.seen > count.converted) lost += count.seen - count.converted;
  const auto vertex_bounds =
      report.issues.find({EntityKind::FaceBound, IssueReason::VertexLoopBound});
  const std::uint64_t not_lost = vertex_bounds == report.issues.end() ? 0 : vertex_bounds->second.count;
  // The counts are unsigned, so the difference stops at zero: 2 lost against 3 vertex bounds gives
  // 0 instead of wrapping around.
  return lost > not_lost ? lost - not_lost : 0;
}

}  // namespace vantorel::kernel::io::load
