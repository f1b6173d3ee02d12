/*
 * Builds the JSON that tells agents how to author slides: input schemas, a contract that gathers
 * them, and sample calls. The operation schemas come from operation_schema and the starting points
 * from default_slide, so this code mostly assembles what those two return and adds labels and
 * prose. authoring_contract is the widest entry point and calls the template schema, the starting
 * points and the parsed examples. No function here keeps state; each call builds a new value that
 * the caller owns. The one thing that can fail is parsing the example text, and that ends the
 * process.
 */
#include "agent/src/catalog/slide_authoring.h"

#include <cstdio>
#include <cstdlib>

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_build.h"
#include "agent/src/catalog/slide_ops.h"
#include "base/src/log_print.h"

namespace palvoro::slides {

using namespace catalog::build;
using catalog::object_schema;

// Numbers keep their kind: "size": 1, "offset": 0, "height": 540, "wait": 45
// and "seconds": 2 are integers; 0.75, 0.05, -0.08, 0.2, 1.2, 2.4 and 2.5 are
// not.
const std::string_view compiled_examples_text = R"~([
  {
    "name": "project_branding",
    "tool": "edit",
    "arguments": {
      "label": "Project slide branding",
      "ops": [
        {
          "op": "slide_defaults",
          "theme": "paper",
          "logo": {
            "path": "$logo_path",
            "position": "auto",
            "size": 1,
            "motion": "fade"
          },
          "include_pages": false
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "insert_intro",
    "tool": "edit",
    "arguments": {
      "label": "Introduce the demo",
      "ops": [
        {
          "op": "add_slide",
          "at": "start",
          "template": "title",
          "title": "Meet Veziz",
          "body": "A clearer way to share your work",
          "logo": {
            "mode": "inherit"
          }
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "place_logo_locally",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "update_slide",
          "id": "$slide_id",
          "logo_overrides": {
            "position": "bottomRight",
            "size": 0.75,
            "motion": "rise"
          }
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "replace_project_artwork",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "slide_defaults",
          "logo": {
            "path": "$replacement_logo_path",
            "position": "auto",
            "size": 1,
            "motion": "fade"
          }
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "reset_only_size",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "update_slide",
          "id": "$slide_id",
          "logo_overrides": {
            "size": null
          }
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "reset_all_placement",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "update_slide",
          "id": "$slide_id",
          "logo_overrides": null
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "move_pieces",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "update_slide",
          "id": "$slide_id",
          "moved": {
            "logo": [0.05, 0],
            "title": [0, -0.08],
            "body": null
          }
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "use_project_theme",
    "tool": "edit",
    "arguments": {
      "ops": [
        {
          "op": "update_slide",
          "id": "$slide_id",
          "theme": null
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "review_bulk_scope",
    "tool": "edit",
    "arguments": {
      "dry_run": true,
      "ops": [
        {
          "op": "slide_defaults",
          "theme": "midnight",
          "replace_overrides": true
        }
      ],
      "expected_revision": "$revision"
    }
  },
  {
    "name": "check_entrance_and_settled_frame",
    "tool": "preview_frames",
    "arguments": {
      "at": [
        {
          "slide": "$slide_id",
          "offset": 0
        },
        {
          "slide": "$slide_id",
          "offset": 0.2
        },
        {
          "slide": "$slide_id",
          "offset": 1.2
        }
      ],
      "height": 540
    }
  },
  {
    "name": "export_when_requested",
    "tool": "export",
    "arguments": {
      "format": "mp4",
      "wait": 45
    }
  },
  {
    "name": "capture_recording_frame",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "ops": [
        {
          "op": "slide_picture_frame",
          "id": "$slide_id",
          "at": 2.4
        }
      ]
    }
  },
  {
    "name": "save_reusable_slide",
    "tool": "manage_slide_templates",
    "arguments": {
      "action": "save",
      "slide": "$slide_id",
      "name": "Reusable step",
      "expected_revision": "$revision"
    }
  },
  {
    "name": "insert_saved_slide",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "ops": [
        {
          "op": "add_saved_slide",
          "template_id": "$template_id",
          "template_revision": "$template_revision",
          "at": "end",
          "title": "Your next step",
          "seconds": 2
        }
      ]
    }
  },
  {
    "name": "rename_saved_slide",
    "tool": "manage_slide_templates",
    "arguments": {
      "action": "rename",
      "id": "$template_id",
      "expected_template_revision": "$template_revision",
      "name": "Reusable walkthrough"
    }
  },
  {
    "name": "delete_saved_slide",
    "tool": "manage_slide_templates",
    "arguments": {
      "action": "delete",
      "id": "$template_id",
      "expected_template_revision": "$template_revision"
    }
  },
  {
    "name": "start_steps",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "label": "Start a walkthrough",
      "ops": [
        {
          "op": "add_slide",
          "at": "end",
          "template": "text_image",
          "step": true,
          "title": "Connect your account",
          "body": "Choose the workspace you want to share.",
          "seconds": 2
        }
      ]
    }
  },
  {
    "name": "continue_steps",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "label": "Continue the walkthrough",
      "ops": [
        {
          "op": "add_next_step",
          "id": "$slide_id",
          "title": "Record the result",
          "body": "Show the useful part clearly.",
          "seconds": 2
        }
      ]
    }
  },
  {
    "name": "compare_pictures",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "ops": [
        {
          "op": "add_slide",
          "at": "start",
          "template": "before_after",
          "title": "Show the difference",
          "body": "The same task, made simpler.",
          "image": "$before_picture_path",
          "after_image": "$after_picture_path",
          "fit": "fit",
          "after_fit": "fill",
          "seconds": 2
        }
      ]
    }
  },
  {
    "name": "capture_after_picture",
    "tool": "edit",
    "arguments": {
      "expected_revision": "$revision",
      "ops": [
        {
          "op": "slide_picture_frame",
          "id": "$slide_id",
          "side": "after",
          "at": 2.5
        }
      ]
    }
  }
])~";

namespace {

// A constant of the program that does not hold is a fault in the build, not
// something a caller could handle.
[[noreturn]] void broken_constant(const char* what, const std::string& detail) {
  // The message is printed first because abort ends the process without returning to the caller.
  // %s needs a null-terminated string, hence c_str().
  palvoro::log::print("agent: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Accepts exactly one string. Each alternative in manage_templates_schema pins its "action" with
// this, so a value can match at most one of them: "rename" fails the save and delete branches at
// once.
V template_name(std::string_view action) { return str().enums({action}); }

// Shared by save and rename so that a name accepted by one is accepted by the other. An empty name
// is refused by the lower limit.
V template_name_text() { return str().min_length(1).max_length(80); }

// Turns one starting kind into a catalog entry. The slide settings come from default_slide; only
// the label and description are passed in. For Result the entry has key "result", template
// "big_number" and content {"align": "centre", "words_in": "byWord", "build": true, "points": []}.
V starting_point(StartingKind kind, std::string_view label, std::string_view description) {
  DefaultSlide slide = default_slide(kind);
  // Starts as an empty array so that kinds without points still show "points": []. Recap yields
  // three empty strings, which tells the agent how many lines the slide expects.
  V points = V::array();
  for (const auto& p : slide.points) points.push_back(p);
  V content = V::object();
  // A slide without an alignment gives null and keeps the key in place. The explicit V(nullptr)
  // also gives both branches of the conditional the same type. default_slide sets an alignment for
  // its four kinds, so null appears only if a kind is added without one.
  content["align"] = slide.align ? align_value(*slide.align) : V(nullptr);
  content["words_in"] = words_in_value(slide.words_in);
  content["build"] = slide.build;
  // points is moved into content here and must not be read afterwards; the same goes for content
  // once it is moved into the entry.
  content["points"] = std::move(points);
  V entry = V::object();
  entry["key"] = starting_kind_value(kind);
  entry["label"] = text(label);
  entry["template"] = text(template_key(slide.template_kind));
  entry["content"] = std::move(content);
  entry["description"] = text(description);
  // The content above carries layout and motion but no words: even Recap's points are blank. This
  // flag marks that the agent has to supply the text.
  entry["requires_authored_text"] = true;
  return entry;
}

// The order of the list is the order agents see. The first two entries are written out by hand
// because they have no StartingKind, so default_slide knows nothing of them; the other four are
// derived from it.
V starting_points() {
  V list = V::array();
  V step = V::object();
  step["key"] = "step";
  step["label"] = "Step by step";
  step["template"] = "text_image";
  // The content holds just the field that sets this entry apart from a plain text_image slide. The
  // same field appears in the start_steps example, and add_content describes what true and false
  // do.
  step["content"] = {{"step", true}};
  step["description"] = "A numbered Split slide; add_next_step continues its sequence. Numbers follow timeline order.";
  list.push_back(std::move(step));

  V before_after = V::object();
  before_after["key"] = "before_after";
  before_after["label"] = "Before / After";
  before_after["template"] = "before_after";
  // There is nothing to preset beyond the template, but the empty object keeps "content" present,
  // so a reader can treat the entries alike.
  before_after["content"] = V::object();
  before_after["description"] =
      "Two independent pictures: image/fit for Before and after_image/after_fit for After. Square/portrait stack top to bottom.";
  list.push_back(std::move(before_after));

  // From here the template, alignment, word motion and points follow default_slide. Changing a
  // default there changes these entries with no edit here, though the descriptions are fixed text
  // and have to be kept in step: "left-aligned" for Chapter and "three takeaways" for Recap both
  // restate values set there.
  list.push_back(starting_point(StartingKind::Chapter, "Chapter", "Introduce the next section with a calm, left-aligned title."));
  list.push_back(starting_point(StartingKind::Result, "Result", "Make one result the focus, with a large centered number."));
  list.push_back(starting_point(StartingKind::Recap, "Recap", "Bring three takeaways in one at a time."));
  list.push_back(
      starting_point(StartingKind::Closing, "Closing invite", "Close with an invitation and a link, arriving together."));
  return list;
}

}  // namespace

// Offers three alternatives, each with its own required fields. A rename without a name fails its
// own branch on the missing field and the other two on the action, so it matches none.
V manage_templates_schema() {
  // Two kinds of revision appear in this schema. Saving reads from a project, so it takes the
  // project's integer revision; rename and delete act on a stored template and take that
  // template's revision as a string. Both are optional, as the required lists show.
  V save = object_schema(
      Props{
          {"action", template_name("save")},
          {"slide", integer().min(1)},
          {"name", template_name_text()},
          {"expected_revision",
           integer().min(0).desc("The project's get_timeline revision; rejects a changed source slide/project before saving.")},
          {"keep_text", boolean().set("default", false)},
          {"keep_pictures", boolean().set("default", false)},
          {"keep_custom_logo",
           boolean("Requires a Custom logo source. Otherwise inserted slides follow destination project branding.")
               .set("default", false)},
      },
      {"action", "slide", "name"});
  // The template is picked by "id", not by its current name. Names are no key here, since the
  // policy text in authoring_contract lets duplicates exist with a number added, while IDs stay
  // the same across a rename.
  V rename = object_schema(
      Props{
          {"action", template_name("rename")},
          {"id", str()},
          {"name", template_name_text()},
          {"expected_template_revision", str()},
      },
      {"action", "id", "name"});
  // The variable is called remove because delete is a reserved word in C++; the action agents send
  // is still "delete".
  V remove = object_schema(
      Props{
          {"action", template_name("delete")},
          {"id", str()},
          {"expected_template_revision", str()},
      },
      {"action", "id"});
  return object().any_of({std::move(save), std::move(rename), std::move(remove)});
}

// Gives every slide operation its full schema and adds one loose alternative for the rest. An
// entry such as {"op": "add_slide", "before_clip": -1} fails the add_slide schema for the negative
// index and is also refused by the loose one, because its name is on the excluded list. Without
// that exclusion the loose alternative would let every malformed slide operation through.
V edit_item_schema() {
  V alternatives = V::array();
  V names = V::array();
  // One loop fills both lists, so the names the last alternative excludes are exactly the ones
  // that have a schema of their own. Filling them separately could leave an operation checked
  // twice or not at all.
  for (std::string_view name : operation_names) {
    alternatives.push_back(operation_schema(name));
    names.push_back(text(name));
  }
  // Requires an "op" string and leaves the other fields unchecked. The "not" part is what keeps
  // slide operations out of this branch.
  V other = object()
                .properties(Props{{"op", str()}})
                .required({"op"})
                .set("not", object().properties(Props{{"op", S().set("enum", std::move(names))}}).required({"op"}))
                .desc("Other edit operations use the edit tool description; their typed parser rejects unknown fields.");
  // names has already been moved into the schema above, and other is moved here, so neither may be
  // used below this point.
  alternatives.push_back(std::move(other));
  V schema = V::object();
  schema["anyOf"] = std::move(alternatives);
  return schema;
}

// Parses the text again on each call and hands the result to the caller, who may change it without
// affecting later calls.
V compiled_examples() {
  auto parsed = json::parse(compiled_examples_text);
  // This check has to come before the dereference below, since a failed parse holds no value. A
  // syntax slip in the text, such as a trailing comma, therefore stops the process at the first
  // call, which includes any call of authoring_contract.
  if (!parsed) broken_constant("compiled slide examples", parsed.error().to_string());
  // *parsed names an object inside a local, so without std::move the whole example tree would be
  // copied on return.
  return std::move(*parsed);
}

// Collects what an agent needs into a single object. The schemas and examples are produced by the
// same functions that serve them elsewhere, so the contract cannot drift from them; the prose
// strings have no such link and need care when behaviour changes.
V authoring_contract() {
  V contract = V::object();
  contract["contract_version"] = 1;
  contract["reference"] = "palvoro://reference/slides";
  // The order matters. The timeline is read first to get IDs and a revision, the dry run comes
  // before the real edit, and the timeline is read again because IDs from a dry run are not the
  // committed ones.
  contract["workflow"] = strings({"get_timeline", "list_library slide_templates", "edit dry_run", "edit", "get_timeline",
                                  "preview_frames", "check", "export when requested"});
  V operations = V::array();
  // These are the same schemas edit_item_schema offers as alternatives, in the same order, but
  // without the loose one for other operations.
  for (std::string_view name : operation_names) operations.push_back(operation_schema(name));
  contract["operations"] = std::move(operations);
  contract["starting_points"] = starting_points();
  contract["examples"] = compiled_examples();

  // Template management is a tool of its own and not an edit operation, so its schema sits beside
  // the operations list and not inside it.
  V saved = V::object();
  saved["tool"] = "manage_slide_templates";
  saved["inputSchema"] = manage_templates_schema();
  saved["policy"] =
      "Library changes are separate from project edit/undo. Duplicate names get (2), (3), …; returned IDs stay stable across rename. Delete removes the library entry, never inserted slides.";
  contract["manage_saved_templates"] = std::move(saved);

  V capabilities = V::object();
  // Each capability becomes a key with the value true, so a client can test for one by name
  // without searching a list. A missing key means the feature is not announced.
  for (const char* name : {"slide_elements", "blank_canvas", "shared_elements", "project_defaults", "independent_logo_overrides",
                           "move_pieces", "atomic_batch", "dry_run_scope", "saved_slide_templates", "recording_frame_capture",
                           "step_sequences", "before_after", "curated_starting_points"}) {
    capabilities[name] = true;
  }
  contract["capabilities"] = std::move(capabilities);
  contract["timing"] =
      "Seconds on the committed edited timeline. Read returned IDs; re-read get_timeline after edits. Dry-run IDs are hypothetical, not committed IDs.";
  contract["preview"] =
      "preview_frames and export use committed content; the person's open Add Slide or Slide defaults preview is not committed or exported. run_action add_slide opens that UI and is not the agent insertion API.";
  return contract;
}

// These three wrap the names from slide_defaults.cpp as JSON strings. starting_point uses them, so
// the spelling in the contract is settled in one place.
V starting_kind_value(StartingKind kind) { return text(starting_kind_name(kind)); }
V words_in_value(WordsIn w) { return text(words_in_name(w)); }
V align_value(SlideAlign a) { return text(align_name(a)); }

}  // namespace palvoro::slides
