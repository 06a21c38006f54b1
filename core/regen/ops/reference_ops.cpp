/*
 * Adding and updating a reference picture follow the same path: JSON is read into a Reference, a
 * blank name is filled in, the image is validated, its file is probed where needed, the
 * calibration is applied, and only then is the document written. Every refusal in these functions
 * returns before that write, so the stored references stay as they were. Operations that succeed
 * return the id of the reference concerned.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/json/json.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"
#include "core/regen/ops/ops_impl.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen {

namespace json = base::json;
using part::Reference;

// Scales the picture about p1 until p1 and p2 lie the given distance apart. With p1 (10,0), p2
// (20,0) and distance 20, s is 2: a width of 100 becomes 200, an origin of (0,0) moves to (-10,0)
// and p2 moves to (30,0). Because p2 is moved too, a second run finds s equal to 1.
void apply_reference_calibration(Reference& reference) {
  if (!reference.calibration) return;
  part::Calibration& c = *reference.calibration;
  const double d = std::hypot(c.p1[0] - c.p2[0], c.p1[1] - c.p2[1]);
  // Two equal points give no scale, and dividing by zero would spread infinities or NaN through
  // the placement.
  if (d == 0.0) return;
  const double s = c.distance / d;
  // Within this of 1 the picture is taken as calibrated already, so a
  // repeated calibration leaves it alone despite rounding.
  constexpr double kCalibratedScale = 1e-9;
  if (std::abs(s - 1.0) <= kCalibratedScale) return;
  part::Placement& p = reference.placement;
  p.width = p.width * s;
  for (int k = 0; k < 2; ++k) {
    p.origin[k] = c.p1[k] + (p.origin[k] - c.p1[k]) * s;
    c.p2[k] = c.p1[k] + (c.p2[k] - c.p1[k]) * s;
  }
}

namespace {

base::Result<Reference, std::string> read_reference_value(json::Value value) {
  if (!value.is_object()) return base::Err(std::string("a reference must be a JSON object"));
  json::Map& object = value.as_object();
  // A missing or null id becomes an empty string, which add_reference takes as a request to choose
  // one. The value is this function's own copy, so the operation itself is not altered.
  if (const json::Value* id = object.find("id"); id == nullptr || id->is_null()) object.insert_or_assign("id", "");
  auto read = json::from_value<Reference>(value);
  if (!read) return base::Err("reference: " + read.error().message);
  return std::move(read).value();
}

// Only probes the path: the picture itself is read by whoever shows it.
std::optional<std::string> check_reference_image_file(const Reference& reference) {
  if (!reference.image.path) return std::nullopt;
  const std::string& path = *reference.image.path;
  std::error_code error;
  // The error_code overload reports trouble instead of throwing, so a path that cannot be examined
  // is refused like a missing one. Blanks are trimmed for the probe only; the reference and the
  // message keep the path as given.
  const auto status = std::filesystem::status(std::string(part::trim_white_space(path)), error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return std::nullopt;
  return "reference '" + reference.id + "': no image file at " + path;
}

std::optional<std::size_t> reference_position(const part::PartDocument& document, std::string_view id) {
  for (std::size_t i = 0; i < document.references.size(); ++i)
    if (document.references[i].id == id) return i;
  return std::nullopt;
}

std::string no_reference(std::string_view id) { return "no reference with id '" + std::string(id) + "'"; }

}  // namespace

namespace ops_impl {

PartOpResult add_reference(part::PartDocument& document, const AddReference& op) {
  auto read = read_reference_value(op.reference);
  if (!read) return base::Err(std::move(read.error()));
  Reference reference = std::move(read).value();
  if (!reference.id.empty()) {
    if (reference_position(document, reference.id)) {
      return base::Err("a reference with id '" + reference.id + "' already exists");
    }
  } else {
    // The id is settled before the checks below, so their messages can name the reference.
    reference.id = part::next_reference_id(document.references);
  }
  // The new reference is not in the list yet, hence the + 1: the first one gets number 1.
  if (is_blank(reference.name)) reference.name = part::default_reference_name(reference, document.references.size() + 1);
  if (auto invalid = part::validate_reference_image(reference)) return base::Err(std::move(*invalid));
  if (auto missing = check_reference_image_file(reference)) return base::Err(std::move(*missing));
  apply_reference_calibration(reference);
  // Copied out first, because the reference is moved into the list before the id is returned.
  std::string id = reference.id;
  document.references.push_back(std::move(reference));
  return std::optional<std::string>(std::move(id));
}

PartOpResult update_reference(part::PartDocument& document, const UpdatePatch& op) {
  const auto position = reference_position(document, op.id);
  if (!position) return base::Err(no_reference(op.id));
  if (!op.patch.is_object()) return base::Err(std::string("'patch' must be an object"));
  Reference& stored = document.references[*position];
  // The patch is laid over the stored reference in JSON form, so members it leaves out keep their
  // values.
  auto merged = merge_patch(json::to_value(stored), op.patch.as_object(), stored.id, "a reference id cannot be changed");
  if (!merged) return base::Err(std::move(merged.error()));
  auto read = read_reference_value(std::move(merged).value());
  if (!read) return base::Err(std::move(read.error()));
  Reference reference = std::move(read).value();
  // A blank name in a patch keeps the old name, whereas adding makes up a default one.
  if (is_blank(reference.name)) reference.name = stored.name;
  if (auto invalid = part::validate_reference_image(reference)) return base::Err(std::move(*invalid));
  // Without this condition a reference whose picture file has since gone could not even be
  // renamed.
  if (op.patch.as_object().contains("image")) {
    if (auto missing = check_reference_image_file(reference)) return base::Err(std::move(*missing));
  }
  apply_reference_calibration(reference);
  stored = std::move(reference);
  return std::optional<std::string>(op.id);
}

PartOpResult remove_reference(part::PartDocument& document, const ItemId& op) {
  const auto position = reference_position(document, op.id);
  if (!position) return base::Err(no_reference(op.id));
  // Later references move down by one, so positions found earlier no longer hold.
  document.references.erase(document.references.begin() + static_cast<std::ptrdiff_t>(*position));
  return std::optional<std::string>(op.id);
}

}  // namespace ops_impl
}  // namespace vantorel::core::regen
