#pragma once
// JSON forms of the value records that body texts are built from: points,
// vectors, matrices (by columns: member x is the first column), knot lists
// and the slots in which curves and surfaces are read.
//
// Readers take a record as an object (any member order, unknown members
// skipped, each member once) or as the array of its members in order, and
// refuse with the JSON reader's sentences naming the record ("struct
// Point3", "struct Matrix4 with 4 elements"). Writers are compact and stop
// at a number that is not finite by throwing NonFiniteNumber: such a number
// would be written as null, and a body text holding null where a number
// belongs could never be read back.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::adapter::bodies {

// Thrown by the writers below; the record writer turns it into its refusal.
struct NonFiniteNumber {
  double value;
};

// Thrown by a writer that meets a value it cannot put into text for
// another reason (a T-mesh point whose neighbour is not in its mesh).
struct WriteRefusal {
  std::string message;
};

inline void write_number(base::json::Writer& w, double v) {
  if (!std::isfinite(v)) throw NonFiniteNumber{v};
  w.f64(v);
}

// A knot vector as read: non-decreasing, else refused with "This knot
// vector is not sorted." where the list ends. Any length.
struct KnotList {
  std::vector<double> knots;
};

// A value read into place once its kind is known (curves and surfaces have
// no empty state).
template <class T>
struct Slot {
  std::optional<T> value;
};

// The form of a matrix as read: its columns.
template <class V>
struct MatrixColumns3 {
  V x, y, z;
};
struct MatrixColumns4 {
  core::Vector4 x, y, z, w;
};

void write_knots(base::json::Writer& w, const std::vector<double>& knots);

}  // namespace vantorel::kernel::adapter::bodies

namespace vantorel::base::json {

namespace body_detail {
namespace core = vantorel::kernel::core;

template <class P>
void write_members(Writer& w, const P& p) {
  w.begin_object();
  w.key("x");
  kernel::adapter::bodies::write_number(w, p.x);
  w.key("y");
  kernel::adapter::bodies::write_number(w, p.y);
  if constexpr (P::kDim >= 3) {
    w.key("z");
    kernel::adapter::bodies::write_number(w, p.z);
  }
  if constexpr (P::kDim >= 4) {
    w.key("w");
    kernel::adapter::bodies::write_number(w, p.w);
  }
  w.end_object();
}

template <class P>
const Record<P>& point_record(const char* name) {
  static const Record<P>& r = *new Record<P>([&] {
    Record<P> rec(name);
    rec.field("x", &P::x).field("y", &P::y);
    if constexpr (P::kDim >= 3) rec.field("z", &P::z);
    if constexpr (P::kDim >= 4) rec.field("w", &P::w);
    return rec;
  }());
  return r;
}

}  // namespace body_detail

#define VANTOREL_BODY_POINT_MAPPING(Type)                                                  \
  template <>                                                                             \
  struct Mapping<kernel::core::Type> {                                                    \
    static const Record<kernel::core::Type>& record() {                                   \
      return body_detail::point_record<kernel::core::Type>(#Type);                       \
    }                                                                                     \
    static void read(Deserializer& d, kernel::core::Type& out) { record().read(d, out); } \
    static void write(Writer& w, const kernel::core::Type& v) { body_detail::write_members(w, v); } \
  };
VANTOREL_BODY_POINT_MAPPING(Point2)
VANTOREL_BODY_POINT_MAPPING(Point3)
VANTOREL_BODY_POINT_MAPPING(Vector3)
VANTOREL_BODY_POINT_MAPPING(Vector4)
#undef VANTOREL_BODY_POINT_MAPPING

template <>
struct Mapping<kernel::core::Matrix3> {
  static void read(Deserializer& d, kernel::core::Matrix3& out);
  static void write(Writer& w, const kernel::core::Matrix3& m);
};

template <>
struct Mapping<kernel::core::Matrix4> {
  static void read(Deserializer& d, kernel::core::Matrix4& out);
  static void write(Writer& w, const kernel::core::Matrix4& m);
};

template <>
struct Mapping<kernel::adapter::bodies::KnotList> {
  static void read(Deserializer& d, kernel::adapter::bodies::KnotList& out);
  static void write(Writer& w, const kernel::adapter::bodies::KnotList& k) {
    kernel::adapter::bodies::write_knots(w, k.knots);
  }
};

}  // namespace vantorel::base::json
