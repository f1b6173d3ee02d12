// The entry of the tools that look at or act on the screen: who may use
// them, and when. Acting on the screen and reading it are not part of this
// build; a call that passes the checks is told so.

#include <algorithm>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"
#include "app/src/agents/bridge.h"

namespace palvoro::agents {

bool is_screen_tool(std::string_view tool) {
  static constexpr std::string_view kTools[] = {"click", "type",   "key",  "scroll", "drag",
                                                "move_pointer", "cue", "look", "find",   "wait_until"};
  return std::find(std::begin(kTools), std::end(kTools), tool) != std::end(kTools);
}

Reply Bridge::screen_tool(const AgentRequest& request) {
  const std::string& tool = request.call.tool;
  const bool reading = tool == "look" || tool == "find" || tool == "wait_until";
  const bool drive = !reading && tool != "cue";
  const auto& s = host_.settings();
  if (drive && !s.agents_drive)
    return Reply::error("drive_off",
                        "The person turned off \u201cLet agents use the pointer and keyboard\u201d (Palvoro \u203a "
                        "Settings \u203a Agents). Do the demo with your own tools and cue each click, or ask them to "
                        "turn it on.");
  const std::string label = request.label();
  const bool live = recording_ && !recording_->outcome;
  if (!live) {
    if (!reading)
      return Reply::error("not_recording",
                          "The pointer and keyboard work only in what you are recording: start with record_start.");
    if (std::find(s.recording_agents.begin(), s.recording_agents.end(), label) == s.recording_agents.end())
      return Reply::error_with_text(
          "not_recording", fmt::format("{} works on what you are recording: start with record_start (the person is "
                                       "asked first). Once they let you record windows, it also works before "
                                       "recording on a window, given an app.",
                                       tool));
  } else {
    if (recording_->owner != label)
      return Reply::error_with_text("not_yours",
                                    fmt::format("The recording running is {}'s.", agent_label_short(recording_->owner)));
    const std::string state = host_.status_facts().record_state;
    if (drive && state != "recording" && state != "paused")
      return Reply::error("not_recording", "The recording hasn't started yet (counting down); try again in a moment.");
  }
  return Reply::error("unavailable", "This Palvoro can't look at the screen or drive the pointer and keyboard yet.");
}

}  // namespace palvoro::agents
