// The "AI voice" page: its two sections, the key rows, and the voice and
// avatar pickers.

#include "app/src/ui/ai_view/ai_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/src/ui/settings_view/device_menus.h"
#include "base/src/unicode.h"
#include "net/src/keys/keys.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::ai_view {

using settings_view::attached_block;
using settings_view::block;
using settings_view::control_row;
using settings_view::RowList;
using settings_view::SettingsRequest;
using ui_kit::available_width;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::TextEditOptions;
using ui_kit::theme;
using ui_kit::Ui;

namespace {

constexpr float kLabelShare = 0.4f;
constexpr const char* kKeyPageGlyph = "\xee\x97\x9e";
constexpr const char* kFooterGlyph = "\xee\x8c\x88";

void danger_line(Ui& ui, std::string_view text) {
  ui_kit::wrapped_text(ui, std::string(text), FontChoice{FontFamily::Proportional, 12}, theme(ui).danger);
}

void open_link(RequestList& requests, const std::string& address) {
  requests.push_back(SettingsRequest::open_link(address));
}

// One service's section: heading, card with the rows, space after.
void section(Ui& ui, std::string_view title, std::string_view description, const std::function<void(RowList&)>& rows) {
  settings_view::section(ui, title, description, [&](Ui& card) {
    RowList list = settings_view::begin_rows(card, kLabelShare);
    rows(list);
  });
}

// The password field and its buttons while a key is typed.
void key_entry_box(AiView& view, RowList& rows, bool heygen, const Repaint& repaint) {
  KeyEntry& entry = view.entry(heygen);
  const Accounts::ServiceSlot& slot = heygen ? view.ai.heygen() : view.ai.elevenlabs();
  const bool stored = slot.key.has_value();
  attached_block(rows, [&](Ui& box) {
    box.set_spacing({8, 6});
    const Palette p = theme(box);
    bool save = false;
    bool cancel = false;
    box.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
      const float W = available_width(line);
      const float width = std::max(W - (stored ? 140.0f : 70.0f), 120.0f);
      Rect field = line.allocate({width, 28});
      line.rect(field, 6, p.sunken, 1, p.hairline);
      TextEditOptions opt;
      opt.font = FontChoice{FontFamily::Proportional, 13};
      opt.color = p.text;
      opt.hint = "Paste your " + std::string(provider_name(heygen)) + " API key";
      opt.hint_color = p.text_muted;
      opt.label = std::string(provider_name(heygen)) + " API key";
      opt.password = true;
      auto typed = line.text_edit(field.shrink(6), line.id("key"), entry.typed, opt);
      if (typed.submitted) save = true;
      if (button_ui(line, KitButton("Save").with_kind(ButtonKind::Primary).with_size(ButtonSize::Small)).clicked)
        save = true;
      if (stored && button_ui(line, KitButton("Cancel").with_kind(ButtonKind::Ghost).with_size(ButtonSize::Small)).clicked)
        cancel = true;
    }, heygen ? "heygen-key-entry" : "elevenlabs-key-entry");
    if (cancel) {
      entry.typed.clear();
      entry.replacing = false;
    } else if (save) {
      // The words stay in the field until the keyring has the key; they
      // come back with the reason if it refuses them.
      (void)view.ai.set_key(heygen, entry.typed, repaint);
    }
    // The rows change shape with the mode: draw the next frame at once.
    if (cancel || save) box.host().request_repaint();
    const Accounts::ServiceSlot& now = heygen ? view.ai.heygen() : view.ai.elevenlabs();
    if (now.error) danger_line(box, *now.error);
  });
}

std::string remove_tooltip() {
  return keys::keys_in_memory_only_if_known().value_or(false) ? "Forget the key (it is kept for this session only)"
                                                              : "Delete the key from the keyring";
}

// After this long without an answer the keyring is most likely asking the
// person something (to unlock it, or how to keep a new keyring), in a
// window of its own that may lie behind this one.
constexpr double kKeyringAsksAfterSeconds = 0.7;

// What the keyring is doing with the service's key while the page waits.
void key_work_row(AiView& view, RowList& rows, bool heygen) {
  const Accounts::KeyWork work = (heygen ? view.ai.heygen() : view.ai.elevenlabs()).key_work;
  const char* doing = work == Accounts::KeyWork::Reading  ? "Reading the key from the system keyring\u2026"
                      : work == Accounts::KeyWork::Saving ? "Saving the key in the system keyring\u2026"
                                                          : "Removing the key from the system keyring\u2026";
  const double waited = view.ai.key_work_seconds(heygen);
  const bool asking = waited >= kKeyringAsksAfterSeconds;
  const std::string detail =
      asking ? "The system keyring is waiting for you: answer it in its own window (it may be behind this one)."
             : std::string();
  control_row(rows, std::string(provider_name(heygen)) + " API key",
              asking ? std::optional<std::string_view>(detail) : std::nullopt, 0, [&](Ui& cell) {
                const FontChoice f{FontFamily::Proportional, 12};
                const std::string_view words = doing;
                cell.text(cell.allocate(cell.measure_text(words, f)).min, words, f, theme(cell).text_secondary);
                ui_kit::feedback::spinner(cell, ui_kit::feedback::BusySpinner{std::nullopt, 14});
              });
  if (!asking) rows.ui->host().request_repaint_after(kKeyringAsksAfterSeconds - waited);
}

}  // namespace

AiView AiView::create() { return AiView(Accounts::make()); }

std::string key_page(bool heygen) {
  return heygen ? "https://app.heygen.com/api-keys" : "https://elevenlabs.io/app/settings/api-keys";
}

bool key_rows(AiView& view, RowList& rows, bool heygen, const Repaint& repaint, RequestList& requests) {
  KeyEntry& entry = view.entry(heygen);
  const std::string provider(provider_name(heygen));
  const Accounts::ServiceSlot* slot = heygen ? &view.ai.heygen() : &view.ai.elevenlabs();
  if (slot->key_work != Accounts::KeyWork::None) {
    key_work_row(view, rows, heygen);
    return false;
  }
  if (view.ai.take_key_saved(heygen)) {
    entry.typed.clear();
    entry.replacing = false;
  }
  if (!slot->key || entry.replacing) {
    const char* hint = slot->key ? "Paste the new key to replace the one in use."
                                 : (heygen ? "Only needed for the AI presenter." : "Only needed for Pure voice.");
    control_row(rows, provider + " API key", hint, 0, [&](Ui& cell) {
      if (button_ui(cell, KitButton("Get a key")
                              .with_icon(kKeyPageGlyph)
                              .with_kind(ButtonKind::Ghost)
                              .with_size(ButtonSize::Small)
                              .with_tooltip("Opens " + provider + " in your browser"))
              .clicked)
        open_link(requests, key_page(heygen));
    });
    key_entry_box(view, rows, heygen, repaint);
    return false;
  }

  bool retry = false;
  std::optional<std::string> hint;
  if (std::holds_alternative<Accounts::Checking>(slot->status)) hint = "Checking the key\u2026";
  if (auto* ready = std::get_if<Accounts::Ready>(&slot->status)) hint = ready->summary;
  if (auto* failed = std::get_if<Accounts::Failed>(&slot->status)) hint = failed->text;
  control_row(rows, provider + " account", hint ? std::optional<std::string_view>(*hint) : std::nullopt, 0, [&](Ui& cell) {
    if (std::holds_alternative<Accounts::Checking>(slot->status)) {
      ui_kit::feedback::spinner(cell, ui_kit::feedback::BusySpinner{std::nullopt, 14});
    } else if (std::holds_alternative<Accounts::Ready>(slot->status)) {
      ui_kit::badge(cell, ui_kit::Badge{"Connected", {}, false, ui_kit::Tone::Success});
    } else if (auto* failed = std::get_if<Accounts::Failed>(&slot->status)) {
      if (button_ui(cell, KitButton("Retry").with_size(ButtonSize::Small)).clicked) retry = true;
      ui_kit::Response b = ui_kit::badge(cell, ui_kit::Badge{"Not accepted", {}, false, ui_kit::Tone::Danger});
      ui_kit::hover_tooltip(cell, b, failed->text);
    }
  });
  bool remove = false;
  control_row(rows, "API key", std::nullopt, 0, [&](Ui& cell) {
    if (button_ui(cell, KitButton("Remove").with_kind(ButtonKind::Ghost).with_size(ButtonSize::Small).with_tooltip(
                            remove_tooltip()))
            .clicked)
      remove = true;
    if (button_ui(cell, KitButton("Replace\u2026").with_size(ButtonSize::Small)).clicked) {
      entry.replacing = true;
      entry.typed.clear();
    }
    const Palette p = theme(cell);
    const std::string masked = keys::masked_key(*slot->key);
    const FontChoice mono{FontFamily::Monospace, 12};
    ui_kit::Vec2 size = cell.measure_text(masked, mono);
    cell.text(cell.allocate(size).min, masked, mono, p.text_secondary);
  });
  if (remove || retry || entry.replacing) rows.ui->host().request_repaint();
  if (remove) {
    view.ai.remove_key(heygen, repaint);
    entry.typed.clear();
    entry.replacing = false;
  } else if (retry) {
    view.ai.check(heygen, repaint);
  }
  slot = heygen ? &view.ai.heygen() : &view.ai.elevenlabs();
  if (slot->error) {
    const std::string error = *slot->error;
    block(rows, [&](Ui& b) { danger_line(b, error); });
  }
  return slot->key.has_value() && !entry.replacing && !remove;
}

// ---------------------------------------------------------------------------
// The voice picker

namespace {

const Voice* listed_voice(const Accounts& ai, const std::string& id) {
  if (const auto* voices = std::get_if<std::vector<Voice>>(&ai.voices()))
    for (const Voice& v : *voices)
      if (v.voice_id == id) return &v;
  return nullptr;
}

const heygen::Look* listed_look(const Accounts& ai, const std::string& id) {
  if (const auto* looks = std::get_if<std::vector<heygen::Look>>(&ai.looks()))
    for (const heygen::Look& l : *looks)
      if (l.id == id) return &l;
  return nullptr;
}

bool own_voice(const Voice& v) { return v.category && *v.category != "premade"; }

// The list frame around a picker's rows.
void list_frame(Ui& ui, const std::function<void(Ui&)>& body) {
  const Palette p = theme(ui);
  const float W = available_width(ui);
  ui_kit::PainterSlot slot(ui);
  Rect frame{};
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    Rect top = outer.allocate({W, 4});
    Ui inner = outer.child({{top.min.x + 4, top.max.y}, {top.max.x - 4, top.max.y + 100000}});
    body(inner);
    outer.allocate({W, inner.used().height() + 4});
    frame = outer.used();
    frame.max.x = frame.min.x + W;
  });
  slot.paint_behind(ui, [&](Ui& f) { f.rect(frame, 6, p.sunken, 1, p.hairline); });
}

void count_label(Ui& ui, const std::string& text) {
  const FontChoice font{FontFamily::Proportional, 12};
  ui_kit::Vec2 size = ui.measure_text(text, font);
  ui.text(ui.allocate(size).min, text, font, theme(ui).text_muted);
}

void voice_list(AiView& view, Ui& ui, const Repaint& repaint, RequestList& requests) {
  const Accounts::CatalogState<Voice>& state = view.ai.voices();
  if (std::holds_alternative<Accounts::Loading>(state)) {
    loading_line(ui, "Loading your voices\u2026");
    return;
  }
  if (auto* failed = std::get_if<Accounts::Failed>(&state)) {
    if (list_failure(ui, failed->text)) view.ai.check(false, repaint);
    return;
  }
  const auto* voices = std::get_if<std::vector<Voice>>(&state);
  if (!voices) return;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    ui_kit::SearchField field = ui_kit::search_field(view.voice_search);
    field.hint = "Search by name, accent, gender or use";
    field.width = std::max(available_width(line) - 80, 160.0f);
    ui_kit::search_field_ui(std::move(field), line);
    count_label(line, std::to_string(voices->size()) + " voices");
  }, "voice-search");
  std::vector<const Voice*> matches;
  for (const Voice& v : *voices)
    if (v.matches(view.voice_search)) matches.push_back(&v);
  const std::string chosen = view.ai.settings().voice ? view.ai.settings().voice->voice_id : std::string();
  const Voice* picked = nullptr;
  if (!matches.empty()) {
    list_frame(ui, [&](Ui& frame) {
      pick_list(frame, "ai-voices", matches.size(), [&](Ui& rows, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
          const Voice& v = *matches[i];
          rows.push_id(std::to_string(i));
          const std::string title = own_voice(v) ? "\u2605 " + v.name : v.name;
          PickRow row = pick_row(rows, title, v.label(), v.voice_id == chosen, true, v.preview_url.has_value());
          if (row.preview_clicked) open_link(requests, *v.preview_url);
          if (row.picked) picked = &v;
        }
      });
    });
    settings_view::note_text(ui, "\u2605 Your own voices: clones and the ones you added.");
  } else {
    settings_view::note_text(ui, "No voice matches that search.");
  }
  if (picked) {
    view.ai.set_voice(*picked);
    view.voice_list_open = false;
    ui.host().request_repaint();
  }
}

}  // namespace

std::string voice_hint(const Accounts& ai) {
  const auto& voice = ai.settings().voice;
  if (voice) {
    if (const Voice* listed = listed_voice(ai, voice->voice_id)) {
      std::string d = listed->label();
      if (!d.empty()) return d;
    }
    return "Your ElevenLabs voice.";
  }
  return "Choose the voice that narrates.";
}

void voice_section(AiView& view, RowList& rows, const Repaint& repaint, RequestList& requests) {
  const std::optional<VoiceChoice> voice = view.ai.settings().voice;
  const bool open = !voice || view.voice_list_open;
  const std::string hint = voice_hint(view.ai);
  control_row(rows, "Voice", hint, 0, [&](Ui& cell) {
    if (!voice) return;
    if (button_ui(cell, KitButton(open ? "Done" : "Change\u2026").with_size(ButtonSize::Small)).clicked)
      view.voice_list_open = !view.voice_list_open;
    if (voice->preview_url) listen_button(cell, *voice->preview_url, requests);
    name_label(cell, voice->name);
  });
  if (open) block(rows, [&](Ui& b) { voice_list(view, b, repaint, requests); });
  std::string model = view.ai.settings().voice_model;
  control_row(rows, "Model", "Eleven v4 sounds most natural; Flash is fastest and cheapest.", 0,
              [&](Ui& cell) { ai_menus::voice_model(cell, "Model", model); });
  if (model != view.ai.settings().voice_model) view.ai.set_voice_model(model);
}

// ---------------------------------------------------------------------------
// The avatar picker

namespace {

bool look_enabled(const heygen::Look& l) { return !l.status || *l.status == "completed"; }

bool passes(const heygen::Look& l, LookFilter filter) {
  switch (filter) {
    case LookFilter::All: return true;
    case LookFilter::Mine: return l.own;
    case LookFilter::Stock: return !l.own;
  }
  return true;
}

std::optional<std::string> look_preview(const heygen::Look& l) {
  if (l.preview_video_url) return l.preview_video_url;
  return l.preview_image_url;
}

void look_list(AiView& view, Ui& ui, const Repaint& repaint, RequestList& requests) {
  const Accounts::CatalogState<heygen::Look>& state = view.ai.looks();
  if (std::holds_alternative<Accounts::Loading>(state)) {
    loading_line(ui, "Loading avatars\u2026");
    return;
  }
  if (auto* failed = std::get_if<Accounts::Failed>(&state)) {
    if (list_failure(ui, failed->text)) view.ai.check(true, repaint);
    return;
  }
  const auto* looks = std::get_if<std::vector<heygen::Look>>(&state);
  if (!looks) return;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    ui_kit::SearchField field = ui_kit::search_field(view.look_search);
    field.hint = "Search avatars";
    field.width = std::max(available_width(line) - 190, 140.0f);
    ui_kit::search_field_ui(std::move(field), line);
    const std::array<ui_kit::segmented::OptionLook, 3> options = {{{"All", {}, {}}, {"Mine", {}, {}}, {"Stock", {}, {}}}};
    auto [response, chosen] = ui_kit::segmented::draw(line, options, std::size_t(view.look_filter), false, true);
    (void)response;
    if (chosen && *chosen < options.size()) view.look_filter = LookFilter(*chosen);
  }, "look-search");
  std::vector<const heygen::Look*> matches;
  for (const heygen::Look& l : *looks)
    if (passes(l, view.look_filter) && l.matches(view.look_search)) matches.push_back(&l);
  const std::string chosen = view.ai.settings().avatar ? view.ai.settings().avatar->avatar_id : std::string();
  const heygen::Look* picked = nullptr;
  if (!matches.empty()) {
    list_frame(ui, [&](Ui& frame) {
      pick_list(frame, "ai-looks", matches.size(), [&](Ui& rows, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
          const heygen::Look& l = *matches[i];
          rows.push_id(std::to_string(i));
          const std::string title = l.own ? "\u2605 " + l.name : l.name;
          const auto preview = look_preview(l);
          PickRow row = pick_row(rows, title, l.description(), l.id == chosen, look_enabled(l), preview.has_value());
          if (row.preview_clicked && preview) open_link(requests, *preview);
          if (row.picked && look_enabled(l)) picked = &l;
        }
      });
    });
  } else if (view.look_filter == LookFilter::Mine && unicode::trim(view.look_search).empty()) {
    settings_view::note_text(ui, "You have no avatars of your own yet. Create one at HeyGen.");
  } else {
    settings_view::note_text(ui, "No avatar matches that search.");
  }
  if (picked) {
    view.ai.set_avatar(*picked);
    view.look_list_open = false;
    ui.host().request_repaint();
  }
}

}  // namespace

std::string avatar_hint(const Accounts& ai) {
  const auto& avatar = ai.settings().avatar;
  if (avatar) {
    if (const heygen::Look* listed = listed_look(ai, avatar->avatar_id)) {
      std::string d = listed->description();
      if (!d.empty()) return d;
    }
    return "Your HeyGen avatar.";
  }
  return "Choose who presents.";
}

void avatar_section(AiView& view, RowList& rows, const Repaint& repaint, RequestList& requests) {
  const std::optional<AvatarChoice> avatar = view.ai.settings().avatar;
  const bool open = !avatar || view.look_list_open;
  const std::string hint = avatar_hint(view.ai);
  control_row(rows, "Avatar", hint, 0, [&](Ui& cell) {
    if (!avatar) return;
    if (button_ui(cell, KitButton(open ? "Done" : "Change\u2026").with_size(ButtonSize::Small)).clicked)
      view.look_list_open = !view.look_list_open;
    if (auto link = avatar->preview_url())
      if (button_ui(cell, KitButton("Watch a preview").with_icon(kPreviewGlyph).with_kind(ButtonKind::Ghost).with_size(
                              ButtonSize::Small))
              .clicked)
        open_link(requests, *link);
    name_label(cell, avatar->name);
  });
  if (open) block(rows, [&](Ui& b) { look_list(view, b, repaint, requests); });
  const auto& presenter = view.ai.settings().presenter_voice;
  const std::string name = presenter ? presenter->name : "The avatar's own";
  control_row(rows, "Presenter voice", "Choose HeyGen's voice or your clone in Narration.", 0, [&](Ui& cell) {
    const FontChoice font{FontFamily::Proportional, 13};
    ui_kit::Vec2 size = cell.measure_text(name, font);
    cell.text(cell.allocate(size).min, name, font, theme(cell).text_secondary);
  });
}

// ---------------------------------------------------------------------------
// The page

void page(AiView& view, Ui& ui, RequestList& requests, const Repaint& repaint) {
  view.ai.load_keys(repaint);
  if (view.ai.poll()) ui.host().request_repaint_after(0.25);
  section(ui, "Pure voice", "An ElevenLabs voice reads your script over the video.", [&](RowList& rows) {
    if (key_rows(view, rows, false, repaint, requests)) voice_section(view, rows, repaint, requests);
  });
  section(ui, "AI presenter", "A HeyGen avatar presents the video on camera, in your narration's words.",
          [&](RowList& rows) {
            if (key_rows(view, rows, true, repaint, requests)) avatar_section(view, rows, repaint, requests);
          });
  if (const auto& error = view.ai.settings_error()) danger_line(ui, *error);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& footer) {
    footer.set_spacing({8, 2});
    const Palette p = theme(footer);
    ui_kit::Vec2 size = footer.measure_text(kFooterGlyph, FontChoice{FontFamily::Icons, 14});
    footer.text(footer.allocate(size).min, kFooterGlyph, FontChoice{FontFamily::Icons, 14}, p.text_muted);
    const float W = available_width(footer);
    footer.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& column) {
      column.set_spacing({8, 2});
      column.allocate({W, 0});
      // Where keys really go on this computer: the desktop keyring when one
      // answers, else nowhere beyond this session.
      const std::optional<bool> in_memory = keys::keys_in_memory_only_if_known();
      settings_view::note_text(column, !in_memory ? std::string("Keys only go to the service they belong to.")
                       : *in_memory
                       ? "No system keyring answered, so keys are kept for this session only. They only go to the "
                         "service they belong to."
                       : ui_kit::words::in_desktop_words_owned(
                             "Keys stay in your system keyring (Secret Service) and only go to the service they belong to."));
      settings_view::note_text(column,
           "Pick Pure voice or the AI presenter for each project in the editor's Narration tab. It shares the choices "
           "on this page.");
    }, "notes");
  }, "ai-footer");
}

}  // namespace palvoro::ai_view
