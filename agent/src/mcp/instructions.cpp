#include "agent/src/mcp/methods.h"

namespace palvoro::mcp {

const std::string_view kInstructions =
    "Palvoro is a screen recorder and editor that makes polished product demos: automatic zooms on clicks, a "
    "smooth pointer in twelve styles with click effects, camera framing, clean sound, captions, callouts, slides, "
    "AI narration. These tools drive the Palvoro app on this computer; the person can watch every edit live in its editor "
    "and undo it.\n"
    "\n"
    "Workflow: status \u2192 record it (list_targets \u2192 record_start \u2192 look to see the screen, click, type, key, "
    "scroll, wait_until the result shows; or your own Playwright with cue before each click \u2192 record_stop; "
    "record_start with part adds the next part to the open project) or open_project \u2192 get_timeline \u2192 edit (one "
    "undo step per call; select then run_action for any Ctrl+K action) \u2192 speak (if narrated) \u2192 preview_frames to "
    "look \u2192 check \u2192 export. Times are seconds on the edited timeline; anchor to {\"click\": n} or {\"word\": n} so "
    "items move with later cuts. Callouts come in 16 looks (pill, tooltip, tag, bubble, glass, sticky, leader, "
    "banner, ring, spotlight, frame, beacon, circle, arrow, underline, marker) with sizes, colours, lines, a step "
    "number, a detail line and ways in: list_library callout_looks. For slides, first list_library slide_templates "
    "and read palvoro://reference/slides: discover supported capabilities, schemas and tested examples. Use edit "
    "add_slide directly, add_saved_slide with a template ID/revision from saved_library.templates, or add_next_step "
    "with a numbered slide ID from get_timeline; manage_slide_templates saves/renames/deletes reusable layouts. "
    "before_after supports image/fit and after_image/after_fit; slide_picture_frame chooses side before or after. "
    "Use slide_defaults for project branding, and logo_overrides for local placement that stays linked. Verify "
    "effective_logo in get_timeline, preview entrance and settled frames, then check and export when requested. "
    "Read palvoro://guide for what makes a good demo.";

}  // namespace palvoro::mcp
