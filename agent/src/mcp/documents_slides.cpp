#include "agent/src/mcp/documents.h"

namespace palvoro::mcp {

const std::string_view kSlidesReference = R"doc(# Slides and reusable branding

Build slides with the **edit** tool directly: add_slide, update_slide, duplicate_slide, add_saved_slide and add_next_step. run_action add_slide only opens the person's slide picker, and what the editor previews while the person hovers a template is not committed content. A project without a recording starts with open_project "new": one empty title slide to build on.

## Discover, change, inspect

1. Read **get_timeline** (slides with their ids, templates, effective_logo and elements) and **list_library** slide_templates (the templates, the authoring contract, the saved library and the examples at the end of this page).
2. Put the changes in one edit batch with `expected_revision` from that read, and run it once with `dry_run: true`: nothing changes, and `effects` says what the batch would touch (`effects.impact` counts the linked slides a branding change reaches).
3. Commit the same batch without dry_run. It is one undo step for the person.
4. Re-read get_timeline: ids of new slides, their effective logos and element ids.
5. Look at entrance and settled frames with **preview_frames** (a second or more into a slide shows it settled).
6. Run **check**, and **export** only when the person asked for it.

## Choose a template for its content

- title: a title and an optional body line.
- points: up to five points that come in one by one (with narration on the slide, as they are said).
- big_number: one figure that counts up, with a label.
- image: one picture, with fit fill or fit.
- text_image: words beside a picture.
- end_card: the closing card, with where to try it.
- before_after: two pictures side by side (stacked in square and portrait videos).
- page: a page of a deck (add_deck makes one per PDF page or picture).

Place a slide with `at` (a moment) or `before_clip`. A moment within 150 ms of a join snaps to that join. `seconds` sets a slide's length by hand and `fixed_length: false` lets it follow its words again.

## Named starting points

Four starting points fill a template with a purpose: Chapter (a section title between parts), Result (the outcome first, before the steps), Recap (the points to remember) and Closing invite (the end card's call to try it). list_library slide_templates lists them with the fields each fills.

## Numbered steps

A slide with `step` starts a numbered sequence. add_next_step with the id of a numbered slide continues it right after that slide with the next number. Moving slides renumbers only their own sequence; duplicate_slide continues the same sequence, and a saved template or a pasted slide starts a sequence of its own. get_timeline shows step.sequence and step.number.

## Compare two pictures

before_after has two pictures of its own: `image` and `fit` for Before, `after_image` and `after_fit` for After; null removes one. slide_picture_frame with `side` before (the default) or after fills one side from the recording. get_timeline reports both pictures with their fit and whether they can be read, and check names a missing side.

## Keep branding linked

**slide_defaults** holds the project's branding: the theme, the logo and whether deck pages take it (`include_pages`). Omitted fields stay, null clears. Each slide's logo has a mode:

- inherit: follows slide_defaults (the normal case, and what new slides use);
- project: the project logo, placed by the slide;
- custom: a logo of its own;
- off: no logo.

Changing slide_defaults updates every linked slide; custom, off and page choices stay unless you include them explicitly. **logo_overrides** changes only how a linked logo sits on one slide: `size` from 0.5 to 2, `position` auto, topLeft, topRight, bottomLeft or bottomRight, `motion` still, fade, rise or gentleScale. Omitted fields keep what they were, null resets one field, and logo_overrides null resets them all. `replace_overrides: true` in slide_defaults clears the local overrides of the slides it reaches; the dry run's effects.impact fields say how many slides keep or lose overrides before you commit. get_timeline returns each slide's source, overrides and effective_logo.

## Move pieces by hand

`moved` shifts pieces of a slide from where the layout puts them: {"logo": [x, y], "title": [x, y], "body": [x, y], "bar": [x, y], "picture": [x, y], "points": [x, y]}, each as fractions from −1 to 1 of the slide. null on a piece puts it back; `moved: null` puts them all back. Prefer align and logo_overrides.position before moving pieces.

## Use a recording frame as a picture

slide_picture_frame {id, at, side} freezes the recording's frame at `at` (a moment of the timeline read before the batch) into an existing image, text_image or before_after slide. The source's crop, orientation and privacy masks are kept; the frame, camera, captions and decorative overlays are left out. The picture is saved with the project as a PNG of at most 4096 pixels on its long side, and every other field of the slide stays. Generated slides cannot be a source. When the project changes while the picture is made, the operation answers project_changed: re-read get_timeline and try again.

## Save and reuse a slide template

**manage_slide_templates** saves a slide as a reusable template (`action` save with the slide's id and a name), renames it or deletes it; these changes belong to the library, not to the project's undo. `keep_text`, `keep_pictures` and `keep_custom_logo` choose what the template keeps. Names have 1–80 characters; a name already taken is saved as "Name (2)", "Name (3)" and so on. Pictures are copied into the library, each at most 64 MB. add_saved_slide {template_id, at, template_revision, ...content} inserts a saved template with its own copies of its assets; the ids, revisions, editable_fields and policies are in saved_library.templates of list_library slide_templates. Saved templates follow the destination project's branding unless they kept a custom logo.

## Add and arrange elements

Elements sit on a slide's canvas: text, picture, logo (the linked project logo), shape, line, arrow, note and icon (Phosphor icons by name); a slide can start blank. add_element {slide, kind, text, path, place, rect, look, comes_in} adds one: `place` names a spot of the layout, `rect` gives [x, y, w, h] in fractions of the slide, `look` styles it, and `comes_in` gives its motion and what triggers it (with the slide, after the previous element, or on a click). update_element {slide, id, set} patches one, remove_element {slide, ids} removes them, and arrange_elements {slide, ids, action} brings forward, sends back, aligns or distributes them. slide_defaults.on_every_slide holds shared elements that every slide shows. list_library slide_elements lists every kind with its schema and the icons.

### Feature slide with three icons and labels

A blank slide with a title and three icons in a row, each with its label, coming in one after the other; see the examples below for the exact arguments.

### Screenshot with an arrow and a Note

A picture slide of a screenshot, an arrow pointing at the new button and a Note explaining it, both coming in after the picture has settled.

## Examples

Each example below is a tested tool call: the tool and its arguments.)doc";

}  // namespace palvoro::mcp
