// The asking tools: ask_for_voiceover and ask_for_camera.

#include "editor/src/agent/voiceover_ask.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "editor/src/agent/replies.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/slides/slide_defaults.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_yourself.h"
#include "project/src/slides/placement.h"

namespace palvoro::agents {

namespace {

// A missing key, an explicit null and arguments that aren't an object all give nullptr, so callers
// treat them alike as not given. The pointer leads into `args` and is good only as long as `args`
// is.
const json::Value* given(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

// A stretch of the output the person is asked to record over, and the label
// of the slide it opens on.
struct Stretch {
  double from = 0;
  double to = 0;
  std::optional<std::string> label;
};

// `from` and `to` together (or neither: no stretch), at least half a second
// apart; a bare slide anchor as `to` means the end of that slide.
std::variant<std::optional<Stretch>, Reply> read_stretch(const EditorState& s, const json::Value& args,
                                                         std::string_view tool) {
  // The result has three outcomes: an empty optional when neither end is given, a filled one for a
  // usable stretch, and a Reply when the arguments are refused. Callers must test for the Reply
  // first, since std::get throws on the wrong alternative.
  const json::Value* from = given(args, "from");
  const json::Value* to = given(args, "to");
  if (!from && !to) return std::optional<Stretch>();
  if (!from || !to) return bad_arguments(fmt::format("{} takes from and to together (or neither).", tool));
  auto a = read_time_arg(s, *from, "from");
  if (auto* refused = std::get_if<Reply>(&a)) return *refused;
  Stretch got;
  got.from = std::get<double>(a);
  const auto spans = slides::slide_spans(s.live_slices());
  // Only an object with `slide` as its single key counts as a bare anchor. {"slide": 7} ends the
  // stretch where slide 7 ends, while the same object with a second key goes to read_time_arg like
  // any other time.
  if (to->is_object() && to->size() == 1 && to->contains("slide") && to->at("slide").is_number_unsigned()) {
    const auto id = to->at("slide").get<std::uint64_t>();
    auto span = std::find_if(spans.begin(), spans.end(), [&](const auto& sp) { return sp.slide_id == id; });
    if (span == spans.end()) return bad_arguments(fmt::format("to: there is no slide {} in the video", id));
    got.to = span->end_ms;
  } else {
    auto b = read_time_arg(s, *to, "to");
    if (auto* refused = std::get_if<Reply>(&b)) return *refused;
    got.to = std::get<double>(b);
  }
  // Times are in milliseconds here. The comparison is negated so that a NaN on either end is
  // refused too: from 4000 to 4499 fails, from 4000 to 4500 passes.
  if (!(got.to - got.from >= 500)) return bad_arguments("to must come at least half a second after from.");
  // Looking one millisecond in picks the slide that begins at `from` and not the one that ends
  // there. With slides at 0–5000 and 5000–9000 and `from` at 5000, 5001 falls in the second.
  const double shown = got.from + 1;
  for (const auto& span : spans) {
    if (span.start_ms > shown || span.end_ms <= shown) continue;
    auto slide = std::find_if(s.project.slides.begin(), s.project.slides.end(),
                              [&](const SlideItem& it) { return it.id == span.slide_id; });
    // The label stays empty when no span covers that moment or the span's slide isn't in the
    // project; the stretch is still valid without it.
    if (slide != s.project.slides.end()) got.label = slide_defaults::slide_label(*slide);
    break;
  }
  return std::optional<Stretch>(std::move(got));
}

// The deck pages whose slide lies within the stretch (a millisecond of slack
// at each end).
std::size_t pages_in(const EditorState& s, const Stretch& r) {
  std::size_t pages = 0;
  for (const auto& span : slides::slide_spans(s.live_slices())) {
    // A slide has to lie wholly inside the stretch, give or take the slack. For a slide at
    // 10000–20000, a stretch from 10000.6 counts it, since 10000 is not below 9999.6, but one from
    // 10002 doesn't.
    if (span.start_ms < r.from - 1 || span.end_ms > r.to + 1) continue;
    auto slide = std::find_if(s.project.slides.begin(), s.project.slides.end(),
                              [&](const SlideItem& it) { return it.id == span.slide_id; });
    if (slide != s.project.slides.end() && slide->template_ == SlideTemplate::Page) ++pages;
  }
  return pages;
}

// An ask waits on nothing but a record-yourself sheet the person has not
// started: that one gives way to the new ask; a countdown or take does not.
std::optional<Reply> ask_gate(const Editor& editor) {
  // This comes before edit_gate so that a countdown or a running take gets the answer about
  // recording. A sheet that is still waiting() falls through to the general gate.
  if (takes::record_yourself_open(editor) && !editor.record_yourself->waiting())
    return tool_error("busy", "The person is already recording (or Palvoro is asking them for the camera).");
  return edit_gate(editor, true);
}

std::string over_text(const Stretch& r, std::size_t pages) {
  // With no pages the text is just the time range. With pages it also says that their length will
  // follow the talking, so the times given are not how long the result will play.
  std::string text = fmt::format(" over {} \u2013 {}", format_clock_tenths(r.from), format_clock_tenths(r.to));
  if (pages > 0)
    text += fmt::format(": each of its {} pages waits for them to press \u2192, so it plays as long as they talk on it",
                        pages);
  return text;
}

constexpr std::string_view kPresentAgain = " Presenting pages again replaces what was said or filmed on them before.";

}  // namespace

Reply ask_for_voiceover_tool(Editor& editor, const AgentInfo& agent, const json::Value& args) {
  // The gate has to come first: the next line dereferences editor.project without a test of its
  // own.
  if (auto busy = ask_gate(editor)) return *busy;
  EditorState& s = *editor.project;
  if (editor.part_recording || editor.voiceover_recording) return tool_error("busy", "The person is recording already.");
  // The arguments are read in full before anything in the editor changes, so a refused `from` or
  // `to` leaves the playhead, the tab and any open sheet as they were.
  auto read = read_stretch(s, args, "ask_for_voiceover");
  if (auto* refused = std::get_if<Reply>(&read)) return *refused;
  const std::optional<Stretch>& stretch = std::get<std::optional<Stretch>>(read);

  double at = 0;
  if (stretch) {
    // Over a deck's pages the person presents them with just their voice.
    if (const std::size_t pages = pages_in(s, *stretch); pages > 0) {
      // The final 1 opens the sheet for voice alone, where ask_for_camera passes 0. This branch
      // returns without moving the playhead or switching tabs, which belong to the plain voiceover
      // further down.
      if (!takes::open_record_yourself_over(editor, stretch->from, stretch->to, stretch->label, 1))
        return tool_error("busy", "The person is already recording (or Palvoro is asking them for the camera).");
      const auto message = arg_text(args, "message");
      editor.toast(ToastLevel::Info, agent.display_name() + " asks you to present the deck",
                   message ? *message : std::string("Talk over each page and press \u2192 for the next one."));
      return tool_reply("Asked: Record yourself is open in Palvoro's editor with just their voice" +
                            over_text(*stretch, pages) +
                            ". They record when they're ready; don't wait on it. Their take shows under voiceovers "
                            "in get_timeline." +
                            std::string(kPresentAgain),
                        json::Value::object({{"asked", true}, {"pages", pages}, {"with", "voice"}}));
    }
    // A stretch without whole pages only supplies its start. Its end isn't used after this, and
    // `at` is read only when no stretch was given; with neither, the recording starts at 0.
    at = stretch->from;
  } else if (const json::Value* a = given(args, "at")) {
    auto t = read_time_arg(s, *a, "at");
    if (auto* refused = std::get_if<Reply>(&t)) return *refused;
    at = std::get<double>(t);
  }
  // A plain voiceover is recorded outside recording yourself.
  if (auto busy = edit_gate(editor)) return *busy;
  // Playback is stopped before the playhead is placed, so that it stays at the moment named in the
  // reply until the person presses Record.
  editor.playing = false;
  editor.shuttle_speed = 0;
  // NaN would pass through std::clamp unchanged, so it becomes 0 first. The inner max keeps the
  // upper bound from falling below the lower one, which clamp requires. In a 60000 ms video, 95000
  // becomes 60000.
  at = std::clamp(std::isfinite(at) ? at : 0.0, 0.0, std::max(0.0, s.length_ms()));
  s.playhead_ms = at;
  // The test keeps previous_tab from being overwritten with Sound itself when that tab is already
  // open, which would lose the tab to go back to.
  if (editor.tab != InspectorTab::Sound) {
    editor.previous_tab = editor.tab;
    editor.tab = InspectorTab::Sound;
  }
  const auto message = arg_text(args, "message");
  editor.toast(ToastLevel::Info, agent.display_name() + " asks you to record a voiceover",
               message ? *message + " Press Record in Sound when you're ready."
                       : std::string("Press Record in Sound: the video plays from the playhead while you talk."),
               12.0);
  return tool_reply(fmt::format("Asked: the playhead is at {} and Sound is open; the person presses Record when "
                                "they're ready (it plays the video while they talk). Don't wait on it: their take "
                                "shows under voiceovers in get_timeline.",
                                format_clock_tenths(at)),
                    json::Value::object({{"asked", true}, {"at", output_seconds(at)}}));
}

// Without a stretch this starts the ordinary recording flow; with one it opens the flow over that
// range, whether or not the range holds pages. The page count changes only the wording and the
// reply, unlike in ask_for_voiceover_tool, where it decides which kind of recording is asked for.
Reply ask_for_camera_tool(Editor& editor, const AgentInfo& agent, const json::Value& args) {
  if (auto busy = ask_gate(editor)) return *busy;
  EditorState& s = *editor.project;
  auto read = read_stretch(s, args, "ask_for_camera");
  if (auto* refused = std::get_if<Reply>(&read)) return *refused;
  const std::optional<Stretch>& stretch = std::get<std::optional<Stretch>>(read);

  std::size_t pages = 0;
  bool opened = false;
  if (!stretch) {
    // As the person's own "Record yourself" would, after a sheet nobody
    // answered closes.
    if (editor.record_yourself) editor.record_yourself->cancel_if_setup();
    takes::start_record_yourself(editor);
    // start_record_yourself gives no result to test here, so this path counts as opened and leaves
    // a failure to the is_closed() check below.
    opened = true;
  } else {
    pages = pages_in(s, *stretch);
    opened = takes::open_record_yourself_over(editor, stretch->from, stretch->to, stretch->label, 0);
  }
  if (!opened)
    return tool_error("busy", "The person is already recording (or Palvoro is asking them for the camera).");
  // Record yourself that could not open (its camera did not start) is the
  // answer: the person sees the same failure in the editor.
  RecordYourself& flow = takes::record_yourself_of(editor);
  // A closed flow and an open one with a camera_error are different answers. Closed means nothing
  // is on screen, so the tool fails; open with an error still lets the person record their voice,
  // so the tool succeeds and says so at the end.
  if (flow.is_closed()) {
    const std::string failed = flow.camera_error.value_or("Record yourself didn\u2019t open");
    return tool_error_text(
        "camera_failed",
        fmt::format("{}. The person can't film themselves now: ask them to connect or free a camera, or use "
                    "ask_for_voiceover for just their voice.",
                    std::string_view(failed).substr(0, failed.find_last_not_of(". ") + 1)));
  }
  const auto message = arg_text(args, "message");
  editor.toast(ToastLevel::Info,
               agent.display_name() + (pages > 0 ? " asks you to present the deck" : " asks you to record yourself"),
               message                 ? *message
               : pages > 0 ? std::string("Talk to the camera and press \u2192 for the next page.")
                           : std::string("Talk to the camera while the video plays; Palvoro places you."));
  std::string text = "Asked: Record yourself is open in Palvoro's editor";
  if (stretch) text += over_text(*stretch, pages);
  text +=
      " (the person may first allow the camera, and can switch to just their voice). They record when they're "
      "ready; don't wait on it. Their take shows under camera_takes in get_timeline (under voiceovers if they chose "
      "just their voice), and camera_layout places it.";
  if (pages > 0) text += kPresentAgain;
  // The sheet is up without a camera: it says why, and the person may
  // present with just their voice.
  if (flow.camera_error)
    text += " The camera didn't start, so the sheet says why; the person may record just their voice.";
  // `camera` is false when the sheet opened without a working camera, while `with` still names
  // what was asked for.
  return tool_reply(text, json::Value::object({{"asked", true},
                                               {"camera", !flow.camera_error.has_value()},
                                               {"pages", pages},
                                               {"with", "camera"}}));
}

}  // namespace palvoro::agents
