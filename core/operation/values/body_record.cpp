/*
 * Turns body records into JSON through one set of templates, each written once for any output
 * type. The public overloads instantiate them with the streaming Writer or with TreeOut, and
 * to_json_value collects the TreeOut form into a Value. Larger records call the templates of their
 * parts: a body writes its box, material and appearances in place. A member added to a template
 * therefore reaches both forms, and the order of the calls is the order in the streamed text.
 */
#include "core/operation/values/body_record.hpp"

#include <cmath>

#include "core/operation/values/material_values.hpp"
#include "core/operation/values/tree_out.hpp"

namespace vantorel::core::operation {
namespace {

using base::json::Value;
using base::json::Writer;

// The switch has no default, so compilers that check enum switches can point out a newly added
// source. The return after it covers a value outside the enumerators, which reads as "part".
std::string_view source_word(MaterialSource source) {
  switch (source) {
    case MaterialSource::kPart: return "part";
    case MaterialSource::kBody: return "body";
    case MaterialSource::kComponent: return "component";
  }
  return "part";
}

// Out needs the same calls from both output types: key, string, f64, u64, boolean, null and the
// begin and end pairs. The array size passed to begin_array comes from the container the loop
// walks, so the two agree.
template <class Out>
void point_to(Out& w, const std::array<double, 3>& p) {
  begin_array(w, p.size());
  for (const double x : p) w.f64(x);
  w.end_array();
}

template <class Out>
void box_to(Out& w, const BodyBox& box) {
  w.begin_object();
  w.key("min");
  point_to(w, box.min);
  w.key("max");
  point_to(w, box.max);
  w.end_object();
}

template <class Out>
void appearance_to(Out& w, const ResolvedAppearance& a) {
  w.begin_object();
  w.key("color");
  w.string(a.color);
  w.key("metalness");
  w.f64(a.metalness);
  w.key("roughness");
  w.f64(a.roughness);
  w.key("clearcoat");
  w.f64(a.clearcoat);
  w.key("clearcoatRoughness");
  w.f64(a.clearcoat_roughness);
  w.key("opacity");
  w.f64(a.opacity);
  w.key("anisotropy");
  w.f64(a.anisotropy);
  if (a.finish) {
    w.key("finish");
    w.string(finish_word(*a.finish));
  }
  if (a.name) {
    w.key("name");
    w.string(*a.name);
  }
  w.end_object();
}

template <class Out>
void material_to(Out& w, const BodyMaterial& m) {
  w.begin_object();
  // An empty id counts as not set and its key is left out, while name is written even when empty.
  if (!m.id.empty()) {
    w.key("id");
    w.string(m.id);
  }
  w.key("name");
  w.string(m.name);
  w.key("density");
  w.f64(m.density);
  // The key appears only with the value true; a reader has to take its absence as false.
  if (m.custom) {
    w.key("custom");
    w.boolean(true);
  }
  w.key("source");
  w.string(source_word(m.source));
  w.end_object();
}

template <class Out>
void body_to(Out& w, const BodyReport& b) {
  w.begin_object();
  w.key("bodyId");
  w.string(b.body_id);
  w.key("name");
  w.string(b.name);
  w.key("meshPath");
  w.string(b.mesh_path);
  w.key("bbox");
  box_to(w, b.bbox);
  w.key("faceCount");
  w.u64(b.face_count);
  w.key("edgeCount");
  w.u64(b.edge_count);
  w.key("triangleCount");
  w.u64(b.triangle_count);
  w.key("volume");
  // Unlike mass further down, an unset volume keeps its key. A body with neither gives
  // "volume":null and no "mass" at all.
  if (b.volume) {
    w.f64(*b.volume);
  } else {
    w.null();
  }
  if (b.component_id) {
    w.key("componentId");
    w.string(*b.component_id);
  }
  if (b.transform) {
    w.key("transform");
    // One flat array of 16 numbers in stored order, not four nested rows.
    begin_array(w, b.transform->size());
    for (const double x : *b.transform) w.f64(x);
    w.end_array();
  }
  if (b.material) {
    w.key("material");
    material_to(w, *b.material);
  }
  if (b.mass) {
    w.key("mass");
    w.f64(*b.mass);
  }
  if (b.appearance) {
    w.key("appearance");
    appearance_to(w, *b.appearance);
  }
  // No overrides means no key, not an empty array. Each group pairs a list of face ids with the
  // one look they share, and both groups and ids keep their stored order.
  if (!b.face_appearances.empty()) {
    w.key("faceAppearances");
    begin_array(w, b.face_appearances.size());
    for (const FaceAppearance& g : b.face_appearances) {
      w.begin_object();
      w.key("faceIds");
      begin_array(w, g.face_ids.size());
      for (const std::uint32_t id : g.face_ids) w.u64(id);
      w.end_array();
      w.key("appearance");
      appearance_to(w, g.appearance);
      w.end_object();
    }
    w.end_array();
  }
  // Written for true and false alike, unlike the material's custom flag.
  w.key("exact");
  w.boolean(b.exact);
  if (b.fit) {
    w.key("fit");
    w.f64(*b.fit);
  }
  if (b.warning) {
    w.key("warning");
    w.string(*b.warning);
  }
  w.end_object();
}

template <class Out>
void bodies_to(Out& w, std::span<const BodyReport> bodies) {
  begin_array(w, bodies.size());
  for (const BodyReport& b : bodies) body_to(w, b);
  w.end_array();
}

// Adapts a template instantiated for TreeOut to tree_of, which supplies the output and returns the
// finished value. T is deduced from the function pointer and the record, so the two must match.
template <class T>
Value tree(void (*write)(TreeOut&, const T&), const T& record) {
  return tree_of([&](TreeOut& out) { write(out, record); });
}

}  // namespace

// JSON has no spelling for NaN or infinity, so both become null here.
Value quantity_value(double x) { return std::isfinite(x) ? Value(x) : Value(nullptr); }

void write_body(Writer& w, const BodyReport& body) { body_to(w, body); }
void write_bodies(Writer& w, std::span<const BodyReport> bodies) { bodies_to(w, bodies); }
void write_box(Writer& w, const BodyBox& box) { box_to(w, box); }
// Same template as the Writer overload above; only the output type differs.
void write_bodies(TreeOut& w, std::span<const BodyReport> bodies) { bodies_to(w, bodies); }
void write_box(TreeOut& w, const BodyBox& box) { box_to(w, box); }
void write_appearance(Writer& w, const ResolvedAppearance& appearance) {
  appearance_to(w, appearance);
}
void write_material(Writer& w, const BodyMaterial& material) { material_to(w, material); }

Value to_json_value(const ResolvedAppearance& appearance) {
  return tree(&appearance_to<TreeOut>, appearance);
}
Value to_json_value(const BodyMaterial& material) { return tree(&material_to<TreeOut>, material); }
Value to_json_value(const BodyReport& body) { return tree(&body_to<TreeOut>, body); }

// Replaces a "bodies" member that the object already has. An empty list still sets the key, with
// an empty array.
void add_bodies_member(base::json::Map& object, std::span<const BodyReport> bodies) {
  object.insert_or_assign("bodies", tree_of([&](TreeOut& out) { bodies_to(out, bodies); }));
}

}  // namespace vantorel::core::operation
