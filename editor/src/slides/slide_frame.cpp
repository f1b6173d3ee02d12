/*
 * Copies the recording frame under the playhead onto a slide in three steps. start_capture checks
 * the request, notes the target and builds the scene; a worker draws that scene into a staged
 * picture; poll_capture collects the answer and hands it to apply_frame_capture. The target is
 * validated again just before the edit, because the project can change while the worker draws.
 * While e.frame_capture is set, no second capture starts and the buttons are disabled.
 */
#include "editor/src/slides/slide_frame.h"

#include <chrono>
#include <system_error>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "editor/src/state/snapshot.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::slide_frame {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "The slide or its picture changed while capturing. Choose the frame again.";
constexpr const char* kCaptureFile = "recording-frame.png";

bool takes_frames(SlideTemplate kind) {
  return kind == SlideTemplate::Image || kind == SlideTemplate::TextImage || kind == SlideTemplate::BeforeAfter;
}

Status kind_accepts(const SlideItem& slide, bool after) {
  if (!takes_frames(slide.template_))
    return fail("Use current frame is available on Image, Split and Before / After slides");
  if (after && slide.template_ != SlideTemplate::BeforeAfter)
    return fail("The After picture is available on Before / After slides");
  return {};
}

// The first clip showing the slide (not a hold): its index.
std::optional<std::size_t> first_part(const EditorState& s, std::uint64_t slide) {
  const auto& slices = s.project.slices;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (slices[i].is_slide() && slices[i].slide->id == slide) return i;
  }
  return std::nullopt;
}

// Relative paths are resolved against the project folder; without a folder, or when already
// absolute, the path comes back as it is.
fs::path in_project(const EditorState& s, const fs::path& p) {
  if (p.is_relative() && s.folder) return *s.folder / p;
  return p;
}

// Two missing pictures count as the same, one missing picture does not. Normalized paths are
// compared first, so "assets/./a.png" equals "assets/a.png" without a look at the disk; only then
// is the file system asked whether both name one file, and an error there counts as different.
bool same_picture(const EditorState& s, const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  const fs::path x = in_project(s, *a).lexically_normal(), y = in_project(s, *b).lexically_normal();
  if (x == y) return true;
  std::error_code ec;
  return fs::equivalent(x, y, ec) && !ec;
}

// Returns a reference into `slide`, so it must not outlive that slide.
const std::optional<fs::path>& side_picture(const SlideItem& slide, bool after) {
  return after ? slide.after_image : slide.image;
}

}  // namespace


Result<FrameCaptureTarget> check_target(const EditorState& s, std::uint64_t slide, bool after) {
  const SlideItem* item = edits::find_slide(s, slide);
  if (!item) return fail("The slide no longer exists");
  PV_TRY(kind_accepts(*item, after));
  const auto part = first_part(s, slide);
  if (!part) return fail("The slide is no longer on the timeline");
  // The clip's key is noted instead of its index, since the index can shift when the timeline is
  // edited during the draw; validate_target turns the key back into a current index.
  const auto key = s.clips.id_at(*part);
  if (!key) return fail("The slide moved");
  FrameCaptureTarget t;
  t.picture = side_picture(*item, after);
  t.fit = after ? item->after_fit : item->fit;
  t.stamp = s.session_number;
  t.slide = slide;
  t.part = *key;
  t.after = after;
  return t;
}

Result<std::uint64_t> validate_target(const FrameCaptureTarget& target, const EditorState& s) {
  if (s.session_number != target.stamp) return fail(kChanged);
  const auto index = s.clips.index_of(target.part);
  const auto& slices = s.project.slices;
  // The order matters: the index is checked against the slice count before it is used, and `slide`
  // is read only once the slice is known to be a slide.
  if (!index || *index >= slices.size() || !slices[*index].is_slide() || slices[*index].slide->id != target.slide)
    return fail(kChanged);
  const SlideItem* item = edits::find_slide(s, target.slide);
  if (!item) return fail("The slide no longer exists");
  // If the side held a.png at the start and holds b.png now, the capture is refused, so a picture
  // chosen meanwhile is not overwritten.
  if (!same_picture(s, side_picture(*item, target.after), target.picture)) return fail(kChanged);
  // The template may have changed during the draw, so the kind is checked again here.
  PV_TRY(kind_accepts(*item, target.after));
  return target.slide;
}

Scene capture_scene(EditorState& s) {
  Scene scene = s.build_scene_at(s.style.width, s.style.height);
  scene.camera.reset();
  scene.callouts.reset();
  scene.captions.clear();
  scene.key_presses.clear();
  scene.magnifiers.clear();
  scene.presenter_spans.clear();
  scene.style.cursor.visible = false;
  return scene;
}

Result<fs::path> reserve_capture_path(const Scene& scene, double ms, const fs::path& folder, const CancelFlag& cancel) {
  std::error_code ec;
  fsutil::create_private_dirs(folder, ec);
  if (ec) return fail(ec.message());
  const fs::path destination = folder / kCaptureFile;
  // An existing file is refused before drawing starts, so the remove_partial calls below are not
  // reached for a picture that was there before.
  if (fsutil::exists_no_follow(destination)) return fail("The frame capture destination is already in use");
  // The draw takes seconds: 2500 ms becomes 2.5. The result is an error, a cancellation or, when
  // neither matches below, a finished picture.
  auto drawn = exporting::render_to_file(scene, ms / 1000, destination, cancel);
  if (auto* error = std::get_if<Error>(&drawn)) {
    exporting::remove_partial(destination);
    return tl::unexpected(*error);
  }
  if (std::holds_alternative<exporting::ExportCancelled>(drawn)) {
    exporting::remove_partial(destination);
    return fail("Frame capture stopped before finishing");
  }
  return destination;
}

// The worker owns the stage and shares the scene, so it needs nothing from EditorState. The answer
// keeps a plain pointer to the PendingCapture whose own `jobs` holds it; a shared pointer there
// would let the capture keep itself alive.
Result<std::shared_ptr<PendingCapture>> start_worker(std::shared_ptr<const Scene> scene, double ms,
                                                     projects::AgentStage stage, FrameCaptureTarget target,
                                                     std::function<void()> wake) {
  auto pending = std::make_shared<PendingCapture>(std::move(wake));
  pending->target = target;
  // The draw stops at its next step when told to: the quit does not wait
  // for a picture the person has not got yet. The answer runs only from
  // the capture's own set, while the capture lives.
  pending->job = pending->jobs.start(
      "slide-recording-frame", AtQuit::Stop,
      [scene = std::move(scene), ms, stage = std::move(stage)](const CancelFlag& stop) mutable {
        CaptureResult out;
        // The staging folder is read here, before the stage is moved into the result.
        out.picture = reserve_capture_path(*scene, ms, stage.staging(), stop);
        // A capture dropped meanwhile deletes its stage here, not on the
        // window thread.
        if (out.picture && !stop.is_cancelled()) out.stage.emplace(std::move(stage));
        return out;
      },
      [p = pending.get()](CaptureResult out) { p->result = std::move(out); });
  if (!pending->job) return fail("the frame capture\u2019s thread couldn\u2019t start");
  return pending;
}

// `stage` is taken by value, so every early return also ends its life here.
Status apply_frame_capture(EditorState& s, const FrameCaptureTarget& target, const fs::path& picture,
                           projects::AgentStage stage) {
  PV_TRY(validate_target(target, s));
  // The snapshot is taken after validation and before the first change, so a refused target needs
  // no restore and a failed edit can be undone whole.
  agents::AgentSnapshot snapshot = agents::AgentSnapshot::take(s);
  // When the caller already has a journal group open, neither seal runs and the edit stays in that
  // group.
  const bool grouped = s.journal.group_open();
  if (!grouped) s.seal();
  Status done = [&]() -> Status {
    // This points at the local `stage`, so it is cleared again before PV_TRY can leave the lambda;
    // otherwise the editor state would keep a dangling pointer.
    s.agent_stage = &stage;
    Result<fs::path> kept = s.folder ? edits::picture_destination(s, picture)
                                     : Result<fs::path>(stage.destination() / picture.filename());
    Status set = kept ? edits::use_frame_on_slide(s, target.slide, target.after, *kept) : Status(tl::unexpected(kept.error()));
    s.agent_stage = nullptr;
    PV_TRY(set);
    // The stage is committed last, once the slide edit has succeeded. A failed commit becomes the
    // lambda's result too, so the restore below also takes back the edit.
    return projects::commit_staged_asset(stage);
  }();
  if (!done) {
    std::move(snapshot).restore(s);
    return done;
  }
  // back() on an empty journal would be undefined, hence the check.
  if (!s.journal.entries.empty()) s.journal.entries.back().label = "Use recording frame";
  if (!grouped) s.seal();
  return {};
}

void start_capture(Editor& e, std::uint64_t slide, double ms, bool after) {
  if (!e.project || e.frame_capture) return;
  EditorState& s = *e.project;
  auto refuse = [&](const Error& error) {
    e.push_effect(EditorEffect::toast(ToastLevel::Error, "Couldn’t capture the frame", error.to_string(), 4.5));
  };
  auto still = edits::still_at_playhead(s, ms);
  if (!still) return refuse(still.error());
  auto target = check_target(s, slide, after);
  if (!target) return refuse(target.error());
  // The stage comes after the frame and target checks, so a request refused by them creates none.
  auto stage = projects::create_agent_stage(s.folder ? *s.folder : s.project.recording);
  if (!stage) return refuse(stage.error());
  auto scene = std::make_shared<const Scene>(capture_scene(s));
  // The worker draws at still->output_ms, the time still_at_playhead found for the playhead, not
  // at `ms` itself.
  auto started = start_worker(std::move(scene), still->output_ms, std::move(*stage), *target, e.wake);
  if (!started) {
    e.push_effect(
        EditorEffect::toast(ToastLevel::Error, "Couldn’t start frame capture", started.error().to_string(), 4.5));
    return;
  }
  e.frame_capture = std::move(*started);
  e.push_effect(EditorEffect::toast(ToastLevel::Info, "Capturing recording frame…", std::nullopt, 1.5));
}

void poll_capture(Editor& e, ui_kit::Host& host) {
  if (!e.frame_capture) return;
  if (!e.project || e.project->session_number != e.frame_capture->target.stamp) {
    e.frame_capture.reset();
    return;
  }
  // Returning before answer_ready leaves a finished picture waiting, so the slide does not change
  // in the middle of a drag.
  if (host.any_button_held()) return;
  e.frame_capture->jobs.answer_ready();
  // A job that has ended without a result is not waited for; it falls through to the failure
  // message below.
  if (!e.frame_capture->result && e.frame_capture->job.pending()) {
    host.request_repaint_after(0.04);
    return;
  }
  // Moving the pointer out empties e.frame_capture before the edit, so a failure is reported once
  // and a new capture can start whatever the outcome.
  std::shared_ptr<PendingCapture> pending = std::move(e.frame_capture);
  // This stays the outcome when there is no result, or when the picture was drawn but the stage
  // was withheld because the job had been told to stop.
  Status outcome = fail("Frame capture stopped before finishing");
  if (std::optional<CaptureResult>& got = pending->result) {
    if (!got->picture) {
      outcome = tl::unexpected(got->picture.error());
    } else if (got->stage) {
      outcome = apply_frame_capture(*e.project, pending->target, *got->picture, std::move(*got->stage));
    }
  }
  if (outcome) {
    e.push_effect(EditorEffect::edit_notice("Recording frame added to slide"));
  } else {
    e.push_effect(EditorEffect::toast(ToastLevel::Error, "The picture wasn’t changed", outcome.error().to_string(), 4.5));
  }
}

void capture_row(ui_kit::Ui& ui, Editor& e, const SlideItem& slide, bool after) {
  if (!e.project || !kind_accepts(slide, after)) return;
  EditorState& s = *e.project;
  const auto still = edits::still_at_playhead(s, s.playhead_ms);
  const bool pending = e.frame_capture != nullptr;
  // Only the slide is compared, so both rows of a Before / After slide read "Capturing…" during
  // its capture.
  const bool mine = pending && e.frame_capture->target.slide == slide.id;
  std::string label = "Use current frame";
  if (mine) label = "Capturing…";
  else if (slide.template_ == SlideTemplate::BeforeAfter) label = after ? "Use frame for After" : "Use frame for Before";
  const bool enabled = !pending && still.has_value();
  ui_kit::KitButton button(label);
  button.size = ui_kit::ButtonSize::Small;
  if (enabled) {
    button.tooltip =
        "Copy the recording frame with its crop and privacy masks; camera, cursor and decorative overlays are excluded";
  } else {
    // still.error() is read only when nothing is pending; the button is then disabled because
    // `still` holds an error.
    button.tooltip = pending ? std::string("A recording frame is being captured") : still.error().to_string();
  }
  ui_kit::Ui row = ui.child(ui.allocate({ui_kit::available_width(ui), 26}));
  // Separate ids keep the two rows of a Before / After slide apart even while their labels are
  // equal.
  row.push_id(after ? "capture-after" : "capture-main");
  row.set_enabled(enabled);
  if (ui_kit::button_ui(row, std::move(button)).clicked && enabled) start_capture(e, slide.id, s.playhead_ms, after);
  // The hint is left out of the After row, so a slide with two rows shows it once.
  if (!pending && !still && !after) {
    const auto p = ui_kit::theme(ui);
    ui_kit::wrapped_text(ui, "To use a recording frame, move the playhead onto footage while keeping this slide selected.",
                         ui_kit::font(0, 11), p.text_secondary);
  }
}

}  // namespace palvoro::slide_frame
