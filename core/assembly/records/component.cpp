/*
 * Reads and writes component records as JSON and turns a transform into a rigid placement.
 * Component::from_value hands a parsed value to the json layer, which finds its way through the
 * Mapping definitions at the end, from the component down to its source and transform. Placement
 * is a separate, later step: component_placement checks the numbers, builds a rotation matrix from
 * degrees or a quaternion, and Placement::apply uses the result on points.
 */
#include "core/assembly/records/component.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/assembly/records/tolerances.hpp"

namespace vantorel::core::assembly {

// Alternatives are picked by index because three of them are std::string, so std::get by type
// would not compile.
const std::string& ComponentSource::text() const {
  switch (form.index()) {
    case 0: return std::get<0>(form);
    case 2: return std::get<2>(form);
    // Index 1, a `part` source, also lands here, and std::get<3> then throws
    // std::bad_variant_access; check kind() before calling.
    default: return std::get<3>(form);
  }
}

base::Result<Component, base::json::Error> Component::from_value(const base::json::Value& value) {
  return base::json::from_value<Component>(value);
}

std::array<double, 3> Placement::apply(const std::array<double, 3>& p) const {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = rotation[i][0] * p[0] + rotation[i][1] * p[1] + rotation[i][2] * p[2] + translation[i];
  }
  return out;
}

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Matrix product a·b: applied to a point, b acts first and a second.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return m;
}

// Rz(rz)·Ry(ry)·Rx(rx), angles in degrees.
Matrix euler_rotation(const std::array<double, 3>& degrees) {
  const double k = std::numbers::pi / 180.0;
  const double x = degrees[0] * k, y = degrees[1] * k, z = degrees[2] * k;
  const Matrix rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
  const Matrix ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const Matrix rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  // The rightmost factor acts first, so the order of the products is the order of the turns. With
  // degrees {90, 90, 0}, point (0, 1, 0) goes to (0, 0, 1) about X and then to (1, 0, 0) about Y.
  return multiply(rz, multiply(ry, rx));
}

// Needs a finite, non-zero length, which component_placement checks first. For [0, 0, 1, 1] the
// length is √2, so z = w ≈ 0.707 and the first row becomes {0, -1, 0}: a quarter turn about Z.
Matrix quaternion_rotation(const std::array<double, 4>& q, double length) {
  const double x = q[0] / length, y = q[1] / length, z = q[2] / length, w = q[3] / length;
  return Matrix{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                 {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                 {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

template <std::size_t N>
bool all_finite(const std::array<double, N>& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

base::Result<Placement, std::string> component_placement(const Transform& transform) {
  if (!all_finite(transform.position)) return base::Err(std::string("transform.position must be finite numbers"));
  // Presence alone decides: two rotations that agree are still refused.
  if (transform.rotation && transform.quaternion) {
    return base::Err(std::string("give transform.rotation or transform.quaternion, not both"));
  }
  // Starts with the identity rotation, which stays when the transform gives neither form.
  Placement p;
  p.translation = transform.position;
  if (transform.rotation) {
    if (!all_finite(*transform.rotation)) return base::Err(std::string("transform.rotation must be finite numbers"));
    p.rotation = euler_rotation(*transform.rotation);
  } else if (transform.quaternion) {
    const auto& q = *transform.quaternion;
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A NaN or infinite member makes the length non-finite, so this one test covers all four
    // members. Finite members whose squares overflow are refused here too.
    if (!std::isfinite(length) || !(length > kMinQuaternionLength)) {
      return base::Err(std::string("transform.quaternion must be a non-zero [x, y, z, w]"));
    }
    p.rotation = quaternion_rotation(q, length);
  }
  return p;
}

std::optional<std::size_t> body_index(const std::string& id) {
  if (id.size() < 2 || id[0] != 'b') return std::nullopt;
  std::size_t i = id[1] == '+' ? 2 : 1;
  // "b+" has a sign but no digits, so it gives none.
  if (i == id.size()) return std::nullopt;
  std::size_t n = 0;
  for (; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return std::nullopt;
    // Tested before multiplying: below this bound n * 10 + 9 still fits, so no digit can make the
    // unsigned arithmetic wrap.
    if (n > (std::numeric_limits<std::size_t>::max() - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(id[i] - '0');
  }
  return n;
}

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

using core::assembly::Component;
using core::assembly::ComponentSource;
using core::assembly::kDefaulted;
using core::assembly::kMandatory;
using core::assembly::kWhenSet;
using core::assembly::Transform;

namespace {

// Form order is the order the unknown-variant refusal lists them in.
const Enum<ComponentSource::Form>& source_forms() {
  // The entries stand in the order of the Form alternatives, `path` at 0 to `model` at 3; kind()
  // and text() depend on those same indices.
  static const Enum<ComponentSource::Form> e("ComponentSource", externally_tagged(),
                                             {newtype_variant("path"), newtype_variant("part"),
                                              newtype_variant("step"), newtype_variant("model")});
  return e;
}

}  // namespace

void Mapping<ComponentSource>::read(Deserializer& d, ComponentSource& out) { source_forms().read(d, out.form); }

void Mapping<ComponentSource>::write(Writer& w, const ComponentSource& v) { source_forms().write(w, v.form); }

const Record<Transform>& Mapping<Transform>::record() {
  static const auto r = Record<Transform>("Transform")
                            .field("position", &Transform::position, kDefaulted)
                            .field("rotation", &Transform::rotation, kWhenSet)
                            .field("quaternion", &Transform::quaternion, kWhenSet)
                            .deny_unknown();
  return r;
}

// Field order matters beyond the output: a component may also be read from an array, matched by
// position. `source` is third, so ["c1", null, {"step": "a.step"}] is enough, while two elements
// are too few.
const Record<Component>& Mapping<Component>::record() {
  static const auto r = Record<Component>("Component")
                            .field("id", &Component::id, kDefaulted)
                            .field("name", &Component::name, kWhenSet)
                            .field("source", &Component::source, kMandatory)
                            .field("transform", &Component::transform, kDefaulted)
                            .field("fixed", &Component::fixed, kDefaulted)
                            .field("suppressed", &Component::suppressed, kDefaulted)
                            .field("color", &Component::color, kWhenSet)
                            .field("material", &Component::material, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
