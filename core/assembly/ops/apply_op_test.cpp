/*
 * Sends operations as JSON text through the reader and the applier, then looks at the result and
 * the document. The documents are put together from JSON as well, so their components and mates
 * come from the regular reader. A fake set of open models covers the combinations of kind, file
 * and unsaved changes that decide how a model source is replaced. One table holds the refusals and
 * compares the whole document after each; the other tests follow successful edits.
 */
#include "core/assembly/ops/apply_op.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/assembly/values/document_values.hpp"

namespace vantorel::core::assembly {
namespace {

using base::json::Value;

Value json(const std::string& text) { return base::json::parse(text).value(); }

// The arguments are spliced in between the brackets of each list, so they are items joined by
// commas, without brackets of their own. An empty text gives an empty list.
AssemblyDocument doc(const std::string& components, const std::string& mates = "",
                     const std::string& parameters = "") {
  return AssemblyDocument::from_value(
             json(R"({"schema":"vantorel.assembly/1","name":"A","units":"mm","parameters":[)" + parameters +
                  R"(],"components":[)" + components + R"(],"mates":[)" + mates + "]}"))
      .value();
}

// The extra text follows the source object directly, so it has to begin with a comma, as in
// ,"color":"#ff0000". Without it, c1 gets the path c1.vtpt.
std::string comp(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","source":{"path":")" + id + R"(.vtpt"})" + extra + "}";
}

// It ties c1 to c2 and takes its value from the parameter gap, so one mate serves both the test of
// removing a component and the refusal to delete a parameter in use.
const char* kGapMate =
    R"({"id":"m1","type":"distance","a":{"component":"c1","plane":"XY"},"b":{"component":"c2","plane":"XY"},"value":"gap"})";

// Models: m1 a saved part, m2 an unsaved part, m3 a drawing, m4 an assembly
// never saved, m5 a saved assembly with changes, m6 an unsaved part that
// imports a stored file, m7 an imported STEP model.
OpenModels fake_models() {
  OpenModels models;
  models.describe = [](const std::string& id) -> base::Result<core::regen::ModelInfo, std::string> {
    core::regen::ModelInfo info;
    info.model_id = id;
    // The refusals quote the model's name and not its id, which is why 'Nm5' and 'Nm6' are
    // expected below.
    info.name = "N" + id;
    using core::regen::ModelKind;
    if (id == "m1") {
      // Starts over from an empty record, so the name set above is replaced too. The dirty flag
      // stays unset, which the applier takes as saved.
      info = {};
      info.kind = ModelKind::kPart;
      info.revision = 1;
      info.model_id = id;
      info.name = "p";
      info.source_path = "/w/p.vtpt";
    } else if (id == "m2" || id == "m6") info.kind = ModelKind::kPart, info.dirty = true;
    else if (id == "m3") info.kind = ModelKind::kDrawing;
    else if (id == "m4") info.kind = ModelKind::kAssembly;
    else if (id == "m5") info.kind = ModelKind::kAssembly, info.source_path = "/w/s.vtasm", info.dirty = true;
    else if (id == "m7") info.kind = ModelKind::kImported, info.source_path = "/w/x.step";
    else return base::Err("no open model with id '" + id + "'");
    return info;
  };
  models.part_document = [](const std::string& id) -> base::Result<part::PartDocument, std::string> {
    std::string features = R"({"id":"f1","type":"box","size":[1,2,3],"corner":[0,0,0]})";
    // The import reads an entry stored in the part's own file, which is what makes the applier
    // refuse to embed m6.
    if (id == "m6") features = R"({"id":"i1","type":"import","source":{"embedded":"e1"}})";
    return part::read_part_document(
               json(R"({"schema":"vantorel.part/1","name":"p","units":"mm","features":[)" + features + "]}"))
        .value();
  };
  return models;
}

// The operation has to be readable, so a refusal seen by the tests comes from applying it and not
// from reading it. The models are made anew for each call and carry nothing over.
AsmOpResult apply_text(AssemblyDocument& document, const std::string& op_text) {
  auto op = read_asm_op(json(op_text));
  EXPECT_TRUE(op) << op_text;
  return apply_assembly_op(document, std::move(op).value(), fake_models());
}

TEST(ApplyAssemblyOp, RefusalsLeaveTheDocumentUnchanged) {
  struct Case {
    const char* op;
    const char* message;
  };
  // One character more than the 64 an id may have. The name further down likewise has 1025 bytes
  // against a limit of 1024.
  const std::string long_id(65, 'a');
  // Kept in a named string because the table holds a bare pointer to its text, which has to stay
  // valid until the loop is done. The same goes for the long name.
  const std::string add_long = R"({"op":"add_component","component":{"id":")" + long_id + R"(","source":{"path":"x.vtpt"}}})";
  const std::string long_rename =
      R"({"op":"rename_assembly","name":")" + std::string(1025, 'n') + R"("})";
  // A null message means that the refusal itself is tested but its wording is not.
  const Case cases[] = {
      {R"({"op":"add_component","component":{"id":"c1","source":{"path":"x.vtpt"}}})",
       "a component with id 'c1' already exists"},
      {add_long.c_str(), nullptr},
      {R"({"op":"add_component","component":{"id":"a b","source":{"path":"x.vtpt"}}})",
       "invalid component id 'a b' (use 1-64 letters, digits, '_' or '-')"},
      {R"({"op":"add_component","component":{"source":{"path":"x.vtpt"},"bogus":1}})", nullptr},
      {R"({"op":"update_component","id":"zz","patch":{}})", "no component with id 'zz'"},
      {R"({"op":"update_component","id":"c1","patch":[]})", "'patch' must be an object"},
      {R"({"op":"update_component","id":"c1","patch":{"id":"c9"}})", "an id cannot be changed"},
      {R"({"op":"update_component","id":"c1","patch":{"name":"x","source":{"model":"m3"}}})",
       "a drawing cannot be an assembly component; use its part"},
      {R"({"op":"update_component","id":"c1","patch":{"source":{"model":"m4"}}})",
       "save the sub-assembly (.vtasm) first: sub-assemblies are inserted by file"},
      {R"({"op":"update_component","id":"c1","patch":{"source":{"model":"m5"}}})",
       "the assembly 'Nm5' has unsaved changes; save it first so the sub-assembly matches"},
      {R"({"op":"update_component","id":"c1","patch":{"source":{"model":"m9"}}})",
       "no open model with id 'm9'"},
      {R"({"op":"update_component","id":"c1","patch":{"source":{"model":"m6"}}})",
       "part 'Nm6' keeps imported files that an embedded copy cannot carry; save the part first, "
       "then add it"},
      {R"({"op":"remove_component","id":"zz"})", "no component with id 'zz'"},
      {R"({"op":"add_mate","mate":{"id":"m1","type":"fixed","a":{"component":"c1"}}})",
       "a mate with id 'm1' already exists"},
      {R"({"op":"add_mate","mate":{"type":"fixed","a":{"component":"nope"}}})", nullptr},
      {R"({"op":"update_mate","id":"m9","patch":{}})", "no mate with id 'm9'"},
      {R"({"op":"remove_mate","id":"m9"})", "no mate with id 'm9'"},
      {R"({"op":"delete_parameter","name":"gap"})",
       "parameter 'gap' is still used by mate 'm1'; change those first"},
      {R"({"op":"delete_parameter","name":"nothing"})", "no parameter named 'nothing'"},
      {R"({"op":"set_parameter","name":"fresh"})", "new parameter 'fresh' needs a value"},
      {R"({"op":"rename_assembly","name":"   "})", "assembly name cannot be empty"},
      {long_rename.c_str(),
       "the assembly name is 1025 bytes long; names are limited to 1024 bytes"},
  };
  // The mate and the parameter are there for the cases to run into: m1 is a taken mate id, and gap
  // cannot be deleted while m1 uses it.
  const AssemblyDocument before = doc(comp("c1") + "," + comp("c2"), kGapMate, R"({"name":"gap","value":2})");
  for (const Case& c : cases) {
    // Each case starts from its own copy, so the order of the table does not matter and a change
    // left by one case cannot hide in the next.
    AssemblyDocument working = before;
    AsmOpResult result = apply_text(working, c.op);
    ASSERT_FALSE(result) << c.op;
    if (c.message) {
      EXPECT_EQ(result.error(), c.message) << c.op;
    }
    // Catches edits applied halfway. The patch that sets a name together with a drawing as source,
    // for example, must not leave the new name behind.
    EXPECT_EQ(working, before) << c.op;
  }
}

TEST(ApplyAssemblyOp, AddComponentIdsAndTheFirstFixed) {
  AssemblyDocument d = doc("");
  ASSERT_EQ(apply_text(d, R"({"op":"add_component","component":{"source":{"path":"a.vtpt"}}})").value().changed_id, "c1");
  ASSERT_EQ(apply_text(d, R"({"op":"add_component","component":{"source":{"path":"b.vtpt"}}})").value().changed_id, "c2");
  EXPECT_TRUE(d.components[0].fixed);
  EXPECT_FALSE(d.components[1].fixed);

  AssemblyDocument e = doc(comp("c7") + "," + comp("C9") + "," + comp("c-3") + "," + comp("bolt"));
  // The highest id made of a small c and digits is c7, so c8 follows. If C9 counted, the answer
  // would be c10; c-3 and bolt do not count either.
  EXPECT_EQ(apply_text(e, R"({"op":"add_component","component":{"source":{"path":"a.vtpt"}}})").value().changed_id, "c8");

  AssemblyDocument f = doc("");
  // A given false wins over the rule that fixes the first component.
  ASSERT_TRUE(apply_text(f, R"({"op":"add_component","component":{"source":{"path":"a.vtpt"},"fixed":false}})"));
  EXPECT_FALSE(f.components[0].fixed);
  // Exactly 64 characters is still accepted, the other side of the limit tested among the
  // refusals.
  const std::string id64(64, 'z');
  EXPECT_TRUE(apply_text(f, R"({"op":"add_component","component":{"id":")" + id64 + R"(","source":{"path":"a.vtpt"}}})"));
}

TEST(ApplyAssemblyOp, ModelSourcesBecomeFilesOrEmbeddedCopies) {
  AssemblyDocument d = doc("");
  struct Case {
    const char* model;
    ComponentSource::Kind kind;
    const char* text;
  };
  // A saved part without changes is kept as a path, a part with unsaved changes is embedded, and
  // an imported model becomes a STEP source. The embedded one has no path to compare, hence the
  // null text.
  const Case cases[] = {{"m1", ComponentSource::Kind::kPath, "/w/p.vtpt"},
                        {"m2", ComponentSource::Kind::kPart, nullptr},
                        {"m7", ComponentSource::Kind::kStep, "/w/x.step"}};
  for (const Case& c : cases) {
    auto r = apply_text(d, std::string(R"({"op":"add_component","component":{"source":{"model":")") + c.model + R"("}}})");
    ASSERT_TRUE(r) << r.error();
    const Component& added = d.components.back();
    EXPECT_EQ(added.source.kind(), c.kind);
    if (c.text) {
      EXPECT_EQ(added.source.text(), c.text);
    }
  }
  // The embedded copy is validated, so its features have their names.
  EXPECT_EQ(d.components[1].source.part_document().schema, "vantorel.part/1");
}

TEST(ApplyAssemblyOp, PatchesMergeTransformsAndRemoveKeys) {
  AssemblyDocument d = doc(
      comp("c1", R"(,"transform":{"position":[1,2,3],"rotation":[0,0,90]},"color":"#ff0000")"));
  // One patch covers four rules: repeating the same id is allowed, a quaternion replaces the
  // stored rotation while the position stays, null removes the color, and a plain value is set.
  ASSERT_TRUE(apply_text(d, R"({"op":"update_component","id":"c1","patch":{"id":"c1","transform":{"quaternion":[0,0,0,1]},"color":null,"name":"Pin"}})"));
  const Component& c = d.components[0];
  EXPECT_EQ(c.transform.position, (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(c.transform.rotation);
  EXPECT_TRUE(c.transform.quaternion);
  EXPECT_FALSE(c.color);
  EXPECT_EQ(c.name, "Pin");
  // A null transform removes the key altogether, and reading the component back without it gives
  // the identity.
  ASSERT_TRUE(apply_text(d, R"({"op":"update_component","id":"c1","patch":{"transform":null}})"));
  EXPECT_TRUE(is_identity_transform(d.components[0].transform));
}

TEST(ApplyAssemblyOp, RemovingAComponentTakesItsMates) {
  // Removing c2 must take k1, which names it in its first reference, and m1, which names it in its
  // second. k2 and k3 name other components and have to remain in their order.
  const std::string mates = std::string(R"({"id":"k1","type":"fixed","a":{"component":"c2"}},)") +
                            R"({"id":"k2","type":"fixed","a":{"component":"c1"}},)" + kGapMate + "," +
                            R"({"id":"k3","type":"fixed","a":{"component":"c3"}})";
  AssemblyDocument d = doc(comp("c1") + "," + comp("c2") + "," + comp("c3"), mates, R"({"name":"gap","value":2})");
  ASSERT_EQ(apply_text(d, R"({"op":"remove_component","id":"c2"})").value().changed_id, "c2");
  ASSERT_EQ(d.mates.size(), 2u);
  EXPECT_EQ(d.mates[0].id, "k2");
  EXPECT_EQ(d.mates[1].id, "k3");
}

TEST(ApplyAssemblyOp, ParametersNamesAndExplodedView) {
  // The parameter added next is called Z, like the letter in this face's normal. Were the normal
  // searched for names, the deletion further down would be refused.
  AssemblyDocument d = doc(comp("c1") + "," + comp("c2"),
                           R"({"id":"m1","type":"distance","a":{"component":"c1","face":{"normal":"+Z"}},"b":{"component":"c2","plane":"XY"},"value":4})");
  ASSERT_TRUE(apply_text(d, R"({"op":"set_parameter","name":"Z","value":3,"unit":"mm"})"));
  ASSERT_EQ(d.parameters.size(), 1u);
  // "+Z" in a face's normal is a direction word, not an expression.
  EXPECT_TRUE(mate_parameter_users(d, "Z").empty());
  ASSERT_TRUE(apply_text(d, R"({"op":"delete_parameter","name":"Z"})"));
  EXPECT_TRUE(d.parameters.empty());
  ASSERT_TRUE(apply_text(d, R"({"op":"rename_assembly","name":" Frame"})"));
  // The leading space is kept; a name is trimmed only to find out whether it is blank.
  EXPECT_EQ(d.name, " Frame");
  ASSERT_TRUE(apply_text(d, R"({"op":"set_exploded_view","scale":"2*k"})"));
  // The scale is held as an expression, so the text is compared and no value for k is needed.
  EXPECT_EQ(d.exploded_view->scale, part::Expr("2*k"));
  ASSERT_TRUE(apply_text(d, R"({"op":"set_exploded_view"})"));
  EXPECT_FALSE(d.exploded_view);
  const AssemblyDocument before = d;
  AsmOpResult rebuild = apply_text(d, R"({"op":"rebuild"})");
  // No id and the rebuild flag set is the whole effect; the comparison below confirms that the
  // document stays as it was.
  EXPECT_EQ(rebuild.value(), (AsmOpApplied{std::nullopt, true}));
  EXPECT_EQ(d, before);
}

}  // namespace
}  // namespace vantorel::core::assembly
