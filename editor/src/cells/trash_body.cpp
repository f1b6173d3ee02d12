#include "editor/src/cells/trash_body.h"

#include <algorithm>
#include <fmt/format.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::cells {

using ui_kit::Ui;

std::optional<std::string> trash_choice_label(const std::vector<home::TrashEntry>& analysis,
                                              std::size_t pending_count) {
  if (std::none_of(analysis.begin(), analysis.end(), [](const home::TrashEntry& e) { return e.candidate(); }))
    return std::nullopt;
  return ui_kit::words::in_desktop_words_owned(pending_count == 1 ? "Also move its recording to the Trash"
                                                             : "Also move their recordings to the Trash");
}

void trash_body(Ui& body, const TrashBody& b) {
  const ui_kit::Palette pal = ui_kit::theme(body);
  const float w = std::max(1.0f, body.max_rect().width());
  if (b.choice_label && b.choice) {
    ui_kit::Checkbox c;
    c.label = *b.choice_label;
    c.checked = b.choice;
    (void)ui_kit::checkbox(body, c);
  }
  auto line = [&](const std::string& text, ui_kit::Color colour) {
    const ui_kit::Galley g =
        body.layout_text(ui_kit::TextLayout::single(text, {ui_kit::FontFamily::Proportional, 13}, colour, w));
    const ui_kit::Rect r = body.allocate(g.size);
    body.galley(r.min, g);
    body.access({body.id(text), ui_kit::Role::Label, text, {}, false, false, false, false, r});
  };
  for (const home::TrashNote& n : b.notes) line(n.text, n.loses_footage ? pal.warning : pal.text_secondary);
  if (b.busy == 1) line("One is open in the editor and stays.", pal.warning);
  else if (b.busy > 1) line(fmt::format("{} are open in the editor and stay.", b.busy), pal.warning);
}

}  // namespace palvoro::cells
