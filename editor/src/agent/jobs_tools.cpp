#include "editor/src/agent/jobs_tools.h"

#include <algorithm>

#include <fmt/format.h>

#include "ai/src/heygen/records.h"
#include "editor/src/agent/editor_narration.h"
#include "editor/src/agent/export_paths.h"
#include "editor/src/agent/replies.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_commands.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/words/recogniser_settings.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

namespace {

json::Value running_data(const std::string& id, std::string_view kind) {
  return json::Value::object({{"job_id", id}, {"state", "running"}, {"kind", kind}});
}

// A running transcription job, of any agent.
const Job* running_transcription(const Jobs& jobs) {
  for (const Job& j : jobs.list()) {
    if (j.kind == JobKind::Transcription && j.running()) return &j;
  }
  return nullptr;
}

// The asked ids: none means every line; or the refusal.
std::variant<std::optional<std::vector<std::uint64_t>>, Reply> read_ids(const json::Value& args) {
  if (!args.is_object()) return std::optional<std::vector<std::uint64_t>>{};
  auto it = args.find("ids");
  if (it == args.end() || it->is_null()) return std::optional<std::vector<std::uint64_t>>{};
  if (!it->is_array()) return bad_arguments("ids must be a list of narration line ids.");
  if (it->empty()) return std::optional<std::vector<std::uint64_t>>{};
  std::vector<std::uint64_t> ids;
  for (const json::Value& v : *it) {
    if (v.is_number_unsigned()) {
      ids.push_back(v.get<std::uint64_t>());
    } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
      ids.push_back(static_cast<std::uint64_t>(v.get<std::int64_t>()));
    } else {
      return bad_arguments("ids must be narration line ids (whole numbers).");
    }
  }
  return std::optional<std::vector<std::uint64_t>>(std::move(ids));
}

}  // namespace

// ---- transcribe

Reply transcribe_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args) {
  if (editor) {
    if (auto busy = edit_gate(*editor)) return *busy;
  }
  if (!editor || !editor->project) return no_project();
  EditorState& s = *editor->project;
  EditorTasks& tasks = editor_tasks(jobs);
  EditorWork work(*editor, tasks);
  const bool running = work.transcription().has_value();
  const auto follow = [&] {
    const std::string id = jobs.add(JobKind::Transcription, agent, s.session_number, preparing_state());
    return tool_reply("Palvoro is already transcribing this project; this job follows it.",
                      running_data(id, "transcription"));
  };
  if (const Job* job = running_transcription(jobs)) {
    // Another installation could not read that job: it gets one of its own
    // that follows the same transcription.
    if (job->owner == job_owner(agent)) return job->status_reply(jobs.now());
  }
  if (running) return follow();
  if (s.audio_sources.empty()) return tool_error("no_audio", "This recording has no sound to transcribe.");

  const bool again = arg_bool(args, "again").value_or(false);
  const std::size_t words = s.transcript ? s.transcript->words.size() : 0;
  const bool all_takes = words == 0 || again;
  if (!all_takes && untranscribed_takes(s).empty()) {
    return tool_reply(fmt::format("Already transcribed ({} words): get_transcript reads it. Pass again: true to "
                                  "transcribe every take again (fixes made to words are replaced).",
                                  words),
                      json::Value::object({{"state", "done"}, {"words", words}}));
  }
  std::string terms = s.transcript ? s.transcript->key_terms : std::string();
  if (auto given = arg_text(args, "key_terms")) {
    terms = *given;
    if (s.transcript && s.transcript->key_terms != terms) {
      s.transcript->key_terms = terms;
      s.dirty = true;
      ++s.edit_revision;
    }
  }
  if (takes_to_transcribe(s, all_takes).empty()) {
    return tool_reply("Every take is already transcribed.",
                      json::Value::object({{"state", "done"}, {"words", words}}));
  }
  if (auto started = tasks.start_transcription(s, transcript_ui::transcription_request(*editor, all_takes, terms),
                                               editor->wake);
      !started) {
    return plain_failure("Couldn't start the transcription: " + started.error().to_string());
  }
  const std::string id = jobs.add(JobKind::Transcription, agent, s.session_number, preparing_state());
  const std::string_view text =
      all_takes ? ui_kit::words::in_desktop_words("Transcribing on this computer…")
                : ui_kit::words::in_desktop_words("Transcribing the new takes on this computer…");
  return tool_reply(text, running_data(id, "transcription"));
}

// ---- speak

Reply speak_tool(Editor* editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args) {
  if (editor) {
    if (auto busy = edit_gate(*editor)) return *busy;
  }
  auto asked = read_ids(args);
  if (auto* refusal = std::get_if<Reply>(&asked)) return *refusal;
  const auto& ids = std::get<std::optional<std::vector<std::uint64_t>>>(asked);
  if (!editor || !editor->project) return no_project();
  EditorState& s = *editor->project;
  auto& lines = s.project.narration;
  if (lines.empty()) {
    return tool_error("nothing_to_speak",
                      "There is no narration yet: add lines with edit {\"op\": \"add_narration\", \"at\": \u2026, "
                      "\"text\": \u2026} first.");
  }
  const auto wanted = [&](std::uint64_t id) {
    return !ids || std::find(ids->begin(), ids->end(), id) != ids->end();
  };
  if (ids) {
    for (std::uint64_t id : *ids) {
      if (std::none_of(lines.begin(), lines.end(), [&](const NarrationClip& c) { return c.id == id; })) {
        return bad_arguments(fmt::format(
            "There is no narration line {}. (get_items {{\"kind\": \"narration\"}} lists them).", id));
      }
    }
  }

  EditorTasks& tasks = editor_tasks(jobs);
  const bool presenter = tasks.presenter();
  const EditorTasks::VoiceInUse voice = tasks.current_voice();
  if (!voice.voice || voice.voice->voice_id.empty()) {
    return tool_error(
        "needs_voice",
        presenter ? "Choose the presenter's voice first: set_narrator {\"mode\": \"presenter\", \"voice_id\": \u2026} "
                    "(list_library {\"kind\": \"voices\"} lists them)."
                  : "Choose a voice first: set_narrator {\"voice_id\": \u2026} (list_library {\"kind\": \"voices\"} "
                    "lists them).");
  }
  const bool heygen_voice = is_heygen_voice_id(voice.voice->voice_id);
  if (!tasks.key_of(heygen_voice)) return needs_key(heygen_voice ? "HeyGen" : "ElevenLabs");
  if (presenter) {
    if (!tasks.key_of(true)) return needs_key("HeyGen");
    if (!s.style.camera.presenter && !tasks.ai_settings().avatar) {
      return tool_error("needs_avatar",
                        "Choose the presenter's avatar first: set_narrator {\"mode\": \"presenter\", \"avatar_id\": "
                        "\u2026} (list_library {\"kind\": \"avatars\"} lists them).");
    }
    // The presenter speaks and presents the lines as the person's Speak and
    // present does: lines without speech in the presenter's voice are spoken
    // first, then each gets its clip. The job follows both.
    std::vector<std::uint64_t> asked;
    for (const NarrationClip& c : lines)
      if (wanted(c.id)) asked.push_back(c.id);
    narration_ui::PaneState& pane = narration_ui::pane_of(*editor);
    if (!pane.work) pane.work = narration_ui::editor_narration(jobs, *editor);
    const auto allow = args.is_object() ? args.find("allow_cost") : args.end();
    if (!(args.is_object() && allow != args.end() && allow->is_boolean() && allow->get<bool>())) {
      std::vector<std::uint64_t> to_speak;
      for (std::uint64_t id : narration_ui::lines_to_speak(narration_ui::mode_choice(pane, s), s))
        if (wanted(id)) to_speak.push_back(id);
      const std::string price =
          presenter::cost_estimate(pane, s, to_speak, presenter::lines_to_present(pane, s, asked));
      Reply r = tool_error("needs_allow_cost",
                           fmt::format("The AI presenter is on, so speaking also makes avatar clips on the person's "
                                       "HeyGen account: about {} for these lines. Ask the person, then call speak "
                                       "again with allow_cost: true (or set_narrator {{\"mode\": \"voice\"}} for a "
                                       "voice only).",
                                       price));
      r.data["price"] = price;
      return r;
    }
    presenter::present_lines(pane, *editor, asked);
    // The lines now on their way: being spoken, waiting for their speech to
    // be presented, or having their clip made.
    std::vector<std::uint64_t> queued;
    for (std::uint64_t id : asked) {
      const presenter::PresenterStatus* st = presenter::status_of(s, id);
      if (narration_ui::being_spoken(s, id) || pane.present_when_spoken.contains(id) || (st && st->working()))
        queued.push_back(id);
    }
    if (queued.empty()) {
      return tool_reply("Nothing to do: those lines are spoken and presented already.",
                        json::Value::object({{"state", "done"}, {"lines", json::Value::array()}}));
    }
    job_state::Speaking state;
    state.ids = queued;
    state.pending = queued.size();
    state.presenter = true;
    const std::string id = jobs.add(JobKind::Speech, agent, s.session_number, std::move(state));
    json::Value data = running_data(id, "speech");
    data["lines"] = queued;
    return tool_reply(fmt::format("Speaking and presenting {} line{}\u2026", queued.size(), queued.size() == 1 ? "" : "s"),
                      std::move(data));
  }

  // The lines whose current text has no speech in this voice yet; lines
  // already being spoken stay in their queue.
  std::vector<LineToSpeak> to_speak;
  for (const NarrationClip& c : lines) {
    if (!wanted(c.id) || text::is_placeholder(c.text)) continue;
    if (auto job = s.narration_speech.find(c.id); job != s.narration_speech.end() && !job->second) continue;
    const std::string key = narration::audio_key(voice.voice->voice_id, voice.model, c.text);
    if (c.audio && c.audio->key == key) continue;
    to_speak.push_back({c.id, c.text, voice.voice->voice_id, voice.model});
  }
  if (!to_speak.empty()) {
    const std::vector<LineToSpeak> handed = to_speak;
    if (auto started = tasks.speak(s, std::move(to_speak), editor->wake); !started) {
      return plain_failure("Couldn't start speaking: " + started.error().to_string());
    }
    for (const LineToSpeak& l : handed) s.narration_speech[l.id] = std::nullopt;
  }
  std::vector<std::uint64_t> queued;
  for (const NarrationClip& c : lines) {
    auto job = s.narration_speech.find(c.id);
    if (wanted(c.id) && job != s.narration_speech.end() && !job->second) queued.push_back(c.id);
  }
  if (queued.empty()) {
    return tool_reply("Nothing to speak: those lines are already spoken with this voice.",
                      json::Value::object({{"state", "done"}, {"lines", json::Value::array()}}));
  }
  job_state::Speaking state;
  state.ids = queued;
  state.pending = queued.size();
  state.presenter = false;
  const std::string id = jobs.add(JobKind::Speech, agent, s.session_number, std::move(state));
  json::Value data = running_data(id, "speech");
  data["lines"] = queued;
  return tool_reply(fmt::format("Speaking {} line{}\u2026", queued.size(), queued.size() == 1 ? "" : "s"),
                    std::move(data));
}

}  // namespace palvoro::agents
