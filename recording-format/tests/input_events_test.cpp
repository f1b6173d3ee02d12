#include "recording-format/src/input_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <sys/stat.h>

#include "recording-format/src/event_log.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/input_rules.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

using namespace input;
namespace fs = std::filesystem;

class EventLogFiles : public test::TempDirTest {};

std::optional<InputEvent> line(const std::string& text) { return parse_ndjson_line<InputEvent>(text); }

TEST(InputEvents, ReadingALine) {
  const std::string key = R"({"unixMs":1.5,"processMs":2,"type":"keyDown","keyCode":0,"modifiers":[],"isRepeat":false)";
  struct Case {
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {key + "}", true},
      {key + R"(,"characters":null})", true},
      {key + R"(,"characters":"a"})", true},
      {R"({"unixMs":1.5,"processMs":2,"type":"keyDown","keyCode":0.0,"modifiers":[],"isRepeat":false})", false},
      {R"({"unixMs":1.5,"processMs":2,"type":"keyDown","keyCode":1e2,"modifiers":[],"isRepeat":false})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseMoved","x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseMove","type":"mouseMove","x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseMove","x":1,"y":2})", false},
      {R"({"unixMs":1,"processMs":2,"type":"MouseMove","x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseMove","x":1,"x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":1,"unixMs":1,"processMs":2,"type":"mouseMove","x":1,"y":2,"dragging":false})", false},
      {R"({"processMs":2,"type":"mouseMove","x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":null,"processMs":2,"type":"mouseMove","x":1,"y":2,"dragging":false})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseMove","x":1,"y":2,"dragging":0})", false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseDown","x":1,"y":2,"button":"left","clickCount":-1})", true},
      {R"({"unixMs":1,"processMs":2,"type":"mouseDown","x":1,"y":2,"button":"left","clickCount":18446744073709551615})",
       false},
      {R"({"unixMs":1,"processMs":2,"type":"mouseDown","x":1,"y":2,"button":"middle","clickCount":1})", false},
      {R"({"window":3,"unixMs":1,"processMs":2,"type":"scroll","x":1,"y":2,"deltaX":0,"deltaY":-30.5,"z":{}})", true},
      {R"({"unixMs":1,"processMs":2,"type":"modifiersChanged","modifiers":["shift","fn","whatever"]})", true},
      {R"({"unixMs":1,"processMs":2,"type":"modifiersChanged","modifiers":"shift"})", false},
      {R"({"unixMs":1,"processMs":2,"type":"cursorChanged","cursorId":"00ff"})", true},
      {R"([1,2,"cursorChanged","00ff"])", false},
      {R"("mouseMove")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(line(c.text).has_value(), c.reads) << c.text;

  auto k = line(key + "}");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->process_ms, 2.0);
  EXPECT_EQ(std::get<KeyDown>(k->kind), (KeyDown{0, {}, std::nullopt, false}));
}

TEST(InputEvents, LinesAsWritten) {
  struct Case {
    InputEvent event;
    const char* text;
  };
  const Case cases[] = {
      {{1.5, 2, MouseMove{10, 20.25, true}},
       R"({"unixMs":1.5,"processMs":2.0,"type":"mouseMove","x":10.0,"y":20.25,"dragging":true})"},
      {{0, 3, MouseUp{-5, 7, MouseButton::Other, 2}},
       R"({"unixMs":0.0,"processMs":3.0,"type":"mouseUp","x":-5.0,"y":7.0,"button":"other","clickCount":2})"},
      {{0, 3, KeyDown{8, {"control"}, std::nullopt, false}},
       R"({"unixMs":0.0,"processMs":3.0,"type":"keyDown","keyCode":8,"modifiers":["control"],"characters":null,"isRepeat":false})"},
      {{0, 3, KeyUp{644, {}}}, R"({"unixMs":0.0,"processMs":3.0,"type":"keyUp","keyCode":644,"modifiers":[]})"},
      {{0, NAN, Scroll{1, 2, 0, INFINITY}},
       R"({"unixMs":0.0,"processMs":null,"type":"scroll","x":1.0,"y":2.0,"deltaX":0.0,"deltaY":null})"},
  };
  for (const auto& c : cases) {
    const std::string written = input_event_line(c.event);
    EXPECT_EQ(written, std::string(c.text) + "\n");
    if (std::isfinite(c.event.process_ms)) {
      EXPECT_EQ(line(written), c.event);
    } else {
      EXPECT_FALSE(line(written));  // a number that was not finite loses its event
    }
  }
}

TEST(InputEvents, KeyCodes) {
  struct Case {
    std::uint16_t vk;
    bool extended;
    std::int64_t code;
  };
  const Case cases[] = {
      {'A', false, 0},   {'Z', false, 6},    {'C', false, 8},    {'0', false, 29},   {'9', false, 25},
      {0x60, false, 82}, {0x69, false, 92},  {0x70, false, 122}, {0x83, false, 90},  {13, false, 36},
      {13, true, 76},    {0x84, false, 644}, {0x6C, false, 620}, {8, false, 51},     {160, false, 56},
      {161, false, 60},  {165, false, 61},   {91, false, 55},    {92, false, 54},    {226, false, 10},
      {186, false, 41},  {222, false, 39},   {110, false, 65},   {0xFF, false, 767}, {37, true, 123},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(events::key_code_for_vk(c.vk, c.extended), c.code) << c.vk;
    EXPECT_EQ(events::key_code_from_vk(c.vk, c.extended).has_value(), c.code < 512) << c.vk;
  }
}

// Sends key messages through the hook rules and returns the lines' kinds.
struct Keyboard {
  events::KeyHookRules rules;
  bool caps = false;
  bool record = true;
  std::vector<InputEventKind> written;
  std::vector<char> commands;

  void send(std::uint16_t key, bool down, const char* text = nullptr, bool extended = false) {
    auto out = rules.message(key, down, extended, caps, record, [&]() -> std::optional<std::string> {
      if (!text) return std::nullopt;
      return std::string(text);
    });
    if (out.event) written.push_back(*out.event);
    if (out.take_command) commands.push_back(*out.take_command);
  }
};

TEST(InputRules, KeysModifiersAndCharacters) {
  Keyboard k;
  k.send(events::vk::kLeftControl, true);
  k.send('C', true, "c");
  k.send('C', false);
  k.send(events::vk::kLeftControl, false);
  k.send(13, true, "\r");
  k.send(events::vk::kLeftShift, true);
  k.send(events::vk::kLeftShift, true);  // automatic repeat
  k.send('A', true, "A");
  k.send('A', true, "A");
  k.send(events::vk::kLeftShift, false);
  const std::vector<InputEventKind> expect = {
      ModifiersChanged{{"control"}},
      KeyDown{8, {"control"}, "c", false},
      KeyUp{8, {"control"}},
      ModifiersChanged{{}},
      KeyDown{36, {}, std::nullopt, false},
      ModifiersChanged{{"shift"}},
      ModifiersChanged{{"shift"}},
      KeyDown{0, {"shift"}, "A", false},
      KeyDown{0, {"shift"}, "A", true},
      ModifiersChanged{{}},
  };
  EXPECT_EQ(k.written, expect);

  Keyboard off;
  off.record = false;
  off.caps = true;
  off.send('A', true, "A");
  EXPECT_EQ(off.written.back(), (InputEventKind{KeyDown{0, {"capsLock"}, std::nullopt, false}}));
}

TEST(InputRules, TakeHotkeysAreNotWritten) {
  Keyboard left;
  for (auto key : {events::vk::kLeftControl, events::vk::kLeftMenu, events::vk::kRightShift}) left.send(key, true);
  left.send('S', true);
  left.send('S', true);  // held: no second command
  left.send('S', false);
  EXPECT_EQ(left.commands, std::vector<char>{'S'});
  EXPECT_EQ(left.written.size(), 3u);  // the three modifier presses only

  Keyboard right_alt;
  for (auto key : {events::vk::kRightControl, events::vk::kRightMenu, events::vk::kLeftShift}) right_alt.send(key, true);
  right_alt.send('S', true);
  right_alt.send('S', false);
  EXPECT_TRUE(right_alt.commands.empty());
  ASSERT_EQ(right_alt.written.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<KeyDown>(right_alt.written[3]));
  EXPECT_TRUE(std::holds_alternative<KeyUp>(right_alt.written[4]));

  Keyboard with_win;
  for (auto key : {events::vk::kLeftControl, events::vk::kLeftMenu, events::vk::kLeftShift, events::vk::kLeftWin}) {
    with_win.send(key, true);
  }
  with_win.send('R', true);
  EXPECT_TRUE(with_win.commands.empty());
}

TEST(InputRules, TypedCharacters) {
  struct Case {
    const char* text;
    std::optional<std::string> expect;
  };
  const Case cases[] = {{"", std::nullopt},      {"\t", std::nullopt},  {"\x7f", std::nullopt},
                        {"\xc2\x85", std::nullopt}, {"é", "é"},         {"ab", "ab"}};
  for (const auto& c : cases) EXPECT_EQ(events::typed_characters(c.text), c.expect) << c.text;
}

TEST(InputRules, HookClickCountsAndWheel) {
  events::MouseHookRules m({500, 4, 4});
  auto count = [](const InputEventKind& e) {
    if (auto* d = std::get_if<MouseDown>(&e)) return d->click_count;
    return std::get<MouseUp>(e).click_count;
  };
  EXPECT_EQ(count(m.button(MouseButton::Left, true, 1000, 10, 10, 5, 5)), 1);
  EXPECT_TRUE(m.move(6, 6).dragging);
  EXPECT_EQ(count(m.button(MouseButton::Left, false, 1050, 10, 10, 5, 5)), 1);
  EXPECT_EQ(count(m.button(MouseButton::Left, true, 1100, 12, 8, 5, 5)), 2);   // within 2 px and 500 ms
  EXPECT_EQ(count(m.button(MouseButton::Left, false, 1120, 12, 8, 5, 5)), 2);  // a release carries the press's count
  EXPECT_EQ(count(m.button(MouseButton::Right, true, 1150, 12, 8, 5, 5)), 1);
  EXPECT_EQ(count(m.button(MouseButton::Left, true, 1200, 12, 8, 5, 5)), 1);  // a right press came between
  EXPECT_EQ(count(m.button(MouseButton::Left, true, 1300, 15, 8, 5, 5)), 1);  // 3 px away
  EXPECT_EQ(count(m.button(MouseButton::Left, true, 1900, 15, 8, 5, 5)), 1);  // 600 ms later
  EXPECT_EQ(count(m.button(MouseButton::Other, true, 2000, 0, 0, 0, 0)), 1);
  EXPECT_EQ(count(m.button(MouseButton::Other, true, 2100, 0, 0, 0, 0)), 2);  // middle, then a side button
  EXPECT_EQ(count(m.button(MouseButton::Right, false, 2200, 0, 0, 0, 0)), 1);
  // Message times wrap around.
  events::MouseHookRules wrap({500, 4, 4});
  wrap.button(MouseButton::Left, true, 0xFFFFFFF0u, 0, 0, 0, 0);
  EXPECT_EQ(count(wrap.button(MouseButton::Left, true, 0x10, 0, 0, 0, 0)), 2);

  EXPECT_EQ(m.wheel(120, false, 1, 2), (Scroll{1, 2, 0, 30}));
  EXPECT_EQ(m.wheel(120, true, 1, 2), (Scroll{1, 2, -30, 0}));
  EXPECT_EQ(m.wheel(-60, false, 1, 2), (Scroll{1, 2, 0, -15}));
}

TEST(InputRules, PollingGivesMovesAndPresses) {
  events::PointerPollRules p;
  EXPECT_TRUE(p.sample(0, 0, {false, false, false}, 0).empty());  // the first sample only sets the scene
  EXPECT_EQ(p.sample(5, 5, {true, false, false}, 8),
            (std::vector<InputEventKind>{MouseMove{5, 5, false}, MouseDown{5, 5, MouseButton::Left, 1}}));
  EXPECT_EQ(p.sample(6, 5, {false, true, false}, 16),
            (std::vector<InputEventKind>{MouseMove{6, 5, true}, MouseUp{6, 5, MouseButton::Left, 1},
                                         MouseDown{6, 5, MouseButton::Right, 1}}));
  p.sample(6, 5, {false, false, false}, 24);
  EXPECT_EQ(p.sample(6, 5, {false, true, false}, 300),
            (std::vector<InputEventKind>{MouseDown{6, 5, MouseButton::Right, 2}}));
  p.sample(6, 5, {false, false, false}, 310);
  EXPECT_EQ(p.sample(6, 10, {false, true, false}, 320).back(),
            (InputEventKind{MouseDown{6, 10, MouseButton::Right, 1}}));  // 5 units away
  p.restart();
  EXPECT_TRUE(p.sample(50, 50, {false, false, false}, 400).empty());
}

TEST(RecordingClock, Readings) {
  const auto origin = RecordingClock::Steady::now();
  RecordingClock clock(1000, 250, origin);
  auto r = clock.at(5000, origin + std::chrono::milliseconds(40));
  EXPECT_EQ(r.unix_ms, 5000);
  EXPECT_DOUBLE_EQ(r.process_ms, 290);
  const double now = RecordingClock::unix_ms_now();
  auto later = RecordingClock::for_existing_folder(now + 60000);  // a folder "from the future"
  EXPECT_GE(later.now().process_ms, 0);
  EXPECT_LT(later.now().process_ms, 1000);
  auto appended = RecordingClock::for_existing_folder(now - 10000);
  EXPECT_GE(appended.now().process_ms, 9999);
}

TEST_F(EventLogFiles, PasswordTypingIsNeverStored) {
  bool password = false;
  std::vector<double> presses;
  auto log = EventLog::open(dir(), RecordingClock::for_new_folder(),
                            {[&] { return password; }, [&](double ms, double, double) { presses.push_back(ms); }});
  PV_ASSERT_OK(log);
  auto& l = **log;
  EXPECT_FALSE(l.write(KeyDown{0, {}, "a", false}));  // not capturing yet
  l.set_capturing(true);
  const RecordingClock::Reading t{1, 10};
  EXPECT_TRUE(l.write(KeyDown{0, {}, "a", false}, t));
  password = true;
  EXPECT_TRUE(l.write(KeyDown{0, {"shift"}, "A", false}, t));
  EXPECT_TRUE(l.write(KeyUp{0, {"shift"}}, t));
  EXPECT_TRUE(l.write(KeyDown{512 + 0xE5, {}, "ä", false}, t));  // a key outside the table
  EXPECT_TRUE(l.write(KeyDown{36, {}, std::nullopt, false}, t));   // Enter tells nothing
  EXPECT_TRUE(l.write(KeyDown{51, {}, std::nullopt, true}, t));    // nor does Backspace
  EXPECT_TRUE(l.write(MouseDown{3, 4, MouseButton::Left, 1}, RecordingClock::Reading{1, 12}));
  l.set_capturing(false);
  EXPECT_FALSE(l.write(MouseMove{0, 0, false}, t));

  auto events = read_input_events(dir());
  ASSERT_TRUE(events);
  std::vector<InputEventKind> kinds;
  for (const auto& e : *events) kinds.push_back(e.kind);
  const std::vector<InputEventKind> expect = {
      KeyDown{0, {}, "a", false},
      KeyDown{events::kHiddenKeyCode, {"shift"}, std::nullopt, false},
      KeyUp{events::kHiddenKeyCode, {"shift"}},
      KeyDown{events::kHiddenKeyCode, {}, std::nullopt, false},
      KeyDown{36, {}, std::nullopt, false},
      KeyDown{51, {}, std::nullopt, true},
      MouseDown{3, 4, MouseButton::Left, 1},
  };
  EXPECT_EQ(kinds, expect);
  EXPECT_EQ(presses, std::vector<double>{12});

  // A writer without a way to ask about the focus hides every typed key.
  auto blind = EventLog::open(dir(), RecordingClock::for_new_folder(), {});
  ASSERT_TRUE(blind);
  (*blind)->set_capturing(true);
  (*blind)->write(KeyDown{0, {}, "a", false}, t);
  auto again = read_input_events(dir());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->back().kind, (InputEventKind{KeyDown{events::kHiddenKeyCode, {}, std::nullopt, false}}));
}

TEST_F(EventLogFiles, ThreadsAppendWholeLines) {
  auto log = EventLog::open(dir(), RecordingClock::for_new_folder(), {[] { return false; }, nullptr});
  ASSERT_TRUE(log);
  (*log)->set_capturing(true);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) (*log)->write(ModifiersChanged{{std::string(50 + i * 40, 'x')}});
    });
  }
  for (auto& t : threads) t.join();
  const std::string text = test::read_text(dir() / "events.ndjson");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kEach);
  auto events = read_input_events(dir());
  ASSERT_TRUE(events);
  EXPECT_EQ(events->size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(EventLogFiles, OpeningFailureNamesTheFile) {
  auto log = EventLog::open(dir() / "missing", RecordingClock::for_new_folder(), {});
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().chain().front(), "opening " + (dir() / "missing" / "events.ndjson").string());
}

TEST_F(EventLogFiles, KeystrokeFileIsOwnerOnlyWhateverTheUmask) {
  const mode_t previous = ::umask(0);
  auto log = EventLog::open(dir(), RecordingClock::for_new_folder(), {});
  ::umask(previous);
  PV_ASSERT_OK(log);
  struct stat st {};
  ASSERT_EQ(::stat((dir() / "events.ndjson").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // An existing file is appended to, not replaced.
  (*log)->set_capturing(true);
  EXPECT_TRUE((*log)->write(MouseMove{1, 2, false}));
  log->reset();
  auto reopened = EventLog::open(dir(), RecordingClock::for_new_folder(), {});
  PV_ASSERT_OK(reopened);
  (*reopened)->set_capturing(true);
  EXPECT_TRUE((*reopened)->write(MouseMove{3, 4, false}));
  auto events = read_input_events(dir());
  ASSERT_TRUE(events);
  EXPECT_EQ(events->size(), 2u);
}

TEST_F(EventLogFiles, LinksAndFifosInPlaceOfTheLogAreRefused) {
  const fs::path file = dir() / "events.ndjson";
  // A link (dangling or not) would send the keystrokes wherever it points.
  test::write_text(dir() / "elsewhere", "kept");
  for (const fs::path& target : {dir() / "elsewhere", dir() / "nowhere"}) {
    fs::create_symlink(target, file);
    EXPECT_EQ(test::error_text(EventLog::open(dir(), RecordingClock::for_new_folder(), {})),
              "opening " + file.string() + ": is a symbolic link");
    fs::remove(file);
  }
  EXPECT_EQ(test::read_text(dir() / "elsewhere"), "kept");
  EXPECT_FALSE(fs::exists(dir() / "nowhere"));

  // A FIFO with no reader must not hold the recorder up.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_NE(test::error_text(EventLog::open(dir(), RecordingClock::for_new_folder(), {})).find("opening " + file.string()),
            std::string::npos);
}

}  // namespace
}  // namespace palvoro
