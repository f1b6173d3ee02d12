/*
 * Draws the clean-up choices as rows, each built by one shared helper from a switch, a count and a
 * hint. The switches write straight into the caller's choices, while the counts come from a plan
 * the caller has already made, so flipping one changes no count here. Nothing is kept between
 * calls.
 */
#include "editor/src/words/cleanup_list.h"

#include <fmt/format.h>

#include "project/src/transcript/fillers.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::transcript_ui {
namespace {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

// One kind: its switch and title, its count on the right, the hint below.
// A kind found nowhere cannot be switched; one still being listened for
// counts 0 and can be switched, since what is heard may yet be kept or cut.
void row(Ui& ui, bool& on, std::string_view title, std::string_view hint, bool ready, std::size_t count, float width) {
  const auto p = ui_kit::theme(ui);
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& col) {
    const Rect top = col.allocate({width, 24});
    Ui box = col.child(top, Ui::Flow::LeftToRight, Ui::Align::Center);
    // Disabling leaves `on` as it was: a kind with a count of 0 may still be switched on, which
    // adds nothing to the caller's total.
    box.set_enabled(!ready || count > 0);
    (void)ui_kit::checkbox(box, ui_kit::Checkbox{std::string(title), &on});
    const std::string n = std::to_string(ready ? count : 0);
    const FontChoice number{FontFamily::Medium, 12};
    const auto size = col.measure_text(n, number);
    // Right-aligned by its measured width, so counts of one and three digits end at the same edge.
    col.text({top.max.x - size.x, top.center().y - size.y / 2}, n, number, p.text_secondary);
    const FontChoice small{FontFamily::Proportional, 11};
    const Rect below = col.allocate({width, col.measure_text(hint, small).y});
    col.text({below.min.x + 26, below.min.y}, hint, small, p.text_muted);
  });
}

}  // namespace

std::string ambiguous_filler(const FillerProfile& fillers) {
  return fillers.extra.empty() ? std::string("like") : fillers.extra;
}

// `choices` and `plan` must be set, since both are dereferenced unchecked; `filler_language` may
// be null.
void cleanup_list(Ui& ui, const CleanupListInput& in, float width) {
  const auto p = ui_kit::theme(ui);
  ui.set_spacing({ui.spacing().x, 4});
  CleanupChoices& c = *in.choices;
  const CleanupPlan& plan = *in.plan;

  row(ui, c.fillers, "Filler words", "Um, uh, erm and the like", true, plan.fillers.size(), width);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& sub) {
    sub.allocate({26, 0});
    // No language and a language without an ambiguous word both end up as “like”.
    const std::string extra = in.filler_language ? ambiguous_filler(*in.filler_language) : std::string("like");
    (void)ui_kit::checkbox(sub, ui_kit::Checkbox{"Count \u201c" + extra + "\u201d as a filler", in.count_extra});
  });
  ui.allocate({0, 4});
  row(ui, c.repeated_lines, "Lines said twice",
      in.has_notes ? "Keeps the take closest to your notes" : "Keeps the last take of each", true,
      plan.repeated_lines.size(), width);
  row(ui, c.false_starts, "False starts", "Words you began, stopped and said again", true, plan.false_starts.size(),
      width);
  if (in.heard) {
    // Coughs come in two lists that show as one number: 2 in `noise_gaps` and 3 in `noises` read
    // as 5. The sheet's own total adds the same two.
    row(ui, c.noises, "Coughs and throat clears", ui_kit::words::in_desktop_words("Heard between your words, right on this computer"),
        true, plan.noise_gaps.size() + plan.noises.size(), width);
  } else {
    row(ui, c.noises, "Coughs and throat clears", ui_kit::words::in_desktop_words("Listening for them on this computer…"),
        false, 0, width);
  }
  // The plan holds long pauses as a plain count, not as a list like the others.
  row(ui, c.long_pauses, "Long pauses", "A second or more, shortened to a breath", true, plan.long_pauses, width);
  if (!in.anything) {
    ui.allocate({0, 6});
    const auto layout = ui_kit::TextLayout::single("Nothing to clean up: this already sounds sure.",
                                                   {FontFamily::Proportional, 12}, p.text_secondary, width);
    const ui_kit::Galley g = ui.layout_text(layout);
    // Laid out first, because the height to reserve is known only once the text has been fitted to
    // `width`.
    const Rect r = ui.allocate({width, g.size.y});
    ui.galley(r.min, g);
  }
}

}  // namespace palvoro::transcript_ui
