/*
 * Reads a feature in two passes over one buffered value and writes it back as one flat object. The
 * first pass collects the header members and the tag; the tag's position in the name table then
 * picks a body reader, which makes the second pass with the header keys filtered out. Name table,
 * reader table and FeatureKind share one index, so their orders must agree. Refusals travel as
 * exceptions, and those of the second stage gain the feature's id on the way out.
 */
#include "core/part/features/feature.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "base/json/json.hpp"

namespace vantorel::core::part {
namespace {

namespace json = base::json;

// Entry i names alternative i of FeatureKind: "box" stands at 3, as BoxFeature does. The size
// comes from the variant, so a surplus name does not compile, but a forgotten one leaves an empty
// text at the end without an error.
constexpr std::array<std::string_view, std::variant_size_v<FeatureKind>> kKindNames = {
    "sketch",
    "extrude",
    "revolve",
    "box",
    "cylinder",
    "sphere",
    "hole",
    "fillet",
    "chamfer",
    "linear_pattern",
    "circular_pattern",
    "mirror",
    "loft",
    "sweep",
    "shell",
    "draft",
    "plane",
    "import",
    "delete_face",
    "offset_face",
    "move_face",
    "resize_hole",
    "thread",
    "boundary",
};

// Keep these keys equal to those of EnvelopeVisitor::slot_of. A key known there alone would also
// reach the body record; a key known here alone would be dropped by both passes.
bool is_envelope_key(std::string_view key) {
  return key == "id" || key == "name" || key == "suppressed" || key == "type";
}

// The members of the feature object as a body record sees them: the header
// keys and "type" are passed over.
class BodyMembers final : public json::MapAccess {
 public:
  explicit BodyMembers(json::MapAccess& inner) : inner_(inner) {}
  bool next_key(json::KeyFn key) override {
    for (;;) {
      // Reset on each turn, because the callback reports about one key. For id, type, size the
      // loop skips twice and returns with "size" passed on to the body record.
      bool envelope = false;
      if (!inner_.next_key([&](std::string_view k) {
            envelope = is_envelope_key(k);
            if (!envelope) key(k);
          })) {
        return false;
      }
      if (!envelope) return true;
      // The caller never hears of this key and so cannot consume its value; it has to be read off
      // here before the next key is asked for.
      inner_.next_value([](json::Deserializer& d) { d.ignored(); });
    }
  }
  // Values are read through the inner access, unfiltered, so the skipping stops at the top level:
  // the "id" and "type" of a sketch's entities still arrive.
  void next_value(json::ReadFn read) override { inner_.next_value(read); }

 private:
  json::MapAccess& inner_;
};

// Wraps the member access when an object arrives. Forwarding visit_map is enough, since the
// envelope pass has already refused a feature that is not an object.
class BodyVisitor final : public json::Visitor {
 public:
  explicit BodyVisitor(json::Visitor& inner) : inner_(inner) {}
  std::string expecting() const override { return inner_.expecting(); }
  void visit_map(json::MapAccess& m) override {
    BodyMembers members(m);
    inner_.visit_map(members);
  }

 private:
  json::Visitor& inner_;
};

// The buffered feature object seen through BodyMembers. Body records read
// it as a structure; the other forms never reach it.
class BodyDeserializer final : public json::Deserializer {
 public:
  explicit BodyDeserializer(json::Deserializer& inner) : inner_(inner) {}
  void any(json::Visitor& v) override {
    BodyVisitor b(v);
    inner_.any(b);
  }
  void boolean(json::Visitor& v) override { inner_.boolean(v); }
  void number(json::Visitor& v) override { inner_.number(v); }
  void string(json::Visitor& v) override { inner_.string(v); }
  void unit(json::Visitor& v) override { inner_.unit(v); }
  void option(json::Visitor& v) override { inner_.option(v); }
  void seq(json::Visitor& v) override { inner_.seq(v); }
  void map(json::Visitor& v) override {
    BodyVisitor b(v);
    inner_.map(b);
  }
  void structure(json::Visitor& v) override {
    BodyVisitor b(v);
    inner_.structure(b);
  }
  void enumeration(json::Visitor& v) override { inner_.enumeration(v); }
  void identifier(json::Visitor& v) override { inner_.identifier(v); }
  void ignored() override { inner_.ignored(); }

 private:
  json::Deserializer& inner_;
};

// The header members and the tag, as found; judged only after the whole
// object was visited, so that the header's sentences come first whatever
// the member order.
struct Envelope {
  std::optional<json::Value> id;
  std::optional<json::Value> name;
  std::optional<json::Value> suppressed;
  std::optional<json::Value> type;
};

class EnvelopeVisitor final : public json::Visitor {
 public:
  explicit EnvelopeVisitor(Envelope& out) : out_(out) {}
  std::string expecting() const override { return "a feature"; }
  void visit_map(json::MapAccess& m) override {
    // Set by the key callback and used by the loop body: null marks a key that is not the
    // header's, which is left to the body pass.
    std::optional<json::Value>* slot = nullptr;
    while (m.next_key([&](std::string_view k) {
      slot = slot_of(k);
      // A slot counts as taken even when it holds null, so two "id" members are refused whatever
      // their values. Repeated body members pass here and are judged by the body's reader.
      if (slot != nullptr && slot->has_value()) json::refuse_duplicate_field(k);
    })) {
      if (slot == nullptr) {
        m.next_value([](json::Deserializer& d) { d.ignored(); });
        continue;
      }
      // The slot must be engaged first, because the mapping fills an existing Value through a
      // reference.
      slot->emplace();
      m.next_value([&](json::Deserializer& d) { json::Mapping<json::Value>::read(d, **slot); });
    }
  }
  void visit_bool(bool) override { not_an_object(); }
  void visit_u64(std::uint64_t) override { not_an_object(); }
  void visit_i64(std::int64_t) override { not_an_object(); }
  void visit_f64(double) override { not_an_object(); }
  void visit_str(std::string_view) override { not_an_object(); }
  void visit_unit() override { not_an_object(); }
  void visit_none() override { not_an_object(); }
  void visit_some(json::Deserializer&) override { not_an_object(); }
  void visit_seq(json::SeqAccess&) override { not_an_object(); }
  void visit_enum(json::EnumAccess&) override { not_an_object(); }

 private:
  [[noreturn]] static void not_an_object() { json::refuse("a feature must be a JSON object"); }
  std::optional<json::Value>* slot_of(std::string_view key) {
    if (key == "id") return &out_.id;
    if (key == "name") return &out_.name;
    if (key == "suppressed") return &out_.suppressed;
    if (key == "type") return &out_.type;
    return nullptr;
  }
  Envelope& out_;
};

// Describes the wrong tag for the "invalid type" sentence: null reads "null", 3 reads "integer
// `3`" and ["box"] reads "sequence".
json::Unexpected found_of(const json::Value& v) {
  using Kind = json::Unexpected::Kind;
  switch (v.kind()) {
    case json::Value::Kind::kNull:
      return json::Unexpected::of(Kind::kUnit);
    case json::Value::Kind::kBool:
      return json::Unexpected::boolean(v.as_bool());
    case json::Value::Kind::kNumber: {
      const json::Number& n = v.as_number();
      if (n.is_u64()) return json::Unexpected::unsigned_integer(n.u64());
      if (n.is_i64()) return json::Unexpected::signed_integer(n.i64());
      return json::Unexpected::floating(n.f64());
    }
    case json::Value::Kind::kString:
      return json::Unexpected::string(v.as_string());
    case json::Value::Kind::kArray:
      return json::Unexpected::of(Kind::kSeq);
    case json::Value::Kind::kObject:
      return json::Unexpected::of(Kind::kMap);
  }
  return json::Unexpected::of(Kind::kUnit);
}

// A header text: absent or null give none; anything but a string is
// refused with `what` and the value's compact text.
std::optional<std::string> header_text(const std::optional<json::Value>& v, std::string_view what) {
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) json::refuse(std::string(what) + ", got " + json::to_text(*v));
  return v->as_string();
}

// The tag must be present; the caller refuses a missing one first. Names are compared exactly, so
// "Extrude" is unknown, and a returned index is valid for kBodyReaders too.
std::size_t kind_index(const std::optional<json::Value>& type) {
  if (!type->is_string()) json::refuse_invalid_type(found_of(*type), "variant identifier");
  const std::string& name = type->as_string();
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return i;
  }
  json::refuse_unknown_variant(name, kKindNames);
}

using BodyReader = void (*)(json::Deserializer&, FeatureKind&);

// Strips DeepBox from an alternative, so that a boxed body is read with the mapping of the record
// inside it.
template <class T>
struct Unboxed {
  using type = T;
};
template <class T>
struct Unboxed<DeepBox<T>> {
  using type = T;
};

template <std::size_t I>
void read_body(json::Deserializer& d, FeatureKind& out) {
  using Body = typename Unboxed<std::variant_alternative_t<I, FeatureKind>>::type;
  // The body is completed in a local and then moved in by index, so a refusal midway leaves `out`
  // as it was.
  Body body{};
  BodyDeserializer members(d);
  json::Mapping<Body>::read(members, body);
  out.template emplace<I>(std::move(body));
}

// Makes one reader per alternative in variant order, which lets an index known at run time choose
// a template argument fixed at compile time.
template <std::size_t... I>
constexpr std::array<BodyReader, sizeof...(I)> body_readers(std::index_sequence<I...>) {
  return {&read_body<I>...};
}

constexpr auto kBodyReaders =
    body_readers(std::make_index_sequence<std::variant_size_v<FeatureKind>>{});

}  // namespace

// The kind must hold a value: a variant left valueless by an exception gives variant_npos, which
// is no place in the table.
std::string_view feature_kind_name(const FeatureKind& kind) { return kKindNames[kind.index()]; }

base::Result<Feature, std::string> read_feature(const base::json::Value& value) {
  auto r = base::json::from_value<Feature>(value);
  if (!r) return base::Err(std::move(r.error().message));
  return std::move(r).value();
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

using core::part::Feature;

void Mapping<Feature>::read(Deserializer& d, Feature& out) {
  // The input can be consumed once but is needed twice, for the envelope and for the body, so it
  // is held as a whole.
  const BufferedPtr whole = buffer_value(d);
  core::part::Envelope envelope;
  read_buffered(*whole, [&](Deserializer& bd) {
    core::part::EnvelopeVisitor v(envelope);
    bd.any(v);
  });

  Feature feature;
  // A missing id collapses to the empty text, whereas the name keeps none and empty apart.
  feature.id =
      core::part::header_text(envelope.id, "feature id must be a string").value_or(std::string());
  feature.name = core::part::header_text(envelope.name, "feature name must be a string");
  if (envelope.suppressed && !envelope.suppressed->is_null()) {
    if (!envelope.suppressed->is_bool()) {
      refuse("'suppressed' must be a boolean, got " + to_text(*envelope.suppressed));
    }
    feature.suppressed = envelope.suppressed->as_bool();
  }
  // Stands outside the try block, so this sentence carries no prefix even when the id is known.
  if (!envelope.type) refuse("feature is missing 'type'");

  try {
    const std::size_t k = core::part::kind_index(envelope.type);
    read_buffered(*whole, [&](Deserializer& bd) { core::part::kBodyReaders[k](bd, feature.kind); });
  } catch (Refusal& r) {
    // The exception is caught by reference and rethrown, so the edited message is the one that
    // travels on.
    if (!feature.id.empty()) r.error.message = "feature '" + feature.id + "': " + r.error.message;
    throw;
  }
  // Reached once nothing was refused; until then the caller's feature is untouched.
  out = std::move(feature);
}

void Mapping<Feature>::write(Writer& w, const Feature& v) {
  w.begin_object();
  // Written even when empty, so a feature without an id comes back with "id":"".
  w.key("id");
  w.string(v.id);
  if (v.name) {
    w.key("name");
    w.string(*v.name);
  }
  if (v.suppressed) {
    w.key("suppressed");
    w.boolean(true);
  }
  w.key("type");
  w.string(core::part::feature_kind_name(v.kind));
  std::visit(
      [&](const auto& held) {
        const auto& body = core::part::feature_detail::unboxed(held);
        // Adds the body's members to the object already open, so a box's "size" follows "type"
        // directly with no nested braces.
        Mapping<std::decay_t<decltype(body)>>::record().write_members(w, body);
      },
      v.kind);
  w.end_object();
}

// Has to repeat the order and the omissions of write; a header member added to one belongs in the
// other as well.
void Mapping<Feature>::visit_fields(FieldVisitor& f, const Feature& v) {
  f.begin_record(typeid(Feature));
  f.member("id");
  f.string(v.id);
  f.leave();
  if (v.name) {
    f.member("name");
    f.string(*v.name);
    f.leave();
  }
  if (v.suppressed) {
    f.member("suppressed");
    f.boolean(true);
    f.leave();
  }
  f.member("type");
  f.string(core::part::feature_kind_name(v.kind));
  f.leave();
  std::visit(
      [&](const auto& held) {
        const auto& body = core::part::feature_detail::unboxed(held);
        Mapping<std::decay_t<decltype(body)>>::record().visit_members(f, body);
      },
      v.kind);
  f.end_record();
}

}  // namespace vantorel::base::json
