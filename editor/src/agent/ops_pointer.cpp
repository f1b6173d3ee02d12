// The pointer operation and its words.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/unicode.h"
#include "compositor/src/style/gallery.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace pointer_words {

Refd<CursorTheme> read_pointer_style(std::string_view word) {
  const std::string normal = catalog::camel_case_word(word);
  std::string lower = unicode::to_lower(normal);
  if (lower == "black" || lower == "classicblack") lower = "classic";
  if (lower == "white" || lower == "classicwhite") lower = "light";
  // The names the Pointer panel shows, in the gallery's order.
  for (const CursorTheme theme : cursor_gallery::all()) {
    if (unicode::to_lower(cursor_gallery::display_name(theme)) == lower) return theme;
  }
  if (auto theme = json::from_value<CursorTheme>(json::Value(normal))) return *theme;
  return words::not_one_of("pointer style", word,
                           "signature, classic, line, print, halo, spotlight, loupe, laser, play, comet, sketch, pixel");
}

Refd<std::optional<ClickStyle>> read_click_effect(std::string_view word) {
  const std::string normal = catalog::camel_case_word(word);
  if (normal == "off" || normal == "none") return std::optional<ClickStyle>{};
  if (auto style = json::from_value<ClickStyle>(json::Value(normal))) return std::optional<ClickStyle>(*style);
  return words::not_one_of("click effect", word, "none, ring, circle, ripple, burst, focus, label, mark");
}

}  // namespace pointer_words

OpResult ops::pointer(EditBatch& b, EditorState& s, const Op::Pointer& op) {
  if (op.clip) {
    if (op.click || op.size) {
      return std::string(
          "a clip has its own pointer style and can hide the pointer; click and size are the whole video's (leave clip "
          "out)");
    }
    auto index = clip_index_now(b.read.clip_ids, s, *op.clip);
    if (auto* why = std::get_if<std::string>(&index)) return std::move(*why);
    const std::array<std::size_t, 1> clips = {std::get<std::size_t>(index)};
    if (op.style) {
      if (catalog::camel_case_word(*op.style) == "project") {
        edits::set_clip_cursor_style(s, clips, std::nullopt);
      } else {
        auto theme = pointer_words::read_pointer_style(*op.style);
        if (auto* why = std::get_if<std::string>(&theme)) return std::move(*why);
        edits::set_clip_cursor_style(s, clips, slice_cursor_style(std::get<CursorTheme>(theme)));
      }
    }
    if (op.visible) edits::set_clip_cursor(s, clips, *op.visible ? 0 : 1, 2);
    return std::nullopt;
  }
  edits::PointerPatch patch;
  if (op.style) {
    auto theme = pointer_words::read_pointer_style(*op.style);
    if (auto* why = std::get_if<std::string>(&theme)) return std::move(*why);
    patch.look = std::get<CursorTheme>(theme);
  }
  if (op.click) {
    auto click = pointer_words::read_click_effect(*op.click);
    if (auto* why = std::get_if<std::string>(&click)) return std::move(*why);
    patch.click = edits::ClickChoice{std::get<std::optional<ClickStyle>>(click)};
  }
  patch.size = op.size;
  patch.visible = op.visible;
  edits::set_pointer(s, "Pointer", patch);
  return std::nullopt;
}

}  // namespace palvoro::agents
