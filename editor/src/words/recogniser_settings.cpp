#include "editor/src/words/recogniser_settings.h"

#include <fmt/format.h>

#include <algorithm>

#include <memory>

#include "base/src/cancel.h"
#include "base/src/window_jobs.h"
#include "base/src/unicode.h"
#include "editor/src/choosers/dialogs.h"
#include "transcribe/src/lib/model_import.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/notes_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/words/word_editor.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/common/texts.h"

namespace palvoro::transcript_ui {
namespace {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

constexpr const char* kPlus = "\xee\x8f\x94";       // U+E3D4
constexpr const char* kAgain = "\xee\x80\xb6";      // U+E036, arrow counter-clockwise
constexpr const char* kFolder = "\xee\x89\x8a";     // U+E24A, folder

// The language part of a code and what follows it ("en-US": "en", "US").
std::pair<std::string_view, std::string_view> split_code(std::string_view code) {
  const auto cut = code.find_first_of("_-");
  if (cut == std::string_view::npos) return {code, {}};
  std::string_view rest = code.substr(cut + 1);
  return {code.substr(0, cut), rest.substr(0, rest.find_first_of("_-"))};
}

// Whisper's languages as the dropdown lists them, made once.
const std::vector<std::pair<std::string, std::string>>& language_options();

}  // namespace

std::string language_label(std::string_view code) {
  if (code.empty() || code == "auto") return "Detected language";
  const auto [language, region] = split_code(code);
  for (const auto& [c, name] : language_options()) {
    if (c != language || name.empty()) continue;
    std::string out = name;
    if (!region.empty()) out += fmt::format(" ({})", region);
    return out;
  }
  return std::string(code);
}

namespace {
const std::vector<std::pair<std::string, std::string>>& language_options() {
  static const auto table = [] {
    auto all = transcribe::whisper_languages();
    for (auto& [code, name] : all) name = pieces::capitalised(name);
    return all;
  }();
  return table;
}
}  // namespace

struct ModelFolderImport {
  std::optional<PendingChooser> chooser;
  std::filesystem::path folder;
  // Made with the import's job, with the editor's wake.
  std::unique_ptr<WindowJobs> jobs;
  // It owns what it reads and writes: dropped, it is told to stop and ends
  // behind the window.
  WindowJob job;
  std::optional<Result<transcribe::Engine>> result;  // once it ended
};

bool importing_model(const std::shared_ptr<ModelFolderImport>& import) {
  return import && (import->chooser || import->job || import->result);
}

void poll_model_folder(std::shared_ptr<ModelFolderImport>& import, TranscriptionChoices& choices, Editor& e) {
  if (!import) return;
  if (import->chooser) {
    auto answer = import->chooser->poll();
    if (!answer) return;
    import->chooser.reset();
    auto folder = PendingChooser::first(*answer);
    if (!folder) return;
    import->folder = *folder;
    import->jobs = std::make_unique<WindowJobs>(e.wake);
    // The model is read and converted step by step: the quit stops it
    // between two. The answer runs only from the import's own set.
    import->job = import->jobs->start(
        "model-import", AtQuit::Stop,
        [folder = *folder](const CancelFlag& stop) { return transcribe::import_model_folder(folder, stop); },
        [i = import.get()](Result<transcribe::Engine> r) { i->result = std::move(r); });
    if (!import->job) {
      import->jobs.reset();
      e.toast(ToastLevel::Warning, "Couldn\u2019t use the speech model in that folder",
              "the import couldn\u2019t start");
      return;
    }
    e.toast(ToastLevel::Info, "Preparing the speech model\u2026", import->folder.string());
    return;
  }
  if (!import->jobs) return;
  import->jobs->answer_ready();
  if (!import->result) return;
  const Result<transcribe::Engine> done = std::move(*import->result);
  import->result.reset();
  import->job = WindowJob();
  import->jobs.reset();
  if (!done) {
    e.toast(ToastLevel::Warning, "Couldn\u2019t use the speech model in that folder", done.error().to_string());
    return;
  }
  if (choices.chosen_engine() != *done) choices.language.reset();
  choices.engine = *done;
  e.toast(ToastLevel::Info, "Speech model ready", done->label() + " \u00b7 from " + import->folder.string());
}

std::string new_takes_label(std::size_t n) { return fmt::format("Transcribe {} new take{}", n, n == 1 ? "" : "s"); }

void recogniser_settings(Ui& ui, TranscriptionChoices& choices, float width) {
  const auto p = ui_kit::theme(ui);
  ui.push_id("recogniser-settings");

  // The recogniser.
  std::uint8_t engine = choices.chosen_engine().value();
  auto engines = ui_kit::menu::select(engine);
  for (transcribe::Engine e : transcribe::Engine::available())
    engines = ui_kit::menu::select_option(std::move(engines), static_cast<std::uint8_t>(e.value()), e.label());
  engines = ui_kit::menu::select_width(std::move(engines), width);
  const auto picked = ui_kit::menu::select_button_labelled(std::move(engines), "Speech recogniser", ui);
  ui_kit::hover_tooltip(ui, picked,
                        ui_kit::words::in_desktop_words_owned(
                            "The speech recogniser: whisper (larger models are more accurate "
                            "and slower); it runs on this computer"));
  if (engine != choices.chosen_engine().value()) {
    choices.engine = transcribe::Engine(static_cast<transcribe::Engine::Value>(engine));
    choices.language.reset();
  }
  ui.allocate({0, 6});

  // The spoken language.
  std::string language = choices.language.value_or("auto");
  auto languages = ui_kit::menu::select(language);
  languages = ui_kit::menu::select_option(std::move(languages), std::string("auto"), std::string("Detect language"));
  for (const auto& [code, label] : language_options())
    languages = ui_kit::menu::select_option(std::move(languages), code, label);
  languages = ui_kit::menu::select_width(std::move(languages), width);
  const auto spoken = ui_kit::menu::select_button_labelled(std::move(languages), "Language", ui);
  ui_kit::hover_tooltip(ui, spoken, "The language spoken");
  if (language != choices.language.value_or("auto")) choices.language = language;
  ui.allocate({0, 6});

  // Key terms.
  const FontChoice label{FontFamily::Medium, 11};
  const Rect caption = ui.allocate({width, ui.measure_text("Key terms", label).y});
  ui.text(caption.min, "Key terms", label, p.text_muted);
  std::string terms = choices.key_terms.value_or(std::string());
  const Rect field = ui.allocate({width, 28});
  ui.rect(field, 6, p.sunken, 1, p.border);
  ui_kit::TextEditOptions options;
  options.font = {FontFamily::Proportional, 12};
  options.color = p.text;
  options.selection = ui_kit::selection_fill(p);
  options.label = "Key terms";
  options.hint = "Key terms: names, products, jargon";
  options.hint_color = p.text_muted;
  const auto edited = ui.text_edit(field.shrink(6), ui.id("key-terms"), terms, options);
  ui_kit::hover_tooltip(ui, edited.response,
                        "Spellings the recogniser should prefer, comma separated: \u201cPalvoro, qorb, Oda Vrin\u201d");
  if (edited.changed) choices.key_terms = terms;
}

bool transcription_menu(Ui& ui, Editor& e) {
  TranscriptPanelState& panel = panel_of(e);
  ui.set_spacing({ui.spacing().x, 0});
  ui_kit::menu::heading(ui, "Transcription");
  Ui frame = ui.child(Rect::from_size({ui.cursor().x + 8, ui.cursor().y + 4}, {244, 1000}));
  recogniser_settings(frame, panel.choices, 244);
  ui.allocate({260, frame.used().height() + 8});
  ui_kit::separator(ui);

  const bool running = panel.job.running || importing_model(panel.model_folder);
  const std::size_t fresh = e.project ? edits::takes_without_transcript(*e.project).size() : 0;
  bool chosen = false;
  // An item greyed out while it cannot run.
  auto item = [&](const char* icon, std::string label, bool enabled) {
    bool clicked = false;
    ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& row) {
      row.set_enabled(enabled);
      ui_kit::menu::MenuItem it(std::move(label));
      it.icon = std::string(icon);
      clicked = ui_kit::menu::item(it, row).clicked && enabled;
    });
    return clicked;
  };
  if (item(kPlus, new_takes_label(fresh), !running && fresh > 0)) {
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::TranscribeNewTakes)));
    chosen = true;
  }
  if (item(kAgain, "Transcribe everything again", !running)) {
    transcribe_command(e, false, !panel.choices.chosen_engine().is_installed());
    chosen = true;
  }
  ui_kit::separator(ui);
  // A model the person already has (copied from another computer, or
  // fetched from the model hub by hand) instead of a download.
  if (item(kFolder, kModelFolderItem, !running)) {
    if (!panel.model_folder) panel.model_folder = std::make_shared<ModelFolderImport>();
    panel.model_folder->chooser.emplace(
        dialogs::choose_folder(e.wake, "Choose a folder with a speech model", std::nullopt));
    chosen = true;
  }
  return chosen;
}

TranscriptionRequest transcription_request(Editor& e, bool all_takes, std::optional<std::string> key_terms) {
  TranscriptionRequest r;
  r.all_takes = all_takes;
  const TranscriptionChoices& choices = panel_of(e).choices;
  if (key_terms) {
    r.key_terms = std::move(*key_terms);
  } else if (choices.key_terms) {
    r.key_terms = *choices.key_terms;
  } else if (e.project && e.project->transcript) {
    r.key_terms = e.project->transcript->key_terms;
  }
  const std::vector<std::string> names = e.project ? edits::notes_names(*e.project) : std::vector<std::string>{};
  r.glossary = edits::glossary(r.key_terms, names);
  if (choices.engine) r.engine = choices.engine->id();
  r.language = choices.language.value_or("auto");
  return r;
}

}  // namespace palvoro::transcript_ui
