// DXF inspection over damaged and hostile drawings.
//
// The first byte picks the requested unit (none, "mm", "in", blanks) and a
// scale; the rest is the file. Checks:
//   * inspection never throws and refuses with one sentence;
//   * the preview holds at most its budget of points, every polyline of an
//     entity that was counted, and the report writes as JSON.
#include <span>
#include <string>

#include "core/document/exchange/dxf_inspection.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace doc = vantorel::core::document;

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  static const std::optional<std::string> kUnits[] = {std::nullopt, "mm", "in", "  "};
  const std::optional<std::string>& units = kUnits[input[0] % 4];
  const std::optional<double> scale = (input[0] & 4) != 0 ? std::optional<double>(-2.5) : std::nullopt;
  const auto report = doc::inspect_dxf_bytes(input.subspan(1), units, scale);
  if (!report) {
    if (report.error().message.empty()) vantorel::fuzz::fail("empty refusal", input);
    return;
  }
  std::uint64_t points = 0;
  for (const auto& p : report.value().preview) points += p.points.size();
  if (points > doc::kDxfPreviewPoints) vantorel::fuzz::fail("preview over budget", input);
  std::uint64_t entities = 0;
  for (const auto& [kind, n] : report.value().counts) entities += n;
  if (report.value().preview.size() > entities) vantorel::fuzz::fail("more previews than entities", input);
  if (doc::dxf_report_json(report.value()).empty()) vantorel::fuzz::fail("no JSON", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(dxf_inspection) { return vantorel::fuzz::run(argc, argv, "dxf_inspection", one); }
