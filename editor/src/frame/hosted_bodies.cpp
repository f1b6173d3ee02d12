/*
 * Connects the panels that show one another's content by filling a table of callbacks,
 * `HostedBodies`. `hosted_bodies` builds a full table, and `host_bodies` copies into the editor's
 * table only what is still empty there.
 */
#include "editor/src/frame/hosted_bodies.h"

#include "editor/src/narration/narration_pane.h"
#include "editor/src/session/editor.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/slides/canvas.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/slides/slide_defaults.h"
#include "editor/src/slides/typing.h"
#include "editor/src/takes/parts_panel.h"
#include "editor/src/words/word_editor.h"

namespace palvoro::frame {

HostedBodies hosted_bodies() {
  HostedBodies h;
  h.parts = takes::parts_tab;
  // The lambdas reorder the arguments to fit the table's signature; the words one also looks up
  // its panel at each call, so no panel is held between frames.
  h.narrator = [](Editor& editor, ui_kit::Ui& ui, ui_kit::Rect r) { narration_ui::pane(ui, r, editor); };
  h.words = [](Editor& editor, ui_kit::Ui& ui, ui_kit::Rect r) {
    transcript_ui::words(transcript_ui::panel_of(editor), ui, r, editor);
  };
  h.slide_defaults = slide_defaults::sheet;
  h.slide_preview = add_slide::show;
  h.slide_card = cards_ui::slide_card;
  h.settle_slide_typing = cards_ui::settle_typing;
  h.slide_canvas = slide_elements::canvas_on_stage;
  h.slide_typing_left_behind = slide_elements::commit_left_behind;
  return h;
}

void host_bodies(Editor& e) {
  HostedBodies& h = e.hosted;
  // With all nine set, no second table is built. A new body has to be added to this test, to the
  // list below and to `hosted_bodies`; left out of the test, it stays empty whenever the other
  // nine are set.
  if (h.parts && h.narrator && h.words && h.slide_defaults && h.slide_preview && h.slide_card &&
      h.settle_slide_typing && h.slide_canvas && h.slide_typing_left_behind)
    return;
  HostedBodies all = hosted_bodies();
  // A body set beforehand is kept, so a caller can put in its own before this runs.
  if (!h.parts) h.parts = std::move(all.parts);
  if (!h.narrator) h.narrator = std::move(all.narrator);
  if (!h.words) h.words = std::move(all.words);
  if (!h.slide_defaults) h.slide_defaults = std::move(all.slide_defaults);
  if (!h.slide_preview) h.slide_preview = std::move(all.slide_preview);
  if (!h.slide_card) h.slide_card = std::move(all.slide_card);
  if (!h.settle_slide_typing) h.settle_slide_typing = std::move(all.settle_slide_typing);
  if (!h.slide_canvas) h.slide_canvas = std::move(all.slide_canvas);
  if (!h.slide_typing_left_behind) h.slide_typing_left_behind = std::move(all.slide_typing_left_behind);
}

}  // namespace palvoro::frame
