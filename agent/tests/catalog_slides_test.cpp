// Slide operation schemas, the saved-template tool, the edit-operation item
// schema and the slide authoring contract.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/schema_check.h"
#include "agent/src/catalog/slide_authoring.h"
#include "agent/src/catalog/slide_ops.h"
#include "base/src/json/json.h"

namespace palvoro::slides {
namespace {

using V = json::Value;

// Pins the slide schemas from three sides: their structure and exact JSON text, the sample
// operations they admit or refuse, and the larger documents assembled from them. Test values are
// written as JSON text, which the parse helper turns into a value, reporting bad text as a failure
// and carrying on with a default value. The admission tests then pass that value to the catalog's
// validator, while the shape tests compare sorted key lists or compact dumps. The item schema, the
// contract and the examples are checked against the same schema functions, so a change to one
// operation shows up in several tests.
V parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : V();
}

// The validator returns something truthy when it has a complaint, hence the negation. Malformed
// text in a case still fails the test through parse, even when a refusal was expected.
bool matches(const V& schema, const std::string& value) { return !catalog::validate(parse(value), schema, "op"); }

// Returns the names in the object's own iteration order, and callers compare that order too.
// Expected lists therefore have to be written alphabetically, or sorted first.
std::vector<std::string> keys(const V& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(SlideOps, EveryOperationIsAClosedObjectTaggedByItsName) {
  for (std::string_view name : operation_names) {
    // A mutable copy: with nlohmann's operator[], a missing member of an object reads as null here
    // and fails its comparison instead of being an invalid access.
    V s = operation_schema(name);
    ASSERT_TRUE(s.is_object()) << name;
    EXPECT_EQ(s["type"], "object") << name;
    EXPECT_EQ(s["additionalProperties"], false) << name;
    EXPECT_EQ(s["properties"]["op"], parse(R"({"type":"string","enum":[")" + std::string(name) + R"("]})")) << name;
    // The tag comes first in the required list, so the dumps further down also begin with it.
    EXPECT_EQ(s["required"][0], "op") << name;
    EXPECT_EQ(operation_schema(name), s) << name;  // the same on every call
  }
  // Lookup is by exact name. A plural or a capital letter gives null, not the nearest operation.
  EXPECT_TRUE(operation_schema("add_slides").is_null());
  EXPECT_TRUE(operation_schema("Add_slide").is_null());
}

TEST(SlideOps, PropertySetsOfTheDerivedOperations) {
  // The schema is a temporary, but keys copies the names out before it is destroyed at the end of
  // the expression.
  auto props = [](std::string_view op) { return keys(operation_schema(op)["properties"]); };
  // The 19 content properties that the four operations below build on. A new content property has
  // to be added here once, and is then expected in each of them.
  const std::vector<std::string> content = {"after_fit", "after_image", "align",  "background", "body",
                                            "build",     "camera",      "fit",    "fixed_length", "image",
                                            "logo",      "logo_overrides", "moved", "points",    "seconds",
                                            "step",      "theme",       "title",  "words_in"};
  // Drops the unwanted names, appends the extra ones and sorts last, because keys yields sorted
  // names. For add_next_step, 19 names less after_image and after_fit plus op and id gives 19
  // again.
  auto with = [&](std::vector<std::string> extra, std::vector<std::string> without = {}) {
    std::vector<std::string> all;
    for (const auto& c : content) {
      if (std::find(without.begin(), without.end(), c) == without.end()) all.push_back(c);
    }
    all.insert(all.end(), extra.begin(), extra.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  EXPECT_EQ(props("add_slide"), with({"op", "template", "at", "before_clip"}));
  EXPECT_EQ(props("update_slide"), with({"op", "template", "id"}));
  EXPECT_EQ(props("add_saved_slide"), with({"op", "at", "template_id", "template_revision"}));
  EXPECT_EQ(props("add_next_step"), with({"op", "id"}, {"after_image", "after_fit"}));

  // Unlike add_slide, which admits an operation with no position at all, a saved slide must say
  // where it goes: at is required next to template_id, while template_revision stays optional.
  V saved = operation_schema("add_saved_slide");
  EXPECT_EQ(json::dump_compact(saved["required"]), R"(["op","template_id","at"])");
  // The "not" of add_slide stays, though before_clip is no longer a property.
  EXPECT_EQ(json::dump_compact(saved["not"]), R"({"required":["at","before_clip"],"type":"object"})");
  // The top-level "not" is what forbids giving at and before_clip together; the property list
  // alone would let both through.
  EXPECT_EQ(keys(operation_schema("add_slide")),
            (std::vector<std::string>{"additionalProperties", "not", "properties", "required", "type"}));
  // Only the first 36 characters are compared, which ends just after "In", so the rest of the
  // description can be reworded without touching this test.
  EXPECT_EQ(operation_schema("add_next_step")["properties"]["id"]["description"].get<std::string>().substr(0, 36),
            "Existing numbered Split slide ID. In");
  EXPECT_EQ(operation_schema("update_slide")["properties"]["id"]["description"],
            "Stable slide ID returned by edit or get_timeline; not a clip index.");
}

// These compare serialized text, so a changed key order, a reworded description or a number
// written as 2 instead of 2.0 fails even where the schema would admit the same values.
TEST(SlideOps, Goldens) {
  // The empty items schema puts no limit on an element's type, which is why ids can mix numbers
  // and names, as in [3,"title"] in the admission table.
  EXPECT_EQ(json::dump_compact(operation_schema("remove_element")),
            R"({"additionalProperties":false,"properties":{"ids":{"items":{},"minItems":1,"type":"array"},)"
            R"("op":{"enum":["remove_element"],"type":"string"},"slide":{"minimum":1,"type":"integer"}},)"
            R"("required":["op","slide","ids"],"type":"object"})");
  EXPECT_EQ(json::dump_compact(logo_schema()["properties"]["size"]), R"({"maximum":2.0,"minimum":0.5,"type":"number"})");
  EXPECT_EQ(json::dump_compact(operation_schema("slide_picture_frame")["properties"]["side"]),
            R"({"default":"before","description":"Before / After picture to replace. Omit for the primary/Before picture. after requires the before_after template.","enum":["before","after"],"type":"string"})");
  // The lead-in's full stop is followed directly by the anchor text's colon.
  std::string at = operation_schema("slide_picture_frame")["properties"]["at"]["description"];
  EXPECT_NE(at.find("Read effects and the resulting image path.: playback seconds"), std::string::npos);
  // Null is a separate anyOf branch with the string first, so that clearing the picture validates
  // and the description stays attached to the path.
  EXPECT_EQ(json::dump_compact(operation_schema("update_slide")["properties"]["image"]),
            R"({"anyOf":[{"description":"Absolute path to the content/Before picture, separate from logo; null removes it. For legacy end_card file inputs this sets a custom logo; prefer logo explicitly.","type":"string"},{"type":"null"}]})");
}

TEST(SlideOps, WhatTheSchemasAdmit) {
  struct Case {
    const char* op;
    const char* value;
    // True when the schema must accept the value, false when it must refuse it.
    bool admitted;
  };
  // Rows mostly come in groups that sit on both sides of one rule. For add_slide, at or
  // before_clip alone passes, as does neither, but both together fail. Limits are inclusive:
  // seconds passes at 1 and 3600 and fails at 0.5 and 3600.5, and a logo size passes at 0.5 and
  // 2.0 and fails at 2.5. A logo on a slide is wrapped in a mode, and custom needs a logo with a
  // non-empty path, whereas slide_defaults takes the bare logo and refuses the wrapper.
  const Case cases[] = {
      {"add_slide", R"({"op":"add_slide","at":1,"before_clip":0})", false},
      {"add_slide", R"({"op":"add_slide","at":"end"})", true},
      {"add_slide", R"({"op":"add_slide","before_clip":0})", true},
      {"add_slide", R"({"op":"add_slide"})", true},
      {"add_saved_slide", R"({"op":"add_saved_slide","template_id":"t"})", false},
      {"add_saved_slide", R"({"op":"add_saved_slide","template_id":"t","at":1})", true},
      {"add_saved_slide", R"({"op":"add_saved_slide","template_id":"t","at":1,"before_clip":0})", false},
      {"add_saved_slide", R"({"op":"add_saved_slide","template_id":"t","at":1,"template":"title"})", false},
      {"update_slide", R"({"op":"update_slide","id":3,"at":1})", false},
      {"add_next_step", R"({"op":"add_next_step","id":3,"template":"title"})", false},
      {"add_next_step", R"({"op":"add_next_step","id":3,"after_image":null})", false},
      {"add_next_step", R"({"op":"add_next_step","id":3,"after_fit":"fit"})", false},
      {"add_next_step", R"({"op":"add_next_step","id":3,"image":null,"title":"Next"})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"seconds":1})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"seconds":3600})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"seconds":0.5})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"seconds":3600.5})", false},
      {"update_slide", R"({"op":"update_slide","id":0})", false},
      {"add_slide", R"({"op":"add_slide","before_clip":0})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":null})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":{}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":{"title":[0.1,-0.05],"logo":null}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":{"title":[2,0]}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":{"title":[0.1]}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"moved":{"caption":[0,0]}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"inherit"}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom"}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"off","logo":{"path":"/a.png"}}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom","logo":{"path":"/a.png","size":0.5}}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom","logo":{"path":"/a.png","size":2.0}}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom","logo":{"path":"/a.png","size":2.5}}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom","logo":{"path":""}}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo":{"mode":"custom","logo":{"size":1}}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo_overrides":{}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo_overrides":{"size":null}})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo_overrides":null})", true},
      {"update_slide", R"({"op":"update_slide","id":1,"logo_overrides":{"size":3}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"logo_overrides":{"anchor":"auto"}})", false},
      {"update_slide", R"({"op":"update_slide","id":1,"theme":null})", true},
      {"slide_defaults", R"({"op":"slide_defaults","logo":null})", true},
      {"slide_defaults", R"({"op":"slide_defaults","logo":{"path":"/a.png","motion":"gentleScale"}})", true},
      {"slide_defaults", R"({"op":"slide_defaults","logo":{"mode":"custom","logo":{"path":"/a.png"}}})", false},
      {"slide_picture_frame", R"({"op":"slide_picture_frame","id":2,"at":1,"side":"after"})", true},
      {"slide_picture_frame", R"({"op":"slide_picture_frame","id":2,"at":1,"side":"both"})", false},
      {"slide_picture_frame", R"({"op":"slide_picture_frame","id":2})", false},
      {"remove_element", R"({"op":"remove_element","slide":1,"ids":[]})", false},
      {"remove_element", R"({"op":"remove_element","slide":1,"ids":[3,"title"]})", true},
      {"arrange_elements", R"({"op":"arrange_elements","slide":1,"ids":[],"action":"left"})", false},
      {"arrange_elements", R"({"op":"arrange_elements","slide":1,"ids":[1],"action":"before","before":"text 2"})", true},
      {"arrange_elements", R"({"op":"arrange_elements","slide":1,"ids":[1],"action":"diagonal"})", false},
      {"add_element", R"({"op":"add_element","slide":1,"kind":"text","at":[0.5,0.5],"place":{"below":"title"}})", true},
      {"add_element", R"({"op":"add_element","slide":1,"kind":"text","at":{"click":1}})", false},
      {"add_element", R"({"op":"add_element","slide":1,"kind":"shape","rect":[0,0,1]})", false},
      {"add_element", R"({"op":"add_element","slide":1,"kind":"sticker"})", false},
      {"update_element", R"({"op":"update_element","slide":1,"id":"arrow","set":{"hidden":true}})", true},
      {"update_element", R"({"op":"update_element","slide":1,"id":"arrow","set":[1]})", false},
  };
  // The schema is picked by the row's op, not by the op inside the JSON, so the two must agree. If
  // they differed, the tag's enum would refuse the value and a row expecting refusal would pass
  // for the wrong reason.
  for (const auto& c : cases) {
    EXPECT_EQ(matches(operation_schema(c.op), c.value), c.admitted) << c.value;
  }
}

TEST(SlideAuthoring, EditItemSchema) {
  V items = edit_item_schema();
  ASSERT_EQ(keys(items), std::vector<std::string>{"anyOf"});
  // Eleven typed operations plus one catch-all branch. This is an ASSERT because the lines below
  // index up to 11.
  ASSERT_EQ(items["anyOf"].size(), 12u);
  // Branch order follows operation_names, and each branch must equal the schema that the single
  // lookup returns.
  for (std::size_t i = 0; i < operation_names.size(); ++i) {
    EXPECT_EQ(items["anyOf"][i], operation_schema(operation_names[i]));
  }
  // The catch-all accepts an object with a string op, except the eleven typed names. Without that
  // "not", a slide operation refused by its own branch would be let in here. A new typed operation
  // must therefore appear in this list as well.
  EXPECT_EQ(json::dump_compact(items["anyOf"][11]),
            R"({"description":"Other edit operations use the edit tool description; their typed parser rejects unknown fields.",)"
            R"("not":{"properties":{"op":{"enum":["add_element","update_element","remove_element","arrange_elements","add_slide",)"
            R"("update_slide","duplicate_slide","slide_defaults","slide_picture_frame","add_saved_slide","add_next_step"]}},)"
            R"("required":["op"],"type":"object"},"properties":{"op":{"type":"string"}},"required":["op"],"type":"object"})");

  // add_zoom has no typed branch, so the catch-all admits it, and level passes unchecked because
  // that branch is not closed to extra properties.
  EXPECT_TRUE(matches(items, R"({"op":"add_zoom","level":2})"));
  // Refused twice over: colour is unknown to the closed add_slide branch, and the catch-all
  // excludes add_slide by name.
  EXPECT_FALSE(matches(items, R"({"op":"add_slide","colour":"red"})"));
  EXPECT_FALSE(matches(items, R"({"op":3})"));
  EXPECT_FALSE(matches(items, R"({"title":"Intro"})"));
}

TEST(SlideAuthoring, ManageTemplatesSchemaShape) {
  V s = manage_templates_schema();
  EXPECT_EQ(keys(s), (std::vector<std::string>{"anyOf", "type"}));
  // The three branches are told apart by what they require besides action: slide and name, then id
  // and name, then id alone.
  ASSERT_EQ(s["anyOf"].size(), 3u);
  EXPECT_EQ(json::dump_compact(s["anyOf"][0]["required"]), R"(["action","slide","name"])");
  EXPECT_EQ(s["anyOf"][0]["properties"]["keep_text"], parse(R"({"type":"boolean","default":false})"));
  EXPECT_EQ(json::dump_compact(s["anyOf"][1]["required"]), R"(["action","id","name"])");
  EXPECT_EQ(json::dump_compact(s["anyOf"][2]["required"]), R"(["action","id"])");
}

TEST(SlideAuthoring, Contract) {
  V c = authoring_contract();
  EXPECT_EQ(keys(c), (std::vector<std::string>{"capabilities", "contract_version", "examples", "manage_saved_templates",
                                               "operations", "preview", "reference", "starting_points", "timing",
                                               "workflow"}));
  // Built twice and compared, so the contract must not vary between calls.
  EXPECT_EQ(c, authoring_contract());
  EXPECT_EQ(c["contract_version"], 1);
  // The workflow reads the timeline first and again as its fifth step, so the positions matter and
  // not just the presence of the names.
  EXPECT_EQ(c["workflow"][0], "get_timeline");
  EXPECT_EQ(c["workflow"][4], "get_timeline");
  EXPECT_EQ(c["workflow"].size(), 8u);
  // Eleven here against twelve in the item schema, since the contract lists the typed operations
  // without the catch-all. Index 4 is add_slide in both.
  ASSERT_EQ(c["operations"].size(), 11u);
  EXPECT_EQ(c["operations"][4], operation_schema("add_slide"));
  EXPECT_EQ(c["capabilities"].size(), 13u);
  EXPECT_EQ(c["manage_saved_templates"]["inputSchema"], manage_templates_schema());
  EXPECT_NE(c["manage_saved_templates"]["policy"].get<std::string>().find("(2), (3), …;"), std::string::npos);
  EXPECT_EQ(c["examples"], compiled_examples());

  // A reference into c, so c has to outlive it. Because it is const, indexing cannot add a missing
  // member, and the size is asserted before any entry is read.
  const V& sp = c["starting_points"];
  ASSERT_EQ(sp.size(), 6u);
  EXPECT_EQ(json::dump_compact(sp[0]),
            R"({"content":{"step":true},"description":"A numbered Split slide; add_next_step continues its sequence. Numbers follow timeline order.","key":"step","label":"Step by step","template":"text_image"})");
  // The second entry carries empty content and omits the authored-text flag altogether rather than
  // setting it to false; the four after it carry the flag as true.
  EXPECT_EQ(sp[1]["content"], V::object());
  EXPECT_FALSE(sp[1].contains("requires_authored_text"));
  EXPECT_EQ(keys(sp[2]),
            (std::vector<std::string>{"content", "description", "key", "label", "requires_authored_text", "template"}));
  struct Expected {
    const char* key;
    const char* label;
    const char* templ;
    const char* content;
  };
  // The kinds that the slide defaults test compares with the document model as enums, here in
  // their JSON spelling. Recap starts with three empty points, the others with an empty list.
  const Expected expected[] = {
      {"chapter", "Chapter", "title", R"({"align":"left","build":true,"points":[],"words_in":"together"})"},
      {"result", "Result", "big_number", R"({"align":"centre","build":true,"points":[],"words_in":"byWord"})"},
      {"recap", "Recap", "points", R"({"align":"left","build":true,"points":["","",""],"words_in":"byLine"})"},
      {"closing", "Closing invite", "end_card", R"({"align":"centre","build":true,"points":[],"words_in":"together"})"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    // The first two starting points are checked separately above, so expected[0] (chapter) is
    // sp[2] and expected[3] (closing) is sp[5].
    const V& p = sp[i + 2];
    EXPECT_EQ(p["key"], expected[i].key);
    EXPECT_EQ(p["label"], expected[i].label);
    EXPECT_EQ(p["template"], expected[i].templ);
    EXPECT_EQ(json::dump_compact(p["content"]), expected[i].content);
    EXPECT_EQ(p["requires_authored_text"], true);
  }
}

TEST(SlideAuthoring, CompiledExamples) {
  V ex = compiled_examples();
  ASSERT_TRUE(ex.is_array());
  // Guards the loop below, which reads exactly twenty entries. Adding an example means changing
  // this count, the names list and the loop bound together.
  ASSERT_EQ(ex.size(), 20u);
  // Order is part of the check, and the later lines pick examples by position: index 6 is
  // move_pieces and 19 is capture_after_picture.
  const char* names[] = {"project_branding",
                         "insert_intro",
                         "place_logo_locally",
                         "replace_project_artwork",
                         "reset_only_size",
                         "reset_all_placement",
                         "move_pieces",
                         "use_project_theme",
                         "review_bulk_scope",
                         "check_entrance_and_settled_frame",
                         "export_when_requested",
                         "capture_recording_frame",
                         "save_reusable_slide",
                         "insert_saved_slide",
                         "rename_saved_slide",
                         "delete_saved_slide",
                         "start_steps",
                         "continue_steps",
                         "compare_pictures",
                         "capture_after_picture"};
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(ex[i]["name"], names[i]);
    EXPECT_EQ(keys(ex[i]), (std::vector<std::string>{"arguments", "name", "tool"}));
  }
  // Integers stay integers and decimals stay floating-point.
  EXPECT_EQ(json::dump_compact(ex[0]["arguments"]["ops"][0]["logo"]["size"]), "1");
  EXPECT_TRUE(ex[2]["arguments"]["ops"][0]["logo_overrides"]["size"].is_number_float());
  // Both number kinds can share an array: 0.05 keeps its decimals while the 0 beside it is dumped
  // without a point. The null for body must survive as a member, not be dropped.
  EXPECT_EQ(json::dump_compact(ex[6]["arguments"]["ops"][0]["moved"]), R"({"body":null,"logo":[0.05,0],"title":[0,-0.08]})");
  // Names beginning with $ are ordinary strings in the examples, dumped in quotes even where a
  // slide ID goes. Members come out sorted, so offset precedes slide.
  EXPECT_EQ(json::dump_compact(ex[9]["arguments"]),
            R"({"at":[{"offset":0,"slide":"$slide_id"},{"offset":0.2,"slide":"$slide_id"},{"offset":1.2,"slide":"$slide_id"}],"height":540})");
  EXPECT_EQ(json::dump_compact(ex[10]["arguments"]), R"({"format":"mp4","wait":45})");
  EXPECT_EQ(json::dump_compact(ex[19]["arguments"]),
            R"({"expected_revision":"$revision","ops":[{"at":2.5,"id":"$slide_id","op":"slide_picture_frame","side":"after"}]})");
  // The text itself is what the reference resource serves.
  EXPECT_EQ(*json::parse(compiled_examples_text), ex);
}

}  // namespace
}  // namespace palvoro::slides
