/*
 * Moves matrices and knot lists between JSON and their value types. Matrices are read through a
 * record of column vectors and then assembled, but written straight from their columns, so the
 * member names in the records and in the writers have to agree. Numbers go out through the writer
 * that throws on values that are not finite, and knot lists are checked for order as they are
 * read.
 */
#include "kernel/adapter/bodies/body_json_values.hpp"

#include "kernel/geometry/geometry_error.hpp"

namespace vantorel::kernel::adapter::bodies {

// An empty list gives []. If a knot is not finite, the exception leaves the array open in `w`.
void write_knots(base::json::Writer& w, const std::vector<double>& knots) {
  w.begin_array();
  for (double k : knots) write_number(w, k);
  w.end_array();
}

}  // namespace vantorel::kernel::adapter::bodies

namespace vantorel::base::json {

using kernel::adapter::bodies::MatrixColumns3;
using kernel::adapter::bodies::MatrixColumns4;
namespace core = kernel::core;

template <>
struct Mapping<MatrixColumns3<core::Vector3>> : RecordMapping<MatrixColumns3<core::Vector3>> {
  using M = MatrixColumns3<core::Vector3>;
  // The order of the fields is also the order of the array form, so swapping two would transpose
  // nothing but exchange columns in texts written as arrays.
  static const Record<M>& record() {
    static const Record<M>& r = *new Record<M>(Record<M>("Matrix3").field("x", &M::x).field("y", &M::y).field("z", &M::z));
    return r;
  }
};

template <>
struct Mapping<MatrixColumns4> : RecordMapping<MatrixColumns4> {
  using M = MatrixColumns4;
  static const Record<M>& record() {
    static const Record<M>& r = *new Record<M>(
        Record<M>("Matrix4").field("x", &M::x).field("y", &M::y).field("z", &M::z).field("w", &M::w));
    return r;
  }
};

void Mapping<core::Matrix3>::read(Deserializer& d, core::Matrix3& out) {
  MatrixColumns3<core::Vector3> c;
  Mapping<MatrixColumns3<core::Vector3>>::read(d, c);
  out = core::Matrix3::from_cols(c.x, c.y, c.z);
}

void Mapping<core::Matrix3>::write(Writer& w, const core::Matrix3& m) {
  static constexpr const char* kNames[3] = {"x", "y", "z"};
  w.begin_object();
  for (std::size_t c = 0; c < 3; ++c) {
    w.key(kNames[c]);
    Mapping<core::Vector3>::write(w, m.cols[c]);
  }
  w.end_object();
}

// In array form the last element is the w column: [[1,0,0,0],[0,1,0,0],[0,0,1,0],[10,20,30,1]]
// moves by (10, 20, 30).
void Mapping<core::Matrix4>::read(Deserializer& d, core::Matrix4& out) {
  MatrixColumns4 c;
  Mapping<MatrixColumns4>::read(d, c);
  out = core::Matrix4::from_cols(c.x, c.y, c.z, c.w);
}

void Mapping<core::Matrix4>::write(Writer& w, const core::Matrix4& m) {
  static constexpr const char* kNames[4] = {"x", "y", "z", "w"};
  w.begin_object();
  for (std::size_t c = 0; c < 4; ++c) {
    w.key(kNames[c]);
    Mapping<core::Vector4>::write(w, m.cols[c]);
  }
  w.end_object();
}

void Mapping<kernel::adapter::bodies::KnotList>::read(Deserializer& d, kernel::adapter::bodies::KnotList& out) {
  Mapping<std::vector<double>>::read(d, out.knots);
  // Starts at the second knot, so empty and single lists pass. Equal neighbours pass too, as
  // clamped ends repeat knots.
  for (std::size_t i = 1; i < out.knots.size(); ++i) {
    if (out.knots[i] < out.knots[i - 1]) {
      refuse(kernel::geometry::to_string(kernel::geometry::GeometryError::NotSortedVector()));
    }
  }
}

}  // namespace vantorel::base::json
