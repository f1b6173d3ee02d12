#include "editor/src/sheets/demo_sheet.h"
#include "editor/src/common/deferred_note.h"
#include "editor/src/common/panel_texts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/choosers/dialogs.h"
#include "editor/src/session/editor.h"
#include "editor/src/projects/projects.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/launch_pack_sheet.h"
#include "editor/src/sheets/share_sheet.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/editor_state.h"
#include "platform/src/process.h"
#include "project/src/interactive_demo/build.h"
#include "project/src/interactive_demo/page.h"
#include "project/src/interactive_demo/page_model.h"
#include "share/src/settings.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/common/gui_memory.h"

namespace palvoro::demo_export {

namespace fs = std::filesystem;
using ui_kit::ButtonKind;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::Segmented;
using ui_kit::SettingRow;
using ui_kit::Ui;
using ui_kit::Vec2;
using ui_kit::button_ui;
using ui_kit::setting_row;
using ui_kit::theme;
namespace sheet = ui_kit::sheet;

namespace {

// The video's share of the job's units, after one unit a screenshot.
constexpr std::uint64_t kVideoUnits = 40;
constexpr const char* kExportGlyph = "\xee\xab\xb0";  // U+EAF0
constexpr const char* kVideoGlyph = "\xee\x8f\x90";   // U+E3D0
constexpr const char* kStillGlyph = "\xee\xa0\xb6";   // U+E836
constexpr const char* kFolderGlyph = "\xee\x89\x8a";  // U+E24A
constexpr const char* kFileGlyph = "\xee\xac\xb8";    // U+EB38
constexpr const char* kCheckGlyph = "\xee\x86\x84";   // U+E184
constexpr const char* kLinkGlyph = "\xee\x8b\xa2";    // U+E2E2
constexpr std::uint32_t kThumbnailSize = 320;
const FontChoice kBody{FontFamily::Proportional, 13};
const FontChoice kSmall{FontFamily::Proportional, 12};

void space(Ui& ui, float h) { ui.allocate({1, h}); }
void line(Ui& ui, const std::string& text, FontChoice font, Color color) { ui_kit::wrapped_text(ui, text, font, color); }
std::string last_name(const fs::path& p) { return unicode::to_utf8_lossy(p.filename().string()); }

std::string trimmed(std::string_view s) { return std::string(unicode::trim(s)); }

std::string steps_label(std::size_t n) { return page::step_count_text(n); }

Color with_alpha(Color c, float a) {
  c.a = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * c.a));
  return c;
}

Color rgb(Rgb8 c) { return Color{c.r, c.g, c.b, 255}; }

// What the steps were derived from: the edit, the transcript and whether the
// camera shows; a change of any of these derives them again.
std::uint64_t fingerprint(const EditorState& e, bool hide_camera) {
  return launch_pack::edit_counter(e) ^ (hide_camera ? 0xA24BAED4963EE407ull : 0) ^ 1;  // never 0, the "none yet" value
}

Scene demo_scene(EditorState& e, bool hide_camera) {
  Scene scene = e.build_scene_at(e.style.width, e.style.height);
  if (hide_camera) scene.style.camera.enabled = false;
  return scene;
}

bool has_camera_material(const EditorState& e) {
  if (!e.project.camera_takes.empty()) return true;
  return std::any_of(e.recording.cameras.begin(), e.recording.cameras.end(),
                     [](const auto& c) { return c.has_value(); });
}

launch::StepGuideOptions page_options(const DemoSettings& s, const std::string& project_name) {
  launch::StepGuideOptions o;
  o.title = DemoSettings::page_title(s, project_name);
  o.call_to_action = DemoSettings::call_to_action(s);
  o.single_file = s.single_file && !s.as_link;
  o.with_video = s.as_link || (!s.stills_only && !s.single_file);
  o.show_camera = !s.hide_camera;
  o.accent = DemoSettings::accent_rgb(s);
  return o;
}

std::string upper_first(const std::string& text) { return share_sheet::capitalize_first(text); }

// ---- The rows

int format_row(Ui& ui) {
  int choice = 2;
  setting_row(SettingRow("Format"), ui, [&](Ui& cell) {
    (void)Segmented<int>(choice)
        .option_with_icon(0, "\xee\xa8\xa2", "MP4 video")  // U+EA22
        .option_with_icon(1, "\xee\xa0\xb6", "GIF")        // U+E836, as in the export sheet
        .option_with_icon(2, "\xee\x9f\x88", "Interactive demo")  // U+E7C8, a click
        .option(3, "M4A sound")
        .ui(cell);
  });
  return choice;
}

bool field(Ui& cell, const std::string& id, float width, std::string& text, const std::string& placeholder,
           const std::string& label) {
  const ui_kit::Palette pal = theme(cell);
  const Rect box = cell.allocate({width, 26});
  cell.fill_rect(box, 6, pal.sunken);
  cell.stroke_rect(box, 6, 1, pal.border);
  ui_kit::TextEditOptions o;
  o.font = kBody;
  o.color = pal.text;
  o.label = label;
  o.hint = placeholder;
  const Rect inner{{box.min.x + 8, box.min.y + 5}, {box.max.x - 8, box.max.y - 5}};
  return cell.text_edit(inner, cell.id(id), text, o).changed;
}

void title_row(Ui& ui, DemoSettings& s, const std::string& name) {
  setting_row(SettingRow("Title"), ui,
              [&](Ui& cell) { (void)field(cell, "demo-title", cell.max_rect().width(), s.title, name, "Title"); });
}

void button_row(Ui& ui, DemoSettings& s) {
  setting_row(SettingRow("Button").with_hint("An optional button on the last card, such as \u201cStart a free trial\u201d"),
              ui, [&](Ui& cell) {
                const float half = std::max(40.0f, (cell.max_rect().width() - 8) * 0.5f);
                cell.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
                  row.set_spacing({8, 0});
                  (void)field(row, "demo-button-label", half, s.cta_label, "Label", "Button label");
                  (void)field(row, "demo-button-link", half, s.cta_url, "https://\u2026", "Button link");
                });
              });
  std::optional<std::string> note;
  if (s.as_link && !trimmed(s.cta_label).empty()) {
    if (auto b = demo_share::button(s); !b) note = upper_first(b.error().to_string()) + ".";
  } else {
    note = button_note(s);
  }
  if (note) line(ui, *note, kSmall, theme(ui).text_secondary);
}

const Color kAccents[] = {{0xFF, 0x8A, 0x5C, 255}, {0x25, 0x63, 0xEB, 255}, {0x7C, 0x3A, 0xED, 255},
                          {0xDB, 0x27, 0x77, 255}, {0x16, 0xA3, 0x4A, 255}, {0x11, 0x11, 0x14, 255}};

void accent_row(Ui& ui, DemoSettings& s) {
  const Rgb8 now = DemoSettings::accent_rgb(s);
  Color color{now.r, now.g, now.b, 255};
  setting_row(SettingRow("Accent"), ui, [&](Ui& cell) {
    ui_kit::ColorButton b;
    b.swatches.assign(std::begin(kAccents), std::end(kAccents));
    b.color = &color;
    b.wide = true;
    b.label = "Accent";
    if (ui_kit::color_button(std::move(b), cell).changed) s.accent = demo::rgb_hex(Rgb8{color.r, color.g, color.b});
  });
}

void motion_row(Ui& ui, DemoSettings& s) {
  const OutputMode mode = output_mode(s);
  std::string hint = mode == OutputMode::Link
                         ? "A link plays the video from one step to the next, with its zooms, cursor and sound, then "
                           "waits for the click"
                     : mode == OutputMode::OneFile ? "One file has no room for the video, so the steps are still images"
                     : s.stills_only ? "Each step is a still image of the moment before the click"
                                     : "The video plays from one step to the next, with its zooms, cursor and sound, "
                                       "then waits for the click";
  bool stills = mode == OutputMode::OneFile || (mode == OutputMode::Folder && s.stills_only);
  setting_row(SettingRow("Motion").with_hint(std::move(hint)), ui, [&](Ui& cell) {
    cell.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& inner) {
      inner.set_enabled(mode == OutputMode::Folder);
      (void)Segmented<bool>(stills)
          .option_with_icon(false, kVideoGlyph, "Video between steps")
          .option_with_icon(true, kStillGlyph, "Still images")
          .fill()
          .ui(inner);
    });
  });
  if (mode == OutputMode::Folder) s.stills_only = stills;
}

void camera_row(Ui& ui, DemoSettings& s) {
  bool show = !s.hide_camera;
  setting_row(SettingRow("Camera").with_hint("Your camera (or AI presenter) shows in the steps and the video as it "
                                             "does in the edit"),
              ui, [&](Ui& cell) {
                ui_kit::Toggle t;
                t.label = "Show my camera";
                t.on = &show;
                (void)ui_kit::toggle_ui(cell, t);
              });
  s.hide_camera = !show;
}

void send_as_row(Ui& ui, DemoSettings& s) {
  OutputMode mode = output_mode(s);
  std::string hint = mode == OutputMode::Link
                         ? "A web page anyone with the link can open, from your share server. Sharing again keeps the "
                           "same address"
                     : mode == OutputMode::OneFile
                         ? "Everything inside index.html, to send on its own (with still images)"
                         : "index.html with the video and screenshots next to it, to put on your own website";
  setting_row(SettingRow("Send as").with_hint(std::move(hint)), ui, [&](Ui& cell) {
    (void)Segmented<OutputMode>(mode)
        .option_with_icon(OutputMode::Link, kLinkGlyph, "Link")
        .option_with_icon(OutputMode::Folder, kFolderGlyph, "Folder")
        .option_with_icon(OutputMode::OneFile, kFileGlyph, "One file")
        .ui(cell);
  });
  if (mode == output_mode(s)) return;
  if (mode == OutputMode::Link) {
    s.as_link = true;
  } else {
    s.as_link = false;
    s.single_file = mode == OutputMode::OneFile;
  }
}

void save_to_row(Ui& ui, DemoExportSheet& sh, const EditorState& e) {
  const fs::path path = output_path(sh, e);
  setting_row(SettingRow("Save to"), ui, [&](Ui& cell) {
    cell.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      panel_texts::location_label(row, path.parent_path(), {last_name(path)}, row.max_rect().width());
      if (button_ui(row, KitButton("Change\u2026")).clicked && !sh.folder_chooser) {
        const fs::path start = path.has_parent_path() ? path.parent_path() : fs::path(".");
        sh.folder_chooser.emplace(dialogs::choose_folder(sh.wake, "Save the demo in", start));
      }
    });
  });
}

void link_rows(Ui& ui, DemoExportSheet& sh, Editor& editor) {
  if (!sh.share_ready) {
    if (share_sheet::setup_box(ui, "Links come from your share server. Add its address and your key in Settings \u203a "
                                   "Sharing, or send the demo as a folder."))
      editor.push_request(EditorRequest{RequestKind::OpenSharingSettings, std::nullopt, std::nullopt, std::nullopt});
    return;
  }
  if (!sh.settings.link) {
    setting_row(SettingRow("Link").with_hint("A new link, copied for you when it\u2019s ready"), ui, [&](Ui& cell) {
      const Vec2 size = cell.measure_text("New link", kBody);
      cell.text(cell.allocate({size.x, 20}).min, "New link", kBody, theme(cell).text_secondary);
    });
    return;
  }
  const ShareLink link = *sh.settings.link;
  setting_row(SettingRow("Link").with_hint("Update link keeps this address and replaces the demo behind it"), ui,
              [&](Ui& cell) {
                cell.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
                  const FontChoice mono{FontFamily::Monospace, 12};
                  const Vec2 size = row.measure_text(link.url, mono);
                  const Rect r = row.allocate({std::min(size.x, std::max(40.0f, row.max_rect().width() - 120)), 20});
                  row.text({r.min.x, r.center().y - size.y / 2}, link.url, mono, theme(row).text);
                  ui_kit::hover_tooltip(row, row.interact(r, row.id("demo-link-text"), ui_kit::Sense::Hover), link.url);
                  if (sh.unshare_job) {
                    row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& off) {
                      off.set_enabled(false);
                      (void)button_ui(off, KitButton("Stopping\u2026"));
                    });
                  } else if (sh.stop_confirmation) {
                    if (button_ui(row, KitButton("Stop").with_tooltip("The link stops working for everyone")).clicked)
                      start_unshare(sh, link);
                    if (button_ui(row, KitButton("Keep")).clicked) sh.stop_confirmation = false;
                  } else if (button_ui(row, KitButton("Stop sharing")).clicked) {
                    sh.stop_confirmation = true;
                  }
                });
              });
}

void step_row(Ui& ui, DemoExportSheet& sh, const DemoStep& step, bool included, std::size_t number, Color accent) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    row.set_spacing({10, 0});
    const Rect pic = row.allocate({112, 63});
    const float opacity = included ? 1.0f : 0.35f;
    const auto thumb = sh.thumbnails.find(step.key);
    if (thumb != sh.thumbnails.end() && ui_kit::find_picture(row.host(), thumb->second.picture)) {
      ui_kit::paint_picture(row, thumb->second.picture, pic, {0, 0}, {1, 1}, with_alpha(Color{255, 255, 255, 255}, opacity));
      if (step.kind != StepKind::Slide) {
        const Vec2 at{pic.min.x + thumb->second.x * pic.width(), pic.min.y + thumb->second.y * pic.height()};
        row.circle(at, 5, with_alpha(accent, 0.35f * opacity), 1.5f, with_alpha(accent, opacity));
      }
    } else {
      row.fill_rect(pic, 4, theme(row).sunken);
    }
    row.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& col) {
      col.set_spacing({0, 3});
      const ui_kit::Palette pal = theme(col);
      // The note follows the heading on its line: "Step 2 · 0:12 · callout".
      const std::string label = step_label(step, included, number);
      const Rect heading = col.allocate({col.max_rect().width(), 16});
      col.text(heading.min, label, kBody, pal.text);
      if (auto note = step_note(step)) {
        const float x = heading.min.x + col.measure_text(label, kBody).x + 4;
        col.text({x, heading.min.y + 1}, *note, kSmall, pal.text_secondary);
      }
      col.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line_row) {
        line_row.set_spacing({8, 0});
        std::string words = DemoSettings::caption_of(sh.settings, step);
        const bool callout = step.kind == StepKind::Callout;
        const float w = std::max(80.0f, line_row.max_rect().width() - 30);
        const Rect before = line_row.max_rect();
        if (field(line_row, "demo-step-words-" + step.key, w, words, step.caption, "What this step says")) {
          DemoSettings::set_caption(sh.settings, step, trimmed(words));
          if (callout) sh.pending_callout_words = std::make_pair(step.kind_id, trimmed(words));
        }
        ui_kit::hover_tooltip(line_row,
                              line_row.interact(Rect{before.min, {before.min.x + w, before.min.y + 26}},
                                                line_row.id("demo-step-hover-" + step.key), ui_kit::Sense::Hover),
                              callout ? "These are the callout\u2019s words: changing them here changes the callout in "
                                        "the video too"
                                      : "What this step says");
        bool keep = included;
        const ui_kit::Response r = ui_kit::checkbox_ui(line_row, ui_kit::Checkbox{std::nullopt, &keep});
        ui_kit::hover_tooltip(line_row, r, included ? "Leave this step out" : "Bring this step back");
        if (keep != included) DemoSettings::set_skipped(sh.settings, step, !keep);
      });
    });
  }, "demo-step-" + step.key);
}

void steps_section(Ui& ui, DemoExportSheet& sh) {
  if (!sh.steps) return;
  const DemoSteps& steps = *sh.steps;
  std::size_t included = 0;
  for (const DemoStep& s : steps.steps) included += DemoSettings::is_skipped(sh.settings, s) ? 0 : 1;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({8, 0});
    const ui_kit::Palette pal = theme(row);
    const FontChoice heading{FontFamily::SemiBold, 13};
    row.text(row.allocate(row.measure_text("Steps", heading)).min, "Steps", heading, pal.text);
    const std::string summary = steps_summary(steps, included);
    row.text(row.allocate(row.measure_text(summary, kSmall)).min, summary, kSmall, pal.text_secondary);
  });
  if (steps.intro) line(ui, fmt::format("Intro: \u201c{}\u201d", *steps.intro), kSmall, theme(ui).text_secondary);
  if (steps.steps.empty()) {
    space(ui, 6);
    line(ui,
         "There are no clicks or slides in this edit to make steps from. Record a few clicks, add a slide, or bring "
         "back the parts you cut.",
         kSmall, theme(ui).text_secondary);
    return;
  }
  const Color accent = rgb(DemoSettings::accent_rgb(sh.settings));
  std::size_t number = 0;
  ui.set_spacing({8, 4});
  for (const DemoStep& step : steps.steps) {
    const bool in = !DemoSettings::is_skipped(sh.settings, step);
    if (in) ++number;
    step_row(ui, sh, step, in, number, accent);
  }
}

int settings_panel(Ui& ui, DemoExportSheet& sh, Editor& editor) {
  EditorState& e = *editor.project;
  ui.set_spacing({8, 8});
  const int choice = format_row(ui);
  title_row(ui, sh.settings, e.name());
  button_row(ui, sh.settings);
  accent_row(ui, sh.settings);
  motion_row(ui, sh.settings);
  if (has_camera_material(e)) camera_row(ui, sh.settings);
  send_as_row(ui, sh.settings);
  if (output_mode(sh.settings) == OutputMode::Link) link_rows(ui, sh, editor);
  else save_to_row(ui, sh, e);
  space(ui, 4);
  steps_section(ui, sh);
  return choice;
}

// ---- The jobs

void refresh_steps(DemoExportSheet& sh, EditorState& e) {
  const std::uint64_t now = fingerprint(e, sh.settings.hide_camera);
  if (sh.steps && now == sh.steps_fingerprint) return;
  const Scene scene = demo_scene(e, sh.settings.hide_camera);
  sh.steps = derive_steps(e, scene);
  sh.steps_fingerprint = now;
}

void take_thumbnails(DemoExportSheet& sh, ui_kit::Host& host) {
  std::optional<std::vector<DemoThumbnail>> got = sh.thumbnails_job.take();
  if (!got) {
    if (sh.thumbnails_job) host.request_repaint_after(0.25);
    return;
  }
  for (const DemoThumbnail& t : *got) {
    const ui_kit::Id id = ui_kit::set_picture(host, "demo-step-" + t.key, static_cast<int>(t.width),
                                              static_cast<int>(t.height), t.rgba);
    sh.thumbnails[t.key] = ThumbnailEntry{id, t.x, t.y};
  }
}

void start_thumbnails(DemoExportSheet& sh, EditorState& e) {
  if (!sh.steps || sh.steps->steps.empty() || sh.thumbnails_fingerprint == sh.steps_fingerprint) return;
  sh.thumbnails_fingerprint = sh.steps_fingerprint;
  sh.thumbnails_job.drop();
  Scene scene = launch::picture_scene(demo_scene(e, false), sh.steps->steps, kThumbnailSize);
  // Drawn a step at a time: the quit, or newer steps, stop it between two.
  // Without a thread there are no pictures until the steps change.
  (void)sh.thumbnails_job.start("demo-thumbnails", AtQuit::Stop, sh.wake,
                                [scene = std::move(scene), steps = sh.steps->steps](const CancelFlag& stop) {
                                  return render_thumbnails(scene, steps, stop).value_or(std::vector<DemoThumbnail>{});
                                });
}

void start_job(DemoExportSheet& sh, Editor& editor) {
  EditorState& e = *editor.project;
  std::optional<DemoSteps> steps = included_steps(sh);
  if (!steps) return;
  launch::StepGuideOptions options = page_options(sh.settings, e.name());
  // The pictures and video at the edit's own size, never scaled up past it.
  if (const std::uint32_t side = std::max(e.style.width, e.style.height); side > 0)
    options.picture_size = std::min(options.picture_size, side);
  const bool with_video = options.with_video && !options.single_file;
  const bool sharing = sh.settings.as_link;
  fs::path target;
  phase::Running run;
  std::optional<ShareJob> share;
  if (sharing) {
    auto folder = demo_share::work_folder();
    if (!folder) {
      sh.phase = phase::Failed{folder.error().to_string()};
      return;
    }
    target = *folder;
    share = ShareJob{sh.settings, options.title, timeline::total_ms(e.project.slices) / 1000, run.cancel, sh.connect};
  } else {
    target = output_path(sh, e);
  }
  Scene scene = demo_scene(e, false);

  const std::size_t n = steps->steps.size();
  if (!sh.run_jobs) sh.run_jobs = std::make_unique<WindowJobs>(sh.wake);
  // The quit stops it between two steps or two parts of the upload, and what
  // it wrote goes as a cancel's does; the person's Cancel is the same stop.
  run.job = sh.run_jobs->stream<DemoProgress>(
      "export-demo", AtQuit::Stop, run.cancel,
      [scene = std::move(scene), steps = std::move(*steps), target, options, share = std::move(share)](
          const CancelFlag& cancel, const Reports<DemoProgress>& reports) mutable {
        // A sheet that went away takes no more reports; the stop ends the job.
        return export_job(
            scene, steps, target, options, cancel, [&](DemoProgress m) { (void)reports.send(std::move(m)); },
            share);
      },
      [reports = run.reports](DemoProgress m) { reports->push_back(std::move(m)); },
      [outcome = run.outcome](DemoOutcome end) { *outcome = std::move(end); });
  if (!run.job) {
    sh.phase = phase::Failed{"couldn\u2019t start the export: no thread could start"};
    return;
  }
  run.target = target;
  run.steps = n;
  run.with_video = with_video;
  run.sharing = sharing;
  run.total = n + (with_video ? kVideoUnits : 0) + 1;
  sh.phase = std::move(run);
}

// ---- The sheets of each phase

ShowResult settings_sheet(DemoExportSheet& sh, Ui& ui, Editor& editor) {
  EditorState& e = *editor.project;
  if (sh.folder_chooser) {
    if (auto answer = sh.folder_chooser->poll()) {
      if (auto chosen = PendingChooser::first(*answer)) sh.output_folder = *chosen;
      sh.folder_chooser.reset();
    }
  }
  refresh_steps(sh, e);
  take_thumbnails(sh, ui.host());
  start_thumbnails(sh, e);
  const auto now = std::chrono::steady_clock::now();
  if (!sh.last_share_check || now - *sh.last_share_check > std::chrono::seconds(2)) {
    sh.share_ready = sh.sharing_set_up ? sh.sharing_set_up() : share::is_set_up();
    sh.last_share_check = now;
  }
  const bool as_link = sh.settings.as_link;
  if (as_link && !sh.share_ready) ui.host().request_repaint_after(2.0);
  const std::optional<DemoSteps> kept = included_steps(sh);
  const bool can_export =
      kept && !kept->steps.empty() && !sh.unshare_job && (!as_link || sh.share_ready);
  const char* label = as_link ? (sh.settings.link ? "Update link" : "Share link") : "Export";

  sheet::Sheet s = sheet::make("export-demo", "Export");
  s = sheet::width(sheet::subtitle(std::move(s), fmt::format("{} \u00b7 interactive demo", e.name())), 560);
  auto shown = sheet::show(
      s, ui, [&](Ui& body) { return settings_panel(body, sh, editor); },
      [&](Ui& footer) {
        std::pair<bool, bool> pressed{false, false};  // primary, Cancel
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& primary) {
          primary.set_enabled(can_export);
          pressed.first = button_ui(primary, KitButton(label).with_kind(ButtonKind::Primary)
                                                 .with_icon(as_link ? kLinkGlyph : kExportGlyph))
                              .clicked;
        });
        pressed.second = button_ui(footer, KitButton("Cancel").with_kind(ButtonKind::Ghost)).clicked;
        return pressed;
      });
  if (sh.pending_callout_words) {
    auto [id, text] = std::move(*sh.pending_callout_words);
    sh.pending_callout_words.reset();
    edits::set_callout_words(e, id, "Callout words", std::move(text));
  }
  ShowResult out;
  const int format = shown.body;
  if (format == 0 || format == 1 || format == 3) {
    save_settings(sh, editor);
    sh.phase = phase::Closed{};
    out.format = format;
  } else if (const auto pressed = shown.footer.value_or(std::pair<bool, bool>{});
             pressed.first ||
             // Enter in a text field belongs to the field.
             (can_export && ui.host().focused() == 0 && editor_input::take_enter(ui.host()))) {
    save_settings(sh, editor);
    start_job(sh, editor);
  } else if (shown.close || shown.footer.value_or(std::pair<bool, bool>{}).second) {
    save_settings(sh, editor);
    sh.phase = phase::Closed{};
  }
  return out;
}

// Takes the job's waiting reports; its outcome once it answered.
std::optional<DemoOutcome> drain(DemoExportSheet& sh, phase::Running& run) {
  // The answer runs first: it comes after the job's last report.
  if (sh.run_jobs) sh.run_jobs->answer_ready();
  for (const DemoProgress& got : std::exchange(*run.reports, {})) {
    if (const auto* st = std::get_if<Stage>(&got)) {
      run.stage = st->text;
    } else if (const auto* u = std::get_if<Units>(&got)) {
      run.done = u->done;
      run.total = std::max<std::uint64_t>(u->total, 1);
      run.stage.reset();
    } else if (const auto* up = std::get_if<Upload>(&got)) {
      run.upload = *up;
      run.stage.reset();
    }
  }
  return std::exchange(*run.outcome, std::nullopt);
}

ShowResult running_sheet(DemoExportSheet& sh, phase::Running& run, Ui& ui, Editor& editor) {
  ShowResult out;
  std::optional<DemoOutcome> end = drain(sh, run);
  ui.host().request_repaint_after(0.25);
  if (end) {
    if (auto* done = std::get_if<launch::StepGuideResult>(&*end)) {
      out.exported_page = done->page;
      launch::StepGuideResult result = std::move(*done);
      sh.phase = phase::Exported{std::move(result)};  // drops the run: its job has answered
    } else if (auto* shared = std::get_if<demo_share::DemoShared>(&*end)) {
      ui.host().set_clipboard_text(shared->link.url);
      sh.settings.link = shared->link;
      save_settings(sh, editor);
      demo_share::DemoShared copy = std::move(*shared);
      sh.phase = phase::Shared{std::move(copy)};
    } else if (auto* failed = std::get_if<std::string>(&*end)) {
      std::string text = std::move(*failed);
      sh.phase = phase::Failed{std::move(text)};
    } else {
      sh.phase = phase::Closed{};
      editor.toast(ToastLevel::Info, "Export cancelled");
    }
    return out;
  }
  sheet::Sheet s = sheet::make("export-demo-progress", run.sharing ? "Sharing the demo" : "Exporting the demo");
  if (const std::string name = last_name(run.target); !name.empty() && !run.sharing)
    s = sheet::subtitle(std::move(s), name);
  s = sheet::closable(sheet::width(std::move(s), 480), false);
  const float fraction = progress_fraction(sh);
  const std::string status = status_line(run);
  // The line says what is being done; the bar, how long the rest takes.
  const std::string left = pace_left_text(run, fraction, std::chrono::steady_clock::now());
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) {
        line(body, status, kBody, theme(body).text);
        space(body, 4);
        ui_kit::feedback::progress_bar_ui(body, ui_kit::feedback::progress_bar(fraction).with_label(left));
      },
      [&](Ui& footer) {
        return pieces::progress_footer(footer, run.cancelling, run.sharing ? "Cancel" : "Cancel export", nullptr).cancel;
      });
  if (shown.footer.value_or(false)) {
    run.cancel.cancel();
    run.cancelling = true;
  }
  return out;
}

void exported_card(Ui& ui, const launch::StepGuideResult& r, Color accent) {
  const Rect head = ui.allocate({ui.max_rect().width(), 56});
  ui.circle(head.center(), 28, with_alpha(accent, 0.16f));
  ui.glyph(head.center(), kCheckGlyph, FontChoice{FontFamily::Icons, 30}, 0, accent);
  space(ui, 6);
  line(ui, "Demo exported", FontChoice{FontFamily::SemiBold, 15}, theme(ui).text);
  line(ui, last_name(r.folder), kBody, theme(ui).text);
  space(ui, 4);
  line(ui, exported_details(r), kSmall, theme(ui).text_secondary);
}

void exported_sheet(DemoExportSheet& sh, const launch::StepGuideResult& r, Ui& ui) {
  sheet::Sheet s = sheet::width(sheet::make("export-demo-done"), 480);
  enum class Act { None, Done, Open, Reveal };
  const Color accent = rgb(DemoSettings::accent_rgb(sh.settings));
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) { share_sheet::card_list(body, [&](Ui& card) { exported_card(card, r, accent); }, r.warnings); },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Done").with_kind(ButtonKind::Primary)).clicked) act = Act::Done;
        if (button_ui(footer, KitButton("Open demo").with_icon("\xee\x83\xb4")).clicked) act = Act::Open;  // U+E0F4
        if (button_ui(footer, KitButton(ui_kit::words::in_desktop_words_owned("Show in the file manager"))
                                  .with_icon("\xee\x89\x96")
                                  .with_kind(ButtonKind::Ghost))
                .clicked)  // U+E256
          act = Act::Reveal;
        return act;
      });
  const Act act = shown.footer.value_or(Act::None);
  if (act == Act::Open) (void)platform::start_detached("xdg-open", {r.page.string()});
  if (act == Act::Reveal) home::reveal_in_explorer(r.folder);
  if (act == Act::Done || shown.close) sh.phase = phase::Closed{};
}

void shared_card(Ui& ui, const demo_share::DemoShared& d, Color accent) {
  const Rect head = ui.allocate({ui.max_rect().width(), 56});
  ui.circle(head.center(), 28, with_alpha(accent, 0.16f));
  ui.glyph(head.center(), kCheckGlyph, FontChoice{FontFamily::Icons, 30}, 0, accent);
  space(ui, 6);
  line(ui, d.same_link ? "Demo link updated" : "Your demo link is ready", FontChoice{FontFamily::SemiBold, 15},
       theme(ui).text);
  space(ui, 2);
  line(ui, d.link.url, FontChoice{FontFamily::Monospace, 13}, theme(ui).text);
  space(ui, 4);
  line(ui, shared_details(d), kSmall, theme(ui).text_secondary);
}

void shared_sheet(DemoExportSheet& sh, const demo_share::DemoShared& d, Ui& ui) {
  sheet::Sheet s = sheet::width(sheet::make("export-demo-shared"), 480);
  enum class Act { None, Done, Open, Copy };
  const Color accent = rgb(DemoSettings::accent_rgb(sh.settings));
  const bool copied = sh.copied_at && std::chrono::steady_clock::now() - *sh.copied_at < std::chrono::milliseconds(1500);
  if (copied) ui.host().request_repaint_after(0.25);
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) { share_sheet::card_list(body, [&](Ui& card) { shared_card(card, d, accent); }, d.warnings); },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Done").with_kind(ButtonKind::Primary)).clicked) act = Act::Done;
        if (button_ui(footer, KitButton("Open link").with_icon("\xee\x83\xb4")).clicked) act = Act::Open;  // U+E0F4
        if (button_ui(footer,
                      KitButton(copied ? "Link copied" : "Copy link").with_icon("\xee\x87\x8a").with_kind(ButtonKind::Ghost))
                .clicked)  // U+E1CA
          act = Act::Copy;
        return act;
      });
  const Act act = shown.footer.value_or(Act::None);
  if (act == Act::Open && (d.link.url.rfind("https://", 0) == 0 || d.link.url.rfind("http://", 0) == 0))
    (void)platform::start_detached("xdg-open", {d.link.url});
  if (act == Act::Copy) {
    ui.host().set_clipboard_text(d.link.url);
    sh.copied_at = std::chrono::steady_clock::now();
  }
  if (act == Act::Done || shown.close) sh.phase = phase::Closed{};
}

// The removal's answer, taken in every phase.
void take_unshare(DemoExportSheet& sh, ui_kit::Host& host, Editor& editor) {
  std::optional<std::optional<std::string>> got = sh.unshare_job.take();
  if (!got) {
    if (sh.unshare_job) host.request_repaint_after(0.25);
    return;
  }
  if (*got) {
    editor.toast(ToastLevel::Warning, "Couldn\u2019t stop sharing", upper_first(**got));
  } else {
    sh.settings.link.reset();
    save_settings(sh, editor);
    editor.toast(ToastLevel::Info, "The demo\u2019s link is no longer shared");
  }
}

void failed_sheet(DemoExportSheet& sh, const std::string& message, Ui& ui) {
  const auto c = export_progress::failed_sheet(
      ui, "export-demo-failed",
      sh.settings.as_link ? "The demo couldn\u2019t be shared" : "The demo couldn\u2019t be exported", message);
  if (c == export_progress::FailedChoice::Retry) sh.phase = phase::Settings{};
  else if (c == export_progress::FailedChoice::Close) sh.phase = phase::Closed{};
}

}  // namespace

OutputMode output_mode(const DemoSettings& s) {
  if (s.as_link) return OutputMode::Link;
  return s.single_file ? OutputMode::OneFile : OutputMode::Folder;
}

DemoSteps derive_steps(const EditorState& e, const Scene& scene) {
  DemoInput in;
  in.width = scene.input_size.x;
  in.height = scene.input_size.y;
  for (const NormalizedClick& c : e.recording.clicks)
    in.clicks.push_back(DemoClick{c.x * in.width, c.y * in.height, c.t * 1000, 1, 0, 0});
  in.slices = e.project.slices;
  if (e.transcript) {
    in.words = e.transcript->words;
    if (!e.transcript->sessions.empty() && !e.transcript->sessions.front().language.empty())
      in.language = e.transcript->sessions.front().language;
  }
  in.zooms = e.project.zooms;
  in.callouts = e.project.callouts;
  in.slides = e.project.slides;
  DemoOptions options;  // 12, 1200, 0.03, 60, 800, 90, 200
  DemoOutline outline = demo::build(in, options);
  DemoSteps out;
  out.steps = launch::shown_steps(outline.steps, scene);
  out.intro = std::move(outline.intro);
  out.closing = std::move(outline.outro);
  for (const DemoStep& s : out.steps)
    if (s.kind == StepKind::Click && s.clicks > 1) out.folded += s.clicks - 1;
  return out;
}

void open_sheet(DemoExportSheet& sh, const EditorState& e) {
  if (sh.running()) return;
  if (!sh.settings_loaded || sh.settings_folder != e.folder) {
    sh.settings = e.folder ? DemoSettings::load(*e.folder) : DemoSettings{};
    sh.settings_folder = e.folder;
    sh.settings_loaded = true;
  }
  sh.stop_confirmation = false;
  sh.last_share_check.reset();
  sh.phase = phase::Settings{};
}

void close_unless_running(DemoExportSheet& sh) {
  if (!sh.running()) sh.phase = phase::Closed{};
}

void save_settings(DemoExportSheet& sh, Editor& editor) {
  std::error_code ec;
  if (!sh.settings_folder || !fs::is_directory(*sh.settings_folder, ec)) return;
  if (Status st = DemoSettings::save(sh.settings, *sh.settings_folder); !st)
    editor.toast(ToastLevel::Warning, "Couldn\u2019t keep the demo settings", st.error().to_string());
}

std::optional<DemoSteps> included_steps(const DemoExportSheet& sh) {
  if (!sh.steps) return std::nullopt;
  DemoSteps out = *sh.steps;
  out.steps = DemoSettings::kept_steps(sh.settings, sh.steps->steps);
  return out;
}

fs::path output_path(const DemoExportSheet& sh, const EditorState& e) {
  std::error_code ec;
  fs::path folder;
  if (sh.output_folder && fs::is_directory(*sh.output_folder, ec)) folder = *sh.output_folder;
  else if (e.folder && e.folder->has_parent_path()) folder = e.folder->parent_path();
  else if (!e.project.recording.empty() && e.project.recording.has_parent_path())
    folder = e.project.recording.parent_path();
  // Never an earlier demo's folder: a new name until nothing of it exists.
  const std::string name = demo::output_name(e.name());
  fs::path path = folder / name;
  for (int n = 2; fs::exists(fs::symlink_status(path, ec)); ++n) path = folder / fmt::format("{} {}", name, n);
  return path;
}

float progress_fraction(const DemoExportSheet& sh) {
  const auto* run = std::get_if<phase::Running>(&sh.phase);
  if (!run) return 0;
  if (run->upload)
    return static_cast<float>(double(run->upload->sent) / double(std::max<std::uint64_t>(run->upload->total, 1)));
  return static_cast<float>(double(run->done) / double(std::max<std::uint64_t>(run->total, 1)));
}

ShowResult show_sheet(DemoExportSheet& sh, Ui& ui, Editor& editor) {
  take_unshare(sh, ui.host(), editor);
  if (auto* run = std::get_if<phase::Running>(&sh.phase)) return running_sheet(sh, *run, ui, editor);
  if (!editor.project) {
    sh.phase = phase::Closed{};
    return {};
  }
  if (std::holds_alternative<phase::Settings>(sh.phase)) return settings_sheet(sh, ui, editor);
  if (auto* done = std::get_if<phase::Exported>(&sh.phase)) {
    const launch::StepGuideResult copy = done->result;
    exported_sheet(sh, copy, ui);
  } else if (auto* shared = std::get_if<phase::Shared>(&sh.phase)) {
    const demo_share::DemoShared copy = shared->shared;
    shared_sheet(sh, copy, ui);
  } else if (auto* failed = std::get_if<phase::Failed>(&sh.phase)) {
    const std::string message = failed->message;
    failed_sheet(sh, message, ui);
  }
  return {};
}

void start_unshare(DemoExportSheet& sh, const ShareLink& link) {
  sh.stop_confirmation = false;
  // One request to the server, which cannot be cut short: the quit leaves it
  // at its bound.
  (void)sh.unshare_job.start("demo-unshare", AtQuit::Abandon, sh.wake,
                             [link, connect = sh.connect](const CancelFlag&) { return demo_share::unshare(link, connect); });
}

std::string steps_summary(const DemoSteps& steps, std::size_t included) {
  const std::size_t n = steps.steps.size();
  std::string out = included == n ? steps_label(n) : fmt::format("{} of {}", included, n);
  if (std::any_of(steps.steps.begin(), steps.steps.end(), [](const DemoStep& s) { return s.kind == StepKind::Callout; }))
    out += " \u00b7 from your callouts";
  if (steps.folded > 0)
    out += fmt::format(" \u00b7 {} quick click{} folded in", steps.folded, steps.folded == 1 ? "" : "s");
  return out;
}

std::string step_label(const DemoStep& step, bool included, std::size_t number) {
  const auto total = static_cast<std::uint64_t>(std::max(0.0, step.output_ms) / 1000);
  const std::string time = fmt::format("{}:{:02}", total / 60, total % 60);
  if (!included) return fmt::format("Left out \u00b7 {}", time);
  return fmt::format("Step {} \u00b7 {}", number, time);
}

std::optional<std::string> step_note(const DemoStep& step) {
  switch (step.kind) {
    case StepKind::Callout: return "\u00b7 callout";
    case StepKind::Slide: return "\u00b7 slide, waits for Continue";
    case StepKind::Click: break;
  }
  if (!step.has_caption) return "\u00b7 no speech here";
  return std::nullopt;
}

std::optional<std::string> button_note(const DemoSettings& s) {
  const std::string url = trimmed(s.cta_url);
  if (url.empty()) return std::nullopt;
  if (!interactive_demo::normalize_link(url))
    return "That link won\u2019t open from a web page. Use a web address (https://\u2026) or mailto:.";
  if (trimmed(s.cta_label).empty()) return "Add a label to show the button.";
  return std::nullopt;
}

std::string status_line(const phase::Running& run) {
  if (run.stage) return *run.stage;
  if (run.upload)
    return fmt::format("Uploading the demo\u2026 {}%", run.upload->sent * 100 / std::max<std::uint64_t>(run.upload->total, 1));
  // The bar beside this line shows how far the whole export is: a
  // percentage of the video alone would read as a second, different figure.
  if (run.with_video && run.done >= run.steps && run.done < run.steps + kVideoUnits) return "Rendering the video\u2026";
  return launch::guide_progress_text(run.done, run.steps, run.with_video);
}

std::string pace_left_text(phase::Running& run, float fraction, std::chrono::steady_clock::time_point now) {
  const int kind = run.upload ? 3 : run.done < run.steps ? 1 : 2;
  if (kind != run.pace_kind) {
    run.pace_kind = kind;
    run.pace_from = fraction;
    run.pace_started = now;
  }
  const float of_part = run.pace_from < 1 ? (fraction - run.pace_from) / (1 - run.pace_from) : 1.f;
  return time_left_text(of_part, now - run.pace_started, run.cancelling);
}

std::string time_left_text(float fraction, std::chrono::steady_clock::duration elapsed, bool cancelling) {
  if (cancelling) return "Cancelling\u2026";
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (!(fraction > 0.02f) || seconds < 1 || fraction >= 1) return "Estimating time left\u2026";
  const double rest = seconds * (1 - double(fraction)) / double(fraction);
  return fmt::format("About {} left", export_texts::format_seconds(rest));
}

std::string shared_details(const demo_share::DemoShared& d) {
  return fmt::format("{} \u00b7 {}", steps_label(d.steps),
                     d.same_link ? "same address, new demo. It\u2019s on the clipboard."
                                 : "it\u2019s on the clipboard. Anyone with the link can try it.");
}

std::string exported_details(const launch::StepGuideResult& r) {
  return fmt::format("{} \u00b7 index.html, guide.md and {}\u00d7{} screenshots{}", steps_label(r.steps), r.width,
                     r.height, r.video ? ", with the video" : "");
}

namespace {
struct JobCancelled {};
}  // namespace

DemoOutcome export_job(const Scene& scene, const DemoSteps& steps, const fs::path& target,
                       const launch::StepGuideOptions& options, const CancelFlag& cancel,
                       const std::function<void(DemoProgress)>& send, const std::optional<ShareJob>& share) {
  DemoOutcome end;
  try {
    launch::StepGuideDemo demo;
    demo.steps = steps.steps;
    demo.description = steps.intro;
    demo.closing = steps.closing;
    // The camera's analysis first; only its own lines are shown.
    const auto stage = [&](const std::string& text) {
      if (text.size() >= 9 && text.rfind("Analyzing", 0) == 0) send(Stage{text});
    };
    const std::optional<std::string> camera_failed = export_prep::analyze_camera(scene, cancel, stage);
    if (camera_failed && *camera_failed == "cancelled") throw JobCancelled{};
    if (camera_failed) throw std::runtime_error(*camera_failed);
    const auto progress = [&](std::uint64_t done, std::uint64_t total) { send(Units{done, total}); };
    launch::StepGuideOutcome got = launch::export_step_guide(scene, demo, target, options, progress, cancel);
    if (auto* r = std::get_if<launch::StepGuideResult>(&got); r && share) {
      const auto report = [&](const demo_share::DemoShareProgress& p) {
        if (std::holds_alternative<demo_share::progress::Connecting>(p)) send(Stage{"Talking to the share server\u2026"});
        else if (const auto* u = std::get_if<demo_share::progress::Uploading>(&p)) send(Upload{u->sent, u->total});
        else if (std::holds_alternative<demo_share::progress::Music>(p)) send(Stage{"Adding the music\u2026"});
        else send(Stage{"Adding the preview picture\u2026"});
      };
      demo_share::UploadResult up =
          demo_share::upload(*r, share->settings, share->title, share->duration_s, share->stop, report, share->connect);
      if (auto* d = std::get_if<demo_share::DemoShared>(&up)) end = std::move(*d);
      else if (std::holds_alternative<demo_share::Cancelled>(up)) end = Cancelled{};
      else end = std::get<std::string>(up);
    } else if (r) {
      end = std::move(*r);
    } else if (std::holds_alternative<launch::GuideCancelled>(got)) end = Cancelled{};
    else end = std::get<Error>(got).to_string();
  } catch (const JobCancelled&) {
    end = Cancelled{};
  } catch (const std::exception& ex) {
    end = std::string(ex.what());
  }
  // The work folder lives for one share only: it is gone before the end is
  // told, which nothing waits for.
  if (share) {
    std::error_code ec;
    fs::remove_all(target, ec);
  }
  return end;
}

std::optional<std::vector<DemoThumbnail>> render_thumbnails(const Scene& scene, const std::vector<DemoStep>& steps,
                                                            const CancelFlag& cancel) {
  auto run = exporting::PictureRun::start(scene);
  if (!run) return std::nullopt;
  std::vector<DemoThumbnail> out;
  const double w = std::max(1.0, double(scene.style.width)), h = std::max(1.0, double(scene.style.height));
  for (const DemoStep& step : steps) {
    if (cancel.is_cancelled()) return std::nullopt;
    const double t = launch::picture_moment(step);
    auto picture = run->take(t);
    if (!picture || !*picture) return std::nullopt;
    DemoThumbnail th;
    th.key = step.key;
    th.width = (*picture)->width;
    th.height = (*picture)->height;
    th.rgba = std::move((*picture)->rgba);
    if (step.kind != StepKind::Slide) {
      const auto p = scene.output_point_at(t, step.x / std::max(scene.input_size.x, 1.0),
                                           step.y / std::max(scene.input_size.y, 1.0));
      th.x = static_cast<float>(std::clamp(std::isfinite(p.x) ? p.x / w : 0.0, 0.0, 1.0));
      th.y = static_cast<float>(std::clamp(std::isfinite(p.y) ? p.y / h : 0.0, 0.0, 1.0));
    }
    out.push_back(std::move(th));
  }
  return out;
}

}  // namespace palvoro::demo_export
