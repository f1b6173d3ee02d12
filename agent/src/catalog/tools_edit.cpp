// Working on the open project: saving, reading, editing, the editor's own
// actions, the libraries, narration, transcription, checking, exporting and
// background jobs.

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_build.h"
#include "agent/src/catalog/slide_authoring.h"
#include "agent/src/catalog/tool_schemas.h"

namespace palvoro::catalog {

using namespace build;

// Shared by get_items and set_items, so a list that can be read by name can be written back under
// the same name. The fifteen names stand twice, in the enum and in the description; a new kind has
// to go into both, or agents are told of a name the schema refuses, or never told of one it
// accepts.
V list_kind_schema() {
  return str().enums({"clips", "zooms", "slides", "holds", "callouts", "narration", "camera_layouts", "camera_takes", "masks",
                      "lenses", "markers", "voiceovers", "volume_lines", "audio_tracks", "takes"})
      .desc(
          "Which list: clips, zooms, slides, holds, callouts, narration, camera_layouts, camera_takes, masks, lenses, markers, voiceovers, volume_lines, audio_tracks, takes.");
}

// Lives in the catalog namespace rather than in tool, where a builder of the same name forwards to
// it. Change the fields here and the export tool's arguments follow.
V export_schema() {
  // No field is required, and none is tied to a format: a png request that also carries fps still
  // matches the schema. Which fields matter for which format is told only in the descriptions.
  // Height is a range, not an enum, because the usual sizes differ by format; 700 matches and is
  // left to the snapping the text describes. The end of the range is exclusive: for a slide that
  // starts at 10 s and lasts 2 s, its bare anchor as the end stops at 10 and leaves it out, while
  // an offset of 2 stops at 12.
  return object_schema(Props{
      {"format", str().enums({"mp4", "gif", "m4a", "png", "srt", "launch_pack"})},
      {"path",
       str("Absolute output file, or a folder to export into (end it in / to make a new one; missing folders above a file are made). For launch_pack: the pack's folder.")},
      {"replace", boolean("Replace the file at path if there is one (default false: a fresh name next to it).")},
      {"height",
       integer().min(240).max(2160).desc(
           "Shorter side in pixels: mp4 720, 1080 or 2160; gif 480, 720 or 1080; png up to 2160 (snapped to the nearest).")},
      {"fps", integer().min(10).max(60)},
      {"codec", str().enums({"h264", "hevc", "both"})},
      {"quality", str().enums({"studio", "social", "web", "web_low"})},
      {"from", time_anchor_schema("Start of the range")},
      {"to",
       time_anchor_schema(
           R"~(End of the range, exclusive. A slide anchor is its START: to include that slide, use its duration as offset, e.g. {"slide": id, "offset": 2} for a 2-second slide, or its end from get_timeline)~")},
      {"at", time_anchor_schema("The frame, for png")},
      {"audio", boolean()},
      {"loop", boolean("gif: play forever (default true).")},
      {"outputs",
       array_of(str().enums({"full", "short", "vertical", "gif", "thumbnail", "chapters", "captions"}))
           .desc("launch_pack: which files (default all).")},
      {"wait", job_wait_schema()},
  });
}

namespace tool {

// constexpr at namespace scope would normally give this view internal linkage. It is visible to
// the catalog table only because tool_schemas.h, included above, has already declared the same
// name extern in this namespace; a description that is missing there cannot be referred to from
// another .cpp file. The view points into a string literal, which lives as long as the program,
// and is set at compile time, so static initialisation order does not matter.
constexpr std::string_view save_project_description =
    R"~(Save the open project now (Palvoro also saves on its own). A new recording has no project file until it's saved once: give path (where the .palvoro goes, absolute; never over an existing one). With path, it saves a copy there that the editor works on from then (Save As).)~";

// Path is optional because whether it is needed depends on the project, which a schema cannot see.
// An empty argument object asks for a plain save; the description tells agents when a path has to
// come with it.
V save_project_schema() {
  return object_schema(
      Props{{"path", str("Absolute path of the new project, e.g. /home/me/Videos/Feature demo (.palvoro is added).")}});
}

// The raw string form with the ~ delimiter is used for the tool descriptions so that quotes,
// backslashes and brackets can stand unescaped; only the sequence of closing bracket, tilde and
// quote would end the text early.
constexpr std::string_view rename_project_description =
    R"~(Rename the open project (its .palvoro folder on disk follows). Save it first if it has no project file.)~";

// The second argument of object_schema lists the fields that must be present, so a call without a
// name does not match. Builders that leave the argument out accept an empty object.
V rename_project_schema() { return object_schema(Props{{"name", str()}}, {"name"}); }

// Agents are told to take ids and click numbers from this tool and hand them to edit, so the
// numbering promised here has to stay the one that edit's operations and time anchors use. Times
// are playback seconds, unlike those of get_items.
constexpr std::string_view get_timeline_description =
    R"~(The open project at a glance, in playback seconds: length, clips (with speed, which take and the move each comes in with), parts (runs of clips from one take: what record_start's part and the part operations number), takes not in the video, every click (time, point, the button or menu it hit), zooms, slides and holds, callouts, narration lines (spoken or not, how long), camera layouts and takes, masks, lenses, markers, the transcript as paragraphs, audio tracks and the look's main settings (with the pointer's style and click, the camera's look, shape and what differs from its look, and the transitions' look), plus problems worth fixing. Read this before editing; ids and click numbers here are what edit takes.)~";

// The word list is opt-in, and the transcript comes as paragraphs without it. The nested quotes
// around "word" are why this field's description is a raw string while its neighbours are ordinary
// ones.
V get_timeline_schema() {
  return object_schema(Props{
      {"include_words",
       boolean(R"~(Also list every transcript word with its index (for cut_words and {"word": n}). Default false.)~")}});
}

// The word index is shared by several tools: this one, get_timeline with include_words, cut_words
// and the other word operations, select's words, and the word time anchor. Counting differently in
// one of them would make agents cut or select the wrong words.
constexpr std::string_view get_transcript_description =
    R"~(What was said, word by word: index, text, playback start and end, and whether it is cut or hidden from captions. Indexes are what cut_words and {"word": n} take. Empty until the project is transcribed (see transcribe).)~";

// The limits are bare numbers in playback seconds, not time anchors as in edit, seek and export:
// 12.5 matches, {"word": 3} does not. Each limit can be given alone, and neither is bounded here,
// nor is their order checked.
V get_transcript_schema() {
  return object_schema(Props{
      {"from", number().desc("Playback seconds to start at.")},
      {"to", number().desc("Playback seconds to stop at.")},
      {"include_cut", boolean("Include words already cut out of the video (default false).")},
  });
}

// Mind the two clocks. Items come in source milliseconds, while edit's friendly operations and
// get_timeline speak in seconds of the edited timeline. In a clip that starts at source 0 and
// plays at speed 2, playback second 3 is source millisecond 6000, so a time copied from one tool
// to the other needs converting, not just a factor of 1000.
constexpr std::string_view get_items_description =
    R"~(Any list in the project exactly as Palvoro stores it (times in source milliseconds), each item with its id and every field. Use with edit's update/delete or set_items to reach settings the friendly operations don't cover.)~";

// Kind is required, so one call reads one list. The same value then goes to set_items, or to
// edit's update and delete.
V get_items_schema() { return object_schema(Props{{"kind", list_kind_schema()}}, {"kind"}); }

// Declared as text only in tool_schemas.h, since the tool takes no arguments. The result is meant
// to be changed through a JSON merge patch, where an omitted field stays, null removes a field,
// and an array is replaced as a whole: to change one element of an array, the patch has to carry
// all of them.
constexpr std::string_view get_look_description =
    R"~(The project's whole look as JSON: background, padding, corners, shadow, aspect and size, crop, camera style, pointer (cursor), zoom feel, captions, callout and slide look, music, motion. Change it with edit {"op":"look","patch":{...}} (a JSON merge patch); edit's pointer operation sets the pointer's style and click by name, and camera_look how the person on camera looks.)~";

// 26 lines; the second is empty and the last has no line feed after it.
constexpr std::string_view edit_description =
    R"~(Change the open project: a list of operations checked first, then applied as ONE undo step (the person sees it live in the editor and can undo it with Ctrl+Z). Times are seconds on the edited timeline as get_timeline showed it, or anchors that move with the edit: {"click": n}, {"word": n}, {"marker": id}, {"slide": id}, "start", "end", "playhead". Every time in one call means the moment you read, even after an earlier operation in the same list cut or added something ("start" and "end" are the edges of the video as it is then). A word as an end means the end of that word. Returns the ids of new items, notes, and the new length. Re-read get_timeline before the next call: times have moved. Supply expected_revision from that read to refuse stale edits and avoid duplicating an insertion on a retry. A stale_revision error changes nothing; read the current timeline before replanning.)~" "\n"
    R"~()~" "\n"
    R"~(Operations ("op" plus fields; [] optional):)~" "\n"
    R"~(cut {from,to} · keep {from,to} · cut_words {from_word,to_word} · split {at} · speed {from,to,speed 0.25-16; past 2× the sound plays at 20%} · delete_clip {clip} · move_clip {clip,to} · transition {clip,[transition: cut|dissolve|float|push|zoom or {move,seconds}; null = the look's]} · transitions {[look smart|gentle|lively|cuts],[seconds 0.15-2: how long every transition takes, both ends too],[reset true: clips' own transitions go]} (every join and both ends at once))~" "\n"
    R"~(parts (as get_timeline lists them): move_part {part,to} · remove_part {part} · add_take {take: a name from unused_takes} · add_video {path (an .mp4, .mov or .m4v),[part "next"|"end"|{"after_part": n}|{"replace_part": n}|{"after_clip": n}|{"replace_clip": n}]} (the video comes into the project as a new part named after its file, in its own shape, its sound on the microphone track: by default where Record next part would put it; the edit waits while it converts, about as long as the video for a long one))~" "\n"
    R"~(words: restore_words {from_word,to_word} · correct_words {from_word,to_word,text} (fix what the transcript and captions say) · caption_words {from_word,to_word,[hidden true]} · paragraph {word,[start true]} · clean_up_speech {[fillers],[repeats],[false_starts],[noises],[pauses]} (each on unless false))~" "\n"
    R"~(hold {at,seconds} · hold_length {id,seconds} · make_room_for_narration)~" "\n"
    R"~(add_zoom {from,to,[level 1-5],[target [x,y] 0..1],[follow_pointer],[instant]} · update_zoom {id,[from],[to],[level],[target],[follow_pointer],[instant],[disabled]} (a zoom that starts on a slide or a deck's page zooms into it and stays on it: target is the spot of the slide, 0..1, the middle without one; it never follows a pointer) · restore_auto_zooms (zooms on slides stay) · remove_all_zooms · tidy_up (camera flips under 1.5 s and zooms under 0.8 s go))~" "\n"
    R"~(add_slide {[at]|[before_clip],[template title|points|big_number|image|text_image|end_card|page],[title],[body],[points],[image path],[theme paper|stage|apricot|minimal|midnight|bold],[seconds],[fixed_length],[build],[camera],[words_in together|by_line|by_word],[align left|centre],[fit fill|fit],[background theme|video],[moved {piece: [x,y] or null} or null]} · update_slide {id,...same} · duplicate_slide {id} (a slide's words come in as it arrives, in the look's motion feel: by line unless words_in says otherwise, a big number counts up, a picture settles; render frames a second or more into a slide to see it all in. background video: the recording beside the slide, softened, behind its words. seconds sets its length by hand; fixed_length false lets it follow its words again. A slide follows a voice: it plays as long as the narration lines on it run (add_narration with at inside the slide), a take recorded over it keeps the length it was recorded at, and a Points slide's points come in as they're said in that narration or take; get_timeline shows length_follows and points_at) · add_deck {path (a PDF or a picture)|pictures [paths],[at],[seconds]} (a deck as a run of page slides, one per PDF page or picture, each in a frame of its own shape, no bars; then ask_for_camera with from and to over the pages has the person present it on camera, or ask_for_voiceover with from and to with just their voice: each page waits for them to press →, so it plays as long as they talked on it, and presenting pages again replaces what was said or filmed on them before))~" "\n"
    R"~(add_callout {from,[to],[text],[click n]|[target [x,y,w,h]]|[point [x,y]],[pinned [x,y]],[look],[detail],[number],[size],[color],[line],[line_end],[motion],[hold],[side],[style]} · update_callout {id,...same; pinned null puts a click's callout back beside it} · style_callouts {[ids],[style],[look],[size],[color],[line],[line_end],[motion],[number],[hold],[side]} (no ids: every callout, and the video's style for new ones) · save_callout_style {id,name} (keeps that callout's style for every project; then style: name) · add_click_callouts · number_steps · remove_all_callouts (callouts: look pill|tooltip|tag|bubble|glass|sticky|leader|banner (words) · ring|spotlight|frame|beacon (marks) · circle|arrow|underline|marker (drawn on like a marker pen); size S|M|L|XL or 0.5-2.5; color auto|ink|paper|apricot|glow|midnight|"#RRGGBB"; line none|nub|straight|curved|elbow (Pill, Tooltip, Glass, Sticky); line_end dot|arrow|none; motion pop|fade|rise|type|draw|cut; number true: its step number (1, 2, 3 in order); hold true: stays until the next callout; detail: a quieter second line; in text *word* shows in Vovozez and Ctrl+K as keys; target and point are 0..1 of the recording: what a mark rings, circles, underlines or points at without a click. Word looks need text, marks don't. list_library callout_looks lists every look with what it is good for, the options, the video's style and saved styles))~" "\n"
    R"~(add_narration {at,text,[voice_id],[model]} · update_narration {id,[text],[at]})~" "\n"
    R"~(camera_layout {layout hidden|corner|side_by_side|cutout|fullscreen,[from],[to]} (no range: the default for the whole video))~" "\n"
    R"~(camera_look {[look natural|studio|warm|crisp|soft|film|mono|original],[touch_up 0-100],[even_tone],[reduce_shine],[fix_lighting],[key_light 0-100],[key_side left|front|right],[background original|blur|dim],[dim 0-100],[colour warm|cool|film|cinema|vivid|matte|vintage|mono|noir|none],[strength 0-100],[exposure -2..2 stops],[shadows],[highlights],[contrast],[warmth],[tint],[saturation] (-100..100),[sharpen],[clean_up_noise],[glow],[vignette],[grain] (0-100),[shape rounded|circle|wide]} (how the person on camera looks, by the Camera panel's names: the look comes first and sets light, touch up and colour together, the other fields change parts of it. New recordings start natural: Fix my lighting on, nothing else. Touch up smooths the person's skin and changes their face: add it only when they ask. shape is the corner bubble's: rounded (a rounded square, what new recordings use), circle or wide))~" "\n"
    R"~(add_mask {from,to,[kind blur|pixelate|redact|highlight],[rect [x,y,w,h]]} · add_lens {from,to,[magnification],[radius]} · add_marker {at,[label]})~" "\n"
    R"~(volume {track microphone|system|device,[volume 0-2],[muted]} · track_preset {track,preset none|voice|noise_reduction|podcast|denoise} · music {[track: a library name from list_library music, a file path, or "none"],[volume 0-2, 1 = as loud as the voice],[ducking],[repeat],[muted]})~" "\n"
    R"~(pointer {[style],[click],[size 16-160],[visible],[clip n]} (style by its name in the Pointer panel, everyday: signature|classic|white|line|print, presenting: halo|spotlight|loupe|laser, playful: play|comet|sketch|pixel; each brings its own click effect and colours. click none|ring|circle|ripple|burst|focus|label|mark: focus outlines the control that was clicked and label names it ("CLICK Invite"), a ring and a plain "CLICK" where the recording doesn't know it; right-clicks draw dashed. With clip: only that clip's style ("project" for the project's again) and whether the pointer shows in it))~" "\n"
    R"~(slides: add_saved_slide {template_id,at,[template_revision],...content} inserts a saved layout with owned assets and optional content overrides. Discover saved_library.templates (IDs, revisions, editable_fields and policies) in list_library slide_templates. manage_slide_templates saves, renames and deletes library entries separately from project undo; saved templates follow destination branding by default.)~" "\n"
    R"~(slides: before_after has two independent content pictures: image/fit for Before, after_image/after_fit for After; null removes a picture. Its layout stacks in square/portrait. get_timeline reports both picture paths/fits/availability; check identifies missing sides.)~" "\n"
    R"~(slides: slide_picture_frame {id,at,side?} captures a recording/hold frame into an existing Image/Split/BeforeAfter slide. side is before (default primary picture) or after (BeforeAfter only). at uses the pre-batch timeline; source crop, orientation and privacy masks are retained. Frame, camera, captions and decorative overlays are excluded. Generated-slide positions are refused. The image becomes project-owned; all other slide fields stay. Rendering happens in the background; a project change during preparation refuses the entire batch.)~" "\n"
    R"~(steps: add_slide {template: text_image, step: true, ...} starts a numbered sequence. add_next_step {id, [title], [body], [image], ...} continues it after that slide. Reordering renumbers only its sequence; get_timeline returns step.sequence and step.number. Duplicate continues the same sequence; saved-template insertion and paste start independent sequences.)~" "\n"
    R"~(slide elements: add_element {slide,kind,text?,path?,place?,rect?,look?,comes_in?}, update_element {slide,id,set}, remove_element {slide,ids}, arrange_elements {slide,ids,action}. Kinds: text, picture, logo, shape, line, arrow, note, icon; blank is an empty canvas. Discover list_library slide_elements for all schemas and icons. Elements work on imported pages, use owned image assets, and share canvas undo. get_timeline reports their IDs, geometry and entrances. slide_defaults.on_every_slide sets shared elements.)~" "\n"
    R"~(slides: discover list_library slide_templates and palvoro://reference/slides for schemas and runnable examples. slide_defaults {[theme],[logo config or null],[include_pages],[replace_overrides false]} edits reusable project defaults; omitted fields stay, null clears. Linked slides update, custom/off/page choices stay unless explicitly included and replaced. dry_run returns effects.impact with changed slide IDs and preserved-choice counts; review before replacing overrides.)~" "\n"
    R"~(logos: add_slide/update_slide accepts logo {mode: inherit|project|off|custom, logo?: {path, position: auto|topLeft|topRight|bottomLeft|bottomRight, size: 0.5-2, motion: still|fade|rise|gentleScale}}. Custom logos need a PNG, JPEG, still WebP or static outlined SVG absolute path. Omitted logo: unchanged. Inherit skips imported pages unless enabled; project explicitly uses branding even on a page. Logos never replace content pictures. logo_overrides {position?,size?,motion?} changes presentation while keeping the source linked; omitted keeps existing fields, null on a field resets it, logo_overrides null resets all. A supplied logo source clears old overrides before applying logo_overrides. get_timeline returns source, overrides and effective_logo. theme null or project restores project theme inheritance. For automated insertion use edit add_slide; run_action add_slide only opens the human draft picker.)~" "\n"
    R"~(moving pieces: add_slide/update_slide moved {logo|title|body|bar|picture|points: [x, y] or null} places pieces by hand, as a person drags them on the preview: x, y is how far the piece sits from where the slide's kind puts it, as fractions of the slide's width and height (-1..1; [0.1, -0.05] is a tenth of the width right and a twentieth of the height up); pieces always stay on the slide. title is the headline (a big number's number), body the line under it (a caption, an End card's link), bar the accent bar (a big number's rule, a step's badge). null on a piece puts it back; moved null puts every piece back. Changing the template puts every piece back; a new logo position puts the logo back. Prefer logo_overrides position for the logo's corner and align for the words; move pieces only for a layout those don't give. get_timeline lists moved; check the settled frame with preview_frames.)~" "\n"
    R"~(look {patch} (JSON merge patch over get_look; reusable logo: slideBranding {logo: {path,position,size,motion} or null, includePages: bool}) · preset {name})~" "\n"
    R"~(update {kind,id,set} (JSON merge patch over the item from get_items: reaches every field) · delete {kind,id})~";

// Takes the shape of a single operation from slides::edit_item_schema, so this builder holds only
// the envelope around the list. An operation's fields are thus described twice, in that schema and
// in the prose of edit_description, and a change to one needs the other to follow.
V edit_schema() {
  // Only ops is required, and min_items(1) refuses an empty list, which would otherwise be an undo
  // step that does nothing. expected_revision starts at 0, so 0 is a real revision and must not be
  // read as absent. An agent that read revision 7 and sends 7 after the project has moved to 8
  // gets stale_revision and nothing changes; leaving the field out gives up that check. dry_run
  // and expected_revision can be sent together.
  return object_schema(
      Props{
          {"ops", array_of(slides::edit_item_schema()).min_items(1).desc("Operations, applied in order.")},
          {"expected_revision",
           integer().min(0).desc(
               "The revision returned by get_timeline. Reject the whole batch if anything changed since then. Use for reviewed scope and safe retries.")},
          {"label", str(R"~(The undo step's name (default "Agent edit").)~")},
          {"dry_run", boolean("Check the operations without changing anything.")},
      },
      {"ops"});
}

// The list sent is the whole new state, not a change to it. With items 1, 2 and 3 stored, sending
// back 1 and 3 removes 2, so agents have to start from a fresh get_items result.
constexpr std::string_view set_items_description =
    R"~(Replace a whole list (from get_items, edited) in one undo step. Items keep their ids; ones left out are removed. For holds and clips, prefer edit's operations.)~";

// Both fields are required: without items the call could be mistaken for one that clears the list.
V set_items_schema() {
  // The items are plain objects without a field list, because their shape differs from kind to
  // kind; the schema checks only that each is an object. There is no min_items, so an empty array
  // matches and, by the tool's description, means removing every item of that kind.
  return object_schema(Props{{"kind", list_kind_schema()}, {"items", array_of(object())}}, {"kind", "items"});
}

// The history is shared by the agent and the person, so a count of steps may reach back into the
// person's own work. A whole edit call counts as one step, however many operations it held.
constexpr std::string_view undo_description =
    R"~(Undo the last step(s), yours or the person's (one edit call is one step).)~";

// More than 50 steps are not refused: the tool takes 50. Zero steps would
// take nothing back, so 0 is refused rather than read as one.
V undo_schema() {
  // Adding a max(50) here would turn the larger numbers that are now cut down into refused calls.
  // As it stands, leaving steps out means 1, 60 matches and takes 50, and 0 does not match. Redo
  // uses this builder as well, so a new limit or wording reaches both tools.
  return object_schema(Props{
      {"steps", integer().min(1).desc("How many steps, 1 or more (default 1; at most 50 are taken, a larger number takes 50).")}});
}

// There is no builder next to this text, as redo takes its arguments from undo_schema; the header
// declares the description alone.
constexpr std::string_view redo_description = R"~(Redo the step(s) undone last, as the person's Ctrl+Shift+Z does.)~";

// The ids listed here are the values run_action takes. Actions marked agents: false stay in the
// list so that an agent who looks for one is led to the right tool instead of finding nothing.
constexpr std::string_view list_actions_description =
    R"~(Every editor action (the Ctrl+K palette): id, name, group, shortcut. run_action runs one. Many open a sheet for the person; the edit tool is the direct way for edits. An action marked agents: false names the tool that does it instead (Record next part is record_start with part).)~";

// Query only narrows the list, so it is optional and an empty object asks for all actions.
V list_actions_schema() { return object_schema(Props{{"query", str("Only actions whose name or id contains this.")}}); }

// This text names action ids such as merge-next and zoom-level-3, and the item kinds that can be
// selected. They are prose that nothing here checks, so renaming an action or a kind means editing
// this string too.
constexpr std::string_view select_description =
    R"~(Select what the Ctrl+K actions act on, as the person would by clicking: clips (by index), items of a kind by id (zooms, camera_layouts, masks, lenses, narration, voiceovers, callouts, camera_takes), transcript words, or a range (mark in and out); none clears it. The editor shows the selection. Then run_action: merge-next, zoom-level-3, apply-zoom-to-all, duplicate-zoom, hide-from-captions, ripple-delete and the rest.)~";

// Every way of selecting is an optional field of one object, and the schema does not make them
// exclude each other: a call with both clips and none still matches.
V select_schema() {
  // Clip and word indexes count from 0, while ids are integers with no lower bound. Words must
  // hold exactly two numbers: [4, 9] matches, [4] and [4, 9, 12] do not, and [9, 4] does, since
  // order cannot be told here. A range needs both ends, so one with only from is refused. Kind is
  // a free string whose accepted values are told only in the tool's description.
  return object_schema(Props{
      {"clips", array_of(integer().min(0))},
      {"kind", str()},
      {"ids", array_of(integer())},
      {"words", array_of(integer().min(0)).min_items(2).max_items(2).desc("[from_word, to_word]")},
      {"range",
       object()
           .properties(Props{{"from", time_anchor_schema("From")}, {"to", time_anchor_schema("To")}})
           .required({"from", "to"})},
      {"none", boolean()},
      {"playhead", time_anchor_schema("Also move the playhead here")},
  });
}

// Actions work on the editor's current selection and playhead, not on arguments, so the order of
// calls matters: select or seek first, then run the action. The ids given as examples are prose
// and have to be kept in step with the palette.
constexpr std::string_view run_action_description =
    R"~(Run any Ctrl+K action by id (see list_actions): e.g. remove-fillers, tighten-pauses, fix-restarts, toggle-captions, number-steps, restore-auto-zooms, add-callouts. Runs as if the person chose it, on the selection (select) and at the playhead (seek). share-link and delete-project open the person's own sheet: they press Share, or confirm the Trash.)~";

// The id is a plain string rather than an enum, so a new editor action needs no change to this
// schema; an unknown id is not caught at this level.
V run_action_schema() { return object_schema(Props{{"id", str()}}, {"id"}); }

// Other descriptions send agents here for ids and names: edit for music, callout looks, slide
// templates and slide elements, set_narrator for voices and avatars.
constexpr std::string_view list_library_description =
    R"~(What there is to choose from: presets (saved looks), voices (ElevenLabs for the AI voice, HeyGen for the presenter, whichever is on), avatars (HeyGen, for the AI presenter), slide_templates (templates, supported capabilities, typed operation schemas, examples and project defaults), slide_themes, camera_layouts, camera_looks (the camera's looks and colour grades, for edit camera_look), zoom_levels, callout_looks (16 looks in three families, sizes, colours, lines, ways in, the video's callout style and saved styles), transitions, sound_presets, music (Palvoro's library, for edit music), backgrounds (wallpapers and photos, for the look's background), export_presets.)~";

V list_library_schema() {
  // Kind is required, so each call lists one sort of choice. Its values are quoted by name in
  // other tools' texts, such as "list_library slide_templates" in edit's, so renaming one here
  // leaves those directions pointing at a value the schema refuses.
  return object_schema(
      Props{
          {"kind",
           str().enums({"presets", "voices", "avatars", "slide_templates", "slide_elements", "slide_themes", "camera_layouts",
                        "camera_looks", "zoom_levels", "callout_looks", "transitions", "sound_presets", "music", "backgrounds",
                        "export_presets"})},
          {"query", str("Only choices whose name contains this (voices and avatars are long lists).")},
      },
      {"kind"});
}

// Six actions share one tool, and only some of them need a name. For default, a missing name has
// its own meaning, going back to Palvoro's own look, so it must not be treated as a mistake.
constexpr std::string_view manage_presets_description =
    R"~(Saved looks (presets): save the open project's look as one (or update it), rename, delete, import a .palvoropreset folder, export one to a folder, or make one the look new recordings start with (default; no name: Palvoro's own). edit's preset op applies one.)~";

V manage_presets_schema() {
  // Only action can be required, since the other fields depend on it: rename uses name and to,
  // import and export use path. The schema does not express this, so {"action": "rename"} alone
  // matches it; the pairing is told in the field descriptions.
  return object_schema(
      Props{
          {"action", str().enums({"save", "rename", "delete", "import", "export", "default"})},
          {"name", str()},
          {"to", str("rename: the new name.")},
          {"path", str("import: the .palvoropreset folder; export: the folder to put it in.")},
      },
      {"action"});
}

constexpr std::string_view manage_slide_templates_description =
    R"~(Save a slide as a reusable template, rename one or remove it from Saved. Discover IDs and revisions with list_library slide_templates. Save keeps layout, appearance overrides, motion and Auto/Fixed policy; text and pictures become placeholders and logos follow each destination project unless keep_text/keep_pictures/keep_custom_logo are explicit. Pages cannot be templates. Duplicate names get a numbered suffix; nothing is overwritten. Library changes do not alter the project or its undo history. Use edit add_saved_slide to insert, with optional content overrides. Delete never removes already inserted slides or their assets.)~";

// A thin forward that gives the catalog table a builder under the tool's name. The fields,
// including the keep_ flags the description mentions, are defined in
// slides::manage_templates_schema, so a change there needs the text above checked as well.
V manage_slide_templates_schema() { return slides::manage_templates_schema(); }

constexpr std::string_view set_narrator_description =
    R"~(Choose how narration is spoken: "voice" (an ElevenLabs voice over the video) or "presenter" (the person's HeyGen avatar on camera saying the lines; paid per minute on their HeyGen account). Optionally the voice, model and (presenter) avatar. Keys stay in Palvoro; if one is missing, status says so and the person adds it in Settings › AI voice.)~";

V set_narrator_schema() {
  // Nothing is required, so an agent can send only the voice or only the model without repeating
  // the mode. The model is a free string with examples, which lets new ElevenLabs models through
  // without a change here. The avatar concerns the presenter mode alone, but the schema does not
  // refuse it with voice.
  return object_schema(Props{
      {"mode", str().enums({"voice", "presenter"})},
      {"voice_id", str("From list_library voices.")},
      {"model", str("ElevenLabs model id, e.g. eleven_v4, eleven_v4_turbo, eleven_flash_v2_5.")},
      {"avatar_id", str("From list_library avatars: the HeyGen avatar that presents.")},
  });
}

// Names the order of the narration work: choose the narrator, voice the lines, then make room for
// those that run long. Room can be made only after the speech exists, because its real length is
// not known before.
constexpr std::string_view speak_description =
    R"~(Voice the narration lines (all that need it, or the ids given) with the chosen narrator. Speech is cached, so unchanged lines cost nothing. With the AI presenter on, each line also becomes an avatar clip; that costs HeyGen credit, so pass allow_cost: true. Then edit {"op":"make_room_for_narration"} adds holds where lines run long (a slide that follows its narration grows instead).)~";

V speak_schema() {
  // allow_cost is optional because it matters only while the AI presenter is on, which the schema
  // cannot know; requiring it would make agents approve a cost for plain voice too. Leaving ids
  // out means all lines that need voicing.
  return object_schema(Props{
      {"ids", array_of(integer())},
      {"allow_cost", boolean("Needed when the AI presenter is on (HeyGen bills per minute).")},
      {"wait", job_wait_schema()},
  });
}

constexpr std::string_view transcribe_description =
    R"~(Make the transcript on this computer (words with timings), for cutting by words, Clean up speech and captions. Projects are usually transcribed when recorded.)~";

V transcribe_schema() {
  // key_terms is one comma-separated string, not an array. Again is off by default because it
  // replaces corrections already made to words; without it only takes that have no words yet are
  // transcribed, so repeating the call keeps those corrections.
  return object_schema(Props{
      {"key_terms", str("Names and jargon to spell right, comma separated.")},
      {"again",
       boolean("Transcribe every take again (fixes made to words are replaced). Default: only takes without words yet.")},
      {"wait", job_wait_schema()},
  });
}

constexpr std::string_view seek_description =
    R"~(Move the editor's playhead (the person sees that moment). run_action and some operations act at the playhead.)~";

// The position is required, as a seek without one has nothing to do. It takes the same anchors as
// edit, so {"marker": id} works as well as a number of seconds.
V seek_schema() { return object_schema(Props{{"at", time_anchor_schema("Where")}}, {"at"}); }

constexpr std::string_view preview_frames_description =
    R"~(Render frames of the edit exactly as they will export, as images you can look at. Use it to check framing, callouts, slides and captions before exporting.)~";

V preview_frames_schema() {
  // The default of at, the playhead, is reached only by leaving the field out: an empty array
  // fails min_items(1). Nine moments fail max_items(8). Height stops at 1080, half of what export
  // allows, so a picture at full 2160 has to come from a png export.
  return object_schema(Props{
      {"at",
       array_of(time_anchor_schema("A frame")).min_items(1).max_items(8).desc("Up to 8 moments (default: the playhead).")},
      {"height", integer().min(240).max(1080).desc("Shorter side in pixels (default 540).")},
      {"wait", job_wait_schema()},
  });
}

// Text only, as the tool takes no arguments. Giving it one means declaring it with PV_AGENT_TOOL
// in the header, writing a builder here and having the catalog table use that builder instead of
// the empty schema.
constexpr std::string_view check_description =
    R"~(Problems worth fixing before export: a slow opening, long dead air, narration lines that run into each other or aren't spoken yet, missing files, callouts or slides out of time, a length too long for where it's going.)~";

constexpr std::string_view export_description =
    R"~(Export the edit. Formats: mp4 and gif (with the person's export settings unless given), m4a (the sound alone, mixed at the project's loudness, as the Export sheet's M4A sound), png (one frame, 2160p), srt (captions), launch_pack (full demo, short cut, vertical clip, README GIF, thumbnail, chapters and captions in one folder). Writes next to the project unless path is given, and never replaces a file unless replace is true. Returns the file(s).)~";

// The catalog:: qualifier is essential: inside this function the bare name would find the function
// itself, and the call would recurse without end.
V export_schema() { return catalog::export_schema(); }

constexpr std::string_view job_status_description =
    R"~(How a job (export, speech, transcription, frames) is going: progress, then its result. Waits up to `wait` seconds for it to finish.)~";

// The wait field comes from the same job_wait_schema as in export, speak, transcribe and
// preview_frames, so its limits are alike wherever a job is started or followed. A job that
// outlasts the wait of its first call can be followed here by its id.
V job_status_schema() { return object_schema(Props{{"job_id", str()}, {"wait", job_wait_schema()}}, {"job_id"}); }

constexpr std::string_view cancel_job_description = R"~(Stop a running job. A cancelled export leaves no half file.)~";

// Takes the id alone and no wait, unlike job_status; the id is required, so there is no way to ask
// for all jobs to be stopped at once.
V cancel_job_schema() { return object_schema(Props{{"job_id", str()}}, {"job_id"}); }

}  // namespace tool
}  // namespace palvoro::catalog
