/*
 * Draws the voice chooser row and its popup for two services, ElevenLabs for narration and HeyGen
 * for the presenter, chosen by the state's heygen flag. Opening the popup looks up the stored key:
 * without one the key card is shown, otherwise a worker fetches the voice list. Each frame begins
 * by collecting a finished answer into the shared picker state, which then decides between key
 * card, spinner, list and error. Both services' voices are turned into one option type, so
 * searching, grouping and drawing are shared. Picks go back to the caller as an outcome; the
 * settings are only read here.
 */
#include "editor/src/narration/voice_picker.h"

#include "editor/src/narration/key_sheet.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "base/src/unicode.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/picker_rows.h"
#include "net/src/keys/keys.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/common/texts.h"

namespace palvoro::voice_picker {
namespace {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

constexpr float kRow = 40;         // a voice or section row
constexpr float kListHeight = 300;  // the scrolled list at most
constexpr std::string_view kOwn = "Your voices";
constexpr std::string_view kService = "ElevenLabs voices";
constexpr std::string_view kHeyGenService = "HeyGen voices";

std::string service_name(const VoicePickerState& state) { return state.heygen ? "HeyGen" : "ElevenLabs"; }

using picker_rows::paint_line;

void section_row(Ui& ui, std::string_view text) { picker_rows::section_row(ui, text, kRow); }

// What was clicked on a voice row this frame. The two are never both true, so playing a sample
// can't also choose the voice.
struct TileClick {
  bool row = false;
  bool sample = false;
};

// A voice: its name and detail, the check mark when chosen, the sample
// button when it has a sample.
TileClick tile(Ui& ui, const VoiceOption& v, bool chosen, bool playing) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), kRow});
  const bool has_sample = v.choice.preview_url.has_value();
  // A 24 by 24 square ending 28 short of the right edge, which leaves room for the check mark
  // centred 16 from that edge.
  const Rect sample = Rect::from_size({r.max.x - 40 - 12, r.center().y - 12}, {24, 24});
  // The sample button lies inside the row's own click area, so the pointer's place is needed to
  // tell a click on one from a click on the other.
  const bool over_sample = has_sample && sample.contains(ui.host().input().pointer);
  const ui_kit::Response resp = ui.interact(r, ui.id("voice"), ui_kit::Sense::Click);
  const float hover = ui_kit::animate_bool_eased(ui, ui_kit::make_id("hover", resp.id), resp.hovered, 0.12f);
  ui.fill_rect(r, 6, chosen ? p.accent_soft : p.surface_hover.scaled(hover));
  TileClick out;
  if (has_sample) {
    const ui_kit::Response b = ui.interact(sample, ui.id("sample"), ui_kit::Sense::Click);
    if (playing || b.hovered) ui.fill_rect(sample, 6, p.surface_pressed);
    ui_kit::paint_text_centered(ui, playing ? "\xee\x91\xae" : "\xee\x8f\x92", sample.center().x, sample.center().y,
                                16, playing || b.hovered ? p.text : p.text_secondary, playing);  // U+E46E, U+E3D2
    const std::string hint = playing ? "Stop" : "Hear " + v.choice.name;
    ui_kit::hover_tooltip(ui, b, hint);
    ui.access({b.id, ui_kit::Role::Button, hint, {}, false, playing, false, b.has_focus, sample});
    out.sample = b.clicked;
  }
  // Both tests are needed: the first drops pointer clicks that land on the sample button, the
  // second covers a sample button activated while the pointer is elsewhere.
  out.row = resp.clicked && !over_sample && !out.sample;
  // Room for the text between the left inset of 10 and the marks on the right. In a row 300 wide
  // with a sample, the width is 232, so text ends at 242 and the button starts at 248.
  const float width = r.width() - 10 - 34 - (has_sample ? 24.0f : 0.0f);
  paint_line(ui, v.choice.name, {FontFamily::Medium, 13}, v.ready ? p.text : p.text_muted, r.min.x + 10,
             r.center().y - 7, width);
  paint_line(ui, v.detail, {FontFamily::Proportional, 12}, p.text_muted, r.min.x + 10, r.center().y + 9, width);
  if (chosen)
    ui_kit::paint_text_centered(ui, "\xee\x86\x82", r.max.x - 16, r.center().y, 14, p.accent, true);  // U+E182
  // A voice that isn't ready is reported as disabled, matching its muted name and the caller's
  // refusal to choose it.
  ui.access({resp.id, ui_kit::Role::Button, v.choice.name, v.detail, false, chosen, !v.ready, resp.has_focus, r});
  return out;
}

// The key card is the program's key sheet: its title, what the key is for,
// the key field, Connect and "Get a key", and where the key is kept.
void key_card(Ui& ui, VoicePickerState& state, const VoiceService& service, const std::function<void()>& repaint) {
  const std::string why = ui_kit::words::rewrite(
      state.heygen ? "Your avatar speaks in a HeyGen voice: one of theirs, or a clone of your own. Palvoro uses your "
                     "own HeyGen account, and speech is billed to it."
                   : "The AI voice narrates with an ElevenLabs voice: one of theirs, or a clone of your own. Palvoro "
                     "uses your own ElevenLabs account, and speech is billed to it.");
  // The typed key and its error are lent to the sheet for this one call and moved back straight
  // after, so the state's own fields must not be read in between.
  heygen_connect::KeyEntry entry{std::move(state.typed_key), std::move(state.key_error), state.focus_key};
  // While a typed key is being tried, the load is Loading but the card stays up, shown as busy.
  const bool busy = state.load == Load::Loading;
  const heygen_connect::OpenLink open = service.open ? service.open : heygen_connect::OpenLink(heygen_connect::open_in_browser);
  std::optional<std::string> key = heygen_connect::show(ui, entry, state.heygen, why, busy, open);
  // Written back before a fetch starts: start_fetch may set key_error itself when it can't start,
  // and a later write-back would wipe that message out.
  state.typed_key = std::move(entry.text);
  state.key_error = std::move(entry.error);
  state.focus_key = entry.focus_request;
  // A key comes back only when the person submits one. Passing true has it stored, but not until
  // the service has answered with a voice list.
  if (key) start_fetch(state, service, std::move(*key), true, repaint);
}

}  // namespace

// Shows the quality choices and writes the picked one's id into the model. A model id that matches
// none of the choices is left alone until the person picks something.
void quality_rows(Ui& ui, std::string& model) {
  const auto p = ui_kit::theme(ui);
  const float width = ui_kit::available_width(ui);
  ui.allocate({width, 6});
  ui.text(ui.allocate({width, 16}).min, "Quality", {FontFamily::SemiBold, 12}, p.text_secondary);
  SegmentedControl control;
  control.fill = true;
  for (std::size_t i = 0; i < std::size(narration_ui::kQualities); ++i)
    control.options.push_back({std::string(narration_ui::kQualities[i].label),
                               std::string("Best is Eleven v4, the most natural. Faster is v4 Turbo. Cheapest is "
                                           "Flash v2.5, half the price per character."),
                               std::nullopt, static_cast<std::uint8_t>(i)});
  const auto at = narration_ui::quality_index(model);
  // 255 is outside the options, so no segment is selected for an unlisted model, and the range
  // check below keeps it from being used as an index.
  std::uint8_t value = at ? static_cast<std::uint8_t>(*at) : 255;
  segmented::show(ui, control, value, "Quality");
  if (value < std::size(narration_ui::kQualities) && (!at || value != *at))
    model = std::string(narration_ui::kQualities[value].id);
  ui.allocate({width, 6});
  // Read after the possible write above, so the caption describes a new pick in the same frame.
  const std::string caption = elevenlabs::models(model);
  ui.text(ui.allocate({width, 16}).min, caption, {FontFamily::Proportional, 12}, p.text_secondary);
}

// Turns an ElevenLabs voice into the shared option. A voice with no category counts as the
// service's, as does a "premade" one; every other category goes under the person's own voices.
VoiceOption from_elevenlabs(const Voice& voice) {
  VoiceOption o;
  o.choice = VoiceChoice{voice.voice_id, voice.name, voice.preview_url, std::nullopt};
  o.detail = voice.label();
  o.mine = voice.category && *voice.category != "premade";
  o.ready = true;
  return o;
}

VoiceOption from_heygen(const heygen::Voice& voice) {
  VoiceOption o;
  // The last field carries the speech model this voice needs, which ElevenLabs options leave
  // empty. It depends on the voice, so it has to travel with the choice.
  o.choice = VoiceChoice{voice.voice_id, voice.name, voice.preview_audio_url,
                         std::string(voice.model_voice ? heygen::kVoiceModel1 : heygen::kCatalogModel)};
  o.detail = voice.description();
  o.mine = voice.own;
  o.ready = voice.is_ready();
  return o;
}

// Each word of the query must occur somewhere in the name or detail, in any order and ignoring
// case. "brit riv" finds a voice named "River" with the detail "British, calm". An empty query
// matches every voice.
bool matches(const VoiceOption& voice, std::string_view query) {
  const std::string text = unicode::to_lower(voice.choice.name + " " + voice.detail);
  for (std::string_view word : unicode::split_white_space(query))
    if (text.find(unicode::to_lower(word)) == std::string::npos) return false;
  return true;
}

// Builds the rows to show: the person's own voices first, then the service's, each group in its
// incoming order. For voices 0 (service), 1 (own) and 2 (service) the result is own header, 1,
// service header, 0, 2. The indexes point into the full voice list, not the filtered one, so they
// hold only until that list is replaced.
std::vector<Entry> entries(const std::vector<VoiceOption>& voices, std::string_view query, bool heygen) {
  std::vector<Entry> out;
  for (const bool own : {true, false}) {
    const std::size_t header = out.size();
    for (std::size_t i = 0; i < voices.size(); ++i)
      if (voices[i].mine == own && matches(voices[i], query)) out.push_back({std::nullopt, i});
    // The header goes in after its rows are known, at the place remembered before them, so a group
    // with no matches shows no heading. A header's index of 0 is a filler; readers must test the
    // section first.
    if (out.size() > header) out.insert(out.begin() + std::ptrdiff_t(header), Entry{own ? kOwn : heygen ? kHeyGenService : kService, 0});
  }
  return out;
}

// Starts the worker that lists the voices and, when asked, stores the key. The worker gets its own
// copies of the key and the service's functions and never touches the picker state; its answer
// waits in the fetch until take_answer collects it.
void start_fetch(VoicePickerState& state, const VoiceService& service, std::string key, bool save_key,
                 std::function<void()> repaint) {
  // Either service's list, as options; both run on the fetch thread.
  std::function<Result<std::vector<VoiceOption>>(const std::string&)> list;
  if (state.heygen) {
    // The function is copied into the capture because the service is a reference that may be gone
    // by the time the worker runs.
    list = [from = service.list_heygen](const std::string& key) -> Result<std::vector<VoiceOption>> {
      if (!from) return fail("no voice service");
      PV_TRY_ASSIGN(auto voices, from(key));
      std::vector<VoiceOption> options;
      for (const heygen::Voice& v : voices) options.push_back(from_heygen(v));
      return options;
    };
  } else {
    list = [from = service.list](const std::string& key) -> Result<std::vector<VoiceOption>> {
      if (!from) return fail("no voice service");
      PV_TRY_ASSIGN(auto voices, from(key));
      std::vector<VoiceOption> options;
      for (const Voice& v : voices) options.push_back(from_elevenlabs(v));
      return options;
    };
  }
  // One call to the service, which cannot be cut short: the quit leaves it
  // at its bound. A fetch replaced by a newer one stores no key: the newer
  // one's is the person's.
  const bool started = state.fetch.start(
      "voice-list", AtQuit::Abandon, repaint,
      [list = std::move(list), save = service.save_key, key = std::move(key), save_key](const CancelFlag& stop) {
        FetchAnswer answer;
        auto voices = list(key);
        if (!voices) {
          answer = pieces::capitalised(voices.error().to_string());
        } else if (auto stored = save_key && save && !stop.is_cancelled() ? save(key) : Status{}; !stored) {
          // A key that can't be stored fails the whole fetch: the list is dropped and the person
          // sees why.
          answer = pieces::capitalised(stored.error().to_string());
        } else {
          answer = std::move(*voices);
        }
        return answer;
      });
  if (!started) {
    // With the key card up, the message belongs beside the key field and the load returns to Idle
    // so the card isn't busy. Otherwise Failed shows the message with "Try again".
    state.load = state.needs_key ? Load::Idle : Load::Failed;
    (state.needs_key ? state.key_error.emplace() : state.failure) = "The voice list couldn\u2019t start";
    return;
  }
  state.load = Load::Loading;
}

// Moves a finished fetch's answer into the state, and does nothing when none is waiting. needs_key
// tells where the answer belongs: true means it came from a key typed in the card, false from a
// stored key.
void take_answer(VoicePickerState& state) {
  std::optional<FetchAnswer> got = state.fetch.take();
  if (!got) return;
  FetchAnswer& answer = *got;
  if (auto* list = std::get_if<std::vector<VoiceOption>>(&answer)) {
    state.load = Load::Loaded;
    state.voices = std::move(*list);
    if (state.needs_key) {
      // The key just typed works: it is stored, the list takes its place.
      state.needs_key = false;
      state.typed_key.clear();
      state.key_error.reset();
      state.focus_search = true;
    }
    return;
  }
  std::string& text = std::get<std::string>(answer);
  // The card stays open with the typed key still in it, so the person can correct it instead of
  // typing it again.
  if (state.needs_key) {
    state.load = Load::Idle;
    state.key_error = std::move(text);
  } else {
    state.load = Load::Failed;
    state.failure = std::move(text);
  }
}

// Begins loading unless a list is already loading or loaded, so reopening the popup reuses the
// list. After a failure, reopening tries again.
void load_with_stored_key(VoicePickerState& state, const VoiceService& service, std::function<void()> repaint) {
  if (state.load != Load::Idle && state.load != Load::Failed) return;
  const std::optional<std::string> key = service.stored_key ? service.stored_key() : std::nullopt;
  // An empty stored key is treated like a missing one: the key card takes over and no request is
  // made.
  if (!key || key->empty()) {
    state.needs_key = true;
    state.focus_key = true;
    return;
  }
  state.needs_key = false;
  // The key came from the store, so it isn't saved again.
  start_fetch(state, service, *key, false, std::move(repaint));
}

// The two services have separate ids, so the narration chooser and the presenter chooser can't
// open each other's popup.
ui_kit::Id popover_id(Ui& ui, bool heygen) {
  return ui.id(heygen ? "presenter-voice-chooser-popover" : "voice-chooser-popover");
}

// Draws the closed row and, when open, the popup, and returns what the person did this frame. It
// has to be called every frame, also while closed, since this is where answers are collected and
// samples are stopped. The caller must apply the outcome to the settings.
Outcome chooser(VoicePickerState& state, Ui& ui, const AiSettings& settings, const VoiceService& service) {
  // Comes before any drawing, so a list that has just arrived is shown in this same frame.
  take_answer(state);
  ui_kit::Host& host = ui.host();
  const std::function<void()> repaint = service.wake;
  const auto p = ui_kit::theme(ui);
  const ui_kit::Id popup = popover_id(ui, state.heygen);
  const float width = ui_kit::available_width(ui);
  const Rect row = ui.allocate({width, 44});
  const ui_kit::Response r =
      ui.interact(row, ui.id(state.heygen ? "presenter-voice-chooser" : "voice-chooser"), ui_kit::Sense::Click);
  const std::optional<VoiceChoice>& chosen_voice = state.heygen ? settings.presenter_voice : settings.voice;
  // Run by the popup helper when the list opens: loads the voices if needed and asks for the
  // cursor in the search field. That request waits in the state until the field is drawn.
  const auto opening = [&] {
    load_with_stored_key(state, service, repaint);
    state.focus_search = true;
  };
  const bool open = picker_rows::chooser_popup(host, popup, r, state.open_request, opening);
  // The row: fill, hairline border and the faint line inside its top edge.
  picker_rows::chooser_frame(ui, row, r, open);
  const Vec2 disc{row.min.x + 22, row.center().y};
  ui.circle(disc, 13, p.accent_soft);
  ui.glyph(disc, segmented::icon_glyph(0xECA8), {FontFamily::Icons, 15}, 0, p.accent);
  std::string title, detail;
  if (state.heygen) {
    title = chosen_voice ? chosen_voice->name : "Choose the presenter\u2019s voice";
    detail = chosen_voice ? "HeyGen voice" : "Pick a HeyGen voice";
  } else {
    std::string model = elevenlabs::models(settings.voice_model);
    // Drops the bracketed note for the narrow row: "Name (note)" becomes "Name".
    if (auto cut = model.find(" ("); cut != std::string::npos) model.resize(cut);
    title = chosen_voice ? chosen_voice->name : "Choose a voice";
    detail = chosen_voice ? "ElevenLabs \u00b7 " + model : "Pick an ElevenLabs voice";
  }
  paint_line(ui, title, {FontFamily::SemiBold, 13}, chosen_voice ? p.text : p.text_secondary, row.min.x + 44,
             row.center().y - 8, row.width() - 44 - 30);
  paint_line(ui, detail, {FontFamily::Proportional, 12}, p.text_muted, row.min.x + 44, row.center().y + 9,
             row.width() - 44 - 30);
  ui.access({r.id, ui_kit::Role::Button, title, detail, false, false, false, r.has_focus, row});
  ui_kit::hover_tooltip(ui, r, state.heygen ? "Choose the voice your avatar speaks with"
                                            : "Choose the voice that speaks your narration");

  Outcome out;
  if (!open) {
    voice_sample::stop(state.samples);
    return out;
  }
  const ui_kit::PopupStyle style = picker_rows::popover_style(p, width);
  ui.popup(popup, row, style, [&](Ui& body) {
    body.set_spacing({body.spacing().x, 4});
    const float inner = width - 12;
    // Tested before the load state, because checking a typed key also sets Loading and the card
    // must not give way to the spinner.
    if (state.needs_key) {
      key_card(body, state, service, repaint);
    } else if (state.load == Load::Idle || state.load == Load::Loading) {
      body.allocate({inner, 6});
      body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
        ui_kit::feedback::spinner(line, ui_kit::feedback::BusySpinner{std::nullopt, 14});
        const FontChoice font{FontFamily::Proportional, 12};
        line.text(line.allocate(line.measure_text("Loading your voices\u2026", font)).min, "Loading your voices\u2026",
                  font, p.text_secondary);
      });
      // Keeps frames coming while waiting, so the spinner moves and the answer is picked up at the
      // top of a later call.
      host.request_repaint_after(0.2);
    } else if (state.load == Load::Loaded) {
      ui_kit::SearchField search = ui_kit::search_field(state.query);
      search.hint = "Search voices: name, accent, language";
      search.width = inner;
      search.id = body.id("voice-search");
      if (state.focus_search) {
        // Asked for once and then cleared; repeating it every frame would keep pulling the focus
        // back to the search field.
        host.request_focus(*search.id);
        state.focus_search = false;
      }
      // A new query can make the list much shorter, and the old offset could lie beyond its end.
      if (ui_kit::search_field_widget(search, body).changed) state.scroll = 0;
      const std::vector<Entry> list = entries(state.voices, state.query, state.heygen);
      if (auto failed = voice_sample::take_error(state.samples)) {
        const ui_kit::Galley g = body.layout_text(
            ui_kit::TextLayout::single(*failed, {FontFamily::Proportional, 12}, p.danger, inner));
        body.galley(body.allocate({inner, g.size.y}).min, g);
      }
      if (list.empty()) {
        // Tells an account without voices apart from a search that hid them all.
        const std::string text = state.voices.empty() ? "Your account has no voices yet." : "No voice matches that search.";
        body.text(body.allocate({inner, 18}).min, text, {FontFamily::Proportional, 12}, p.text_muted);
      } else {
        // Only the rows in view are drawn; each keeps its id while scrolled.
        const picker_rows::RowWindow rows =
            picker_rows::scrolled_rows(body, state.scroll, list.size(), kRow, kListHeight, inner);
        const Rect area = rows.area;
        const float step = rows.step;
        const std::size_t first = rows.first, last = rows.last;
        Ui view = body.child(area);
        // Rows at the top and bottom may be partly in view; the clip keeps them from painting over
        // the search field or the quality rows.
        view.set_clip(area.intersect(body.clip()));
        for (std::size_t k = first; k < last; ++k) {
          const Entry& entry = list[k];
          // Placed from the row's index in the whole list, not its index among the drawn ones.
          // With a step of 44 and a scroll of 100, row 3 starts 32 below the area's top.
          Ui at = view.child(Rect::from_size({area.min.x, area.min.y + float(k) * step - state.scroll}, {inner, kRow}));
          if (entry.section) {
            at.push_id(*entry.section);
            section_row(at, *entry.section);
            continue;
          }
          const VoiceOption& v = state.voices[entry.index];
          // The tiles all use the same inner ids, "voice" and "sample", so the voice id pushed
          // here is what keeps their hover and clicks apart.
          at.push_id(v.choice.voice_id);
          const bool chosen = chosen_voice && chosen_voice->voice_id == v.choice.voice_id;
          const TileClick click = tile(at, v, chosen, voice_sample::is_playing(state.samples, v.choice.voice_id));
          // The sample works even for a voice that isn't ready; choosing such a voice does
          // nothing.
          if (click.sample && v.choice.preview_url) {
            voice_sample::toggle(state.samples, v.choice.voice_id, *v.choice.preview_url, repaint);
          } else if (click.row && v.ready) {
            out.code = Code::Chosen;
            out.voice = v.choice;
          }
        }
      }
    } else {
      body.text(body.allocate({inner, 18}).min, state.failure, {FontFamily::Proportional, 12}, p.text_secondary);
      body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
        if (ui_kit::button_ui(line, KitButton("Try again").with_size(ui_kit::ButtonSize::Small)).clicked) {
          // Reads the stored key afresh, so a key changed since the failure is used. If it is
          // gone, needs_key brings up the key card on the next frame.
          state.load = Load::Idle;
          load_with_stored_key(state, service, repaint);
        }
      });
    }
    body.allocate({inner, 1});
    body.line({body.cursor().x, body.cursor().y}, {body.cursor().x + inner, body.cursor().y}, 1, p.border);
    body.allocate({inner, 3});
    if (!state.heygen) {
      // Skipped in the frame a voice is chosen, so a quality change can't overwrite that outcome.
      if (out.code == Code::None) {
        // The quality the narration is spoken with.
        std::string chosen_model = settings.voice_model;
        // The rows edit a copy because the settings are read-only here; a difference afterwards is
        // reported as the new model.
        quality_rows(body, chosen_model);
        if (chosen_model != settings.voice_model) {
          out.code = Code::ModelChanged;
          out.model = chosen_model;
        }
      }
      body.allocate({inner, 1});
      body.line({body.cursor().x, body.cursor().y}, {body.cursor().x + inner, body.cursor().y}, 1, p.border);
      body.allocate({inner, 3});
    }
    const auto more = KitButton(service_name(state) + " key and more in Settings\u2026")
                          .with_kind(ui_kit::ButtonKind::Ghost)
                          .with_icon(segmented::icon_glyph(0xE270));
    // Replaces the whole outcome, so a voice or model picked in the same frame isn't reported
    // along with it.
    if (ui_kit::button_ui(body, more).clicked) out = Outcome{Code::OpenSettings, std::nullopt, std::nullopt};
  });
  // A quality change leaves the popup open, so the person can go on to pick a voice.
  if (out.code == Code::Chosen || out.code == Code::OpenSettings) host.close_popup(popup);
  // Closing the list silences a sample.
  if (!host.popup_open(popup)) voice_sample::stop(state.samples);
  return out;
}

}  // namespace palvoro::voice_picker
