#include "editor/src/agent/jobs_narrator.h"

#include <fmt/format.h>

#include "editor/src/agent/replies.h"
#include "editor/src/frame/editor.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

NarratorRequest begin_narrator_request(const EditorState& state, EditorTasks& tasks, bool presenter,
                                       std::optional<std::string> model) {
  NarratorRequest r;
  r.presenter = presenter;
  r.model = std::move(model);
  r.session = state.session_number;
  r.requests = ++tasks.narrator_requests;
  r.saves = tasks.settings_saves;
  return r;
}

json::Value voice_summary(const VoiceChoice& voice) {
  return json::Value::object({{"voice_id", voice.voice_id}, {"name", voice.name}});
}

json::Value avatar_summary(const AvatarChoice& avatar) {
  return json::Value::object({{"avatar_id", avatar.avatar_id}, {"name", avatar.name}});
}

void use_ai_voice(Editor& editor) {
  if (!editor.project || !editor.project->style.camera.presenter) return;
  edits::set_presenter(*editor.project, std::nullopt);
  editor.toast(ToastLevel::Info, "Narrating with an AI voice");
}

Reply finish_set_narrator(Editor* editor, EditorTasks& tasks, const NarratorRequest& r) {
  if (r.voice) {
    if (auto* why = std::get_if<std::string>(&*r.voice)) return tool_error_text("not_found", "Couldn't choose the narrator: " + *why + ".");
  }
  if (r.avatar) {
    if (auto* why = std::get_if<std::string>(&*r.avatar)) return tool_error_text("not_found", "Couldn't choose the narrator: " + *why + ".");
  }
  if (!editor) return no_project();
  if (!editor->project || editor->project->session_number != r.session || tasks.narrator_requests != r.requests ||
      tasks.settings_saves != r.saves) {
    return tool_error("project_changed",
                      "The project or narrator request changed while choosing the narrator. Retry in the intended "
                      "project.");
  }
  if (auto busy = edit_gate(*editor)) return *busy;

  AiSettings next = tasks.ai_settings();
  if (r.avatar) next.set_avatar(std::get<AvatarChoice>(*r.avatar));
  if (r.voice) (r.presenter ? next.presenter_voice : next.voice) = std::get<VoiceChoice>(*r.voice);
  if (r.model && !r.presenter) next.voice_model = *r.model;
  next.prefer_presenter = r.presenter;
  if (auto st = tasks.save_ai_settings(next); !st) return plain_failure("Couldn't save the narrator: " + st.error().to_string());

  EditorState& s = *editor->project;
  if (r.presenter) {
    if (next.avatar) {
      PresenterStyle look{next.avatar->avatar_id, next.avatar->name};
      if (s.style.camera.presenter != look) edits::set_presenter(s, look);
    }
  } else {
    use_ai_voice(*editor);
  }

  const EditorTasks::VoiceInUse in_use = tasks.current_voice();
  std::string text;
  if (r.presenter) {
    text = next.avatar ? next.avatar->name : std::string("The AI presenter");
    text += " presents";
    if (next.presenter_voice) text += ", in " + next.presenter_voice->name;
    text += ". Presenter clips cost HeyGen credit: speak needs allow_cost.";
  } else if (!next.voice) {
    text = "Narration uses the AI voice; choose a voice with voice_id (list_library voices).";
  } else {
    text = fmt::format("Narration is spoken by {} ({}).", next.voice->name, next.voice_model);
  }
  json::Value data = json::Value::object();
  data["mode"] = r.presenter ? "presenter" : "voice";
  data["voice"] = in_use.voice ? voice_summary(*in_use.voice) : json::Value();
  data["model"] = in_use.model;
  data["avatar"] = next.avatar ? avatar_summary(*next.avatar) : json::Value();
  return tool_reply(text, std::move(data));
}

}  // namespace palvoro::agents
