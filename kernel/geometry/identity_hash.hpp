#pragma once
// Identity streams and hashes of model geometry: a byte stream that two
// values share exactly when they are of the same kind and agree bit for bit
// in every defining number, count and flag (0.0 and −0.0 differ, NaN
// payloads count). Derived data and caches are not part of a stream.
//
// Items: a tag or flag is one byte, a count eight bytes (unsigned, little
// endian), a number the eight little-endian bytes of its IEEE-754 pattern, a
// point its coordinates in storage order, a list its count and then its
// elements. Every curve, (u, v) curve and surface stream starts with the
// index of its kind in the kind's variant. The hash is XXH3-64 (seed 0,
// default secret) of the stream, fed item by item as the stream is written.
//
// Equal hashes do not prove equal data; code that acts on identity compares
// the streams themselves (same_identity) once the hashes agree.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// Where an identity stream goes. The item writers fix the encoding; a sink
// only receives bytes.
class IdentitySink {
 public:
  virtual void write_bytes(std::span<const std::byte> bytes) = 0;

  void write_tag(std::uint8_t tag);
  void write_flag(bool flag);
  void write_count(std::uint64_t count);
  void write_number(double value);
  void write_point(const Point2& p);
  void write_point(const Point3& p);
  // The knot count, then the knots.
  void write_knots(const KnotVec& knots);

 protected:
  ~IdentitySink() = default;
};

// A streaming XXH3-64 state, seed 0.
class IdentityHasher final : public IdentitySink {
 public:
  IdentityHasher();
  ~IdentityHasher();
  IdentityHasher(const IdentityHasher&) = delete;
  IdentityHasher& operator=(const IdentityHasher&) = delete;

  void write_bytes(std::span<const std::byte> bytes) override;
  // The hash of everything written so far.
  std::uint64_t digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The stream kept as bytes, for comparing two streams.
class IdentityBytes final : public IdentitySink {
 public:
  void write_bytes(std::span<const std::byte> bytes) override;
  const std::vector<std::byte>& bytes() const { return bytes_; }
  // XXH3-64 of the bytes: the digest an IdentityHasher gives for the same stream.
  std::uint64_t digest() const;

 private:
  std::vector<std::byte> bytes_;
};

void write_identity(const Surface& surface, IdentitySink& sink);
void write_identity(const Curve& curve, IdentitySink& sink);
void write_identity(const UvCurve& curve, IdentitySink& sink);

// The count, then (x, y, z, w) per point.
void write_homogeneous_points(std::span<const Vector4> points, IdentitySink& sink);
// The entries column by column.
void write_matrix4(const Matrix4& m, IdentitySink& sink);
void write_matrix3(const Matrix3& m, IdentitySink& sink);

// The streams of a NURBS curve and of a surface of revolution without their
// leading kind tag: the knot list and the homogeneous control points; the
// profile's curve stream, axis origin, axis direction, placement and
// orientation. T-spline control points are read under their own read locks,
// one point at a time.
void write_nurbs_curve_payload(const NurbsCurve<Vector4>& curve, IdentitySink& sink);
void write_revolution_payload(const RevolutedCurve& surface, IdentitySink& sink);

std::uint64_t identity_hash(const Surface& surface);
std::uint64_t identity_hash(const Curve& curve);
std::uint64_t identity_hash(const UvCurve& curve);

// Whether the two identity streams are equal byte for byte: the same kind
// and the same defining data.
bool same_identity(const Surface& a, const Surface& b);
bool same_identity(const Curve& a, const Curve& b);

}  // namespace vantorel::kernel::geometry
