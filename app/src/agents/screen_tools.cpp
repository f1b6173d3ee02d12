// The entry of the tools that look at or act on the screen: who may use
// them and when, what they may touch, their arguments, and the worker that
// does the work.

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"
#include "agent/src/wire/input_motion.h"
#include "app/src/agents/bridge.h"
#include "app/src/agents/hands.h"
#include "app/src/agents/reading.h"
#include "base/src/thread.h"
#include "base/src/unicode.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/src/process.h"
#include "platform/src/screen/screen_stream.h"

namespace palvoro::agents {

namespace {

// The limit counts Unicode scalars, not bytes, so 4000 accented letters still pass although their
// UTF-8 form is longer.
constexpr std::size_t kMostTyped = 4000;
constexpr std::size_t kMostChords = 40;

// A missing, non-numeric or non-finite value quietly becomes `fallback`; nothing is refused here.
// Callers clamp the result afterwards, and NaN has to be gone by then because std::clamp would let
// it through.
double number_arg(const json::Value& args, std::string_view key, double fallback) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}

// Only a JSON true or false counts: the string "true" or the number 1 gives `fallback`.
bool bool_arg(const json::Value& args, std::string_view key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

using hands::uint_arg;

// Takes the window's frame and process as they are in this one entry. An entry with pid 0 leaves
// `has_process` false, and the calls that need an app are then refused with needs_app_error.
hands::Scope window_scope(const windows::Entry& w) {
  hands::Scope scope;
  scope.window = true;
  scope.has_process = w.pid != 0;
  scope.pid = w.pid;
  scope.window_id = w.id;
  scope.x = w.x;
  scope.y = w.y;
  scope.width = w.width;
  scope.height = w.height;
  scope.app = w.app;
  return scope;
}

Reply bad(std::string text) { return Reply::error_with_text("bad_arguments", std::move(text)); }

// A required target: the selector, or the refusal.
std::variant<hands::Selector, Reply> required_target(const json::Value& args, std::string_view name, bool fallback,
                                                     std::string_view absent) {
  // The reader has three answers: nothing (the argument is absent, told with `absent`), a string
  // (why the value is malformed, passed on as it is) or a selector. The string must be ruled out
  // before std::get, which throws on the wrong alternative.
  auto read = hands::read_target_arg(args, name, fallback);
  if (!read) return bad(std::string(absent));
  if (auto* s = std::get_if<std::string>(&*read)) return bad(std::move(*s));
  return std::get<hands::Selector>(std::move(*read));
}

// An optional target: none, the selector, or the refusal.
std::variant<std::optional<hands::Selector>, Reply> optional_target(const json::Value& args, std::string_view name) {
  // An explicit null counts as leaving the argument out, so only a value that is present and
  // malformed is refused.
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<hands::Selector>();
  auto read = hands::read_selector(*it, name);
  if (auto* s = std::get_if<std::string>(&read)) return bad(std::move(*s));
  return std::optional<hands::Selector>(std::get<hands::Selector>(std::move(read)));
}

// Trims, then lowers ASCII letters only. Bytes of multi-byte UTF-8 characters lie outside A to Z
// and stay whole, but "É" and "é" remain different. Names are comparable only when both sides went
// through here.
std::string lower(std::string_view s) {
  std::string out(unicode::trim(s));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An app of native windows, which the desktop lists to no program, by its
// name (`want`, lower case): as the accessibility bus names it (GTK and Qt
// programs join it), else a program of the person's of that name. Its
// process and the name it goes by.
std::optional<std::pair<std::uint32_t, std::string>> native_app(const std::string& want) {
  // This program is skipped in both searches below, so asking for it by name can't return its own
  // process; recorded_scope has a separate branch for filming itself.
  const auto self = static_cast<std::uint32_t>(::getpid());
  if (const auto apps = platform::accessibility::desktop()->applications()) {
    // Each pass goes over the whole list: equal names first, then names that begin with `want`,
    // then names that contain it. Asking for "files" therefore finds "Files" even when "Files
    // Helper" is listed before it.
    for (int pass = 0; pass < 3; ++pass) {
      for (const auto& a : *apps) {
        const std::string name = lower(a.name);
        if (a.process_id == self || name.empty()) continue;
        if ((pass == 0 && name == want) || (pass == 1 && name.starts_with(want)) ||
            (pass == 2 && name.find(want) != std::string::npos))
          return std::pair(a.process_id, a.name);
      }
    }
  }
  // A process found this way has no display name. The empty string tells recorded_scope to use the
  // name the agent gave.
  for (std::uint32_t pid : platform::processes_named(want))
    if (pid != self) return std::pair(pid, std::string());
  return std::nullopt;
}

// Before recording: the window of the app the call names, for an agent the
// person let record windows.
std::variant<hands::Scope, Reply> window_before_recording(std::string_view tool, const json::Value& args,
                                                          const settings::Settings& s, const std::string& label) {
  // This comes before the arguments are read, so an agent not on the list gets the same answer
  // whatever app it names, and no windows are listed for it.
  if (std::find(s.recording_agents.begin(), s.recording_agents.end(), label) == s.recording_agents.end())
    return Reply::error_with_text(
        "not_recording", fmt::format("{} works on what you are recording: start with record_start (the person is "
                                     "asked first). Once they let you record windows, it also works before "
                                     "recording on a window, given an app.",
                                     tool));
  auto app = args.find("app");
  // The order of these tests matters: get_ref throws on a value that isn't a string, so is_string
  // has to come first.
  if (app == args.end() || !app->is_string() || unicode::trim(app->get_ref<const std::string&>()).empty())
    return Reply::error("needs_app", "Before recording, say which app's window to read: {\"app\": \"Google "
                                     "Chrome\"} (and \"title\" to pick a window).");
  const std::string want = lower(app->get_ref<const std::string&>());
  std::string title;
  if (auto t = args.find("title"); t != args.end() && t->is_string()) title = lower(t->get_ref<const std::string&>());
  // The first window that fits wins, in the order the list comes. App and title both match
  // anywhere in the name, with no preference for an exact match: "code" takes "Xcode" if that is
  // listed first. A missing or blank title fits every window of the app.
  std::optional<windows::Entry> found;
  for (const auto& e : windows::enumerate(false)) {
    if (lower(e.app).find(want) == std::string::npos) continue;
    if (!title.empty() && lower(e.title).find(title) == std::string::npos) continue;
    found = e;
    break;
  }
  if (!found)
    return Reply::error_with_text("not_found",
                                  fmt::format("No window of {} is on screen (list_targets lists them).", want));
  return window_scope(*found);
}

// While the agent's recording runs: a pointer or keyboard call waits for the
// countdown, for the person to leave the mouse alone and for the last action.
std::optional<Reply> live_refusal(const std::string& state, bool reading, bool drive, hands::Cells& cells) {
  if (drive && state != "recording" && state != "paused")
    return Reply::error("not_recording", "The recording hasn't started yet (counting down); try again in a moment.");
  // A cue has both `reading` and `drive` false: it waits for the person here like the pointer
  // tools, but skips the checks on state and on a running action. acting_work makes those two for
  // it.
  if (!reading) {
    std::optional<Clock::time_point> took_over;
    {
      std::lock_guard lock(cells.mutex);
      took_over = cells.person_took_over;
    }
    if (took_over) {
      // The person keeps the mouse for 3 s after taking over. Taken over 1.2 s ago, `left` is 1.8
      // and the agent is told to retry in 2 s; rounding up keeps it from coming back too early.
      const double left = 3.0 - std::chrono::duration<double>(Clock::now() - *took_over).count();
      if (left > 0) {
        const double n = std::ceil(left);
        return Reply::with_data(
            Reply::error_with_text("person_active",
                                   fmt::format("The person is using the mouse. Try again in {} s, or wait_until "
                                               "{{\"person_idle\": 3}} to go on once they stop.",
                                               static_cast<int>(n))),
            json::Value::object({{"code", "person_active"}, {"retry_after", n}}));
      }
    }
  }
  if (drive && cells.busy.load()) return Reply::error("busy", "The last pointer or keyboard action is still running.");
  return std::nullopt;
}

// What a call during the recording may touch: the recorded window, or the
// recorded display or area with the app the call names (this program when
// it films itself and an editor is open).
std::variant<hands::Scope, Reply> recorded_scope(const record::AgentRecording& recording, const std::string& tool,
                                                 const json::Value& args, const settings::Settings& s, Host& host) {
  // A recorded window fixes the scope by itself, and the call's `app` is not read. A display or an
  // area gives the rectangle, and the app is then chosen separately.
  hands::Scope scope;
  if (auto* w = std::get_if<record::WindowTarget>(&recording.target)) {
    if (w->ask) {
      // What the take records is read from its own pictures.
      if (tool == "look") {
        scope.window = true;
        // No position is set, because the desktop doesn't tell it. The size is the stream's own,
        // and stays at the scope's defaults when no stream is active.
        scope.take_picture = true;
        if (const auto stream = platform::screen::active_stream()) {
          const auto b = stream->bounds();
          scope.width = b.width;
          scope.height = b.height;
        }
        return scope;
      }
      return Reply::error_with_text("window_unknown", std::string(record::kPickedWindowUnreachable));
    }
    // The window is looked up again on every call: it may have moved or changed size since the
    // recording was asked for, and the entry kept in the target would give an old frame.
    auto now = windows::find_by_id(w->window.id);
    if (!now)
      return Reply::error("window_gone", "The recorded window isn't on screen (closed, minimised or hidden). "
                                         "record_stop, or ask the person.");
    hands::Scope in_window = window_scope(*now);
    // The desktop's stream of one window places what it records from the
    // window's top-left.
    if (platform::screen::pictures_from_stream()) {
      in_window.take_x = in_window.x;
      in_window.take_y = in_window.y;
    }
    return in_window;
  }
  const json::Value rect = record::target_rect(recording.target);
  if (rect.is_object()) {
    scope.x = rect.value("x", 0.0);
    scope.y = rect.value("y", 0.0);
    scope.width = rect.value("width", 0.0);
    scope.height = rect.value("height", 0.0);
  }
  // The choice goes in order: the app named in the call, this program with its editor open, then
  // whatever has the keyboard. If none applies, `has_process` isn't set, and type, key and a find
  // for elements answer that they need an app.
  auto app = args.find("app");
  if (app != args.end() && app->is_string() && !unicode::trim(app->get_ref<const std::string&>()).empty()) {
    const std::string want = lower(app->get_ref<const std::string&>());
    std::optional<windows::Entry> found;
    const auto list = windows::enumerate(false);
    // Same order of passes as native_app. The `break` leaves only the inner loop, so `!found` is
    // what keeps a looser pass from replacing an exact match.
    for (int pass = 0; pass < 3 && !found; ++pass) {
      for (const auto& e : list) {
        const std::string name = lower(e.app);
        // A window without a process can't serve here, since the scope is built on its pid;
        // skipping it lets a later window of the same app match.
        if (e.pid == 0 || name.empty()) continue;
        if ((pass == 0 && name == want) || (pass == 1 && name.starts_with(want)) ||
            (pass == 2 && name.find(want) != std::string::npos)) {
          found = e;
          break;
        }
      }
    }
    if (found) {
      scope.has_process = true;
      scope.pid = found->pid;
      scope.app = found->app;
    } else if (auto native = platform::screen::pictures_from_stream() ? native_app(want) : std::nullopt) {
      // Reached only where the desktop streams its pictures and the window list had no match. An
      // app that native_app doesn't find either ends in the refusal below.
      scope.has_process = true;
      scope.pid = native->first;
      scope.app = native->second.empty() ? std::string(unicode::trim(app->get_ref<const std::string&>())) : native->second;
      scope.native = true;
    } else {
      return Reply::error_with_text(
          "not_found", fmt::format("No app called {} is running.", unicode::trim(app->get_ref<const std::string&>())));
    }
  } else if (s.film_palvoro && host.open_editor_path()) {
    scope.has_process = true;
    scope.pid = static_cast<std::uint32_t>(::getpid());
    scope.app = "Palvoro";
    scope.own_app = true;
  } else if (platform::screen::pictures_from_stream() && (tool == "type" || tool == "key")) {
    // A desktop that names its native windows to no program: the keys go to
    // the window that has the keyboard, as the agent's click left it.
    scope.has_process = true;
    // `has_process` is set without a pid. That is enough for type and key to pass their check in
    // acting_work, and `native` marks that the app isn't one from the window list.
    scope.native = true;
  }
  return scope;
}

// The arguments of the tools that act: a click, a move, a drag, a scroll,
// typing, keys, or a cue.
std::variant<hands::Work, Reply> acting_work(const std::string& tool, const json::Value& args,
                                             const hands::Scope& scope, const std::string& state,
                                             const settings::Settings& s, Host& host, hands::Cells& cells) {
  // Every branch below returns, and whatever matches none of them is handled as a cue. A new
  // acting tool needs its own branch above that point.
  if (tool == "click") {
    auto target = required_target(args, "target", true,
                                  "click takes target: [x, y], {\"element\": \"Export\"} or {\"page\": [x, y]}.");
    if (auto* r = std::get_if<Reply>(&target)) return std::move(*r);
    hands::ClickArgs a;
    a.target = std::get<hands::Selector>(target);
    auto button = args.find("button");
    a.right = button != args.end() && button->is_string() && button->get<std::string>() == "right";
    const auto count = uint_arg(args, "count").value_or(1);
    // Clamped while still 64 bits wide, then narrowed. Narrowed first, 4294967297 would wrap to 1;
    // this way it becomes 3. A count of 0 becomes 1.
    a.count = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, 3));
    return a;
  }
  if (tool == "move_pointer") {
    auto target = required_target(args, "to", true, "move_pointer takes to.");
    if (auto* r = std::get_if<Reply>(&target)) return std::move(*r);
    hands::MoveArgs a;
    a.to = std::get<hands::Selector>(target);
    a.hold = std::clamp(number_arg(args, "hold", 0), 0.0, 5.0);
    return a;
  }
  if (tool == "drag") {
    // Both ends are read before anything is refused, so a malformed one gets its own reason even
    // when the other is missing. Past these checks both hold selectors and std::get can't throw.
    auto from = hands::read_target_arg(args, "from", false);
    auto to = hands::read_target_arg(args, "to", false);
    if (from)
      if (auto* e = std::get_if<std::string>(&*from)) return bad(*e);
    if (to)
      if (auto* e = std::get_if<std::string>(&*to)) return bad(*e);
    if (!from || !to) return bad("drag takes from and to.");
    return hands::DragArgs{std::get<hands::Selector>(*from), std::get<hands::Selector>(*to)};
  }
  if (tool == "scroll") {
    auto at = optional_target(args, "at");
    if (auto* r = std::get_if<Reply>(&at)) return std::move(*r);
    hands::ScrollArgs a;
    a.at = std::get<std::optional<hands::Selector>>(at);
    a.dx = std::clamp(number_arg(args, "dx", 0), -5000.0, 5000.0);
    a.dy = std::clamp(number_arg(args, "dy", 0), -5000.0, 5000.0);
    // Missing and unusable numbers have become 0 by now, so {"dy": "300"}, a string, ends here
    // too, and no action is started that would scroll nothing.
    if (a.dx == 0 && a.dy == 0) return bad("scroll takes dy (points, positive scrolls down) and/or dx.");
    return a;
  }
  if (tool == "type") {
    auto text = args.find("text");
    if (text == args.end() || !text->is_string()) return bad("type takes text.");
    hands::TypeArgs a;
    a.text = text->get<std::string>();
    if (unicode::count_scalars(a.text) > kMostTyped) return bad(fmt::format("At most {} characters per call.", kMostTyped));
    if (!scope.has_process) return hands::needs_app_error();
    auto into = optional_target(args, "into");
    if (auto* r = std::get_if<Reply>(&into)) return std::move(*r);
    a.into = std::get<std::optional<hands::Selector>>(into);
    // The rate is clamped before typing_fits judges the text, so the time is worked out at the
    // rate that will be used: a request for 100 is judged at 40. The length limit alone isn't
    // enough, as 4000 characters at the default 14 a second take over four minutes.
    a.cps = std::clamp(number_arg(args, "cps", 14), 4.0, 40.0);
    if (!input_motion::typing_fits(a.text, a.cps))
      return bad("This text would exceed the 120-second input limit. Split it into shorter calls.");
    a.replace = bool_arg(args, "replace", false);
    a.enter = bool_arg(args, "enter", false);
    return a;
  }
  if (tool == "key") {
    constexpr std::string_view kKeysSentence =
        "key takes keys: \"cmd+s\", or a list pressed one after another (at most 40).";
    hands::KeyArgs a;
    auto keys = args.find("keys");
    if (keys != args.end() && keys->is_string()) {
      a.texts.push_back(keys->get<std::string>());
    } else if (keys != args.end() && keys->is_array()) {
      // Entries that aren't strings are dropped without a word: ["cmd+s", 5] is a single chord. A
      // list left empty by this is refused below.
      for (const auto& k : *keys)
        if (k.is_string()) a.texts.push_back(k.get<std::string>());
    }
    if (a.texts.empty() || a.texts.size() > kMostChords) return bad(std::string(kKeysSentence));
    // All chords are parsed and then all checked before the work is returned, so one bad or
    // blocked chord in a list means none of them is pressed.
    for (const auto& t : a.texts) {
      auto chord = keyboard::parse_chord(t);
      if (!chord) return bad(chord.error());
      a.chords.push_back(*chord);
    }
    const std::vector<hands::TakeChord> take = hands::take_chords(s);
    // `texts` and `chords` run in step, one chord for each text, which lets the refusal quote the
    // chord as the agent wrote it.
    for (std::size_t i = 0; i < a.chords.size(); ++i) {
      if (auto why = hands::blocked_chord_reason(a.chords[i], take))
        return Reply::error_with_text("not_allowed",
                                      fmt::format("Palvoro doesn't press {} for agents: {}.", a.texts[i], *why));
    }
    a.repeat = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(uint_arg(args, "repeat").value_or(1), 1, 30));
    if (!scope.has_process) return hands::needs_app_error();
    return a;
  }
  // cue
  if (state != "recording" && state != "paused")
    return Reply::error("not_recording", "The recording hasn't started yet (counting down).");
  // The test above lets a paused take through so that it gets this answer, which names the way on,
  // and not the one about the countdown.
  if (state == "paused")
    return Reply::error("paused", "The recording is paused: nothing would be logged. record_resume first.");
  auto target = required_target(
      args, "target", true,
      "cue takes target: [x, y], {\"element\": \"Export\"} or {\"page\": [x, y]} (a web page's coordinates).");
  if (auto* r = std::get_if<Reply>(&target)) return std::move(*r);
  hands::CueArgs a;
  a.target = std::get<hands::Selector>(target);
  auto kind = args.find("kind");
  if (kind != args.end() && kind->is_string()) a.kind = kind->get<std::string>();
  // A "move" logs no click and a "double_click" two; everything else counts as one, including
  // "right_click" and a kind that isn't known.
  a.clicks = a.kind == "move" ? 0 : a.kind == "double_click" ? 2 : 1;
  a.right = a.kind == "right_click";
  a.drive = s.agents_drive;
  a.recording = host.recording_status();
  // live_refusal tests this flag only for tools that drive, so a cue is tested here. Coming last,
  // it lets a malformed cue hear about its arguments first.
  if (cells.busy.load()) return Reply::error("busy", "The last pointer or keyboard action is still running.");
  return a;
}

}  // namespace

// The names have to agree with the tests in ScreenCall and acting_work. One added here alone would
// count as a driving tool and, matching no branch, be handled as a cue.
bool is_screen_tool(std::string_view tool) {
  static constexpr std::string_view kTools[] = {"click", "type",   "key",  "scroll", "drag",
                                                "move_pointer", "cue", "look", "find",   "wait_until"};
  return std::find(std::begin(kTools), std::end(kTools), tool) != std::end(kTools);
}

// One screen tool's call while it is checked, given what it may touch and
// handed to its worker.
struct Bridge::ScreenCall {
  // Members are initialised in the order they are declared: `reading` needs `tool`, `drive` needs
  // `reading`, and `owns_live` needs `live` and `label`. Moving a declaration would make one of
  // them read a value not yet set.
  ScreenCall(Bridge& b, AgentRequest& r)
      : bridge(b),
        request(r),
        tool(r.call.tool),
        reading(tool == "look" || tool == "find" || tool == "wait_until"),
        drive(!reading && tool != "cue"),
        s(b.host_.settings()),
        label(r.label()),
        args(r.call.args.is_object() ? r.call.args : json::Value::object()),
        live(b.recording_ && !b.recording_->outcome),
        owns_live(live && b.recording_->owner == label) {}

  Bridge& bridge;
  // Refers to the parameter of screen_tool, so this object lives no longer than that call. The
  // workers' closures therefore carry their own job and never capture `this`.
  AgentRequest& request;
  // `tool`, `label` and `args` are copies, so they don't depend on the request, which refuse()
  // moves away.
  const std::string tool;
  const bool reading;
  const bool drive;
  const settings::Settings& s;
  const std::string label;
  const json::Value args;
  // True for a running take of any agent, not just the caller's; take_scope turns the others away.
  const bool live;
  const bool owns_live;
  // Set only for wait_until, by wait_for_person_alone. read_screen dereferences it without a test
  // and relies on that having run first.
  std::optional<look::WaitUntil> condition;
  hands::Scope scope;
  // Stays empty when no take is live. Only reading tools get past take_scope in that case, so
  // acting_work sees a state that was read.
  std::string state;

  // Ends the call. The request is moved from, so the caller must return at once and not answer or
  // use it again.
  void refuse(Reply reply) { report_call(std::move(request), std::move(reply)); }
  void start_reading(reading::Work work, std::optional<hands::Scope> scope, const char* name);
  bool wait_for_person_alone();
  bool take_scope();
  void take_marks();
  void read_screen();
  void start_hands();
};

// Starts a reading worker; the call waits for its answer.
void Bridge::ScreenCall::start_reading(reading::Work work, std::optional<hands::Scope> scope, const char* name) {
  // Noted before `scope` is moved into the job. Only a wait for the person alone comes without a
  // scope, and it must not announce a question about sharing the screen.
  const bool takes_stills = scope.has_value();
  auto slot = agent_work::try_take_slot();
  if (!slot) return refuse(Reply::error("busy", "Background work is at capacity; retry shortly."));
  reading::Job job{std::move(work), std::move(scope), request.cancellation};
  auto held = std::make_shared<agent_work::Slot>(std::move(*slot));
  // The job is moved out when this runs, so the closure is good for one run only. The slot is
  // given back as soon as the reading ends, and doesn't wait for the last copy of the closure to
  // go.
  auto run = [job = std::make_shared<reading::Job>(std::move(job)), held] {
    std::optional<Reply> reply = reading::run(std::move(*job));
    held->release();
    return reply;
  };
  // Outside a take, a desktop that streams its pictures asks the person
  // before its first picture (the answer is kept): the caller hears so.
  // During a take the take's own stream serves, and nothing is asked.
  const bool in_take = bridge.recording_ && !bridge.recording_->outcome;
  if (takes_stills && !in_take && platform::screen::pictures_from_stream() &&
      platform::screen::stored_restore_token(platform::screen::StreamSource::Monitor).empty())
    report_progress(request, "the desktop asks the person to share the screen for this picture (once: the answer "
                             "is kept for later pictures and takes)");
  // The result can be ignored here: no flag was raised for a reading, unlike in start_hands, which
  // must lower `busy` when its worker doesn't start.
  bridge.start_call_job(request, name, AtQuit::Stop, std::move(run));
}

// A wait for the person alone needs no screen: true once the call is
// answered or its wait started.
bool Bridge::ScreenCall::wait_for_person_alone() {
  if (tool == "wait_until") {
    auto read = look::WaitUntil::from_args(args);
    if (!read) {
      refuse(bad(read.error()));
      return true;
    }
    condition = *read;
    // Any of these four needs the screen. {"person_idle": 3} alone starts its worker here, with or
    // without a recording; with "text" added, the call goes on through take_scope like any other
    // reading.
    if (!condition->text && !condition->gone && !condition->element && !condition->still) {
      start_reading(reading::WaitArgs{*condition, owns_live, bridge.hands_}, std::nullopt, "agent-wait");
      return true;
    }
  }
  return false;
}

// What the call may touch: false once it is refused.
bool Bridge::ScreenCall::take_scope() {
  if (!live) {
    if (!reading) {
      refuse(Reply::error("not_recording",
                          "The pointer and keyboard work only in what you are recording: start with record_start."));
      return false;
    }
    auto found = window_before_recording(tool, args, s, label);
    if (auto* r = std::get_if<Reply>(&found)) {
      refuse(std::move(*r));
      return false;
    }
    scope = std::get<hands::Scope>(std::move(found));
  } else {
    // A take whose number is behind the bridge's count is treated as over, even if its outcome
    // isn't set yet.
    if (bridge.recording_->number != bridge.recordings_) {
      refuse(Reply::error("not_recording", "That recording has finished."));
      return false;
    }
    if (bridge.recording_->owner != label) {
      refuse(Reply::error_with_text("not_yours", fmt::format("The recording running is {}'s.",
                                                             agent_label_short(bridge.recording_->owner))));
      return false;
    }
    // Read once and kept, so live_refusal and the cue's own check in acting_work judge the same
    // moment.
    state = bridge.host_.status_facts().record_state;
    if (auto refused = live_refusal(state, reading, drive, *bridge.hands_)) {
      refuse(std::move(*refused));
      return false;
    }
    auto touched = recorded_scope(*bridge.recording_, tool, args, s, bridge.host_);
    if (auto* r = std::get_if<Reply>(&touched)) {
      refuse(std::move(*r));
      return false;
    }
    scope = std::get<hands::Scope>(std::move(touched));
  }
  // Both branches above replace `scope` as a whole, so this has to come after them or it would be
  // overwritten.
  scope.film_own = s.film_palvoro;
  return true;
}

// The marks the last look put on this same view.
void Bridge::ScreenCall::take_marks() {
  // The key covers the scope, the agent, the recording count and the number of the last look. If
  // any of these has changed, no marks are offered, and a mark's number can't lead to an element
  // of another view. The elements are copied, so the worker needs no lock to use them.
  std::lock_guard lock(bridge.look_->mutex);
  if (bridge.look_->marks &&
      bridge.look_->marks->key == reading::marks_key(scope, label, bridge.recordings_, bridge.look_->counter.load()))
    for (const auto& m : bridge.look_->marks->marks)
      scope.marks.emplace_back(m.number, std::make_shared<const hands::Element>(m.element));
}

// The reading tools' own arguments, and their worker.
void Bridge::ScreenCall::read_screen() {
  if (tool == "look") {
    reading::LookArgs a;
    a.marks = bool_arg(args, "marks", false);
    a.text = bool_arg(args, "text", true);
    // Clamped as a double before the conversion, because converting a negative or far too large
    // double to an unsigned integer is undefined.
    a.width = static_cast<std::uint32_t>(std::clamp(number_arg(args, "width", 1600), 320.0, 2560.0));
    a.cells = bridge.look_;
    // fetch_add returns the old count, hence the + 1: from 4, this look is number 5 and the
    // counter holds 5, which is what take_marks loads on the next call.
    const std::uint64_t n = bridge.look_->counter.fetch_add(1) + 1;
    {
      std::lock_guard lock(bridge.look_->mutex);
      // The old marks go before the worker starts. Should this look fail or find no free slot,
      // their numbers are no longer usable.
      bridge.look_->marks.reset();
    }
    a.key = reading::marks_key(scope, label, bridge.recordings_, n);
    return start_reading(std::move(a), scope, "agent-look");
  }
  if (tool == "find") {
    reading::FindArgs a;
    auto text = args.find("text");
    // Text wins: when it is given, `query`, `role` and `limit` aren't read and no app is needed.
    // Only the search for elements requires a process.
    if (text != args.end() && text->is_string() && !unicode::trim(text->get_ref<const std::string&>()).empty()) {
      a.text = std::string(unicode::trim(text->get_ref<const std::string&>()));
    } else {
      if (auto q = args.find("query"); q != args.end() && q->is_string()) a.query = q->get<std::string>();
      if (auto r = args.find("role"); r != args.end() && r->is_string()) a.role = r->get<std::string>();
      a.limit = static_cast<std::size_t>(std::clamp<std::uint64_t>(uint_arg(args, "limit").value_or(80), 1, 300));
      if (!scope.has_process) return refuse(hands::needs_app_error());
    }
    return start_reading(std::move(a), scope, "agent-find");
  }
  if (tool == "wait_until") {
    if (condition->element && !scope.has_process) return refuse(hands::needs_app_error());
    return start_reading(reading::WaitArgs{*condition, owns_live, bridge.hands_}, scope, "agent-wait");
  }
}

// The acting tools' own arguments, and the pointer and keyboard's worker.
void Bridge::ScreenCall::start_hands() {
  // The arguments are settled before a slot is taken or `busy` is raised, so a refused call leaves
  // nothing to undo.
  auto work = acting_work(tool, args, scope, state, s, bridge.host_, *bridge.hands_);
  if (auto* r = std::get_if<Reply>(&work)) return refuse(std::move(*r));

  auto slot = agent_work::try_take_slot();
  if (!slot) return refuse(Reply::error("busy", "Background work is at capacity; retry shortly."));
  // The action gets a cancellation of its own beside the request's. follow_hands uses it to stop
  // the action when the ground for it is gone, without touching the call's.
  bridge.hands_action_ = HandsAction{label, bridge.recordings_, Cancellation(), drive};
  bridge.note_recording_activity(request, 0);
  // Raised before the worker starts. Raised afterwards, it could come after a quick worker had
  // already finished and leave the tools refusing as busy.
  bridge.hands_->busy.store(true);
  hands::Job job;
  job.activate = tool == "click" || tool == "drag" || tool == "scroll" || tool == "type" || tool == "key";
  job.work = std::get<hands::Work>(std::move(work));
  job.scope = scope;
  job.call = request.cancellation;
  job.action = bridge.hands_action_->cancellation;
  job.cells = bridge.hands_;
  // The desktop's own input session passes every device the recorder
  // reads: the clicks sent go into the recording from here.
  if (live && drive && platform::screen::pictures_from_stream()) job.record_clicks = bridge.host_.recording_status();
  auto held = std::make_shared<agent_work::Slot>(std::move(*slot));
  auto run = [job = std::make_shared<hands::Job>(std::move(job)), held] {
    std::optional<Reply> reply = hands::run(std::move(*job));
    held->release();
    return reply;
  };
  // No worker will run in this case, so the flag is lowered here; otherwise later pointer,
  // keyboard and cue calls would be refused as busy.
  if (!bridge.start_call_job(request, "agent-hands", AtQuit::Stop, std::move(run)))
    bridge.hands_->busy.store(false);
}

// The order of the steps carries meaning: a wait for the person alone is served before any check
// on settings or recording, take_scope must fill the scope before take_marks builds a key from it,
// and the marks must be in the scope before it is copied into a job.
void Bridge::screen_tool(AgentRequest request) {
  ScreenCall call(*this, request);
  if (call.wait_for_person_alone()) return;
  // A cue doesn't drive, so it still works with the setting off, which is what the message
  // advises.
  if (call.drive && !call.s.agents_drive)
    return call.refuse(Reply::error(
        "drive_off", "The person turned off \u201cLet agents use the pointer and keyboard\u201d (Palvoro\u2019s "
                     "Settings \u203a Agents). Do the demo with your own tools and cue each click, or ask them to "
                     "turn it on."));
  if (!call.take_scope()) return;
  call.take_marks();
  if (call.reading) return call.read_screen();
  call.start_hands();
}

// Cancels the current action once something it was started under no longer holds: agents are
// switched off, the agent is no longer allowed, or its take has ended. Turning off only the
// pointer and keyboard setting stops driving actions and leaves a cue running.
void Bridge::follow_hands() {
  if (!hands_action_ || hands_action_->cancellation.is_done()) return;
  const auto& s = host_.settings();
  // All the numbers must agree. An action started in take 3 is cancelled when the count reaches 4,
  // even if the same agent owns the new take.
  const bool live = recording_ && !recording_->outcome && recording_->number == recordings_ &&
                    recording_->number == hands_action_->recording && recording_->owner == hands_action_->label;
  if (!s.agents_enabled || (hands_action_->drives && !s.agents_drive) || !live || !allowed(hands_action_->label))
    hands_action_->cancellation.cancel();
}

}  // namespace palvoro::agents
