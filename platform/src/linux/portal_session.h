#pragma once
// Talking to the desktop portal (org.freedesktop.portal.Desktop on the
// session bus): a private connection with a main context of its own, and the
// portal's request pattern, where a call returns a Request object at once and
// its answer comes later as that object's Response signal.
//
// A request's object path is known before the call (the connection's unique
// name and the handle_token we choose), so the Response is subscribed to
// first and cannot be missed. Sessions (ScreenCast, RemoteDesktop,
// GlobalShortcuts) are named by a session_handle_token the same way and are
// closed when the PortalSession that holds them goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "base/src/function_ref.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GVariantBuilder GVariantBuilder;
typedef struct _GMainContext GMainContext;
typedef struct _GVariantType GVariantType;
typedef struct _GError GError;

namespace palvoro::platform::portal {

inline constexpr std::string_view kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";

// Whether this is a Wayland session (XDG_SESSION_TYPE=wayland or
// WAYLAND_DISPLAY set): the desktop's pictures and input then go through the
// portal, not through X.
bool wayland_session();

// What to tell a person whose desktop has no portal (or none that records
// the screen): which packages to install, in plain words.
std::string missing_portal_words();

// A GVariant reference that is released with the holder.
class Variant {
 public:
  Variant() = default;
  explicit Variant(GVariant* v);  // takes the reference (sinks a floating one)
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();
  GVariant* get() const { return v_; }
  explicit operator bool() const { return v_ != nullptr; }

 private:
  GVariant* v_ = nullptr;
};

// The answer of a request: 0 granted, 1 the person cancelled, 2 otherwise
// ended; `results` is the a{sv} of the Response.
struct Response {
  std::uint32_t code = 2;
  Variant results;
};

class PortalBus {
 public:
  ~PortalBus();
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  // A private connection to the session bus (DBUS_SESSION_BUS_ADDRESS).
  // Fails when there is no bus or no portal on it.
  static Result<std::unique_ptr<PortalBus>> open();

  GDBusConnection* connection() const { return connection_; }
  GMainContext* context() const { return context_; }

  // A token unique in this process, for handle_token and
  // session_handle_token.
  std::string new_token();

  // Calls `method` of `interface` on the portal object. `leading` holds the
  // arguments before the options (a tuple, may be null for none); `options`
  // gets the handle_token added and is ended here. Waits for the Response
  // for at most `timeout` (a person may be answering a dialog), returning
  // early with "cancelled" when `cancel` becomes true.
  Result<Response> request(std::string_view interface, std::string_view method, GVariant* leading,
                           GVariantBuilder* options, std::chrono::milliseconds timeout,
                           const std::atomic<bool>* cancel = nullptr);

  // A plain method call on the portal object (no Request), with its reply.
  Result<Variant> call(std::string_view interface, std::string_view method, GVariant* args,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // A property of the portal object; nothing when the portal lacks it.
  Variant property(std::string_view interface, std::string_view name);

 private:
  PortalBus(GDBusConnection* connection, GMainContext* context);
  GDBusConnection* connection_ = nullptr;
  GMainContext* context_ = nullptr;
  std::string sender_;  // the unique name as it appears in request paths
  std::uint64_t next_token_ = 0;
};

// A portal session (its object path), closed when this goes.
class PortalSession {
 public:
  PortalSession() = default;
  PortalSession(PortalBus* bus, std::string path) : bus_(bus), path_(std::move(path)) {}
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;
  PortalSession(PortalSession&& o) noexcept : bus_(o.bus_), path_(std::move(o.path_)) { o.bus_ = nullptr; }
  PortalSession& operator=(PortalSession&& o) noexcept;
  ~PortalSession() { close(); }

  const std::string& path() const { return path_; }
  explicit operator bool() const { return bus_ != nullptr; }
  void close();

 private:
  PortalBus* bus_ = nullptr;
  std::string path_;
};

// Creates a session of `interface` (CreateSession with a fresh
// session_handle_token); `extra` options may be null. A session the portal
// refuses outright (its back end restarting) is asked for again for a few
// seconds.
Result<PortalSession> create_session(PortalBus& bus, std::string_view interface, GVariantBuilder* extra,
                                     const std::atomic<bool>* cancel = nullptr);

// Gives up every request now waiting for the person's answer, as its own
// cancel flag would (the person gave up on the desktop's dialog).
void give_up_waiting_requests();
// The program is ending: every request now waiting is given up, and one put
// from now on fails at once, so that nothing waits on the desktop's dialog
// past the program's end.
void end_requests();
// Whether the program's end has begun (`end_requests`): a wait on the
// desktop that is not a portal request ends then too.
bool requests_ended();

// A method call whose reply is waited for, and given up as soon as
// `stopped()` holds or the program's end begins: the call is then
// cancelled (what was sent still goes out), and the error is
// G_IO_ERROR_CANCELLED. Otherwise as g_dbus_connection_call_sync.
GVariant* call_until(GDBusConnection* connection, const char* bus_name, const char* object_path,
                     const char* interface, const char* method, GVariant* args, const GVariantType* reply_type,
                     int timeout_ms, FunctionRef<bool()> stopped, GError** error);

// While one lives on a thread, a give-up counts for every request that
// thread puts from the moment it was made: the questions of one stream are
// given up together, even between two of them.
class AskingScope {
 public:
  AskingScope();
  AskingScope(const AskingScope&) = delete;
  AskingScope& operator=(const AskingScope&) = delete;
  ~AskingScope();

 private:
  bool outer_;
};

// The pointer and keyboard of a RemoteDesktop session that a screen stream
// was started on, so that one question to the person grants both: input
// notifications go on its session, absolute pointer places on its stream.
class InputSession {
 public:
  virtual ~InputSession() = default;
  // Whether the desktop granted the pointer and keyboard with the pictures.
  virtual bool input_granted() const = 0;
  virtual PortalBus& input_bus() = 0;
  virtual const std::string& input_session() const = 0;
  virtual std::uint32_t input_stream() const = 0;
};

// The failure for a Response that did not grant what was asked.
Error response_error(const Response& r, std::string_view what);

}  // namespace palvoro::platform::portal
