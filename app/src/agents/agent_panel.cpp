/*
 * Draws the agent popup and works out the one-line agent status, both from plain snapshots passed
 * in by the caller. show opens the popup and runs contents, which hands one optional Action
 * through each section; a clicked button fills it in and show returns it, so no request is carried
 * out here. If two buttons report a click in one pass, the one drawn later wins. Separately,
 * agent_status lets pick_status choose a single state by fixed precedence, then adds the monogram,
 * the count of other live agents and an icon. The two halves share no mutable state.
 */
#include "app/src/agents/agent_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/src/agents/connect.h"
#include "editor/src/common/agent_marks.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents::agent_panel {

using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::theme;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

// Used both as the popup's padding and in the width of the suggestion text, so the two stay in
// step when it changes.
constexpr float kPadding = 12;
constexpr const char* kPauseGlyph = "\xee\x8e\x9e";  // U+E39E
constexpr const char* kPlayGlyph = "\xee\x8f\x90";   // U+E3D0
constexpr const char* kAddGlyph = "\xee\x8f\x94";    // U+E3D4
constexpr const char* kGearGlyph = "\xee\x89\xb0";   // U+E270

// A client counts as a terminal one when it has a command word to type. An empty client gives
// false, so callers that need a client must test for it separately.
bool is_terminal(std::optional<setup::Client> c) { return c && !client_command_word(*c).empty(); }

// The blank 4-high allocation sets the section apart from whatever was drawn before it.
void panel_heading(Ui& ui, std::string_view text) {
  (void)ui.allocate({1, 4});
  ui_kit::wrapped_text(ui, std::string(text), FontChoice{FontFamily::Proportional, 12}, theme(ui).text_muted);
}

void panel_line(Ui& ui, const std::string& text, ui_kit::Color color) {
  ui_kit::wrapped_text(ui, text, FontChoice{FontFamily::Proportional, 13}, color);
}

KitButton small_button(std::string label) { return KitButton(std::move(label)).with_size(ButtonSize::Small); }

// Falls back to initials on a disc when the id is 0 or the host holds no picture for it. Both
// forms fill the same 24 by 24 square, so the names beside them line up.
void panel_avatar(Ui& ui, const std::string& name, ui_kit::Id icon) {
  const Rect r = ui.allocate({24, 24});
  if (icon && ui_kit::find_picture(ui.host(), icon)) {
    ui_kit::paint_picture(ui, icon, r);
    return;
  }
  const ui_kit::Palette p = theme(ui);
  ui.circle(r.center(), 12, p.accent_soft);
  const std::string mono = agent_marks::initials(name);
  const FontChoice font{FontFamily::Proportional, 10};
  const Vec2 size = ui.measure_text(mono, font);
  ui.text({r.center().x - size.x / 2, r.center().y - size.y / 2}, mono, font, p.text);
}

void panel_header(Ui& ui, const Input& in, std::optional<Action>& action) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    // The title is painted at the cursor and its measured width is reserved right after, so the
    // font choice in both calls has to match.
    row.text(row.cursor(), "Agents", FontChoice{FontFamily::Proportional, 15}, theme(row).text);
    (void)row.allocate({row.measure_text("Agents", FontChoice{FontFamily::Proportional, 15}).x, 22});
    // Leaves just this row's lambda; the "Agents are off" part further down still runs.
    if (!in.agents_on) return;
    row.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
      if (in.paused) {
        if (button_ui(right, small_button("Resume").with_icon(kPlayGlyph).with_kind(ButtonKind::Ghost)).clicked)
          action = act(Action::Kind::Resume);
      } else if (button_ui(right, small_button("Pause")
                                      .with_icon(kPauseGlyph)
                                      .with_kind(ButtonKind::Ghost)
                                      .with_tooltip("New requests from agents wait until you resume. Running exports "
                                                    "keep going."))
                     .clicked) {
        action = act(Action::Kind::Pause);
      }
    }, "pause");
  }, "header");
  const ui_kit::Palette p = theme(ui);
  // Off takes precedence over paused: with agents off, neither the pause note nor the Pause and
  // Resume buttons appear, whatever the paused flag says.
  if (in.agents_on && in.paused)
    panel_line(ui, "Paused: agents are told to wait for you. Running exports and speech keep going.", p.text_secondary);
  if (!in.agents_on) {
    panel_line(ui, "Agents are off: they can\u2019t reach Palvoro.", p.warning);
    if (button_ui(ui, small_button("Turn on").with_icon(kPlayGlyph)).clicked) action = act(Action::Kind::TurnOn);
  }
}

// The layout key is built from the index rather than the name, so two agents with the same name
// still get separate keys.
void panel_agent_row(Ui& ui, const Row& r, std::size_t index, std::optional<Action>& action) {
  const AgentRow& a = r.agent;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({8, 2});
    panel_avatar(row, a.name, r.icon);
    const ui_kit::Palette p = theme(row);
    // An agent that needs a restart gets the filled dot and the success colour even with no
    // sessions counted.
    const bool live = a.sessions > 0 || a.needs_restart;
    const FontChoice font{FontFamily::Proportional, 13};
    // Both texts are laid out before space is reserved, because the column height depends on how
    // they wrap at 158: heights of 17 and 34 give 17 + 2 + 34 = 53.
    const ui_kit::Galley name = row.layout_text(ui_kit::TextLayout::single(a.name, font, p.text, 158));
    const ui_kit::Galley state = row.layout_text(ui_kit::TextLayout::single(
        (live ? "\u25cf " : "\u25cb ") + status_line(a), font, live ? p.success : p.text_muted, 158));
    const Rect column = row.allocate({158, name.size.y + 2 + state.size.y});
    row.galley(column.min, name);
    row.galley({column.min.x, column.min.y + name.size.y + 2}, state);
    row.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
      // A label decides how the agent is disconnected: with one, the action carries the label and
      // leaves the client empty; without one, it carries the client. The tooltip follows the same
      // test, so keep the two together.
      const char* tip = a.label ? "Take back its permission (it asks again next time)"
                                : "Take Palvoro out of its settings and back its permission";
      if (button_ui(right, small_button("Disconnect").with_kind(ButtonKind::Ghost).with_tooltip(tip)).clicked)
        action = Action{Action::Kind::Disconnect, {}, a.label, a.label ? std::nullopt : a.client, {}};
      // The button call stands last in the chain, so it is drawn only when the earlier tests hold:
      // a known non-terminal client whose program was found, and which either has no sessions or
      // needs a restart.
      if (a.client && !is_terminal(a.client) && r.found && (a.sessions == 0 || a.needs_restart) &&
          button_ui(right, small_button(a.needs_restart ? "Restart" : "Open")).clicked)
        action = Action{Action::Kind::OpenOrRestart, {}, {}, a.client, {}};
    }, "buttons");
  }, "agent-" + std::to_string(index));
}

void panel_now(Ui& ui, const Input& in, std::optional<Action>& action) {
  if (in.now.empty() && in.jobs.empty()) return;
  panel_heading(ui, "Now");
  for (const std::string& text : in.now) panel_line(ui, text, theme(ui).text);
  for (std::size_t i = 0; i < in.jobs.size(); ++i) {
    const Job& j = in.jobs[i];
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      // The 40 is just starting room. What the column really used is reserved in the row
      // afterwards, so a job text that wraps makes the row taller.
      Ui column = row.child(Rect::from_size(row.cursor(), {260, 40}));
      panel_line(column, j.text, theme(row).text);
      // A job without a progress value gets the moving bar instead of one stuck at zero.
      auto bar = j.progress ? ui_kit::feedback::progress_bar(float(*j.progress))
                            : ui_kit::feedback::progress_bar_indeterminate();
      (void)ui_kit::feedback::progress_bar_ui(column, std::move(bar).with_width(250));
      (void)row.allocate({260, column.used().max.y - column.max_rect().min.y});
      if (j.cancellable && button_ui(row, small_button("Cancel").with_kind(ButtonKind::Ghost)).clicked)
        action = act(Action::Kind::CancelJob, j.id);
    }, "job-" + std::to_string(i));
  }
}

void panel_activity(Ui& ui, const Input& in, std::optional<Action>& action) {
  if (in.activity.empty()) return;
  panel_heading(ui, "Activity");
  const ui_kit::Palette p = theme(ui);
  // Shows the first six entries in the order given, so the caller has to put the newest first.
  for (std::size_t i = 0; i < in.activity.size() && i < 6; ++i) {
    const Activity& e = in.activity[i];
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
      const Rect cell = row.allocate({8, 14});
      const Vec2 c = cell.center();
      // Running is a hollow ring and success a filled dot; every other value falls through to the
      // larger danger dot, so a new state would look like a failure until it gets a branch.
      if (e.state == 2) row.circle(c, 2.5f, {}, 1, p.text_muted);
      else if (e.state == 1) row.circle(c, 2.5f, p.success);
      else row.circle(c, 3, p.danger);
      // An entry with a file gives up 50 of its text width to make room for the Show button.
      const float width = e.file ? 276 : 326;
      Ui text = row.child(Rect::from_size(row.cursor(), {width, 200}));
      ui_kit::TextLayout layout;
      layout.wrap_width = width;
      // Agent name and event go into one layout as two sections, so they wrap together as a single
      // paragraph while keeping their own colours.
      layout.sections.push_back({e.agent, 0, FontChoice{FontFamily::Proportional, 13}, p.text});
      layout.sections.push_back(
          {" " + e.text + " \u00b7 " + e.time, 0, FontChoice{FontFamily::Proportional, 13}, p.text_muted});
      const ui_kit::Galley g = text.layout_text(layout);
      const Rect at = text.allocate(g.size);
      text.galley(at.min, g);
      // The hover area is the laid-out text itself, and a tooltip is attached only for entries
      // that have a result.
      const ui_kit::Response hover = row.interact(at, row.id("activity-" + std::to_string(i)), ui_kit::Sense::Hover);
      if (e.result) row.tooltip(hover, 320, [&](Ui& tip) { panel_line(tip, *e.result, theme(tip).text); });
      (void)row.allocate({width, at.height()});
      if (e.file && button_ui(row, small_button("Show")
                                       .with_kind(ButtonKind::Ghost)
                                       .with_tooltip(ui_kit::words::in_desktop_words_owned("Show in the file manager")))
                        .clicked)
        action = Action{Action::Kind::Show, {}, {}, {}, *e.file};
    }, "activity-row-" + std::to_string(i));
  }
}

}  // namespace

// An unlisted kind still gets a usable label, "Working".
std::string job_label(std::string_view kind) {
  if (kind == "export") return "Exporting";
  if (kind == "launch_pack") return "Making a launch pack";
  if (kind == "frames") return "Looking at frames";
  if (kind == "speech") return "Speaking";
  if (kind == "transcription") return "Transcribing";
  return "Working";
}

// The order of the tests matters: an agent with two sessions that needs a restart shows the
// restart text, not "2 sessions running".
std::string status_line(const AgentRow& row) {
  if (row.needs_restart) return "Needs a restart for this Palvoro";
  if (row.sessions == 1) return "Running";
  if (row.sessions > 1) return fmt::format("{} sessions running", row.sessions);
  // is_terminal is false for an empty client, so the dereference is reached only with a value.
  if (is_terminal(row.client)) return fmt::format("Not running \u00b7 start {}", client_command_word(*row.client));
  return "Not running";
}

void contents(Ui& ui, const Input& in, std::optional<Action>& action) {
  ui.set_spacing({8, 6});
  panel_header(ui, in, action);
  for (std::size_t i = 0; i < in.rows.size(); ++i) panel_agent_row(ui, in.rows[i], i, action);
  panel_now(ui, in, action);
  panel_activity(ui, in, action);
  // Suggestions need agents switched on and at least one agent row, since there is otherwise
  // nobody to paste them to.
  if (in.agents_on && !in.rows.empty()) {
    panel_heading(ui, "Ask it");
    for (std::size_t i = 0; i < in.suggestions.size() && i < 2; ++i) {
      ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
        // The width is 360 - 24 - 60 = 276, the 60 being kept for the Copy button. As with jobs,
        // the height of 200 is room to wrap in, and only the used part is reserved.
        Ui text = row.child(Rect::from_size(row.cursor(), {kWidth - 2 * kPadding - 60, 200}));
        panel_line(text, "\u201c" + in.suggestions[i] + "\u201d", theme(row).text);
        (void)row.allocate({kWidth - 2 * kPadding - 60, text.used().max.y - text.max_rect().min.y});
        // The action carries the bare suggestion, without the curly quotes drawn around it.
        if (button_ui(row, small_button("Copy").with_kind(ButtonKind::Ghost).with_tooltip(
                               "Copy, then paste it into your agent's chat"))
                .clicked)
          action = act(Action::Kind::Copy, in.suggestions[i]);
      }, "ask-" + std::to_string(i));
    }
  }
  (void)ui.allocate({1, 4});
  // The footer is drawn in every state, so connecting and settings stay reachable with agents off
  // or none listed.
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    if (button_ui(row, small_button("Connect another").with_icon(kAddGlyph).with_kind(ButtonKind::Ghost)).clicked)
      action = act(Action::Kind::ConnectAnother);
    row.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
      if (button_ui(right, small_button("Agent settings").with_icon(kGearGlyph).with_kind(ButtonKind::Ghost)).clicked)
        action = act(Action::Kind::AgentSettings);
    }, "settings");
  }, "footer");
}

// Meant to be called for each frame the panel should be up. The popup is asked to open on every
// call, so after Close the caller has to stop calling or it opens again.
std::optional<Action> show(Ui& ui, Rect anchor, const Input& in) {
  const ui_kit::Id id = ui.id("app-agent-panel");
  ui.host().open_popup(id);
  const Rect screen = ui.max_rect();
  // Moving it left widens the anchor to kWidth with its right edge unchanged: one ending at x 900
  // becomes 540 to 900.
  Rect placed = anchor;
  // To the left of the anchor when it sits on the right and there is room.
  if (anchor.center().x > screen.center().x && screen.min.x + 8 <= anchor.max.x - 340)
    placed = Rect{{anchor.max.x - kWidth, anchor.min.y}, anchor.max};
  ui_kit::PopupStyle style;
  style.width = kWidth;
  style.gap = 6;
  style.padding = {kPadding, kPadding};
  style.frame = [](Ui& f, Rect r) { ui_kit::paint_popup_frame(f, r); };
  std::optional<Action> action;
  const bool open = ui.popup(id, placed, style, [&](Ui& body) { contents(body, in, action); });
  // Tested before open, because a click and the popup's closing can fall in the same frame and the
  // click must not be lost.
  if (action) return action;
  if (!open) return act(Action::Kind::Close);
  return std::nullopt;
}

// ---- the one-line status

namespace {

std::string doing_text(const std::string& agent) { return fmt::format("What {} is doing, Pause and Disconnect", agent); }

Status titled_status(std::string title, std::string subtitle, StatusKind kind) {
  Status s;
  s.title = std::move(title);
  s.subtitle = std::move(subtitle);
  s.kind = kind;
  return s;
}

// Rows are searched first because an agent's own name may differ from the client's display name. A
// matching row without a client does not end the search; the known clients are tried next, and no
// match gives an empty result.
std::optional<setup::Client> client_by_name(const std::vector<AgentRow>& rows, const std::string& name) {
  for (const AgentRow& r : rows)
    if (r.name == name && r.client) return r.client;
  for (setup::Client c : setup::kClients)
    if (setup::display_name(c) == name) return c;
  return std::nullopt;
}

// The first match returns, so the order of the blocks is the precedence: off, paused, question,
// recording, job, waiting client, recent activity, restart needed, running, not running. A
// question asked during an export therefore hides the export.
Status pick_status(const StatusFacts& f) {
  Status none = titled_status("Connect agent", "Connect Claude Code, Codex, Cursor or another coding agent to Palvoro",
                       StatusKind::None);
  if (!f.agents_on) {
    // With no agents listed, being off is not reported; the invitation to connect is shown
    // instead.
    if (f.rows.empty()) return none;
    return titled_status("Agents are off", "Coding agents can\u2019t reach Palvoro. Click to turn them on.", StatusKind::Off);
  }
  if (f.paused) return titled_status("Agents paused", "Agents\u2019 new requests wait until you resume.", StatusKind::Paused);
  if (f.question) {
    Status s = titled_status(f.question->agent, fmt::format("Answer the question {}.", kQuestionPlace),
                             StatusKind::NeedsAttention);
    s.secondary = f.question->record ? "wants to record" : "wants to use Palvoro";
    // May be empty, in which case agent_status looks the client up by title.
    s.icon = f.question->client;
    return s;
  }
  if (f.recording_agent) {
    Status s = titled_status(*f.recording_agent, doing_text(*f.recording_agent), StatusKind::Recording);
    s.secondary = "recording";
    return s;
  }
  if (!f.jobs.empty()) {
    // The first export-like job wins over other jobs listed before it; without one, the front job
    // is shown.
    auto it = std::find_if(f.jobs.begin(), f.jobs.end(), [](const StatusJob& j) { return j.export_like; });
    const StatusJob& j = it != f.jobs.end() ? *it : f.jobs.front();
    Status s = titled_status(j.owner, doing_text(j.owner), StatusKind::Working);
    if (j.export_like && j.progress) {
      // Casting an out-of-range double to int is undefined, so the value is clamped first and a
      // NaN is replaced by 0. A progress of 0.426 gives 42.6, rounds to 43 and shows as "43%".
      const double pct = std::clamp(std::round(*j.progress * 100), double(std::numeric_limits<int>::min()),
                                    double(std::numeric_limits<int>::max()));
      s.secondary = fmt::format("{} {}%", j.label, static_cast<int>(std::isfinite(pct) ? pct : 0));
    } else {
      s.secondary = j.label;
    }
    // Other jobs leave progress empty even when they have a value.
    if (j.export_like) s.progress = j.progress;
    return s;
  }
  if (f.waiting) {
    const std::string name(setup::display_name(*f.waiting));
    Status s = titled_status(name, fmt::format("Waiting for {} to reach Palvoro.", name), StatusKind::Connecting);
    s.secondary = "connecting";
    s.icon = f.waiting;
    return s;
  }
  // Activity counts as work for under four seconds: an age of 3.9 still shows "working", while 4
  // falls through to the row states.
  if (f.newest && f.newest->age_seconds < 4) {
    Status s = titled_status(f.newest->agent, doing_text(f.newest->agent), StatusKind::Working);
    s.secondary = "working";
    return s;
  }
  // A separate pass ahead of the session check, so a restart needed by a later row wins over an
  // earlier row that is simply running.
  for (const AgentRow& r : f.rows)
    if (r.needs_restart) {
      Status s = titled_status(r.name,
                        fmt::format("{} runs Palvoro\u2019s tools from another version. Restart it to use this one.",
                                    r.name),
                        StatusKind::NeedsAttention);
      s.secondary = "needs a restart";
      return s;
    }
  for (const AgentRow& r : f.rows)
    if (r.sessions > 0) return titled_status(r.name, doing_text(r.name), StatusKind::Running);
  if (!f.rows.empty())
    return titled_status(f.rows.front().name,
                  fmt::format("{} isn\u2019t running. Start it, then ask it to use Palvoro.", f.rows.front().name),
                  StatusKind::NotRunning);
  // Reached when agents are on, nothing is going on and no agent is listed.
  return none;
}

}  // namespace

Status agent_status(const StatusFacts& facts) {
  Status s = pick_status(facts);
  s.monogram = agent_marks::initials(s.title);
  // Counts live agents besides the titled one. With three live rows, a title naming one of them
  // gives 2, while "Agents paused" matches none and gives 3. One is taken off at most, even if
  // several live rows share the title's name.
  bool title_live = false;
  for (const AgentRow& r : facts.rows) {
    if (r.sessions == 0) continue;
    ++s.other_live;
    title_live = title_live || r.name == s.title;
  }
  if (title_live) --s.other_live;
  s.ui_showing = facts.ui_showing;
  // An icon already set by pick_status is kept. The three excluded kinds have a fixed phrase as
  // title, not an agent's name, so there is nothing to look up.
  if (!s.icon && s.kind != StatusKind::None && s.kind != StatusKind::Off && s.kind != StatusKind::Paused)
    s.icon = client_by_name(facts.rows, s.title);
  return s;
}

std::string status_text(const Status& s) {
  if (s.secondary) return s.title + " \u00b7 " + *s.secondary;
  return s.title;
}

}  // namespace palvoro::agents::agent_panel
