/*
 * Builds the description of a command (id, title, group, icon, search words and shortcut) from two
 * static tables indexed by its code byte. Codes 0 to 119 index the editor table and codes 120 to
 * 143 the menu table, so the row order must follow the CommandTag and MenuCommand enums.
 * Parametric rows leave id and title blank, and the describe functions fill them in from the
 * payload. Listing, lookup by id and the palette all go through describe and so agree on ids. An
 * id chosen in the palette comes back through palette_choice, which tries commands first and
 * settings rows second.
 */
#include "editor/src/session/catalogue.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/src/ascii_case.h"
#include "editor/src/session/settings_search.h"
#include "ui-kit/src/widgets/command_palette.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro {
namespace {

using ui_kit::Key;
using ui_kit::Shortcut;
using Words = std::initializer_list<std::string_view>;

// Chord flags written as a short text: 'c' command, 's' shift, 'a' alt.
constexpr Shortcut chord(Key key, std::string_view mods = "") {
  // Starts from a default Shortcut and only switches flags on, so an empty text gives the bare
  // key. The letters may come in any order ("sc" and "cs" give the same chord), and a letter other
  // than the three is ignored without an error.
  Shortcut s;
  s.key = key;
  for (char m : mods) {
    if (m == 'c') s.command = true;
    if (m == 's') s.shift = true;
    if (m == 'a') s.alt = true;
  }
  return s;
}

// One table row. The text fields are views and the rows fill them from string literals, so nothing
// is copied. CommandInfo later holds a span into `words`, so a row must stay alive and unchanged
// for as long as its descriptions are in use; the static tables see to that.
struct Entry {
  std::string_view id;
  std::string_view title;
  std::string_view group;
  std::string_view icon;
  std::vector<std::string_view> words;
  std::optional<Shortcut> shortcut;
};

// Icon glyphs of the kit's icon font, one per group; a few commands have
// their own.
constexpr std::string_view kPlayback = "\xEE\xA2\xBE";   // U+E8BE
// Like the other icons, this is one code point written as its three UTF-8 bytes. It lies in
// Unicode's private use area, so it means nothing unless drawn with the icon font.
constexpr std::string_view kEdit = "\xEE\xAB\xA0"; // U+EAE0
constexpr std::string_view kZoom = "\xEE\x8C\x90";       // U+E310
// Also drawn for the command that makes presenter clips, although its group is not Camera.
constexpr std::string_view kCamera = "\xEE\x93\x9A"; // U+E4DA
// Also drawn for the crop command, whose group is Screen.
constexpr std::string_view kOverlays = "\xEE\x9A\x9A"; // U+E69A
constexpr std::string_view kCallouts = "\xEE\x85\xBA"; // U+E17A
constexpr std::string_view kSlides = "\xEE\xB4\xB2"; // U+ED32
constexpr std::string_view kTimeline = "\xEE\x9A\xB8"; // U+E6B8
constexpr std::string_view kTranscript = "\xEE\x82\xA8"; // U+E0A8
// Shared by the Audio and Narrator groups.
constexpr std::string_view kAudio = "\xEE\x91\x8A"; // U+E44A
constexpr std::string_view kInspector = "\xEE\xB0\xA4"; // U+EC24
constexpr std::string_view kFile = "\xEE\xAB\xB0";       // U+EAF0
constexpr std::string_view kPresets = "\xEE\x96\xB8"; // U+E5B8
// Also drawn for the agent command, which sits in the Window group.
constexpr std::string_view kHelp = "\xEE\x8F\xA8"; // U+E3E8

// What the Add menu lists draws its own kind's icon, as the timeline lanes do.
constexpr std::string_view kLoupe = "\xEE\x8C\x8C";  // U+E30C
constexpr std::string_view kHighlight = "\xEE\x98\xB2";  // U+E632
constexpr std::string_view kMarker = "\xEE\x89\x84";  // U+E244
constexpr std::string_view kRecordYourself = "\xEE\x8F\xAE";  // U+E3EE
constexpr std::string_view kDeck = "\xEE\x99\x94";  // U+E654
constexpr std::string_view kHold = "\xEE\x8E\x9E";  // U+E39E
constexpr std::string_view kVideo = "\xEE\x9E\x92";  // U+E792
constexpr std::string_view kClicks = "\xEE\x9F\x88";  // U+E7C8
constexpr std::string_view kTidy = "\xEE\xB1\x94";  // U+EC54
// Undo and Redo turn back and forward, as on the title bar.
constexpr std::string_view kUndo = "\xEE\x80\xB8";  // U+E038
constexpr std::string_view kRedo = "\xEE\x80\xB6";  // U+E036

// Playing and moving the playhead.
void add_playback(std::vector<Entry>& t) {
  // Codes 0 to 13. A row is reached by its position, not by its id, so a row added or moved here
  // without the same change in CommandTag would give every later command its neighbour's text and
  // shortcut.
  t.insert(t.end(), {
    {"play", "Play / Pause", "Playback", kPlayback, {"start", "stop", "preview"}, chord(Key::Space)},
    {"shuttle-back", "Play backwards (faster)", "Playback", kPlayback, {"reverse", "jkl", "shuttle"}, chord(Key::J)},
    {"shuttle-stop", "Stop", "Playback", kPlayback, {"pause", "jkl", "shuttle"}, chord(Key::K)},
    {"shuttle-forward", "Play forwards (faster)", "Playback", kPlayback, {"jkl", "shuttle", "fast"}, chord(Key::L)},
    {"frame-back", "Previous frame", "Playback", kPlayback, {"step"}, chord(Key::Left)},
    {"frame-forward", "Next frame", "Playback", kPlayback, {"step"}, chord(Key::Right)},
    {"second-back", "Back 1 second", "Playback", kPlayback, {"step", "jump"}, chord(Key::Left, "s")},
    {"second-forward", "Forward 1 second", "Playback", kPlayback, {"step", "jump"}, chord(Key::Right, "s")},
    {"prev-edit", "Previous edit point", "Playback", kPlayback, {"cut", "clip", "jump"}, chord(Key::Up)},
    {"next-edit", "Next edit point", "Playback", kPlayback, {"cut", "clip", "jump"}, chord(Key::Down)},
    {"go-start", "Go to start", "Playback", kPlayback, {"beginning", "first frame"}, chord(Key::Home)},
    {"go-end", "Go to end", "Playback", kPlayback, {"last frame"}, chord(Key::End)},
    {"loop", "Loop playback", "Playback", kPlayback, {"repeat"}, {}},
    {"fullscreen", "Full-screen preview", "Playback", kPlayback, {"theater", "present"}, chord(Key::F)},
  });
}

// Edits of the clips.
void add_clip_edits(std::vector<Entry>& t) {
  // Codes 14 to 34. A trailing {} means no shortcut: the command is still listed and can be found
  // by id, but its description carries no key.
  t.insert(t.end(), {
    {"undo", "Undo", "Edit", kUndo, {"revert"}, chord(Key::Z, "c")},
    {"redo", "Redo", "Edit", kRedo, {}, chord(Key::Z, "sc")},
    {"split", "Split at playhead", "Edit", kEdit, {"cut", "razor", "blade"}, chord(Key::C)},
    {"delete", "Delete selection", "Edit", kEdit, {"remove"}, chord(Key::Backspace)},
    {"ripple-delete", "Ripple delete", "Edit", kEdit, {"remove", "cut range", "close gap"}, chord(Key::X)},
    {"speed", "Change clip speed…", "Edit", kEdit, {"fast", "slow", "rate"}, chord(Key::S)},
    {"mark-in", "Mark in", "Edit", kEdit, {"range", "in point"}, chord(Key::I)},
    {"mark-out", "Mark out", "Edit", kEdit, {"range", "out point"}, chord(Key::O)},
    {"clear-marks", "Clear in/out marks", "Edit", kEdit, {"range"}, chord(Key::X, "a")},
    {"select-all", "Select all clips", "Edit", kEdit, {}, chord(Key::A, "c")},
    {"deselect", "Deselect", "Edit", kEdit, {"clear selection"}, chord(Key::Escape)},
    {"apply-speed-to-all", "Apply this clip's speed to every clip", "Edit", kEdit, {"speed", "all", "clips"}, {}},
    {"reset-trim", "Reset clip trim", "Edit", kEdit, {"untrim", "restore", "extend"}, {}},
    {"reset-all-cuts", "Reset all trims and cuts", "Edit", kEdit, {"restore", "original", "uncut"}, {}},
    {"merge-next", "Merge clip with next", "Edit", kEdit, {"join", "combine"}, {}},
    {"merge-previous", "Merge clip with previous", "Edit", kEdit, {"join", "combine"}, {}},
    {"toggle-clip-cursor", "Hide / show the cursor in clip", "Edit", kEdit, {"pointer", "mouse", "hide"}, {}},
    {"toggle-clip-smoothing", "Smooth / raw cursor movement in clip", "Edit", kEdit,
     {"pointer", "mouse", "smoothing", "raw"}, {}},
    {"clip-volume", "Clip microphone volume…", "Edit", kEdit, {"volume", "loudness", "mute", "gain", "audio"},
     chord(Key::V)},
    {"clip-system-volume", "Clip system audio volume…", "Edit", kEdit, {"volume", "system audio", "gain"}, {}},
    {"clip-device-volume", "Clip device audio volume…", "Edit", kEdit,
     {"volume", "iphone", "ipad", "device", "gain"}, {}},
  });
}

// Zooms and the camera.
void add_zooms_and_camera(std::vector<Entry>& t) {
  // Codes 35 to 52. The two rows with blank id and title, at 39 and 50, keep the places of
  // ZoomLevel and CameraLayout. Their group, icon and search words are used for each variant, so
  // one edit there changes all ten zoom levels or all five layouts.
  t.insert(t.end(), {
    {"add-zoom", "Add zoom at playhead", "Zoom", kZoom, {"zoom in", "focus"}, chord(Key::Z)},
    {"auto-zoom", "Zoom: follow clicks", "Zoom", kZoom, {"auto", "follow"}, chord(Key::A)},
    {"manual-zoom", "Zoom: manual target", "Zoom", kZoom, {"fixed", "target"}, {}},
    {"duplicate-zoom", "Duplicate zoom", "Zoom", kZoom, {"copy"}, chord(Key::D, "c")},
    {"", "", "Zoom", kZoom, {"scale", "level"}, {}},  // zoom level
    {"zoom-level-up", "Increase zoom level", "Zoom", kZoom, {"scale", "more"}, chord(Key::Equals)},
    {"zoom-level-down", "Decrease zoom level", "Zoom", kZoom, {"scale", "less"}, chord(Key::Minus)},
    {"restore-auto-zooms", "Restore auto zooms", "Zoom", kZoom, {"reset", "clicks", "generate"}, {}},
    {"remove-all-zooms", "Remove all zooms", "Zoom", kZoom, {"clear", "delete"}, {}},
    {"loupe", "Toggle glass loupe on the zoom", "Zoom", kZoom, {"magnifier", "lens"}, {}},
    {"follow-mouse-zoom", "Zoom: follow the mouse", "Zoom", kZoom, {"cursor", "track", "pointer"}, {}},
    {"apply-zoom-to-all", "Apply this zoom to all zooms", "Zoom", kZoom, {"same", "match", "level", "mode"}, {}},
    {"disable-zooms", "Disable all zooms", "Zoom", kZoom, {"off"}, {}},
    {"enable-zooms", "Enable all zooms", "Zoom", kZoom, {"on"}, {}},
    {"add-layout", "Change the camera at the playhead…", "Camera", kCamera,
     {"webcam", "bubble", "side by side", "split", "full screen", "hide", "change", "layout", "presenter", "avatar"},
     {}},
    {"", "", "Camera", kCamera, {"camera", "layout", "mode"}, {}},  // camera layout
    {"remove-all-layouts", "Remove all camera layouts", "Camera", kCamera, {"clear", "delete"}, {}},
    {"lut-studio", "LUT studio…", "Camera", kCamera, {"look", "lut", "colour", "color", "grade", "cube", "filter"},
     {}},
  });
}

// What lies over the video (masks, markers, callouts, slides), holds and tidying up.
void add_over_the_video(std::vector<Entry>& t) {
  // Codes 53 to 70. The group text of a row is independent of the function that adds it: the two
  // marker jumps belong to Playback, and hold and tidy up to Edit, but they stay here because the
  // enum has them between these neighbours.
  t.insert(t.end(), {
    {"add-mask", "Add blur mask", "Overlays", kOverlays, {"privacy", "pixelate", "redact", "hide"}, {}},
    {"add-highlight", "Add highlight mask", "Overlays", kHighlight, {"spotlight", "focus", "dim"}, {}},
    {"add-loupe", "Add glass loupe", "Overlays", kLoupe, {"magnifier", "lens", "zoom"}, {}},
    {"disable-masks", "Disable all masks", "Overlays", kOverlays, {"hide"}, {}},
    {"enable-masks", "Enable all masks", "Overlays", kOverlays, {"show"}, {}},
    {"remove-masks", "Remove all masks", "Overlays", kOverlays, {"delete", "clear"}, {}},
    {"add-marker", "Add marker at playhead", "Overlays", kMarker, {"flag", "bookmark"}, chord(Key::M)},
    {"prev-marker", "Previous marker", "Playback", kPlayback, {"flag", "jump"}, {}},
    {"next-marker", "Next marker", "Playback", kPlayback, {"flag", "jump"}, {}},
    {"add-note", "Add callout", "Callouts", kCallouts, {"text", "annotation", "label", "callout"}, chord(Key::T)},
    {"add-callouts", "Add callouts for my clicks", "Callouts", kClicks,
     {"annotations", "labels", "describe", "clicks"}, {}},
    {"number-steps", "Number all steps", "Callouts", kCallouts, {"callouts", "tutorial", "1 2 3"}, {}},
    {"copy-callout-style", "Copy callout style", "Callouts", kCallouts, {"format", "look", "callout"},
     chord(Key::C, "ac")},
    {"paste-callout-style", "Paste callout style", "Callouts", kCallouts, {"format", "look", "callout", "match"},
     chord(Key::V, "ac")},
    {"remove-callouts", "Remove all callouts", "Callouts", kCallouts, {"annotations", "notes", "labels"}, {}},
    {"add-slide", "Add slide", "Slides", kSlides, {"title", "card", "text", "image", "intro", "chapter"},
     chord(Key::T, "s")},
    {"add-hold", "Hold frame at playhead", "Edit", kHold,
     {"freeze", "still", "pause", "extend", "wait", "talk longer"}, chord(Key::H)},
    {"tidy-up", "Tidy up", "Edit", kTidy,
     {"clean", "flip", "short", "camera", "zoom", "jitter", "jumpy", "smooth"}, {}},
  });
}

// The timeline, the words, narration and recording over the edit.
void add_timeline_words_and_voice(std::vector<Entry>& t) {
  // Codes 71 to 98. The blank row at 76 stands for PreviewResolution; its three variants are
  // listed under Timeline with these search words.
  t.insert(t.end(), {
    {"timeline-zoom-in", "Zoom timeline in", "Timeline", kTimeline, {"scale", "closer"}, chord(Key::Plus, "c")},
    {"timeline-zoom-out", "Zoom timeline out", "Timeline", kTimeline, {"scale", "overview"},
     chord(Key::Minus, "c")},
    {"timeline-fit", "Fit timeline to window", "Timeline", kTimeline, {"whole", "overview"},
     chord(Key::Num0, "c")},
    {"snapping", "Snapping", "Timeline", kTimeline, {"magnet", "snap"}, chord(Key::N)},
    {"timeline-tracks", "Show every track", "Timeline", kTimeline,
     {"lanes", "all tracks", "simple", "rows", "expand"}, {}},
    {"", "", "Timeline", kTimeline, {"quality", "resolution", "performance"}, {}},  // preview resolution
    {"transcribe", "Transcribe the recording", "Transcript", kTranscript,
     {"captions", "speech", "regenerate", "words"}, {}},
    {"toggle-captions", "Show / hide captions", "Transcript", kTranscript, {"subtitles"}, {}},
    {"export-srt", "Export captions as SRT…", "Transcript", kTranscript, {"subtitles", "srt", "captions"}, {}},
    {"transcript", "Show the words", "Words", kTranscript, {"words", "text", "captions"}, chord(Key::T, "sc")},
    {"takes", "Show parts", "Transcript", kTranscript, {"takes", "retake", "audition", "comp"}, {}},
    {"clean-up-speech", "Clean up speech…", "Transcript", kTranscript,
     {"um", "uh", "filler", "cough", "throat", "pause", "silence", "restart", "repeat", "false start", "clean",
      "tidy"},
     {}},
    {"remove-fillers", "Remove filler words", "Transcript", kTranscript, {"um", "uh", "clean"}, {}},
    {"tighten-pauses", "Tighten pauses", "Transcript", kTranscript, {"silence", "gaps"}, {}},
    {"fix-restarts", "Fix restarts", "Transcript", kTranscript,
     {"false start", "retake", "repeat", "stutter", "best take", "clean"}, {}},
    {"next-restart", "Go to next restart", "Transcript", kTranscript, {"false start", "repeat", "review"}, {}},
    {"hide-from-captions", "Hide words from captions", "Transcript", kTranscript,
     {"cut transcript only", "show in captions", "subtitles", "ctrl+backspace"}, {}},
    {"restore-words", "Restore cut words", "Transcript", kTranscript, {"undelete", "bring back", "uncut"}, {}},
    {"correct-text", "Correct transcript text…", "Transcript", kTranscript,
     {"type over", "edit words", "spelling", "fix"}, chord(Key::Enter)},
    {"paragraph-break", "Start or join a paragraph", "Transcript", kTranscript, {"new paragraph", "line break"},
     chord(Key::Enter, "s")},
    {"transcribe-new-takes", "Transcribe new takes", "Transcript", kTranscript, {"append", "retake", "session"},
     {}},
    {"narration", "Show the narrator", "Narrator", kAudio,
     {"voice", "voiceover", "script", "ai", "elevenlabs", "heygen"}, {}},
    {"add-narration", "Add narration line at playhead", "Narrator", kAudio,
     {"voice", "voiceover", "script", "ai", "say"}, {}},
    {"speak-narration", "Speak narration with the AI voice", "Narrator", kAudio,
     {"generate", "voice", "voiceover", "tts", "elevenlabs", "heygen"}, {}},
    {"make-presenter-clips", "Make AI presenter clips", "Narration", kCamera,
     {"avatar", "heygen", "presenter", "camera", "lip sync", "ai"}, {}},
    {"record-voiceover", "Record voiceover", "Audio", kAudio, {"voice over", "narrate", "microphone", "record"},
     {}},
    {"record-yourself", "Record yourself…", "Camera", kRecordYourself,
     {"camera", "webcam", "face", "talk", "record", "later", "voice over"}, {}},
    {"present-deck", "Present a deck…", "Camera", kDeck,
     {"pdf", "slides", "keynote", "powerpoint", "google slides", "presentation", "pages", "talk", "camera"}, {}},
  });
}

// The inspector's tabs, files and presets.
void add_files_and_presets(std::vector<Entry>& t) {
  // Codes 99 to 119, starting with the blank row of InspectorTab. The interactive demo row is
  // present whether or not demos are on, because dropping it would shift the codes after 104;
  // `all` does the filtering instead. Ids need not resemble the enum names: the last row,
  // "export-m4a", belongs to ExportSound.
  t.insert(t.end(), {
    {"", "", "Inspector", kInspector, {"inspector", "settings", "panel"}, {}},  // inspector tab
    {"export", "Export…", "File", kFile, {"render", "mp4", "save video"}, chord(Key::E, "c")},
    {"quick-export", "Quick export to file", "File", kFile, {"render", "mp4"}, chord(Key::E, "sc")},
    {"copy-export", "Export and copy to clipboard", "File", kFile, {"paste", "share"}, {}},
    {"export-gif", "Export GIF…", "File", kFile, {"animation"}, {}},
    {"export-demo", "Export interactive demo…", "File", kFile,
     {"clickable", "walkthrough", "tour", "guide", "how-to", "html", "steps"}, {}},
    {"export-launch-pack", "Export launch pack…", "File", kFile,
     {"product hunt", "short", "vertical", "chapters", "youtube", "thumbnail", "social"}, {}},
    {"save", "Save project", "File", kFile, {}, chord(Key::S, "c")},
    {"save-as", "Save project as…", "File", kFile, {"copy", "duplicate"}, chord(Key::S, "asc")},
    {"open", "Open project…", "File", kFile, {"recording", "palvoro", "myproj"}, chord(Key::O, "c")},
    {"record-take", "Record next part", "File", kFile, {"retake", "take", "part", "recording"}, {}},
    {"export-frame", "Export current frame as PNG", "File", kFile, {"still", "screenshot", "picture", "png"},
     chord(Key::S, "sc")},
    {"save-preset", "Save style as preset…", "Presets", kPresets, {"template", "style", "look"}, {}},
    {"import-preset", "Import preset…", "Presets", kPresets, {"palvoropreset", "hbrspreset", "template"}, {}},
    {"import-video", "Import video…", "File", kFile, {"mp4", "mov", "movie", "create project from video"}, {}},
    {"new-blank-project", "New blank project", "File", kFile,
     {"empty", "new project", "start from scratch", "slides only"}, chord(Key::N, "sc")},
    {"add-video", "Add video to this project…", "File", kVideo,
     {"import", "mp4", "mov", "clip", "insert", "part", "media"}, {}},
    {"reveal-project", "Show project in the file manager", "File", kFile, {"finder", "folder", "reveal"}, {}},
    {"quick-export-settings", "Quick export settings…", "File", kFile, {"quick", "export", "preset", "copy"}, {}},
    {"share-link", "Share link…", "File", kFile,
     {"share", "upload", "link", "url", "viewers", "stats", "publish"}, {}},
    {"export-m4a", "Export sound as M4A…", "File", kFile,
     {"audio", "sound", "m4a", "aac", "soundtrack", "voiceover", "podcast"}, {}},
  });
}

// Every editor command in the order of its code byte.
const std::vector<Entry>& editor_table() {
  // Built once, on the first call, and never changed afterwards. The references and spans handed
  // out therefore stay valid, and C++ makes the first call safe when several threads arrive
  // together.
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
    // The order of these six calls is part of the code numbering. They add 14, 21, 18, 18, 28 and
    // 21 rows, which makes the 120 of kEditorCommandCount; swapping two calls would renumber whole
    // sections.
    add_playback(t);
    add_clip_edits(t);
    add_zooms_and_camera(t);
    add_over_the_video(t);
    add_timeline_words_and_voice(t);
    add_files_and_presets(t);
    return t;
  }();
  return table;
}

// Rows in the order of MenuCommand, indexed by the code minus 120, so there must be kMenuKindCount
// of them. The blank row at index 9 is PreviewSize, which describe_menu_command names from the
// payload.
const std::vector<Entry>& menu_table() {
  static const std::vector<Entry> table = {
      {"blade", "Blade tool", "Edit", kEdit, {"razor", "split", "cut tool", "toggle split"}, chord(Key::B)},
      {"volume-lines", "Edit volume lines", "Audio", kAudio,
       {"volume", "keyframe", "automation", "fade", "duck", "level", "loudness", "gain"}, chord(Key::V, "s")},
      {"toggle-layout-disabled", "Disable / enable camera layout", "Camera", kCamera, {"layout", "camera", "off", "on"},
       {}},
      {"place-zoom", "Add zoom by clicking the preview", "Zoom", kZoom, {"target", "point", "canvas", "focus"},
       chord(Key::Z, "s")},
      {"crop-mode", "Crop on the preview", "Screen", kOverlays,
       {"crop", "trim", "frame", "reframe", "aspect", "cut out"}, chord(Key::C, "s")},
      {"add-mask-rect", "Add a rectangle to the mask", "Overlays", kOverlays,
       {"mask", "area", "region", "blur", "highlight"}, {}},
      {"show-all-shortcuts", "Show every hidden keyboard shortcut", "Overlays", kOverlays,
       {"keys", "overlay", "unhide"}, {}},
      {"preview-bigger", "Larger preview", "Playback", kPlayback, {"preview size", "zoom", "canvas"},
       chord(Key::Equals, "a")},
      {"preview-smaller", "Smaller preview", "Playback", kPlayback, {"preview size", "zoom", "canvas"},
       chord(Key::Minus, "a")},
      {"", "", "Playback", kPlayback, {"preview size", "canvas"}, {}},  // preview size
      {"preview-sharper", "Higher preview resolution", "Playback", kPlayback, {"preview resolution", "quality"},
       chord(Key::CloseBracket, "a")},
      {"preview-coarser", "Lower preview resolution", "Playback", kPlayback,
       {"preview resolution", "quality", "performance"}, chord(Key::OpenBracket, "a")},
      {"energy-saver", "Playback: energy saver on / off", "Playback", kPlayback,
       {"battery", "power", "performance", "energy"}, {}},
      {"rename-preset", "Rename preset…", "Presets", kPresets, {"preset", "name"}, {}},
      {"open-last-project", "Open last project", "File", kFile, {"recent", "previous", "reopen"},
       chord(Key::O, "ac")},
      {"delete-project", "Move project to Trash…", "File", kFile, {"delete", "remove", "bin"},
       chord(Key::Backspace, "c")},
      {"copy-project-zip", "Copy project as ZIP", "File", kFile, {"share", "archive", "send", "zip", "clipboard"}, {}},
      {"extract-raw", "Export raw recording files…", "File", kFile,
       {"original", "source", "tracks", "mp4", "m4a", "extract"}, {}},
      {"shortcuts-guide", "Keyboard shortcuts", "Help", kHelp, {"keys", "help", "cheat sheet", "hotkeys"},
       chord(Key::Slash, "c")},
      {"editor-settings", "Editor settings…", "Help", kHelp, {"preferences", "settings", "options"},
       chord(Key::Comma, "c")},
      {"toggle-autosave", "Autosave on / off", "File", kFile, {"save", "automatic"}, {}},
      {"open-help", "Palvoro Help", "Help", kHelp, {"docs", "manual", "guide", "how to", "tutorial", "support"}, {}},
      {"send-feedback", "Send Feedback…", "Help", kHelp,
       {"feedback", "bug", "report", "idea", "contact", "support", "suggestion"}, {}},
      {"connect-agent", "Connect Agent…", "Window", kHelp,
       {"agent", "coding agent", "claude code", "codex", "cursor", "vs code", "windsurf", "gemini", "mcp", "ai"}, {}},
  };
  return table;
}

// The index is the digit on the key. Zoom levels use their payload directly (0 to 9), while
// inspector tabs use their index plus one, so the first tab gets 1 and the ninth gets 9.
constexpr Key kDigits[] = {Key::Num0, Key::Num1, Key::Num2, Key::Num3, Key::Num4,
                           Key::Num5, Key::Num6, Key::Num7, Key::Num8, Key::Num9};

// One variant of a parametric command. `id` becomes the tail of the command id and `name` the
// visible end of the title, so the wording can change without changing the id.
struct Named {
  std::string_view id;
  std::string_view name;
};
// Payload order of the command payloads; the layout ids map to the camera
// layouts by id, not by their ordinal.
constexpr Named kLayouts[] = {{"screen-only", "Hidden"},
                              {"camera-overlay", "Corner"},
                              {"split-screen", "Side by side"},
                              {"cutout-camera", "Cutout"},
                              {"camera-only", "Full screen"}};
// The payload is the index. A new entry here also needs the last index in `describe` and the
// variant count in `all` raised, otherwise it is never listed and its payload is described as the
// entry before it.
constexpr Named kResolutions[] = {{"full", "Full"}, {"half", "Half"}, {"quarter", "Quarter"}};
// The tabs have no separate ids: `describe` lowercases the name, so "Parts" gives "tab-parts".
// Renaming a tab therefore changes its command id too. Nine is also the limit for the shortcuts,
// which run from 1 to 9.
constexpr std::string_view kTabs[] = {"Parts", "Words", "Camera", "Narrator", "Sound",
                                      "Frame", "Zoom",  "Pointer", "Callouts"};
// The length is repeated as the loop bound 3 in menu_commands and as the last index 2 in
// describe_menu_command; the three must change together.
constexpr Named kPreviewSizes[] = {{"fit", "Fit to window"}, {"75", "75 %"}, {"50", "50 %"}};

// Keeps a payload inside a table: `last` is the last valid index, not the length. Any byte can
// arrive through from_value, so a layout payload of 200 is read as 4, the last layout, instead of
// indexing past the array.
std::size_t at_most(std::uint8_t payload, std::size_t last) { return payload > last ? last : payload; }

// Takes id and title separately because parametric rows have none of their own. The search words
// are not copied: the result points into `e`, which must be a row of one of the static tables and
// not a temporary.
CommandInfo from_entry(const Entry& e, std::string id, std::string title) {
  CommandInfo info = commands::command_info(std::move(id), std::move(title), e.group, e.icon);
  info.search_words = e.words;
  info.shortcut = e.shortcut;
  return info;
}

}  // namespace

// Unpacks what `value` packed and checks only the code, which must be below 120 + 24 = 144. For
// example 0x0327 has code 0x27 = 39, ZoomLevel, with payload 3, while 0x0090 has code 144 and
// gives none. An out-of-range payload passes through here and is limited later, when the command
// is described.
std::optional<EditorCommand> EditorCommand::from_value(std::uint16_t value) {
  const auto code = static_cast<std::uint8_t>(value & 0xFF);
  if (code >= kEditorCommandCount + kMenuKindCount) return std::nullopt;
  return EditorCommand{code, static_cast<std::uint8_t>(value >> 8)};
}

namespace commands {

// Leaves the search words empty and the shortcut unset for the caller to fill in. Group and icon
// are stored as views, so the text behind them must outlive the result.
CommandInfo command_info(std::string id, std::string title, std::string_view group, std::string_view icon) {
  return CommandInfo{std::move(id), std::move(title), group, icon, {}, std::nullopt};
}

// Payloads above 9 count as 9. Payload 0 is the special case: 0 gives 2.0, 1 gives 1.0, 2 gives
// 1.2, 6 gives 2.0 and 9 gives 2.6. Payloads 0 and 6 thus share an amount, and with it a title.
double zoom_level_amount(std::uint8_t payload) {
  const std::size_t n = at_most(payload, 9);
  return n == 0 ? 2.0 : 1.0 + 0.2 * static_cast<double>(n - 1);
}

// Needs a code below 144, since the table lookups do not check it. Commands without variants
// ignore their payload here, so two values that differ only in payload get the same description.
CommandInfo describe(EditorCommand command) {
  // Must come before the lookup below: menu codes start at 120, one past the last row of the
  // editor table.
  if (command.is_menu()) return describe_menu_command(command);
  const Entry& e = editor_table()[command.code];
  switch (command.tag()) {
    case CommandTag::ZoomLevel: {
      // Payload 3 gives the id "zoom-level-3" and the title "Zoom level 1.4×". The row itself has
      // no shortcut, so the plain digit key is set afterwards.
      CommandInfo info = from_entry(e, fmt::format("zoom-level-{}", command.payload),
                                    fmt::format("Zoom level {:.1f}×", zoom_level_amount(command.payload)));
      info.shortcut = chord(kDigits[at_most(command.payload, 9)]);
      return info;
    }
    case CommandTag::CameraLayout: {
      // Payload 2 gives "layout-split-screen" with the title "Camera layout: Side by side".
      const Named& l = kLayouts[at_most(command.payload, 4)];
      return from_entry(e, fmt::format("layout-{}", l.id), fmt::format("Camera layout: {}", l.name));
    }
    case CommandTag::PreviewResolution: {
      // Payload 1 gives "preview-half". The ids of the preview sizes start with "preview-size-",
      // which keeps the two families apart.
      const Named& r = kResolutions[at_most(command.payload, 2)];
      return from_entry(e, fmt::format("preview-{}", r.id), fmt::format("Preview resolution: {}", r.name));
    }
    case CommandTag::InspectorTab: {
      const std::size_t n = at_most(command.payload, 8);
      CommandInfo info = from_entry(e, "tab-" + unicode::ascii_lower(kTabs[n]), fmt::format("Show {}", kTabs[n]));
      // Command plus the digit, unlike the zoom levels, which take the bare digit. With n at most
      // 8 the index stays within kDigits, and 0 is never used, which leaves command+0 to fitting
      // the timeline.
      info.shortcut = chord(kDigits[n + 1], "c");
      return info;
    }
    case CommandTag::RevealProject:
      // Only the title goes through in_desktop_words; the id and the search words are those of the
      // table, so lookup by id does not depend on the wording shown.
      return from_entry(e, std::string(e.id), std::string(ui_kit::words::in_desktop_words(e.title)));
    default:
      return from_entry(e, std::string(e.id), std::string(e.title));
  }
}

// Only for menu commands: menu_kind subtracts 120 from the code, so an editor command would give
// an index outside the table. `describe` makes that check before it calls this.
CommandInfo describe_menu_command(EditorCommand command) {
  const Entry& e = menu_table()[static_cast<std::size_t>(command.menu_kind())];
  if (command.is(MenuCommand::PreviewSize)) {
    // Payload 1 gives "preview-size-75" with the title "Preview size: 75 %"; payloads above 2 read
    // as the last size.
    const Named& s = kPreviewSizes[at_most(command.payload, 2)];
    return from_entry(e, fmt::format("preview-size-{}", s.id), fmt::format("Preview size: {}", s.name));
  }
  return from_entry(e, std::string(e.id), std::string(e.title));
}

// PreviewSize is expanded in its own place, between PreviewSmaller and PreviewSharper, so 23
// single commands and 3 sizes make 26 values.
std::vector<EditorCommand> menu_commands() {
  std::vector<EditorCommand> out;
  for (std::size_t k = 0; k < kMenuKindCount; ++k) {
    const auto kind = static_cast<MenuCommand>(k);
    if (kind == MenuCommand::PreviewSize) {
      for (std::uint8_t p = 0; p < 3; ++p) out.push_back(EditorCommand::menu(kind, p));
    } else {
      out.push_back(EditorCommand::menu(kind));
    }
  }
  return out;
}

// With interactive demos on this gives 169 commands: 116 single ones, 27 variants (10 + 5 + 3 + 9)
// and 26 menu values. The order matters to its callers: the palette keeps the first of two equal
// titles, and `find` returns the first match.
std::vector<EditorCommand> all(bool interactive_demos) {
  std::vector<EditorCommand> out;
  for (std::size_t c = 0; c < kEditorCommandCount; ++c) {
    const auto tag = static_cast<CommandTag>(c);
    // The counts below must equal the lengths of the matching tables. A larger one would repeat
    // the last variant through at_most, and a smaller one would hide variants from the palette and
    // from `find`.
    std::uint8_t variants = 1;
    if (tag == CommandTag::ZoomLevel) variants = 10;
    if (tag == CommandTag::CameraLayout) variants = 5;
    if (tag == CommandTag::PreviewResolution) variants = 3;
    if (tag == CommandTag::InspectorTab) variants = 9;
    // Skips the listing only. The code stays reserved, and `describe` still answers for it when
    // the command is built directly.
    if (tag == CommandTag::ExportDemo && !interactive_demos) continue;
    for (std::uint8_t p = 0; p < variants; ++p) out.push_back(EditorCommand::of(tag, p));
  }
  for (EditorCommand m : menu_commands()) out.push_back(m);
  return out;
}

// Reads the shortcut from the description, so the variants are covered as well: zoom level 3 on
// the bare 3 is plain, an inspector tab on command+1 is not. A command without a shortcut gives
// false.
bool has_plain_shortcut(EditorCommand command) {
  const auto s = describe(command).shortcut;
  return s && !s->ctrl && !s->mac_cmd && !s->command;
}

// Describes the commands one by one until an id matches, so each call builds the whole list again.
// The comparison is case-sensitive. Blank table ids never show up, because the variants have
// theirs filled in, so an empty id finds nothing.
std::optional<EditorCommand> find(std::string_view id, bool interactive_demos) {
  for (EditorCommand c : all(interactive_demos))
    if (describe(c).id == id) return c;
  return std::nullopt;
}

void fill_palette(ui_kit::command_palette::CommandPalette& palette, bool interactive_demos) {
  // Clearing first makes a second fill replace the entries instead of adding to them.
  ui_kit::command_palette::clear(palette);
  palette.placeholder = "Search actions and settings\u2026";
  // Entries are gathered here before any is pushed, because a later command can still add words or
  // a shortcut to an earlier entry.
  std::vector<ui_kit::command_palette::PaletteEntry> entries;
  for (EditorCommand c : all(interactive_demos)) {
    CommandInfo info = describe(c);
    // Two commands that read the same to the person (the parts list and the
    // inspector's Parts tab show one thing) are listed once: the first keeps
    // its place and also answers to the other's words and shortcut.
    const std::string key = unicode::ascii_lower(info.title);
    // Titles are compared without regard to ASCII case, so "Show parts" (code 81) and the tab's
    // "Show Parts" (code 99) become one entry. Empty titles never match each other.
    auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
      return !key.empty() && unicode::ascii_lower(e.title) == key;
    });
    if (same != entries.end()) {
      // The later command's id is dropped from the palette, so choosing the merged entry runs the
      // first command. `find` does not merge, and still knows an id such as "tab-parts".
      for (std::string_view w : info.search_words) same->keywords.emplace_back(w);
      // An existing shortcut is kept. The parts list has none, so its entry takes over the tab's
      // command+1. Zoom levels 0 and 6 both read "Zoom level 2.0×", and their entry keeps the
      // digit 0.
      if (!same->shortcut) same->shortcut = info.shortcut;
      continue;
    }
    ui_kit::command_palette::PaletteEntry entry;
    // Moving id and title out is fine at this point: the lowercase key was made beforehand, and
    // neither is read from `info` again.
    entry.id = std::move(info.id);
    entry.title = std::move(info.title);
    // Group, icon and words are views in `info`; the entry gets its own strings.
    entry.group = std::string(info.group);
    entry.icon = std::string(info.icon);
    for (std::string_view w : info.search_words) entry.keywords.emplace_back(w);
    entry.shortcut = info.shortcut;
    entries.push_back(std::move(entry));
  }
  for (auto& entry : entries) ui_kit::command_palette::push(palette, std::move(entry));
  // Settings rows are added after the commands and do not pass through the title merging above.
  settings_search::register_entries(palette);
}

// At most one of the two fields is set. If an id named both a command and a settings row, the
// command would win. Pass the same demo flag as to fill_palette, otherwise "export-demo" could be
// listed and then not be found as a command.
PaletteChoice palette_choice(std::string_view id, bool interactive_demos) {
  if (auto c = find(id, interactive_demos)) return {c, std::nullopt};
  if (auto row = settings_search::row_of(id)) return {std::nullopt, row};
  return {};
}

}  // namespace commands
}  // namespace palvoro
