#pragma once
// The captions part of the Words tab: the header with its switch and
// "More…", four look tiles, the colour swatches, the size and a note; and
// the caption style page behind "More…".

#include <optional>

#include "compositor/src/style/captions.h"
#include "editor/src/sidebar/blocks.h"

namespace palvoro::captions_tab {

struct CaptionLook {
  std::string_view name;
  std::string_view description;
};
std::span<const CaptionLook, 4> look_table();
// The look's keys written over `captions`.
void apply_look(CaptionStyle& captions, std::size_t look);
// The first look the captions match, none when they match no look.
std::optional<std::size_t> current_look(const CaptionStyle& captions);

// Draws the section; true when "More…" asks for the caption style page.
bool looks(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);
// The caption style page's sections.
void style_sections(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::captions_tab
