#include "agent/src/mcp/documents.h"

namespace palvoro::mcp {

const std::string_view kEditExamples = R"doc(## Examples

A first pass on a raw recording: keep the part worth showing, cut filler words, speed up the wait between two clicks, open on a title slide, label two clicks and end on an end card. Every time below means the moment read before the call.

```json
{"ops": [
  {"op": "keep", "from": 2.4, "to": 58.0},
  {"op": "cut_words", "from_word": 12, "to_word": 15},
  {"op": "speed", "from": {"click": 3}, "to": {"click": 4}, "speed": 3},
  {"op": "add_slide", "at": "start", "template": "title", "title": "Invite your team"},
  {"op": "add_callout", "from": {"click": 1}, "click": 1, "text": "Open *Settings*"},
  {"op": "add_callout", "from": {"click": 2}, "click": 2, "text": "Invite by email"},
  {"op": "add_slide", "at": "end", "template": "end_card", "title": "Try it today"}
]}
```

Styled callouts: numbered tooltips with a detail line that type themselves in, a marker circle around a target, and a sticky note of its own size and colour pinned to a point.

```json
{"ops": [
  {"op": "add_callout", "from": {"click": 1}, "click": 1, "look": "tooltip", "number": true, "text": "Pick a plan", "detail": "Monthly or yearly", "motion": "type"},
  {"op": "add_callout", "from": {"click": 2}, "click": 2, "look": "tooltip", "number": true, "text": "Confirm", "motion": "type"},
  {"op": "add_callout", "from": 14.0, "to": 17.5, "look": "circle", "target": [0.62, 0.30, 0.18, 0.08]},
  {"op": "add_callout", "from": 20.0, "to": 24.0, "look": "sticky", "text": "Saved automatically", "size": "L", "color": "apricot", "pinned": [0.78, 0.22]}
]}
```

One style for every callout, kept for later projects under a name, then used by that name:

```json
{"ops": [
  {"op": "style_callouts", "look": "glass", "size": "M", "color": "midnight", "line": "curved", "motion": "rise"},
  {"op": "save_callout_style", "id": 7, "name": "Launch glass"}
]}
```

```json
{"ops": [{"op": "update_callout", "id": 9, "style": "Launch glass"}]}
```

Narration lines anchored to a slide and to clicks; then call speak, and make room where a line runs longer than its moment:

```json
{"ops": [
  {"op": "add_narration", "at": {"slide": 1, "offset": 0.5}, "text": "Inviting your team takes ten seconds."},
  {"op": "add_narration", "at": {"click": 1}, "text": "Open settings."},
  {"op": "add_narration", "at": {"click": 2}, "text": "Type their email and send."}
]}
```

```json
{"ops": [{"op": "make_room_for_narration"}]}
```

The camera in a corner, side by side for one stretch:

```json
{"ops": [
  {"op": "camera_layout", "layout": "corner"},
  {"op": "camera_layout", "layout": "side_by_side", "from": 30.0, "to": 42.0}
]}
```

How the person on camera looks, by the Camera panel's names (read get_look first; only the fields you give change):

```json
{"ops": [{"op": "camera_look", "look": "studio", "key_light": 40, "key_side": "left", "background": "blur"}]}
```

Any item by kind and id, as get_items lists them:

```json
{"ops": [
  {"op": "update", "kind": "zoom", "id": 4, "set": {"level": 2}},
  {"op": "delete", "kind": "marker", "id": 2}
]}
```

Blur a password field while it is on screen:

```json
{"ops": [{"op": "add_mask", "from": 8.0, "to": 12.5, "kind": "blur", "rect": [0.41, 0.52, 0.22, 0.05]}]}
```)doc";

}  // namespace palvoro::mcp
