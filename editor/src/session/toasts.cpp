#include "editor/src/session/toasts.h"

#include "editor/src/session/editor.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::session {
namespace {

using ui_kit::feedback::Tone;

Tone tone_of(ToastLevel level) {
  switch (level) {
    case ToastLevel::Success: return Tone::Success;
    case ToastLevel::Warning: return Tone::Warning;
    case ToastLevel::Error: return Tone::Danger;
    case ToastLevel::Info: break;
  }
  return Tone::Neutral;
}

}  // namespace

std::uint64_t show_toast(ui_kit::Host& host, const EditorEffect& e) {
  ui_kit::feedback::Toast t(tone_of(e.level), e.title);
  t.duration = e.duration;
  t.detail = e.detail;
  t.action = e.action;
  return ui_kit::feedback::push_toast(host, std::move(t));
}

EditorEffect undo_notice(std::string label) {
  return EditorEffect::toast(ToastLevel::Info, "Undid “" + std::move(label) + "”", std::nullopt, 2.0);
}
EditorEffect redo_notice(std::string label) {
  return EditorEffect::toast(ToastLevel::Info, "Redid “" + std::move(label) + "”", std::nullopt, 2.0);
}

EditorEffect slide_loupe_toast() {
  return EditorEffect::toast(ToastLevel::Info, "Blur, highlight and the loupe work on the recording",
                             "On a slide or a page, add a zoom (Z) or a callout to point something out.");
}

void bind_undo_toast(Editor& editor, ui_kit::Host& host, const EditorEffect& toast) {
  const std::uint64_t shown = show_toast(host, toast);
  if (!editor.project) return;
  if (const auto head = editor.project->journal.head_id()) editor.undo_toasts.emplace_back(shown, *head);
}

}  // namespace palvoro::session
