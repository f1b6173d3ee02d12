// The ask_for_voiceover tool.

#include "editor/src/agent/voiceover_ask.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/agent/replies.h"
#include "editor/src/frame/editor.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/placement.h"

namespace palvoro::agents {

namespace {

const json::Value* given(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

Reply ask_for_voiceover_tool(Editor& editor, const AgentInfo& agent, const json::Value& args) {
  EditorState& s = *editor.project;
  if (editor.part_recording || editor.voiceover_recording) return tool_error("busy", "The person is recording already.");
  const json::Value* from = given(args, "from");
  const json::Value* to = given(args, "to");
  if (!from != !to) return bad_arguments("ask_for_voiceover takes from and to together (or neither).");

  double at = 0;
  if (from) {
    auto a = read_time_arg(s, *from, "from");
    if (auto* refused = std::get_if<Reply>(&a)) return *refused;
    auto b = read_time_arg(s, *to, "to");
    if (auto* refused = std::get_if<Reply>(&b)) return *refused;
    const double start = std::get<double>(a);
    double end = std::get<double>(b);
    // A bare slide anchor as the end means the end of that slide.
    if (to->is_object() && to->size() == 1 && to->contains("slide") && to->at("slide").is_number_unsigned()) {
      const auto id = to->at("slide").get<std::uint64_t>();
      const auto spans = slides::slide_spans(s.live_slices());
      auto span = std::find_if(spans.begin(), spans.end(), [&](const auto& sp) { return sp.slide_id == id; });
      if (span == spans.end()) return bad_arguments(fmt::format("to: there is no slide {} in the video", id));
      end = span->end_ms;
    }
    if (!(end - start >= 500)) return bad_arguments("to must come at least half a second after from.");
    std::size_t pages = 0;
    for (const auto& span : slides::slide_spans(s.live_slices())) {
      if (span.start_ms < start - 1 || span.end_ms > end + 1) continue;
      auto slide = std::find_if(s.project.slides.begin(), s.project.slides.end(),
                                [&](const SlideItem& it) { return it.id == span.slide_id; });
      if (slide != s.project.slides.end() && slide->template_ == SlideTemplate::Page) ++pages;
    }
    if (pages > 0)
      return tool_error("unavailable",
                        "Presenting a deck with the person's voice isn't in this Palvoro yet; ask without the deck's "
                        "pages in the range to record over the video.");
    at = start;
  } else if (const json::Value* a = given(args, "at")) {
    auto t = read_time_arg(s, *a, "at");
    if (auto* refused = std::get_if<Reply>(&t)) return *refused;
    at = std::get<double>(t);
  }
  editor.playing = false;
  editor.shuttle_speed = 0;
  at = std::clamp(std::isfinite(at) ? at : 0.0, 0.0, std::max(0.0, s.length_ms()));
  s.playhead_ms = at;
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

}  // namespace palvoro::agents
