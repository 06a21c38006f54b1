// The rules every schema document keeps, checked over all of them, in place
// of a generator: what the declarations say must be what the documents say.
#include "apps/mcp/tools/router/schemas.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/router/documents.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Each root's "$schema" is compared with this text exactly.
constexpr std::string_view kDialect = "https://json-schema.org/draft/2020-12/schema";

// Reads the embedded document itself, not the published schema, so the root "title" and
// "description" can still be checked.
json::Value document_of(std::string_view type) {
  const std::string_view text = reference::find_embedded(schema_document_files(), std::string(type) + ".json");
  auto parsed = json::parse(text);
  // A parse failure is recorded without stopping the test; the caller then gets a default value
  // and carries on.
  EXPECT_TRUE(parsed) << type;
  return parsed ? std::move(parsed).value() : json::Value();
}

// Brings both forms of "type" to one list: "string" gives {"string"}, ["string","null"] gives both
// in document order, and a missing "type" gives an empty list.
std::vector<std::string> types_of(const json::Value& schema) {
  const json::Value* t = schema.find("type");
  if (t == nullptr) return {};
  if (t->is_string()) return {t->as_string()};
  std::vector<std::string> out;
  for (const json::Value& e : t->as_array()) out.push_back(e.as_string());
  return out;
}

// Looks at the "type" of this object alone. Alternatives under "anyOf" or behind a "$ref" don't
// count, so a schema without "type" admits nothing here.
bool admits(const json::Value& schema, std::string_view type) {
  for (const std::string& t : types_of(schema)) {
    if (t == type) return true;
  }
  return false;
}

// Visits every schema object below `schema` (itself included), with the
// path that leads there.
void each_schema(const json::Value& schema, const std::string& path,
                 const std::function<void(const json::Value&, const std::string&)>& visit) {
  // A boolean can stand where a schema is expected, as in "additionalProperties": false, and has
  // nothing to visit.
  if (!schema.is_object()) return;
  visit(schema, path);
  for (const auto& m : schema.as_object()) {
    // Under these two keys the members are names chosen by the schema, not keywords, so the walk
    // goes one level further down and puts the name in the path, as in "/$defs/ViewSpec". A "$ref"
    // is not followed: a definition is reached through "$defs", so types that refer to each other
    // cannot make the walk endless.
    if (m.key == "properties" || m.key == "$defs") {
      for (const auto& p : m.value.as_object()) each_schema(p.value, path + "/" + m.key + "/" + p.key, visit);
    } else if (m.key == "items" || m.key == "additionalProperties") {
      each_schema(m.value, path + "/" + m.key, visit);
    } else if (m.key == "anyOf" || m.key == "oneOf") {
      // Alternatives have no name, so their index takes its place: the second one ends in
      // "/anyOf/1".
      for (std::size_t i = 0; i < m.value.as_array().size(); ++i) {
        each_schema(m.value.as_array()[i], path + "/" + m.key + "/" + std::to_string(i), visit);
      }
    }
  }
}

// Keeps the document's order, which the caller compares with the declaration. A missing "required"
// gives an empty list.
std::vector<std::string> required_of(const json::Value& schema) {
  std::vector<std::string> out;
  if (const json::Value* r = schema.find("required")) {
    for (const json::Value& e : r->as_array()) out.push_back(e.as_string());
  }
  return out;
}

TEST(SchemaDocuments, EveryArgumentTypeHasOneAndEveryDocumentHasAType) {
  std::set<std::string> declared;
  for (const ArgumentReader& r : argument_readers()) declared.insert(std::string(r.type) + ".json");
  std::set<std::string> documents;
  for (const auto& f : schema_document_files()) documents.insert(std::string(f.name));
  // Set equality works both ways: a reader without a document fails, and so does a document left
  // behind without a reader.
  EXPECT_EQ(declared, documents);
}

TEST(SchemaDocuments, RootsNameTheDialectTheTypeAndTheDeclaredFields) {
  for (const ArgumentReader& r : argument_readers()) {
    SCOPED_TRACE(std::string(r.type));
    const json::Value doc = document_of(r.type);
    // Fatal on purpose, since the lines below dereference what they find in the root.
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.find("$schema")->as_string(), kDialect);
    EXPECT_EQ(doc.find("title")->as_string(), r.type);
    EXPECT_EQ(doc.find("type")->as_string(), "object");
    ASSERT_NE(doc.find("description"), nullptr);

    // Properties are exactly the declared fields, never their alternates.
    std::set<std::string> properties;
    for (const auto& p : doc.find("properties")->as_object()) properties.insert(p.key);
    std::set<std::string> fields;
    std::vector<std::string> required;
    for (const ArgumentField& f : r.fields) {
      fields.insert(std::string(f.name));
      if (f.required) required.emplace_back(f.name);
    }
    // Adding, renaming or dropping a field must therefore be done in the reader's table and in the
    // document together.
    EXPECT_EQ(properties, fields);
    // "required" in declaration order, absent when nothing is required.
    EXPECT_EQ(doc.find("required") != nullptr, !required.empty());
    // A comparison of vectors, so the same names in another order fail.
    EXPECT_EQ(required_of(doc), required);
  }
}

TEST(SchemaDocuments, OptionalFieldsAdmitNullInTheirForm) {
  for (const ArgumentReader& r : argument_readers()) {
    const json::Value doc = document_of(r.type);
    for (const ArgumentField& f : r.fields) {
      SCOPED_TRACE(std::string(r.type) + "." + std::string(f.name));
      // Dereferenced without a check: a declared field that is missing from "properties" would
      // break the test here and not merely fail an expectation.
      const json::Value& p = *doc.find("properties")->find(f.name);
      ASSERT_NE(p.find("description"), nullptr);
      // A required field that is not nullable needs only its description here; the null check is
      // for the optional ones.
      if (!f.nullable) {
        if (!f.required) {
          EXPECT_FALSE(admits(p, "null"));  // a list with a default: [] reads, null does not
        }
        continue;
      }
      // Nullable fields come in three forms: "anyOf" with null, a "type" list ending in null, and
      // no type at all.
      if (const json::Value* any = p.find("anyOf")) {
        ASSERT_EQ(any->as_array().size(), 2u);
        // Null must be the second alternative and hold nothing but its type, so even a description
        // on it would fail.
        EXPECT_EQ(any->as_array()[1], json::Value(json::Map{{"type", "null"}}));
        const json::Value& inner = any->as_array()[0];
        // The first alternative must be a reference or a combined schema. A plain type such as
        // "string" belongs in the list form, as ["string","null"].
        EXPECT_TRUE(inner.find("$ref") || inner.find("anyOf") || inner.find("oneOf") || inner.find("allOf") ||
                    inner.find("if"));
      } else if (p.find("type") != nullptr) {
        const auto types = types_of(p);
        ASSERT_GE(types.size(), 2u);
        // Position matters: ["null","string"] would admit the same values but fails.
        EXPECT_EQ(types.back(), "null");
      } else {
        // Any JSON value: the schema holds its description (and a default) only.
        for (const auto& m : p.as_object()) EXPECT_TRUE(m.key == "description" || m.key == "default") << m.key;
      }
    }
  }
}

TEST(SchemaDocuments, DefinitionsAreExactlyTheReferencedTypesAndEveryReferenceResolves) {
  for (const ArgumentReader& r : argument_readers()) {
    SCOPED_TRACE(std::string(r.type));
    const json::Value doc = document_of(r.type);
    std::set<std::string> referenced;
    // The walk covers the definitions too, so a type that only another definition refers to still
    // counts as referenced.
    each_schema(doc, "", [&](const json::Value& s, const std::string& path) {
      if (const json::Value* ref = s.find("$ref")) {
        const std::string& target = ref->as_string();
        // A fatal assertion inside a lambda leaves only the lambda, so the walk goes on with the
        // next schema object.
        ASSERT_TRUE(target.starts_with("#/$defs/")) << path;
        // "#/$defs/" is 8 characters long, so "#/$defs/ViewSpec" leaves "ViewSpec".
        referenced.insert(target.substr(8));
      }
    });
    std::set<std::string> defined;
    if (const json::Value* defs = doc.find("$defs")) {
      for (const auto& d : defs->as_object()) defined.insert(d.key);
    }
    // Fails for a reference without a definition and equally for a definition that nothing refers
    // to.
    EXPECT_EQ(referenced, defined);
  }
}

TEST(SchemaDocuments, EnumerationsGatherPlainValuesFirstThenDescribedConstants) {
  for (const ArgumentReader& r : argument_readers()) {
    const json::Value doc = document_of(r.type);
    each_schema(doc, "", [&](const json::Value& s, const std::string& path) {
      const json::Value* one_of = s.find("oneOf");
      if (one_of == nullptr) return;
      SCOPED_TRACE(std::string(r.type) + path);
      const auto& entries = one_of->as_array();
      // A fitting list has an "enum" entry at index 0 for the values without a description, then
      // one "const" entry with its description per further value. A list of described constants
      // alone also passes.
      for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].find("type")->as_string(), "string");
        if (entries[i].find("enum") != nullptr) {
          EXPECT_EQ(i, 0u) << "the gathered entry comes first";
          // A description here would cover several values at once; a value that needs one gets its
          // own "const" entry.
          EXPECT_EQ(entries[i].find("description"), nullptr);
        } else {
          EXPECT_NE(entries[i].find("const"), nullptr);
          EXPECT_NE(entries[i].find("description"), nullptr);
        }
      }
      EXPECT_GE(entries.size(), 2u) << "a lone gathered entry is the schema itself";
    });
  }
}

TEST(SchemaDocuments, FormatsAndBoundsStandOnlyWhereTheTypeAdmitsThem) {
  for (const ArgumentReader& r : argument_readers()) {
    const json::Value doc = document_of(r.type);
    // admits reads the "type" of the visited object itself, so a format or bound must stand beside
    // its type. A "minimum" placed next to an "anyOf" fails even when an alternative is a number.
    each_schema(doc, "", [&](const json::Value& s, const std::string& path) {
      SCOPED_TRACE(std::string(r.type) + path);
      if (const json::Value* format = s.find("format")) {
        const std::string& f = format->as_string();
        if (f == "double") {
          EXPECT_TRUE(admits(s, "number"));
        } else {
          ASSERT_TRUE(f == "uint32" || f == "uint64" || f == "uint") << f;
          EXPECT_TRUE(admits(s, "integer"));
          ASSERT_NE(s.find("minimum"), nullptr);
          // An unsigned integer starts at 0 unless the field declares a range.
          if (s.find("maximum") == nullptr) {
            // For example, minimum 1 with maximum 10 is a declared range and passes, while minimum
            // 1 alone fails.
            EXPECT_EQ(*s.find("minimum"), json::Value(0));
          }
        }
      }
      if (s.find("minItems") || s.find("maxItems")) {
        EXPECT_TRUE(admits(s, "array"));
      }
      if (s.find("minLength") || s.find("maxLength")) {
        EXPECT_TRUE(admits(s, "string"));
      }
      if (s.find("minimum") || s.find("maximum")) {
        EXPECT_TRUE(admits(s, "number") || admits(s, "integer"));
      }
    });
  }
}

TEST(SchemaDocuments, DefaultsAndClosedObjectsOnlyWhereDeclared) {
  // Paths start with the type name because the walk below is given it as its first path. A field
  // that gains or loses a default must be changed here as well.
  const std::set<std::string> with_default = {
      "OpenStepFileArgs/properties/request_id",          "MeasureArgs/properties/model_id",
      "PrepareBugReportArgs/properties/steps_to_reproduce", "PrepareBugReportArgs/properties/tool_calls",
      "PrepareBugReportArgs/properties/include_model_info", "PrepareBugReportArgs/properties/open_mail_app",
  };
  std::set<std::string> defaults;
  std::set<std::string> closed;
  for (const ArgumentReader& r : argument_readers()) {
    each_schema(document_of(r.type), std::string(r.type), [&](const json::Value& s, const std::string& path) {
      if (s.find("default") != nullptr) defaults.insert(path);
      // Only the literal false closes an object; a schema under "additionalProperties" is not
      // counted.
      if (const json::Value* extra = s.find("additionalProperties"); extra != nullptr && *extra == json::Value(false)) {
        closed.insert(path);
      }
    });
  }
  EXPECT_EQ(defaults, with_default);
  EXPECT_EQ(closed, std::set<std::string>{"AnalyzeSurfacesArgs/$defs/SurfaceSpecArgs"});
}

TEST(SchemaDocuments, EachTypeDeclaresItsFieldsToItsReader) {
  // The field table and the reader describe the same declaration: a missing
  // first required field and a field beside its alternate are refused by
  // name.
  for (const ArgumentReader& r : argument_readers()) {
    SCOPED_TRACE(std::string(r.type));
    // Takes the first required field in table order, so the reader must report missing fields in
    // that order too.
    std::optional<std::string> first_required;
    for (const ArgumentField& f : r.fields) {
      if (f.required && !first_required) first_required = std::string(f.name);
    }
    // An empty object holds no wrong values, so a refusal can only concern a missing field; no
    // refusal means that nothing is required.
    const auto empty = r.refusal(json::Value(json::Map{}));
    if (first_required) {
      EXPECT_EQ(empty, "missing field `" + *first_required + "`");
    } else {
      EXPECT_EQ(empty, std::nullopt);
    }
    for (const ArgumentField& f : r.fields) {
      if (f.aliases.empty()) continue;
      // The alternates are separated by commas and the first one is tried: "a,b" gives "a", and a
      // single name is taken whole because find returns npos.
      const std::string alias(f.aliases.substr(0, f.aliases.find(',')));
      // A value every such field reads (null for the optional ones, a list
      // for the one list with a default), so the refusal can only be the
      // second key.
      const json::Value v = f.nullable ? json::Value() : !f.required ? json::Value(json::Value::Array{}) : json::Value("x");
      json::Map both{{std::string(f.name), v}, {alias, v}};
      // The refusal uses the declared name, not the alternate. The object may also lack other
      // required fields, so the duplicate has to be reported before any missing field.
      EXPECT_EQ(r.refusal(json::Value(std::move(both))), "duplicate field `" + std::string(f.name) + "`");
    }
  }
}

// Whether a value of `schema` may be an array or an object, through its
// alternatives and the definitions it refers to.
bool takes_array_or_object(const json::Value& doc, const json::Value& schema) {
  // "properties" or "items" is enough even when the schema has no "type".
  if (admits(schema, "array") || admits(schema, "object") || schema.find("properties") || schema.find("items")) {
    return true;
  }
  if (const json::Value* any = schema.find("anyOf")) {
    for (const json::Value& alternative : any->as_array()) {
      if (takes_array_or_object(doc, alternative)) return true;
    }
  }
  if (const json::Value* ref = schema.find("$ref")) {
    // References are resolved from the root's "$defs", which is why the whole document is passed
    // down beside the schema.
    return takes_array_or_object(doc, *doc.find("$defs")->find(ref->as_string().substr(8)));
  }
  // A schema that accepts any JSON value has no type and holds only a description, so it ends here
  // and counts as not composite.
  return false;
}

TEST(SchemaDocuments, ExactlyTheArraysAndObjectsAreDeclaredCompositeSoTheirRefusalsNameThem) {
  for (const ArgumentReader& r : argument_readers()) {
    const json::Value doc = document_of(r.type);
    for (const ArgumentField& f : r.fields) {
      SCOPED_TRACE(std::string(r.type) + "." + std::string(f.name));
      // The flag must match in both directions: set on a plain string it fails just as it does
      // when left off a list.
      EXPECT_EQ(f.composite, takes_array_or_object(doc, *doc.find("properties")->find(f.name)));
    }
  }
}

// The reason does two jobs: an empty one marks a document that must be published, any other is the
// exact error text.
struct RootCase {
  const char* document;
  const char* reason;  // empty: published
};

TEST(SchemaPublication, AnUnfitRootIsRefusedWithItsReason) {
  const RootCase cases[] = {
      {R"({"properties": {}})",
       "Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'."},
      {R"({"type": "array"})",
       "MCP specification requires tool inputSchema to have root type 'object', but found 'array'."},
      {R"({"type": ["object"]})", "Schema 'type' field has unexpected format: [\"object\"]. Expected \"object\"."},
      {R"([1])", "Schema serialization produced non-object value: expected JSON object but got [1]"},
      {R"({"type": "object", "title": "T", "description": "D", "properties": {}})", ""},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.document);
    auto published = publish_schema_document(c.document);
    if (*c.reason == '\0') {
      ASSERT_TRUE(published);
      // Comparing the whole value proves that the title and description are gone and that nothing
      // else was lost.
      EXPECT_EQ(*published.value(), json::Value(json::Map{{"type", "object"}, {"properties", json::Map{}}}));
    } else {
      ASSERT_FALSE(published);
      EXPECT_EQ(published.error(), c.reason);
    }
  }
}

TEST(SchemaPublication, OneTypeIsPublishedOnceWithoutItsTitleAndDescription) {
  auto first = tool_input_schema("ModelIdArgs");
  auto second = tool_input_schema("ModelIdArgs");
  ASSERT_TRUE(first && second);
  // Compares addresses and not contents: two equal but separate copies would fail.
  EXPECT_EQ(first.value().get(), second.value().get());
  EXPECT_EQ(first.value()->find("title"), nullptr);
  EXPECT_EQ(first.value()->find("description"), nullptr);
  // "$schema" shows that the stripping stops at the two named members.
  EXPECT_NE(first.value()->find("$schema"), nullptr);
  // A type without a document comes back as an error value, so a caller can choose how to stop.
  EXPECT_FALSE(tool_input_schema("NoSuchArgs"));
}

TEST(SchemaPublication, NestedDefinitionsKeepTheirDescriptions) {
  auto published = tool_input_schema("RenderViewsArgs");
  ASSERT_TRUE(published);
  // ViewSpec sits below the root, where its description is still needed to explain the nested type
  // to the client.
  EXPECT_EQ(published.value()->find("$defs")->find("ViewSpec")->find("description")->as_string(),
            "A view to render: a standard view name, or a custom direction.");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
