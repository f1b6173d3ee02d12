// The look operation: a merge patch over the whole look as get_look shows it.

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/json/record.h"
#include "editor/src/agent/batch.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace look_patch {

std::vector<std::string> unknown_keys(const json::Value& patch, const json::Value& look) {
  std::vector<std::string> out;
  struct Walk {
    std::vector<std::string>& out;
    void operator()(const json::Value& p, const json::Value& l, const std::string& parent) const {
      for (auto it = p.begin(); it != p.end(); ++it) {
        if (it->is_null()) continue;
        const std::string path = parent.empty() ? it.key() : parent + "." + it.key();
        const auto found = l.is_object() ? l.find(it.key()) : l.end();
        if (!l.is_object() || found == l.end()) {
          out.push_back(path);
          continue;
        }
        if (it->is_object() && found->is_object()) (*this)(*it, *found, path);
      }
    }
  };
  if (patch.is_object()) Walk{out}(patch, look, "");
  return out;
}

}  // namespace look_patch

namespace {

bool patch_has(const json::Value& patch, std::string_view pointer) {
  return patch.contains(json::Value::json_pointer(std::string(pointer)));
}

// The click style a pointer theme comes with.
ClickStyle theme_click_style(CursorTheme theme, bool halo) {
  if (halo) return ClickStyle::Burst;
  switch (theme) {
    case CursorTheme::Classic:
    case CursorTheme::Light:
    case CursorTheme::Soft:
    case CursorTheme::Glass:
    case CursorTheme::Sketch: return ClickStyle::Circle;
    case CursorTheme::Print: return ClickStyle::Burst;
    default: return ClickStyle::Ring;
  }
}

}  // namespace

OpResult ops::look(EditBatch& b, EditorState& s, const Op::Look& op) {
  const json::Value& patch = op.patch;
  if (!patch.is_object()) return std::string("look's patch must be a JSON object (a merge patch over get_look)");
  json::Value patched = json::to_value(s.style);
  catalog::merge_patch(patched, patch);
  auto read = json::from_value<Style>(patched);
  if (!read) return fmt::format("the look patch doesn't fit the look: {}", read.error().to_string());
  Style next = std::move(*read);
  if (next.slide_branding.logo) next.slide_branding.logo = Logo::normalized(*next.slide_branding.logo);
  if (patch_has(patch, "/slideBranding/logo/path") && next.slide_branding.logo) {
    std::filesystem::path path = next.slide_branding.logo->path;
    if (path.is_relative() && s.folder) path = *s.folder / path;
    if (!edits::reads_as_picture(path)) return fmt::format("logo: {} isn't a picture Palvoro can read", path.string());
    next.slide_branding.logo->path = path;
  }
  if (patch_has(patch, "/cursor/theme") && next.cursor.theme != s.style.cursor.theme) {
    const auto word = patch.at("cursor").at("theme");
    const bool halo = word.is_string() && catalog::camel_case_word(word.get<std::string>()) == "halo";
    if (!patch_has(patch, "/cursor/colors")) next.cursor.colors.reset();
    if (!patch_has(patch, "/cursor/vectorCursors")) next.cursor.vector_cursors = VectorCursors::Always;
    if (!patch_has(patch, "/cursor/clickStyle")) next.cursor.click_style = theme_click_style(next.cursor.theme, halo);
  }
  if (patch_has(patch, "/cursor/clickStyle") && !patch_has(patch, "/cursor/clickEffect")) next.cursor.click_effect = true;
  const auto unknown = look_patch::unknown_keys(patch, json::to_value(next));
  if (!unknown.empty()) {
    report::add_note(b, fmt::format("The look has no {} (see get_look); left out.", fmt::join(unknown, ", ")));
  }
  s.set_style(std::move(next), "Look");
  return std::nullopt;
}

}  // namespace palvoro::agents
