// Projects, settings, recording, waiting and feedback: what these tools tell
// agents and the arguments they take.

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_build.h"
#include "agent/src/catalog/tool_schemas.h"

namespace palvoro::catalog::tool {

using namespace build;

constexpr std::string_view status_description =
    R"~(What Palvoro can do right now: version, the open project, AI voice and presenter readiness (keys are in Palvoro, never shared), running jobs, and what to do next. Call this first.)~";

// The paths listed here are what open_project and delete_project take, and the "yours" flag tells
// an agent which projects delete_project will accept from it.
constexpr std::string_view list_projects_description =
    R"~(Palvoro projects as the projects screen lists them, the recent ones newest first, then the rest of the projects folder: name, path, when it changed, which one is open, and which are yours (you recorded them).)~";

// The schema enforces only the range of 1 to 200. The default of 20 exists here as words, so
// changing it also means changing the code that fills it in.
V list_projects_schema() {
  return object_schema(Props{{"limit", integer().min(1).max(200).desc("How many (default 20).")}});
}

constexpr std::string_view open_project_description =
    R"~(Open a project in Palvoro's editor (where the person can watch your edits). Takes a .palvoro project, a recording folder, a video file (.mp4, .mov), which is imported into a new project, or a PDF, whose pages become a new project of page slides (one per page, each its own shape) with the present sheet open for the person (ask_for_camera or ask_for_voiceover with from and to over the pages asks again your way). The project open before is saved first when it can be. Use "latest" for the newest project, or "new" for a blank project: one empty title slide and nothing recorded, to build from slides (edit add_slide), a deck (add_deck), videos (add_video) or parts you record (record_start with part).)~";

// "path" is a plain string rather than a set of choices because it carries either a file path or
// one of two reserved words. The schema therefore cannot tell a mistyped word from a path.
V open_project_schema() {
  return object_schema(Props{{"path", str(R"~(Absolute path, "latest", or "new" (a blank project).)~")}}, {"path"});
}

constexpr std::string_view delete_project_description =
    R"~(Move a project you recorded yourself (record_start made it) to the Trash, with its recording when no other project uses it: for a take that went wrong. The person sees a toast and can restore it from the Trash. Anyone else's project is the person's to delete: run_action delete-project with it open shows them the Trash sheet.)~";

// The reserved words differ from open_project_schema: "open" replaces "new", and "latest" means
// the newest project the agent recorded itself, not the newest of all.
V delete_project_schema() {
  return object_schema(
      Props{{"path",
             str(R"~(The project's absolute path (as record_stop or list_projects gave it), "latest" for the newest one you recorded, or "open" for the open project.)~")}},
      {"path"});
}

// Supplies the values for record_start: window ids for {"id": n}, app names and titles to match by
// part, and the displays.
constexpr std::string_view list_targets_description =
    R"~(Displays, windows (app, title, position and size, front to back), microphones and cameras, and which permissions Palvoro has. Pick what record_start records from here.)~";

// The names reported by this tool are the keys set_settings expects inside its "settings" object,
// so an agent should read them before changing anything.
constexpr std::string_view get_settings_description =
    R"~(Palvoro's recording settings and what each does: countdown, frame rate, codec, camera quality, hiding desktop icons, showing Palvoro's own windows, filming Palvoro itself for a tutorial, noting clicks and keys, what new recordings start with (pointer smoothing, camera layout, auto zooms, microphone sound) and where recordings go.)~";

constexpr std::string_view set_settings_description =
    R"~(Change some of the settings get_settings lists, all at once or none (the person sees a note of what changed, and Settings shows it). What agents may do (Settings › Agents), the account and updates stay the person's.)~";

// The changes sit one level down: {"settings": {"fps": 60}} is valid, while {"fps": 60} lacks the
// required key. The inner object declares no properties, so any name passes the schema.
V set_settings_schema() {
  // Which names and values are accepted is the application's to decide.
  return object_schema(
      Props{{"settings", object().desc(R"~({name: value}, e.g. {"countdown_secs": 3, "hide_desktop_icons": true, "fps": 60}.)~")}},
      {"settings"});
}

constexpr std::string_view record_start_description =
    R"~(Start recording, and return once capture runs: a new project, or with part a new take in the open project (its Record next part: "next", "end", {"after_part": n}) or a re-record of one ({"replace_part": n}). Record a window (best: it keeps recording when covered, and the pointer and keyboard tools work in it), a whole display or an area. The person allows each agent once for windows, and every time for a whole screen or an area: the call waits for their answer, then the countdown. Microphone, camera and this computer's sound are off unless you turn them on; a part records those its recording has. size resizes the window first (points: 1440×900 is a clean 16:10, 1600×900 16:9). Plan first (find works before recording once you may record windows), then do the demo straight through (click, type, key, scroll, drag; or your own tools, with cue for each click), let results breathe (wait), and record_stop. The waits before your first action and after your last are trimmed from the take (trim_idle). With part, record_stop puts the take in the edit where part said and trims its waits inside it.)~";

// Builds the nested shapes as local values first, so the list of arguments at the end stays
// readable. Window, display and area stand side by side with none required; the schema itself does
// not express the choice between them.
V record_start_schema() {
  // This is 2^32 − 1, the largest value the type can hold. Together with min(1), it keeps 0 and
  // anything wider than 32 bits from being given as an id.
  constexpr std::uint32_t kMaxWindowId = 4294967295u;
  // The any_of adds no new fields; it demands at least one of the three, so {} is refused while
  // "app" and "title" together are fine. closed() refuses other keys, which turns a misspelt
  // {"app": "Files", "titel": "Home"} into an error instead of a looser match. min_length(1)
  // refuses empty names.
  V window_by_fields =
      object()
          .properties(Props{{"app", str().min_length(1)}, {"title", str().min_length(1)}, {"id", integer().min(1).max(kMaxWindowId)}})
          .closed()
          .any_of({S().required({"app"}), S().required({"title"}), S().required({"id"})});
  // The limits in window_by_fields apply to the object form only. A bare string or integer is
  // accepted as it is, with no length or range set here.
  V window =
      S().any_of({window_by_fields, str(), integer()})
          .desc(R"~(A window: {"app": "Google Chrome", "title": "Reports"} (each matched by part, frontmost first), {"id": n} from list_targets, or a string matching its app or title.)~");
  V display = S().any_of({str(), integer()}).desc(R"~(A whole display: "main", its id or its name.)~");
  // A rectangle needs all four numbers, so a partial one is refused. It is measured in desktop
  // pixels from the desktop's corner, whereas "size" below is in points; values should not be
  // carried from one to the other.
  V area = object()
               .properties(Props{{"x", number()}, {"y", number()}, {"width", number()}, {"height", number()}})
               .required({"x", "y", "width", "height"})
               .desc("Part of a display, in desktop pixels from the desktop's top-left corner.");
  // Width and height must come together, so there is no way to change one and keep the other.
  V size = object()
               .properties(Props{{"width", number()}, {"height", number()}})
               .required({"width", "height"})
               .desc("Resize the window to this first, in points.");
  // The lower bound of 0 lets a zero index through, unlike "nth" and "mark" in point_schema, which
  // start at 1. The numbers are the ones get_timeline shows.
  V part_by_number = object().properties(Props{{"after_part", integer().min(0)},
                                               {"replace_part", integer().min(0)},
                                               {"after_clip", integer().min(0)},
                                               {"replace_clip", integer().min(0)}});
  // Strings are limited to the two fixed words, so a part's name cannot be given here; a specific
  // part or clip is reached by number through the object form.
  V part =
      S().any_of({str().enums({"next", "end"}), part_by_number})
          .desc(R"~(Record into the open project instead of making a new recording: "next" (after the part under the playhead, or at the end: Record next part), "end", {"after_part": n}, {"replace_part": n} (re-record that part), {"after_clip": n} or {"replace_clip": n}, numbered as get_timeline lists parts and clips. Give the window, display or area as usual; the part records the sound and camera the recording has.)~");

  // "countdown" starts at 1, so an agent cannot ask for a recording that begins without one. The
  // defaults quoted in these descriptions are words only and must agree with the code that starts
  // the recording.
  return object_schema(Props{
      {"window", window},
      {"display", display},
      {"area", area},
      {"size", size},
      {"microphone", device_switch_schema("microphone")},
      {"camera", device_switch_schema("camera (the person on camera)")},
      {"system_audio", boolean("Record this computer's sound (default false).")},
      {"countdown", integer().min(1).max(10).desc("Seconds of countdown (default: the person's, at least 1).")},
      {"open", boolean("Open the project in the editor when it stops (default true).")},
      {"trim_idle",
       boolean("Cut the time before your first action and after your last, keeping a second or two either side (default true; never with the microphone or camera on).")},
      {"part", part},
  });
}

constexpr std::string_view record_stop_description =
    R"~(Stop your recording and make the project. It opens in the editor (unless open is false) with the waits before your first action and after your last trimmed (one undo step), and the reply gives its length, clicks and what was trimmed; read it with get_timeline. A part (record_start's part) goes into the edit where you asked, its waits trimmed within it, and the reply says where it plays. discard throws the take away instead. If the person stopped it themselves, this says what was made.)~";

// With nothing required, an empty call is the ordinary stop. "open" and "trim_idle" also appear in
// record_start_schema; giving "trim_idle" here replaces the choice made at the start.
V record_stop_schema() {
  return object_schema(Props{
      {"discard", boolean("Throw the recording away (default false).")},
      {"open", boolean("Open the project in the editor (default true).")},
      {"trim_idle", boolean("Override record_start's trim_idle.")},
  });
}

// Meant to be followed by record_resume on the same recording; the time between the two shows up
// as a cut rather than as a still stretch.
constexpr std::string_view record_pause_description =
    R"~(Pause your recording (nothing is recorded meanwhile; the pause becomes a cut). Set things up, then record_resume.)~";

constexpr std::string_view record_resume_description =
    R"~(Resume your paused recording. Capture picks up where it stopped; the pause becomes a cut in the edit.)~";

constexpr std::string_view record_restart_description =
    R"~(Throw away the take being recorded and record it again after the countdown: for when the demo went wrong. Start the demo over once it says so.)~";

constexpr std::string_view record_marker_description =
    R"~(Put a marker on the recording at this moment, named label when given (the editor shows it on the timeline; after record_stop, edit and anchors take {"marker": "<label>"} or the id get_timeline lists). Mark where the result shows, or where to cut.)~";

// The label is optional and limited to 80 characters. It can later serve as a time anchor,
// {"marker": "Saved"}, so two markers with the same label can be told apart only by their ids.
V record_marker_schema() {
  return object_schema(Props{
      {"label", str().max_length(80).desc(R"~(What happens here ("Saved", "Bug shows"); name each marker differently to find it again.)~")}});
}

constexpr std::string_view wait_description =
    R"~(Wait a moment without doing anything, so the video can breathe: after a page loads, on the result, before the next step (default 1 s).)~";

// Accepts 0 to 60 seconds, both ends included, and fractions such as 1.5. The 1 s used when
// "seconds" is left out is mentioned only in wait_description.
V wait_schema() { return object_schema(Props{{"seconds", number().min(0).max(60)}}); }

constexpr std::string_view send_feedback_description =
    R"~(Pass on what the person wants the people who make Palvoro to know: a bug, something confusing, an idea. Only when the person asks you to (or agrees), in their words or a short summary they've seen. It goes with the Palvoro version, the Linux version and the computer model unless include_details is false. A build without a feedback address sends nothing and answers unavailable: then tell the person to press Report a problem on Palvoro's projects screen, choose Copy the details and send them with a report of their own. Not for questions about using Palvoro: read palvoro://guide for those.)~";

// Only the message is required, and it may hold up to 5000 characters. Leaving "include_details"
// out counts as agreeing to send them, so an agent must pass false when the person does not want
// that.
V send_feedback_schema() {
  return object_schema(
      Props{
          {"message", str().max_length(5000).desc("What happened or what they'd like, with steps to reproduce for a bug.")},
          {"include_details", boolean("Send the Palvoro version, Linux version and computer model (default true).")},
      },
      {"message"});
}

}  // namespace palvoro::catalog::tool
