#include "editor/src/takes/record_yourself.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "base/src/fsutil.h"
#include "editor/src/recording/voiceover_buttons.h"
#include "editor/src/recording/voiceover_ui.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_scope.h"
#include "editor/src/state/time_labels.h"
#include "project/src/camera_takes.h"
#include "project/src/slides/placement.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"
#include "project/src/wav.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "editor/src/common/gui_memory.h"

namespace palvoro {

namespace fs = std::filesystem;
namespace sc = record_scope::scope;
using ui_kit::Ui;

namespace {

constexpr double kSameRange = 0.01;
constexpr double kShortestRangeMs = 500;
constexpr std::size_t kShortestVoice = 4801;  // samples at 48 kHz, about 0.1 s
constexpr std::uint32_t kVoiceRate = 48000;
constexpr const char* kRecordGlyph = "\xee\x8f\xae";      // U+E3EE
constexpr const char* kMicrophoneGlyph = "\xee\x8c\xa6";  // U+E326

double steady_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void toast(std::vector<EditorEffect>& out, std::string title, std::optional<std::string> detail = {}) {
  out.push_back(EditorEffect::toast(ToastLevel::Info, std::move(title), std::move(detail), 4.5));
}

bool same_range(double a0, double a1, double b0, double b1) {
  return std::fabs(a0 - b0) <= kSameRange && std::fabs(a1 - b1) <= kSameRange;
}

bool is_page(const EditorState& s, std::uint64_t id) {
  for (const SlideItem& slide : s.project.slides)
    if (slide.id == id) return slide.template_ == SlideTemplate::Page;
  return false;
}

// Page slides lying within [a, b] widened by 1 ms at each end.
std::size_t pages_in(const EditorState& s, double a, double b) {
  std::size_t n = 0;
  for (const slides::SlideSpan& span : slides::slide_spans(s.live_slices()))
    if (span.start_ms >= a - 1 && span.end_ms <= b + 1 && is_page(s, span.slide_id)) ++n;
  return n;
}

std::optional<std::uint64_t> project_slide_at(const EditorState& s, double t) {
  const auto at = timeline::slide_at(s.live_slices(), t);
  if (!at || at->ref.hold) return std::nullopt;
  for (const SlideItem& slide : s.project.slides)
    if (slide.id == at->ref.id) return slide.id;
  return std::nullopt;
}

std::optional<fs::path> take_folder(const EditorState& s, const std::string& name) {
  if (!s.folder) return std::nullopt;
  auto path = camera_takes::take_folder_path(*s.folder, name);
  if (!path) return std::nullopt;
  return *path;
}

void remove_tree(const std::optional<fs::path>& path) {
  if (!path) return;
  std::error_code ec;
  fs::remove_all(*path, ec);
}

std::vector<std::int16_t> to_pcm(std::span<const float> samples) {
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767));
  }
  return pcm;
}

Status write_voice(const fs::path& path, std::span<const float> samples) {
  std::error_code ec;
  fsutil::create_private_dirs(path.parent_path(), ec);
  if (ec) return tl::unexpected(Error(ec.message()).context("creating " + path.parent_path().string()));
  return narration::write_wav(path, kVoiceRate, to_pcm(samples));
}

void dropout_toast(std::vector<EditorEffect>& out, double seconds) {
  if (auto notice = take_recorder::dropout_notice(seconds)) out.push_back(std::move(*notice));
}

bool arrow_right(const ui_kit::KeyPress& k) {
  return k.key == ui_kit::Key::Right && !k.shift && !k.ctrl && !k.alt && !k.command;
}

}  // namespace

// ---- The flow's state

RecordYourself::~RecordYourself() {
  // The host may be gone by now: its textures go with it.
  host = nullptr;
  cancel();
}

double RecordYourself::now() const { return clock ? clock() : steady_s(); }

void RecordYourself::set_playing_to(bool on, std::vector<EditorEffect>& out) {
  if (playing == on) return;
  playing = on;
  if (set_playing) set_playing(on);
  else out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::Play)));
}

RecordSetup* RecordYourself::setup() {
  if (auto* st = std::get_if<Setup>(&state)) return st->setup.get();
  if (auto* cd = std::get_if<Countdown>(&state)) return cd->setup.get();
  return nullptr;
}

LiveCamera* RecordYourself::live_camera() {
  if (RecordSetup* s = setup()) return s->camera_preview.get();
  if (auto* r = std::get_if<Recording>(&state)) return r->session->camera.get();
  return nullptr;
}

void RecordYourself::free_live() {
  if (live && host) record_yourself::free_live_texture(live, *host);
  live.reset();
}

void RecordYourself::open(EditorState& s, std::vector<EditorEffect>& out) {
  if (!is_closed()) return;
  // The person films themselves over the edit: with next to nothing to play
  // there is nothing to film over.
  if (timeline::total_ms(s.project.slices) < 500) {
    request.reset();
    toast(out, "Record your screen first: you film yourself over the edit");
    return;
  }
  begin(s, out);
}

void RecordYourself::open_with_request(EditorState& s, double start_ms, double end_ms,
                                       std::optional<std::string> deck_name, std::uint8_t choice,
                                       std::vector<EditorEffect>& out) {
  if (!is_closed()) return;
  request = OpenRequest{std::move(deck_name), start_ms, end_ms, choice};
  open(s, out);
}

bool RecordYourself::cancel_if_setup() {
  if (!std::holds_alternative<Setup>(state)) return false;
  cancel();
  return true;
}

void RecordYourself::cancel(EditorState* s) {
  if (RecordSetup* st = setup()) st->stop_camera();
  if (auto* r = std::get_if<Recording>(&state)) {
    record_yourself::RecordingSession& rs = *r->session;
    if (rs.voice) (void)rs.voice->stop();
    if (rs.camera) (void)rs.camera->stop();
    if (s) {
      if (rs.voice_only) {
        if (s->folder)
          if (auto path = narration::voiceover_path(*s->folder, rs.take_name)) remove_tree(*path);
      } else {
        remove_tree(take_folder(*s, rs.take_name));
      }
    }
  }
  state = Closed{};
  free_live();
}

void RecordYourself::begin(EditorState& s, std::vector<EditorEffect>& out) {
  set_playing_to(false, out);
  const std::optional<OpenRequest> req = std::exchange(request, std::nullopt);
  auto setup = std::make_unique<RecordSetup>();
  setup->open_camera = open_camera;
  if (!req) {
    setup->scope = record_scope::default_record_scope(s);
  } else {
    setup->scope = sc::Range{req->start_ms, req->end_ms};
    for (const slides::SlideSpan& span : slides::slide_spans(s.live_slices())) {
      if (same_range(span.start_ms, span.end_ms, req->start_ms, req->end_ms)) {
        setup->scope = sc::ThisSlide{span.slide_id};
        break;
      }
    }
    setup->voice_only = req->present_with == 2 ? present_with == 1 : req->present_with == 1;
    setup->deck_name = req->deck_name;
    setup->deck_range = std::pair(req->start_ms, req->end_ms);
  }
  camera_error.reset();
  if (!setup->voice_only) setup->start_camera();
  if (!setup->voice_only && !setup->camera_preview)
    camera_error = setup->inline_error.value_or("Couldn\u2019t start the camera");
  if (!req && !setup->camera_preview && !setup->voice_only) {
    toast(out, "Couldn\u2019t start the camera", setup->inline_error);
    return;
  }
  state = Setup{std::move(setup)};
}

void RecordYourself::start_countdown(EditorState& s, std::unique_ptr<RecordSetup> setup,
                                     std::vector<EditorEffect>& out) {
  const auto [start, end] = record_scope::record_range(s, setup->scope);
  (void)end;
  s.playhead_ms = std::clamp(start, 0.0, std::max(s.length_ms(), 0.0));
  set_playing_to(false, out);
  state = Countdown{std::move(setup), now() + 3};
}

namespace record_yourself {

void toast_error(std::vector<EditorEffect>& out, std::string message, const Error& error) {
  toast(out, std::move(message), error.to_string());
}

std::string bar_label(const BarFacts& f) {
  if (f.stalled) return "The microphone stopped";
  if (f.end_reached) return "Keep going \u00B7 the video waits";
  if (f.page) return *f.page;
  if (f.slide_waits) return "Keep going \u00B7 the slide waits \u00B7 \u2192 next";
  return f.voice_only ? "Recording your voice" : "Recording you";
}

bool scope_menu(Ui& m, ScopeChoices& c) {
  bool chosen = false;
  const record_scope::RecordScope current = *c.target;
  auto row = [&](std::string label, bool checked, record_scope::RecordScope scope) {
    ui_kit::menu::MenuItem item(std::move(label));
    item.check = checked ? 1 : 0;
    if (ui_kit::menu::item(std::move(item), m).clicked) {
      *c.target = std::move(scope);
      chosen = true;
    }
  };
  if (c.slide_here)
    row("This slide", current == record_scope::RecordScope(sc::ThisSlide{*c.slide_here}), sc::ThisSlide{*c.slide_here});
  if (c.stretch_name && c.stretch_range)
    row("\u201C" + *c.stretch_name + "\u201D", c.stretch_checked, sc::Range{c.stretch_range->first, c.stretch_range->second});
  if (c.this_part) row("This part", std::holds_alternative<sc::ThisPart>(current), sc::ThisPart{});
  row("The whole video",
      std::holds_alternative<sc::WholeVideo>(current) || (!c.this_part && std::holds_alternative<sc::ThisPart>(current)),
      sc::WholeVideo{});
  row("From the playhead (" + timeline::format_clock_centis(std::max(c.playhead_ms, 0.0)) + ")",
      std::holds_alternative<sc::FromPlayhead>(current), sc::FromPlayhead{});
  if (!c.hide_sound && c.use_microphone) {
    ui_kit::separator(m);
    auto sound = [&](const char* label, bool on) {
      ui_kit::menu::MenuItem item(label);
      item.check = *c.use_microphone == on ? 1 : 0;
      if (ui_kit::menu::item(std::move(item), m).clicked) {
        *c.use_microphone = on;
        chosen = true;
      }
    };
    sound("Camera and voice", true);
    sound("Camera only (keep the recorded sound)", false);
  }
  return chosen;
}

void draw_live_camera(RecordYourself& flow, Ui& ui, const EditorState& s, ui_kit::Rect stage, const CameraBoxAt& camera_box) {
  LiveCamera* camera = flow.live_camera();
  if (!camera) return;
  const std::shared_ptr<const CameraPreviewFrame> frame = camera->latest_preview();
  if (!frame) return;
  const auto picture = update_live_texture(flow.live, ui.host(), frame.get());
  if (!picture || !camera_box) return;
  const auto box = camera_box(s.playhead_ms);
  if (!box) return;
  const float scale = stage.width() / std::max(box->output_width, 1.0f);
  const ui_kit::Vec2 half{box->size.x * scale / 2, box->size.y * scale / 2};
  const ui_kit::Vec2 centre{stage.min.x + box->centre.x * scale, stage.min.y + box->centre.y * scale};
  const ui_kit::Rect r{{std::max(centre.x - half.x, stage.min.x), std::max(centre.y - half.y, stage.min.y)},
               {std::min(centre.x + half.x, stage.max.x), std::min(centre.y + half.y, stage.max.y)}};
  if (!(r.width() > 0 && r.height() > 0)) return;
  const float radius = std::clamp(std::round(box->radius * scale), 0.0f, 255.0f);
  Ui layer = ui.child(stage);
  layer.set_layer(ui_kit::Layer::Foreground);
  layer.push_id("record-yourself-live");
  paint_camera_image(layer, r, *picture, radius, s.style.camera.mirror);
  layer.stroke_rect(r, radius, 2, ui_kit::Color::rgb(0xFF8A5C));
}

bool placement_popup(Ui& ui, EditorState& s, RecordYourself::Placement& placement) {
  const ui_kit::Rect avail = ui.max_rect();
  const ui_kit::Rect area = ui_kit::Rect::from_size({avail.center().x - 200, avail.min.y + 56}, {400, 230});
  Ui layer = ui.child(area);
  layer.set_layer(ui_kit::Layer::Foreground);
  layer.push_id("record-yourself-placement");
  const ui_kit::Palette p = ui_kit::theme(layer);
  ui_kit::paint_shadow(layer, area, 10, 10, 28, p.shadow);
  layer.rect(area, 10, p.surface, 1, p.border);
  placement_card::CardState card;
  card.width = area.width();
  card.state = &s;
  card.take = placement.take;
  card.return_corner = placement.corner;
  card.added = std::move(placement.added);
  Ui body = layer.child(area.shrink(14));
  placement_card::show(body, card);
  placement.added = std::move(card.added);
  return card.done;
}

}  // namespace record_yourself

// ---- One frame

namespace {

using record_yourself::FrameInput;

struct Labels {
  double start = 0, end = 0;
  std::size_t pages = 0;
  std::optional<std::string> deck;
};

Labels labels_of(const EditorState& s, const RecordSetup& setup) {
  Labels l;
  std::tie(l.start, l.end) = record_scope::record_range(s, setup.scope);
  l.pages = pages_in(s, l.start, l.end);
  l.deck = record_yourself::deck_shown(setup, l.start, l.end);
  return l;
}

void back_to_setup(RecordYourself& flow, std::unique_ptr<RecordSetup> setup) {
  flow.state = RecordYourself::Setup{std::move(setup)};
}

void start_recording(RecordYourself& flow, EditorState& s, std::unique_ptr<RecordSetup> setup,
                     std::vector<EditorEffect>& out) {
  s.step_presentation.reset();
  const auto [a, b] = record_scope::record_range(s, setup->scope);
  const std::size_t pages = pages_in(s, a, b);
  std::optional<std::string> deck;
  if (setup->deck_name && setup->deck_range && same_range(setup->deck_range->first, setup->deck_range->second, a, b))
    deck = setup->deck_name;

  ++flow.take_counter;
  const double wall = flow.wall_ms ? flow.wall_ms()
                                   : double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
  const auto ms = static_cast<std::uint64_t>(std::isfinite(wall) ? std::max(wall, 0.0) : 0.0);
  const bool voice_only = setup->voice_only;
  const std::string name =
      voice_only ? voiceover::take_file_name(ms, flow.take_counter) : camera_takes::take_name(flow.take_counter, ms);

  std::unique_ptr<audio_ui::MicInput> voice;
  if (voice_only || setup->use_microphone) {
    const audio_ui::MicStarter start = flow.open_microphone ? flow.open_microphone : audio_ui::system_microphone();
    auto started = start();
    if (!started) {
      record_yourself::toast_error(out, "Couldn\u2019t start the microphone", started.error());
      return back_to_setup(flow, std::move(setup));
    }
    voice = std::move(*started);
  }

  std::unique_ptr<LiveCamera> camera;
  if (voice_only) {
    setup->stop_camera();
  } else {
    camera = std::move(setup->camera_preview);
    if (!camera) {
      if (voice) (void)voice->stop();
      return back_to_setup(flow, std::move(setup));
    }
    const std::optional<fs::path> folder = take_folder(s, name);
    const Status recording = folder ? camera->record_to(*folder / "camera")
                                    : Status(tl::unexpected(Error("the project has not been saved yet")));
    if (!recording) {
      if (voice) (void)voice->stop();
      record_yourself::toast_error(out, "Couldn\u2019t record the camera", recording.error());
      (void)camera->stop();
      remove_tree(folder);
      flow.free_live();
      return back_to_setup(flow, std::move(setup));
    }
  }

  s.set_playhead_clamped(a);
  flow.set_playing_to(true, out);
  auto session = std::make_unique<record_yourself::RecordingSession>();
  const std::optional<std::uint64_t> this_slide =
      std::holds_alternative<sc::ThisSlide>(setup->scope) ? std::optional(std::get<sc::ThisSlide>(setup->scope).slide)
                                                           : std::nullopt;
  session->pacer = PagePacer::make(s, a, b, this_slide);
  session->take_name = name;
  session->deck_name = deck;
  session->started_at = flow.now();
  session->camera = std::move(camera);
  session->voice = std::move(voice);
  session->previous_playhead = a;
  session->range_start = a;
  session->range_end = b;
  session->pages = pages > 0;
  session->voice_only = voice_only;
  session->this_slide = this_slide;
  flow.state = RecordYourself::Recording{std::move(session)};
}

void finish(RecordYourself& flow, EditorState& s, std::vector<EditorEffect>& out) {
  std::unique_ptr<record_yourself::RecordingSession> r = std::move(std::get<RecordYourself::Recording>(flow.state).session);
  flow.state = RecordYourself::Closed{};
  flow.set_playing_to(false, out);
  flow.free_live();
  const double now = flow.now();
  const double final_end = r->pacer.final_end(s, now);
  const std::optional<double> end_bound =
      r->end_reached ? r->range_end + r->pacer.extensions_total(now) : final_end;
  const bool stretch = r->end_reached && r->last_voice.has_value();

  if (r->camera) {
    const std::optional<fs::path> folder = take_folder(s, r->take_name);
    auto written = r->camera->stop();
    r->camera.reset();
    std::optional<voiceover::Take> voice;
    if (r->voice) voice = r->voice->stop();
    if (!written) {
      remove_tree(folder);
      return record_yourself::toast_error(out, "Couldn\u2019t save the camera", written.error());
    }
    if (!*written || (*written)->duration_ms < kShortestRangeMs) {
      remove_tree(folder);
      return toast(out, "Nothing was recorded (the take was too short)");
    }
    if (!r->anchor) {
      remove_tree(folder);
      return toast(out, "Nothing was recorded (the video didn\u2019t play)");
    }
    const LiveCamera::Written cam = **written;
    bool has_voice = false;
    if (voice && voice->anchor && folder) {
      const std::vector<float> aligned =
          camera_takes::align_voice_samples(voice->samples, kVoiceRate, *voice->anchor, cam.start_clock, cam.duration_ms);
      if (auto saved = write_voice(*folder / "voice.wav", aligned); !saved)
        record_yourself::toast_error(out, "Your voice couldn\u2019t be saved: the take is camera only", saved.error());
      else
        has_voice = true;
    }
    edits::CameraTakeCommit c;
    c.end_bound = end_bound;
    c.folder = r->take_name;
    c.page_changes = r->pacer.page_changes();
    c.length = std::min(cam.duration_ms, (now - cam.start_clock) * 1000);
    c.output_start = *r->anchor;
    c.clip_from = r->range_start;
    c.width = cam.width;
    c.height = cam.height;
    c.voice = has_voice;
    c.stretch = stretch;
    c.pages = r->pages;
    const bool first = s.project.camera_takes.empty();
    const Corner corner = s.style.camera.corner;
    const edits::AddedTake added = edits::commit_camera_take(s, c);
    if (!added.added) {
      remove_tree(folder);
      return toast(out, "Nothing was recorded over the video");
    }
    const double from = std::max(r->range_start, 0.0);
    const double to = std::min(s.length_ms(), r->range_start + cam.duration_ms);
    out.push_back(EditorEffect::edit_notice(
        r->deck_name ? "Presented \u201C" + *r->deck_name + "\u201D on camera"
                     : "Recorded you over " + timeline::format_clock_centis(from) + " \u2013 " +
                           timeline::format_clock_centis(to)));
    if (has_voice) dropout_toast(out, voice->filled_gap);
    if (first) flow.placement = RecordYourself::Placement{added.id, corner, {}};
    return;
  }

  // Just the voice.
  voiceover::Take voice = r->voice ? r->voice->stop() : voiceover::Take{};
  r->voice.reset();
  if (!r->anchor || voice.samples.size() < kShortestVoice)
    return toast(out, "Nothing was recorded (the take was too short)");
  Result<fs::path> path = s.folder ? narration::voiceover_path(*s.folder, r->take_name)
                                   : Result<fs::path>(tl::unexpected(Error("the project has not been saved yet")));
  Status saved = path ? write_voice(*path, voice.samples) : Status(tl::unexpected(path.error()));
  if (!saved) return record_yourself::toast_error(out, "Couldn\u2019t save your voice", saved.error());
  double length = double(voice.samples.size()) * 1000 / kVoiceRate;
  if (voice.anchor) length = std::min(length, (now - *voice.anchor) * 1000);
  edits::VoiceoverTakeCommit c;
  c.end_bound = end_bound;
  c.file = r->take_name;
  c.page_changes = r->pacer.page_changes();
  c.length = length;
  c.output_start = *r->anchor;
  c.clip_from = r->range_start;
  c.stretch = stretch;
  c.pages = r->pages;
  if (!edits::commit_voiceover_take(s, c).added) {
    remove_tree(*path);
    return toast(out, "Nothing was recorded over the video");
  }
  out.push_back(EditorEffect::edit_notice(r->deck_name ? "Presented \u201C" + *r->deck_name + "\u201D with your voice"
                                                       : "Recorded your voice from " +
                                                             timeline::format_clock_centis(std::max(r->range_start, 0.0))));
  dropout_toast(out, voice.filled_gap);
}

void discard(RecordYourself& flow, EditorState& s, std::optional<std::string> camera_error,
             std::vector<EditorEffect>& out) {
  flow.cancel(&s);
  flow.set_playing_to(false, out);
  if (camera_error) toast(out, "The camera stopped: nothing was kept", std::move(camera_error));
  else toast(out, "Take thrown away: nothing was changed");
}

void recording_frame(RecordYourself& flow, Ui& ui, EditorState& s, const FrameInput& in, bool escape,
                     std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  record_yourself::RecordingSession& r = *std::get<RecordYourself::Recording>(flow.state).session;
  const double now = flow.now();

  // 1. Where the first frame (or sound) belongs on the output timeline,
  //    refined during the first second.
  if (flow.playing && (!r.anchor || now - r.started_at < 1.0)) {
    const std::optional<double> clock = r.camera ? r.camera->first_frame_clock()
                                        : r.voice ? r.voice->status()
                                                  : std::nullopt;
    if (clock) {
      const std::optional<double> at = in.player ? in.player(*clock) : std::nullopt;
      r.anchor = (at ? *at : s.playhead_ms / 1000 - (now - *clock)) * 1000;
    }
  }

  // 2. This frame's readings.
  const double previous = r.previous_playhead;
  r.previous_playhead = s.playhead_ms;
  const double elapsed = now - r.started_at;
  const float level = r.voice ? r.voice->level() : 0.0f;
  const bool stalled = r.voice && r.voice->is_stalled();
  const std::optional<std::string> camera_error = r.camera ? r.camera->error_text() : std::nullopt;
  bool advance = host.consume_key_if(arrow_right);

  // 3. During the hold at the end the arrow brings in the slide's steps.
  if (r.end_reached && advance)
    if (auto slide = project_slide_at(s, s.playhead_ms); slide && edits::present_step(s, *slide, elapsed, true))
      advance = false;

  // 4. The pages wait; the range end is reached.
  bool reached_now = false;
  if (!r.end_reached) {
    if (r.anchor) {
      std::vector<EditorEffect> paced;
      (void)r.pacer.step(s, now, elapsed, advance, flow.playing, r.range_end, paced);
      // The pacer pauses and plays with the play command.
      for (EditorEffect& e : paced) {
        if (e.kind == EffectKind::RunCommand && e.command.is(CommandTag::Play)) flow.set_playing_to(!flow.playing, out);
        else out.push_back(std::move(e));
      }
    }
    const auto advanced = r.pacer.last_advance();
    const bool recent = advanced && now - *advanced < 1.0;
    if (!r.pacer.waiting() && !recent && !r.pacer.ended() && s.playhead_ms >= r.range_end - 1) {
      reached_now = true;
      if (r.voice && r.anchor) {
        r.end_reached = std::pair(r.range_end, now);
        r.last_voice.reset();
        flow.set_playing_to(false, out);
        s.set_playhead_clamped(std::max(r.range_start, r.range_end - 1));
      }
    }
  }

  // 5. Voice heard after the end keeps the take going.
  if (r.end_reached && level > 0.05f) r.last_voice = now;

  // 6. The live picture and the bar.
  if (in.stage) record_yourself::draw_live_camera(flow, ui, s, *in.stage, in.camera_box);
  const auto advanced = r.pacer.last_advance();
  const bool recent = advanced && now - *advanced < 1.0;
  record_yourself::BarFacts facts;
  facts.stalled = stalled;
  facts.end_reached = r.end_reached.has_value();
  facts.page = deck_page_hint(s, r.range_end);
  facts.slide_waits = (r.pacer.waiting() && !r.pacer.waiting_at_page()) || recent;
  facts.voice_only = r.voice_only;
  const bool stop = voiceover_ui::recording_pill(ui, record_yourself::bar_label(facts), elapsed,
                                                 r.voice && !stalled ? std::optional(level) : std::nullopt);

  // 7. Decide.
  int wait = 2;
  if (r.pacer.ended()) wait = 1;
  else if (r.pacer.waiting())
    wait = flow.playing && r.pacer.wait_began() && now - *r.pacer.wait_began() > 0.4 ? 1 : 0;
  else if (recent) wait = 0;
  bool done = false;
  if (r.end_reached) {
    const double since = r.last_voice ? *r.last_voice : r.end_reached->second;
    done = (flow.playing && now - r.end_reached->second > 0.4) || now - since > 1.2;
  } else if (previous - s.playhead_ms > 250 || (!flow.playing && elapsed > 0.3)) {
    done = wait == 2 || wait == 1;
  } else {
    done = (wait == 2 && reached_now) || wait == 1;
  }
  if (escape || camera_error) return discard(flow, s, camera_error, out);
  if (stop || done) return finish(flow, s, out);
  host.request_repaint_after(0.033);
}

void setup_frame(RecordYourself& flow, Ui& ui, EditorState& s, std::vector<EditorEffect>& out) {
  RecordSetup& setup = *std::get<RecordYourself::Setup>(flow.state).setup;
  ui_kit::Host& host = ui.host();
  if (!setup.voice_only && !setup.camera_preview && !setup.inline_error) setup.start_camera();
  if (setup.voice_only && setup.camera_preview) {
    setup.stop_camera();
    flow.free_live();
  }
  const Labels l = labels_of(s, setup);
  record_yourself::SheetData data(setup, flow.present_with);
  if (setup.camera_preview)
    if (auto frame = setup.camera_preview->latest_preview()) data.picture = record_yourself::update_live_texture(flow.live, host, frame.get());
  data.mirror = s.style.camera.mirror;
  const std::optional<std::string> part_label = record_scope::part_label_at(s, s.playhead_ms);
  data.range = record_yourself::range_label(setup.scope, l.deck, part_label, l.start, l.end);
  data.mode = record_yourself::mode_label(setup.voice_only, setup.use_microphone);
  data.length = record_yourself::length_label(l.end - l.start, l.pages);
  data.slide_here = project_slide_at(s, s.playhead_ms);
  data.two_parts = record_scope::parts(s).size() >= 2;
  data.pages = l.pages;
  data.has_recordings = l.pages > 0 && record_scope::range_has_recordings(s, l.start, l.end);
  data.playhead_ms = s.playhead_ms;
  data.stretch_name = setup.deck_name;
  data.stretch_range = setup.deck_range;
  const bool ready = setup.camera_preview != nullptr || setup.voice_only;

  const record_yourself::SheetWords words = record_yourself::sheet_words(l.deck.has_value(), l.pages, setup.voice_only);
  namespace sheet = ui_kit::sheet;
  const sheet::Sheet sh = sheet::width(sheet::subtitle(sheet::make("record-yourself", words.title), words.subtitle), 460);
  enum class Act { None, Start, Cancel };
  auto shown = sheet::show(
      sh, ui, [&](Ui& body) { record_yourself::setup_panel(data, body); },
      [&](Ui& footer) {
        Act act = Act::None;
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& primary) {
          primary.set_enabled(ready);
          if (ui_kit::button_ui(primary, ui_kit::KitButton(words.primary)
                                             .with_kind(ui_kit::ButtonKind::Primary)
                                             .with_size(ui_kit::ButtonSize::Medium)
                                             .with_icon(words.microphone_icon ? kMicrophoneGlyph : kRecordGlyph))
                      .clicked &&
              ready)
            act = Act::Start;
        });
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Cancel").with_size(ui_kit::ButtonSize::Medium)).clicked)
          act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::Cancel || shown.close) return flow.cancel(&s);
  if (act == Act::None && ready && editor_input::take_enter(host)) act = Act::Start;
  if (act != Act::Start) return;
  const Labels now = labels_of(s, setup);
  if (now.end - now.start < kShortestRangeMs) {
    return toast(out, "Nothing left to record over", "Move the playhead back, or choose Change \u203A The whole video.");
  }
  auto owned = std::move(std::get<RecordYourself::Setup>(flow.state).setup);
  flow.start_countdown(s, std::move(owned), out);
}

void countdown_frame(RecordYourself& flow, Ui& ui, EditorState& s, const FrameInput& in, bool escape,
                     std::vector<EditorEffect>& out) {
  auto& cd = std::get<RecordYourself::Countdown>(flow.state);
  if (in.stage) record_yourself::draw_live_camera(flow, ui, s, *in.stage, in.camera_box);
  const bool camera = cd.setup->camera_preview != nullptr;
  if (escape) return back_to_setup(flow, std::move(cd.setup));
  const double left = cd.deadline - flow.now();
  if (left > 0) {
    voiceover_ui::countdown_overlay(ui, left, camera ? "Look at the camera\u2026 Esc cancels"
                                                     : "Get ready to talk\u2026 Esc cancels");
    ui.host().request_repaint_after(0);
    return;
  }
  start_recording(flow, s, std::move(cd.setup), out);
}

}  // namespace

namespace record_yourself {

void show(RecordYourself& flow, Ui& ui, EditorState& s, const FrameInput& in, std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  flow.host = &host;
  flow.playing = in.playing;
  const bool counting_or_recording = std::holds_alternative<RecordYourself::Countdown>(flow.state) || flow.recording();
  const bool escape = counting_or_recording && host.consume_key(ui_kit::Key::Escape);
  if (!flow.is_closed()) flow.placement.reset();
  if (std::holds_alternative<RecordYourself::Setup>(flow.state)) return setup_frame(flow, ui, s, out);
  if (std::holds_alternative<RecordYourself::Countdown>(flow.state)) return countdown_frame(flow, ui, s, in, escape, out);
  if (flow.recording()) return recording_frame(flow, ui, s, in, escape, out);

  // The placement card after the project's first camera take.
  if (!flow.placement) return;
  if (!edits::camera_take(s, flow.placement->take)) {
    flow.placement.reset();
    return;
  }
  const bool done = placement_popup(ui, s, *flow.placement);
  if (done || host.consume_key(ui_kit::Key::Escape)) {
    flow.placement.reset();
    out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, 2)));
  }
}

}  // namespace record_yourself
}  // namespace palvoro
