/*
 * Builds the JSON Schemas for the slide and element operations of the edit tool. operation_schema
 * is the way in: it takes an operation's name and calls the builder for it. Larger builders are
 * made from small shared pieces, and two of them start from another operation's finished schema
 * and alter it, so a change to add_slide or update_slide also reaches the operations derived from
 * them. Everything is returned by value and nothing is cached.
 */
#include "agent/src/catalog/slide_ops.h"

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_build.h"

namespace palvoro::slides {

using namespace catalog::build;
using catalog::object_schema;

namespace {

// A one-value enum, which is what lets an anyOf over the operations tell them apart: no two
// operations can match the same "op".
V op_tag(std::string_view name) { return str().enums({name}); }

// Adds null as an accepted value. This separates three cases for a field: left out, set to null,
// and given a value. With logo_size_schema inside, 0.75 passes the first alternative, null the
// second, and 3 neither.
V nullable(V schema) { return S().any_of({std::move(schema), S("null")}); }

// IDs start at 1, so 0 cannot be used to mean "no slide".
V slide_id() { return integer().min(1); }
V slide_id(std::string_view description) { return integer().min(1).desc(description); }

constexpr std::string_view kSlideIdText = "Stable slide ID returned by edit or get_timeline; not a clip index.";

// Exactly two numbers, each a fraction between -1 and 1. [0.05, 0] passes; [0.05] is too short and
// [1.2, 0] is out of range.
V offset_pair() { return array_of(number().min(-1).max(1)).min_items(2).max_items(2); }

// A list of exactly n numbers with no limit on their size, unlike offset_pair. add_element uses it
// with 4 for a rectangle and 2 for a point.
V number_list(int n) { return array_of(number()).min_items(n).max_items(n); }

// The keys are listed in the description and not as an enum, so the schema also lets through the
// aliases the text mentions.
V template_schema() {
  return str(
      "Canonical keys from list_library slide_templates: title, points, big_number, image, text_image (UI Split), end_card (UI End), before_after, page. Existing aliases are accepted.");
}

// The items use an empty schema, which in JSON Schema accepts any value, so an element can be
// given by number or by name. An empty list is refused.
V ids_schema() { return array_of(V::object()).min_items(1); }

// The nineteen fields of a slide's content, as the slide operations take them.
void add_content(Props& p) {
  // Appends to the properties the caller has begun. add_slide and update_slide call this directly,
  // and add_saved_slide and add_next_step inherit the result, so a field added here appears in all
  // four unless one of them erases it. Fields such as camera and align name their words only in
  // the description; the schema itself takes any string there.
  p.add("step",
        boolean(
            "Number this Split (text_image) slide automatically. true starts an independent sequence when unnumbered; repeated true preserves it; false removes numbering. Use add_next_step with the prior slide ID to continue the same sequence. get_timeline reports sequence and current number."));
  p.add("title", str());
  p.add("body", str());
  p.add("points", array_of(str()));
  p.add("image",
        nullable(str(
            "Absolute path to the content/Before picture, separate from logo; null removes it. For legacy end_card file inputs this sets a custom logo; prefer logo explicitly.")));
  p.add("after_image",
        nullable(str("Absolute path to the After picture on before_after; null removes only that picture. Omit to keep it.")));
  p.add("after_fit", str("fill or fit for the After picture on before_after, independent from fit on the Before picture."));
  p.add("logo", logo_source_schema());
  p.add("logo_overrides", logo_overrides_schema());
  p.add("theme", nullable(str("paper, stage, apricot, minimal, midnight, bold; project or null restores inheritance.")));
  p.add("seconds", number().min(1).max(3600).desc("Sets a fixed duration. Omit for automatic reading/voice timing."));
  p.add("build", boolean());
  p.add("camera", str("hidden, corner, side_by_side, cutout, fullscreen"));
  p.add("words_in", str("together, by_line, by_word"));
  p.add("align", str("left, centre"));
  p.add("fit", str("fill or fit"));
  p.add("background", str("theme or video"));
  p.add("fixed_length",
        boolean("false restores automatic timing; recorded voice retains its recorded duration. seconds, when given, takes precedence."));
  p.add("moved", moved_schema());
}

// Only "op" is required. A position may be given by "at", by "before_clip" or not at all; {"at":
// "end", "before_clip": 0} is refused by the "not" rule, which matches only when both keys are
// present.
V add_slide() {
  Props p;
  p.add("op", op_tag("add_slide"));
  p.add("template", template_schema());
  add_content(p);
  p.add("at",
        catalog::time_anchor_schema(
            "Insertion point; snapped within 150 ms of a join, otherwise recording is split. Omit to use playhead"));
  p.add("before_clip", integer().min(0).desc("Clip index from the most recent get_timeline, alternative to at."));
  V schema = object_schema(std::move(p), {"op"});
  // `at` and `before_clip` are two ways of saying where; not both.
  schema["not"] = object().required({"at", "before_clip"});
  return schema;
}

// Takes the same content fields as add_slide but needs an "id" and has no position, since the
// slide already has its place.
V update_slide() {
  Props p;
  p.add("op", op_tag("update_slide"));
  p.add("id", slide_id(kSlideIdText));
  p.add("template", template_schema());
  add_content(p);
  return object_schema(std::move(p), {"op", "id"});
}

// Starts from add_slide's schema and changes what differs. The operation tag must be replaced, or
// the result would accept "add_slide" instead. "template" gives way to "template_id", and with
// "before_clip" gone "at" is the only way to say where, so it becomes required.
V add_saved_slide() {
  V schema = add_slide();
  // A reference into schema, so the edits below change the schema itself. It is last used before
  // "required" is assigned, and nothing relies on it after that.
  V& props = schema["properties"];
  props["op"]["enum"] = strings({"add_saved_slide"});
  props.erase("template");
  props.erase("before_clip");
  props["template_id"] = str(
      "Stable ID from list_library slide_templates.saved_library.templates. Imports owned assets; defaults use destination branding. Optional content fields override the saved values.");
  props["template_revision"] = str("Revision from that listing; refuses a changed template so it can be reviewed again.");
  schema["required"] = strings({"op", "template_id", "at"});
  return schema;
}

// Derived from update_slide because it also points at an existing slide by "id"; here that slide
// is the step to continue from, not the one to change. The required list is kept as it is. The
// template and the After picture fields are erased because a step continues a Split slide.
V add_next_step() {
  V schema = update_slide();
  V& props = schema["properties"];
  props["op"]["enum"] = strings({"add_next_step"});
  props.erase("template");
  props.erase("after_image");
  props.erase("after_fit");
  // Replaces just the description, so the integer type and the lower limit from slide_id stay in
  // force.
  props["id"]["description"] = text(
      "Existing numbered Split slide ID. Inserts after its last clip in the same sequence, retaining layout, branding, transition and explicit duration. Words/picture start empty; optional content fields set the new step. No narration or camera takes are copied.");
  return schema;
}

V duplicate_slide() {
  return object_schema(Props{{"op", op_tag("duplicate_slide")}, {"id", slide_id(kSlideIdText)}}, {"op", "id"});
}

// Only "op" is required, and each other field stands for one project setting. "logo" takes
// logo_schema directly, without the mode wrapper slides use, because a project has nothing to
// inherit from. A logo given here must carry its path, so {"logo": {"size": 1}} is refused.
// "on_every_slide" has no minimum length, since an empty list is the way to clear it.
V slide_defaults() {
  return object_schema(
      Props{
          {"op", op_tag("slide_defaults")},
          {"theme",
           nullable(str("Project theme: paper, stage, apricot, minimal, midnight, bold. null restores the automatic fallback; omitted keeps it."))},
          {"logo", nullable(logo_schema())},
          {"on_every_slide",
           array_of(object()).desc(
               "Replace reusable elements. Full SlideElement values: id, kind {type,...}, rect, look, comesIn, hidden, locked, group. Empty clears. Linked slides share these, including PDF pages.")},
          {"include_pages", boolean("Whether inherited logos appear on imported pages; default preserves the project choice.")},
          {"replace_overrides",
           boolean(
               "Explicitly reset generated slides' theme, logo source and placement to project defaults. Imported pages participate only when include_pages is enabled. First use edit dry_run and inspect effects.impact.")
               .set("default", false)},
      },
      {"op"});
}

// "at" is required because it names the frame to capture. "side" may be left out; its default is
// an annotation that tells the caller what omission means, and checking a value against the schema
// does not fill it in.
V slide_picture_frame() {
  return object_schema(
      Props{
          {"op", op_tag("slide_picture_frame")},
          {"id",
           slide_id(
               "Existing Image, Split or Before / After slide ID from get_timeline. Create the slide in a prior call if needed. Only the selected content picture changes; words, logo, fit and timing stay.")},
          {"side",
           str().enums({"before", "after"})
               .set("default", "before")
               .desc("Before / After picture to replace. Omit for the primary/Before picture. after requires the before_after template.")},
          {"at",
           catalog::time_anchor_schema(
               "Recording/hold frame on the timeline before this batch; generated slides are refused. Captures crop and privacy masks, without frame, camera, cursor, captions or decorative overlays. Source time/crop are frozen before background rendering. Read effects and the resulting image path.")},
      },
      {"op", "id", "at"});
}

// Here "at" is a pair of numbers for a point on the slide, not a time as in add_slide. Which
// fields go with which "kind" is not expressed: the schema requires only the kind and the slide.
V add_element() {
  return object_schema(
      Props{
          {"op", op_tag("add_element")},
          {"slide", slide_id()},
          {"kind", str().enums({"text", "picture", "logo", "shape", "line", "arrow", "note", "icon"})},
          {"text", str()},
          {"path", str("Absolute PNG/JPEG/WebP/SVG path; imported as a project-owned asset.")},
          {"rect", number_list(4)},
          {"at", number_list(2)},
          {"place", S().desc("top right, bottom left, center, or {below: title}, {beside: picture}; geometry is kept on the slide.")},
          {"look",
           object().desc(
               "Theme color text/quiet/accent/surface/custom; custom RGB integer; size in slide units, bold, centered, backdrop none/pill/card/outline, radius, shadow, outline, fit fit/fill, thickness, bend.")},
          {"comes_in",
           object().desc(
               "motion still/fade/rise/scale/draw/type, when with_slide/after_words/after_delay/when_i_say_it/next_press, optional cue text and delay in seconds")},
      },
      {"op", "slide", "kind"});
}

// The changes travel inside "set", apart from the keys that find the element. The fields of "set"
// are named in its description only, and they use "comesIn" where add_element has "comes_in".
V update_element() {
  return object_schema(
      Props{
          {"op", op_tag("update_element")},
          {"slide", slide_id()},
          {"id", S().desc("Element ID or unambiguous name (text 2, arrow).")},
          {"set",
           object().desc("Patch text, kind, rect, place, look, comesIn, hidden or locked. Nested look and comesIn fields are merged.")},
      },
      {"op", "slide", "id", "set"});
}

V remove_element() {
  return object_schema(Props{{"op", op_tag("remove_element")}, {"slide", slide_id()}, {"ids", ids_schema()}},
                       {"op", "slide", "ids"});
}

// "before" is both a value of "action" and a property: the action says to move the elements, the
// property names the element they go in front of.
V arrange_elements() {
  return object_schema(
      Props{
          {"op", op_tag("arrange_elements")},
          {"slide", slide_id()},
          {"ids", ids_schema()},
          {"action",
           str().enums({"left", "center", "right", "top", "middle", "bottom", "spread_horizontal", "spread_vertical", "forward",
                        "backward", "front", "back", "group", "ungroup", "before"})},
          {"before",
           S().desc("Destination element ID/name when action is before; moves the chosen IDs together in front of this row.")},
      },
      {"op", "slide", "ids", "action"});
}

}  // namespace

// Shared by the full logo and the per-slide overrides, as are the motion and size schemas below,
// so both accept the same values.
V logo_position_schema() { return str().enums({"auto", "topLeft", "topRight", "bottomLeft", "bottomRight"}); }

V logo_motion_schema() { return str().enums({"still", "fade", "rise", "gentleScale", "legacy"}); }

V logo_size_schema() { return number().min(0.5).max(2.0); }

// Only the path is required, so a bare {"path": ...} is a complete logo.
V logo_schema() {
  return object_schema(
      Props{
          {"path",
           str().min_length(1).desc(
               "Absolute path to PNG, JPEG, still WebP or static outlined SVG. Imported into project-owned assets.")},
          {"position", logo_position_schema()},
          {"size", logo_size_schema()},
          {"motion", logo_motion_schema()},
          {"legacyImage", boolean("Compatibility metadata; preserve only when already present.")},
      },
      {"path"});
}

// The mode decides which alternative applies. {"mode": "custom"} alone matches neither: the first
// does not list custom, and the second also requires a logo.
V logo_source_schema() {
  return S()
      .any_of({
          object_schema(Props{{"mode", str().enums({"inherit", "project", "off"})}}, {"mode"}),
          object_schema(Props{{"mode", str().enums({"custom"})}, {"logo", logo_schema()}}, {"mode", "logo"}),
      })
      .desc(
          "Source only: inherit follows project branding (imported pages excluded by default); project explicitly opts in even on a page; off hides; custom owns a separate file. Omit to preserve source and placement.");
}

// Null is allowed at two levels with different meanings. {"size": null} matches the object and
// resets one field, as in the reset_only_size example; a plain null matches the second alternative
// and resets all of them, as in reset_all_placement. No field is required, so a patch can name
// just one.
V logo_overrides_schema() {
  return S()
      .any_of({
          object_schema(Props{
              {"position", nullable(logo_position_schema())},
              {"size", nullable(logo_size_schema())},
              {"motion", nullable(logo_motion_schema())},
          }),
          S("null"),
      })
      .desc(
          "Local presentation without changing the logo source. Omit to keep existing overrides; null resets all; an object patches named fields only, and null on a field resets that field. Changing logo first clears old overrides, then this patch applies.");
}

// Each piece gets the same optional pair, so adding a piece means adding its name to the list and
// to the description. The object is closed, so a wrong name such as "image" for "picture" is
// refused instead of being ignored.
V moved_schema() {
  Props pieces;
  for (std::string_view piece : {"logo", "title", "body", "bar", "picture", "points"}) pieces.add(piece, nullable(offset_pair()));
  return S()
      .any_of({object().properties(std::move(pieces)).closed(), S("null")})
      .desc(
          "Pieces moved by hand, as a person drags them on the preview: logo, title (the headline or big number), body (the line under it, caption or link), bar (the accent bar, rule or step badge), picture, points. Each [x, y] is how far the piece sits from where the slide's kind puts it, as fractions of the slide's width and height (-1..1, e.g. [0.1, -0.05]: a tenth of the width right, a twentieth of the height up); pieces always stay on the slide. null on a piece puts it back; moved: null puts every piece back; omitted pieces keep their place. Changing template or the logo's position puts the affected pieces back first. get_timeline reports moved.");
}

// Each name in operation_names needs a branch here. edit_item_schema and authoring_contract put
// the result into their lists without looking at it, so a name without a branch would place a JSON
// null among the schemas.
V operation_schema(std::string_view name) {
  if (name == "add_element") return add_element();
  if (name == "update_element") return update_element();
  if (name == "remove_element") return remove_element();
  if (name == "arrange_elements") return arrange_elements();
  if (name == "add_slide") return add_slide();
  if (name == "update_slide") return update_slide();
  if (name == "duplicate_slide") return duplicate_slide();
  if (name == "slide_defaults") return slide_defaults();
  if (name == "slide_picture_frame") return slide_picture_frame();
  if (name == "add_saved_slide") return add_saved_slide();
  if (name == "add_next_step") return add_next_step();
  return nullptr;
}

}  // namespace palvoro::slides
