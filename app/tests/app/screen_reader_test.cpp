// The program as a screen reader meets it: read through libatspi on the
// tests' accessibility bus, with the program started as a person starts it.

#include <atspi/atspi.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/tests/app/program_fixture.h"

namespace palvoro::app {
namespace {

// What a screen reader heard: the events it registered for.
struct Heard {
  std::string type;
  std::string source;  // the name of the object it came from
  int detail1 = 0;
  std::string text;    // an announcement's or a window's words
  const void* child = nullptr;  // the object a children-changed event names, to compare only
};

// One object as the reader walked to it.
struct Seen {
  std::string role;
  std::string name;
  bool showing = false;
  bool checked = false;
  bool focused = false;
  bool enabled = false;
  AtspiAccessible* object = nullptr;  // a reference held by the reader
};

class ScreenReader {
 public:
  ScreenReader() {
    atspi_init();
    listener_ = atspi_event_listener_new(&ScreenReader::on_event, this, nullptr);
    for (const char* e : {"object:state-changed:checked", "object:state-changed:focused", "focus:",
                          "object:announcement", "window:create", "window:activate", "object:children-changed",
                          "object:property-change:accessible-name", "object:text-changed"})
      atspi_event_listener_register(listener_, e, nullptr);
  }
  ~ScreenReader() {
    release();
    if (app_) g_object_unref(app_);
    for (const char* e : {"object:state-changed:checked", "object:state-changed:focused", "focus:",
                          "object:announcement", "window:create", "window:activate", "object:children-changed",
                          "object:property-change:accessible-name", "object:text-changed"})
      atspi_event_listener_deregister(listener_, e, nullptr);
    g_object_unref(listener_);
  }

  // Lets libatspi take in what came over the bus.
  void pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The application named `name` that process `pid` serves on the desktop,
  // waited for: the tests' accessibility bus holds every program the other
  // tests run beside this one.
  bool find(const std::string& name, pid_t pid, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pump();
      AtspiAccessible* desktop = atspi_get_desktop(0);
      const gint n = atspi_accessible_get_child_count(desktop, nullptr);
      for (gint i = 0; i < n && !app_; ++i) {
        AtspiAccessible* a = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!a) continue;
        if (text(atspi_accessible_get_name(a, nullptr)) == name &&
            pid_t(atspi_accessible_get_process_id(a, nullptr)) == pid) {
          app_ = a;
          pid_ = pid;
          // Read afresh every time: the tests look at a program that changes.
          atspi_accessible_set_cache_mask(app_, ATSPI_CACHE_NONE);
        } else {
          g_object_unref(a);
        }
      }
      g_object_unref(desktop);
      if (app_) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Every object under the application, in order.
  std::vector<Seen> walk() {
    release();
    if (app_) walk_from(app_, 0);
    return seen_;
  }

  // The first object with this role and name that shows, waited for.
  std::optional<Seen> wait_for(const std::string& role, const std::string& name, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (const Seen& s : walk())
        if (s.role == role && s.name == name && s.showing) return s;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

  static bool act(const Seen& s) {
    AtspiAction* action = atspi_accessible_get_action_iface(s.object);
    if (!action) return false;
    const bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
  }

  // Waits until an event the predicate accepts was heard.
  bool heard(const std::function<bool(const Heard&)>& match, std::chrono::seconds limit = 40s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      pump();
      for (const Heard& h : heard_)
        if (match(h)) return true;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  const std::vector<Heard>& all_heard() const { return heard_; }
  void forget_heard() { heard_.clear(); }

  // The tree as lines ("  push button "Blank project"") for a file.
  std::string dump() {
    std::string out;
    for (const Seen& s : walk()) out += s.role + " \"" + s.name + "\"" + (s.checked ? " checked" : "") + (s.focused ? " focused" : "") + "\n";
    return out;
  }

 private:
  static std::string text(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  void walk_from(AtspiAccessible* a, int depth) {
    if (depth > 40 || seen_.size() > 5000) return;
    const gint n = atspi_accessible_get_child_count(a, nullptr);
    for (gint i = 0; i < n; ++i) {
      AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr);
      if (!c) continue;
      Seen s;
      s.object = c;
      s.role = text(atspi_accessible_get_role_name(c, nullptr));
      s.name = text(atspi_accessible_get_name(c, nullptr));
      if (AtspiStateSet* st = atspi_accessible_get_state_set(c)) {
        s.showing = atspi_state_set_contains(st, ATSPI_STATE_SHOWING);
        s.checked = atspi_state_set_contains(st, ATSPI_STATE_CHECKED);
        s.focused = atspi_state_set_contains(st, ATSPI_STATE_FOCUSED);
        s.enabled = atspi_state_set_contains(st, ATSPI_STATE_ENABLED);
        g_object_unref(st);
      }
      seen_.push_back(s);
      walk_from(c, depth + 1);
    }
  }
  void release() {
    for (Seen& s : seen_) g_object_unref(s.object);
    seen_.clear();
  }
  static void on_event(AtspiEvent* e, void* data) {
    auto* self = static_cast<ScreenReader*>(data);
    // The bus carries the programs of the tests running beside this one: once
    // this test's program is known, only what it says is heard.
    if (self->app_ && (!e->source || pid_t(atspi_accessible_get_process_id(e->source, nullptr)) != self->pid_)) {
      g_boxed_free(ATSPI_TYPE_EVENT, e);
      return;
    }
    Heard h;
    h.type = e->type ? e->type : "";
    h.detail1 = e->detail1;
    if (e->source) h.source = text(atspi_accessible_get_name(e->source, nullptr));
    if (G_VALUE_HOLDS_STRING(&e->any_data) && g_value_get_string(&e->any_data))
      h.text = g_value_get_string(&e->any_data);
    if (G_VALUE_HOLDS(&e->any_data, ATSPI_TYPE_ACCESSIBLE)) {
      h.child = g_value_get_object(&e->any_data);
      if (h.child) h.text = text(atspi_accessible_get_name(static_cast<AtspiAccessible*>(g_value_get_object(&e->any_data)), nullptr));
    }
    self->heard_.push_back(std::move(h));
    g_boxed_free(ATSPI_TYPE_EVENT, e);
  }

  AtspiEventListener* listener_ = nullptr;
  AtspiAccessible* app_ = nullptr;
  pid_t pid_ = 0;
  std::vector<Seen> seen_;
  std::vector<Heard> heard_;
};

// Roles a person clicks, types in or chooses with.
bool is_control(const std::string& role) {
  static const std::set<std::string> controls{"push button", "toggle button", "check box", "radio button", "slider",
                                              "text", "combo box", "menu item", "check menu item", "page tab",
                                              "spin button"};
  return controls.count(role) > 0;
}

class ScreenReaderProgram : public Program {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("AT_SPI_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no accessibility bus (scripts/test.d/atspi.sh starts one)";
    Program::SetUp();
  }

  // The tree and a picture of the desktop beside it, when asked for.
  void keep(ScreenReader& reader, const std::string& name) {
    picture(name);
    if (const char* folder = std::getenv("PALVORO_TEST_PICTURES"); folder && *folder)
      std::ofstream(fs::path(folder) / (name + ".txt")) << reader.dump();
  }

  // The controls that show and have no name, one a line.
  static std::string unnamed(const std::vector<Seen>& seen) {
    std::string out;
    for (const Seen& s : seen)
      if (s.showing && is_control(s.role) && s.name.empty()) out += s.role + "\n";
    return out;
  }
};

TEST_F(ScreenReaderProgram, TheProjectsScreenIsReadAndBlankProjectOpensTheEditor) {
  const pid_t app = start({});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto blank = reader.wait_for("push button", "Blank project");
  ASSERT_TRUE(blank) << reader.dump();
  keep(reader, "screen-reader-projects");
  const auto seen = reader.walk();
  EXPECT_EQ(unnamed(seen), "") << reader.dump();
  EXPECT_EQ(seen.front().role, "frame") << reader.dump();

  ASSERT_TRUE(ScreenReader::act(*blank));
  // The editor's own controls show once it opened.
  EXPECT_TRUE(reader.wait_for("push button", "Export")) << reader.dump() << test::read_text(dir() / "stderr.txt");
  keep(reader, "screen-reader-editor");
  const auto editor = reader.walk();
  EXPECT_EQ(unnamed(editor), "") << reader.dump();
  EXPECT_TRUE(reader.heard([](const Heard& h) { return h.type.rfind("object:children-changed", 0) == 0; }));
  // The first change of screen renames the frame, and says so.
  EXPECT_NE(editor.front().name.find("\u2014 Palvoro"), std::string::npos) << reader.dump();
  EXPECT_TRUE(reader.heard([](const Heard& h) {
    return h.type == "object:property-change:accessible-name" && h.source.find("\u2014 Palvoro") != std::string::npos;
  })) << reader.dump();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}


// The time shown while a take plays is one label whose words change: a
// reader is told its text changed, frame after frame, and no object is
// taken away or added for it.
TEST_F(ScreenReaderProgram, ThePlayingTimeKeepsItsObjectAndIsToldAsChangedText) {
  const pid_t app = start_on_project(dir() / "access.txt");
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto time = reader.wait_for("label", "0:00.00 / 0:01.00");
  ASSERT_TRUE(time) << reader.dump();
  AtspiAccessible* label = static_cast<AtspiAccessible*>(g_object_ref(time->object));  // kept past the next walk
  std::optional<Seen> play;
  for (const Seen& s : reader.walk())
    if (s.role == "push button" && s.name.rfind("Play", 0) == 0 && s.showing) play = s;
  ASSERT_TRUE(play) << reader.dump();
  reader.pump();
  reader.forget_heard();
  ASSERT_TRUE(ScreenReader::act(*play));
  auto time_changes = [&] {
    std::size_t n = 0;
    for (const Heard& h : reader.all_heard())
      if (h.type == "object:text-changed:insert" && h.source.find(" / 0:01.00") != std::string::npos) ++n;
    return n;
  };
  // It plays to its end, a second.
  EXPECT_TRUE(reader.heard([](const Heard& h) {
    return h.type == "object:text-changed:insert" && h.source.rfind("0:01.00 / 0:01.00", 0) == 0;
  })) << time_changes();
  // Other objects may come or go as the preview starts (its first
  // picture); the time's own object never does, however often it changed.
  std::string moved;
  std::size_t moves_of_time = 0;
  for (const Heard& h : reader.all_heard())
    if (h.type.rfind("object:children-changed", 0) == 0) {
      moved += h.type + " under \"" + h.source + "\": \"" + h.text + "\"\n";
      if (h.child == label) ++moves_of_time;
    }
  EXPECT_GE(time_changes(), 2u);
  EXPECT_EQ(moves_of_time, 0u) << moved;
  // The object read before playing is the one that shows the end.
  gchar* name = atspi_accessible_get_name(label, nullptr);
  EXPECT_STREQ(name, "0:01.00 / 0:01.00") << moved;
  g_free(name);
  g_object_unref(label);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, ASettingSwitchIsNamedByItsRowAndToggledThroughItsAction) {
  const pid_t app = start({});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto settings = reader.wait_for("push button", "Settings");
  ASSERT_TRUE(settings) << reader.dump();
  ASSERT_TRUE(ScreenReader::act(*settings));
  // The settings' switches, each named by its row.
  std::optional<Seen> toggle;
  ASSERT_TRUE(test::eventually([&] {
    for (const Seen& s : reader.walk())
      if (s.role == "toggle button" && s.showing && s.enabled && !toggle) toggle = s;
    return toggle.has_value();
  }, 20s)) << reader.dump();
  keep(reader, "screen-reader-settings");
  EXPECT_EQ(unnamed(reader.walk()), "") << reader.dump();
  EXPECT_NE(toggle->name, "");
  const std::string before = test::read_text(data() / "settings.json");
  reader.forget_heard();
  ASSERT_TRUE(ScreenReader::act(*toggle));
  EXPECT_TRUE(reader.heard([&](const Heard& h) {
    return h.type == "object:state-changed:checked" && h.source == toggle->name && h.detail1 == (toggle->checked ? 0 : 1);
  })) << reader.dump();
  EXPECT_TRUE(test::eventually([&] { return test::read_text(data() / "settings.json") != before; }, 10s));
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, TabMovesTheFocusAndEachMoveIsHeardNamingTheControl) {
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + (dir() / "access.txt").string());
  const pid_t app = start({});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(reader.wait_for("push button", "Blank project")) << reader.dump();
  ASSERT_TRUE(give_keyboard_to("^Projects$"));
  // The settings, opened from the keyboard, are walked with Tab.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+comma"}));
  ASSERT_TRUE(test::eventually([&] { return named("^Settings$") > 0; }, 10s)) << test::read_text(dir() / "stderr.txt");
  // Tab is pressed once the settings are on screen, as a person presses it,
  // not at the moment the window is renamed (the frame that changed screens
  // drew the one before): their page tabs come with the frame that drew them.
  ASSERT_TRUE(reader.wait_for("page tab list", "Settings pages")) << reader.dump();
  auto heard_list = [&] {
    std::string out;
    for (const Heard& h : reader.all_heard()) out += h.type + " " + h.source + "\n";
    return out;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    reader.forget_heard();
    ASSERT_TRUE(x_->run({"xdotool", "key", "Tab"}));
    std::string name;
    ASSERT_TRUE(reader.heard([&](const Heard& h) {
      if (h.type.rfind("focus:", 0) != 0 || h.source.empty()) return false;
      name = h.source;
      return true;
    })) << heard_list() << test::read_text(dir() / "access.txt") << reader.dump();
    names.push_back(name);
    // The object that has it says so.
    bool focused = false;
    for (const Seen& s : reader.walk()) focused = focused || (s.focused && s.name == name);
    EXPECT_TRUE(focused) << name << "\n" << reader.dump();
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, ATakeStartedFromTheLauncherIsAnnouncedAndItsStopIsPressed) {
  const pid_t app = start({"palvoro://new-recording"});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto start_button = reader.wait_for("push button", "Start recording");
  ASSERT_TRUE(start_button) << reader.dump();
  keep(reader, "screen-reader-launcher");
  const auto seen = reader.walk();
  EXPECT_EQ(unnamed(seen), "") << reader.dump();
  for (const char* name : {"Display", "Window", "Area"}) {
    const auto choice =
        std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.role == "radio button" && s.name == name; });
    ASSERT_NE(choice, seen.end()) << name << "\n" << reader.dump();
    // In the group its label would name, as a reader says it.
    AtspiAccessible* group = atspi_accessible_get_parent(choice->object, nullptr);
    ASSERT_TRUE(group);
    gchar* group_name = atspi_accessible_get_name(group, nullptr);
    EXPECT_STREQ(group_name, "What to record") << reader.dump();
    g_free(group_name);
    g_object_unref(group);
  }
  // A switch that is unavailable without a camera is still heard, as unavailable.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& s) {
    return s.role == "toggle button" && s.name == "Show camera while recording" && !s.enabled;
  })) << reader.dump();
  reader.forget_heard();
  ASSERT_TRUE(ScreenReader::act(*start_button));
  EXPECT_TRUE(reader.heard([](const Heard& h) { return h.type == "object:announcement" && h.text == "Recording started"; }))
      << test::read_text(dir() / "stderr.txt");
  const auto stop = reader.wait_for("push button", "Stop recording");
  ASSERT_TRUE(stop) << reader.dump();
  keep(reader, "screen-reader-control-bar");
  // Stopped once the take has recorded: a Stop before its first picture
  // keeps nothing, and says so.
  ASSERT_TRUE(test::eventually([&] { return output_folders::some_recording_has_session(dir() / "Videos"); }, 90s))
      << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(ScreenReader::act(*stop));
  EXPECT_TRUE(reader.heard([](const Heard& h) { return h.type == "object:announcement" && h.text == "Recording stopped"; }));
  EXPECT_TRUE(test::eventually([&] { return !output_folders::folders(dir() / "Videos", true).empty(); }, 90s))
      << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// The control bar never takes the keyboard from the program being recorded:
// its buttons are pressed by their global shortcuts and, for a reader or a
// switch, through their actions on the bus. Each is pressed both ways where
// it has a shortcut, and each press shows its effect on the bar or is heard.
TEST_F(ScreenReaderProgram, EveryButtonOfTheControlBarIsPressedByItsActionAndItsShortcut) {
  const pid_t app = start({"palvoro://new-recording"});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto start_button = reader.wait_for("push button", "Start recording");
  ASSERT_TRUE(start_button) << reader.dump();
  ASSERT_TRUE(ScreenReader::act(*start_button));
  ASSERT_TRUE(reader.wait_for("push button", "Stop recording")) << reader.dump();
  ASSERT_TRUE(test::eventually([&] { return output_folders::some_recording_has_session(dir() / "Videos"); }, 90s))
      << test::read_text(dir() / "stderr.txt");
  auto announced = [&](const std::string& words) {
    return reader.heard([&](const Heard& h) { return h.type == "object:announcement" && h.text == words; });
  };
  // A button or a toggle (Pause, its name following its state).
  auto control = [&](const std::string& name) -> std::optional<Seen> {
    std::optional<Seen> found;
    test::eventually([&] {
      for (const Seen& s : reader.walk())
        if ((s.role == "push button" || s.role == "toggle button") && s.name == name && s.showing) found = s;
      return found.has_value();
    }, 60s);
    return found;
  };
  struct Step {
    const char* press;  // the control's name, or the shortcut's keys
    bool by_key;
    const char* then;   // the control that shows after it
    const char* heard;  // what is announced, or nothing
  } steps[] = {
      {"Pause", false, "Resume", "Recording paused"},
      {"Resume", false, "Pause", "Recording resumed"},
      {"ctrl+alt+shift+p", true, "Resume", "Recording paused"},
      {"ctrl+alt+shift+p", true, "Pause", "Recording resumed"},
      {"Discard recording", false, "Keep", nullptr},
      {"Keep", false, "Discard recording", nullptr},
      {"Restart this take", false, "Stop recording", "Recording started"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.press);
    reader.forget_heard();
    if (st.by_key) {
      ASSERT_TRUE(x_->run({"xdotool", "key", st.press}));
    } else {
      const auto button = control(st.press);
      ASSERT_TRUE(button) << reader.dump();
      ASSERT_TRUE(ScreenReader::act(*button));
    }
    EXPECT_TRUE(control(st.then)) << reader.dump();
    if (st.heard) {
      EXPECT_TRUE(announced(st.heard)) << test::read_text(dir() / "stderr.txt");
    }
  }
  // The take restarted records again before it is stopped.
  ASSERT_TRUE(test::eventually([&] { return output_folders::some_recording_has_session(dir() / "Videos"); }, 90s));
  reader.forget_heard();
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  EXPECT_TRUE(announced("Recording stopped"));
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, TheMainMenuIsReadAsAMenuAndAnItemIsChosenThroughItsAction) {
  const pid_t app = start({});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(reader.wait_for("push button", "Blank project")) << reader.dump();
  // F10 opens the main menu, as a person opens it from the keyboard, once
  // the window has the keyboard.
  ASSERT_TRUE(give_keyboard_to("^Projects$"));
  // A key given right after the window took the keyboard can be lost on
  // the tests' X server: pressed again only while no menu window shows.
  bool shown = false;
  for (int i = 0; i < 6 && !shown; ++i) {
    ASSERT_TRUE(x_->run({"xdotool", "key", "F10"}));
    shown = test::eventually([&] { return named("^Palvoro menu$") > 0; }, 10s);
  }
  ASSERT_TRUE(shown) << windows(true);
  const auto file = reader.wait_for("menu", "File");
  ASSERT_TRUE(file) << reader.dump();
  keep(reader, "screen-reader-main-menu");
  EXPECT_EQ(unnamed(reader.walk()), "") << reader.dump();
  ASSERT_TRUE(ScreenReader::act(*file));
  // Its submenu, named by the row that opened it, holds the item.
  const auto blank = reader.wait_for("menu item", "New Blank Project", 30s);
  ASSERT_TRUE(blank) << reader.dump();
  EXPECT_TRUE(blank->enabled);
  // The projects screen offers Import video with a button of its own, and
  // the menu offers it too.
  const auto import_video = reader.wait_for("menu item", "Import Video\u2026");
  ASSERT_TRUE(import_video) << reader.dump();
  EXPECT_TRUE(import_video->enabled);
  // Its shortcut is the key binding of its action, as a reader says it.
  if (AtspiAction* a = atspi_accessible_get_action_iface(blank->object)) {
    gchar* keys = atspi_action_get_key_binding(a, 0, nullptr);
    EXPECT_STREQ(keys, ";;<Control><Shift>n");
    g_free(keys);
    g_object_unref(a);
  } else {
    ADD_FAILURE() << "no action";
  }
  ASSERT_TRUE(ScreenReader::act(*blank));
  EXPECT_TRUE(reader.wait_for("push button", "Export"))
      << reader.dump() << windows(true) << test::read_text(dir() / "stderr.txt");
  // The menu closed with the choice.
  EXPECT_FALSE(reader.wait_for("menu", "File", 1s)) << reader.dump();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, ACropBoxIsASpinButtonWhoseValueIsSetInRange) {
  const pid_t app = start_on_project(dir() / "access.txt");
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  const auto crop = reader.wait_for("push button", "Crop");
  ASSERT_TRUE(crop) << reader.dump();
  ASSERT_TRUE(ScreenReader::act(*crop));
  const auto width = reader.wait_for("spin button", "W", 30s);
  ASSERT_TRUE(width) << reader.dump();
  keep(reader, "screen-reader-crop");
  AtspiValue* value = atspi_accessible_get_value_iface(width->object);
  ASSERT_TRUE(value);
  // The recording is 320 pixels wide and shown whole.
  EXPECT_EQ(atspi_value_get_maximum_value(value, nullptr), 320);
  EXPECT_EQ(atspi_value_get_current_value(value, nullptr), 320);
  EXPECT_GT(atspi_value_get_minimum_value(value, nullptr), 0);
  auto current_becomes = [&](double wanted) {
    return test::eventually([&] { return atspi_value_get_current_value(value, nullptr) == wanted; }, 20s);
  };
  // Set as a person types it, and kept within the recording.
  EXPECT_TRUE(atspi_value_set_current_value(value, 200, nullptr));
  EXPECT_TRUE(current_becomes(200)) << atspi_value_get_current_value(value, nullptr);
  EXPECT_TRUE(atspi_value_set_current_value(value, 5000, nullptr));
  EXPECT_TRUE(current_becomes(320)) << atspi_value_get_current_value(value, nullptr);
  g_object_unref(value);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(ScreenReaderProgram, WordsWrittenIntoACalloutAreOneEditThatOneUndoTakesBack) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  ASSERT_TRUE(test::write_scene_recording(project / "recording", 320, 180, 30, 30));
  Project p = Project::create(project / "recording", 1000, {});
  Callout c;
  c.id = 1;
  c.source_start_ms = 0;
  c.source_end_ms = 800;
  c.point = {160, 90};
  c.text = "Click here";
  p.callouts.push_back(c);
  ASSERT_TRUE(Project::save(p, project));
  const pid_t app = start({project.string()});
  ScreenReader reader;
  ASSERT_TRUE(reader.find("Palvoro", app)) << test::read_text(dir() / "stderr.txt");
  // The block says what it is and where.
  const auto block = reader.wait_for("push button", "Callout Click here from 0:00.0 to 0:00.8", 30s);
  ASSERT_TRUE(block) << reader.dump();
  ASSERT_TRUE(ScreenReader::act(*block));
  // Its words in the sidebar.
  auto field_text = [](const Seen& s) {
    AtspiText* t = atspi_accessible_get_text_iface(s.object);
    if (!t) return std::string();
    gchar* words = atspi_text_get_text(t, 0, -1, nullptr);
    std::string out = words ? words : "";
    g_free(words);
    g_object_unref(t);
    return out;
  };
  auto find_field = [&](const std::string& words) -> std::optional<Seen> {
    for (const Seen& s : reader.walk())
      if (s.role == "text" && s.showing && field_text(s) == words) return s;
    return std::nullopt;
  };
  std::optional<Seen> field;
  ASSERT_TRUE(test::eventually([&] { return (field = find_field("Click here")).has_value(); }, 20s)) << reader.dump();
  keep(reader, "screen-reader-callout");
  // The stage's card of the callout and the timeline's clip have records of their own.
  EXPECT_TRUE(reader.wait_for("push button", "Callout Click here on the video", 20s)) << reader.dump();
  EXPECT_TRUE(reader.wait_for("list item", "Clip 1, Part 1 from 0:00.0 to 0:01.0", 20s)) << reader.dump();
  // Where its characters lie: each a part of the field, one after another,
  // and a point on a character gives that character. Read again while the
  // sidebar may still be settling (each answer comes from the newest frame).
  {
    AtspiText* text = atspi_accessible_get_text_iface(field->object);
    AtspiComponent* box = atspi_accessible_get_component_iface(field->object);
    ASSERT_TRUE(text && box);
    std::string wrong;
    const bool placed = test::eventually([&] {
      AtspiRect* whole = atspi_component_get_extents(box, ATSPI_COORD_TYPE_SCREEN, nullptr);
      AtspiRect* c = atspi_text_get_character_extents(text, 0, ATSPI_COORD_TYPE_SCREEN, nullptr);
      AtspiRect* e = atspi_text_get_character_extents(text, 9, ATSPI_COORD_TYPE_SCREEN, nullptr);
      wrong.clear();
      if (!whole || !c || !e) wrong = "no extents";
      else {
        if (!(c->width > 0 && c->width < whole->width / 2)) wrong += "first character's width; ";
        if (!(c->x >= whole->x && e->x > c->x && e->x + e->width <= whole->x + whole->width)) wrong += "across; ";
        if (!(c->y >= whole->y && c->y + c->height <= whole->y + whole->height + 1)) wrong += "down; ";
        const int at = atspi_text_get_offset_at_point(text, e->x + e->width / 2, e->y + e->height / 2,
                                                      ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (at != 9) wrong += "the point on the last character gives " + std::to_string(at);
      }
      g_free(whole);
      g_free(c);
      g_free(e);
      return wrong.empty();
    }, 20s);
    EXPECT_TRUE(placed) << wrong;
    g_object_unref(box);
    g_object_unref(text);
  }
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(field->object);
  ASSERT_TRUE(editable);
  EXPECT_TRUE(atspi_editable_text_insert_text(editable, 10, " to publish", 11, nullptr));
  g_object_unref(editable);
  EXPECT_TRUE(test::eventually([&] { return (field = find_field("Click here to publish")).has_value(); }, 20s))
      << reader.dump();
  // The caret stands after the words written, as after typing them.
  if (field) {
    AtspiText* text = atspi_accessible_get_text_iface(field->object);
    ASSERT_TRUE(text);
    EXPECT_TRUE(test::eventually([&] { return atspi_text_get_caret_offset(text, nullptr) == 21; }, 10s));
    g_object_unref(text);
  }
  EXPECT_TRUE(reader.wait_for("push button", "Callout Click here to publish from 0:00.0 to 0:00.8")) << reader.dump();
  // One undo, from the keyboard, as after typing.
  const std::string window = first_window();
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "Escape"}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+z"}));
  EXPECT_TRUE(reader.wait_for("push button", "Callout Click here from 0:00.0 to 0:00.8")) << reader.dump();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app
