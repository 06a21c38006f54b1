/*
 * Checks the text and numbers of a part document and makes default ids and names for its features
 * and references. Checks that return an optional string give a message on failure and nullopt on
 * success; validate_reference_image runs the id, image and plane checks in turn and returns the
 * first failure. New ids and feature names come from scanning the list passed in, so they are free
 * in that list as it stands.
 */
#include "core/part/checks/document_checks.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "base/utf8.hpp"
#include "core/part/checks/path_names.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::part {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number after a generated id's prefix: an optional '+', then digits
// only, fitting in 64 bits. Anything else is not a number.
std::optional<std::uint64_t> id_number(std::string_view rest) {
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against the maximum without computing it. After 1844674407370955161
    // a digit 5 just fits, since (max - 5) / 10 is that same value; a digit 6 lowers the bound by
    // one and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Goes one past the largest number in use and leaves gaps unfilled: f1, f7 and f2a give f8, as the
// rest of f2a is not a number. An empty list gives 1 after the prefix.
template <class Items>
std::string next_id(const Items& items, std::string_view prefix) {
  std::optional<std::uint64_t> largest;
  for (const auto& item : items) {
    std::string_view id = item.id;
    if (id.size() <= prefix.size() || id.substr(0, prefix.size()) != prefix) continue;
    if (auto n = id_number(id.substr(prefix.size())); n && (!largest || *n > *largest)) largest = n;
  }
  // The largest 64-bit number has no successor: the next free id then
  // carries its decimal digits one place longer, which no id in use can.
  std::string out(prefix);
  if (!largest) return out + "1";
  if (*largest == std::numeric_limits<std::uint64_t>::max()) return out + "18446744073709551616";
  return out + std::to_string(*largest + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes both the standard + and / and the URL forms - and _. The padding sign = gives -1, so
// check_data_url strips it from the end first.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (is_digit(c)) return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Works inward from the scheme to the media type, characters, size and first bytes, and returns at
// the first failure. The scheme must match in exact case, the media type in any case.
std::optional<std::string> check_data_url(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  if (url.substr(0, kScheme.size()) != kScheme)
    return "image.dataUrl must start with \"data:image/png;base64,\" or \"data:image/jpeg;base64,\"";
  const std::size_t comma = url.find(',', kScheme.size());
  if (comma == std::string_view::npos) return "image.dataUrl has no ',' before the data";
  std::string_view header = url.substr(kScheme.size(), comma - kScheme.size());
  constexpr std::string_view kMarker = ";base64";
  if (!ends_with(header, kMarker)) return "image.dataUrl must be base64 encoded (\";base64,\")";
  // Parameters before the marker remain in this text, so image/png;name=x;base64 is refused as a
  // media type.
  const std::string media = ascii_lower(header.substr(0, header.size() - kMarker.size()));
  bool png = false;
  if (media == "image/png") {
    png = true;
  } else if (media != "image/jpeg" && media != "image/jpg") {
    return "image.dataUrl must be a PNG or JPEG image (got '" + media + "')";
  }

  std::string_view payload = url.substr(comma + 1);
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  for (char c : payload)
    if (base64_value(c) < 0) return "image.dataUrl contains characters that are not base64";

  // The decoded size from the length alone; 3·L cannot overflow for any
  // text that fits in memory, but the division keeps it exact regardless.
  const std::uint64_t length = payload.size();
  // Four characters carry three bytes, and a rest of r characters carries r * 3 / 4 rounded down.
  // Ten characters give 2 * 3 + 1 = 7.
  const std::uint64_t decoded = length / 4 * 3 + (length % 4) * 3 / 4;
  constexpr std::uint64_t kLimit = 2097152;
  if (decoded > kLimit)
    return "image.dataUrl is " + base::fixed_number(static_cast<double>(decoded) / 1048576.0, 1) +
           " MB; embedded images are limited to 2 MB (scale or compress it, or use image.path)";

  // Only the first bytes are decoded: enough to see the file's signature.
  std::array<unsigned char, 12> head{};
  std::size_t produced = 0;
  // Each full group of four yields three bytes, so the loop ends after at most three groups with
  // nine bytes, within the 12 of head. A shorter group at the end is not decoded.
  for (std::size_t at = 0; at + 4 <= payload.size() && produced < 8; at += 4) {
    std::uint32_t bits = 0;
    int significant = 4;
    for (int k = 0; k < 4; ++k) {
      const char c = payload[at + static_cast<std::size_t>(k)];
      int v = 0;
      if (c == '=') {
        if (significant == 4) significant = k;
      } else {
        v = base64_value(c);
        if (v < 0) return "image.dataUrl is not valid base64";
      }
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
    }
    const int bytes = significant == 4 ? 3 : significant * 6 / 8;
    // Takes the 24 bits from the top. The characters iVBO have the values 34, 21, 1 and 14, which
    // give the bytes 0x89, 0x50 and 0x4E that open a PNG.
    for (int k = 0; k < bytes; ++k) head[produced++] = static_cast<unsigned char>(bits >> (16 - 8 * k));
  }
  static constexpr std::array<unsigned char, 4> kPng = {0x89, 0x50, 0x4E, 0x47};
  static constexpr std::array<unsigned char, 3> kJpeg = {0xFF, 0xD8, 0xFF};
  const unsigned char* want = png ? kPng.data() : kJpeg.data();
  const std::size_t want_size = png ? kPng.size() : kJpeg.size();
  // Too few decoded bytes count as a mismatch, so the zeros that fill head are never compared. The
  // declared type picks the signature: JPEG data sent as image/png fails.
  bool matches = produced >= want_size;
  for (std::size_t k = 0; matches && k < want_size; ++k) matches = head[k] == want[k];
  if (!matches) return std::string("image.dataUrl data is not a ") + (png ? "PNG" : "JPEG") + " image";
  return std::nullopt;
}

// Trimming serves this check alone; the caller's text is unchanged. A path with no file name or no
// extension gets the same message as a wrong extension.
std::optional<std::string> check_image_path(std::string_view raw) {
  const std::string_view path = trim_white_space(raw);
  if (path.empty() || path.front() != '/') return std::string("image.path must be an absolute file path");
  const auto name = path_file_name(path);
  std::optional<std::string_view> extension;
  if (name) extension = file_stem_and_extension(*name).second;
  if (!extension || !base::is_valid_utf8(*extension)) return std::string("image.path must be a .png, .jpg or .jpeg file");
  const std::string lower = ascii_lower(*extension);
  if (lower != "png" && lower != "jpg" && lower != "jpeg") return std::string("image.path must be a .png, .jpg or .jpeg file");
  return std::nullopt;
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// Reserved words are not looked at: pi passes here, so a caller that must refuse it also needs
// is_reserved_expression_name.
bool is_valid_parameter_name(std::string_view name) {
  if (name.empty() || !(is_letter(name.front()) || name.front() == '_')) return false;
  for (char c : name.substr(1))
    if (!(is_letter(c) || is_digit(c) || c == '_')) return false;
  return true;
}

bool is_reserved_expression_name(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kReserved = {
      "pi", "abs", "min", "max", "sin", "cos", "tan", "sqrt", "asin", "acos", "atan", "ceil", "atan2", "round", "floor"};
  for (std::string_view word : kReserved)
    if (word == name) return true;
  return false;
}

std::optional<std::string> validate_item_id(std::string_view id) {
  bool valid = !id.empty() && id.size() <= 64;
  for (std::size_t i = 0; valid && i < id.size(); ++i) {
    const char c = id[i];
    valid = is_letter(c) || is_digit(c) || c == '-' || c == '_';
  }
  if (valid) return std::nullopt;
  return "invalid feature id '" + std::string(id) + "' (use 1-64 letters, digits, '_' or '-')";
}

std::string next_feature_id(const std::vector<Feature>& features) { return next_id(features, "f"); }

std::string next_reference_id(const std::vector<Reference>& references) { return next_id(references, "ref"); }

std::string_view feature_kind_label(const FeatureKind& kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kLabels = {{
      {"sketch", "Sketch"},
      {"extrude", "Extrude"},
      {"revolve", "Revolve"},
      {"box", "Box"},
      {"cylinder", "Cylinder"},
      {"sphere", "Sphere"},
      {"hole", "Hole"},
      {"fillet", "Fillet"},
      {"chamfer", "Chamfer"},
      {"linear_pattern", "Linear pattern"},
      {"circular_pattern", "Circular pattern"},
      {"thread", "Thread"},
      {"mirror", "Mirror"},
      {"loft", "Loft"},
      {"sweep", "Sweep"},
      {"shell", "Shell"},
      {"draft", "Draft"},
      {"plane", "Plane"},
      {"import", "Imported"},
      {"delete_face", "Delete face"},
      {"offset_face", "Offset face"},
      {"move_face", "Move face"},
      {"resize_hole", "Resize hole"},
      {"boundary", "Boundary"},
  }};
  const std::string_view tag = feature_kind_name(kind);
  for (const auto& [t, label] : kLabels)
    if (t == tag) return label;
  return tag;
}

// Starts at the count of that kind plus one and steps past names in use. With two boxes named Box
// 1 and Box 3 it tries Box 3, finds it taken and returns Box 4. The list is finite, so a free
// number is reached.
std::string default_feature_name(const std::vector<Feature>& features, const FeatureKind& kind) {
  std::uint64_t same_kind = 0;
  for (const Feature& f : features)
    if (f.kind.index() == kind.index()) ++same_kind;
  const std::string label(feature_kind_label(kind));
  for (std::uint64_t k = same_kind + 1;; ++k) {
    std::string candidate = label + " " + std::to_string(k);
    bool taken = false;
    for (const Feature& f : features)
      if (f.name && *f.name == candidate) {
        taken = true;
        break;
      }
    if (!taken) return candidate;
  }
}

// Uses the file name without its extension when the image has a path and that name is valid UTF-8;
// embedded images and other names get the position as passed.
std::string default_reference_name(const Reference& reference, std::size_t position) {
  if (reference.image.path) {
    if (auto name = path_file_name(*reference.image.path)) {
      const std::string_view stem = file_stem_and_extension(*name).first;
      if (base::is_valid_utf8(stem)) return std::string(stem);
    }
  }
  return "Reference " + std::to_string(position);
}

std::optional<std::string> check_plane_ref(const PlaneRef& plane) {
  const bool explicit_plane = plane.origin || plane.normal || plane.x_dir;
  // Origin, normal and xDir count together as one way, so base with origin makes two and is
  // refused. An xDir alone counts as one and is caught by the next test.
  const int ways = int(plane.ref.has_value()) + int(plane.base.has_value()) + int(plane.face.has_value()) + int(explicit_plane);
  if (ways != 1)
    return std::string(
        "a plane needs exactly one of: base (\"XY\"/\"XZ\"/\"YZ\"), face (a face selector), origin + normal, or ref (a plane "
        "feature id)");
  if (explicit_plane && !(plane.origin && plane.normal))
    return std::string("an explicit plane needs both origin and normal (xDir is optional)");
  if (plane.body && !plane.face) return std::string("plane 'body' is only used with 'face'");
  return std::nullopt;
}

std::optional<std::string> validate_reference_image(const Reference& reference) {
  // Comes first because later messages quote the id. The returned text is dropped, as it speaks of
  // a feature id.
  if (auto bad = validate_item_id(reference.id))
    return "invalid reference id '" + reference.id + "' (use 1-64 letters, digits, '_' or '-')";
  const std::string prefix = "reference '" + reference.id + "': ";
  const ReferenceImage& image = reference.image;
  // True for both set and neither set, so below exactly one is present and data_url can be read
  // when path is not set.
  if (image.path.has_value() == image.data_url.has_value())
    return prefix + "image needs exactly one of path (absolute PNG/JPEG file) or dataUrl";
  if (image.path) {
    if (auto bad = check_image_path(*image.path)) return prefix + *bad;
  } else if (auto bad = check_data_url(*image.data_url)) {
    return prefix + *bad;
  }
  if (auto bad = check_plane_ref(reference.plane)) return prefix + "plane: " + *bad;
  const Placement& placement = reference.placement;
  if (!finite(placement.origin[0]) || !finite(placement.origin[1]) || !finite(placement.rotation))
    return prefix + "placement values must be finite numbers";
  if (!finite(placement.width) || !(placement.width > 0.0)) return prefix + "placement.width must be a positive number (mm)";
  // NaN fails both comparisons, so the negated range refuses it without a finite test. Both 0 and
  // 1 are allowed.
  if (!(reference.opacity >= 0.0 && reference.opacity <= 1.0)) return prefix + "opacity must be between 0 and 1";
  if (const auto& c = reference.calibration) {
    if (!finite(c->p1[0]) || !finite(c->p1[1]) || !finite(c->p2[0]) || !finite(c->p2[1]))
      return prefix + "calibration points must be finite numbers";
    if (!finite(c->distance) || !(c->distance > 0.0)) return prefix + "calibration.distance must be a positive number (mm)";
    // Points no more than 1e-9 apart count as the same point.
    if (!(std::hypot(c->p2[0] - c->p1[0], c->p2[1] - c->p1[1]) > 1e-9))
      return prefix + "calibration points p1 and p2 must differ";
  }
  return std::nullopt;
}

// Counts bytes, so a letter that takes two in UTF-8 counts twice. A name of exactly the limit
// passes.
std::optional<std::string> check_document_name_length(std::string_view name,
                                                      std::string_view what) {
  if (name.size() <= kMaxDocumentNameBytes) return std::nullopt;
  return std::string(what) + " is " + std::to_string(name.size()) +
         " bytes long; names are limited to " + std::to_string(kMaxDocumentNameBytes) + " bytes";
}

std::string format_document_error(std::string_view message, std::uint64_t line, std::uint64_t column) {
  std::string base(message);
  if (line != 0) base += " at line " + std::to_string(line) + " column " + std::to_string(column);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string out;
  std::string_view rest = base;
  for (;;) {
    const std::size_t open = rest.find_first_of("\"`");
    if (open == std::string_view::npos) {
      out += rest;
      return out;
    }
    const char quote = rest[open];
    out += rest.substr(0, open);
    const std::size_t close = rest.find(quote, open + 1);
    // A quote that is never closed hides the rest, including the position added above.
    if (close == std::string_view::npos) {
      out += quote;
      out += kEllipsis;
      return out;
    }
    const std::string_view inside = rest.substr(open + 1, close - open - 1);
    // Double quotes always lose their content. Backticks keep up to 40 bytes of letters, digits,
    // spaces, commas, hyphens and underscores, so `depth` stays and `a.b` does not.
    bool keep = quote == '`' && inside.size() <= 40;
    for (std::size_t i = 0; keep && i < inside.size(); ++i) {
      const char c = inside[i];
      keep = is_letter(c) || is_digit(c) || c == ' ' || c == ',' || c == '-' || c == '_';
    }
    out += quote;
    if (keep) {
      out += inside;
    } else {
      out += kEllipsis;
    }
    out += quote;
    rest = rest.substr(close + 1);
  }
}

}  // namespace vantorel::core::part
