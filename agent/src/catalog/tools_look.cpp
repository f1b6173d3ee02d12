// Looking at what is recorded, driving the pointer and keyboard in it, and
// asking the person to record themselves; with the shared point, time-anchor
// and app schemas.

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_build.h"
#include "agent/src/catalog/tool_schemas.h"

namespace palvoro::catalog {

using namespace build;

namespace {

// Starts with a colon because joined() puts it straight after a lead-in such as "Where", so
// lead-ins end without punctuation of their own. Each form named here has its alternative in
// point_schema, and the two have to change together.
constexpr std::string_view kPointText =
    R"~(: [x, y] in points from the recorded window's top-left (look and find give positions), {"element": "Export", "role": "button", "nth": 1} to aim at a control by its name, {"text": "Reply", "nth": 1} at text on the screen (read from what is shown, so it works on any page or canvas app), {"mark": 12} at a control look numbered, or {"page": [x, y]} from the top-left of the web page in it (Playwright's page coordinates). A bare string is an element's name.)~";

// Continues a lead-in in the same way as kPointText. The keys and words it offers must match the
// alternatives in time_anchor_schema, since this text is where an agent learns what "offset" is
// measured in.
constexpr std::string_view kTimeAnchorText =
    R"~(: playback seconds as get_timeline showed them, "start", "end", "playhead", or {"click": n}, {"word": n}, {"marker": id or label}, {"slide": id} (each with an optional "offset" in seconds).)~";

// The equal bounds make the array exactly a pair: [120, 40] fits, while [120] and [120, 40, 8] do
// not. The numbers may be fractions. It serves both the bare point and the "page" form.
V number_pair() { return array_of(number()).min_items(2).max_items(2); }

// Builds a new string because two string_views cannot simply be added together. No separator goes
// in between: "Where" and ": [x, y] in points…" become "Where: [x, y] in points…".
std::string joined(std::string_view lead_in, std::string_view fixed) {
  std::string s(lead_in);
  s += fixed;
  return s;
}

}  // namespace

// Describes one point argument; lead_in says what the point is for in the tool at hand. Each
// object form requires the key that names it, so {"nth": 2} alone fits none of them, while
// {"text": "Reply"} fits without "nth". "nth" and "mark" count from 1.
V point_schema(std::string_view lead_in) {
  // The outer schema has no single type, since a point may be an array, a string or an object. The
  // description sits here once and covers all the alternatives.
  return S().desc(joined(lead_in, kPointText))
      .any_of({
          number_pair(),
          str(),
          object().properties(Props{{"element", str()}, {"role", str()}, {"nth", integer().min(1)}}).required({"element"}),
          object().properties(Props{{"text", str()}, {"nth", integer().min(1)}}).required({"text"}),
          object().properties(Props{{"mark", integer().min(1)}}).required({"mark"}),
          object().properties(Props{{"page", number_pair()}}).required({"page"}),
      });
}

// Describes a moment on the timeline, as a plain number of seconds, one of three fixed words, or
// an object naming something to anchor to. Only ask_for_camera_schema and ask_for_voiceover_schema
// use it in this file, and both leave their anchors optional.
V time_anchor_schema(std::string_view lead_in) {
  // Gives the four anchored forms one shape: the named key is required and "offset" is optional.
  // For "click", {"click": 3, "offset": -0.5} fits, since the offset has no lower bound, but
  // {"offset": 1} alone does not.
  auto with_offset = [](std::string_view name, V schema) {
    return object().properties(Props{{name, std::move(schema)}, {"offset", number()}}).required({name}).take();
  };
  // "click" and "word" accept 0, unlike the counts in point_schema. "marker" sets its type by hand
  // to a list of two, as its value can be a numeric id or a text label.
  return S().desc(joined(lead_in, kTimeAnchorText))
      .any_of({
          number(),
          str().enums({"start", "end", "playhead"}),
          with_offset("click", integer().min(0)),
          with_offset("word", integer().min(0)),
          with_offset("marker", S().set("type", strings({"integer", "string"})).desc("Its id, or its label.")),
          with_offset("slide", integer()),
      });
}

// One text serves ten tools here, so it has to cover both cases: choosing a window before
// recording, and naming the app while a screen or an area is recorded. No schema that uses it
// lists "app" as required.
V app_schema() {
  return str(
      R"~(The app ("Google Chrome"): before recording, whose window find, look and wait_until read; recording a whole screen or an area, whose controls and keyboard to use. Recording a window, leave it out: it uses the window's app.)~");
}

namespace tool {

namespace {
// Goes only into find, look and wait_until, the tools that can read a window before a recording
// exists. It narrows "app" down when that app has several windows.
V window_title() { return str("Before recording: which of app's windows (part of its title)."); }
}  // namespace

// Covers two modes, a list of controls or a search for text on the screen. The {"element": …} and
// {"text": …} forms it tells agents to pass on are the ones point_schema accepts, so renaming a
// key there means rewording this.
constexpr std::string_view find_description =
    R"~(List the buttons, links, fields, menus and text in what you are recording: role, name, position and size (points from its top-left), value, checked, enabled. Aim click and type at {"element": name} from here. Web pages in Chrome, Firefox and Electron apps are read too. With text, it finds that text on the screen instead (read from what is shown: any page, canvas apps too) and aim at it with {"text": …}. Before record_start it reads a window of app (and title), once the person lets you record windows: plan the steps first, so the take has no gaps.)~";

// Passes no list of required names, so an empty call is valid and lists controls. The schema holds
// only the range of "limit"; the default of 80 is stated in words and has to be kept in step with
// the code that applies it.
V find_schema() {
  return object_schema(Props{
      {"text", str("Find this text on the screen instead of listing controls: where it shows, in points.")},
      {"query", str("Only controls whose name or value contains this.")},
      {"role", str("Only this kind: button, link, text field, checkbox, menu item, tab, row…")},
      {"limit", integer().min(1).max(300).desc("How many (default 80).")},
      {"app", app_schema()},
      {"title", window_title()},
  });
}

// The numbers drawn with marks are what the {"mark": n} form of a point takes, which ties this
// tool to click and the other pointer tools.
constexpr std::string_view look_description =
    R"~(A picture of what you are recording as it is right now (mid-take too), one pixel a point: positions in it are the points click takes, with no padding or zoom to work through. It lists the text it reads, with positions. marks: true numbers every control on the picture, and click {"mark": n} aims at one. Before record_start it shows a window of app (and title), once the person lets you record windows. Use it to see whether a page has loaded or a reply has finished before acting, and wait_until to wait for it.)~";

// "width" decides whether picture positions can be used directly as points. At the default of
// 1600, a window 2000 points wide is shrunk to 0.8, so x = 800 in the picture stands for 1000
// points, which is why the reply has to give the scale.
V look_schema() {
  return object_schema(Props{
      {"marks", boolean("Number the controls on the picture (default false).")},
      {"text", boolean("Read the text on it (default true).")},
      {"width",
       integer().min(320).max(2560).desc(
           "Widest picture in pixels (default 1600; a wider window is scaled down and the reply says by how much).")},
      {"app", app_schema()},
      {"title", window_title()},
  });
}

constexpr std::string_view wait_until_description =
    R"~(Wait until something happens instead of guessing a time: text shows (text), text goes (gone), a control is there (element), the screen stops changing for some seconds (still), or the person stops using the mouse and keyboard (person_idle). Give several and it waits for all of them, e.g. {"text": "Copy", "gone": "Thinking"} for an AI reply to finish. It returns how long it waited, or what is on screen when it gives up. Waits in a take are kept around like your actions, so the edit can speed them up later.)~";

// The three durations use exclusive_min(0), so 0 is refused but 0.5 is accepted. No condition is
// required by itself, and those given together must all hold, as the description says.
V wait_until_schema() {
  return object_schema(Props{
      {"text", str("Wait for this text to show on the screen.")},
      {"gone", str("Wait for this text to go from the screen.")},
      {"element", str("Wait for a control called this (as find names it).")},
      {"still",
       number().exclusive_min(0).max(60).desc(
           "Wait until the screen hasn't changed for this many seconds (a page done loading, text done streaming).")},
      {"person_idle",
       number().exclusive_min(0).max(60).desc(
           "Wait until the person hasn't touched the mouse or keyboard for this many seconds (after they took over).")},
      {"timeout", number().exclusive_min(0).max(180).desc("Give up after this many seconds (default 30).")},
      {"app", app_schema()},
      {"title", window_title()},
  });
}

constexpr std::string_view click_description =
    R"~(Click in what you are recording, the way a person would: the pointer travels there on an eased path, then clicks (so the video gets its zoom and callout). Aim at a control by name or at a point. Works only while you record, inside it, when the person allows agents the pointer; moving their mouse stops it.)~";

// Only "target" is required, so {"target": "Export"} is a complete call, the bare string being a
// control's name. "count" goes up to 3, which allows a triple click.
V click_schema() {
  return object_schema(
      Props{
          {"target", point_schema("Where")},
          {"button", str().enums({"left", "right"})},
          {"count", integer().min(1).max(3).desc("2 for a double click.")},
          {"app", app_schema()},
      },
      {"target"});
}

// The line feed inside is part of the text agents have always been given.
constexpr std::string_view type_description =
    "Type text into the recorded app at a human pace (\n presses Return). into clicks a field first; replace selects "
    "what is in it first; enter presses Return after. Never types into password fields.";

// "into" takes every form of point, so a field can be named as well as located. "cps" sets how
// long the call lasts: 70 characters take about 17.5 s at the minimum of 4 and under 2 s at the
// maximum of 40.
V type_schema() {
  return object_schema(
      Props{
          {"text", str()},
          {"into", point_schema("The field to click first")},
          {"replace", boolean("Select all in the field first (Ctrl+A), so the text replaces it.")},
          {"enter", boolean("Press Return after.")},
          {"cps",
           number().min(4).max(40).desc(
               "Characters per second (default 14, a quick typist), pauses after words included: 70 characters at 14 take about 5 s. The reply says how long it took.")},
          {"app", app_schema()},
      },
      {"text"});
}

constexpr std::string_view key_description =
    R"~(Press keys in the recorded app: "ctrl+s", "return", "tab", "down", "esc", or a list pressed in order. Shortcuts that would leave the recorded window (Ctrl+Q, Alt+Tab, Super, switching workspaces, screenshots) are refused.)~";

// "keys" is a single press or a list of up to 40, and "repeat" runs the whole list again: ["tab",
// "return"] with a repeat of 3 gives six presses, alternating. The two limits together cap one
// call at 1200.
V key_schema() {
  return object_schema(
      Props{
          {"keys", S().any_of({str(), array_of(str()).max_items(40)})},
          {"repeat", integer().min(1).max(30).desc("Press the whole list this many times (default 1).")},
          {"app", app_schema()},
      },
      {"keys"});
}

constexpr std::string_view scroll_description =
    R"~(Scroll in the recorded app smoothly, as a trackpad does: dy points (positive scrolls down), dx points (positive right), with the pointer at `at` (default the middle). To scroll a side panel or a list, put at over it ({"element": …}, {"text": …} or a point).)~";

// "dy" and "dx" carry no description of their own, so their sign is explained only in
// scroll_description. Nothing is required; without "at" the pointer goes to the middle.
V scroll_schema() {
  return object_schema(Props{
      {"dy", number()},
      {"dx", number()},
      {"at", point_schema("Where the pointer scrolls")},
      {"app", app_schema()},
  });
}

constexpr std::string_view drag_description =
    R"~(Press at from, drag on an eased path to to, and let go: moving a card, a slider, selecting text.)~";

// Both ends are required and are separate points, so their forms can be mixed, such as {"element":
// "Card"} for "from" and [400, 220] for "to".
V drag_schema() {
  return object_schema(
      Props{
          {"from", point_schema("Where to press")},
          {"to", point_schema("Where to let go")},
          {"app", app_schema()},
      },
      {"from", "to"});
}

constexpr std::string_view move_pointer_description =
    R"~(Move the pointer over something without clicking (to show it, or open a hover menu), and hold it there for `hold` seconds.)~";

// "hold" uses an inclusive minimum, so 0 is a valid value here, unlike the durations in
// wait_until_schema.
V move_pointer_schema() {
  return object_schema(
      Props{
          {"to", point_schema("Where")},
          {"hold", number().min(0).max(5)},
          {"app", app_schema()},
      },
      {"to"});
}

constexpr std::string_view cue_description =
    R"~(For clicks you make with your own tools (Playwright, a test runner, a script): tell the recording about the click just before you make it, so it still gets its zoom, pointer and callout (this computer never sees a click sent straight into a browser). {"page": [x, y]} takes Playwright's page coordinates, {"element": name} aims at a control. When the person lets agents use the pointer, the real pointer glides there first.)~";

// "kind" combines what click_schema splits into "button" and "count", and adds "move" for a
// pointer that goes somewhere without clicking.
V cue_schema() {
  return object_schema(
      Props{
          {"target", point_schema("Where you are about to click")},
          {"kind", str().enums({"click", "double_click", "right_click", "move"}).desc("Default click.")},
          {"app", app_schema()},
      },
      {"target"});
}

constexpr std::string_view ask_for_camera_description =
    R"~(Open Record yourself for the person in the editor, with your message: they film themselves (and their voice) while the edit plays, and Palvoro places them. A real face leads better than none. With from and to it records over that stretch only, such as a deck's pages from add_deck: there each page waits until they press →, so they present it, and what was said or filmed on those pages before is replaced (they can switch to just their voice). Returns at once; their take shows under camera takes in get_timeline when done.)~";

// "from" and "to" are meant as a pair, but only their descriptions say so, as the schema requires
// neither. Each lead-in closes its bracket before kTimeAnchorText adds its colon.
V ask_for_camera_schema() {
  return object_schema(Props{
      {"message", str("A line for the person, e.g. what to say over the demo.")},
      {"from", time_anchor_schema(R"~(Where the take starts (with to; e.g. {"slide": id} of a deck's first page))~")},
      {"to", time_anchor_schema("Where the take ends (e.g. the end of a deck's last page)")},
  });
}

constexpr std::string_view ask_for_voiceover_description =
    R"~(Ask the person to record their own voice over the video: the playhead goes to at (default the start) and Sound opens with your message; they press Record when ready, and the video plays while they talk. With from and to over a deck's pages (add_deck) it opens Present your deck on Just my voice instead: the camera stays off, each page waits until they press →, and what was said or filmed on those pages before is replaced; what they say lands one take per page. Palvoro never turns the microphone on for you. Returns at once; their take shows under voiceovers in get_timeline.)~";

// "at" belongs to an ordinary voiceover, "from" and "to" to presenting a deck. The description of
// "to" reads on from the one before it ("… to here"), so the two should stay next to each other
// and in this order.
V ask_for_voiceover_schema() {
  return object_schema(Props{
      {"message", str("What to say, or a script.")},
      {"at", time_anchor_schema("Where the voiceover starts")},
      {"from",
       time_anchor_schema(R"~(Present a deck's pages from here, with just their voice (with to; e.g. {"slide": id} of the first page))~")},
      {"to", time_anchor_schema("… to here (e.g. the last page's slide id: its end)")},
  });
}

}  // namespace tool
}  // namespace palvoro::catalog
