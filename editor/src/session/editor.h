#pragma once
// The editor object: at most one open project, the home screen's view, the
// frame's queues (effects for the person, requests to the application),
// playback, the savers' clocks and the running jobs. All of it lives on the
// UI thread; background work answers it as window jobs do, on that thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/channel.h"
#include "base/src/window_jobs.h"
#include "editor/src/common/agent_button.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/common/deferred_note.h"
#include "editor/src/projects/projects.h"
#include "editor/src/session/frame_stats.h"
#include "editor/src/session/job_handle.h"
#include "editor/src/session/import_job.h"
#include "editor/src/session/presets_place.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/transcription_request.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/command_palette.h"

namespace palvoro {
class RecordYourself;
namespace agents {
struct AgentBatchRun;
}
namespace stage {
struct StageHost;
}

namespace frame {
struct GuideWindow;
struct DeckImport;
}

namespace sheets {
struct EditorSheets;
}
namespace slide_frame {
struct PendingCapture;
}
namespace take_recorder {
class TakeRecorder;
}
namespace timeline {
struct TimelineView;
}

using Instant = std::chrono::steady_clock::time_point;

// Toast levels.
enum class ToastLevel : std::uint8_t { Info = 1, Success = 2, Warning = 3, Error = 4 };

// One queued effect. The frame applies kinds 7 to 10; the panels add their
// own kinds to the same queue and dispatcher.
enum class EffectKind : std::uint8_t { RunCommand = 7, Toast = 8, EditNotice = 9, CommandToast = 10, ChooseBackground = 11,
                                       ChooseMedia = 12,
                                       AddSlideElement = 13,
                                       SpeakLines = 14,        // speak `ids` (empty: every line); in the
                                                               // presenter mode speak and present them
                                       WriteNarration = 15,    // open the narration writer (at_ms, anchor)
                                       RecordPartAgain = 16,   // record the take `item_id` again
                                       RewordNarration = 17,   // show line `item_id` in the Narrator tab
                                       PresentLines = 18,      // have the presenter say `ids` (empty: every line)
                                       RemakePresenterClips = 19,  // `ids` (empty: every line) made with
                                                                   // another model, made again
                                       OpenSlideDefaults = 20,    // the slide defaults' preview
                                       PlayRange = 21,    // play from `at_ms` and stop at `to_ms`
                                       RecordClipAgain = 22,    // record clip `index` again, in its place
                                       RecordRunAgain = 23 };   // record the run holding clip `index` again

struct EditorEffect {
  EffectKind kind = EffectKind::Toast;
  bool present = true;
  double duration = 4.5;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> action;
  ToastLevel level = ToastLevel::Info;
  EditorCommand command;  // kinds 7 and 10
  // Kind 12: the chooser's purpose (camera background, slide picture, logo,
  // item logo or song) and what it is for.
  FileChoicePurpose purpose = FileChoicePurpose::BackgroundPicture;
  std::optional<std::uint64_t> slide_id;
  std::uint32_t slot = 0;
  std::size_t index = 0;
  std::size_t element_kind = 0;  // kind 13: the kind in the add menu's order (with slide_id)
  std::vector<std::uint64_t> ids;  // kinds 14, 18, 19: the narration lines (empty: every line)
  std::uint64_t item_id = 0;       // kinds 16 and 17
  double at_ms = 0;                // kinds 15 and 20
  double to_ms = 0;                // kind 20
  // Kind 9: the edit revision when the frame its action ran in began (set
  // when the queue is applied), so a notice held over to the next frame
  // still sees its edit.
  std::optional<std::uint64_t> since_revision;
  ui_kit::Vec2 anchor{};           // kind 15, screen point

  static EditorEffect run(EditorCommand command);
  static EditorEffect toast(ToastLevel level, std::string title, std::optional<std::string> detail = {},
                            double duration = 4.5);
  // An error toast: 8 s, the error's text as detail.
  static EditorEffect error(std::string title, std::string detail);
  static EditorEffect edit_notice(std::string text);
  // Plays the output from `from_ms` and stops at `to_ms` (both kept within
  // the video).
  static EditorEffect play_range(double from_ms, double to_ms);
  // Asks the desktop's chooser for the video's background picture.
  static EditorEffect choose_background();
  // Asks for a picture, logo or song chooser by purpose (see chosen_media.h).
  static EditorEffect choose_media(FileChoicePurpose purpose, std::optional<std::uint64_t> slide_id = std::nullopt,
                                   std::uint32_t slot = 0, std::size_t index = 0);
  // Adds an element of the kind at `position` of the add menu to a slide.
  static EditorEffect add_slide_element(std::uint64_t slide_id, std::size_t position);
  static EditorEffect command_toast(ToastLevel level, std::string title, std::string action, EditorCommand command,
                                    double duration = 4.5);
  // Speaks these narration lines with the chosen voice (none: every line),
  // or in the presenter mode speaks and presents them.
  static EditorEffect speak_lines(std::vector<std::uint64_t> ids);
  static EditorEffect present_lines(std::vector<std::uint64_t> ids);
  static EditorEffect remake_presenter_clips(std::vector<std::uint64_t> ids);
  static EditorEffect write_narration(double at_ms, ui_kit::Vec2 anchor);
  static EditorEffect record_part_again(std::uint64_t take_id);
  static EditorEffect record_clip_again(std::size_t clip_index);
  static EditorEffect record_run_again(std::size_t clip_index);
  static EditorEffect open_slide_defaults();
  static EditorEffect reword_narration(std::uint64_t line_id);
};

// What the application must learn; drained by it every frame.
enum class RequestKind : std::uint8_t {
  ProjectSaved = 1, ProjectRenamed = 2, OpenHelp = 3, SendFeedback = 4, NewRecording = 5, ConnectAgent = 6,
  OpenedProject = 7, SaveAsUnfinished = 8, NewBlankProject = 9, AgentButton = 16, ApplicationMenu = 17,
  OpenSharingSettings = 18,  // the share sheets' "Open Settings › Sharing"
  OpenAiSettings = 19,       // the narration pane's "… key and more in Settings…"
  ShowProjects = 20,         // the title bar's Projects button
  ImportVideo = 21,          // File › Import Video…: the program's import makes the project
  RecordPart = 22,           // a part the person confirmed: `Editor::handed_part`
};
struct EditorRequest {
  RequestKind kind = RequestKind::ProjectSaved;
  std::optional<std::filesystem::path> path;       // saved, opened
  std::optional<std::filesystem::path> new_path;   // renamed
  std::optional<ui_kit::Rect> rect;                // agent button, application menu
  bool keeps_place = false;  // saved: the write that followed a rename, not a save of the person's
  bool operator==(const EditorRequest&) const = default;
};
inline constexpr std::size_t kMaxRequests = 64;

// Inspector tabs in payload order.
enum class InspectorTab : std::uint8_t { Parts, Words, Camera, Narrator, Sound, Frame, Zoom, Pointer, Callouts };

// The playing side of the preview as the playback clock sees it; the
// compositor's player stands behind it in the program.
class ClockPlayer {
 public:
  virtual ~ClockPlayer() = default;
  virtual void play_from(double seconds) = 0;
  virtual void pause() = 0;
  virtual bool playing() const = 0;
  // The time being shown while playing; none while paused.
  virtual std::optional<double> current_seconds() const = 0;
};

struct Editor;

// A picture on the system clipboard: RGBA rows, 4 bytes a pixel.
struct ClipboardPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What draws a panel's content inside the rectangle the frame gives it (the
// `Ui` is clipped to it). The frame draws the editor's own timeline and
// inspector where none is set; a panel without a body shows its name.
using PanelBody = std::function<void(Editor&, ui_kit::Ui&)>;
struct PanelBodies {
  PanelBody home;       // no project open: the whole window
  PanelBody top_bar;    // "ed-topbar"
  PanelBody timeline;   // "ed-timeline"
  PanelBody inspector;  // "ed-inspector"
  PanelBody stage;      // the central panel; the whole window in full-screen preview
};

// What one panel shows of another inside its own space: the inspector's
// column holds the Parts, Words and Narrator bodies, a slide's card and the
// slide modes that take the whole column; the stage holds the slide canvas
// over its picture. The frame sets them before it draws (a panel drawn
// without them leaves that place empty).
struct HostedBodies {
  // Under the Parts tab's header.
  std::function<void(Editor&, ui_kit::Ui&)> parts;
  // The Narrator tab's pane, and the words under the captions card.
  std::function<void(Editor&, ui_kit::Ui&, ui_kit::Rect)> narrator;
  std::function<void(Editor&, ui_kit::Ui&, ui_kit::Rect)> words;
  // The whole column while the slide defaults or a slide preview are open.
  std::function<void(Editor&, ui_kit::Ui&, ui_kit::Rect)> slide_defaults;
  std::function<void(Editor&, ui_kit::Ui&, ui_kit::Rect)> slide_preview;
  // The card of the slide at this place of the slice list.
  std::function<void(ui_kit::Ui&, Editor&, std::size_t)> slide_card;
  // Before the column draws: a slide's typing that lost the keyboard ends.
  std::function<void(ui_kit::Host&, EditorState&)> settle_slide_typing;
  // The slide canvas over the stage's picture (`image`, inside the visible
  // `viewport`); true when it took the pointer. Before it, a slide's typing
  // that was left behind lands (`force` while playing).
  std::function<bool(ui_kit::Ui&, EditorState&, ui_kit::Rect, ui_kit::Rect, std::vector<EditorEffect>&)> slide_canvas;
  std::function<void(ui_kit::Host&, EditorState&, bool)> slide_typing_left_behind;
};

// The title bar's rename state: the text while the project's name is
// edited, and the flag that gives the field the keyboard on its first frame.
struct TitleRename {
  std::optional<std::string> text;
  bool focus = false;
};

namespace transcript_ui {
struct TranscriptPanelState;
}
namespace narration_ui {
struct PaneState;
struct NarrationWriter;
}
namespace cleanup_ui {
struct CleanupSheet;
}

struct Editor {
  // ---- Start-up values, fixed
  EditorOptions options;
  bool interactive_demos = true;  // unless PALVORO_INTERACTIVE_DEMOS turns them off
  bool app_opens_projects = false;     // the application opens other projects
  bool app_handles_help = false;       // help and feedback go to the application
  bool hand_over_parts = false;        // recording parts is the application's
  // With `hand_over_parts`: the keys that steer the application's take, as
  // the Parts tab names them ("Ctrl+Alt+Shift+2 stop · …").
  std::string take_keys;
  std::string docs_address = "https://docs.palvoro.app/";

  // Ends the window loop's wait from any thread (a chooser answered).
  std::function<void()> wake = [] { ui_kit::Window::wake(); };

  // ---- Panels
  PanelBodies panels;
  HostedBodies hosted;  // set by the frame (frame::host_bodies)
  // Reads a picture from the system clipboard (none: no picture there);
  // the application sets it where the window system has one.
  std::function<std::optional<ClipboardPicture>()> clipboard_picture;

  // ---- The open project
  std::optional<EditorState> project;
  // The open project's folder is marked in use while it stays open, so that
  // nothing else moves it to the Trash or runs a preset over it. The mark
  // follows the folder (`follow_open_mark`, once a frame); the editor's own
  // move to the Trash lets go of it first.
  busy_projects::Mark open_mark;
  std::optional<std::filesystem::path> open_marked;
  // The transcript panel between frames (made when first asked for).
  std::shared_ptr<transcript_ui::TranscriptPanelState> transcript_panel;
  // The narration pane between frames (made when first asked for).
  std::shared_ptr<narration_ui::PaneState> narration_pane;
  std::shared_ptr<cleanup_ui::CleanupSheet> cleanup_sheet;
  // The one transcription of the open project, run by the application's
  // background work (the agents' transcribe follows the same); unset where
  // none is offered.
  struct Transcriber {
    std::function<Status(const TranscriptionRequest&)> start;
    struct Progress {
      std::string line;
      std::optional<double> fraction;
    };
    std::function<std::optional<Progress>()> running;
    std::function<std::optional<std::string>()> last_error;
    std::function<void()> cancel;
    // How many names the last finished run gave the speaker notes' spelling.
    std::function<std::size_t()> respelled;
  };
  std::optional<Transcriber> transcriber;
  bool ui_installed = false;
  bool gesture_group = false;
  bool buttons_held_before = false;
  std::uint64_t revision_at_frame_start = 0;

  // ---- Queues
  std::vector<EditorEffect> effects;
  std::deque<EditorRequest> requests;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> undo_toasts;           // toast, journal entry
  std::vector<std::pair<std::uint64_t, EditorCommand>> command_toasts;       // toast, command
  std::optional<std::pair<std::string, std::uint64_t>> unclaimed_toast_click;  // action, toast

  // ---- View
  InspectorTab tab = InspectorTab::Frame;
  InspectorTab previous_tab = InspectorTab::Frame;
  bool fullscreen = false;
  TitleRename rename;
  // The agents button as the application hands it over each frame; none
  // draws no button.
  std::optional<agent_button::AgentButton> agent_button;
  bool shortcuts_guide = false;
  std::shared_ptr<frame::GuideWindow> guide_window;  // while the guide shows
  bool settings_sheet = false;                          // "Editor settings" is open
  std::optional<PendingChooser> presets_folder_choice;  // its folder chooser
  settings_sheet::PresetsPlace presets_place;           // its presets folder, read when its files change
  bool files_hovering = false;                          // files dragged over the window this frame
  bool tray_shown = true;                               // the desktop shows the program's tray icon
  bool blade_mode = false;
  bool volume_lines_mode = false;
  bool place_zoom_mode = false;
  bool snapping = true;
  bool all_tracks = false;
  double timeline_zoom = 1.0;
  double timeline_scroll = 0;
  bool timeline_fit_request = false;
  // The clips whose speed editor the timeline opens on its next draw.
  std::optional<std::vector<std::size_t>> speed_editor_request;
  bool had_text_focus = false;
  // Words a command opened for typing (what they are, how many frames they
  // have waited) while their box has not taken the keyboard yet: the keys
  // typed meanwhile wait for it. `done` once the box took it, or the wait
  // was given up (the keys dropped).
  struct TypingWait {
    std::array<std::uint64_t, 4> what{};
    std::uint32_t frames = 0;  // frames the keys have waited for the box
    bool done = false;
  };
  std::optional<TypingWait> typing_wait;
  ui_kit::command_palette::CommandPalette palette;
  bool cleanup_sheet_open = false;
  bool voiceover_recording = false;
  bool part_recording = false;   // a take recorder or a finished part waits
  std::shared_ptr<take_recorder::TakeRecorder> take_recorder;  // the running take (editor/src/takes)
  std::shared_ptr<RecordYourself> record_yourself;  // the session's record-yourself flow (editor/src/takes)
  bool import_running = false;  // the import slot is taken (a job runs or is asked for)
  std::optional<import::ImportJob> import_job;  // the running import, with its sheet
  // A project or recording being read behind the window (session::open_path);
  // a newer open replaces it. Its answer, once a frame, opens it.
  std::unique_ptr<WindowJobs> opening_jobs;
  WindowJob opening;
  std::optional<std::filesystem::path> opening_folder;  // what `opening` reads
  // An agent's edit applied a slice a frame, with its sheet; the person's
  // edits wait until it is done (agents::advance_agent_batch).
  std::shared_ptr<agents::AgentBatchRun> agent_batch;
  // How long one slice of an agent's edit may run before the window's frame
  // goes on (the program's window); zero: every edit is applied whole
  // inside its call.
  std::chrono::microseconds agent_edit_slice{0};
  std::shared_ptr<frame::DeckImport> deck_import;  // a deck coming in as page slides
  std::shared_ptr<slide_frame::PendingCapture> frame_capture;  // a recording frame becoming a slide picture
  bool export_running = false;
  // An agent's export or launch pack runs (kept by the agents' job tick).
  bool agent_export_running = false;
  // Set by the application while it waits for the import or export; the
  // withdraw button clears it.
  std::optional<DeferredRequest> deferred_request;
  std::optional<FileChoice> file_choice;  // the one chooser the editor waits for
  std::optional<std::filesystem::path> trash_request;
  // The record-part sheet: open while set; the take's camera and microphone
  // as the sheet shows them (see record_part_sheet.h).
  struct RecordPartRequest {
    std::string title = "Record the next part";
    std::string where;  // where the part goes, in words
    std::optional<std::uint64_t> again;  // the take recorded again, in its place
    std::optional<Slice> clip;           // with `again`: only this clip of it is replaced
    std::optional<std::pair<Slice, Slice>> run;  // with `again`: only this run of clips is replaced
    bool has_camera = false;
    bool has_microphone = false;
    bool camera = false;
    bool microphone = false;
    std::optional<std::string> device;  // the phone or tablet the recording was made with
    bool whole_screen = true;           // else the part of the screen the last take had
  };
  std::optional<RecordPartRequest> record_part;
  // A part an agent asked for, recorded by the frame with the take
  // recorder; agents may ask only while `agent_parts` is set.
  std::optional<PartPlacement> agent_part;
  bool agent_parts = true;
  // A part the person confirmed where the application records parts
  // (`hand_over_parts`): what it records and where its takes go, taken by
  // the application with the `RecordPart` request.
  struct HandedPart {
    std::filesystem::path folder;
    std::optional<std::uint64_t> retake_of;
    bool camera = false;
    bool microphone = false;
    PartPlacement place = PartPlacement::end();
    std::uint64_t first_new_session = 0;  // takes from this index on are the part's
  };
  std::optional<HandedPart> handed_part;
  // The floating narration writer while it is open, and the line it added last.
  std::shared_ptr<narration_ui::NarrationWriter> narration_writer;  // editor/src/narration
  std::optional<std::uint64_t> written_line;
  std::shared_ptr<sheets::EditorSheets> sheets;  // export, unsaved changes, Trash (editor/src/sheets)
  std::optional<std::size_t> revealed_setting;        // the inspector reveals it on its next draw

  std::optional<std::size_t> selected_mask_rect;  // of the selected mask: 0 main, k extra k

  // ---- Playback
  bool playing = false;
  double shuttle_speed = 0;
  double shuttle_accumulator = 0;
  bool loop = false;
  std::optional<std::pair<double, double>> stop_at;  // stop time, return time
  bool clock_running = false;
  double clock_playhead = 0;
  std::unique_ptr<ClockPlayer> player;

  // ---- Preferences and savers
  // The current values, the file and the values last written to it.
  editor::EditorPrefsHandle prefs;
  bool prefs_loaded = false;  // the window tracking runs
  std::optional<Instant> prefs_changed;
  std::optional<editor::WindowBounds> window_seen;
  Instant window_seen_at{};
  std::uint64_t autosave_revision_seen = 0;
  Instant autosave_changed_at{};
  std::uint64_t saved_revision = 0;
  // The revision a rename wrote into the project's new folder: that write
  // only moved the project, so its place among the recent projects stays.
  std::optional<std::uint64_t> renamed_revision;
  // What must be written before the project when it is saved in place: its
  // error stops the save. Set by whoever holds such unwritten work.
  std::function<std::optional<std::string>()> pre_save;
  std::optional<Instant> retry_deadline;
  std::chrono::milliseconds retry_delay{0};
  // The autosave's write on the project's writer, until the window takes in
  // how it went: its outcome (left by the save's answer as the written saves
  // are taken in), the folder it was asked for, whether the autosaves before
  // it failed, and the session it saved.
  struct AutosaveWrite {
    std::shared_ptr<std::optional<Status>> outcome = std::make_shared<std::optional<Status>>();
    std::filesystem::path folder;
    bool after_failures = false;
    std::uint64_t session = 0;
  };
  std::optional<AutosaveWrite> autosave_write;
  bool save_dialog_open = false;
  bool timeline_dragging = false;
  // The clock of the savers; tests move it by hand.
  std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };

  // ---- The stage's state and preview (editor/src/stage)
  std::shared_ptr<stage::StageHost> stage;
  // The timeline's view between frames (editor/src/timeline).
  std::shared_ptr<timeline::TimelineView> timeline;

  // ---- Jobs and statistics
  // The project's file jobs (a ZIP, the raw files, the look kept, the folder
  // revealed), each listed in `jobs` until its notice, its answer, is shown;
  // their set is made with the first, with `wake`.
  std::unique_ptr<WindowJobs> file_jobs;
  std::vector<JobHandle> jobs;
  std::unique_ptr<FrameStats> stats;

  explicit Editor(EditorOptions options = EditorOptions::from_env());
  Editor(Editor&&) = default;

  void push_effect(EditorEffect effect) { effects.push_back(std::move(effect)); }
  // Shorthand for a toast effect.
  void toast(ToastLevel level, std::string title, std::optional<std::string> detail = {}, double duration = 4.5) {
    push_effect(EditorEffect::toast(level, std::move(title), std::move(detail), duration));
  }
  // Marks the open project's folder in use, and only it (a Save As or a
  // rename moves the mark; a closed project leaves none).
  void follow_open_mark();
  // Keeps at most 64 requests, dropping the oldest.
  void push_request(EditorRequest request);
  std::vector<EditorRequest> take_requests();
  void mark_prefs_changed() { prefs_changed = now(); }
  // The length of one output frame in ms (a frame rate of 0 counts as 1).
  double frame_ms() const;
};

// Count words take an "s" unless the count is exactly 1.
std::string counted(std::size_t n, std::string_view word);

}  // namespace palvoro
