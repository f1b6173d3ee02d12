// The desktop's accessibility tree on the session's accessibility bus
// (AT-SPI through libatspi).
//
// libatspi keeps process-wide state and is not safe to use from several
// threads, so one owned thread, "a11y-bus", makes every call; the callers
// hand it work and wait for the answer no longer than a bound, so an
// application that stops answering costs them a bounded wait and never
// more. Every call on the bus carries the same timeout. The focus is
// followed from the bus's focus events on that thread and kept in an atomic,
// so the question "is a password field focused?" asked for each key never
// waits for anything.

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/src/linux/x11_windows.h"

namespace palvoro::platform::accessibility {
namespace {

using Clock = std::chrono::steady_clock;

// The bound of one call on the bus (the library's own default is 800 ms).
constexpr int kCallTimeoutMs = 800;
// How long a caller waits for the bus thread to do one piece of work; a few
// calls fit in it.
constexpr auto kRequestLimit = std::chrono::milliseconds(2500);
// The first use waits this long for the bus and the focus it finds.
constexpr auto kStartLimit = std::chrono::seconds(4);
// Counts read from other processes are bounded before they are walked.
constexpr int kMaxApplications = 256;
constexpr int kMaxWindows = 64;
constexpr int kMaxChildren = 100;
constexpr int kMaxDepthAtPoint = 32;

enum class Focus : int { Unknown, Plain, Password };

void unref(gpointer object) {
  if (object) g_object_unref(object);
}

std::string take_text(gchar* text) {
  if (!text) return {};
  std::string out(text);
  g_free(text);
  return out;
}

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

// libatspi drops (disposes) an application when an event tells it that the
// application left the desktop, though it may go on running and come back
// (a dialog's process does so for each new dialog), and it keeps the dropped
// application under its bus name: every later event from it looks in the
// freed tables (a GLib critical each) and every call on it fails, so its
// focus is never read again. An application dropped while its connection is
// still on the bus gets fresh tables and the shared connection back; one
// whose connection ended stays dropped. Bus thread only.
class ApplicationKeeper {
 public:
  // Keeps the application that `element` belongs to (mending it first if
  // it was dropped before it was kept).
  void keep(AtspiAccessible* element) {
    if (!element) return;
    AtspiApplication* app = ATSPI_OBJECT(element)->app;
    // The registry (the desktop's own, named by its well-known name) is
    // never dropped this way.
    if (!app || !app->bus_name || app->bus_name[0] != ':') return;
    if (!app->hash && !mend(app)) return;
    if (kept_.insert(app).second) g_object_weak_ref(G_OBJECT(app), &ApplicationKeeper::dropped, this);
  }

 private:
  static bool mend(AtspiApplication* app) {
    if (app->hash || app->bus || !app->bus_name) return false;
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus || !dbus_bus_name_has_owner(bus, app->bus_name, nullptr)) return false;
    app->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
    app->bus = dbus_connection_ref(bus);
    return true;
  }

  static void dropped(gpointer data, GObject* object) {
    auto* self = static_cast<ApplicationKeeper*>(data);
    auto* app = reinterpret_cast<AtspiApplication*>(object);
    self->kept_.erase(app);
    // Dropped on its last reference, it is going for good.
    if (object->ref_count < 2 || !mend(app)) return;
    self->kept_.insert(app);
    g_object_weak_ref(object, &ApplicationKeeper::dropped, self);
  }

  std::set<AtspiApplication*> kept_;
};

ApplicationKeeper& keeper() {
  static ApplicationKeeper kept;
  return kept;
}

// A collection query for the elements with the focused state.
AtspiMatchRule* new_focused_rule() {
  AtspiStateSet* focused_state = atspi_state_set_new(nullptr);
  atspi_state_set_add(focused_state, ATSPI_STATE_FOCUSED);
  AtspiMatchRule* rule = atspi_match_rule_new(focused_state, ATSPI_Collection_MATCH_ALL, nullptr,
                                              ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                              nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
  unref(focused_state);
  return rule;
}

// The element with the focused state in one window (a reference the caller
// releases), or null; defined with the other reads below.
AtspiAccessible* focused_in_window(AtspiAccessible* window, AtspiMatchRule* focused_rule, Clock::time_point deadline);

// --- the thread that owns the library ------------------------------------

class Bus {
 public:
  Bus() {
    auto thread = Thread::spawn("a11y-bus", [this] { run(); });
    if (!thread) {
      log::line("accessibility", thread.error().to_string());
      finish_start(false);
      return;
    }
    thread_ = std::move(*thread);
    std::unique_lock lock(mutex_);
    started_cv_.wait_for(lock, kStartLimit, [&] { return start_done_; });
  }

  ~Bus() {
    post([this] { stop_ = true; });
    thread_.join();
  }

  bool answers() const { return alive_.load(); }
  // The element the focus events last named; bus thread only.
  AtspiAccessible* focused_object() const { return focused_; }
  // The focused element of `pid`'s active window, read from the window
  // itself, which then stands for the focus until the next focus event;
  // bus thread only. An application whose focus stayed put while its
  // window came in front, or settled before the bus was first read, sends
  // no event that would name it.
  FocusProbe read_focus_of(std::uint32_t pid);
  Focus focus() const { return static_cast<Focus>(focus_.load()); }

  // Runs `job` on the bus thread; false when that thread no longer runs.
  bool post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!context_ || ended_) return false;
    // Always queued, never run in place, even when the bus thread posts.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
    return true;
  }

  // Runs `job` on the bus thread and waits for its answer, at most until
  // the request's limit; nothing when the answer did not come in time. An
  // answer that comes after the caller gave up is handed to `discard` on
  // the bus thread (to release what it holds).
  template <class T>
  std::optional<T> ask(std::function<T()> job, std::function<void(T&)> discard = {}) {
    if (!alive_.load()) return std::nullopt;
    struct Slot {
      std::mutex mutex;
      Condition cv{"an accessibility bus call"};
      std::optional<T> value;
      bool abandoned = false;
    };
    auto slot = std::make_shared<Slot>();
    const bool posted = post([slot, job = std::move(job), discard = std::move(discard)] {
      T value = job();
      std::unique_lock lock(slot->mutex);
      if (slot->abandoned) {
        lock.unlock();
        if (discard) discard(value);
        return;
      }
      slot->value = std::move(value);
      slot->cv.notify_all();
    });
    if (!posted) return std::nullopt;
    std::unique_lock lock(slot->mutex);
    if (!slot->cv.wait_for(lock, kRequestLimit, [&] { return slot->value.has_value(); })) slot->abandoned = true;
    return std::move(slot->value);
  }

 private:
  void finish_start(bool alive) {
    alive_.store(alive);
    std::lock_guard lock(mutex_);
    start_done_ = true;
    started_cv_.notify_all();
  }

  void run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    {
      std::lock_guard lock(mutex_);
      context_ = context;
    }
    atspi_set_timeout(kCallTimeoutMs, 0);
    // A failed start leaves the library unusable for the life of the
    // process (it would abort on the next call), so it is never retried.
    if (atspi_init() != 0) {
      log::line("accessibility", "no accessibility bus answers: no element is found and every typed key is hidden");
      end();
      finish_start(false);
      return;
    }
    atspi_set_main_context(context);
    GError* error = nullptr;
    listener_ = atspi_event_listener_new(&Bus::on_focus_event, this, nullptr);
    if (!atspi_event_listener_register(listener_, "object:state-changed:focused", &error)) {
      log::line("accessibility", std::string("focus events: ") + (error ? error->message : "refused"));
      g_clear_error(&error);
    }
    set_focus(find_focus());
    finish_start(true);
    while (!stop_) g_main_context_iteration(context, TRUE);
    atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
    unref(listener_);
    set_focused_object(nullptr);
    alive_.store(false);
    end();
  }

  // Jobs posted after this are refused; the context stays, as the bus's
  // connection keeps its sources there.
  void end() {
    GMainContext* context = nullptr;
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      context = context_;
    }
    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  }

  static void on_focus_event(AtspiEvent* event, void* data) {
    auto* self = static_cast<Bus*>(data);
    keeper().keep(event->source);
    if (event->detail1) {
      // Until the new element's role is read nothing is known: keys stay
      // hidden meanwhile.
      self->focus_.store(static_cast<int>(Focus::Unknown));
      self->set_focused_object(event->source);
      self->set_focus(describe_focus(event->source));
    } else if (event->source == self->focused_) {
      self->set_focused_object(nullptr);
      self->set_focus(Focus::Plain);
    }
    g_boxed_free(atspi_event_get_type(), event);
  }

  static Focus describe_focus(AtspiAccessible* element) {
    if (!element) return Focus::Plain;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(element, &error);
    if (error) {
      g_error_free(error);
      return Focus::Unknown;
    }
    return role == ATSPI_ROLE_PASSWORD_TEXT ? Focus::Password : Focus::Plain;
  }

  void set_focused_object(AtspiAccessible* element) {
    if (element) g_object_ref(element);
    unref(focused_);
    focused_ = element;
  }
  void set_focus(Focus f) { focus_.store(static_cast<int>(f)); }

  // The focused element when the bus is first read: the first focused
  // element of each active window, asked of the application in one call.
  // No active window of an accessible application: nothing accessible has
  // the focus.
  Focus find_focus() {
    const auto deadline = Clock::now() + kStartLimit / 2;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return Focus::Unknown;
    const int apps = std::min(atspi_accessible_get_child_count(desktop, nullptr), kMaxApplications);
    AtspiMatchRule* rule = new_focused_rule();
    Focus found = Focus::Plain;
    for (int i = 0; i < apps && found == Focus::Plain; ++i) {
      if (Clock::now() > deadline) {
        found = Focus::Unknown;
        break;
      }
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      keeper().keep(app);
      const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
      for (int j = 0; j < windows && Clock::now() <= deadline; ++j) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, nullptr);
        if (!window) continue;
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        const bool active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
        unref(states);
        if (active) {
          if (AtspiAccessible* element = focused_in_window(window, rule, deadline)) {
            set_focused_object(element);
            found = describe_focus(element);
            unref(element);
          }
        }
        unref(window);
        if (found != Focus::Plain) break;
      }
      unref(app);
    }
    unref(rule);
    unref(desktop);
    return found;
  }

  Thread thread_;
  std::mutex mutex_;
  Condition started_cv_{"the accessibility loop's start"};
  bool start_done_ = false;
  GMainContext* context_ = nullptr;  // guarded by mutex_
  bool ended_ = false;               // guarded by mutex_
  std::atomic<bool> alive_{false};
  std::atomic<int> focus_{static_cast<int>(Focus::Unknown)};
  // Bus thread only.
  bool stop_ = false;
  AtspiEventListener* listener_ = nullptr;
  AtspiAccessible* focused_ = nullptr;
};

// --- reads of one element, on the bus thread -------------------------------

struct RoleNames {
  std::string role;
  std::string subrole;
};

// The shared role vocabulary for the bus's roles.
RoleNames role_names(AtspiRole role, bool multi_line) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
      return {"AXButton", ""};
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return {"AXMenuButton", ""};
    case ATSPI_ROLE_CHECK_BOX:
      return {"AXCheckBox", ""};
    case ATSPI_ROLE_COMBO_BOX:
      return {"AXComboBox", ""};
    case ATSPI_ROLE_PASSWORD_TEXT:
      return {"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
      return {multi_line ? "AXTextArea" : "AXTextField", ""};
    case ATSPI_ROLE_LINK:
      return {"AXLink", ""};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
      return {"AXImage", ""};
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
      return {"AXRow", ""};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
      return {"AXList", ""};
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
      return {"AXMenu", ""};
    case ATSPI_ROLE_MENU_BAR:
      return {"AXMenuBar", ""};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return {"AXMenuItem", ""};
    case ATSPI_ROLE_PROGRESS_BAR:
      return {"AXProgressIndicator", ""};
    case ATSPI_ROLE_RADIO_BUTTON:
      return {"AXRadioButton", ""};
    case ATSPI_ROLE_SCROLL_BAR:
      return {"AXScrollBar", ""};
    case ATSPI_ROLE_SLIDER:
      return {"AXSlider", ""};
    case ATSPI_ROLE_SPIN_BUTTON:
      return {"AXIncrementor", ""};
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return {"AXTabGroup", ""};
    case ATSPI_ROLE_PAGE_TAB:
      return {"AXRadioButton", "AXTabButton"};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
      return {"AXStaticText", ""};
    case ATSPI_ROLE_TOOL_BAR:
      return {"AXToolbar", ""};
    case ATSPI_ROLE_DOCUMENT_WEB:
      return {"AXWebArea", ""};
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return {"AXOutline", ""};
    case ATSPI_ROLE_TABLE:
      return {"AXTable", ""};
    case ATSPI_ROLE_TABLE_CELL:
      return {"AXCell", ""};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
      return {"AXWindow", ""};
    case ATSPI_ROLE_UNKNOWN:
      return {"AXUnknown", ""};
    default:
      return {"AXGroup", ""};
  }
}

RoleNames read_role(AtspiAccessible* element) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(element, &error);
  if (error) {
    g_error_free(error);
    return {"AXGroup", ""};
  }
  bool multi_line = false;
  if (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) {
    AtspiStateSet* states = atspi_accessible_get_state_set(element);
    multi_line = states && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
    unref(states);
  }
  return role_names(role, multi_line);
}

std::optional<Bounds> read_bounds(AtspiAccessible* element) {
  AtspiComponent* component = atspi_accessible_get_component_iface(element);
  if (!component) return std::nullopt;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  unref(component);
  if (!rect) return std::nullopt;
  Bounds b{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return b;
}

bool contains(const Bounds& b, std::int32_t x, std::int32_t y) {
  return b.width > 0 && b.height > 0 && x >= b.x && y >= b.y && std::int64_t{x} < std::int64_t{b.x} + b.width &&
         std::int64_t{y} < std::int64_t{b.y} + b.height;
}

std::uint32_t read_process_id(AtspiAccessible* element) {
  GError* error = nullptr;
  const guint pid = atspi_accessible_get_process_id(element, &error);
  if (error) {
    g_error_free(error);
    return 0;
  }
  return pid;
}

// The name the application gives itself on the bus, else its program's
// file name.
std::string read_application(AtspiAccessible* element, std::uint32_t pid) {
  if (AtspiAccessible* app = atspi_accessible_get_application(element, nullptr)) {
    std::string name = take_text(atspi_accessible_get_name(app, nullptr));
    unref(app);
    if (!is_blank(name)) return name;
  }
  if (pid == 0) return {};
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (!ec) return exe.filename().string();
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The topmost shown window at a point, as the X server stacks it: its
// rectangle and its process, from the window manager's hint on it or on the
// client window framed in it (0 when it carries none). Windows marked as
// kept out of captures (the program's own panels, which let clicks through)
// are passed over. Nothing when X can't be asked or no window lies there.
struct WindowAt {
  Bounds bounds;
  std::uint32_t pid = 0;
};

std::optional<WindowAt> window_at(std::int32_t x, std::int32_t y) {
  auto conn = x11::Connection::open();
  if (!conn) return std::nullopt;
  const xcb_atom_t mark = x11::atom(*conn, x11::kCaptureExcludedAtom, true);
  const xcb_atom_t pid_atom = x11::atom(*conn, "_NET_WM_PID", true);
  auto pid_of = [&](xcb_window_t w) -> std::uint32_t {
    if (pid_atom == XCB_ATOM_NONE) return 0;
    auto cookie = xcb_get_property(conn->get(), 0, w, pid_atom, XCB_ATOM_CARDINAL, 0, 1);
    x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn->get(), cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  };
  const auto windows = x11::top_level_windows(*conn, mark, true);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const bool inside = x >= it->x && y >= it->y && std::int64_t{x} < std::int64_t{it->x} + it->width &&
                        std::int64_t{y} < std::int64_t{it->y} + it->height;
    if (!inside || it->override_redirect || it->excluded) continue;
    WindowAt found;
    found.bounds = Bounds{it->x, it->y, static_cast<std::int32_t>(it->width), static_cast<std::int32_t>(it->height)};
    found.pid = pid_of(it->id);
    if (found.pid != 0) return found;
    x11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn->get(), xcb_query_tree(conn->get(), it->id), nullptr));
    if (!tree) return found;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = std::min(xcb_query_tree_children_length(tree.get()), kMaxWindows);
    for (int i = 0; i < count && found.pid == 0; ++i) found.pid = pid_of(kids[i]);
    return found;
  }
  return std::nullopt;
}

// Whether an application's window lies within the X window at the point
// (a window manager's frame adds its borders around it).
bool lies_within(const Bounds& inner, const Bounds& outer) {
  constexpr std::int64_t kSlack = 2;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width + kSlack &&
         std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height + kSlack;
}

// Each application the registry holds, with whether a window of it is
// active.
std::vector<Application> list_applications() {
  std::vector<Application> out;
  const auto deadline = Clock::now() + kRequestLimit;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return out;
  const int apps = std::min(atspi_accessible_get_child_count(desktop, nullptr), kMaxApplications);
  for (int i = 0; i < apps && Clock::now() < deadline; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    keeper().keep(app);
    Application a;
    a.name = take_text(atspi_accessible_get_name(app, nullptr));
    a.process_id = read_process_id(app);
    const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
    for (int j = 0; j < windows && !a.active && Clock::now() < deadline; ++j) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, nullptr);
      if (!window) continue;
      AtspiStateSet* states = atspi_accessible_get_state_set(window);
      a.active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
      unref(states);
      unref(window);
    }
    unref(app);
    if (a.process_id != 0) out.push_back(std::move(a));
  }
  unref(desktop);
  return out;
}

// The deepest element at a point: the window of the application under it
// (its active window first), then down through the element at the point of
// each level.
AtspiAccessible* element_at_point(std::int32_t x, std::int32_t y) {
  const auto deadline = Clock::now() + kRequestLimit;
  // The bus may hold applications whose windows are beneath the one at the
  // point, or on another display: only the window at the point counts, by
  // its process or, when it names none, by where it lies.
  const std::optional<WindowAt> at = window_at(x, y);
  const std::uint32_t pid = at ? at->pid : 0;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  AtspiAccessible* window = nullptr;
  bool window_active = false;
  const int apps = std::min(atspi_accessible_get_child_count(desktop, nullptr), kMaxApplications);
  for (int i = 0; i < apps && !window_active && Clock::now() < deadline; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (pid != 0 && read_process_id(app) != pid) {
      unref(app);
      continue;
    }
    const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
    for (int j = 0; j < windows && Clock::now() < deadline; ++j) {
      AtspiAccessible* candidate = atspi_accessible_get_child_at_index(app, j, nullptr);
      if (!candidate) continue;
      const auto bounds = read_bounds(candidate);
      AtspiStateSet* states = atspi_accessible_get_state_set(candidate);
      const bool showing = !states || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
      const bool active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
      unref(states);
      const bool that_window = !at || pid != 0 || (bounds && lies_within(*bounds, at->bounds));
      if (bounds && contains(*bounds, x, y) && that_window && showing && (!window || active)) {
        unref(window);
        window = candidate;
        window_active = active;
        if (active) break;
      } else {
        unref(candidate);
      }
    }
    unref(app);
  }
  unref(desktop);
  AtspiAccessible* current = window;
  for (int depth = 0; current && depth < kMaxDepthAtPoint && Clock::now() < deadline; ++depth) {
    AtspiComponent* component = atspi_accessible_get_component_iface(current);
    if (!component) break;
    AtspiAccessible* child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, nullptr);
    unref(component);
    if (!child || child == current) {
      unref(child);
      break;
    }
    unref(current);
    current = child;
  }
  return current;
}

// The controls of one process that overlap a region, walked depth first
// through every window of the application; at most 6000 elements are
// visited and `max` kept.
constexpr std::size_t kMaxVisited = 6000;

bool overlaps(const Bounds& b, const Bounds& r) {
  return std::int64_t{b.x} < std::int64_t{r.x} + r.width && std::int64_t{b.x} + b.width > r.x &&
         std::int64_t{b.y} < std::int64_t{r.y} + r.height && std::int64_t{b.y} + b.height > r.y;
}

bool is_menu_role(AtspiRole role) {
  return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_MENU_ITEM ||
         role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM;
}

// Help text, id, state and a text entry's value (a password's is never read).
void read_details(AtspiAccessible* object, AtspiRole role, ElementInfo& e) {
  e.description = take_text(atspi_accessible_get_description(object, nullptr));
  e.id = take_text(atspi_accessible_get_accessible_id(object, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    e.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) ||
                atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    e.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    switch (role) {
      case ATSPI_ROLE_CHECK_BOX:
      case ATSPI_ROLE_CHECK_MENU_ITEM:
      case ATSPI_ROLE_RADIO_BUTTON:
      case ATSPI_ROLE_RADIO_MENU_ITEM:
      case ATSPI_ROLE_TOGGLE_BUTTON:
        e.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        break;
      case ATSPI_ROLE_PAGE_TAB:
        e.checked = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
        break;
      default:
        break;
    }
    unref(states);
  }
  if (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_COMBO_BOX) {
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
      e.value = take_text(atspi_text_get_text(text, 0, -1, nullptr));
      unref(text);
    }
  }
}

// The application of process `pid` on the bus (a reference the caller
// releases), or null.
AtspiAccessible* application_of(std::uint32_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  AtspiAccessible* app = nullptr;
  const int apps = std::min(atspi_accessible_get_child_count(desktop, nullptr), kMaxApplications);
  for (int i = 0; i < apps && !app; ++i) {
    AtspiAccessible* candidate = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    keeper().keep(candidate);
    if (candidate && read_process_id(candidate) == pid)
      app = candidate;
    else
      unref(candidate);
  }
  unref(desktop);
  return app;
}

// Asked of the window in one call where the application answers collection
// queries; otherwise (GTK 4 answers none) the window is walked depth first,
// hidden parts too, as the showing state is not given below a window there.
AtspiAccessible* focused_in_window(AtspiAccessible* window, AtspiMatchRule* focused_rule, Clock::time_point deadline) {
  if (AtspiCollection* collection = atspi_accessible_get_collection_iface(window)) {
    AtspiAccessible* found = nullptr;
    GArray* matches =
        atspi_collection_get_matches(collection, focused_rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, nullptr);
    unref(collection);
    if (matches) {
      for (guint k = 0; k < matches->len; ++k) {
        auto* element = g_array_index(matches, AtspiAccessible*, k);
        if (!found) found = element;
        else unref(element);
      }
      g_array_free(matches, TRUE);
      return found;
    }
  }
  AtspiAccessible* found = nullptr;
  std::vector<AtspiAccessible*> stack;
  g_object_ref(window);
  stack.push_back(window);
  std::size_t visited = 0;
  while (!stack.empty()) {
    AtspiAccessible* object = stack.back();
    stack.pop_back();
    if (found || visited >= kMaxVisited || Clock::now() > deadline) {
      unref(object);
      continue;
    }
    ++visited;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    unref(states);
    if (focused && object != window) {
      found = object;
      continue;
    }
    const int count = std::min(atspi_accessible_get_child_count(object, nullptr), kMaxChildren);
    for (int k = count - 1; k >= 0; --k) {
      if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, k, nullptr)) stack.push_back(child);
    }
    unref(object);
  }
  return found;
}

FocusProbe Bus::read_focus_of(std::uint32_t pid) {
  FocusProbe probe;
  const auto deadline = Clock::now() + kRequestLimit - std::chrono::milliseconds(300);
  AtspiAccessible* app = application_of(pid);
  if (!app) return probe;
  // The library keeps the states (and children) it read, and updates them
  // only from the events it was asked to follow: an application's window
  // that became active since would still read as inactive. Read afresh.
  atspi_accessible_clear_cache(app);
  AtspiMatchRule* rule = new_focused_rule();
  AtspiAccessible* element = nullptr;
  const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
  for (int j = 0; j < windows && !element && Clock::now() <= deadline; ++j) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, nullptr);
    if (!window) continue;
    AtspiStateSet* states = atspi_accessible_get_state_set(window);
    const bool active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    unref(states);
    // GTK 4 may leave the active state off the one window of an app that
    // has the keyboard: that window is the one to look in.
    if (active || windows == 1) element = focused_in_window(window, rule, deadline);
    unref(window);
  }
  unref(rule);
  unref(app);
  if (!element) return probe;
  const Focus focus = describe_focus(element);
  if (focus != Focus::Unknown) {
    set_focused_object(element);
    set_focus(focus);
    probe.kind = focus == Focus::Password ? FocusProbe::Kind::Password : FocusProbe::Kind::Plain;
    probe.bounds = read_bounds(element);
    probe.process_id = pid;
  }
  unref(element);
  return probe;
}

std::vector<ElementInfo> collect_elements(std::uint32_t pid, const Bounds& region, std::size_t max) {
  std::vector<ElementInfo> out;
  const auto deadline = Clock::now() + kRequestLimit - std::chrono::milliseconds(300);
  AtspiAccessible* app = application_of(pid);
  if (!app) return out;
  std::size_t visited = 0;
  struct Item {
    AtspiAccessible* object;
    bool in_menu;
  };
  std::vector<Item> stack;
  const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
  for (int j = windows - 1; j >= 0; --j) {
    if (AtspiAccessible* w = atspi_accessible_get_child_at_index(app, j, nullptr)) stack.push_back({w, false});
  }
  unref(app);
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (visited >= kMaxVisited || out.size() >= max || Clock::now() > deadline) {
      unref(item.object);
      continue;
    }
    ++visited;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(item.object, &error);
    if (error) g_clear_error(&error);
    AtspiStateSet* states = atspi_accessible_get_state_set(item.object);
    const bool showing = !states || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    unref(states);
    if (!showing) {
      unref(item.object);
      continue;
    }
    const bool in_menu = item.in_menu || role == ATSPI_ROLE_POPUP_MENU;
    const auto bounds = read_bounds(item.object);
    if (bounds && bounds->width > 0 && bounds->height > 0 && (in_menu || overlaps(*bounds, region)) &&
        role != ATSPI_ROLE_FILLER && role != ATSPI_ROLE_PANEL) {
      ElementInfo e;
      const RoleNames names = read_role(item.object);
      e.role = names.role;
      e.subrole = names.subrole;
      e.name = take_text(atspi_accessible_get_name(item.object, nullptr));
      e.bounds = *bounds;
      e.in_menu = in_menu && is_menu_role(role);
      read_details(item.object, role, e);
      out.push_back(std::move(e));
    }
    const int count = std::min(atspi_accessible_get_child_count(item.object, nullptr), kMaxChildren);
    for (int k = count - 1; k >= 0; --k) {
      if (AtspiAccessible* child = atspi_accessible_get_child_at_index(item.object, k, nullptr))
        stack.push_back({child, in_menu});
    }
    unref(item.object);
  }
  return out;
}

// The first web page shown in a window of process `pid` that overlaps
// `region`: an element a browser engine marks as its web document, with a
// rectangle that is not empty. Windows are searched in the bus's order, each
// in document order, showing elements only.
std::optional<Bounds> find_web_page(std::uint32_t pid, const Bounds& region) {
  const auto deadline = Clock::now() + kRequestLimit - std::chrono::milliseconds(300);
  AtspiAccessible* app = application_of(pid);
  if (!app) return std::nullopt;
  std::vector<AtspiAccessible*> stack;
  const int windows = std::min(atspi_accessible_get_child_count(app, nullptr), kMaxWindows);
  for (int j = windows - 1; j >= 0; --j) {
    if (AtspiAccessible* w = atspi_accessible_get_child_at_index(app, j, nullptr)) stack.push_back(w);
  }
  unref(app);
  std::optional<Bounds> page;
  std::size_t visited = 0;
  while (!stack.empty()) {
    AtspiAccessible* object = stack.back();
    stack.pop_back();
    if (page || visited >= kMaxVisited || Clock::now() > deadline) {
      unref(object);
      continue;
    }
    ++visited;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error) g_clear_error(&error);
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool showing = !states || atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    unref(states);
    if (!showing) {
      unref(object);
      continue;
    }
    if (role == ATSPI_ROLE_DOCUMENT_WEB) {
      const auto bounds = read_bounds(object);
      if (bounds && bounds->width > 0 && bounds->height > 0 && overlaps(*bounds, region)) page = bounds;
      unref(object);
      continue;  // a page inside a page is the same page's frame
    }
    const int count = std::min(atspi_accessible_get_child_count(object, nullptr), kMaxChildren);
    for (int k = count - 1; k >= 0; --k) {
      if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, k, nullptr)) stack.push_back(child);
    }
    unref(object);
  }
  return page;
}

// --- elements handed to callers --------------------------------------------

// Releases what an answer that came too late holds.
void release_one(AtspiAccessible*& object) { unref(object); }
void release_all(std::vector<AtspiAccessible*>& objects) {
  for (AtspiAccessible* object : objects) unref(object);
}

class BusElement final : public Element {
 public:
  // Takes over a reference to `object`, which only the bus thread touches.
  BusElement(std::shared_ptr<Bus> bus, AtspiAccessible* object) : bus_(std::move(bus)), object_(object) {}
  ~BusElement() override {
    AtspiAccessible* object = object_;
    bus_->post([object] { unref(object); });
  }

  std::string role() const override { return roles().role; }
  std::string subrole() const override { return roles().subrole; }
  std::string name() const override {
    AtspiAccessible* object = object_;
    return bus_->ask<std::string>([object] { return take_text(atspi_accessible_get_name(object, nullptr)); })
        .value_or(std::string());
  }
  std::optional<Bounds> bounds() const override {
    AtspiAccessible* object = object_;
    return bus_->ask<std::optional<Bounds>>([object] { return read_bounds(object); }).value_or(std::nullopt);
  }
  std::uint32_t process_id() const override {
    AtspiAccessible* object = object_;
    return bus_->ask<std::uint32_t>([object] { return read_process_id(object); }).value_or(0);
  }
  std::string application() const override {
    AtspiAccessible* object = object_;
    return bus_
        ->ask<std::string>([object] { return read_application(object, read_process_id(object)); })
        .value_or(std::string());
  }
  std::unique_ptr<Element> parent() const override {
    AtspiAccessible* object = object_;
    auto parent = bus_->ask<AtspiAccessible*>([object] { return atspi_accessible_get_parent(object, nullptr); },
                                              release_one);
    return wrap(parent);
  }
  std::vector<std::unique_ptr<Element>> children() const override {
    AtspiAccessible* object = object_;
    auto found = bus_->ask<std::vector<AtspiAccessible*>>([object] {
      std::vector<AtspiAccessible*> out;
      const int count = std::min(atspi_accessible_get_child_count(object, nullptr), kMaxChildren);
      for (int i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) out.push_back(child);
      }
      return out;
    }, release_all);
    std::vector<std::unique_ptr<Element>> out;
    if (found) {
      for (AtspiAccessible* child : *found) out.push_back(std::make_unique<BusElement>(bus_, child));
    }
    return out;
  }

 private:
  const RoleNames& roles() const {
    if (!roles_) {
      AtspiAccessible* object = object_;
      roles_ = bus_->ask<RoleNames>([object] { return read_role(object); }).value_or(RoleNames{"AXGroup", ""});
    }
    return *roles_;
  }

  std::unique_ptr<Element> wrap(const std::optional<AtspiAccessible*>& object) const {
    if (!object || !*object) return nullptr;
    return std::make_unique<BusElement>(bus_, *object);
  }

  std::shared_ptr<Bus> bus_;
  AtspiAccessible* object_;
  mutable std::optional<RoleNames> roles_;
};

class BusAccessibility final : public Accessibility {
 public:
  explicit BusAccessibility(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}

  std::unique_ptr<Element> element_at(std::int32_t x, std::int32_t y) override {
    auto found = bus_->ask<AtspiAccessible*>([x, y] { return element_at_point(x, y); }, release_one);
    if (!found || !*found) return nullptr;
    return std::make_unique<BusElement>(bus_, *found);
  }

  std::optional<bool> focused_is_password() override {
    if (!bus_->answers()) return std::nullopt;
    switch (bus_->focus()) {
      case Focus::Password:
        return true;
      case Focus::Plain:
        return false;
      case Focus::Unknown:
        break;
    }
    return std::nullopt;
  }

  FocusProbe probe_focus() override {
    FocusProbe probe;
    if (!bus_->answers()) return probe;
    const Focus focus = bus_->focus();
    if (focus == Focus::Unknown) return probe;
    Bus* bus = bus_.get();
    auto read = bus_->ask<FocusProbe>([bus] {
      FocusProbe p;
      AtspiAccessible* element = bus->focused_object();
      switch (bus->focus()) {
        case Focus::Password: p.kind = FocusProbe::Kind::Password; break;
        case Focus::Plain: p.kind = FocusProbe::Kind::Plain; break;
        case Focus::Unknown: return p;
      }
      if (element) {
        p.bounds = read_bounds(element);
        p.process_id = read_process_id(element);
      }
      return p;
    });
    return read.value_or(probe);
  }

  FocusProbe focus_in(std::uint32_t pid) override {
    if (!bus_->answers() || pid == 0) return {};
    Bus* bus = bus_.get();
    return bus_->ask<FocusProbe>([bus, pid] { return bus->read_focus_of(pid); }).value_or(FocusProbe{});
  }

  std::optional<std::vector<ElementInfo>> elements_of(std::uint32_t pid, Bounds region, std::size_t max) override {
    if (!bus_->answers()) return std::nullopt;
    return bus_->ask<std::vector<ElementInfo>>([pid, region, max] { return collect_elements(pid, region, max); });
  }

  std::optional<std::vector<Application>> applications() override {
    if (!bus_->answers()) return std::nullopt;
    return bus_->ask<std::vector<Application>>([] { return list_applications(); });
  }

  std::optional<Bounds> web_page(std::uint32_t pid, Bounds region) override {
    if (!bus_->answers()) return std::nullopt;
    return bus_->ask<std::optional<Bounds>>([pid, region] { return find_web_page(pid, region); }).value_or(std::nullopt);
  }

 private:
  std::shared_ptr<Bus> bus_;
};

std::mutex g_mutex;
std::shared_ptr<Accessibility> g_installed;

// The bus thread lives from the first use to the end of the process: the
// library cannot be started twice.
std::shared_ptr<Accessibility> bus_service() {
  static const std::shared_ptr<Accessibility> service = std::make_shared<BusAccessibility>(std::make_shared<Bus>());
  return service;
}

}  // namespace

std::shared_ptr<Accessibility> desktop() {
  {
    std::lock_guard guard(g_mutex);
    if (g_installed) return g_installed;
  }
  return bus_service();
}

void install(std::shared_ptr<Accessibility> service) {
  std::lock_guard guard(g_mutex);
  g_installed = std::move(service);
}

}  // namespace palvoro::platform::accessibility
