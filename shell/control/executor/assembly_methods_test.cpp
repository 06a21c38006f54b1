// mate_options and a dragged solve_assembly over the socket, with their
// argument refusals.
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/assemblies/mate_options.hpp"
#include "shell/commands/assemblies/assembly_args.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;

// Two boxes of 10 by 10 by 10: c1 is fixed, and c2 sits 30 along x with no mates, so a drag has
// one component free to move.
const std::string kRig =
    R"({"schema":"vantorel.assembly/1","name":"Rig","components":[)"
    R"({"id":"c1","name":"Base","source":{"part":{"schema":"vantorel.part/1","name":"a","features":[)"
    R"({"id":"f1","type":"box","size":[10,10,10]}]}},"fixed":true},)"
    R"({"id":"c2","name":"Slider","source":{"part":{"schema":"vantorel.part/1","name":"b","features":[)"
    R"({"id":"f1","type":"box","size":[10,10,10]}]}},"transform":{"position":[30,0,0]}}],"mates":[]})";

struct Fixture {
  // Members are built in this order and destroyed in reverse: the harness has to exist before
  // `admitted()` is called on it and has to outlive the client.
  testing::ControlHarness h;
  std::unique_ptr<testing::LineClient> client = h.admitted();
  std::string id;
  // A constructor cannot hold an ASSERT, which returns from the function, so a failed creation is
  // recorded with EXPECT.
  Fixture() {
    auto made = doc::new_assembly(*h.store, std::nullopt, *json::parse(kRig));
    EXPECT_TRUE(made) << made.error().message;
    id = made->model_id;
  }
  // `rest` is spliced in right after the model id's closing quote, so it is either empty or starts
  // with a comma, as in `,"drag":{...}`. A missing or unparsable answer line comes back as a null
  // value.
  json::Value reply(const std::string& method, const std::string& rest) {
    EXPECT_TRUE(client->send_line(R"({"id":1,"method":")" + method + R"(","params":{"modelId":")" + id + "\"" + rest +
                                  "}}"));
    auto v = json::parse(client->read_line().value_or("null"));
    return v ? *v : json::Value();
  }
};

TEST(ControlAssemblies, MateOptionsAnswerTheCoresDescriptionOfBothReferences) {
  Fixture f;
  const json::Value a = *json::parse(R"({"component":"c1","plane":"XY"})");
  const json::Value b = *json::parse(R"({"component":"c2","plane":"XY"})");
  // The expected value comes from the core on the same store, with both references read by the
  // command reader. The test therefore pins what the socket path passes on and leaves the options
  // themselves to the core.
  auto options = doc::mate_options(*f.h.store, f.id, *commands::assemblies::read_mate_ref(a),
                                   *commands::assemblies::read_mate_ref(b));
  ASSERT_TRUE(options) << options.error().message;
  const json::Value got = f.reply("mate_options", ",\"a\":" + json::to_text(a) + ",\"b\":" + json::to_text(b));
  EXPECT_EQ(*got.find("result"), doc::to_json_value(*options)) << json::to_text(got);
}

TEST(ControlAssemblies, ADragMovesTheComponentInTheAnswerOnly) {
  Fixture f;
  // Taken before the request, so the comparison below shows whether the solve wrote anything into
  // the stored assembly.
  const json::Value before = doc::to_json_value(*doc::assembly_snapshot(*f.h.store, f.id));
  // The grabbed point is pulled from x 35 to x 45, so c2 has to move 10 along x and `moved` names
  // it alone.
  const json::Value solved = f.reply("solve_assembly", R"(,"drag":{"component":"c2","grab":[35,5,10],"target":[45,5,10]})");
  ASSERT_NE(solved.find("result"), nullptr) << json::to_text(solved);
  EXPECT_EQ(json::to_text(*solved.find("result")->find("moved")), R"(["c2"])");
  EXPECT_EQ(doc::to_json_value(*doc::assembly_snapshot(*f.h.store, f.id)), before);
  for (const auto& [event, payload] : f.h.app->events_copy()) EXPECT_NE(event, "vantorel://model-changed");
}

TEST(ControlAssemblies, RefuseMateReferencesAndDragsThatDoNotRead) {
  Fixture f;
  struct Case {
    const char* method;
    const char* rest;
    std::string message;  // a prefix: the reader's sentence follows
  };
  // In the second row both references are wrong and the error names 'a', which pins that 'a' is
  // read before 'b'.
  const Case cases[] = {
      {"mate_options", R"(,"a":"c1","b":{"component":"c2"})", "missing object parameter 'a' (a mate reference)"},
      {"mate_options", R"(,"a":{},"b":5)", "invalid mate reference 'a': "},
      {"mate_options", R"(,"a":{"component":"c1"})", "missing object parameter 'b' (a mate reference)"},
      {"mate_options", R"(,"a":{"component":"c1","axis":"x"},"b":{"component":"c2"})", "invalid mate reference 'a': "},
      {"solve_assembly", R"(,"drag":{"component":"c2","grab":[0,0,0],"target":[1,0,0],"speed":1})",
       "invalid 'drag' (expected {component, grab: [x,y,z], target: [x,y,z]}): "},
      {"solve_assembly", R"(,"drag":[1])", "invalid 'drag' (expected {component, grab: [x,y,z], target: [x,y,z]}): "},
  };
  for (const Case& c : cases) {
    const json::Value got = f.reply(c.method, c.rest);
    const json::Value* e = got.find("error");
    ASSERT_NE(e, nullptr) << c.rest;
    EXPECT_EQ(e->find("code")->as_string(), "bad_request");
    const std::string message = e->find("message")->as_string();
    // `rfind` with position 0 can match only at the start, so a result of 0 means the message
    // begins with the expected text.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    // A trailing space marks a row whose message goes on with the reader's own sentence, so the
    // answer must be longer than the prefix.
    if (c.message.back() == ' ') {
      EXPECT_GT(message.size(), c.message.size()) << message;
    }
  }
  // Index 4 is the row with the extra "speed" member; a row added above it shifts this index.
  const std::string speed = f.reply("solve_assembly", cases[4].rest).find("error")->find("message")->as_string();
  EXPECT_NE(speed.find("speed"), std::string::npos) << speed;
}

}  // namespace
}  // namespace vantorel::shell::control
