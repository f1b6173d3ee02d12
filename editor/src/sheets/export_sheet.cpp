#include "editor/src/sheets/export_sheet.h"
#include "editor/src/common/deferred_note.h"
#include "editor/src/common/panel_texts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include <unistd.h>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "compositor/src/export/clipboard_exports.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "editor/src/projects/projects.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"
#include "platform/src/process.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/slider.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/common/gui_memory.h"

namespace palvoro::export_sheet {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ui_kit::AccessNode;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Galley;
using ui_kit::Host;
using ui_kit::Key;
using ui_kit::KitButton;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Role;
using ui_kit::Segmented;
using ui_kit::SettingRow;
using ui_kit::TextLayout;
using ui_kit::Toggle;
using ui_kit::Ui;
using ui_kit::button_ui;
using ui_kit::setting_row;
using ui_kit::theme;
using ui_kit::toggle_ui;
namespace icons = ui_kit::icons;
namespace menu = ui_kit::menu;
namespace sheet = ui_kit::sheet;
using exporting::ExportFormat;
using exporting::Quality;
using exporting::VideoCodec;

namespace {

ExportSettings without_range(ExportSettings s) {
  s.range.reset();
  return s;
}

void text_line(Ui& ui, const std::string& text, FontChoice font, Color color) {
  ui_kit::wrapped_text(ui, text, font, color);
}

std::uint64_t file_size_or_zero(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : std::uint64_t(n);
}

std::string length_text(double seconds) {
  const auto s = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds)));
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::uint64_t edits_key(const EditorState& e) { return (e.edit_revision * 0x9E3779B97F4A7C15ull) ^ e.project_revision; }

std::uint64_t estimate_key(const ExportSettings& s, const EditorState& e) {
  return std::hash<std::string>{}(s.serialize()) ^ edits_key(e);
}

// The estimate of the effective settings. While the recorded screen's
// change that a movie's or a GIF optimiser's estimate needs is being
// measured, the size is not known: the figures then leave that change out,
// and only the length of them is shown.
struct ShownEstimate {
  exporting::SizeEstimate figures;
  bool size_known = false;
};

// Takes in what the worker measured when it is the answer the sheet waits
// for.
void take_screen_answers(EstimateCache& c) {
  while (auto answer = c.worker.take()) {
    if (c.asked == 0 || answer->ticket != c.asked) continue;
    c.measures = std::move(answer->measures);
    c.asked = 0;
  }
}

// Asks the worker for the screen's change over the settings' stretch,
// unless that is what it was asked last. False when no worker could start:
// the change is then measured here, as the estimate cannot go without it.
bool ask_screen(EstimateCache& c, const ExportSettings& settings, const std::function<void()>& wake) {
  const bool gif = settings.format == ExportFormat::Gif;
  const EstimateCache::Stretch stretch{settings.range,
                                       settings.fps,
                                       settings.height,
                                       gif,
                                       gif ? settings.quality : Quality::Social,
                                       gif && settings.gif_optimize,
                                       gif ? settings.gif_lossy : std::uint8_t{0}};
  if (c.asked != 0 && c.asked_for == stretch) return true;
  const std::uint64_t ticket = ++c.tickets;
  const bool asked = c.worker.start(
      "gif-estimate", AtQuit::Abandon, wake,
      [job = ScreenJob{ticket, c.scene, settings, c.measures, c.measure_screen}, progress = c.progress,
       wake](const CancelFlag&) mutable { return measure_job(std::move(job), *progress, wake); });
  if (!asked) {
    c.measure_screen(*c.scene, settings, c.measures, {});
    return false;
  }
  c.asked = ticket;
  c.asked_for = stretch;
  return true;
}

void stop_estimating(EstimateCache& c) {
  c.asked = 0;
  c.worker.drop();
}

ShownEstimate cached_estimate(ExportSheetState& s, EditorState& e) {
  EstimateCache& c = s.estimate;
  take_screen_answers(c);
  const ExportSettings settings = run_settings(s, e);
  const std::uint64_t key = estimate_key(settings, e);
  if (c.valid && c.key == key) return {c.estimate, true};
  if (!c.scene || c.scene_key != edits_key(e)) {
    c.scene = std::make_shared<const Scene>(e.build_scene_at(e.style.width, e.style.height));
    c.scene_key = edits_key(e);
    c.measures = {};
    stop_estimating(c);
  }
  const bool sound = settings.audio && settings.format == ExportFormat::Mp4 && has_sound(e);
  // The sound alone needs the length only, never the screen's change.
  if (sound_only(s)) {
    c.estimate = exporting::estimate_size(settings, *c.scene, sound, c.measures, exporting::ScreenChange::KnownOnly);
    return {c.estimate, true};
  }
  if (exporting::reads_picture_change(settings) && !c.measures.measured(settings, *c.scene) &&
      ask_screen(c, settings, s.wake))
    return {exporting::estimate_size(settings, *c.scene, sound, c.measures, exporting::ScreenChange::KnownOnly), false};
  c.estimate = exporting::estimate_size(settings, *c.scene, sound, c.measures);
  c.key = key;
  c.valid = true;
  return {c.estimate, true};
}

// The sheet's last part: size, frame rate, length and file size in four
// columns.
void summary_strip(ExportSheetState& s, Ui& ui, EditorState& editor) {
  const ExportSettings settings = run_settings(s, editor);
  const exporting::OutputSize size = exporting::output_size(settings.height, editor.style.width, editor.style.height);
  const ShownEstimate shown = cached_estimate(s, editor);
  const exporting::SizeEstimate& est = shown.figures;
  const Palette pal = theme(ui);
  ui.allocate({1, 6});
  const Rect panel = ui.allocate({ui.max_rect().width(), 58});
  ui.fill_rect(panel, 8, pal.sunken);
  const float quarter = panel.width() / 4;
  for (int i = 1; i < 4; ++i) {
    const float x = std::round(panel.min.x + quarter * float(i)) + 0.5f;
    ui.line({x, panel.min.y + 12}, {x, panel.max.y - 12}, 1, pal.hairline);
  }
  const bool sound = sound_only(s);
  const std::uint32_t bitrate = editor.style.audio.bitrate;
  // While the worker measures, how far it has come.
  const std::optional<double> done =
      s.estimate.asked ? s.estimate.progress->of(s.estimate.asked) : std::nullopt;
  const std::string estimating = done && *done > 0
                                     ? fmt::format("Estimating\u2026 {:.0f} %", std::floor(std::min(*done, 1.0) * 100))
                                     : std::string("Estimating\u2026");
  const std::string values[] = {
      sound ? std::string("M4A") : fmt::format("{}\u00d7{}", size.width, size.height),
      sound ? fmt::format("{} kbit/s", bitrate / 1000) : fmt::format("{} fps", settings.fps),
      length_text(est.seconds),
      sound ? export_texts::format_estimate(sound_bytes(bitrate, est.seconds))
      : shown.size_known ? export_texts::format_estimate(double(est.total))
                         : estimating};
  const std::string captions[] = {
      sound ? "Format" : "Size", sound ? "Sound quality" : "Frame rate", "Length",
      sound ? std::string("File size")
      : shown.size_known ? fmt::format("File size \u00b1{:.0f} %", est.uncertainty * 100)
                         : std::string("File size")};
  const FontChoice value_font{FontFamily::SemiBold, 13};
  const FontChoice caption_font{FontFamily::Proportional, 11};
  for (int i = 0; i < 4; ++i) {
    const float mid = panel.min.x + quarter * (float(i) + 0.5f);
    const ui_kit::Vec2 v = ui.measure_text(values[i], value_font);
    ui.text({std::round(mid - v.x / 2), panel.min.y + 22 - v.y / 2}, values[i], value_font, pal.text);
    const ui_kit::Vec2 c = ui.measure_text(captions[i], caption_font);
    ui.text({std::round(mid - c.x / 2), panel.min.y + 40 - c.y / 2}, captions[i], caption_font, pal.text_secondary);
    // Each figure is read with its caption: "Size: 1920×1080".
    const Rect cell{{panel.min.x + quarter * float(i), panel.min.y}, {panel.min.x + quarter * float(i + 1), panel.max.y}};
    ui.access({ui.id("summary:" + std::to_string(i)), ui_kit::Role::Label, captions[i] + ": " + values[i], {}, false,
               false, false, false, cell});
  }
}

// ---- The settings rows

void format_row(ExportSheetState& s, Ui& ui, bool quick, bool demos) {
  // 0 MP4, 1 GIF, 2 the interactive demo (not a quick-export format, and
  // only where interactive demos are offered at all), 3 the sound alone
  // (not a quick-export format either: the clipboard takes no sound file).
  int format = !quick && s.sound_chosen ? 3 : s.gif_chosen ? 1 : 0;
  const int before = format;
  auto [_, r] = setting_row(SettingRow("Format"), ui, [&](Ui& cell) {
    Segmented<int> seg(format);
    seg = std::move(seg)
              .option_with_icon(0, "\xee\xa8\xa2", "MP4 video")  // U+EA22
              .option_with_icon(1, "\xee\xa0\xb6", "GIF");       // U+E836, frames: the glyph that spells GIF would say it twice
    if (!quick && demos) seg = std::move(seg).option_with_icon(2, "\xee\x9f\x88", "Interactive demo");  // U+E7C8
    if (!quick) seg = std::move(seg).option(3, "M4A sound");
    return std::move(seg).ui(cell);
  });
  (void)r;
  if (format == 2) {
    s.demo_requested = true;
    return;
  }
  if (format == before) return;
  s.sound_chosen = format == 3;
  if (s.sound_chosen) {
    s.gif_chosen = false;
    return;
  }
  const bool gif = format == 1;
  if (gif == s.gif_chosen) return;
  s.gif_chosen = gif;
  // The quick settings take the remembered values of the format picked.
  if (quick) s.quick = gif ? s.gif : s.mp4;
}

void toggle_row(Ui& ui, SettingRow row, bool& value, bool enabled = true) {
  const std::string label = row.label;
  setting_row(std::move(row), ui, [&](Ui& cell) {
    cell.set_enabled(enabled);
    Toggle t;
    t.accessibility_label = label;
    t.on = &value;
    (void)toggle_ui(cell, t);
  });
}

template <class T>
bool segmented_row(Ui& ui, SettingRow row, T& value, const std::vector<std::pair<T, std::string>>& options) {
  const T before = value;
  setting_row(std::move(row), ui, [&](Ui& cell) {
    Segmented<T> seg(value);
    for (const auto& [v, text] : options) seg = std::move(seg).option(v, text);
    (void)std::move(seg).ui(cell);
  });
  return !(value == before);
}

// A 0..max slider in its row; returns whether the value moved.
bool slider_row(Ui& ui, SettingRow row, double& value, double max, bool enabled, std::optional<std::string> suffix,
                std::optional<double> default_value = std::nullopt) {
  const double before = value;
  const std::string label = row.label;
  setting_row(std::move(row), ui, [&](Ui& cell) {
    cell.set_enabled(enabled);
    slider::SliderSpec spec;
    spec.min = 0;
    spec.max = max;
    spec.step = 1;
    spec.decimals = 0;
    spec.suffix = std::move(suffix);
    spec.default_value = default_value;
    spec.width = 200;
    spec.pill_width = 60;
    spec.value = &value;
    spec.label = label;
    (void)slider::show(spec, cell);
  });
  return value != before;
}

// The look's options that the sheet offers: edited on a copy, committed as
// one undo step under the row's label when one changed.
void style_rows(Ui& ui, EditorState& editor, bool mp4) {
  Style next = editor.style;
  std::optional<std::string> changed;
  bool sharp = next.output.downscale == Downscale::High;
  const bool sharp_before = sharp;
  // The look's rows share one label width.
  const auto look_row = [](std::string label, std::optional<std::string> hint = std::nullopt) {
    SettingRow row(std::move(label));
    row.hint = std::move(hint);
    row.min_label_width = 96;
    return row;
  };
  toggle_row(ui, look_row("Sharp text", "Keep text crisp where the recording is drawn smaller than it was captured (a "
                                        "little slower)"),
             sharp);
  if (sharp != sharp_before) {
    next.output.downscale = sharp ? Downscale::High : Downscale::Fast;
    changed = "Sharp text";
  }
  const bool super_before = next.output.supersample;
  toggle_row(ui, look_row("Supersample", "Render at twice the size and filter down: the smoothest edges, four times "
                                         "the work"),
             next.output.supersample);
  if (next.output.supersample != super_before) changed = "Supersample";
  double enhance = std::clamp(double(next.processing.improve_quality), 0.0, 1.0) * 100;
  if (!std::isfinite(enhance)) enhance = 0;
  if (slider_row(ui, look_row("Enhance", "Where the recording is drawn larger than captured (zoomed in, or a "
                                         "low-resolution recording): smooth banding and sharpen detail"),
                 enhance, 100, true, "%", 50.0)) {
    next.processing.improve_quality = float(std::clamp(enhance, 0.0, 100.0) / 100);
    changed = "Enhance";
  }
  if (mp4 && segmented_row<std::uint32_t>(ui, look_row("Sound quality"), next.audio.bitrate,
                                          {{128000, "128k"}, {192000, "192k"}, {256000, "256k"}, {320000, "320k"}}))
    changed = "Sound quality";
  if (changed) {
    editor.set_style(std::move(next), *changed);
    editor.seal();
  }
}

std::vector<std::string> names_of(const fs::path& where, const ExportSettings& e) {
  if (e.format != ExportFormat::Mp4 || e.codec != VideoCodec::Both || where.extension() == ".m4a")
    return {where.filename().string()};
  std::vector<std::string> out;
  for (const auto& [c, p] : exporting::plan_outputs(where, VideoCodec::Both)) out.push_back(p.filename().string());
  return out;
}

// The rows of the sound alone: its quality (the project's sound bit rate,
// one undo step) and, when the project is silent, that there is nothing to
// export.
void sound_rows(Ui& ui, EditorState& editor) {
  Style next = editor.style;
  if (segmented_row<std::uint32_t>(ui, SettingRow("Sound quality").with_hint("AAC in an M4A file"),
                                   next.audio.bitrate,
                                   {{128000, "128k"}, {192000, "192k"}, {256000, "256k"}, {320000, "320k"}})) {
    editor.set_style(std::move(next), "Sound quality");
    editor.seal();
  }
  if (!has_sound(editor))
    ui_kit::wrapped_text(ui, "This video has no sound to export.", FontChoice{FontFamily::Proportional, 12},
                         theme(ui).danger);
}

void range_and_place_rows(ExportSheetState& s, Ui& ui, EditorState& editor, const ExportSettings& e);

void settings_rows(ExportSheetState& s, Ui& ui, EditorState& editor, bool quick, bool demos) {
  ui.set_spacing({8, 8});
  format_row(s, ui, quick, demos);
  if (sound_only(s)) {
    ExportSettings& e = s.effective();
    sound_rows(ui, editor);
    range_and_place_rows(s, ui, editor, e);
    summary_strip(s, ui, editor);
    return;
  }
  ExportSettings& e = s.effective();
  if (e.format != (s.gif_chosen ? ExportFormat::Gif : ExportFormat::Mp4))
    e.format = s.gif_chosen ? ExportFormat::Gif : ExportFormat::Mp4;
  const bool mp4 = e.format == ExportFormat::Mp4;
  segmented_row<Quality>(ui,
                         SettingRow("Quality").with_hint(
                             "Studio for archiving and editing, Social for sharing, Web for embedding"),
                         e.quality,
                         {{Quality::Studio, "Studio"}, {Quality::Social, "Social"}, {Quality::Web, "Web"},
                          {Quality::WebLow, "Web low"}});
  // Heights above what the format and quality allow are lowered at once.
  const std::uint32_t cap = !mp4 ? 1080 : (e.quality == Quality::Studio || e.quality == Quality::Social) ? 2160 : 1080;
  if (e.height > cap) e.height = cap;
  std::vector<std::pair<std::uint32_t, std::string>> heights;
  for (std::uint32_t h : mp4 ? std::vector<std::uint32_t>{720, 1080, 2160} : std::vector<std::uint32_t>{480, 720, 1080})
    if (h <= cap) heights.emplace_back(h, h == 2160 ? std::string("4K") : fmt::format("{}p", h));
  segmented_row<std::uint32_t>(ui, SettingRow("Resolution"), e.height, heights);
  setting_row(SettingRow("Frame rate"), ui, [&](Ui& cell) {
    auto sel = menu::select(e.fps);
    for (std::uint32_t r : mp4 ? std::vector<std::uint32_t>{60, 50, 30, 25, 24, 20, 10}
                               : std::vector<std::uint32_t>{50, 30, 25, 20, 15, 10})
      sel = menu::select_option(std::move(sel), r, fmt::format("{} fps", r));
    sel = menu::select_width(std::move(sel), 140.0f);
    sel = menu::select_placeholder(std::move(sel), std::string("Select\u2026"));
    (void)menu::select_button_labelled(std::move(sel), "Frame rate", cell);
  });
  if (!mp4) {
    toggle_row(ui, SettingRow("Loop"), e.gif_loop);
  } else {
    const bool sound = has_sound(editor);
    // With no sound to include the switch shows off as well as disabled;
    // the person's choice stays for a video that has sound.
    bool none = false;
    toggle_row(ui, SettingRow("Audio").with_hint(sound ? "Include the sound" : "This video has no sound"),
               sound ? e.audio : none, sound);
  }
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    // U+E136 while the options show, U+E13A while they are hidden.
    if (button_ui(row, KitButton(s.more_options ? "Fewer options" : "More options")
                           .with_size(ButtonSize::Small)
                           .with_icon(s.more_options ? "\xee\x84\xb6" : "\xee\x84\xba"))
            .clicked)
      s.more_options = !s.more_options;
  });
  if (s.more_options) {
    if (!mp4) {
      toggle_row(ui, SettingRow("Optimize").with_hint("Each frame draws only what changed since the one before, and "
                                                      "repeats are merged: much smaller GIFs that look the same"),
                 e.gif_optimize);
      double lossy = e.gif_lossy;
      if (slider_row(ui, SettingRow("Lossy").with_hint("Lets near-identical colours count as unchanged and extends runs "
                                                       "of one colour: smaller still, at a small cost in fidelity (0 is "
                                                       "lossless)"),
                     lossy, 100, e.gif_optimize, std::nullopt))
        e.gif_lossy = std::uint8_t(std::clamp(std::round(std::isfinite(lossy) ? lossy : 0.0), 0.0, 100.0));
    } else {
      segmented_row<VideoCodec>(
          ui,
          SettingRow("Codec").with_hint("HEVC is about a third smaller at the same quality; H.264 plays everywhere; "
                                        "Both writes one file of each from a single render (name-h264.mp4, "
                                        "name-hevc.mp4)"),
          e.codec, {{VideoCodec::H264, "H.264"}, {VideoCodec::Hevc, "HEVC"}, {VideoCodec::Both, "Both"}});
      segmented_row<exporting::RateMode>(
          ui,
          SettingRow("Rate").with_hint("Bitrate: predictable sizes from the quality preset. Constant quality: the "
                                       "preset's look whatever it costs (still screens come out small, motion larger)"),
          e.rate_mode,
          {{exporting::RateMode::Bitrate, "Bitrate"}, {exporting::RateMode::ConstantQuality, "Constant quality"}});
      setting_row(SettingRow("Still frames")
                      .with_hint("Variable frame rate: frames identical to the one before are left out (the one "
                                 "before shows longer). Smaller files, same length; some editors prefer a constant "
                                 "rate"),
                  ui, [&](Ui& cell) {
                    (void)ui_kit::checkbox_ui(cell, ui_kit::Checkbox{std::string("Skip repeats (smaller file)"),
                                                                    &e.variable_frame_rate});
                  });
    }
    style_rows(ui, editor, mp4);
  }
  e = e.normalized();
  if (!quick) range_and_place_rows(s, ui, editor, e);
  summary_strip(s, ui, editor);
}

void range_and_place_rows(ExportSheetState& s, Ui& ui, EditorState& editor, const ExportSettings& e) {
  {
    const auto sel = selection_ms(editor);
    if (!sel) s.range_on = false;
    std::vector<std::pair<bool, std::string>> ranges{{false, "Whole video"}};
    if (sel)
      ranges.emplace_back(true, fmt::format("{} \u2013 {}", timeline::format_clock_centis(sel->first),
                                            timeline::format_clock_centis(sel->second)));
    segmented_row<bool>(ui, SettingRow("Range"), s.range_on, ranges);
    setting_row(SettingRow("Save to"), ui, [&](Ui& cell) {
      cell.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
        const fs::path where = file_output_path(s, editor, true);
        // The text leaves room for "Change…"; a long one is shortened.
        panel_texts::location_label(row, where.parent_path(), names_of(where, e), row.max_rect().width());
        if (!s.chooser) return;
        if (button_ui(row, KitButton("Change\u2026").with_size(ButtonSize::Small)).clicked && !s.choosing) {
          s.chooser->open(where);
          s.choosing = true;
        }
      });
    });
    // Why the chosen folder was not taken, under the row across the sheet.
    if (s.folder_note) {
      ui.allocate({1, 2});
      ui_kit::wrapped_text(ui, *s.folder_note, FontChoice{FontFamily::Proportional, 12}, theme(ui).danger);
    }
  }
}

// ---- The sheets of each phase

void settings_sheet(ExportSheetState& s, Ui& ui, Editor& editor) {
  EditorState& state = *editor.project;
  const double length_ms = std::max(0.0, state.length_ms());
  sheet::Sheet sh = sheet::make("export-sheet", "Export");
  sh = sheet::width(sheet::subtitle(std::move(sh), fmt::format("{} \u00b7 {}", state.name(),
                                                                export_texts::format_clock(length_ms))),
                    540);
  enum class Act { None, Export, Copy, Share, Launch };
  auto shown = sheet::show(
      sh, ui, [&](Ui& body) { settings_rows(s, body, state, false, editor.interactive_demos); },
      [&](Ui& footer) {
        Act act = Act::None;
        // The sound alone goes to a file only; a silent project has none.
        const bool sound = sound_only(s);
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& b) {
          b.set_enabled(!sound || has_sound(state));
          if (button_ui(b, KitButton("Export")
                               .with_icon("\xee\xab\xb0")  // U+EAF0
                               .with_kind(ButtonKind::Primary)
                               .with_tooltip("Enter"))
                  .clicked)
            act = Act::Export;
        }, "export-button");
        if (!sound &&
            button_ui(footer, KitButton("Copy")
                                  .with_icon("\xee\x86\x96")  // U+E196
                                  .with_tooltip("Export and put the file on the clipboard"))
                .clicked)
          act = Act::Copy;
        if (!sound &&
            button_ui(footer,
                      KitButton("Share link")
                          .with_icon("\xee\x8b\xa2")  // U+E2E2
                          .with_tooltip("Upload a web version and get a link that stays the same"))
                .clicked)
          act = Act::Share;
        if (button_ui(footer, KitButton("Launch pack\u2026")
                                  .with_icon("\xee\x8f\xbe")  // U+E3FE
                                  .with_kind(ButtonKind::Ghost)
                                  .with_tooltip("The full demo, a short cut, a vertical clip, a GIF, a thumbnail and "
                                                "chapters in one go"))
                .clicked && act == Act::None)
          act = Act::Launch;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::None && editor_input::take_enter(ui.host())) act = Act::Export;
  if (act == Act::Share) {
    s.phase = phase::Closed{};
    s.share_requested = true;
  } else if (act == Act::Launch) {
    open_launch_pack(s);
  } else if (act == Act::Export) {
    start_export(s, editor, false, true);
  } else if (act == Act::Copy && !sound_only(s)) {
    start_export(s, editor, true, false);
  } else if (shown.close) {
    s.phase = phase::Closed{};
  }
}

void quick_settings_sheet(ExportSheetState& s, Ui& ui, Editor& editor) {
  sheet::Sheet sh = sheet::make("export-quick-settings", "Quick export settings");
  sh = sheet::width(sheet::subtitle(std::move(sh), "Used by Quick export (Ctrl+Shift+E) and Copy to clipboard"), 540);
  enum class Act { None, Done, Cancel };
  auto shown = sheet::show(
      sh, ui, [&](Ui& body) { settings_rows(s, body, *editor.project, true, false); },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Done").with_kind(ButtonKind::Primary).with_tooltip("Enter")).clicked)
          act = Act::Done;
        if (button_ui(footer, KitButton("Cancel").with_tooltip("Escape")).clicked) act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::Cancel || shown.close) {
    s.quick = *s.quick_snapshot;
    s.quick_snapshot.reset();
    s.phase = phase::Closed{};
    return;
  }
  if (act == Act::None && editor_input::take_enter(ui.host())) act = Act::Done;
  if (act != Act::Done) return;
  const ExportSettings before = s.quick;
  s.quick = s.quick.normalized();
  // The sheet closes only once the settings are on disk; a failed write
  // keeps it open with the edits.
  if (Status st = s.remember(); !st) {
    editor.push_effect(EditorEffect::error("Couldn\u2019t save the quick export settings", st.error().to_string()));
    return;
  }
  (void)before;
  s.quick_snapshot.reset();
  s.phase = phase::Closed{};
  editor.toast(ToastLevel::Success, "Quick export settings saved");
}

void progress_sheet(RunRecord& run, Ui& ui, Editor& editor) {
  sheet::Sheet sh = sheet::make("export-progress", run.to_clipboard ? "Exporting to the clipboard" : "Exporting");
  sh = sheet::closable(sheet::width(sheet::subtitle(std::move(sh), run.output.filename().string()), 480), false);
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        export_progress::ProgressView view;
        view.started = run.started;
        view.pace = run.pace.samples();
        view.stage = run.stage;
        view.stage_share = run.stage_share;
        view.frames_done = run.frames_done;
        view.frames_total = run.frames_total;
        view.video_length = run.length;
        view.cancelling = run.cancelling;
        view.sound = run.sound;
        export_progress::panel(body, view);
        pieces::deferred_note(body, editor.deferred_request);
      },
      [&](Ui& footer) {
        return pieces::progress_footer(footer, run.cancelling, "Cancel export", &editor.deferred_request).cancel;
      });
  if (!shown.footer.value_or(false)) return;
  run.cancel.cancel();
  run.cancelling = true;
}

void result_card(Ui& ui, const DoneRecord& d) {
  const Palette pal = theme(ui);
  const Rect disc = ui.allocate({56, 56});
  ui.circle(disc.center(), 28, pal.success.scaled(0.16f));
  ui.glyph(disc.center(), icons::kCheckCircle, FontChoice{FontFamily::Icons, 30}, 0, pal.success);
  ui.allocate({1, 6});
  text_line(ui, d.to_clipboard && d.copied ? "Exported and copied" : "Export complete",
            FontChoice{FontFamily::SemiBold, 15}, pal.text);
  std::string names = d.main.filename().string();
  for (const fs::path& p : d.others) names += " + " + p.filename().string();
  text_line(ui, names, FontChoice{FontFamily::Proportional, 13}, pal.text_secondary);
  ui.allocate({1, 4});
  text_line(ui,
            fmt::format("{} \u00b7 {} of {} in {}{}", export_texts::format_size(double(d.total_bytes)),
                        length_text(d.length), d.sound ? "sound" : "video", export_texts::format_seconds(d.elapsed),
                        d.copied ? " \u00b7 on the clipboard" : ""),
            FontChoice{FontFamily::Proportional, 12}, pal.text_secondary);
}

void done_sheet(ExportSheetState& s, DoneRecord& d, Ui& ui) {
  sheet::Sheet sh = sheet::width(sheet::make("export-done"), 480);
  sh.spoken_name = d.to_clipboard && d.copied ? "Exported and copied" : "Export complete";
  enum class Act { None, Done, Open, Copy, Reveal };
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        result_card(body, d);
        for (const std::string& note : d.notes)
          text_line(body, "\u26a0 " + note, FontChoice{FontFamily::Proportional, 12}, theme(body).warning);
      },
      [&](Ui& footer) {
        Act act = Act::None;
        const ui_kit::Response done = button_ui(footer, KitButton("Done").with_kind(ButtonKind::Primary));
        if (done.clicked) act = Act::Done;
        // The sheet opens with the keyboard on Done, as a dialog that ends
        // a task does: a screen reader says the sheet's name and its button
        // once, and Enter closes it.
        if (!d.focused && done.id != 0) {
          footer.host().request_focus(done.id);
          d.focused = true;
        }
        if (button_ui(footer, KitButton("Open").with_icon("\xee\x8f\x90")).clicked) act = Act::Open;  // U+E3D0
        if (button_ui(footer, KitButton("Copy").with_icon("\xee\x87\x8a").with_tooltip("Put the file on the clipboard"))
                .clicked)  // U+E1CA
          act = Act::Copy;
        if (button_ui(footer, KitButton(ui_kit::words::in_desktop_words_owned("Show in the file manager"))
                                  .with_icon("\xee\x89\x96")
                                  .with_kind(ButtonKind::Ghost))
                .clicked)  // U+E256
          act = Act::Reveal;
        return act;
      });
  const Act act = shown.footer.value_or(Act::None);
  if (act == Act::Open) (void)platform::start_detached("xdg-open", {d.main.string()});
  if (act == Act::Copy) d.copied = clipboard::copy_file(d.main).has_value();
  if (act == Act::Reveal) home::reveal_in_explorer(d.main);
  if (act == Act::Done || shown.close || (act == Act::None && editor_input::take_enter(ui.host()))) s.phase = phase::Closed{};
}

void failed_sheet(ExportSheetState& s, const phase::Failed& failed, Ui& ui, const EditorState& editor) {
  if (!failed.other_folder || !s.chooser) {
    const auto c = export_progress::failed_sheet(ui, "export-failed", "Export failed", failed.message);
    if (c == export_progress::FailedChoice::Retry) s.phase = phase::Settings{};
    else if (c == export_progress::FailedChoice::Close) s.phase = phase::Closed{};
    return;
  }
  enum class Act { None, Retry, Close, Choose };
  const sheet::Sheet sh = sheet::width(sheet::make("export-failed", "Export failed"), 480);
  const std::string message = failed.message;
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        ui_kit::wrapped_text(body, message, FontChoice{FontFamily::Proportional, 13}, theme(body).text);
      },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Try again").with_kind(ButtonKind::Primary)).clicked) act = Act::Retry;
        if (button_ui(footer, KitButton("Close")).clicked) act = Act::Close;
        if (button_ui(footer, KitButton("Choose another folder")).clicked) act = Act::Choose;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::None && shown.close) act = Act::Close;
  if (act == Act::Retry) {
    s.phase = phase::Settings{};
  } else if (act == Act::Close) {
    s.phase = phase::Closed{};
  } else if (act == Act::Choose) {
    // Back to the settings with the chooser open over them.
    s.phase = phase::Settings{};
    if (!s.choosing) {
      s.chooser->open(file_output_path(s, editor, true));
      s.choosing = true;
    }
  }
}

// Takes the run's waiting reports; the outcome once its job answered.
std::optional<ExportResult> drain(ExportSheetState& s, RunRecord& run) {
  // The answer runs first: it comes after the job's last report, so the
  // reports read after it are all there are.
  if (s.run_jobs) s.run_jobs->answer_ready();
  for (const ExportProgress& got : std::exchange(*run.reports, {})) {
    if (const auto* p = std::get_if<msg::Progress>(&got)) {
      run.frames_done = p->done;
      run.frames_total = std::max<std::uint64_t>(p->total, 1);
      run.pace.note(std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count(),
                    run.frames_done);
    } else if (const auto* st = std::get_if<msg::Stage>(&got)) {
      run.stage = st->text;
      run.stage_share = st->share;
    }
  }
  if (*run.outcome) return std::move(**run.outcome);
  return std::nullopt;
}

std::optional<fs::path> show_running(ExportSheetState& s, RunRecord& run, Ui& ui, Editor& editor) {
  std::optional<ExportResult> result = drain(s, run);
  ui.host().request_repaint_after(0.25);
  if (!result) {
    progress_sheet(run, ui, editor);
    return std::nullopt;
  }
  if (!*result) {
    if (result->error() == kCancelled) {
      editor.toast(ToastLevel::Info, "Export cancelled");
      s.phase = phase::Closed{};
    } else {
      // A folder that refused the file or ran out of room: another one is
      // the way on.
      const std::string& message = result->error();
      const bool folder = !run.to_clipboard &&
                          (message == export_files::unwritable_folder_text(run.output.parent_path()) ||
                           message.starts_with("The disk is full"));
      s.phase = phase::Failed{message, folder};
    }
    return std::nullopt;
  }
  ExportDone& ok = **result;
  DoneRecord d;
  d.main = ok.main;
  d.others = ok.others;
  d.notes = ok.notes;
  d.elapsed = std::chrono::duration<double>(Clock::now() - run.started).count();
  d.total_bytes = file_size_or_zero(d.main);
  for (const fs::path& p : d.others) d.total_bytes += file_size_or_zero(p);
  d.length = run.length;
  d.to_clipboard = run.to_clipboard;
  d.copied = ok.copied;
  d.sound = run.sound;
  if (d.to_clipboard)
    editor.toast(ToastLevel::Success, d.copied ? "Copied to the clipboard" : "Exported",
                 fmt::format("{} \u00b7 paste it anywhere", export_texts::format_size(double(file_size_or_zero(d.main)))));
  fs::path main = d.main;
  s.phase = std::move(d);  // drops the run: its job has answered
  return main;
}

}  // namespace

bool has_sound(const EditorState& e) {
  // The recording's own tracks (microphone, computer sound, a device) as the
  // recording folder lists them; the project's track settings may be empty.
  if (!e.audio_sources.empty() || !e.project.voiceovers.empty()) return true;
  if (std::any_of(e.project.narration.begin(), e.project.narration.end(),
                  [](const NarrationClip& c) { return c.current_audio() != nullptr; }))
    return true;
  const MusicSettings& music = e.style.audio.music;
  if (music.path && !music.path->empty() && !music.muted && music.volume > 0) return true;
  return e.style.audio.clicks.enabled;
}

ExportSettings run_settings(const ExportSheetState& s, const EditorState& editor) {
  ExportSettings settings = s.effective();
  settings.range.reset();
  if (s.range_on && !s.quick_snapshot)
    if (auto sel = selection_ms(editor)) settings.range = std::pair{sel->first / 1000, sel->second / 1000};
  return settings.normalized();
}

ExportSheetState::ExportSheetState() {
  exporting::Remembered start = exporting::sheet_starting_values();
  mp4 = start.mp4;
  gif = start.gif;
  quick = start.quick.value_or(start.mp4);
}

ExportSheetState ExportSheetState::load(const fs::path& path) {
  ExportSheetState s;
  s.settings_file = path;
  // A time range is the export's own, never remembered across sessions.
  exporting::Remembered r = exporting::load_for_sheet(path);
  s.mp4 = without_range(r.mp4);
  s.gif = without_range(r.gif);
  s.quick = without_range(r.quick.value_or(r.mp4));
  return s;
}

Status ExportSheetState::remember() const {
  if (!settings_file) return {};
  exporting::Remembered r;
  r.mp4 = without_range(mp4);
  r.gif = without_range(gif);
  r.quick = without_range(quick);
  std::error_code ec;
  if (settings_file->has_parent_path()) fsutil::create_private_dirs(settings_file->parent_path(), ec);
  return exporting::save(*settings_file, r);
}

ExportSettings& ExportSheetState::effective() { return quick_snapshot ? quick : gif_chosen ? gif : mp4; }
const ExportSettings& ExportSheetState::effective() const { return quick_snapshot ? quick : gif_chosen ? gif : mp4; }

void open(ExportSheetState& s, const EditorState& editor, bool gif) {
  if (s.busy()) return;
  s.launch.close();
  demo_export::close_unless_running(s.demo);
  s.quick_snapshot.reset();
  s.gif_chosen = gif;
  s.sound_chosen = false;
  s.range_on = selection_ms(editor).has_value();
  s.folder_note.reset();  // a new sheet starts from the place it shows
  s.phase = phase::Settings{};
}

void open_sound(ExportSheetState& s, const EditorState& editor) {
  if (s.busy()) return;
  open(s, editor, false);
  s.sound_chosen = true;
}

bool sound_only(const ExportSheetState& s) { return s.sound_chosen && !s.quick_snapshot; }

double sound_bytes(std::uint32_t bitrate, double seconds) {
  // The AAC frames at the bit rate, and the file's boxes: about 1 %, and a
  // few kilobytes of headers.
  const double length = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  return double(bitrate) / 8 * length * 1.01 + 4000;
}

void open_launch_pack(ExportSheetState& s) {
  if (s.busy()) return;
  s.phase = phase::Closed{};
  demo_export::close_unless_running(s.demo);
  s.launch.wake = s.wake;
  s.launch.open();
}

void open_quick_settings(ExportSheetState& s) {
  if (s.busy()) return;
  s.launch.close();
  s.quick_snapshot = s.quick;
  s.gif_chosen = s.quick.format == ExportFormat::Gif;
  s.range_on = false;
  s.phase = phase::Settings{};
}

fs::path file_output_path(ExportSheetState& s, const EditorState& editor, bool use_chosen) {
  const ExportSettings& e = s.effective();
  const bool sound = sound_only(s);
  const bool gif = !sound && e.format == ExportFormat::Gif;
  const std::string ext = sound ? "m4a" : gif ? "gif" : "mp4";
  const std::optional<VideoCodec> codec = gif || sound ? std::nullopt : std::optional(e.codec);
  if (use_chosen && s.chosen_output) {
    fs::path p = *s.chosen_output;
    const auto known = [](std::string e) {
      std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      return e == ".mp4" || e == ".gif" || e == ".mov" || e == ".m4v" || e == ".m4a";
    };
    // A folder typed into the chooser's name field comes back as the folder
    // itself, or as the folder with the old name's extension after it
    // ("~/exp-later/.mp4"): the file keeps the project's name there.
    std::error_code ec;
    const std::string name = p.filename().string();
    if (name.empty() || known(name) || fs::is_directory(p, ec)) {
      const fs::path folder = !name.empty() && fs::is_directory(p, ec) ? p : p.parent_path();
      return export_files::unique_output_path(folder, editor.name(), ext, codec);
    }
    if (known(p.extension().string())) p.replace_extension(ext);
    else p = p.parent_path() / (p.filename().string() + "." + ext);
    if (codec == VideoCodec::Both) {
      bool any = false;
      for (const auto& [c, planned] : exporting::plan_outputs(p, VideoCodec::Both)) any = any || fsutil::exists_no_follow(planned);
      if (any) return export_files::unique_output_path(p.parent_path(), p.stem().string(), ext, codec);
    }
    return p;
  }
  // The first of the usual places that may take the file; one found
  // unwritable is passed over.
  std::vector<fs::path> places;
  if (s.remembered_folder) places.push_back(*s.remembered_folder);
  if (editor.folder && editor.folder->has_parent_path()) places.push_back(editor.folder->parent_path());
  if (!editor.project.recording.empty()) places.push_back(editor.project.recording.parent_path());
  places.push_back(videos_dir());
  if (auto home = home_dir()) places.push_back(*home);
  fs::path folder = places.empty() ? fs::path() : places.front();
  for (const fs::path& p : places) {
    std::error_code ec;
    const bool known_bad = std::any_of(s.unwritable_folders.begin(), s.unwritable_folders.end(),
                                       [&](const fs::path& bad) { return fsutil::same_path(bad, p); });
    if (!known_bad && fs::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0) {
      folder = p;
      break;
    }
  }
  return export_files::unique_output_path(folder, editor.name(), ext, codec);
}

exporting::StretchMeasures current_measures(const ExportSheetState& s, const EditorState& editor) {
  const EstimateCache& c = s.estimate;
  return c.scene && c.scene_key == edits_key(editor) ? c.measures : exporting::StretchMeasures{};
}

std::optional<fs::path> show(ExportSheetState& s, Ui& ui, Editor& editor) {
  poll_frame_exports(s, ui.host());
  // A closed settings sheet waits for no estimate.
  if (!std::holds_alternative<phase::Settings>(s.phase) || !editor.project) stop_estimating(s.estimate);
  if (!s.launch.is_closed()) {
    s.launch.wake = s.wake;
    return launch_pack::show(s.launch, ui, editor);
  }
  if (!s.demo.is_closed()) {
    s.demo.wake = s.wake;
    demo_export::ShowResult shown = demo_export::show_sheet(s.demo, ui, editor);
    if (shown.format != 2 && editor.project) {
      if (shown.format == 3) open_sound(s, *editor.project);
      else open(s, *editor.project, shown.format == 1);
      ui.host().request_repaint();  // the other sheet shows in the next frame
    }
    return shown.exported_page;
  }
  if (s.choosing && s.chooser) {
    if (auto answer = s.chooser->poll()) {
      s.choosing = false;
      // A folder chosen as it is stands for a file in it.
      if (std::error_code ec; !answer->empty() && answer->has_filename() && fs::is_directory(*answer, ec))
        *answer /= "";
      if (!answer->empty()) {
        // A folder that takes no files is said at once, and the last good
        // place stays.
        if (export_files::folder_takes_files(answer->parent_path())) {
          s.chosen_output = *answer;
          s.folder_note.reset();
        } else {
          s.unwritable_folders.push_back(answer->parent_path());
          s.folder_note = export_files::unwritable_folder_text(answer->parent_path());
        }
      }
    }
  }
  if (!editor.project) {
    if (!s.busy()) s.phase = phase::Closed{};
    return std::nullopt;
  }
  if (auto* run = std::get_if<RunRecord>(&s.phase)) return show_running(s, *run, ui, editor);
  if (std::holds_alternative<phase::Settings>(s.phase)) {
    if (s.quick_snapshot) quick_settings_sheet(s, ui, editor);
    else settings_sheet(s, ui, editor);
    if (s.demo_requested) {
      s.demo_requested = false;
      s.phase = phase::Closed{};
      s.demo.wake = s.wake;
      demo_export::open_sheet(s.demo, *editor.project);
      ui.host().request_repaint();  // the demo sheet shows in the next frame
    }
  } else if (auto* d = std::get_if<DoneRecord>(&s.phase)) {
    done_sheet(s, *d, ui);
  } else if (auto* f = std::get_if<phase::Failed>(&s.phase)) {
    const phase::Failed failed = *f;
    failed_sheet(s, failed, ui, *editor.project);
  }
  return std::nullopt;
}

}  // namespace palvoro::export_sheet
