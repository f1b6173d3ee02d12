// The pointer and keyboard tools: how targets and chords are read, what the
// entry refuses before anything moves, and, on a private X server, what a
// real window receives when an agent clicks, scrolls, drags and types.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/keyboard.h"
#include "app/src/agents/bridge.h"
#include "app/src/agents/hands.h"
#include "app/src/agents/reading.h"
#include "app/tests/agents/fake_host.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "compositor/src/pictures/codecs.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/src/host/desktop.h"
#include "platform/src/screen/screen_stream.h"
#include "platform/testing/accessibility_bus.h"
#include "platform/testing/gtk_form.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::agents {
namespace {

using testing::code_of;
using Clock = std::chrono::steady_clock;

template <class F>
bool hands_wait_for(F pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(HandsTargets, SelectorsAreReadAsTheAgentMeantThem) {
  struct Case {
    json::Value value;
    std::string want;  // "point x y", "element name role nth", "text t nth", "mark n", "page x y", or the error's start
  };
  const std::vector<Case> cases = {
      {json::Value::array({10, 20.5}), "point 10 20.5"},
      {{{"x", 3}, {"y", 4}}, "point 3 4"},
      {{{"at", {7, 8}}}, "point 7 8"},
      {"Export", "element Export - 1"},
      {{{"element", "Delete"}, {"role", "button"}, {"nth", 0}}, "element Delete button 1"},
      {{{"element", "Delete"}, {"nth", 3}}, "element Delete - 3"},
      {{{"text", "  Reply  "}}, "text Reply 1"},
      {{{"mark", 5}}, "mark 5"},
      {{{"page", {1, 2}}}, "page 1 2"},
      // Strings are not numbers, three numbers are not a point, blank text is
      // no target.
      {{{"x", 10}, {"y", "20"}}, "target takes [x, y]"},
      {json::Value::array({10, 20, 30}), "target takes [x, y]"},
      {{{"text", "   "}}, "target takes [x, y]"},
      {{{"mark", -1}}, "target takes [x, y]"},
  };
  for (const auto& c : cases) {
    auto got = hands::read_selector(c.value, "target");
    std::string said;
    if (auto* e = std::get_if<std::string>(&got)) {
      said = *e;
    } else {
      std::visit(
          [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, hands::PointTarget>) said = fmt::format("point {} {}", s.x, s.y);
            if constexpr (std::is_same_v<T, hands::PageTarget>) said = fmt::format("page {} {}", s.x, s.y);
            if constexpr (std::is_same_v<T, hands::ElementTarget>)
              said = fmt::format("element {} {} {}", s.name, s.role.value_or("-"), s.nth);
            if constexpr (std::is_same_v<T, hands::TextTarget>) said = fmt::format("text {} {}", s.text, s.nth);
            if constexpr (std::is_same_v<T, hands::MarkTarget>) said = fmt::format("mark {}", s.number);
          },
          std::get<hands::Selector>(got));
    }
    EXPECT_EQ(said.rfind(c.want, 0), 0u) << c.value.dump() << " gave " << said;
  }
  // The arguments object itself is the target when it names one.
  auto fallback = hands::read_target_arg({{"element", "Export"}, {"count", 2}}, "target", true);
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(std::holds_alternative<hands::ElementTarget>(std::get<hands::Selector>(*fallback)));
  EXPECT_FALSE(hands::read_target_arg({{"element", "Export"}}, "from", false));
}

// The desktop's stream of one window the person picked: a plain picture,
// with the pointer beside it where the test puts it.
class PickedWindowStream final : public platform::screen::ScreenStream {
 public:
  PickedWindowStream(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}
  platform::screen::StreamPointer at;
  std::string restore_token() const override { return {}; }
  platform::display::PixelRect bounds() const override { return {0, 0, width_, height_}; }
  bool pointer_as_metadata() const override { return true; }
  bool pointer_in_pictures() const override { return false; }
  Result<std::optional<Frame>> next_frame(std::uint64_t, std::chrono::milliseconds, std::vector<std::uint8_t>& out) override {
    return read_newest({}, out);
  }
  Result<std::optional<Frame>> wait_frame(std::uint64_t, std::chrono::milliseconds) override {
    return std::optional<Frame>(Frame{1, width_, height_});
  }
  std::optional<Frame> read_newest(const platform::display::PixelRect&, std::vector<std::uint8_t>& out) override {
    out.assign(std::size_t(width_) * height_ * 4, 0x80);
    return Frame{1, width_, height_};
  }
  std::uint64_t latest_sequence() const override { return 1; }
  bool ended_by_desktop() const override { return false; }
  bool is_window() const override { return true; }
  platform::screen::StreamPointer pointer() const override { return at; }
  std::optional<platform::cursor::CursorShape> pointer_shape() const override { return std::nullopt; }

 private:
  std::uint32_t width_, height_;
};

// look in a take of a window picked on the desktop's dialog: its words
// offer no click (none reaches that window), and the pointer it gives is
// the take's own over the window, or none.
TEST(HandsLook, APickedWindowIsSeenWithItsOwnPointerAndNoClickOffered) {
  auto stream = std::make_shared<PickedWindowStream>(320, 200);
  platform::screen::set_active_stream(stream);
  struct Restore {
    ~Restore() { platform::screen::set_active_stream(nullptr); }
  } restore;
  hands::Scope scope;
  scope.window = true;
  scope.take_picture = true;
  scope.width = 320;
  scope.height = 200;
  reading::LookArgs args;
  args.text = false;
  struct Case {
    bool visible;
    std::int32_t x, y;
    json::Value pointer;
  };
  const Case cases[] = {
      {true, 40, 150, json::Value::array({40.0, 150.0})},
      {false, 40, 150, nullptr},  // off the window: the stream shows none
      {true, 900, 700, nullptr},  // a place that is no point of the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.visible << " " << c.x << "," << c.y);
    stream->at = {c.visible, c.x, c.y, 1};
    std::vector<reading::Mark> marks;
    const Reply r = reading::look_at(scope, args, marks);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text.find("aim click"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("320 \u00d7 200 points"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(std::string(record::kPickedWindowUnreachable)), std::string::npos) << r.text;
    EXPECT_EQ(r.data.contains("pointer") ? r.data["pointer"] : json::Value(nullptr), c.pointer);
    EXPECT_EQ(r.images.size(), 1u);
  }
}

TEST(HandsTargets, PointsOutsideTheRecordingAreRefusedWithItsSize) {
  hands::Scope scope;
  scope.x = 100;
  scope.y = 50;
  scope.width = 400.4;
  scope.height = 299.6;
  for (auto [x, y, inside] : std::vector<std::tuple<double, double, bool>>{
           {0, 0, true}, {400.4, 299.6, true}, {-1, 0, false}, {0, 300, false}}) {
    auto r = hands::resolve_target(hands::PointTarget{x, y}, scope);
    if (inside) {
      ASSERT_TRUE(std::holds_alternative<hands::Hit>(r)) << x << "," << y;
      EXPECT_EQ(std::get<hands::Hit>(r).x, 100 + x);
    } else {
      ASSERT_TRUE(std::holds_alternative<Reply>(r));
      EXPECT_EQ(std::get<Reply>(r).text,
                "That point is outside what is being recorded (400 \u00d7 300 points from its top-left); Palvoro "
                "acts only inside it.");
    }
  }
  // Controls need an app to look in.
  EXPECT_EQ(code_of(std::get<Reply>(hands::resolve_target(hands::ElementTarget{"Export", std::nullopt, 1}, scope))), "needs_app");
}

// What a control says of itself: its texts, its state, and a text entry's
// text (never a password's).
TEST(HandsElements, ControlsCarryTheirTextsStateAndEntryText) {
  using platform::accessibility::ElementInfo;
  auto info = [](std::string role, std::string subrole, std::string name) {
    ElementInfo e;
    e.role = std::move(role);
    e.subrole = std::move(subrole);
    e.name = std::move(name);
    e.bounds = {100, 200, 80, 24};
    return e;
  };
  struct Case {
    const char* what;
    ElementInfo in;
    const char* json;  // relative to (90, 190)
  };
  ElementInfo field = info("AXTextField", "", "  Project\n  name ");
  field.value = "  my   demo ";
  field.focused = true;
  field.description = "The name shown on the home screen";
  field.id = "1234";  // an id without a letter says nothing
  ElementInfo password = info("AXTextField", "AXSecureTextField", "Password");
  password.value = "hunter2";
  ElementInfo box = info("AXCheckBox", "", "Autosave");
  box.checked = false;
  box.enabled = false;
  ElementInfo unnamed = info("AXButton", "", "");
  unnamed.description = "Close";
  unnamed.id = "close-button";
  ElementInfo blank = info("AXTextField", "", "Search");
  blank.value = " \t ";
  Case cases[] = {
      {"a focused field", field,
       R"({"also":["The name shown on the home screen"],"focused":true,"height":24,"name":"Project name",)"
       R"("role":"text field","value":"my demo","width":80,"x":10,"y":10})"},
      {"a password", password, R"({"height":24,"name":"Password","role":"password field","width":80,"x":10,"y":10})"},
      {"a disabled box that is off", box,
       R"({"checked":false,"enabled":false,"height":24,"name":"Autosave","role":"checkbox","width":80,"x":10,"y":10})"},
      {"a button named by its help text", unnamed,
       R"({"also":["close-button"],"height":24,"name":"Close","role":"button","width":80,"x":10,"y":10})"},
      {"an empty field", blank, R"({"height":24,"name":"Search","role":"text field","width":80,"x":10,"y":10})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reading::element_json(90, 190, hands::element_of(c.in)), json::Value::parse(c.json)) << c.what;
  EXPECT_EQ(hands::clean_text(std::string(130, 'x')).size(), 120u);
}

TEST(HandsKeys, ChordsThatLeaveTheRecordingAreNeverPressed) {
  struct Case {
    std::string chord;
    std::string reason;  // empty: pressed
  };
  constexpr const char* kTake = "it's one of Palvoro's own take controls, to ";
  settings::Settings person = settings::Settings::defaults();
  const std::vector<hands::TakeChord> take = hands::take_chords(person);
  const std::vector<Case> cases = {
      // The person's take controls, whatever words press their keys.
      {"ctrl+alt+shift+m", std::string(kTake) + "add a marker (record_marker does that)"},
      {"cmd+option+shift+m", std::string(kTake) + "add a marker (record_marker does that)"},
      {"super+alt+shift+p", std::string(kTake) + "pause or resume the take (record_pause and record_resume do that)"},
      {"meta+opt+shift+r", std::string(kTake) + "restart the take (record_restart does that)"},
      {"control+alt+shift+2", std::string(kTake) + "start or stop recording (record_stop stops your take)"},
      {"shift+alt+ctrl+2", std::string(kTake) + "start or stop recording (record_stop stops your take)"},
      {"ctrl+cmd+alt+shift+2", std::string(kTake) + "start or stop recording (record_stop stops your take)"},
      {"ctrl+alt+shift+backspace", std::string(kTake) + "throw the take away (record_stop with discard does that)"},
      {"ctrl+alt+shift+up", std::string(kTake) + "move the speaker notes back a line"},
      {"ctrl+alt+shift+down", std::string(kTake) + "move the speaker notes forward a line"},
      // Near them, not them.
      {"ctrl+option+cmd+r", ""},
      {"ctrl+alt+shift+k", ""},
      {"ctrl+shift+m", ""},
      {"ctrl+alt+shift+fn+m", std::string(kTake) + "add a marker (record_marker does that)"},
      // What leaves the recording.
      {"cmd+q", "it quits an app or logs out"},
      {"cmd+m", "it hides or minimises the window being recorded"},
      {"shift+cmd+3", "it takes a screenshot"},
      {"option+shift+cmd+3", ""},
      {"ctrl+left", "it switches workspaces or opens an overview"},
      {"alt+f4", "it closes the window being recorded"},
      {"alt+tab", "it switches to another app"},
      {"alt+shift+tab", "it switches to another app"},
      {"alt+escape", "it switches to another app"},
      {"ctrl+alt+forwarddelete", "it ends the session"},
      {"ctrl+alt+backspace", "it ends the session"},
      {"ctrl+alt+f1", "it switches to another console"},
      {"ctrl+alt+f12", "it switches to another console"},
      {"ctrl+alt+up", "it switches workspaces"},
      {"cmd+s", ""},
      {"ctrl+a", ""},
      {"enter", ""},
  };
  for (const auto& c : cases) {
    auto chord = keyboard::parse_chord(c.chord);
    ASSERT_TRUE(chord) << c.chord << ": " << chord.error();
    EXPECT_EQ(hands::blocked_chord_reason(*chord, take).value_or(""), c.reason) << c.chord;
  }
  // The person's own shortcuts count, not the defaults: a marker moved to
  // Ctrl+Alt+K is refused there and Ctrl+Alt+Shift+M is an ordinary chord;
  // a pause that is off, or one on the Super key, refuses nothing.
  person.marker_shortcut = settings::Shortcut{40, true, true, false, false};
  person.pause_shortcut.reset();
  person.restart_shortcut = settings::Shortcut{15, true, true, true, true};
  const std::vector<hands::TakeChord> moved = hands::take_chords(person);
  const auto reason = [&](const char* text) {
    return hands::blocked_chord_reason(*keyboard::parse_chord(text), moved).value_or("");
  };
  EXPECT_EQ(reason("ctrl+alt+k"), std::string(kTake) + "add a marker (record_marker does that)");
  EXPECT_EQ(reason("ctrl+alt+shift+m"), "");
  EXPECT_EQ(reason("ctrl+alt+shift+p"), "");
  EXPECT_EQ(reason("ctrl+alt+shift+r"), "");
  EXPECT_EQ(hands::keysym_of_key(*keyboard::key_number("a")), std::uint32_t{'a'});
  EXPECT_EQ(hands::keysym_of_key(*keyboard::key_number("return")), 0xff0du);
  EXPECT_EQ(hands::keysym_of_key(*keyboard::key_number("f12")), 0xffc9u);
  EXPECT_EQ(hands::keysym_of_key(*keyboard::key_number("`")), std::uint32_t{'`'});
}

// ---- through the bridge

struct HandsCalls {
  testing::FakeHost host;
  palvoro::test::TempDir dir;
  Bridge bridge{host, (dir / "agent.sock").string()};
  std::vector<Receiver<Reply>> replies;
  AgentInfo me = testing::agent('a');

  HandsCalls() {
    host.settings_.allowed_agents = {*me.installation_label()};
    host.settings_.agents_drive = true;
  }

  std::size_t send(std::string tool, json::Value args = json::Value::object()) {
    auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
    auto [event_tx, event_rx] = channel<CallEvent>();
    (void)event_rx;
    bridge.admit(AgentRequest{std::move(reply_tx), std::move(event_tx),
                              Call{replies.size() + 1, me, std::move(tool), std::move(args), catalog::fingerprint()},
                              {}, 1});
    replies.push_back(std::move(reply_rx));
    return replies.size() - 1;
  }
  // The answer, pumping the bridge until it comes.
  std::optional<Reply> answer(std::size_t i, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::optional<Reply> got;
    hands_wait_for(
        [&] {
          bridge.pump();
          if (auto r = replies[i].try_receive()) got = std::move(*r);
          return got.has_value();
        },
        limit);
    return got;
  }
  Reply call(std::string tool, json::Value args = json::Value::object()) {
    auto r = answer(send(std::move(tool), std::move(args)));
    return r ? *r : Reply::error("no_answer", "no answer in time");
  }

  // Starts a recording of `target` that is capturing.
  void record(json::Value target) {
    const auto start = send("record_start", std::move(target));
    if (bridge.question()) bridge.accept(host.open);
    host.state = "recording";
    auto started = answer(start);
    ASSERT_TRUE(started);
    ASSERT_TRUE(started->ok) << started->text;
  }
};

record::Targets screen_only() {
  record::Targets t;
  Display d;
  d.id = 1;
  d.name = "Screen";
  d.size = {1280, 720};
  t.displays = {d};
  return t;
}

// A desktop whose pointer is reported as a stream reports it: a few places
// behind what was sent, or nowhere until the stream has placed it.
class ReportedPointer final : public platform::input::SyntheticInput {
 public:
  Status move(std::int32_t x, std::int32_t y) override {
    sent_.push_back({platform::input::SentRecord::Kind::Motion, x, y, 0, 0});
    places_.emplace_back(x, y);
    if (auto p = pointer()) reports_.push_back(*p);
    if (passed_by && places_.size() == kPassedAfter) reports_.push_back(*passed_by);
    // The hand moved it by `nudge` after a step, and the next step took it
    // back: the report between the two tells of it.
    if (nudge && places_.size() >= kNudgedFrom && places_.size() < kNudgedFrom + kNudgedSteps)
      reports_.emplace_back(x + nudge->first, y + nudge->second);
    return ok();
  }
  Status button(std::uint8_t b, bool down) override {
    using K = platform::input::SentRecord::Kind;
    sent_.push_back({down ? K::ButtonDown : K::ButtonUp, 0, 0, b, 0});
    return ok();
  }
  Status key(std::uint32_t, bool) override { return ok(); }
  Status type_character(char32_t) override { return ok(); }
  Status flush() override { return ok(); }
  std::optional<std::pair<std::int32_t, std::int32_t>> pointer() override {
    if (person) return person;
    if (places_.empty() || still) return start;
    return places_[places_.size() > lag ? places_.size() - 1 - lag : 0];
  }
  // What the desktop reported since `mark`: the place after each move, and
  // where the pointer is now.
  // Once the glide stops, the report catches up, a place a look.
  std::vector<std::pair<std::int32_t, std::int32_t>> pointer_places(std::uint64_t& mark) override {
    if (places_.size() == moves_at_look_ && !places_.empty()) {
      still = false;
      if (lag > 0) --lag;
    }
    moves_at_look_ = places_.size();
    std::vector<std::pair<std::int32_t, std::int32_t>> out(reports_.begin() + std::min<std::size_t>(mark, reports_.size()),
                                                           reports_.end());
    mark = reports_.size();
    if (auto p = pointer()) out.push_back(*p);
    return out;
  }
  std::optional<platform::input::FrontWindow> front_window() override { return front; }
  void activate(std::uint32_t) override {}
  const std::vector<platform::input::SentRecord>& sent() const override { return sent_; }

  std::optional<platform::input::FrontWindow> front;            // the X window in front, if any
  std::optional<std::pair<std::int32_t, std::int32_t>> start;  // before anything was sent
  std::size_t lag = 0;                                          // places the report trails by
  bool still = false;  // no newer report comes while the glide lasts: it tells where it began
  std::optional<std::pair<std::int32_t, std::int32_t>> person;  // the person's hand moved it here
  // The person's hand moved it here a few steps into the glide, and the
  // glide's next step took it back: only the reports between tell of it.
  std::optional<std::pair<std::int32_t, std::int32_t>> passed_by;
  static constexpr std::size_t kPassedAfter = 10;
  // The hand moved it by this much between steps, for a few steps a short
  // way into the glide.
  std::optional<std::pair<std::int32_t, std::int32_t>> nudge;
  static constexpr std::size_t kNudgedFrom = 30, kNudgedSteps = 3;

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> reports_;
  std::vector<std::pair<std::int32_t, std::int32_t>> places_;
  std::vector<platform::input::SentRecord> sent_;
  std::size_t moves_at_look_ = 0;
};

// A desktop that moves the pointer by steps and reports each place it
// reached only once the glide has stopped (a busy machine), or never.
class SteppedPointer final : public platform::input::SyntheticInput {
 public:
  Status move(std::int32_t x, std::int32_t y) override {
    at_ = {x, y};
    return moved();
  }
  bool moves_by() const override { return true; }
  Status move_by(double dx, double dy) override {
    ++steps_;
    // The person's hand moved it between two steps: the steps after start
    // from where the hand left it.
    if (hand && steps_ == kHandAtStep) at_.first += hand->first, at_.second += hand->second;
    at_.first += dx;
    at_.second += dy;
    return moved();
  }
  Status button(std::uint8_t b, bool down) override {
    using K = platform::input::SentRecord::Kind;
    sent_.push_back({down ? K::ButtonDown : K::ButtonUp, 0, 0, b, 0});
    return ok();
  }
  Status key(std::uint32_t, bool) override { return ok(); }
  Status type_character(char32_t) override { return ok(); }
  Status flush() override { return ok(); }
  std::optional<std::pair<std::int32_t, std::int32_t>> pointer() override { return std::pair{300, 300}; }
  std::vector<std::pair<std::int32_t, std::int32_t>> pointer_places(std::uint64_t& mark) override {
    // The reports come in once the driver has looked twice with no move
    // between.
    looks_still_ = sent_.size() == sent_at_look_ ? looks_still_ + 1 : 0;
    sent_at_look_ = sent_.size();
    if (reports && looks_still_ >= 2) {
      reported_.insert(reported_.end(), waiting_.begin(), waiting_.end());
      waiting_.clear();
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> out(
        reported_.begin() + std::min<std::size_t>(mark, reported_.size()), reported_.end());
    mark = reported_.size();
    return out;
  }
  std::optional<platform::input::FrontWindow> front_window() override { return std::nullopt; }
  void activate(std::uint32_t) override {}
  const std::vector<platform::input::SentRecord>& sent() const override { return sent_; }

  std::optional<std::pair<double, double>> hand;  // what the person's hand moved it by
  static constexpr std::size_t kHandAtStep = 20;
  bool reports = true;  // whether the desktop reports at all

 private:
  Status moved() {
    const std::pair<std::int32_t, std::int32_t> p{static_cast<std::int32_t>(std::lround(at_.first)),
                                                  static_cast<std::int32_t>(std::lround(at_.second))};
    sent_.push_back({platform::input::SentRecord::Kind::Motion, p.first, p.second, 0, 0});
    waiting_.push_back(p);
    return ok();
  }
  std::pair<double, double> at_{300, 300};
  std::size_t steps_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> waiting_, reported_;
  std::vector<platform::input::SentRecord> sent_;
  std::size_t sent_at_look_ = 0, looks_still_ = 0;
};

// What the accessibility bus says of its applications, and no more.
class ListedApplications final : public platform::accessibility::Accessibility {
 public:
  explicit ListedApplications(std::vector<platform::accessibility::Application> apps) : apps_(std::move(apps)) {}
  std::unique_ptr<platform::accessibility::Element> element_at(std::int32_t, std::int32_t) override { return nullptr; }
  std::optional<bool> focused_is_password() override { return std::nullopt; }
  std::optional<std::vector<platform::accessibility::Application>> applications() override { return apps_; }

 private:
  std::vector<platform::accessibility::Application> apps_;
};

// The keys for an app of native windows (which X knows nothing of), or
// with no app named for whichever window has the keyboard, go where the
// desktop says the keyboard is: an X window of another app in front, or the
// bus's active window; where nothing tells, only once the agent's own click
// put a window in front. Never into one of ours.
TEST(HandsDriver, KeysForANativeWindowGoWhereTheDesktopOrTheAgentsClickSays) {
  using platform::accessibility::Application;
  const auto self = static_cast<std::uint32_t>(::getpid());
  struct Case {
    const char* name;
    std::uint32_t app;  // the app named; 0 for none
    std::optional<platform::input::FrontWindow> front;
    std::vector<Application> apps;
    bool clicked;
    const char* refused;  // nullptr: the keys go in
  };
  const Case cases[] = {
      {"another app's X window is in front", 4242, platform::input::FrontWindow{7, 99}, {}, true,
       "Keyboard focus moved to another app."},
      {"the app's own window is active on the bus", 4242, std::nullopt, {{"foot", 4242, true}}, false, nullptr},
      {"another app's window is active on the bus", 4242, std::nullopt, {{"gedit", 77, true}, {"foot", 4242, false}},
       true, "Keyboard focus moved to another app."},
      {"nothing tells, and the agent has not clicked", 4242, std::nullopt, {{"gedit", 77, false}}, false,
       "Keyboard focus cannot be verified."},
      {"nothing tells, and the agent's click put a window in front", 4242, std::nullopt, {}, true, nullptr},
      {"no app named: a window of ours is in front", 0, platform::input::FrontWindow{7, self}, {}, true,
       "Keyboard focus moved to another app."},
      {"no app named: a window is active on the bus", 0, std::nullopt, {{"gedit", 77, true}}, false, nullptr},
      {"no app named: only our own window is active on the bus", 0, std::nullopt, {{"Palvoro", self, true}}, false,
       "Keyboard focus cannot be verified."},
      {"no app named: the agent's click put a window in front", 0, std::nullopt, {}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hands::Scope scope;
    scope.x = 0, scope.y = 0, scope.width = 1280, scope.height = 720;
    scope.has_process = true;
    scope.pid = c.app;
    scope.app = c.app ? "foot" : "";
    scope.native = true;
    platform::accessibility::install(std::make_shared<ListedApplications>(c.apps));
    ReportedPointer input;
    input.start = std::pair{300, 300};
    input.front = c.front;
    hands::Driver d(input, scope, {}, Clock::now() + std::chrono::seconds(30));
    d.keys_follow_click(c.clicked);
    const hands::Step step = d.check_focus();
    if (c.refused) {
      ASSERT_TRUE(step);
      EXPECT_EQ(step->text, c.refused);
    } else {
      EXPECT_FALSE(step) << step->text;
    }
  }
  platform::accessibility::install(nullptr);
}

// What the bus says of the focus: its focus events last named an element of
// another app (the program's own window, say), and the app's active window
// holds a focused element of its own, as a GTK 4 window does whose focus
// never moved while the window came in front.
class FocusInWindow final : public platform::accessibility::Accessibility {
 public:
  using FocusProbe = platform::accessibility::FocusProbe;
  FocusInWindow(std::uint32_t app, FocusProbe::Kind in_window) : app_(app), in_window_(in_window) {}
  std::unique_ptr<platform::accessibility::Element> element_at(std::int32_t, std::int32_t) override { return nullptr; }
  std::optional<bool> focused_is_password() override { return false; }
  FocusProbe probe_focus() override { return {FocusProbe::Kind::Plain, std::nullopt, 77}; }
  FocusProbe focus_in(std::uint32_t pid) override {
    if (pid != app_ || in_window_ == FocusProbe::Kind::Unknown) return {};
    return {in_window_, platform::accessibility::Bounds{10, 10, 400, 300}, pid};
  }
  std::optional<std::vector<platform::accessibility::ElementInfo>> elements_of(std::uint32_t, platform::accessibility::Bounds,
                                                                                std::size_t) override {
    platform::accessibility::ElementInfo frame;
    frame.role = "AXWindow";
    return std::vector{frame};
  }

 private:
  std::uint32_t app_;
  FocusProbe::Kind in_window_;
};

// The focused field of an app whose focus the bus never announced is read
// from its active window: a text view there takes typing, a password field
// is one, and an active window with no focused element leaves the focus
// unknown.
TEST(HandsFocus, AnUnannouncedFocusIsReadFromTheAppsActiveWindow) {
  using Kind = platform::accessibility::FocusProbe::Kind;
  struct Case {
    Kind in_window;
    hands::Focus want;
  };
  const Case cases[] = {
      {Kind::Plain, hands::Focus::Ok},
      {Kind::Password, hands::Focus::Password},
      {Kind::Unknown, hands::Focus::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.in_window));
    platform::accessibility::install(std::make_shared<FocusInWindow>(4242, c.in_window));
    hands::Scope scope;
    scope.width = 1280, scope.height = 720;
    scope.has_process = true;
    scope.pid = 4242;
    scope.native = true;
    EXPECT_EQ(hands::probe_focus(scope, false).focus, c.want);
  }
  platform::accessibility::install(nullptr);
}

// The person's hand is told from the agent's by the places the driver never
// sent, or sent before the one last reported: a report that trails the
// glide is the agent's own, a jump elsewhere is the person's, and so is a
// small move between two steps, across the glide or back along it, which
// the next step hides again; a pixel's rounding is not. A pointer the
// desktop has not placed yet starts the glide from the recorded place's
// middle rather than from its corner.
TEST(HandsDriver, ThePersonsHandIsWhatTheDriverNeverSent) {
  hands::Scope scope;
  scope.x = 100, scope.y = 50, scope.width = 800, scope.height = 600;
  struct Case {
    const char* name;
    std::optional<std::pair<std::int32_t, std::int32_t>> start;
    std::size_t lag;
    bool still;
    std::optional<std::pair<std::int32_t, std::int32_t>> person;
    bool took_over;
    std::pair<double, double> first_from;  // where the glide begins
    std::optional<std::pair<std::int32_t, std::int32_t>> passed_by = std::nullopt;
    std::optional<std::pair<std::int32_t, std::int32_t>> nudge = std::nullopt;
  };
  const Case cases[] = {
      {"the report trails the glide", std::pair{300, 300}, 6, false, std::nullopt, false, {300, 300}},
      // A long glide on a busy desktop whose report stays where it began.
      {"the report trails the whole glide", std::pair{110, 640}, 0, true, std::nullopt, false, {110, 640}},
      {"the desktop has not placed it yet", std::nullopt, 0, false, std::nullopt, false, {500, 350}},
      {"the person moved it", std::pair{300, 300}, 0, false, std::pair{880, 90}, true, {300, 300}},
      // Where it is at the press is the agent's own place again.
      {"the person's hand passed during the glide", std::pair{300, 300}, 0, false, std::nullopt, true, {300, 300},
       std::pair{880, 90}},
      // The glide runs right and a little down, from (300, 300) to (700, 400).
      {"the person's hand nudged it across the glide", std::pair{300, 300}, 0, false, std::nullopt, true, {300, 300},
       std::nullopt, std::pair{0, 5}},
      {"the person's hand pulled it back along the glide", std::pair{300, 300}, 0, false, std::nullopt, true,
       {300, 300}, std::nullopt, std::pair{-12, -3}},
      {"a report a pixel off", std::pair{300, 300}, 0, false, std::nullopt, false, {300, 300}, std::nullopt,
       std::pair{1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportedPointer input;
    input.start = c.start;
    input.lag = c.lag;
    input.still = c.still;
    input.passed_by = c.passed_by;
    input.nudge = c.nudge;
    std::vector<InputEventKind> noted;
    hands::Step step;
    {
      hands::Driver d(input, scope, {}, Clock::now() + std::chrono::seconds(30));
      d.note_clicks([&](InputEventKind e) { noted.push_back(std::move(e)); });
      input.person = c.person;
      step = d.click(700, 400, false, 2);
    }
    EXPECT_EQ(step.has_value() && step->took_over, c.took_over);
    if (c.took_over) {
      EXPECT_TRUE(noted.empty());
      continue;
    }
    ASSERT_FALSE(step) << step->text;
    ASSERT_FALSE(input.sent().empty());
    const auto& first = input.sent().front();
    EXPECT_LT(std::hypot(first.x - c.first_from.first, first.y - c.first_from.second), 20.0)
        << first.x << "," << first.y;
    // Both presses of the double click go into the recording at the place.
    const std::vector<InputEventKind> want = {
        input::MouseMove{700, 400, false}, input::MouseDown{700, 400, MouseButton::Left, 1},
        input::MouseUp{700, 400, MouseButton::Left, 1}, input::MouseMove{700, 400, false},
        input::MouseDown{700, 400, MouseButton::Left, 2}, input::MouseUp{700, 400, MouseButton::Left, 2}};
    EXPECT_EQ(noted, want);
  }
}

// Where the glide goes by steps, the person's hand that moved the pointer
// on the way stays in every place after it: the reports that come only as
// the press waits for them show it, and the press does not happen. Alone,
// the agent's click goes ahead at its place, also when nothing is reported.
TEST(HandsDriver, AHandDuringAGlideByStepsStopsThePressHoweverLateTheReports) {
  hands::Scope scope;
  scope.x = 100, scope.y = 50, scope.width = 800, scope.height = 600;
  struct Case {
    const char* name;
    std::optional<std::pair<double, double>> hand;
    bool reports;
    bool took_over;
  };
  const Case cases[] = {
      {"the agent alone", std::nullopt, true, false},
      {"the hand moved it across the glide", std::pair{0.0, 40.0}, true, true},
      {"the hand pushed it on along the glide", std::pair{24.0, 6.0}, true, true},
      {"the hand pulled it back along the glide", std::pair{-24.0, -6.0}, true, true},
      {"the agent alone, and the desktop reports nothing", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedPointer input;
    input.hand = c.hand;
    input.reports = c.reports;
    std::vector<InputEventKind> noted;
    hands::Step step;
    {
      hands::Driver d(input, scope, {}, Clock::now() + std::chrono::seconds(30));
      d.note_clicks([&](InputEventKind e) { noted.push_back(std::move(e)); });
      step = d.click(700, 400, false, 1);
    }
    EXPECT_EQ(step.has_value() && step->took_over, c.took_over) << (step ? step->text : "clicked");
    const bool pressed = std::any_of(input.sent().begin(), input.sent().end(), [](const auto& r) {
      return r.kind == platform::input::SentRecord::Kind::ButtonDown;
    });
    EXPECT_EQ(pressed, !c.took_over);
    if (c.took_over) continue;
    const auto last_move = std::find_if(input.sent().rbegin(), input.sent().rend(), [](const auto& r) {
      return r.kind == platform::input::SentRecord::Kind::Motion;
    });
    ASSERT_NE(last_move, input.sent().rend());
    EXPECT_EQ(std::pair(last_move->x, last_move->y), std::pair(700, 400));
    const std::vector<InputEventKind> want = {input::MouseMove{700, 400, false},
                                              input::MouseDown{700, 400, MouseButton::Left, 1},
                                              input::MouseUp{700, 400, MouseButton::Left, 1}};
    EXPECT_EQ(noted, want);
  }
}

TEST(HandsEntry, RefusalsComeBeforeAnythingMoves) {
  HandsCalls t;
  t.host.shown = screen_only();
  t.record({{"display", "main"}});
  struct Case {
    std::string tool;
    json::Value args;
    std::string code;
    std::string text;  // its start
  };
  const std::vector<Case> cases = {
      {"click", json::Value::object(), "bad_arguments", ""},
      {"click", {{"target", {{"x", 1}, {"y", "2"}}}}, "bad_arguments", ""},
      {"move_pointer", json::Value::object(), "bad_arguments", ""},
      {"drag", {{"from", {1, 1}}}, "bad_arguments", ""},
      {"drag", {{"from", "   "}, {"to", {1, "a"}}}, "bad_arguments", ""},
      {"scroll", {{"dy", 0}}, "bad_arguments", "scroll takes dy (points, positive scrolls down) and/or dx."},
      {"scroll", {{"dy", 10}, {"at", {{"x", "a"}}}}, "bad_arguments", ""},
      {"type", {{"text", 5}}, "bad_arguments", ""},
      {"type", {{"text", std::string(4001, 'a')}}, "bad_arguments", "At most 4000 characters per call."},
      // A whole screen says which app takes the keys.
      {"type", {{"text", "hi"}}, "needs_app", "Recording a whole screen or an area, say which app"},
      {"type", {{"text", "hi"}, {"app", "no such app anywhere"}}, "not_found",
       "No app called no such app anywhere is running."},
      {"key", {{"keys", json::Value::array()}}, "bad_arguments", ""},
      {"key", {{"keys", json::Value(std::vector<std::string>(41, "a"))}}, "bad_arguments", ""},
      {"key", {{"keys", "cmd+zz"}}, "bad_arguments", "no key named"},
      {"key", {{"keys", {"cmd+s", "cmd+q"}}}, "not_allowed",
       "Palvoro doesn't press cmd+q for agents: it quits an app or logs out."},
      {"key", {{"keys", "alt+f4"}}, "not_allowed",
       "Palvoro doesn't press alt+f4 for agents: it closes the window being recorded."},
      {"key", {{"keys", "cmd+s"}}, "needs_app", "Recording a whole screen"},
      {"cue", json::Value::object(), "bad_arguments", ""},
  };
  for (const auto& c : cases) {
    const Reply r = t.call(c.tool, c.args);
    EXPECT_EQ(code_of(r), c.code) << c.tool << " " << c.args.dump().substr(0, 80) << ": " << r.text;
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << c.tool << ": " << r.text;
  }
  t.host.state = "paused";
  EXPECT_EQ(code_of(t.call("cue", {{"target", {1, 1}}})), "paused");
  t.host.state = "counting down";
  EXPECT_EQ(code_of(t.call("click", {{"target", {1, 1}}})), "not_recording");
  t.host.state = "recording";
  t.host.settings_.agents_drive = false;
  EXPECT_EQ(code_of(t.call("scroll", {{"dy", 10}})), "drive_off");
  // A cue moves nothing then, and still logs its click.
  const Reply cue = t.call("cue", {{"target", {10, 20}}, {"kind", "double_click"}});
  EXPECT_EQ(cue.text, "Cued a double_click at [10.0,20.0]: it gets its zoom and callout. Make your own click now.");
}

// ---- on a real display

// A window that logs every pointer and key event it gets.
class LoggingWindow {
 public:
  struct Event {
    std::uint8_t type = 0;  // XCB_BUTTON_PRESS, ...
    std::uint8_t detail = 0;
    std::int16_t x = 0, y = 0;  // in the window
  };

  LoggingWindow(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
                                        XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    const std::string title = "Hands test";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    auto atom = [&](const char* name) {
      auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(strlen(name)), name),
                                      nullptr);
      const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
      free(r);
      return a;
    };
    // Named as another program's window: the program leaves its own out.
    const std::uint32_t pid = static_cast<std::uint32_t>(::getppid());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Placed where it asks to be.
    const std::uint32_t hints[18] = {1 | 4 | 8, 0, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), w, h};
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    auto reader = Thread::spawn("logging-window", [this] { read(); });
    if (reader) reader_ = std::move(*reader);
  }
  ~LoggingWindow() {
    stop_ = true;
    xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
    reader_.join();
    xcb_disconnect(conn_);
  }

  std::uint32_t id() const { return window_; }
  // Shows the window again (a window manager still starting may miss the
  // first showing).
  void remap() {
    xcb_unmap_window(conn_, window_);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
  }
  bool exposed() const { return exposed_.load(); }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> of(std::uint8_t type) {
    std::vector<Event> out;
    for (const auto& e : events())
      if (e.type == type) out.push_back(e);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void read() {
    while (!stop_) {
      xcb_generic_event_t* e = xcb_poll_for_event(conn_);
      if (!e) {
        if (xcb_connection_has_error(conn_)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      const std::uint8_t type = e->response_type & 0x7f;
      Event got{type};
      if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        got = {type, b->detail, b->event_x, b->event_y};
      } else if (type == XCB_MOTION_NOTIFY) {
        auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        got = {type, 0, m->event_x, m->event_y};
      } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        got = {type, reinterpret_cast<xcb_key_press_event_t*>(e)->detail};
      } else if (type == XCB_EXPOSE) {
        exposed_ = true;
      }
      free(e);
      if (type != XCB_EXPOSE) {
        std::lock_guard lock(mutex_);
        events_.push_back(got);
      }
    }
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> exposed_{false};
  std::mutex mutex_;
  std::vector<Event> events_;
  Thread reader_;
};

class HandsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::XvfbOptions o;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    // The program reads the window manager's lists on its desktop connection.
    PV_ASSERT_OK(platform::desktop::open({}));
  }
  void TearDown() override { platform::desktop::close(); }

  // The window as the recording lists it.
  std::optional<windows::Entry> listed(LoggingWindow& window) {
    std::optional<windows::Entry> found;
    auto shown = Clock::now();
    hands_wait_for([&] {
      for (const auto& e : windows::enumerate(false))
        if (e.id == window.id()) found = e;
      if (!found && Clock::now() - shown > std::chrono::seconds(2)) {
        window.remap();
        shown = Clock::now();
      }
      return found.has_value();
    });
    if (!found) {
      for (const auto& w : platform::desktop::client_windows())
        ADD_FAILURE() << "listed " << w.window << " '" << w.title << "' pid " << w.pid << " minimised " << w.minimised;
    }
    return found;
  }

  // The window of another program, once the window manager lists it.
  std::optional<windows::Entry> window_of(pid_t pid) {
    std::optional<windows::Entry> entry;
    hands_wait_for([&] {
      for (const auto& e : windows::enumerate(false))
        if (e.pid == static_cast<std::uint32_t>(pid)) entry = e;
      return entry.has_value();
    });
    return entry;
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(HandsOnScreen, PointerCallsArriveAsTheWindowSeesThem) {
  LoggingWindow window(200, 150, 400, 300);
  auto entry = listed(window);
  ASSERT_TRUE(entry) << "the window manager never listed the test window";
  ASSERT_TRUE(hands_wait_for([&] { return window.exposed(); }));
  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});
  window.clear();

  struct Case {
    std::string tool;
    json::Value args;
    std::string text;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> buttons;  // (press/release, button) in order
    std::pair<int, int> at;                                      // where the buttons went, in the window
  };
  constexpr std::uint8_t kDown = XCB_BUTTON_PRESS, kUp = XCB_BUTTON_RELEASE;
  const std::vector<Case> cases = {
      {"click", {{"target", {40, 30}}}, "Clicked [40.0,30.0].", {{kDown, 1}, {kUp, 1}}, {40, 30}},
      {"click", {{"target", {300, 200}}, {"count", 2}}, "Double-clicked [300.0,200.0].",
       {{kDown, 1}, {kUp, 1}, {kDown, 1}, {kUp, 1}}, {300, 200}},
      {"click", {{"target", {120, 80}}, {"button", "right"}, {"count", 3}}, "Right-clicked [120.0,80.0].",
       {{kDown, 3}, {kUp, 3}, {kDown, 3}, {kUp, 3}, {kDown, 3}, {kUp, 3}}, {120, 80}},
      // 150 points down: two and a half wheel clicks, of which two are whole.
      {"scroll", {{"dy", 150}}, "Scrolled at [", {{kDown, 5}, {kUp, 5}, {kDown, 5}, {kUp, 5}}, {-1, -1}},
      {"scroll", {{"dx", -60}, {"at", {50, 50}}}, "Scrolled at [50.0,50.0].", {{kDown, 6}, {kUp, 6}}, {50, 50}},
      {"move_pointer", {{"to", {10, 10}}}, "The pointer is over [10.0,10.0].", {}, {-1, -1}},
  };
  for (const auto& c : cases) {
    window.clear();
    const Reply r = t.call(c.tool, c.args);
    ASSERT_TRUE(r.ok) << c.tool << ": " << r.text;
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << r.text;
    ASSERT_TRUE(hands_wait_for([&] { return window.of(kDown).size() + window.of(kUp).size() >= c.buttons.size(); }));
    std::vector<std::pair<std::uint8_t, std::uint8_t>> got;
    for (const auto& e : window.events())
      if (e.type == kDown || e.type == kUp) got.emplace_back(e.type, e.detail);
    EXPECT_EQ(got, c.buttons) << c.tool << " " << c.args.dump();
    if (c.at.first >= 0) {
      for (const auto& e : window.of(kDown)) {
        EXPECT_NEAR(e.x, c.at.first, 1) << c.tool;
        EXPECT_NEAR(e.y, c.at.second, 1) << c.tool;
      }
    }
  }

  // A move glides: about 120 motion events a second over its length.
  window.clear();
  const auto before = Clock::now();
  ASSERT_TRUE(t.call("move_pointer", {{"to", {390, 290}}}).ok);
  const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
  const auto motions = window.of(XCB_MOTION_NOTIFY).size();
  EXPECT_GT(motions, 20u);
  EXPECT_LE(double(motions), seconds * 125 + 2);

  // A drag presses at its start and lets go at its end.
  window.clear();
  const Reply drag = t.call("drag", {{"from", {20, 20}}, {"to", {220, 120}}});
  ASSERT_TRUE(drag.ok) << drag.text;
  EXPECT_EQ(drag.text, "Dragged from [20.0,20.0] to [220.0,120.0].");
  ASSERT_TRUE(hands_wait_for([&] { return !window.of(kUp).empty(); }));
  ASSERT_EQ(window.of(kDown).size(), 1u);
  EXPECT_NEAR(window.of(kDown)[0].x, 20, 1);
  EXPECT_NEAR(window.of(kUp)[0].x, 220, 1);
  EXPECT_NEAR(window.of(kUp)[0].y, 120, 1);

  // Outside the window nothing moves.
  window.clear();
  EXPECT_EQ(code_of(t.call("click", {{"target", {401, 10}}})), "outside");
  EXPECT_TRUE(window.of(kDown).empty());
}

TEST_F(HandsOnScreen, ThePersonTakingThePointerBackStopsTheAgent) {
  LoggingWindow window(100, 100, 900, 500);
  auto entry = listed(window);
  ASSERT_TRUE(entry);
  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});
  ASSERT_TRUE(t.call("move_pointer", {{"to", {10, 10}}}).ok);

  // A long drag; the person moves the mouse half way.
  const auto drag = t.send("drag", {{"from", {20, 20}}, {"to", {880, 480}}});
  ASSERT_TRUE(hands_wait_for([&] {
    t.bridge.pump();
    return !window.of(XCB_BUTTON_PRESS).empty();
  }));
  ASSERT_TRUE(server_->run({"xdotool", "mousemove", "700", "150"}));
  auto stopped = t.answer(drag);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(code_of(*stopped), "person_took_over") << stopped->text;
  // No button is left held.
  ASSERT_TRUE(hands_wait_for([&] { return window.of(XCB_BUTTON_RELEASE).size() == 1; }));

  const Reply next = t.call("click", {{"target", {50, 50}}});
  EXPECT_EQ(code_of(next), "person_active");
  const double retry = next.data.value("retry_after", 0.0);
  EXPECT_TRUE(retry == 3.0 || retry == 2.0) << next.data.dump();
  EXPECT_EQ(next.text.rfind("The person is using the mouse. Try again in ", 0), 0u);
}

// The keyboard tools on a GTK window read through the accessibility bus.
TEST_F(HandsOnScreen, TypingLandsInTextFieldsAndNeverInPasswords) {
  platform::testing::AccessibilityBus bus;  // outlives the form
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  auto form = platform::testing::GtkForm::start();
  PV_ASSERT_OK(form);
  const auto entry = window_of((*form)->pid());
  ASSERT_TRUE(entry) << "the form's window was never listed";
  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});
  // The agent aims from the window's top-left, where the window manager
  // put it; the fields are where the accessibility tree says.
  std::optional<platform::accessibility::Bounds> text_field, password_field;
  ASSERT_TRUE(hands_wait_for([&] {
    auto listed = platform::accessibility::desktop()->elements_of(static_cast<std::uint32_t>((*form)->pid()),
                                                                  {0, 0, 4000, 4000}, 100);
    if (!listed) return false;
    for (const auto& e : *listed) {
      if (e.role != "AXTextField") continue;
      (e.subrole == "AXSecureTextField" ? password_field : text_field) = e.bounds;
    }
    return text_field && password_field;
  }));
  auto at = [&](const platform::accessibility::Bounds& b) {
    auto now = windows::find_by_id(entry->id);
    return json::Value::array({b.x + b.width / 2 - now->x, b.y + b.height / 2 - now->y});
  };

  const Reply typed = t.call("type", {{"text", "hi there"}, {"into", at(*text_field)}, {"cps", 40}});
  ASSERT_TRUE(typed.ok) << typed.text;
  EXPECT_EQ(typed.text.rfind("Typed 8 characters into [", 0), 0u) << typed.text;
  EXPECT_TRUE((*form)->wait_for_line("text hi there")) << (*form)->seen();
  // find reports the field's text and focus, and finds it by its text.
  json::Value field;
  ASSERT_TRUE(hands_wait_for([&] {
    const Reply found = t.call("find", {{"query", "HI THE"}});
    if (!found.ok || found.data["total"] != 1) return false;
    field = found.data["controls"][0];
    return true;
  })) << field.dump();
  EXPECT_EQ(field["role"], "text field");
  EXPECT_EQ(field["value"], "hi there");
  EXPECT_EQ(field["focused"], true);
  EXPECT_FALSE(field.contains("enabled"));

  const Reply keyed = t.call("key", {{"keys", {"ctrl+a", "backspace"}}});
  ASSERT_TRUE(keyed.ok) << keyed.text;
  EXPECT_EQ(keyed.text, "Pressed ctrl+a, backspace.");
  EXPECT_TRUE((*form)->wait_for_line("text ")) << (*form)->seen();

  // The typing time limit: 1,500 characters fit in 110 s at 40 a second,
  // not at 10; nothing is typed then.
  EXPECT_EQ(t.call("type", {{"text", std::string(1500, 'a')}, {"cps", 10}}).text,
            "This text would exceed the 120-second input limit. Split it into shorter calls.");

  const Reply password = t.call("type", {{"text", "secret"}, {"into", at(*password_field)}});
  EXPECT_EQ(code_of(password), "password_field") << password.text;
  EXPECT_EQ(code_of(t.call("key", {{"keys", "alt+f4"}})), "not_allowed");

  // Back in the text field, to show that nothing reached the password.
  ASSERT_TRUE(t.call("type", {{"text", "ok"}, {"into", at(*text_field)}}).ok);
  ASSERT_TRUE((*form)->wait_for_line("text ok")) << (*form)->seen();
  EXPECT_EQ((*form)->seen().find("password "), std::string::npos) << (*form)->seen();
}

// A window whose app keeps off the accessibility bus, while the bus answers
// for others: no field of it can be told apart, so typing goes into its
// text field instead of being refused as a password field.
TEST_F(HandsOnScreen, TypingGoesIntoAWindowWhoseAppHasNoAccessibilityTree) {
  platform::testing::AccessibilityBus bus;  // outlives the form
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  auto form = platform::testing::GtkForm::start(false, false);
  PV_ASSERT_OK(form);
  const auto entry = window_of((*form)->pid());
  ASSERT_TRUE(entry) << "the form's window was never listed";
  // The bus answers, and lists nothing of the form.
  auto listed = platform::accessibility::desktop()->elements_of(static_cast<std::uint32_t>((*form)->pid()),
                                                                {0, 0, 4000, 4000}, 100);
  ASSERT_TRUE(listed) << "the accessibility bus doesn't answer";
  ASSERT_TRUE(listed->empty()) << listed->size() << " controls listed";
  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});
  auto now = windows::find_by_id(entry->id);
  ASSERT_TRUE(now);
  const json::Value at = json::Value::array({(*form)->text.center_x() - now->x, (*form)->text.center_y() - now->y});

  const Reply typed = t.call("type", {{"text", "plain words"}, {"into", at}, {"cps", 40}});
  ASSERT_TRUE(typed.ok) << code_of(typed) << ": " << typed.text;
  EXPECT_EQ(typed.text.rfind("Typed 11 characters into [", 0), 0u) << typed.text;
  EXPECT_TRUE((*form)->wait_for_line("text plain words")) << (*form)->seen();
  const Reply keyed = t.call("key", {{"keys", {"ctrl+a", "backspace"}}});
  ASSERT_TRUE(keyed.ok) << keyed.text;
  EXPECT_TRUE((*form)->wait_for_line("text ")) << (*form)->seen();
}

std::vector<std::uint8_t> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62
            : c == '/' ? 63
                       : -1;
    if (v < 0) continue;
    bits = bits << 6 | std::uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(std::uint8_t(bits >> count));
    }
  }
  return out;
}

// The reading tools on the same form: its picture, its controls by number
// and by name, and waits on what it shows.
TEST_F(HandsOnScreen, LookFindAndWaitReadTheRecordedWindow) {
  platform::testing::AccessibilityBus bus;  // outlives the form
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  auto form = platform::testing::GtkForm::start();
  PV_ASSERT_OK(form);
  const auto entry = window_of((*form)->pid());
  ASSERT_TRUE(entry) << "the form's window was never listed";
  // The form's tree reaches the bus a moment after its window shows.
  ASSERT_TRUE(hands_wait_for([&] {
    auto listed = platform::accessibility::desktop()->elements_of(static_cast<std::uint32_t>((*form)->pid()),
                                                                  {0, 0, 4000, 4000}, 100);
    return listed && listed->size() >= 4;
  }));
  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});

  const Reply look = t.call("look", {{"marks", true}, {"width", 320}});
  ASSERT_TRUE(look.ok) << look.text;
  ASSERT_EQ(look.images.size(), 1u);
  EXPECT_EQ(look.images[0].mime, "image/jpeg");
  const auto jpeg = from_base64(look.images[0].base64);
  auto picture = codecs::decode(codecs::Format::Jpeg, jpeg, {});
  PV_ASSERT_OK(picture);
  EXPECT_LE(picture->width, 320u);
  EXPECT_EQ(look.data["size"][0].get<double>(), std::round(entry->width));
  std::optional<std::uint32_t> save_mark, field_mark;
  for (const auto& m : look.data["marks"]) {
    if (m["name"] == "Save" && m["role"] == "button") save_mark = m["mark"].get<std::uint32_t>();
    if (m["role"] == "text field" && !field_mark) field_mark = m["mark"].get<std::uint32_t>();
  }
  ASSERT_TRUE(save_mark && field_mark) << look.data["marks"].dump();
  // Numbered in reading order: the button above the field.
  EXPECT_LT(*save_mark, *field_mark);

  // A mark is a target until the next look.
  const Reply clicked = t.call("click", {{"target", {{"mark", *field_mark}}}});
  ASSERT_TRUE(clicked.ok) << clicked.text;
  EXPECT_EQ(clicked.text, "Clicked the text field \u201c\u201d.");
  EXPECT_TRUE((*form)->wait_for_line("focus text")) << (*form)->seen();
  ASSERT_TRUE(t.call("look", {{"text", false}}).ok);
  EXPECT_EQ(t.call("click", {{"target", {{"mark", *save_mark}}}}).text,
            "Nothing is numbered: look with marks: true numbers the controls first.");

  // Controls by name and role.
  const Reply buttons = t.call("find", {{"role", "button"}});
  ASSERT_TRUE(buttons.ok) << buttons.text;
  EXPECT_EQ(buttons.data["total"], 2) << buttons.data.dump();
  const Reply cancel = t.call("find", {{"query", "CANC"}});
  EXPECT_EQ(cancel.data["total"], 1) << cancel.data.dump();
  EXPECT_EQ(cancel.data["controls"][0]["name"], "Cancel");
  const Reply element = t.call("click", {{"target", {{"element", "Delete"}}}});
  EXPECT_EQ(code_of(element), "not_found");
  EXPECT_EQ(element.text.rfind("Nothing called Delete in the recorded window. Some of what is there: ", 0), 0u)
      << element.text;

  const Reply waited = t.call("wait_until", {{"element", "Cancel"}, {"timeout", 5}});
  ASSERT_TRUE(waited.ok) << waited.text;
  EXPECT_EQ(waited.text.rfind("Waited ", 0), 0u);
  // Without text-recognition data nothing is read, so nothing is gone.
  const char* before = std::getenv("TESSDATA_PREFIX");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TESSDATA_PREFIX", (t.dir / "none").c_str(), 1);
  const Reply gone = t.call("wait_until", {{"gone", "Nothing here at all"}, {"timeout", 1}});
  if (kept)
    ::setenv("TESSDATA_PREFIX", kept->c_str(), 1);
  else
    ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(code_of(gone), "timed_out") << gone.text;
  EXPECT_EQ(gone.text.rfind("Gave up after 1 s: not yet", 0), 0u) << gone.text;
  // The person's idle time needs no screen and no recording.
  EXPECT_TRUE(t.call("wait_until", {{"person_idle", 0.1}, {"timeout", 5}}).ok);
}

// A page target measures from the top-left of the web page the recorded
// browser shows, as its accessibility tree places the page.
TEST_F(HandsOnScreen, APageTargetMeasuresFromTheWebPage) {
  platform::testing::AccessibilityBus bus;  // outlives the form
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  auto form = platform::testing::GtkForm::start(/*with_page=*/true);
  PV_ASSERT_OK(form);
  const auto entry = window_of((*form)->pid());
  ASSERT_TRUE(entry) << "the form's window was never listed";
  const auto pid = static_cast<std::uint32_t>((*form)->pid());
  std::optional<platform::accessibility::Bounds> page;
  ASSERT_TRUE(hands_wait_for([&] {
    page = platform::accessibility::desktop()->web_page(pid, {0, 0, 4000, 4000});
    return page.has_value();
  }));
  const auto& printed = (*form)->page;
  EXPECT_EQ(page->x, printed.x);
  EXPECT_EQ(page->y, printed.y);
  EXPECT_EQ(page->width, printed.width);
  // Nothing of the form lies in a rectangle away from the window.
  EXPECT_FALSE(platform::accessibility::desktop()->web_page(pid, {3000, 3000, 10, 10}));

  HandsCalls t;
  t.host.shown = screen_only();
  t.host.shown.windows = {*entry};
  t.record({{"window", {{"id", entry->id}}}});
  // The page is a control of its own, read as a web page.
  const Reply pages = t.call("find", {{"role", "web page"}});
  ASSERT_TRUE(pages.ok) << pages.text;
  ASSERT_EQ(pages.data["total"], 1) << pages.data.dump();
  EXPECT_EQ(pages.data["controls"][0]["name"], "Welcome");
  const Reply clicked = t.call("click", {{"target", {{"page", {10, 5}}}}});
  ASSERT_TRUE(clicked.ok) << clicked.text;
  EXPECT_DOUBLE_EQ(clicked.data["at"][0].get<double>(), std::round((page->x + 10 - entry->x) * 10) / 10);
  EXPECT_DOUBLE_EQ(clicked.data["at"][1].get<double>(), std::round((page->y + 5 - entry->y) * 10) / 10);
  // The same point past the window's bottom is outside what is recorded.
  const Reply below = t.call("click", {{"target", {{"page", {10, entry->height + 50}}}}});
  EXPECT_EQ(code_of(below), "outside") << below.text;

  // No page to measure from: a program that shows none (the first process
  // is not on the bus), or this program's own windows.
  hands::Scope scope;
  scope.window = scope.has_process = true;
  scope.x = entry->x;
  scope.y = entry->y;
  scope.width = entry->width;
  scope.height = entry->height;
  for (auto [owner, own] : {std::pair<std::uint32_t, bool>{1, false}, {pid, true}}) {
    scope.pid = owner;
    scope.own_app = own;
    const auto r = hands::resolve_target(hands::PageTarget{10, 10}, scope);
    ASSERT_TRUE(std::holds_alternative<Reply>(r)) << owner;
    EXPECT_EQ(std::get<Reply>(r).text, "There's no web page in the recorded window to measure from.");
    EXPECT_EQ(code_of(std::get<Reply>(r)), "not_found");
  }
}

}  // namespace
}  // namespace palvoro::agents
