/*
 * Turns narration lines into presenter clips and words their cost and progress. present_lines
 * settles the avatar and the key, has lines without fitting speech spoken first, and starts clip
 * jobs for the others. Lines sent to speech wait in the pane's present_when_spoken until
 * present_spoken finds them done and hands them to start_for_lines. show_results then polls the
 * jobs and tells the person how they ended. The project's camera presenter decides which avatar's
 * clips count, while the AI settings supply the engine, resolution and voice.
 */
#include "editor/src/narration/presenter_commands.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ai/src/heygen/records.h"
#include "editor/src/session/editor.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/narration/presenter_status.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/narration/picker_rows.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::presenter {

using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

constexpr std::string_view kPaste = "Paste your HeyGen API key in the avatar list.";

// Each hook of the pane's work may be unset, which counts as having no key.
bool has_heygen_key(PaneState& pane) { return pane.work && pane.work->has_key && pane.work->has_key(true); }

std::optional<std::string> heygen_key(PaneState& pane) {
  if (!pane.work || !pane.work->key) return std::nullopt;
  return pane.work->key(true);
}

// A clip_maker set in the pane's work takes precedence; the call below reaches the presenter
// namespace's own function of the same name.
Maker maker_for(PaneState& pane, const std::string& key) {
  if (pane.work && pane.work->clip_maker) return pane.work->clip_maker(key);
  return clip_maker(key);
}

// A line spoken with the presenter voice, when one is set.
bool matches_presenter_voice(const NarrationClip& c, const AiSettings& settings) {
  if (!settings.presenter_voice) return true;
  // The fallback has to agree with the model mode_choice speaks with. If the two differed, a line
  // would be spoken with one model, fail this test and get no clip.
  const std::string model = settings.presenter_voice->heygen_model.value_or(std::string(heygen::kCatalogModel));
  return c.voice_id == settings.presenter_voice->voice_id && c.model_id == model;
}

// Sets flags for the pane to act on when it is next drawn; the section is unfolded too, so that
// the avatar list has its place on screen.
void open_avatar_list(PaneState& pane) {
  pane.avatars.open_request = true;
  pane.presenter_unfolded = true;
}

void connect_first(PaneState& pane, Editor& e) {
  open_avatar_list(pane);
  e.toast(ToastLevel::Warning, "Connect HeyGen first", std::string(kPaste));
}

std::vector<std::uint64_t> all_lines(const EditorState& s) {
  std::vector<std::uint64_t> ids;
  for (const NarrationClip& c : s.project.narration) ids.push_back(c.id);
  return ids;
}

// Starts clip jobs for `ids` with the chosen avatar's engine; a repaint is
// asked for a little later so that the first progress shows.
std::size_t start_with_key(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& ids, bool must_match) {
  // The project must be open, which both callers check. `must_match` is true from
  // remake_for_engine, whose lines already have a clip, and false from start_for_lines, whose
  // lines have none. The key is read again here, and without one nothing starts.
  const AiSettings settings = narration_ui::pane_settings(pane);
  const auto key = heygen_key(pane);
  if (!key || !e.project->style.camera.presenter) return 0;
  const auto engine = engine_for_avatar(e.project->style.camera.presenter->look_id, settings);
  const std::size_t started = start_jobs(*e.project, ids, engine, settings.presenter_resolution_to_use(), must_match,
                                         maker_for(pane, *key), e.wake);
  if (started > 0 && e.wake) e.wake();
  return started;
}

}  // namespace

// The engine setting belongs to the avatar in the settings. A project that uses another avatar
// gets none, so an engine picked for one avatar isn't applied to a different one.
std::optional<std::string> engine_for_avatar(std::string_view avatar_id, const AiSettings& settings) {
  if (settings.avatar && settings.avatar->avatar_id == avatar_id) return settings.presenter_engine_to_use();
  return std::nullopt;
}

// Keeps the asked order and drops repeats. A line qualifies when it has current audio, isn't being
// spoken, has no job at work, has no clip for the project's look, and was spoken with the
// presenter voice if one is set. With no presenter in the project there are none.
std::vector<std::uint64_t> lines_to_present(PaneState& pane, const EditorState& s,
                                            const std::vector<std::uint64_t>& clip_ids) {
  const AiSettings settings = narration_ui::pane_settings(pane);
  if (!s.style.camera.presenter) return {};
  const std::string& look = s.style.camera.presenter->look_id;
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : clip_ids) {
    if (std::find(out.begin(), out.end(), id) != out.end()) continue;
    const NarrationClip* c = line_of(s, id);
    if (!c || !c->current_audio() || narration_ui::being_spoken(s, id)) continue;
    // A line whose job is still working has no clip yet, so without this test a second request
    // would start a second job for it.
    if (const PresenterStatus* st = status_of(s, id); st && st->working()) continue;
    // The engine isn't compared here: a clip made with another engine still counts as present, and
    // replacing it is left to lines_to_remake.
    if (clip_of(s, *c, look)) continue;
    if (matches_presenter_voice(*c, settings)) out.push_back(id);
  }
  return out;
}

// Shows no toast and returns 0 when something is lacking, because present_spoken calls it without
// a click behind it; present_lines words its own messages.
std::size_t start_for_lines(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids) {
  if (!e.project || !e.project->style.camera.presenter || !has_heygen_key(pane)) return 0;
  const std::vector<std::uint64_t> ids = lines_to_present(pane, *e.project, clip_ids);
  if (ids.empty()) return 0;
  return start_with_key(pane, e, ids, false);
}

// An empty `clip_ids` means every line. The order matters: the presenter is set before the voice
// is judged, since mode_choice depends on the mode, and speech is started before clips, so that
// lines now being spoken are left out of the clip jobs.
void present_lines(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids) {
  if (!e.project) return;
  EditorState& s = *e.project;
  if (!s.style.camera.presenter) {
    const AiSettings settings = narration_ui::pane_settings(pane);
    if (!settings.avatar) {
      // Keeps the pane in presenter mode while the project has no avatar yet; the flag is dropped
      // below once the project has one.
      pane.presenter_wanted = true;
      open_avatar_list(pane);
      e.toast(ToastLevel::Info, "Choose your AI presenter",
              "Pick a HeyGen avatar in the Narration tab; it presents from then on.");
      return;
    }
    pane.presenter_wanted = false;
    // Done before the key is checked, so the presenter stays in the project even when the person
    // still has to connect HeyGen.
    edits::set_presenter(s, PresenterStyle{settings.avatar->avatar_id, settings.avatar->name});
  }
  if (!has_heygen_key(pane)) return connect_first(pane, e);

  // A copy, so the lists below don't depend on the project's lines while speech and jobs are
  // started.
  const std::vector<std::uint64_t> asked = clip_ids.empty() ? all_lines(s) : clip_ids;
  // Lines without speech for the presenter voice are spoken first and
  // presented once their speech is ready.
  const std::vector<std::uint64_t> need = narration_ui::lines_to_speak(narration_ui::mode_choice(pane, s), s);
  std::vector<std::uint64_t> speak;
  // lines_to_speak covers the whole project, so it is narrowed to the asked lines, in the asked
  // order.
  for (std::uint64_t id : asked)
    if (std::find(need.begin(), need.end(), id) != need.end()) speak.push_back(id);
  std::size_t spoken = 0;
  if (!speak.empty()) {
    spoken = narration_ui::speak_lines(pane, e, speak);
    if (spoken == 0) return;  // the speaking said why
    // speak_lines may take fewer lines than it was given, for instance none for white space. Just
    // those really being spoken are remembered for present_spoken.
    for (std::uint64_t id : speak)
      if (narration_ui::being_spoken(s, id)) pane.present_when_spoken.insert(id);
  }
  // Passes all asked lines; lines_to_present leaves out the ones that were just handed to speech,
  // so a mixed request starts clips for the spoken lines at once.
  const std::size_t clips = start_for_lines(pane, e, asked);
  if (spoken > 0 || clips > 0) return;
  // Nothing new was started. One asked line still being spoken or made is enough to stay silent,
  // as the message below would be untrue for it.
  for (std::uint64_t id : asked) {
    const PresenterStatus* st = status_of(s, id);
    if (narration_ui::being_spoken(s, id) || (st && st->working())) return;  // already on its way
  }
  // The empty project is tested first. A project with a single line gets the single-line wording
  // even when every line was asked for.
  std::string detail = s.project.narration.empty() ? "Write a line first; the presenter says it once it is spoken."
                       : asked.size() == 1         ? "This line is already spoken and presented."
                                                   : "Every line already has its presenter clip.";
  e.toast(ToastLevel::Info, "Nothing to make", std::move(detail), 4.5);
}

// Lines whose clip for the current look was made with another engine than the one now chosen.
// Lines without a clip belong to lines_to_present and aren't listed. With no ids the result is in
// project order, otherwise in the asked order without repeats.
std::vector<std::uint64_t> lines_to_remake(PaneState& pane, const EditorState& s,
                                           const std::vector<std::uint64_t>& clip_ids) {
  const AiSettings settings = narration_ui::pane_settings(pane);
  if (!s.style.camera.presenter) return {};
  const std::string& look = s.style.camera.presenter->look_id;
  // None when the project's avatar isn't the one in the settings; clips are then compared with no
  // engine at all.
  const auto engine = engine_for_avatar(look, settings);
  std::vector<std::uint64_t> candidates;
  for (const NarrationClip& c : s.project.narration) {
    if (const PresenterStatus* st = status_of(s, c.id); st && st->working()) continue;
    const auto clip = clip_of(s, c, look);
    if (clip && clip->meta.engine != engine) candidates.push_back(c.id);
  }
  if (clip_ids.empty()) return candidates;
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : clip_ids)
    if (std::find(candidates.begin(), candidates.end(), id) != candidates.end() &&
        std::find(out.begin(), out.end(), id) == out.end())
      out.push_back(id);
  return out;
}

// Speaks nothing and changes no avatar: it works with the speech the lines have. When no clip is
// outdated it ends without a message.
void remake_for_engine(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids) {
  if (!e.project || !e.project->style.camera.presenter) return;
  if (!has_heygen_key(pane)) return connect_first(pane, e);
  const std::vector<std::uint64_t> ids = lines_to_remake(pane, *e.project, clip_ids);
  if (!ids.empty()) start_with_key(pane, e, ids, true);
}

std::string cost_text(const std::optional<std::string>& engine, double seconds) {
  return presenter_cost_text(engine, seconds);
}

// Spoken lines count the measured length of their current audio, lines still to speak the length
// the clip reports. 4000 ms spoken and 2000 ms to speak give 6 seconds. Ids not found add nothing,
// and an id in both lists is counted twice.
double video_seconds(const EditorState& s, const std::vector<std::uint64_t>& to_speak,
                     const std::vector<std::uint64_t>& spoken) {
  double seconds = 0;
  for (std::uint64_t id : spoken)
    if (const NarrationClip* c = line_of(s, id); c && c->current_audio()) seconds += c->current_audio()->duration_ms / 1000;
  for (std::uint64_t id : to_speak)
    if (const NarrationClip* c = line_of(s, id)) seconds += c->duration_ms() / 1000;
  return seconds;
}

std::string cost_estimate(PaneState& pane, const EditorState& s, const std::vector<std::uint64_t>& to_speak,
                          const std::vector<std::uint64_t>& spoken) {
  const AiSettings settings = narration_ui::pane_settings(pane);
  std::optional<std::string> engine;
  // The project's presenter comes first; the settings' avatar stands in before one is set, since
  // present_lines would adopt that one.
  if (s.style.camera.presenter) engine = engine_for_avatar(s.style.camera.presenter->look_id, settings);
  else if (settings.avatar) engine = engine_for_avatar(settings.avatar->avatar_id, settings);
  return heygen::presenter_cost_text(heygen::parse_avatar_engine(engine), video_seconds(s, to_speak, spoken));
}

Summary summary(PaneState& pane, const EditorState& s) {
  Summary out;
  // Outside presenter mode both lists stay empty. In a mode that is wanted but has no avatar yet,
  // to_speak can be filled while to_present stays empty, as there is no look to make clips for.
  if (!s.style.camera.presenter && !pane.presenter_wanted) return out;
  out.to_speak = narration_ui::lines_to_speak(narration_ui::mode_choice(pane, s), s);
  out.to_present = lines_to_present(pane, s, all_lines(s));
  return out;
}

void show_results(Editor& e) {
  if (!e.project) return;
  const Polled got = poll_jobs(*e.project);
  // A failure takes precedence over the success message, and just the first of several is shown.
  // Success waits until the jobs have settled, so a batch doesn't raise a toast per clip.
  if (!got.failures.empty()) {
    e.toast(ToastLevel::Error, "Couldn\u2019t make a presenter clip", got.failures.front(), 8);
  } else if (got.settled && got.finished > 0) {
    e.toast(ToastLevel::Success, "Presenter ready", "Play to see the avatar speak in the camera bubble.", 4.5);
  }
}

// None when neither the project nor the settings name an avatar. The project's presenter wins over
// the settings' one.
std::optional<std::pair<AvatarChoice, std::string>> status_line(const EditorState& s, const AiSettings& settings) {
  const auto& chosen = s.style.camera.presenter;
  if (!chosen) {
    if (!settings.avatar) return std::nullopt;
    return std::pair{*settings.avatar, std::string("Presents once lines are spoken")};
  }
  AvatarChoice avatar;
  // Starts from the settings' record to keep its other details when it is the same avatar; the id
  // and name are then taken from the project in either case.
  if (settings.avatar && settings.avatar->avatar_id == chosen->look_id) avatar = *settings.avatar;
  avatar.avatar_id = chosen->look_id;
  avatar.name = chosen->name;
  std::size_t spoken = 0, ready = 0;
  for (const NarrationClip& c : s.project.narration) {
    if (!c.current_audio()) continue;
    ++spoken;
    if (clip_of(s, c, chosen->look_id)) ++ready;
  }
  const std::size_t making = working_count(s);
  const auto lines = [](std::size_t n) { return std::string(n == 1 ? "line" : "lines"); };
  std::string text;
  // The first case that fits wins. A hidden camera goes before progress, because ready clips
  // wouldn't be seen; with layouts of its own in the project the camera may still appear, so the
  // default alone doesn't decide.
  if (s.style.camera.default_layout == CameraLayout::Hidden && s.project.camera_layouts.empty()) {
    text = "Not shown: the camera is set to Screen only";
  } else if (making > 0) {
    text = fmt::format("Making {} clip{}\u2026", making, making == 1 ? "" : "s");
  } else if (!s.project.narration.empty() && spoken > 0) {
    // The total is the lines with current audio, not all lines. Three spoken with two clips give
    // "2 of 3 lines ready", and the third clip turns it into "Ready · 3 lines".
    text = ready == spoken ? fmt::format("Ready \u00b7 {} {}", spoken, lines(spoken))
                           : fmt::format("{} of {} {} ready", ready, spoken, lines(spoken));
  } else if (!s.project.narration.empty()) {
    text = "On \u00b7 speak a line to start";
  } else {
    text = "On \u00b7 write a line to start";
  }
  return std::pair{std::move(avatar), std::move(text)};
}

ui_kit::Response row(Ui& ui, std::string_view glyph, std::string_view title, std::string_view detail) {
  const auto p = ui_kit::theme(ui);
  const float width = ui_kit::available_width(ui);
  const Rect r = ui.allocate({width, 44});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("presenter-row", title), ui_kit::Sense::Click);
  if (resp.hovered) ui.rect(r, 6, p.surface_hover, 0, {});
  const float mid = r.center().y;
  ui.circle({r.min.x + 22, mid}, 13, p.accent_soft);
  ui_kit::paint_text_centered(ui, glyph, r.min.x + 22, mid, 15, ui_kit::selection_fill(p));
  // The text starts 44 from the left and leaves 30 for the arrow on the right, 74 together: a row
  // 320 wide has 246 for its text.
  const float room = std::max(10.0f, width - 74);
  picker_rows::paint_line(ui, title, {FontFamily::Medium, 13}, p.text, r.min.x + 44, mid - 8, room);
  picker_rows::paint_line(ui, detail, {FontFamily::Proportional, 12}, p.text_muted, r.min.x + 44, mid + 9, room);
  ui_kit::paint_text_centered(ui, segmented::icon_glyph(0xE140), r.max.x - 16, mid, 13, p.text_muted);
  // The row is painted by hand, so its role, title and detail have to be announced to
  // accessibility here.
  ui.access({resp.id, ui_kit::Role::Button, std::string(title), std::string(detail), false, false, false,
             resp.has_focus, r});
  return resp;
}

}  // namespace palvoro::presenter

namespace palvoro::narration_ui {

// Each waiting line stays while it is being spoken and leaves the set once that ends, whatever the
// result, so a failed line isn't tried again by itself. Without a project the set is emptied,
// since its ids mean nothing in the next one.
void present_spoken(PaneState& pane, Editor& editor) {
  if (pane.present_when_spoken.empty()) return;
  if (!editor.project) {
    pane.present_when_spoken.clear();
    return;
  }
  const EditorState& s = *editor.project;
  std::vector<std::uint64_t> ready;
  for (auto it = pane.present_when_spoken.begin(); it != pane.present_when_spoken.end();) {
    if (being_spoken(s, *it)) {
      ++it;
      continue;
    }
    // Spoken now, or its speaking failed (the speech said why).
    const bool spoken = std::any_of(s.project.narration.begin(), s.project.narration.end(),
                                    [&](const NarrationClip& c) { return c.id == *it && c.current_audio(); });
    if (spoken) ready.push_back(*it);
    // Erasing invalidates the iterator, so the loop continues from the one erase returns; `*it`
    // has to be read before this.
    it = pane.present_when_spoken.erase(it);
  }
  // start_for_lines checks the presenter, key and voice again, so nothing starts if the presenter
  // was taken out while the lines were being spoken.
  if (!ready.empty()) presenter::start_for_lines(pane, editor, ready);
}

// Does nothing without a presenter, so no empty edit or toast arises. This overload has no pane
// and leaves presenter_wanted as it is.
void use_ai_voice(Editor& editor) {
  if (!editor.project || !editor.project->style.camera.presenter) return;
  edits::set_presenter(*editor.project, std::nullopt);
  editor.toast(ToastLevel::Info, "Narrating with an AI voice");
}

}  // namespace palvoro::narration_ui
