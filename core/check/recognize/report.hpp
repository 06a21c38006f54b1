#pragma once
// The recognition report of a model, the links from recognized holes to the
// part's hole features and threads, and the smaller analysis of a body
// known only by its display mesh (holes and planar faces).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/check/model/check_model.hpp"
#include "core/check/recognize/feature_records.hpp"

namespace vantorel::core::check {

// A hole a part's hole feature made, as its regeneration records it.
struct PartHoleRecord {
  std::string feature;
  std::string body;
  std::string kind;
  std::optional<std::string> standard;
  std::optional<std::string> size;
  std::optional<std::string> fit;
  Point3 origin;
  Vector3 axis;  // unit
  double diameter = 0.0;
  bool through = false;
  std::optional<double> counterbore_diameter;
  std::optional<double> counterdrill_diameter;
  std::vector<std::string> callout;
  bool wizard = false;
};

struct RecognitionReport {
  std::string model_id;
  std::optional<std::uint64_t> revision;  // parts only
  bool exact = true;
  std::vector<BodyFeatures> bodies;
  std::vector<std::string> notes;
};

// Links each hole of the body to the first wizard hole record of the body
// on its axis whose drill, counterbore or counterdrill diameter it has
// (tolerance 0.001 × max(d, 1)), and names the first internal thread of
// that wall. A counterbore or counterdrill cylinder linked to the same
// record as a drill cylinder is marked part of that drilled hole. Fills the
// body's threads with the part's threads of the body.
void link_part_features(BodyFeatures& body, std::span<const PartHoleRecord> holes,
                        std::span<const RecognizedThread> threads);

// Holes and planar faces of a body fitted from its display mesh; face ids
// are the mesh's.
BodyFeatures fitted_body_features(const CheckModel& model);

// How a hole's absent "wizard" and a fillet's absent "radius" are written:
// as null (the report's own form), or left out (the window's form).
enum class AbsentMembers { kNull, kOmitted };

// Members in record order; "revision" left out when absent, "planesOmitted"
// when 0 and "threads" when empty; "thread" and "partOf" left out when absent; "wizard"
// and "radius" when absent as `absent` says (a present non-finite radius is
// null either way).
std::string recognition_report_json(const RecognitionReport& report, bool pretty = false,
                                    AbsentMembers absent = AbsentMembers::kNull);

}  // namespace vantorel::core::check
