/*
 * Gives each report type its JSON form for the generic reader and writer. Enums and plain records
 * are described by tables of words, keys and member pointers, built on first use and then shared
 * by later calls. The sketch report has its own visitor and writer instead, because its solve
 * result lies flat among its own keys. When reading, those solve keys are collected until the
 * object ends and then handed to the solve record as an object of their own.
 */
#include "core/regen/report/reports.hpp"

#include <utility>

#include "base/json/json.hpp"

namespace vantorel::base::json {

using namespace core::regen;

// The words are the stored form and are matched exactly, so "OK" is refused; renaming one makes
// texts that hold the old word unreadable.
const UnitEnum<FeatureStatus>& Mapping<FeatureStatus>::description() {
  static const UnitEnum<FeatureStatus> e("FeatureStatus", {{"ok", FeatureStatus::kOk},
                                                           {"error", FeatureStatus::kError},
                                                           {"suppressed", FeatureStatus::kSuppressed},
                                                           {"skipped", FeatureStatus::kSkipped}});
  return e;
}

const UnitEnum<SketchSolveStatus>& Mapping<SketchSolveStatus>::description() {
  static const UnitEnum<SketchSolveStatus> e("SketchSolveStatus",
                                             {{"fully_constrained", SketchSolveStatus::kFullyConstrained},
                                              {"under_constrained", SketchSolveStatus::kUnderConstrained},
                                              {"over_constrained", SketchSolveStatus::kOverConstrained},
                                              {"failed", SketchSolveStatus::kFailed}});
  return e;
}

const Record<FeatureReport>& Mapping<FeatureReport>::record() {
  static const auto r = Record<FeatureReport>("FeatureReport")
                            .field("id", &FeatureReport::id)
                            .field("status", &FeatureReport::status)
                            .field("message", &FeatureReport::message, kSkipIfNone)
                            .field("ms", &FeatureReport::ms);
  return r;
}

// On the three lists the two flags work as a pair: an empty list is left out when written, and
// kDefault lets the missing key read as empty. Without kDefault such a text would lose its whole
// solve part on reading.
const Record<SketchSolveReport>& Mapping<SketchSolveReport>::record() {
  using S = SketchSolveReport;
  static const auto r = Record<S>("SketchSolveReport")
                            .field("status", &S::status)
                            .field("solved", &S::solved)
                            .field("dof", &S::dof)
                            .field("redundant", &S::redundant, kDefault | kSkipIfEmpty)
                            .field("conflicting", &S::conflicting, kDefault | kSkipIfEmpty)
                            .field("underConstrained", &S::under_constrained, kDefault | kSkipIfEmpty)
                            .field("iterations", &S::iterations)
                            .field("maxResidual", &S::max_residual)
                            .field("message", &S::message, kSkipIfNone);
  return r;
}

const Record<FrameReport>& Mapping<FrameReport>::record() {
  static const auto r = Record<FrameReport>("FrameReport")
                            .field("origin", &FrameReport::origin)
                            .field("uAxis", &FrameReport::u_axis)
                            .field("vAxis", &FrameReport::v_axis)
                            .field("normal", &FrameReport::normal);
  return r;
}

const Record<PlaneReport>& Mapping<PlaneReport>::record() {
  static const auto r =
      Record<PlaneReport>("PlaneReport").field("id", &PlaneReport::id).field("frame", &PlaneReport::frame);
  return r;
}

const Record<ReferenceReport>& Mapping<ReferenceReport>::record() {
  static const auto r = Record<ReferenceReport>("ReferenceReport")
                            .field("id", &ReferenceReport::id)
                            .field("frame", &ReferenceReport::frame, kSkipIfNone)
                            .field("error", &ReferenceReport::error, kSkipIfNone);
  return r;
}

namespace {

// Must name the same keys as the SketchSolveReport record. A key added only there would be
// discarded on reading, and if it were required, no solve part would read any more.
bool is_solve_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"status",     "solved",           "dof",
                                               "redundant",  "conflicting",      "underConstrained",
                                               "iterations", "maxResidual",      "message"};
  for (std::string_view k : kKeys)
    if (k == key) return true;
  return false;
}

// The sketch report's own three keys read directly; every other key is held
// back with its value until the object ends, when the solve keys among them
// make the solve part. A solve part that does not read (a key missing or
// twice, a wrong type, an unknown status) is dropped without failing the
// report.
class SketchReportVisitor final : public Visitor {
 public:
  explicit SketchReportVisitor(SketchReport& out) : out_(out) {}
  std::string expecting() const override { return "struct SketchReport"; }

  void visit_map(MapAccess& m) override {
    // The first three values index seen, so kOther has to stay last; it returns from the key
    // callback before seen is touched.
    enum Key { kId, kFrame, kRegions, kOther };
    bool seen[3] = {false, false, false};
    std::vector<Member> held;
    Key key = kOther;
    std::string other;
    while (m.next_key([&](std::string_view k) {
      key = k == "id" ? kId : k == "frame" ? kFrame : k == "regions" ? kRegions : kOther;
      if (key == kOther) {
        other.assign(k);
        return;
      }
      if (seen[key]) refuse_duplicate_field(k);
      seen[key] = true;
    })) {
      switch (key) {
        case kId:
          m.next_value([&](Deserializer& d) { Mapping<std::string>::read(d, out_.id); });
          break;
        case kFrame:
          m.next_value([&](Deserializer& d) { Mapping<FrameReport>::read(d, out_.frame); });
          break;
        case kRegions:
          m.next_value([&](Deserializer& d) { Mapping<std::uint64_t>::read(d, out_.regions); });
          break;
        case kOther: {
          // The value is read even for a key nobody wants, because the reader has to get past it
          // to reach the next key.
          Value value;
          m.next_value([&](Deserializer& d) { Mapping<Value>::read(d, value); });
          if (is_solve_key(other)) held.push_back(Member{other, std::move(value)});
          break;
        }
      }
    }
    // Checked in declaration order, so an object that holds only regions is refused for id, not
    // for frame.
    if (!seen[kId]) refuse_missing_field("id");
    if (!seen[kFrame]) refuse_missing_field("frame");
    if (!seen[kRegions]) refuse_missing_field("regions");
    // Cleared first, so that each early return below leaves no solve part, even if the target held
    // one before.
    out_.solve.reset();
    if (held.empty()) return;
    // Only nine solve keys exist, so a repeat turns up within the first ten entries and the double
    // loop stays short however many are held.
    for (std::size_t i = 0; i < held.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (held[i].key == held[j].key) return;  // a solve key twice: no solve part
    // A failure here comes back as a result, not as a refusal of the outer object: without
    // iterations, for example, solve stays none and the sketch is kept.
    auto solve = from_value<SketchSolveReport>(Value(Map::from_members(std::move(held))));
    if (solve) out_.solve = std::move(solve.value());
  }

 private:
  SketchReport& out_;
};

}  // namespace

// Only an object is accepted; an array is refused with the text from expecting().
void Mapping<SketchReport>::read(Deserializer& d, SketchReport& out) {
  SketchReportVisitor v(out);
  d.map(v);
}

void Mapping<SketchReport>::write(Writer& w, const SketchReport& v) {
  w.begin_object();
  w.key("id");
  Mapping<std::string>::write(w, v.id);
  w.key("frame");
  Mapping<FrameReport>::write(w, v.frame);
  w.key("regions");
  Mapping<std::uint64_t>::write(w, v.regions);
  // Written while the sketch's object is still open, so the members follow regions directly, as in
  // "regions":2,"status":"under_constrained".
  if (v.solve) Mapping<SketchSolveReport>::record().write_members(w, *v.solve);
  w.end_object();
}

}  // namespace vantorel::base::json
