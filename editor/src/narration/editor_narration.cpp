#include "editor/src/narration/editor_narration.h"

#include "ai/src/elevenlabs/client.h"
#include "ai/src/keys/ai_keys.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/frame/editor.h"

namespace palvoro::narration_ui {

NarrationWork editor_narration(agents::Jobs& jobs, Editor& editor) {
  NarrationWork w;
  w.settings = [&jobs] { return agents::editor_tasks(jobs).ai_settings(); };
  w.update = [&jobs](const std::function<void(AiSettings&)>& change) {
    return agents::editor_tasks(jobs).update_ai_settings(change);
  };
  w.has_key = [&jobs](bool heygen) { return agents::editor_tasks(jobs).key_of(heygen).has_value(); };
  w.key = [&jobs](bool heygen) { return agents::editor_tasks(jobs).key_of(heygen); };
  w.list_voices = [&jobs](const std::string& key) {
    return ElevenLabsClient(key, agents::editor_tasks(jobs).elevenlabs_url).list_voices();
  };
  w.save_key = [](bool heygen, const std::string& key) { return keys::ai_key_slots().set(heygen, key); };
  w.speak = [&jobs, &editor](const EditorState& s, std::vector<agents::LineToSpeak> lines) {
    return agents::editor_tasks(jobs).speak(s, std::move(lines), editor.wake);
  };
  return w;
}

void tick(agents::Jobs& jobs, Editor& editor) {
  PaneState& pane = pane_of(editor);
  if (!pane.work) pane.work = editor_narration(jobs, editor);
  poll_speaking(pane, editor);
}

}  // namespace palvoro::narration_ui
