/*
 * Turns a compressed solid into body text and back. Reading goes through plain form structs that
 * can exist before their curve or surface is known; once the whole text is read, they are moved
 * into the real record. Writing does not use the forms: it walks the solid by hand, so that a
 * value that cannot be written is reported with the element that holds it. Member names therefore
 * stand twice, in the records and in the writing functions, and must be changed together.
 */
#include "kernel/adapter/bodies/body_record_json.hpp"

#include <utility>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/body_attributes_json.hpp"
#include "kernel/adapter/bodies/body_geometry_json.hpp"
#include "kernel/adapter/bodies/body_json_values.hpp"

namespace vantorel::base::json {

namespace topo = kernel::topology;
namespace geo = kernel::geometry;
using kernel::adapter::bodies::Slot;

namespace body_detail {

// An edge while it is being read. The curve sits in a slot because a Curve cannot be made before
// its kind is known.
struct EdgeForm {
  std::pair<std::uint64_t, std::uint64_t> vertices{0, 0};
  Slot<geo::Curve> curve;
};

// A face while it is being read. Each inner list of `boundaries` is one wire, a sequence of edge
// uses.
struct FaceForm {
  std::vector<std::vector<topo::CompressedEdgeIndex>> boundaries;
  bool orientation = true;
  Slot<geo::Surface> surface;
};

// A shell while it is being read. The id lists are optional so that a missing list stays distinct
// from an empty one.
struct ShellForm {
  std::vector<kernel::core::Point3> vertices;
  std::vector<EdgeForm> edges;
  std::vector<FaceForm> faces;
  std::optional<std::vector<std::uint64_t>> vertex_stable_ids;
  std::optional<std::vector<std::uint64_t>> edge_stable_ids;
  std::optional<std::vector<std::uint64_t>> face_stable_ids;
};

struct SolidForm {
  std::vector<ShellForm> boundaries;
  std::optional<topo::StableIdAllocator> id_allocator;
  std::optional<topo::SolidAttributes> attributes;
};

}  // namespace body_detail

// The records below are made once and never destroyed: a part's background
// regeneration may still be writing a body's text on its own thread while
// the program runs its exit handlers.
template <>
struct Mapping<topo::CompressedEdgeIndex> : RecordMapping<topo::CompressedEdgeIndex> {
  using R = topo::CompressedEdgeIndex;
  // The order of the fields is the order of the array form, so [3,true] means index 3 with
  // orientation true.
  static const Record<R>& record() {
    static const Record<R>& r = *new Record<R>(
        Record<R>("CompressedEdgeIndex").field("index", &R::index).field("orientation", &R::orientation));
    return r;
  }
};

template <>
struct Mapping<topo::StableIdAllocator> : RecordMapping<topo::StableIdAllocator> {
  using R = topo::StableIdAllocator;
  static const Record<R>& record() {
    static const Record<R>& r = *new Record<R>(Record<R>("StableIdAllocator").field("next", &R::next));
    return r;
  }
};

template <>
struct Mapping<body_detail::EdgeForm> : RecordMapping<body_detail::EdgeForm> {
  using R = body_detail::EdgeForm;
  // Carries the name CompressedEdge, not that of the form, since the name appears in the reader's
  // refusals.
  static const Record<R>& record() {
    static const Record<R>& r = *new Record<R>(Record<R>("CompressedEdge").field("vertices", &R::vertices).field("curve", &R::curve));
    return r;
  }
};

template <>
struct Mapping<body_detail::FaceForm> : RecordMapping<body_detail::FaceForm> {
  using R = body_detail::FaceForm;
  static const Record<R>& record() {
    static const Record<R>& r = *new Record<R>(Record<R>("CompressedFace")
                                   .field("boundaries", &R::boundaries)
                                   .field("orientation", &R::orientation)
                                   .field("surface", &R::surface));
    return r;
  }
};

template <>
struct Mapping<body_detail::ShellForm> : RecordMapping<body_detail::ShellForm> {
  using R = body_detail::ShellForm;
  static const Record<R>& record() {
    // Flags for members that a text may leave out. The writing side matches this in write_ids,
    // which leaves out the key of a missing list.
    constexpr unsigned kOptional = kDefault | kSkipIfNone;
    static const Record<R>& r = *new Record<R>(Record<R>("CompressedShell")
                                   .field("vertices", &R::vertices)
                                   .field("edges", &R::edges)
                                   .field("faces", &R::faces)
                                   .field("vertex_stable_ids", &R::vertex_stable_ids, kOptional)
                                   .field("edge_stable_ids", &R::edge_stable_ids, kOptional)
                                   .field("face_stable_ids", &R::face_stable_ids, kOptional));
    return r;
  }
};

template <>
struct Mapping<body_detail::SolidForm> : RecordMapping<body_detail::SolidForm> {
  using R = body_detail::SolidForm;
  static const Record<R>& record() {
    // As in the shell's record, these two members may be missing; write_record then writes no key
    // for them.
    constexpr unsigned kOptional = kDefault | kSkipIfNone;
    static const Record<R>& r = *new Record<R>(Record<R>("CompressedSolid")
                                   .field("boundaries", &R::boundaries)
                                   .field("id_allocator", &R::id_allocator, kOptional)
                                   .field("attributes", &R::attributes, kOptional));
    return r;
  }
};

// The mapping interface has no way to return a failure, so a value that cannot be written ends in
// a panic. Code that wants the sentence instead calls write_record or record_text.
void Mapping<topo::CompressedSolid>::write(Writer& w, const topo::CompressedSolid& record) {
  if (auto failure = kernel::adapter::bodies::write_record(w, record)) panic("cannot serialize the solid: " + *failure);
}

}  // namespace vantorel::base::json

namespace vantorel::kernel::adapter::bodies {

namespace json = base::json;

namespace {

// Takes the form apart by moving its contents. Each edge and face slot must be filled by now,
// because the optional is dereferenced without a test; the records make curve and surface required
// members.
topology::CompressedShell shell_from(json::body_detail::ShellForm&& form) {
  topology::CompressedShell shell;
  shell.vertices = std::move(form.vertices);
  shell.edges.reserve(form.edges.size());
  for (auto& e : form.edges) {
    shell.edges.push_back(topology::CompressedEdge{
        {static_cast<std::size_t>(e.vertices.first), static_cast<std::size_t>(e.vertices.second)},
        std::move(*e.curve.value)});
  }
  shell.faces.reserve(form.faces.size());
  for (auto& f : form.faces) {
    shell.faces.push_back(topology::CompressedFace{std::move(f.boundaries), f.orientation, std::move(*f.surface.value)});
  }
  shell.vertex_stable_ids = std::move(form.vertex_stable_ids);
  shell.edge_stable_ids = std::move(form.edge_stable_ids);
  shell.face_stable_ids = std::move(form.face_stable_ids);
  return shell;
}

// A missing list writes nothing, not even its key, while a list that is present but empty writes
// [].
void write_ids(json::Writer& w, std::string_view key, const std::optional<std::vector<std::uint64_t>>& ids) {
  if (!ids) return;
  w.key(key);
  json::Mapping<std::vector<std::uint64_t>>::write(w, *ids);
}

// Called inside element(), so an exception from the surface's writer gets the face's index and
// shell.
void write_face(json::Writer& w, const topology::CompressedFace& face) {
  w.begin_object();
  w.key("boundaries");
  w.begin_array();
  for (const auto& wire : face.boundaries) {
    w.begin_array();
    for (const auto& use : wire) json::Mapping<topology::CompressedEdgeIndex>::write(w, use);
    w.end_array();
  }
  w.end_array();
  w.key("orientation");
  w.boolean(face.orientation);
  w.key("surface");
  write_surface(w, face.surface);
  w.end_object();
}

// Runs one element's writer; the sentence naming the element when it meets
// a value that cannot be written.
template <class Fn>
std::optional<std::string> element(std::string_view what, std::size_t index, std::size_t shell, Fn&& fn) {
  // Builds the place name on failure only, so that the ordinary path through thousands of elements
  // makes no strings.
  const auto where = [&] {
    return std::string(what) + " " + std::to_string(index) + " of shell " + std::to_string(shell);
  };
  // Catches the two exceptions of the value writers and turns them into a sentence such as "edge 4
  // of shell 0 holds a number that is not finite (…)". Other exceptions pass through.
  try {
    fn();
  } catch (const NonFiniteNumber& n) {
    return where() + " holds a number that is not finite (" + base::plain_number(n.value) + ")";
  } catch (const WriteRefusal& r) {
    return where() + ": " + r.message;
  }
  return std::nullopt;
}

}  // namespace

// Writes the solid member by member and stops at the first element that cannot be written,
// returning its sentence. By then `w` holds the text up to that point with objects and arrays
// still open, so after a failure its contents must be dropped. None means the text is complete.
std::optional<std::string> write_record(json::Writer& w, const topology::CompressedSolid& record) {
  w.begin_object();
  w.key("boundaries");
  w.begin_array();
  for (std::size_t s = 0; s < record.boundaries.size(); ++s) {
    const topology::CompressedShell& shell = record.boundaries[s];
    w.begin_object();
    w.key("vertices");
    w.begin_array();
    for (std::size_t i = 0; i < shell.vertices.size(); ++i) {
      // One call per vertex, so that the sentence can name the index and not just the shell.
      if (auto failure = element("vertex", i, s, [&] { json::Mapping<core::Point3>::write(w, shell.vertices[i]); }))
        return failure;
    }
    w.end_array();
    w.key("edges");
    w.begin_array();
    for (std::size_t i = 0; i < shell.edges.size(); ++i) {
      const topology::CompressedEdge& edge = shell.edges[i];
      // The whole edge object is written inside the call, so that the curve's exceptions are
      // caught with the edge's index at hand.
      if (auto failure = element("edge", i, s, [&] {
            w.begin_object();
            w.key("vertices");
            // The two vertex indices go out as an array of two, the form in which the pair in
            // EdgeForm is read.
            w.begin_array();
            w.u64(edge.vertices.first);
            w.u64(edge.vertices.second);
            w.end_array();
            w.key("curve");
            write_curve(w, edge.curve);
            w.end_object();
          }))
        return failure;
    }
    w.end_array();
    w.key("faces");
    w.begin_array();
    for (std::size_t i = 0; i < shell.faces.size(); ++i) {
      if (auto failure = element("face", i, s, [&] { write_face(w, shell.faces[i]); })) return failure;
    }
    w.end_array();
    write_ids(w, "vertex_stable_ids", shell.vertex_stable_ids);
    write_ids(w, "edge_stable_ids", shell.edge_stable_ids);
    write_ids(w, "face_stable_ids", shell.face_stable_ids);
    w.end_object();
  }
  w.end_array();
  if (record.id_allocator) {
    w.key("id_allocator");
    json::Mapping<topology::StableIdAllocator>::write(w, *record.id_allocator);
  }
  if (record.attributes) {
    w.key("attributes");
    // Attributes belong to no shell, so element() with its index and shell does not fit and the
    // sentence is made here.
    try {
      json::Mapping<topology::SolidAttributes>::write(w, *record.attributes);
    } catch (const NonFiniteNumber& n) {
      return "an attribute holds a number that is not finite (" + base::plain_number(n.value) + ")";
    }
  }
  w.end_object();
  return std::nullopt;
}

// The writer is local, so the partial text of a failed write goes away with it and the caller gets
// either a complete text or the sentence.
base::Result<std::string, std::string> record_text(const topology::CompressedSolid& record) {
  json::Writer w;
  if (auto failure = write_record(w, record)) return base::Err(std::move(*failure));
  return std::move(w).text();
}

// Reads into the form first and converts afterwards, since the record's edges and faces need
// finished curves and surfaces. `out` is replaced in one move at the end, when the whole record
// has been built.
void read_record(json::Deserializer& d, topology::CompressedSolid& out) {
  json::body_detail::SolidForm form;
  json::Mapping<json::body_detail::SolidForm>::read(d, form);
  topology::CompressedSolid record;
  record.boundaries.reserve(form.boundaries.size());
  for (auto& shell : form.boundaries) record.boundaries.push_back(shell_from(std::move(shell)));
  record.id_allocator = form.id_allocator;
  record.attributes = std::move(form.attributes);
  out = std::move(record);
}

// A failure comes back as the JSON reader's Error, unlike the plain sentence of record_text.
base::Result<topology::CompressedSolid, json::Error> record_from_text(std::string_view text) {
  return json::from_text<topology::CompressedSolid>(text);
}

}  // namespace vantorel::kernel::adapter::bodies
