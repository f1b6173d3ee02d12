// The callout looks and options agents may dress callouts with.

#include "editor/src/agent/library_callouts.h"

#include <array>
#include <string_view>

#include "editor/src/agent/entries_read.h"
#include "editor/src/agent/look_read.h"
#include "editor/src/state/editor_state.h"
#include "project/src/callouts.h"

namespace palvoro::agents {

namespace {

// Builds the JSON vocabulary of callout choices from fixed tables plus two live sources: the saved
// styles passed in and the open project's card style. One table of looks feeds three listings:
// callout_vocabulary reads it once to group look words by family and again for the full rows, and
// note_looks reads it for slide notes. saved_entry puts a stored style into words, with kLines and
// kMotions as index tables. Nothing is cached, so each call builds a fresh value. LookRow's field
// names are also the JSON keys agents see.
struct LookRow {
  const char* look;
  const char* name;
  const char* family;
  const char* about;
  const char* good_for;
  // Five flags filled by position in each kLooks row, so reordering them still compiles but
  // changes what every row says. Spotlight's false, true, false, false, true reads as: words are
  // optional, no detail line, no choice of line, and it marks the spot.
  bool needs_words, has_words, detail_line, picks_line, marks;
  const char* default_line;
  const char* comes_in;
};

// The numbered pill is listed as the pill.
constexpr std::array<LookRow, 16> kLooks = {{
    {"pill", "Pill", "words", "A pill with a small point toward the click", "Most clicks", true, true, true, true,
     true, "nub", "pop"},
    {"tooltip", "Tooltip", "words", "A small card with a bold line and a detail line", "Onboarding and feature tours",
     true, true, true, true, true, "nub", "rise"},
    {"tag", "Tag", "words", "An Vovozez chip that hangs off the spot", "Short, punchy clips", true, true, false, false,
     true, "none", "pop"},
    {"bubble", "Bubble", "words", "A speech bubble, like talking to the viewer", "Asides and friendly commentary",
     true, true, true, false, true, "none", "pop"},
    {"glass", "Glass", "words", "Frosted glass that softly blurs the screen behind it", "Clean, native-looking desktop demos",
     true, true, true, true, true, "none", "fade"},
    {"sticky", "Sticky", "words", "A tilted sticky note with a line to what it is about", "Tips and side notes", true,
     true, true, true, true, "curved", "pop"},
    {"leader", "Leader", "words", "Words on a thin line from a small dot", "Launch videos and polished tours", true,
     true, true, false, true, "none", "draw"},
    {"banner", "Banner", "words", "A step title in the lower left corner", "Starting a new section", true, true, true,
     false, false, "none", "rise"},
    {"ring", "Ring", "marks", "A ring on what you clicked, no words", "Many clicks in a row", false, false, false,
     false, true, "none", "pop"},
    {"spotlight", "Spotlight", "marks", "Dims the rest of the screen and puts your words beneath",
     "One thing on a busy screen", false, true, false, false, true, "none", "fade"},
    {"frame", "Frame", "marks", "Corner brackets around an area, with a name tab", "Panels, charts and sections",
     false, true, false, false, true, "none", "pop"},
    {"beacon", "Beacon", "marks", "A pulsing dot on the spot", "Click-here moments", false, true, false, false, true,
     "none", "pop"},
    {"circle", "Circle", "drawn", "A marker loop drawn around the spot", "Tutorials and explainers", false, true,
     false, false, true, "none", "draw"},
    {"arrow", "Arrow", "drawn", "A curved marker arrow from your words to the spot", "Pointing from a distance", false,
     true, false, false, true, "none", "draw"},
    {"underline", "Underline", "drawn", "A marker swoosh drawn under the words on screen",
     "A setting, a price, a key sentence", false, true, false, false, true, "none", "draw"},
    {"marker", "Marker", "drawn", "A highlighter stroke across the words on screen", "Numbers and words in a sentence",
     false, true, false, false, true, "none", "draw"},
}};

struct Family {
  const char* family;
  const char* about;
};
// Each look joins a family by matching this word exactly. A row in kLooks with any other family
// word would still appear under "looks" but in no family's list.
constexpr std::array<Family, 3> kFamilies = {{{"words", "Say what is happening"},
                                              {"marks", "Show where, with few or no words"},
                                              {"drawn", "Marker strokes that draw themselves on"}}};

// Indexed by the numeric value of a style's line, so the order must follow that enum and a new
// value belongs at the same position in both.
constexpr std::array<std::string_view, 5> kLines = {"none", "nub", "straight", "curved", "elbow"};
// Indexed by the numeric value of a style's motion. The order differs on purpose from the motions
// listing further down, which ends with "cut" and is matched by word, not by position.
constexpr std::array<std::string_view, 6> kMotions = {"pop", "fade", "rise", "cut", "type", "draw"};

// Line, line end and motion are optional in a saved style, and an unset one leaves its key out
// rather than sending null. A reader can so tell a style that says nothing about its line from one
// that asks for "none".
json::Value saved_entry(const CalloutStyle& s) {
  json::Value o = json::Value::object({{"name", s.name},
                                       {"look", std::string(callout_look_word(static_cast<std::size_t>(s.look)))},
                                       {"size", s.size},
                                       {"color", callouts::color_key(s.color)}});
  // The remainder keeps the index inside the table whatever number is stored: 3 gives "curved",
  // and a stray 7 gives 7 % 5 = 2, "straight".
  if (s.line) o["line"] = std::string(kLines[static_cast<std::size_t>(*s.line) % kLines.size()]);
  if (s.line_end) {
    o["line_end"] = *s.line_end == LineEnd::Dot ? "dot" : *s.line_end == LineEnd::Arrow ? "arrow" : "none";
  }
  if (s.motion) o["motion"] = std::string(kMotions[static_cast<std::size_t>(*s.motion) % kMotions.size()]);
  return o;
}

}  // namespace

json::Value word_list(std::initializer_list<std::string_view> list) {
  json::Value out = json::Value::array();
  for (std::string_view w : list) out.push_back(std::string(w));
  return out;
}

// Uses the same rows as the callout listing, so a look added to kLooks is offered to notes too.
// The pill comes out as name "Pill" with value "label"; the tooltip keeps "tooltip" as its value.
json::Value note_looks() {
  json::Value out = json::Value::array();
  for (const LookRow& l : kLooks) {
    const std::string_view look = l.look;
    out.push_back(json::Value::object({{"name", l.name}, {"value", look == "pill" ? "label" : l.look}}));
  }
  return out;
}

// Saved styles arrive as their own argument, apart from the project, so they are listed even when
// `state` is null.
json::Value callout_vocabulary(const std::vector<CalloutStyle>& saved, const EditorState* state) {
  json::Value families = json::Value::array();
  for (const Family& f : kFamilies) {
    json::Value looks = json::Value::array();
    for (const LookRow& l : kLooks) {
      // Wrapping one side in a string_view makes this compare the letters. Two plain char pointers
      // would compare addresses, which need not be equal for equal words.
      if (std::string_view(l.family) == f.family) looks.push_back(l.look);
    }
    families.push_back(json::Value::object({{"family", f.family}, {"about", f.about}, {"looks", std::move(looks)}}));
  }
  json::Value looks = json::Value::array();
  for (const LookRow& l : kLooks) {
    looks.push_back(json::Value::object({{"look", l.look},
                                         {"name", l.name},
                                         {"family", l.family},
                                         {"about", l.about},
                                         {"good_for", l.good_for},
                                         {"needs_words", l.needs_words},
                                         {"has_words", l.has_words},
                                         {"detail_line", l.detail_line},
                                         {"picks_line", l.picks_line},
                                         {"marks", l.marks},
                                         {"default_line", l.default_line},
                                         {"comes_in", l.comes_in}}));
  }
  json::Value sizes = json::Value::array();
  // The first entry spells out std::pair because the list takes its element type from it; the bare
  // braces after it then convert to that type.
  for (const auto& [size, scale] : {std::pair{"S", 0.8}, {"M", 1.0}, {"L", 1.3}, {"XL", 1.7}}) {
    sizes.push_back(json::Value::object({{"size", size}, {"scale", scale}}));
  }
  json::Value colors = json::Value::array();
  // "auto" stands apart from the loop because its hex is a JSON null, while the pairs below hold
  // plain text pointers.
  colors.push_back(json::Value::object({{"color", "auto"}, {"hex", nullptr}}));
  for (const auto& [word, hex] : {std::pair{"ink", "#1E1E1E"},
                                  {"paper", "#F7F5F2"},
                                  {"apricot", "#FF8A5C"},
                                  {"glow", "#FFE0D0"},
                                  {"midnight", "#1B2A44"}}) {
    colors.push_back(json::Value::object({{"color", word}, {"hex", hex}}));
  }
  json::Value motions = json::Value::array();
  for (const auto& [motion, about] : {std::pair{"pop", "Grows from what it points at"},
                                      {"fade", "Fades in and out"},
                                      {"rise", "Rises a little as it fades in"},
                                      {"type", "The words write themselves out"},
                                      {"draw", "Lines and strokes draw themselves on"},
                                      {"cut", "At once"}}) {
    motions.push_back(json::Value::object({{"motion", motion}, {"about", about}}));
  }
  json::Value styles = json::Value::array();
  for (const CalloutStyle& s : saved) styles.push_back(saved_entry(s));

  // The named sizes, 0.8 to 1.7, lie inside size_range. The line words are written out again here,
  // so a new line kind has to go both into this list and into kLines.
  json::Value data = json::Value::object({{"families", std::move(families)},
                                          {"looks", std::move(looks)},
                                          {"sizes", std::move(sizes)},
                                          {"size_range", json::Value::array({0.5, 2.5})},
                                          {"colors", std::move(colors)},
                                          {"any_color", "\"#RRGGBB\""},
                                          {"lines", word_list({"none", "nub", "straight", "curved", "elbow"})},
                                          {"line_ends", word_list({"dot", "arrow", "none"})},
                                          {"motions", std::move(motions)},
                                          {"sides", word_list({"auto", "above", "below", "left", "right"})},
                                          {"saved_styles", std::move(styles)}});
  // The key is absent, not null, without an open project.
  if (state) data["video"] = callout_look_summary(state->style.cards);
  return data;
}

}  // namespace palvoro::agents
