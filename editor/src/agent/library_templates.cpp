// Saved slide templates for agents.

#include "editor/src/agent/library_templates.h"

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/slide_authoring.h"
#include "editor/src/agent/entries_read.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/slides/template_sheet.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"

namespace palvoro::agents {

namespace fs = std::filesystem;

namespace {

// Saves, renames and deletes slide templates in a library folder, and lists that library beside
// the built-in slide kinds. manage_slide_templates checks the arguments first, then any revision
// the agent names, then makes the change, and announces it once it has worked. Both the reply to a
// change and the listing describe a template through template_summary_value, so an agent reads the
// same shape in each. The project is taken as const throughout: it is a source to save from, not
// something edited here.
constexpr const char* kUpdated = "Saved slide library updated. Project content and undo history are unchanged.";

// Gives null both for a missing key and for arguments that are not an object. The pointer looks
// into `args`, so it is good only while `args` lives and stays unchanged.
const json::Value* member(const json::Value& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A missing key and a value of another type both give an empty string, so callers that must tell
// these apart use member instead.
std::string text_of(const json::Value& args, const char* key) {
  const json::Value* v = member(args, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Only a real JSON true counts; the number 1 or the text "true" reads as false.
bool flag(const json::Value& args, const char* key) {
  const json::Value* v = member(args, key);
  return v && v->is_boolean() && v->get<bool>();
}

// The revision is compared before anything is written: if the agent read revision 12 and the
// project is now at 13, the save fails and asks for a fresh read. Without an unsigned number in
// expected_revision the comparison is skipped.
Result<slide_templates::TemplateSummary> save_slide(const EditorState& s, const json::Value& args,
                                                    const fs::path& library) {
  const json::Value* expected = member(args, "expected_revision");
  if (expected && expected->is_number_unsigned() && expected->get<std::uint64_t>() != s.edit_revision) {
    return fail("The project changed. Read get_timeline and review the source before saving.");
  }
  const slide_templates::SaveOptions options{flag(args, "keep_text"), flag(args, "keep_pictures"),
                                             flag(args, "keep_custom_logo")};
  const json::Value* slide_id = member(args, "slide");
  // A missing or non-numeric slide becomes id 0 and is passed on, which leaves the answer to
  // save_slide_as_template.
  const std::uint64_t id = slide_id && slide_id->is_number_unsigned() ? slide_id->get<std::uint64_t>() : 0;
  return edits::save_slide_as_template(s, id, text_of(args, "name"), options, library);
}

}  // namespace

// fixed_ms is sent as null when the template has no fixed length, so the key is present in every
// entry.
json::Value template_summary_value(const slide_templates::TemplateSummary& t) {
  json::Value fields = json::Value::array();
  for (const std::string& f : t.editable_fields) fields.push_back(f);
  return json::Value::object({{"id", t.id},
                              {"name", t.name},
                              {"template", json::to_value(t.template_)},
                              {"numbered_step", t.numbered_step},
                              {"fixed_ms", t.fixed_ms ? json::Value(*t.fixed_ms) : json::Value(nullptr)},
                              {"options", json::Value::object({{"keep_text", t.options.keep_text},
                                                               {"keep_pictures", t.options.keep_pictures},
                                                               {"keep_custom_logo", t.options.keep_custom_logo}})},
                              {"revision", t.revision},
                              {"editable_fields", std::move(fields)}});
}

// Bad arguments get their own error code, "bad_arguments"; each later failure goes through
// `failed` and shares "template_library_failed". Only saving needs a project, so rename and delete
// work with `state` null.
Reply manage_slide_templates(const json::Value& args, const EditorState* state, const fs::path& library) {
  if (auto refused = catalog::check_arguments("manage_slide_templates", args)) {
    return tool_error_text("bad_arguments", *refused);
  }
  const std::string action = text_of(args, "action");
  const auto failed = [](const Error& e) {
    return tool_error_text("template_library_failed", "manage_slide_templates: " + e.to_string());
  };
  json::Value data;
  if (action == "save") {
    if (!state) return failed(Error("Open the source project first"));
    auto saved = save_slide(*state, args, library);
    if (!saved) return failed(saved.error());
    data = json::Value::object({{"template", template_summary_value(*saved)}});
  } else {
    const std::string id = text_of(args, "id");
    // Loads the template just to compare its revision, before either rename or delete touches it.
    // The type test must come first, because get_ref throws on a value that is not a string.
    if (const json::Value* expected = member(args, "expected_template_revision"); expected && expected->is_string()) {
      auto loaded = slide_templates::load(library, id);
      if (!loaded) return failed(loaded.error());
      if (loaded->revision != expected->get_ref<const std::string&>()) {
        return failed(
            Error("The saved template changed. Read list_library slide_templates and review it before retrying."));
      }
    }
    if (action == "rename") {
      auto renamed = slide_templates::rename(library, id, text_of(args, "name"));
      if (!renamed) return failed(renamed.error());
      data = json::Value::object({{"template", template_summary_value(*renamed)}});
    } else {
      // Every action other than save and rename ends here and deletes, so a new action needs its
      // own branch above this one.
      if (auto removed = slide_templates::remove(library, id); !removed) return failed(removed.error());
      data = json::Value::object({{"deleted", id}, {"inserted_slides_preserved", true}});
    }
  }
  // Each failure has returned by now, so the notice goes out only after a change that succeeded.
  saved_slides::library_changed();
  return tool_reply(kUpdated, std::move(data));
}

namespace {

struct KindRow {
  const char* key;
  const char* name;
  const char* title;
  const char* body;
};
// kind_entry works out the picture and points fields from the key alone. A new row whose key it
// doesn't test is listed as using neither.
constexpr KindRow kKinds[] = {
    {"title", "Title", "Your title", "One line about what's next"},
    {"points", "Points", "What you'll see", ""},
    {"big_number", "Big number", "3\xC3\x97", "faster than before"},
    {"image", "Image", "", "A caption for the picture"},
    {"text_image", "Text and image", "A headline", "A sentence or two that explains the picture."},
    {"end_card", "End card", "Thanks for watching", "palvoro.app"},
    {"before_after", "Before / After", "Show what changed", "The difference that matters"},
    {"blank", "Blank", "", ""},
    {"page", "Page", "", ""},
};

json::Value word_list(std::initializer_list<const char*> words) {
  json::Value out = json::Value::array();
  for (const char* w : words) out.push_back(w);
  return out;
}

// before_after gives picture_fields "image" and "after_image" and is the one responsive kind;
// text_image gives just "image"; title gives an empty array with uses_image false. The logo fields
// are the same for every kind.
json::Value kind_entry(const KindRow& k) {
  const std::string_view key = k.key;
  const bool before_after = key == "before_after";
  const bool one_picture = key == "image" || key == "text_image" || key == "end_card" || key == "page";
  return json::Value::object(
      {{"template", k.key},
       {"name", k.name},
       {"example", json::Value::object({{"title", k.title}, {"body", k.body}})},
       {"uses_points", key == "points"},
       {"uses_image", before_after || one_picture},
       {"picture_fields", before_after ? word_list({"image", "after_image"})
                                       : one_picture ? word_list({"image"}) : json::Value::array()},
       {"responsive", before_after},
       {"supports_logo", true},
       {"logo_modes", word_list({"inherit", "project", "custom", "off"})},
       {"logo_animations", word_list({"still", "fade", "rise", "gentleScale"})},
       {"logo_formats", word_list({"png", "jpg", "jpeg", "webp", "svg"})}});
}

}  // namespace

// A library that can't be listed doesn't fail the call: its error text becomes the single entry in
// "problems", beside an empty "templates", and the slide kinds still go out.
json::Value slide_templates_listing(const EditorState* state, const fs::path& library) {
  json::Value saved;
  if (auto listed = slide_templates::list(library)) {
    json::Value templates = json::Value::array();
    for (const auto& t : listed->templates) templates.push_back(template_summary_value(t));
    json::Value problems = json::Value::array();
    for (const auto& p : listed->problems) problems.push_back(p);
    saved = json::Value::object({{"templates", std::move(templates)}, {"problems", std::move(problems)}});
  } else {
    saved = json::Value::object(
        {{"templates", json::Value::array()}, {"problems", json::Value::array({listed.error().to_string()})}});
  }
  json::Value kinds = json::Value::array();
  for (const KindRow& k : kKinds) kinds.push_back(kind_entry(k));
  return json::Value::object({{"editing", slides::authoring_contract()},
                              {"saved_library", std::move(saved)},
                              {"project_defaults", state ? slide_defaults_summary(*state) : json::Value(nullptr)},
                              {"slide_templates", std::move(kinds)}});
}

}  // namespace palvoro::agents
