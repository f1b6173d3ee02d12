// Our windows on an accessibility bus of the test's own, read through
// libatspi as a screen reader reads them: who counts as a reader, what a
// window that takes the keyboard tells, how an announcement is heard and
// what a change of children carries.

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/src/accessibility/publisher.h"
#include "platform/testing/accessibility_bus.h"

namespace palvoro::platform {
namespace {

namespace A = accessibility;
using namespace std::chrono_literals;

// One event as libatspi handed it over.
struct Heard {
  std::string type;
  std::string source;       // its source's name
  std::string source_role;  // and role
  int detail1 = 0;
  std::string child;        // the name of the object it carries, if any
  std::string words;        // the words it carries (a new name), if any
};

std::string take(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

class AtspiPublisher : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = bus_.start()) GTEST_SKIP() << *why;
    atspi_init();
  }
  void TearDown() override {
    if (listener_) {
      for (const auto& e : registered_) atspi_event_listener_deregister(listener_, e.c_str(), nullptr);
      g_object_unref(listener_);
    }
    publisher_.reset();
  }

  void join() {
    A::PublisherOptions o;
    o.application = "Palvoro publisher test";
    o.on_request = [this](A::Request rq) {
      std::lock_guard lock(requests_mutex_);
      requests_.push_back(std::move(rq));
    };
    publisher_ = A::join_accessibility_bus(std::move(o));
    ASSERT_NE(publisher_, nullptr);
  }

  // A window named `title` holding one button per name.
  static std::shared_ptr<const A::Tree> tree(bool active, const std::vector<std::string>& buttons,
                                             const std::string& title = "Projects") {
    auto t = std::make_shared<A::Tree>();
    A::Window w;
    w.title = title;
    w.active = active;
    A::Object frame;
    frame.id = (std::uint64_t(1) << 32);
    frame.role = A::ObjectRole::Frame;
    frame.name = title;
    frame.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible;
    frame.extents = {10, 20, 400, 300};
    w.objects.push_back(frame);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      A::Object b;
      b.id = (std::uint64_t(1) << 32) | (100 + i);
      b.parent = 0;
      b.role = A::ObjectRole::PushButton;
      b.name = buttons[i];
      b.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible | A::kFocusable;
      b.extents = {20, 30 + std::int32_t(i) * 40, 100, 30};
      b.actions = {"press"};
      w.objects.push_back(b);
    }
    t->windows.push_back(std::move(w));
    return t;
  }
  void publish(std::shared_ptr<const A::Tree> t) {
    publisher_->publish_later([t] { return t; });
  }

  void listen(std::vector<std::string> events) {
    listener_ = atspi_event_listener_new(&AtspiPublisher::on_event, this, nullptr);
    for (auto& e : events) {
      ASSERT_TRUE(atspi_event_listener_register(listener_, e.c_str(), nullptr)) << e;
      registered_.push_back(e);
    }
  }
  static void on_event(AtspiEvent* e, void* data) {
    auto* self = static_cast<AtspiPublisher*>(data);
    Heard h;
    h.type = e->type ? e->type : "";
    h.detail1 = e->detail1;
    if (e->source) {
      h.source = take(atspi_accessible_get_name(e->source, nullptr));
      h.source_role = take(atspi_accessible_get_role_name(e->source, nullptr));
    }
    if (G_VALUE_HOLDS_OBJECT(&e->any_data))
      if (auto* child = ATSPI_ACCESSIBLE(g_value_get_object(&e->any_data)))
        h.child = take(atspi_accessible_get_name(child, nullptr));
    if (G_VALUE_HOLDS_STRING(&e->any_data)) h.words = g_value_get_string(&e->any_data) ? g_value_get_string(&e->any_data) : "";
    self->heard_.push_back(std::move(h));
    g_boxed_free(ATSPI_TYPE_EVENT, e);
  }

  // Pumps libatspi until `done` holds, at most `limit`.
  bool until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  // The index of the first event heard of `type` from `source`, -1 for none.
  int index_of(const std::string& type, const std::string& source, int detail1 = -1) const {
    for (std::size_t i = 0; i < heard_.size(); ++i)
      if (heard_[i].type == type && heard_[i].source == source && (detail1 < 0 || heard_[i].detail1 == detail1))
        return int(i);
    return -1;
  }
  std::string heard_list() const {
    std::string out;
    for (const Heard& h : heard_)
      out += h.type + " " + h.source_role + " \"" + h.source + "\" " + std::to_string(h.detail1) + " " + h.child + "\n";
    return out;
  }

  // Our application as the desktop lists it, read afresh each time.
  AtspiAccessible* application() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const gint n = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < n && !found; ++i) {
      AtspiAccessible* a = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!a) continue;
      if (pid_t(atspi_accessible_get_process_id(a, nullptr)) == ::getpid() &&
          take(atspi_accessible_get_name(a, nullptr)) == "Palvoro publisher test") {
        found = a;
        atspi_accessible_set_cache_mask(found, ATSPI_CACHE_NONE);
      } else {
        g_object_unref(a);
      }
    }
    g_object_unref(desktop);
    return found;
  }

  testing::AccessibilityBus bus_;
  std::unique_ptr<A::Publisher> publisher_;
  AtspiEventListener* listener_ = nullptr;
  std::vector<std::string> registered_;
  std::vector<Heard> heard_;
  std::mutex requests_mutex_;
  std::vector<A::Request> requests_;
};

// A key reaches readers as desktop toolkits hand it over: a visible
// character by itself, a blank by its name (readers choose an item on
// "space", not on " "), any other key by its name.
TEST(AssistiveKeys, AKeyIsToldByItsCharacterOrItsNameAsToolkitsTellIt) {
  struct Case {
    std::uint32_t keysym;
    const char* text;
    bool is_text;
  } const cases[] = {
      {0x61, "a", true},           {0x41, "A", true},          {0xe9, "\u00e9", true},
      {0x20, "space", true},       {0xa0, "nobreakspace", true}, {0xff09, "Tab", false},
      {0xff8d, "KP_Enter", false}, {0xffe1, "Shift_L", false},  {0xff1b, "Escape", false},
  };
  for (const Case& c : cases) {
    const A::KeyEvent k = A::key_event(true, c.keysym, 65, 0);
    EXPECT_EQ(k.text, c.text) << std::hex << c.keysym;
    EXPECT_EQ(k.is_text, c.is_text) << std::hex << c.keysym;
    EXPECT_NE(k.time_ms, 0u);
  }
}

TEST_F(AtspiPublisher, OnlyAnotherProcessListeningCountsAsAReader) {
  ASSERT_NO_FATAL_FAILURE(join());
  EXPECT_FALSE(publisher_->listening());
  // A focus watcher of our own process, registered as a reader would be,
  // stays registered throughout.
  listen({"focus:", "object:state-changed:focused"});
  {
    testing::EventRegistration reader({"object:", "focus:"});
    ASSERT_TRUE(reader.ok());
    EXPECT_TRUE(until([&] { return publisher_->listening(); })) << "another process's registration did not count";
  }
  // The other went away, and with it the reason to publish: our own
  // watcher is none.
  EXPECT_TRUE(until([&] { return !publisher_->listening(); })) << "our own registration, or a reader that left, counts";
}

TEST_F(AtspiPublisher, AWindowThatTakesTheKeyboardIsActiveAndSaysSoBeforeItsActivation) {
  ASSERT_NO_FATAL_FAILURE(join());
  testing::EventRegistration reader({"object:", "window:", "focus:"});
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(until([&] { return publisher_->listening(); }));
  listen({"object:state-changed:active", "window:activate", "window:deactivate"});
  publish(tree(false, {"Blank project"}));
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr);
  ASSERT_NE(frame, nullptr);
  auto active = [&] {
    AtspiStateSet* s = atspi_accessible_get_state_set(frame);
    const bool on = s && atspi_state_set_contains(s, ATSPI_STATE_ACTIVE);
    if (s) g_object_unref(s);
    return on;
  };
  EXPECT_FALSE(active());

  publish(tree(true, {"Blank project"}));
  ASSERT_TRUE(until([&] { return index_of("window:activate", "Projects") >= 0; })) << heard_list();
  const int state = index_of("object:state-changed:active", "Projects", 1);
  ASSERT_GE(state, 0) << heard_list();
  EXPECT_LT(state, index_of("window:activate", "Projects")) << heard_list();
  EXPECT_TRUE(active());

  heard_.clear();
  publish(tree(false, {"Blank project"}));
  ASSERT_TRUE(until([&] { return index_of("window:deactivate", "Projects") >= 0; })) << heard_list();
  EXPECT_GE(index_of("object:state-changed:active", "Projects", 0), 0) << heard_list();
  EXPECT_FALSE(active());
  g_object_unref(frame);
  g_object_unref(app);
}

TEST_F(AtspiPublisher, AnAnnouncementShowsAsANotificationInTheActiveWindowAndGoesOutAsAnAnnouncementToo) {
  ASSERT_NO_FATAL_FAILURE(join());
  testing::EventRegistration reader({"object:", "window:", "focus:"});
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(until([&] { return publisher_->listening(); }));
  listen({"object:state-changed:showing", "object:children-changed", "object:announcement"});
  publish(tree(true, {"Blank project"}));
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  g_object_unref(app);

  publisher_->announce("Recording started");
  ASSERT_TRUE(until([&] { return index_of("object:state-changed:showing", "Recording started", 1) >= 0; }))
      << heard_list();
  const Heard& shown = heard_[std::size_t(index_of("object:state-changed:showing", "Recording started", 1))];
  EXPECT_EQ(shown.source_role, "notification");
  // It came into the window a person is in, and newer readers hear it as an announcement.
  EXPECT_GE(index_of("object:children-changed:add", "Projects"), 0) << heard_list();
  EXPECT_EQ(heard_[std::size_t(index_of("object:children-changed:add", "Projects"))].child, "Recording started");
  EXPECT_TRUE(until([&] { return index_of("object:announcement", "Palvoro publisher test") >= 0; })) << heard_list();

  // The next one shows anew, after the last one hid.
  publisher_->announce("Recording stopped");
  ASSERT_TRUE(until([&] { return index_of("object:state-changed:showing", "Recording stopped", 1) >= 0; }))
      << heard_list();
  EXPECT_GE(index_of("object:state-changed:showing", "Recording started", 0), 0) << heard_list();
}

TEST_F(AtspiPublisher, AChangeOfChildrenCarriesTheChildAndTheCacheAnswers) {
  ASSERT_NO_FATAL_FAILURE(join());
  testing::EventRegistration reader({"object:", "window:", "focus:"});
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(until([&] { return publisher_->listening(); }));
  listen({"object:children-changed"});
  publish(tree(true, {"Blank project"}));
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  publish(tree(true, {"Blank project", "Open…"}));
  ASSERT_TRUE(until([&] { return index_of("object:children-changed:add", "Projects") >= 0; })) << heard_list();
  EXPECT_EQ(heard_[std::size_t(index_of("object:children-changed:add", "Projects"))].child, "Open…");
  publish(tree(true, {"Blank project"}));
  ASSERT_TRUE(until([&] { return index_of("object:children-changed:remove", "Projects") >= 0; })) << heard_list();

  // Every client asks an application for the objects to keep: an answer,
  // not an error.
  const std::string bus_name = ATSPI_OBJECT(app)->app ? ATSPI_OBJECT(app)->app->bus_name : "";
  ASSERT_NE(bus_name, "");
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      bus_.address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  GError* err = nullptr;
  GVariant* items = g_dbus_connection_call_sync(c, bus_name.c_str(), "/org/a11y/atspi/cache", "org.a11y.atspi.Cache",
                                                "GetItems", nullptr, G_VARIANT_TYPE("(a((so)(so)(so)iiassusau))"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  EXPECT_NE(items, nullptr) << (err ? err->message : "");
  if (items) g_variant_unref(items);
  g_clear_error(&err);
  g_object_unref(c);
  g_object_unref(app);
}

// A reader that asked after an object while it was away was answered that
// it is gone, and keeps that answer (no role, no parent): as the object
// comes back it is told again what it is and where it sits.
TEST_F(AtspiPublisher, AnObjectAskedAfterWhileAwayIsToldAgainWhatItIsAsItComesBack) {
  ASSERT_NO_FATAL_FAILURE(join());
  testing::EventRegistration reader({"object:", "window:", "focus:"});
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(until([&] { return publisher_->listening(); }));
  listen({"object:property-change", "object:state-changed:defunct"});
  publish(tree(true, {"Blank project"}));
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  const std::string bus_name = ATSPI_OBJECT(app)->app ? ATSPI_OBJECT(app)->app->bus_name : "";
  ASSERT_NE(bus_name, "");
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      bus_.address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  // The second button, not there yet.
  const std::string path = "/org/a11y/atspi/accessible/" + std::to_string((std::uint64_t(1) << 32) | 101);
  GError* err = nullptr;
  GVariant* role = g_dbus_connection_call_sync(c, bus_name.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetRole",
                                               nullptr, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  ASSERT_NE(role, nullptr) << (err ? err->message : "");
  guint32 number = 99;
  g_variant_get(role, "(u)", &number);
  g_variant_unref(role);
  EXPECT_EQ(number, 0u) << "an object not there answers as gone";
  g_object_unref(c);
  publish(tree(true, {"Blank project", "Open\u2026"}));
  ASSERT_TRUE(until([&] { return index_of("object:property-change:accessible-role", "Open\u2026") >= 0; })) << heard_list();
  EXPECT_GE(index_of("object:property-change:accessible-parent", "Open\u2026"), 0) << heard_list();
  EXPECT_GE(index_of("object:state-changed:defunct", "Open\u2026", 0), 0) << heard_list();
  // The first button, never asked after while away, is told nothing of the kind.
  EXPECT_LT(index_of("object:property-change:accessible-role", "Blank project"), 0) << heard_list();
  g_object_unref(app);
}

// A number box's published range can be a frame old (a crop's X right
// after its width changed): a value set through the bus reaches the window
// as asked, for the window to keep in the range in force then.
TEST_F(AtspiPublisher, AValueSetIsHandedOnAsAskedForTheWindowToKeepInRange) {
  ASSERT_NO_FATAL_FAILURE(join());
  auto t = std::make_shared<A::Tree>(*tree(true, {}));
  A::Object box;
  box.id = (std::uint64_t(1) << 32) | 7;
  box.parent = 0;
  box.role = A::ObjectRole::SpinButton;
  box.name = "X";
  box.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible | A::kFocusable;
  box.extents = {20, 30, 60, 24};
  box.value = A::ValueRange{0, 0, 1, 0, "", true};
  t->windows[0].objects.push_back(box);
  publish(t);
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr);
  ASSERT_NE(frame, nullptr);
  AtspiAccessible* x = atspi_accessible_get_child_at_index(frame, 0, nullptr);
  ASSERT_NE(x, nullptr);
  AtspiValue* value = atspi_accessible_get_value_iface(x);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(atspi_value_set_current_value(value, 50, nullptr));
  ASSERT_TRUE(until([&] {
    std::lock_guard lock(requests_mutex_);
    return !requests_.empty();
  }));
  {
    std::lock_guard lock(requests_mutex_);
    EXPECT_EQ(requests_.front().kind, A::Request::Kind::SetValue);
    EXPECT_EQ(requests_.front().number, 50);
  }
  g_object_unref(value);
  g_object_unref(x);
  g_object_unref(frame);
  g_object_unref(app);
}


// A playing take: the time's words change with every tree, and so does the
// playhead's value while it has the focus. The focus's changes are all
// told; the time's, which a reader does not say, are told once a while,
// the last words once they stand, so that a reader asks after a few of
// them rather than every one.
TEST_F(AtspiPublisher, WordsChangingAwayFromTheFocusAreToldOnceAWhileAndTheirLastStateAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(join());
  testing::EventRegistration reader({"object:", "window:", "focus:"});
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(until([&] { return publisher_->listening(); }));
  listen({"object:property-change:accessible-name", "object:property-change:accessible-value"});
  const std::uint64_t time_id = (std::uint64_t(1) << 32) | 30, playhead_id = time_id + 1;
  auto playing = [&](int step) {
    auto t = std::make_shared<A::Tree>(*tree(true, {}, "Editor"));
    A::Object time;
    time.id = time_id;
    time.parent = 0;
    time.role = A::ObjectRole::Label;
    time.name = "0:" + std::to_string(10 + step);
    time.states = A::kEnabled | A::kShowing | A::kVisible;
    time.text.emplace();
    time.text->text = time.name;
    t->windows[0].objects.push_back(time);
    A::Object playhead;
    playhead.id = playhead_id;
    playhead.parent = 0;
    playhead.role = A::ObjectRole::Slider;
    playhead.name = "Playhead";
    playhead.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible | A::kFocusable | A::kFocused;
    playhead.value = A::ValueRange{0, 100, 1, double(step), "", true};
    t->windows[0].objects.push_back(playhead);
    return t;
  };
  publish(playing(0));
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr);
  ASSERT_NE(frame, nullptr);
  AtspiAccessible* time = atspi_accessible_get_child_at_index(frame, 0, nullptr);
  ASSERT_NE(time, nullptr);
  // Each tree is published once the one before answers.
  constexpr int kSteps = 15;
  for (int step = 1; step <= kSteps; ++step) {
    publish(playing(step));
    const std::string words = "0:" + std::to_string(10 + step);
    ASSERT_TRUE(until([&] { return take(atspi_accessible_get_name(time, nullptr)) == words; })) << step;
  }
  auto told = [&](const char* type) {
    std::vector<Heard> out;
    for (const Heard& h : heard_)
      if (h.type == type) out.push_back(h);
    return out;
  };
  const std::string last = "0:" + std::to_string(10 + kSteps);
  ASSERT_TRUE(until([&] {
    const auto names = told("object:property-change:accessible-name");
    return !names.empty() && names.back().words == last;
  })) << heard_list();
  ASSERT_TRUE(until([&] { return told("object:property-change:accessible-value").size() >= std::size_t(kSteps); }))
      << heard_list();
  const auto names = told("object:property-change:accessible-name");
  EXPECT_EQ(names.front().words, "0:11") << "the first change after a quiet while is told at once";
  EXPECT_LT(names.size(), std::size_t(kSteps)) << heard_list();
  const auto values = told("object:property-change:accessible-value");
  EXPECT_EQ(values.size(), std::size_t(kSteps)) << heard_list();
  for (AtspiAccessible* a : {time, frame, app}) g_object_unref(a);
}

// A reader's view of a row of choices: each radio button labelled by the
// row's label and a member of its group, the label naming them back; a
// menu item's action tells the keys that press it.
TEST_F(AtspiPublisher, RelationsAndKeyBindingsReachTheReader) {
  ASSERT_NO_FATAL_FAILURE(join());
  auto t = std::make_shared<A::Tree>(*tree(true, {"Undo"}));
  auto& objects = t->windows[0].objects;
  const std::uint64_t label_id = (std::uint64_t(1) << 32) | 20, mp4_id = label_id + 1, gif_id = label_id + 2;
  objects[1].key_binding = ";;<Control>z";
  A::Object label;
  label.id = label_id;
  label.parent = 0;
  label.role = A::ObjectRole::Label;
  label.name = "Format";
  label.states = A::kEnabled | A::kShowing | A::kVisible;
  label.label_for = {mp4_id, gif_id};
  objects.push_back(label);
  for (const auto& [id, name] : {std::pair{mp4_id, "MP4 video"}, std::pair{gif_id, "GIF"}}) {
    A::Object radio;
    radio.id = id;
    radio.parent = 0;
    radio.role = A::ObjectRole::RadioButton;
    radio.name = name;
    radio.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible | A::kFocusable | A::kCheckable;
    radio.actions = {"press"};
    radio.labelled_by = {label_id};
    radio.member_of = {mp4_id, gif_id};
    objects.push_back(radio);
  }
  publish(t);
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(until([&] { return (app = application()) != nullptr && atspi_accessible_get_child_count(app, nullptr) == 1; }));
  AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr);
  ASSERT_NE(frame, nullptr);
  auto child = [&](int i) { return atspi_accessible_get_child_at_index(frame, i, nullptr); };
  // Each relation as "type: target, target".
  auto relations = [](AtspiAccessible* a) {
    std::vector<std::string> out;
    GArray* set = atspi_accessible_get_relation_set(a, nullptr);
    for (guint i = 0; set && i < set->len; ++i) {
      AtspiRelation* r = g_array_index(set, AtspiRelation*, i);
      std::string line = std::to_string(int(atspi_relation_get_relation_type(r))) + ":";
      for (gint k = 0; k < atspi_relation_get_n_targets(r); ++k) {
        AtspiAccessible* target = atspi_relation_get_target(r, k);
        line += " " + take(atspi_accessible_get_name(target, nullptr));
        g_object_unref(target);
      }
      out.push_back(line);
      g_object_unref(r);
    }
    if (set) g_array_free(set, TRUE);
    return out;
  };
  AtspiAccessible* undo = child(0);
  AtspiAccessible* format = child(1);
  AtspiAccessible* mp4 = child(2);
  ASSERT_TRUE(undo && format && mp4);
  EXPECT_EQ(relations(mp4), (std::vector<std::string>{std::to_string(int(ATSPI_RELATION_LABELLED_BY)) + ": Format",
                                                      std::to_string(int(ATSPI_RELATION_MEMBER_OF)) + ": MP4 video GIF"}));
  EXPECT_EQ(relations(format),
            (std::vector<std::string>{std::to_string(int(ATSPI_RELATION_LABEL_FOR)) + ": MP4 video GIF"}));
  EXPECT_TRUE(relations(undo).empty());
  AtspiAction* press = atspi_accessible_get_action_iface(undo);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(take(atspi_action_get_key_binding(press, 0, nullptr)), ";;<Control>z");
  g_object_unref(press);
  for (AtspiAccessible* a : {undo, format, mp4, frame, app}) g_object_unref(a);
}

// A reader that goes on calling on our objects while the program leaves the
// bus (as Orca does while a window closes at the program's end): the
// publisher lets go of its connection without a call arriving in between
// being answered on a connection half taken down.
TEST_F(AtspiPublisher, LeavingTheBusWhileAReaderCallsOnOurObjectsEndsCleanly) {
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(join());
    publish(tree(true, {"Record"}));
    AtspiAccessible* app = nullptr;
    ASSERT_TRUE(until([&] { return (app = application()) != nullptr; }));
    const std::string name = ATSPI_OBJECT(app)->app->bus_name;
    const std::string path = ATSPI_OBJECT(app)->path;
    g_object_unref(app);

    GError* err = nullptr;
    GDBusConnection* reader = g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    ASSERT_NE(reader, nullptr) << (err ? err->message : "");
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread calls([&] {
      while (!stop.load()) {
        GDBusMessage* m = g_dbus_message_new_method_call(name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get");
        g_dbus_message_set_body(m, g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"));
        (void)g_dbus_connection_send_message(reader, m, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(m);
        sent.fetch_add(1);
      }
    });
    // Calls are arriving when the publisher goes.
    const int before = sent.load();
    ASSERT_TRUE(until([&] { return sent.load() > before + 200; }));
    publisher_.reset();
    stop = true;
    calls.join();
    g_dbus_connection_close_sync(reader, nullptr, nullptr);
    g_object_unref(reader);
  }
}

}  // namespace
}  // namespace palvoro::platform
