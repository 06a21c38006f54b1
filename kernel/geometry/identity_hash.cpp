/*
 * Turns surfaces, curves and uv curves into a byte stream that depends on their stored values, and
 * hashes or compares that stream. write_identity writes a tag for the variant's alternative and
 * then visits a writer for its payload; composite geometry calls write_identity again for its
 * parts. The writers see just an IdentitySink, so the same stream can feed IdentityHasher, which
 * hashes as it goes, or IdentityBytes, which keeps the bytes. Lists are preceded by their count
 * and optional parts by a flag or tag, so neighbouring items cannot run into each other. Changing
 * the order or width of an item changes the hashes.
 */
#include "kernel/geometry/identity_hash.hpp"

#include <xxhash.h>

#include <array>
#include <bit>
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <unordered_map>

namespace vantorel::kernel::geometry {
namespace {

// The eight bytes of a word, least significant first, whatever the host order.
// Every number and count of a stream comes through here: on a
// little-endian host the word's own bytes are those.
std::array<std::byte, 8> little_endian(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::bit_cast<std::array<std::byte, 8>>(word);
  } else {
    std::array<std::byte, 8> bytes{};
    // Byte i takes bits 8i to 8i + 7: the word 0x0102 gives 0x02, 0x01 and six zero bytes.
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>((word >> (8 * i)) & 0xffu);
    return bytes;
  }
}

// The numbers of a run of values made of doubles alone (a double, a point,
// a homogeneous point), each value's in its member order. On a
// little-endian host those are the run's own bytes, handed over in one
// write: a key streams every control point and knot of every edge of a
// face, and a call per number cost more than the copying. Every sink sees
// the same bytes either way, only in fewer pieces.
template <class T>
void write_number_run(std::span<const T> values, IdentitySink& sink) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
  if constexpr (std::is_same_v<T, double>) {
    if constexpr (std::endian::native == std::endian::little) {
      // An empty run adds no bytes on either kind of host, so skipping the call leaves the stream
      // as it is and keeps a possibly null pointer from the sink.
      if (!values.empty()) sink.write_bytes(std::as_bytes(values));
    } else {
      for (double v : values) sink.write_number(v);
    }
  } else {
    // Padding bytes have no defined value and would give equal points different streams. With kDim
    // = 3 the size must be 24 bytes.
    static_assert(sizeof(T) == T::kDim * sizeof(double), "a value of doubles alone, without padding");
    if constexpr (std::endian::native == std::endian::little) {
      if (!values.empty()) sink.write_bytes(std::as_bytes(values));
    } else {
      for (const T& v : values)
        for (std::size_t i = 0; i < T::kDim; ++i) sink.write_number(v[i]);
    }
  }
}

template <class P>
void write_points(std::span<const P> points, IdentitySink& sink) {
  // The count fixes where the list ends. Without it, rows of 1 and 2 points would stream like rows
  // of 2 and 1 holding the same points.
  sink.write_count(points.size());
  write_number_run<P>(points, sink);
}

// The tag is the alternative's position in the variant, so reordering the alternatives changes the
// streams. One byte has room for 256 of them.
template <class V>
std::uint8_t kind_tag(const V& variant) {
  return static_cast<std::uint8_t>(variant.index());
}

// Connections refer to neighbours by pointer, and addresses differ between two equal meshes. The
// stream therefore names a neighbour by its position in control_points(), which makes the order of
// that list part of the identity.
void write_tmesh(const Tmesh& mesh, IdentitySink& sink) {
  const auto points = mesh.control_points();
  // Positions by identity, the first occurrence winning as in Tmesh::index_of.
  std::unordered_map<const TmeshControlPoint*, std::size_t> position;
  position.reserve(points.size());
  // emplace leaves an existing key alone, which is what lets the first occurrence win.
  for (std::size_t i = 0; i < points.size(); ++i) position.emplace(points[i].get(), i);

  sink.write_count(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto state = points[i]->read();
    sink.write_point(state->point);
    sink.write_number(state->knot_coordinates.first);
    sink.write_number(state->knot_coordinates.second);
    for (const std::optional<TmeshConnection>& slot : state->connections) {
      // The tag tells how much follows: 0 nothing, 1 an interval, 2 an interval and a neighbour's
      // position. An empty slot still writes its tag, so the later slots keep their places.
      if (!slot) {
        sink.write_tag(0);
      } else if (slot->is_edge_condition()) {
        sink.write_tag(1);
        sink.write_number(slot->knot_interval);
      } else {
        sink.write_tag(2);
        sink.write_number(slot->knot_interval);
        // Only the address is compared: the neighbour's own lock is not taken.
        const TmeshControlPointHandle neighbour = slot->neighbour_point();
        const auto found = position.find(neighbour.get());
        const bool listed = neighbour != nullptr && found != position.end();
        // A neighbour that is null or not in the list is written as i, the point's own position,
        // so tag 2 is followed by a count in either case.
        sink.write_count(listed ? found->second : i);
      }
    }
  }
}

// Writes the payload alone; write_identity has already written the tag. std::visit needs an
// overload for each alternative of Surface::kind.
struct SurfaceWriter {
  IdentitySink& sink;

  void operator()(const Plane& plane) const {
    sink.write_point(plane.o);
    // The plane goes in as its origin and two difference vectors: o = (1, 0, 0) and p = (3, 0, 0)
    // give a = (2, 0, 0).
    const Vector3 a = plane.p - plane.o;
    const Vector3 b = plane.q - plane.o;
    sink.write_number(a.x);
    sink.write_number(a.y);
    sink.write_number(a.z);
    sink.write_number(b.x);
    sink.write_number(b.y);
    sink.write_number(b.z);
  }
  void operator()(const BsplineSurface<Point3>& s) const {
    sink.write_knots(s.u_knot_vec());
    sink.write_knots(s.v_knot_vec());
    sink.write_count(s.control_points().size());
    for (const auto& row : s.control_points()) write_points<Point3>(row, sink);
  }
  void operator()(const NurbsSurface& s) const {
    sink.write_knots(s.u_knot_vec());
    sink.write_knots(s.v_knot_vec());
    sink.write_count(s.control_points().size());
    for (const auto& row : s.control_points()) write_homogeneous_points(row, sink);
  }
  void operator()(const RevolutedCurve& s) const { write_revolution_payload(s, sink); }
  void operator()(const TsplineSurface& s) const { write_tmesh(s.mesh(), sink); }
  void operator()(const SphericalSurface& s) const {
    sink.write_point(s.entity.center);
    sink.write_number(s.entity.radius);
    write_matrix4(s.transform, sink);
    // The same sphere with the opposite orientation is a different surface to the stream.
    sink.write_flag(s.orientation);
  }
  void operator()(const ToroidalSurface& s) const {
    sink.write_point(s.entity.center);
    sink.write_number(s.entity.large_radius);
    sink.write_number(s.entity.small_radius);
    write_matrix4(s.transform, sink);
    sink.write_flag(s.orientation);
  }
};

// Streams the whole surface after the uv curve, not its address, so equal curves on separately
// stored equal surfaces match. The surface pointer must not be null.
void write_parameter_curve(const ParameterCurve& pc, IdentitySink& sink) {
  write_identity(pc.curve, sink);
  write_identity(*pc.surface, sink);
}

void write_optional_boundary(const OptionalBox<ParameterCurve>& boundary, IdentitySink& sink) {
  // The flag keeps a curve with just boundary0 apart from one with just an equal boundary1: the
  // first writes 1, payload, 0 and the second 0, 1, payload.
  sink.write_flag(boundary.has_value());
  if (boundary) write_parameter_curve(*boundary, sink);
}

struct CurveWriter {
  IdentitySink& sink;

  void operator()(const Line<Point3>& line) const {
    sink.write_point(line.p0);
    sink.write_point(line.p1);
  }
  void operator()(const BsplineCurve<Point3>& c) const {
    sink.write_knots(c.knot_vec());
    write_points<Point3>(c.control_points(), sink);
  }
  void operator()(const NurbsCurve<Vector4>& c) const { write_nurbs_curve_payload(c, sink); }
  void operator()(const ParameterCurve& c) const { write_parameter_curve(c, sink); }
  // The order is part of the identity: swapping two different surfaces gives another stream, even
  // where the intersection is the same set of points.
  void operator()(const IntersectionCurve& c) const {
    write_identity(*c.leader, sink);
    write_identity(*c.surface0, sink);
    write_identity(*c.surface1, sink);
    write_optional_boundary(c.boundary0, sink);
    write_optional_boundary(c.boundary1, sink);
  }
};

struct UvCurveWriter {
  IdentitySink& sink;

  void operator()(const Line<Point2>& line) const {
    sink.write_point(line.p0);
    sink.write_point(line.p1);
  }
  void operator()(const Polyline<Point2>& polyline) const {
    write_points<Point2>(polyline.points, sink);
  }
  void operator()(const UvConic& conic) const {
    // The conic's own kind needs a second tag, since the outer one says no more than that the
    // curve is a UvConic.
    sink.write_tag(static_cast<std::uint8_t>(conic.entity.curve));
    sink.write_number(conic.entity.range.first);
    sink.write_number(conic.entity.range.second);
    write_matrix3(conic.transform, sink);
    sink.write_flag(conic.orientation);
  }
  void operator()(const BsplineCurve<Point2>& c) const {
    sink.write_knots(c.knot_vec());
    write_points<Point2>(c.control_points(), sink);
  }
  void operator()(const NurbsCurve<Vector3>& c) const {
    sink.write_knots(c.knot_vec());
    sink.write_count(c.control_points().size());
    for (const Vector3& h : c.control_points()) {
      sink.write_number(h.x);
      sink.write_number(h.y);
      sink.write_number(h.z);
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- items

void IdentitySink::write_tag(std::uint8_t tag) {
  const std::byte b{tag};
  write_bytes(std::span(&b, 1));
}

void IdentitySink::write_flag(bool flag) { write_tag(flag ? 1 : 0); }

// Counts take eight bytes whatever the width of the host's size_t.
void IdentitySink::write_count(std::uint64_t count) { write_bytes(little_endian(count)); }

void IdentitySink::write_number(double value) {
  write_bytes(little_endian(std::bit_cast<std::uint64_t>(value)));
}

void IdentitySink::write_point(const Point2& p) {
  write_number(p.x);
  write_number(p.y);
}

void IdentitySink::write_point(const Point3& p) {
  write_number(p.x);
  write_number(p.y);
  write_number(p.z);
}

void IdentitySink::write_knots(const KnotVec& knots) {
  write_count(knots.len());
  write_number_run<double>(knots.as_slice(), *this);
}

// ---------------------------------------------------------------- sinks

struct IdentityHasher::State {
  // Owned by the hasher; unique_ptr deletes just the State around it, so the destructor has to
  // free this one.
  XXH3_state_t* xxh = nullptr;
};

IdentityHasher::IdentityHasher() : state_(std::make_unique<State>()) {
  state_->xxh = XXH3_createState();
  // Thrown before anything is hashed; the destructor does not run then, and there is no XXH3 state
  // to free.
  if (state_->xxh == nullptr) throw std::bad_alloc();
  // A new state must be reset before its first update. This reset uses the default seed, as the
  // one-shot XXH3_64bits does, so both sinks give the same digest for the same stream.
  XXH3_64bits_reset(state_->xxh);
}

IdentityHasher::~IdentityHasher() { XXH3_freeState(state_->xxh); }

void IdentityHasher::write_bytes(std::span<const std::byte> bytes) {
  // XXH3 gives the same digest however its input is cut into pieces, which lets write_number_run
  // hand over a run in one call.
  XXH3_64bits_update(state_->xxh, bytes.data(), bytes.size());
}

// Taking the digest leaves the state unchanged, so more bytes may follow and a later digest covers
// them too.
std::uint64_t IdentityHasher::digest() const { return XXH3_64bits_digest(state_->xxh); }

void IdentityBytes::write_bytes(std::span<const std::byte> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::uint64_t IdentityBytes::digest() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }

// ---------------------------------------------------------------- streams

void write_homogeneous_points(std::span<const Vector4> points, IdentitySink& sink) {
  sink.write_count(points.size());
  write_number_run<Vector4>(points, sink);
}

void write_matrix4(const Matrix4& m, IdentitySink& sink) {
  for (double v : m.to_column_major()) sink.write_number(v);
}

void write_matrix3(const Matrix3& m, IdentitySink& sink) {
  // Column by column, like write_matrix4: (0,0), (1,0), (2,0), then (0,1) and so on.
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t r = 0; r < 3; ++r) sink.write_number(m(r, c));
}

// Writes no tag of its own; a caller that mixes kinds has to write one first. Homogeneous points
// go in as stored, so scaling them all by 2 keeps the shape but changes the identity.
void write_nurbs_curve_payload(const NurbsCurve<Vector4>& curve, IdentitySink& sink) {
  sink.write_knots(curve.knot_vec());
  write_homogeneous_points(curve.control_points(), sink);
}

void write_revolution_payload(const RevolutedCurve& surface, IdentitySink& sink) {
  write_identity(surface.entity.curve, sink);
  sink.write_point(surface.entity.revolution.origin);
  // The axis is written as stored, so the reversed axis gives a different stream.
  const Vector3& axis = surface.entity.revolution.axis;
  sink.write_number(axis.x);
  sink.write_number(axis.y);
  sink.write_number(axis.z);
  write_matrix4(surface.transform, sink);
  sink.write_flag(surface.orientation);
}

void write_identity(const Surface& surface, IdentitySink& sink) {
  // The tag must come first, or payloads of different kinds could coincide. Tags are numbered per
  // variant type: a Surface and a Curve may share one, so streams are comparable within one type.
  sink.write_tag(kind_tag(surface.kind));
  std::visit(SurfaceWriter{sink}, surface.kind);
}

void write_identity(const Curve& curve, IdentitySink& sink) {
  sink.write_tag(kind_tag(curve.kind));
  std::visit(CurveWriter{sink}, curve.kind);
}

void write_identity(const UvCurve& curve, IdentitySink& sink) {
  sink.write_tag(kind_tag(curve.kind));
  std::visit(UvCurveWriter{sink}, curve.kind);
}

namespace {
// Equal streams give equal hashes, but different streams may collide in 64 bits; same_stream
// settles such a case.
template <class G>
std::uint64_t hash_of(const G& geometry) {
  IdentityHasher hasher;
  write_identity(geometry, hasher);
  return hasher.digest();
}
// Builds both streams in memory in full before comparing, so it costs more than a hash on large
// geometry but gives an exact answer.
template <class G>
bool same_stream(const G& a, const G& b) {
  IdentityBytes sa, sb;
  write_identity(a, sa);
  write_identity(b, sb);
  return sa.bytes() == sb.bytes();
}
}  // namespace

std::uint64_t identity_hash(const Surface& surface) { return hash_of(surface); }
std::uint64_t identity_hash(const Curve& curve) { return hash_of(curve); }
std::uint64_t identity_hash(const UvCurve& curve) { return hash_of(curve); }

bool same_identity(const Surface& a, const Surface& b) { return same_stream(a, b); }
bool same_identity(const Curve& a, const Curve& b) { return same_stream(a, b); }

}  // namespace vantorel::kernel::geometry
