// The sound system on Linux: the PulseAudio server (or a server that speaks
// its protocol). One connection per process runs its own event thread; every
// call below takes the connection's lock, starts an operation and waits for
// it with a time limit, so that a server that stops answering cannot hang a
// caller.
//
// Endpoints are sinks (outputs) and sources (inputs); monitor sources are
// not inputs of their own: recording an output goes through the output's
// endpoint with the loopback flag, which reads the sink's monitor. One
// application's sound is taken by moving the sink inputs of its process tree
// to a private null sink, recording that sink's monitor, and looping the sink
// back to the default output so that the person still hears the application.

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/src/fsutil.h"
#include "platform/src/audio/audio_system.h"

namespace palvoro::platform::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kOperationLimit = 3s;

int64_t steady_100ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count() / 100;
}

ErrorKind kind_of_pulse_error(int code) {
  switch (code) {
    case PA_ERR_ACCESS: return ErrorKind::PermissionDenied;
    case PA_ERR_NOENTITY: return ErrorKind::NotFound;
    case PA_ERR_TIMEOUT: return ErrorKind::TimedOut;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_NOTIMPLEMENTED: return ErrorKind::Unsupported;
    case PA_ERR_INVALID: return ErrorKind::InvalidInput;
    default: return ErrorKind::Other;
  }
}

Error pulse_error(int code) {
  if (code == 0) code = PA_ERR_UNKNOWN;
  return Error(pa_strerror(code), kind_of_pulse_error(code));
}

// ---------------------------------------------------------------------------
// The connection

class Connection;

// Listeners for sink inputs that appear while a connection lives.
using SinkInputListener = std::function<void(uint32_t index)>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  ~Connection() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  // The process's connection, made afresh when the last one broke.
  static Result<std::shared_ptr<Connection>> get() {
    static std::mutex mutex;
    static std::shared_ptr<Connection> current;
    std::lock_guard lock(mutex);
    if (current && current->ready()) return current;
    auto made = make();
    if (!made) return made;
    current = *made;
    return current;
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* ctx() const { return ctx_; }

  bool ready() {
    pa_threaded_mainloop_lock(loop_);
    const bool ok = pa_context_get_state(ctx_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

  Error last_error() const { return pulse_error(pa_context_errno(ctx_)); }

  // Called with the lock held: waits, letting the event thread run, until
  // `done` holds or the limit passes. False on time-out.
  template <class Pred>
  bool wait_locked(Pred done, Clock::duration limit = kOperationLimit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(200us);
      pa_threaded_mainloop_lock(loop_);
    }
    return true;
  }

  // Called with the lock held: waits for an operation to finish.
  Status wait_operation_locked(pa_operation* op, const char* what) {
    if (!op) return fail(last_error().context(what));
    const bool done = wait_locked([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!done) return fail(Error("the sound server did not answer", ErrorKind::TimedOut).context(what));
    return ok();
  }

  uint64_t add_sink_input_listener(SinkInputListener listener) {
    const uint64_t id = ++next_listener_;
    listeners_[id] = std::move(listener);
    if (!subscribed_) {
      subscribed_ = true;
      pa_context_set_subscribe_callback(ctx_, &Connection::on_event, this);
      pa_operation* op = pa_context_subscribe(ctx_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
      if (op) pa_operation_unref(op);
    }
    return id;
  }
  void remove_sink_input_listener(uint64_t id) { listeners_.erase(id); }

  struct Lock {
    explicit Lock(const Connection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    pa_threaded_mainloop* loop;
  };

 private:
  Connection() = default;

  static Result<std::shared_ptr<Connection>> make() {
    std::shared_ptr<Connection> c(new Connection());
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return fail("the sound server's event loop could not be made");
    pa_threaded_mainloop_set_name(c->loop_, "pulse-events");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Palvoro");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.palvoro.Palvoro");
    c->ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(c->loop_), "Palvoro", props);
    pa_proplist_free(props);
    if (!c->ctx_) return fail("the sound server's connection could not be made");
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("the sound server's event loop did not start");
    Lock lock(*c);
    if (pa_context_connect(c->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return fail(c->last_error().context("connecting to the sound server"));
    }
    const bool settled = c->wait_locked([&] {
      const auto s = pa_context_get_state(c->ctx_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!settled) return fail(Error("the sound server did not answer", ErrorKind::TimedOut).context("connecting to the sound server"));
    if (pa_context_get_state(c->ctx_) != PA_CONTEXT_READY) {
      return fail(c->last_error().context("connecting to the sound server"));
    }
    return c;
  }

  static void on_event(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) return;
    // Copy first: a listener may remove itself.
    std::vector<SinkInputListener> listeners;
    for (auto& [id, l] : self->listeners_) listeners.push_back(l);
    for (auto& l : listeners) l(index);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool subscribed_ = false;
  uint64_t next_listener_ = 0;
  std::map<uint64_t, SinkInputListener> listeners_;  // used on the event thread or under the lock
};

// ---------------------------------------------------------------------------
// Queries (all called with the lock held)

struct ServerDefaults {
  std::string sink;
  std::string source;
};

Result<ServerDefaults> server_defaults(Connection& c) {
  struct Out {
    ServerDefaults d;
    bool got = false;
  } out;
  pa_operation* op = pa_context_get_server_info(
      c.ctx(),
      [](pa_context*, const pa_server_info* i, void* u) {
        auto* o = static_cast<Out*>(u);
        if (i) {
          o->d.sink = i->default_sink_name ? i->default_sink_name : "";
          o->d.source = i->default_source_name ? i->default_source_name : "";
          o->got = true;
        }
      },
      &out);
  PV_TRY(c.wait_operation_locked(op, "asking the sound server for its defaults"));
  if (!out.got) return fail("the sound server gave no defaults");
  return out.d;
}

struct DeviceInfo {
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  std::string monitor_source;           // sinks: the monitor's name
  bool is_monitor = false;              // sources: the monitor of a sink
};

void copy_sink(const pa_sink_info* i, DeviceInfo& d) {
  d.index = i->index;
  d.name = i->name ? i->name : "";
  d.description = i->description ? i->description : "";
  d.monitor_source = i->monitor_source_name ? i->monitor_source_name : "";
}

void copy_source(const pa_source_info* i, DeviceInfo& d) {
  d.index = i->index;
  d.name = i->name ? i->name : "";
  d.description = i->description ? i->description : "";
  d.is_monitor = i->monitor_of_sink != PA_INVALID_INDEX;
}

Result<std::optional<DeviceInfo>> sink_by_name(Connection& c, const std::string& name) {
  struct Out {
    std::optional<DeviceInfo> d;
  } out;
  pa_operation* op = pa_context_get_sink_info_by_name(
      c.ctx(), name.c_str(),
      [](pa_context*, const pa_sink_info* i, int eol, void* u) {
        if (eol || !i) return;
        DeviceInfo d;
        copy_sink(i, d);
        static_cast<Out*>(u)->d = std::move(d);
      },
      &out);
  PV_TRY(c.wait_operation_locked(op, "asking the sound server for an output"));
  return out.d;
}

Result<std::optional<DeviceInfo>> source_by_name(Connection& c, const std::string& name) {
  struct Out {
    std::optional<DeviceInfo> d;
  } out;
  pa_operation* op = pa_context_get_source_info_by_name(
      c.ctx(), name.c_str(),
      [](pa_context*, const pa_source_info* i, int eol, void* u) {
        if (eol || !i) return;
        DeviceInfo d;
        copy_source(i, d);
        static_cast<Out*>(u)->d = std::move(d);
      },
      &out);
  PV_TRY(c.wait_operation_locked(op, "asking the sound server for an input"));
  return out.d;
}

Result<std::vector<DeviceInfo>> list_devices(Connection& c, Flow flow) {
  std::vector<DeviceInfo> out;
  pa_operation* op;
  if (flow == Flow::Render) {
    op = pa_context_get_sink_info_list(
        c.ctx(),
        [](pa_context*, const pa_sink_info* i, int eol, void* u) {
          if (eol || !i) return;
          DeviceInfo d;
          copy_sink(i, d);
          static_cast<std::vector<DeviceInfo>*>(u)->push_back(std::move(d));
        },
        &out);
  } else {
    op = pa_context_get_source_info_list(
        c.ctx(),
        [](pa_context*, const pa_source_info* i, int eol, void* u) {
          if (eol || !i) return;
          DeviceInfo d;
          copy_source(i, d);
          static_cast<std::vector<DeviceInfo>*>(u)->push_back(std::move(d));
        },
        &out);
  }
  PV_TRY(c.wait_operation_locked(op, "listing the sound devices"));
  if (flow == Flow::Capture) {
    std::erase_if(out, [](const DeviceInfo& d) { return d.is_monitor; });
  }
  return out;
}

Result<uint32_t> load_module(Connection& c, const char* name, const std::string& args) {
  struct Out {
    uint32_t index = PA_INVALID_INDEX;
  } out;
  pa_operation* op = pa_context_load_module(
      c.ctx(), name, args.c_str(),
      [](pa_context*, uint32_t idx, void* u) { static_cast<Out*>(u)->index = idx; }, &out);
  PV_TRY(c.wait_operation_locked(op, std::string("loading ").append(name).c_str()));
  if (out.index == PA_INVALID_INDEX) return fail(c.last_error().context(std::string("loading ") + name));
  return out.index;
}

void unload_module(Connection& c, uint32_t index) {
  if (index == PA_INVALID_INDEX) return;
  pa_operation* op = pa_context_unload_module(c.ctx(), index, nullptr, nullptr);
  (void)c.wait_operation_locked(op, "unloading a module");
}

// ---------------------------------------------------------------------------
// Process trees

// `root` and every process below it, read from /proc.
std::set<uint32_t> process_tree(uint32_t root) {
  std::unordered_map<uint32_t, std::vector<uint32_t>> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    uint32_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    fsutil::ReadOptions options;
    options.max_bytes = fsutil::kSmallFileLimit;
    auto stat = fsutil::read_file(entry.path() / "stat", options);
    if (!stat || stat->empty()) continue;
    const std::string line = stat->substr(0, stat->find('\n'));
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) continue;
    const char* p = line.data() + close + 4;  // past ") S "
    const char* end = line.data() + line.size();
    uint32_t ppid = 0;
    if (std::from_chars(p, end, ppid).ec != std::errc{}) continue;
    children[ppid].push_back(pid);
  }
  std::set<uint32_t> tree{root};
  std::vector<uint32_t> todo{root};
  while (!todo.empty()) {
    const uint32_t pid = todo.back();
    todo.pop_back();
    auto it = children.find(pid);
    if (it == children.end()) continue;
    for (uint32_t child : it->second) {
      if (tree.insert(child).second) todo.push_back(child);
    }
  }
  return tree;
}

std::optional<uint32_t> stream_process(const pa_sink_input_info* i) {
  const char* v = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (!v) return std::nullopt;
  uint32_t pid = 0;
  const char* end = v + std::strlen(v);
  if (std::from_chars(v, end, pid).ec != std::errc{}) return std::nullopt;
  return pid;
}

// ---------------------------------------------------------------------------
// One application's sound: the private sink and the streams moved into it.

class AppRoute : public std::enable_shared_from_this<AppRoute> {
 public:
  AppRoute(std::shared_ptr<Connection> c, uint32_t pid) : conn_(std::move(c)), pid_(pid) {}

  ~AppRoute() {
    Connection::Lock lock(*conn_);
    if (listener_) conn_->remove_sink_input_listener(listener_);
    // Put the streams back where they played before.
    for (const auto& [input, sink] : moved_) {
      pa_operation* op = pa_context_move_sink_input_by_index(conn_->ctx(), input, sink, nullptr, nullptr);
      (void)conn_->wait_operation_locked(op, "moving a stream back");
    }
    unload_module(*conn_, loopback_module_);
    unload_module(*conn_, sink_module_);
  }

  // Called with the lock held.
  Status set_up() {
    static std::atomic<uint32_t> counter{0};
    sink_name_ = "palvoro_app_" + std::to_string(pid_) + "_" + std::to_string(++counter);
    PV_TRY_ASSIGN(sink_module_, load_module(*conn_, "module-null-sink",
                                            "sink_name=" + sink_name_ + " rate=48000 channels=2" +
                                                " sink_properties=device.description=Palvoro-app-" +
                                                std::to_string(pid_)));
    PV_TRY_ASSIGN(auto sink, sink_by_name(*conn_, sink_name_));
    if (!sink) return fail("the private output for the app's sound vanished");
    sink_index_ = sink->index;
    monitor_ = sink->monitor_source;
    PV_TRY_ASSIGN(auto defaults, server_defaults(*conn_));
    if (!defaults.sink.empty() && defaults.sink != sink_name_) {
      // The person keeps hearing the application through its old output.
      PV_TRY_ASSIGN(loopback_module_,
                    load_module(*conn_, "module-loopback",
                                "source=" + monitor_ + " sink=" + defaults.sink +
                                    " latency_msec=30 source_dont_move=true sink_dont_move=false"));
    }
    std::weak_ptr<AppRoute> weak = weak_from_this();
    listener_ = conn_->add_sink_input_listener([weak](uint32_t index) {
      if (auto self = weak.lock()) self->consider(index);
    });
    // Streams already playing.
    tree_ = process_tree(pid_);
    pa_operation* op = pa_context_get_sink_input_info_list(
        conn_->ctx(),
        [](pa_context*, const pa_sink_input_info* i, int eol, void* u) {
          if (eol || !i) return;
          static_cast<AppRoute*>(u)->maybe_move(i);
        },
        this);
    return conn_->wait_operation_locked(op, "listing the playing streams");
  }

  const std::string& monitor() const { return monitor_; }

  // Called with the lock held, once the monitor is recorded. A null sink
  // keeps the long render period it started with until its next wake-up,
  // which holds back the first data for up to two seconds; suspending and
  // resuming it restarts its clock at the recorder's short period.
  void restart_clock_locked() {
    pa_operation* op = pa_context_suspend_sink_by_index(conn_->ctx(), sink_index_, 1, nullptr, nullptr);
    (void)conn_->wait_operation_locked(op, "pausing the private output");
    op = pa_context_suspend_sink_by_index(conn_->ctx(), sink_index_, 0, nullptr, nullptr);
    (void)conn_->wait_operation_locked(op, "resuming the private output");
  }

 private:
  // On the event thread: a new stream appeared.
  void consider(uint32_t index) {
    auto* holder = new std::weak_ptr<AppRoute>(weak_from_this());
    pa_operation* op = pa_context_get_sink_input_info(
        conn_->ctx(), index,
        [](pa_context*, const pa_sink_input_info* i, int eol, void* u) {
          auto* h = static_cast<std::weak_ptr<AppRoute>*>(u);
          if (eol) {
            delete h;
            return;
          }
          if (!i) return;
          if (auto self = h->lock()) {
            // The application may have started new processes since.
            self->tree_ = process_tree(self->pid_);
            self->maybe_move(i);
          }
        },
        holder);
    if (op) {
      pa_operation_unref(op);
    } else {
      delete holder;
    }
  }

  // On the event thread, or with the lock held.
  void maybe_move(const pa_sink_input_info* i) {
    // Streams made by the server's own modules (our loopback among them) have
    // no client; they stay where they are.
    if (i->client == PA_INVALID_INDEX || i->owner_module == loopback_module_) return;
    if (i->sink == sink_index_) return;
    auto pid = stream_process(i);
    if (!pid || !tree_.count(*pid)) return;
    if (moved_.count(i->index)) return;
    moved_[i->index] = i->sink;
    pa_operation* op = pa_context_move_sink_input_by_index(conn_->ctx(), i->index, sink_index_, nullptr, nullptr);
    if (op) pa_operation_unref(op);
  }

  std::shared_ptr<Connection> conn_;
  uint32_t pid_;
  std::string sink_name_;
  std::string monitor_;
  uint32_t sink_index_ = PA_INVALID_INDEX;
  uint32_t sink_module_ = PA_INVALID_INDEX;
  uint32_t loopback_module_ = PA_INVALID_INDEX;
  uint64_t listener_ = 0;
  std::set<uint32_t> tree_;             // the processes whose sound is taken
  std::map<uint32_t, uint32_t> moved_;  // stream → the sink it played on
};

// ---------------------------------------------------------------------------
// Streams

class PulseClient;

class PulseCaptureClient final : public CaptureClient {
 public:
  explicit PulseCaptureClient(std::shared_ptr<PulseClient> owner) : owner_(std::move(owner)) {}
  Result<uint32_t> next_packet_size() override;
  Result<CapturePacket> get_buffer() override;
  Status release_buffer(uint32_t frames) override;

 private:
  Status fill();
  std::shared_ptr<PulseClient> owner_;
  std::vector<uint8_t> staging_;  // whole frames of the current packet, then a partial frame
  uint32_t frames_ = 0;
  uint32_t flags_ = 0;
  int64_t clock_ = 0;
  uint64_t position_ = 0;
  bool handed_out_ = false;
  // Where the next packet's first frame falls when the stream runs on
  // without a gap: reading time minus latency jitters by the polling
  // interval, so packets that follow on are stamped back to back.
  std::optional<int64_t> next_clock_;
};

class PulseRenderClient final : public RenderClient {
 public:
  explicit PulseRenderClient(std::shared_ptr<PulseClient> owner) : owner_(std::move(owner)) {}
  Result<uint8_t*> get_buffer(uint32_t frames) override;
  Status release_buffer(uint32_t frames, uint32_t flags) override;

 private:
  std::shared_ptr<PulseClient> owner_;
  std::vector<uint8_t> staging_;
  uint32_t asked_ = 0;
};

// The stream behind an activated endpoint. Its state is shared with the
// capture or render client it hands out, so it lives as long as either.
class PulseClient : public std::enable_shared_from_this<PulseClient> {
 public:
  enum class Kind { Source, Sink, AppMonitor };

  PulseClient(std::shared_ptr<Connection> c, Kind kind, std::string device, std::shared_ptr<AppRoute> route)
      : conn_(std::move(c)), kind_(kind), device_(std::move(device)), route_(std::move(route)) {}

  ~PulseClient() {
    Connection::Lock lock(*conn_);
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  Status initialize(uint32_t flags, int64_t buffer_duration, const WaveFormat& f) {
    if (stream_) return fail("the stream is already set up", ErrorKind::InvalidInput);
    const bool is_float = f.tag == kFormatTagIeeeFloat || (f.tag == kFormatTagExtensible && f.float_subformat);
    if (!is_float || f.bits_per_sample != 32 || f.channels == 0 || f.channels > PA_CHANNELS_MAX ||
        f.sample_rate == 0 || f.block_align != f.channels * 4) {
      return fail("the sound format is not supported", ErrorKind::Unsupported);
    }
    recording_ = kind_ != Kind::Sink || (flags & kStreamLoopback);
    frame_bytes_ = f.block_align;
    rate_ = f.sample_rate;
    pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, f.sample_rate, static_cast<uint8_t>(f.channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sample_format.channels, PA_CHANNEL_MAP_DEFAULT);
    const uint64_t duration = buffer_duration > 0 ? static_cast<uint64_t>(buffer_duration) : 200'000;
    const uint64_t bytes = std::max<uint64_t>(duration * f.sample_rate / 10'000'000, 64) * frame_bytes_;

    Connection::Lock lock(*conn_);
    std::string device = device_;
    if (kind_ == Kind::Sink && recording_) {
      PV_TRY_ASSIGN(auto sink, sink_by_name(*conn_, device_));
      if (!sink) return fail("the output is gone", ErrorKind::NotFound);
      device = sink->monitor_source;
    }
    stream_ = pa_stream_new(conn_->ctx(), recording_ ? "Palvoro capture" : "Palvoro playback", &sample_format, &map);
    if (!stream_) return fail(conn_->last_error());
    pa_stream_set_state_callback(stream_, [](pa_stream*, void*) {}, nullptr);
    pa_stream_set_read_callback(stream_, &PulseClient::on_data, this);
    pa_stream_set_write_callback(stream_, &PulseClient::on_data, this);
    const auto stream_flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                             PA_STREAM_AUTO_TIMING_UPDATE |
                                                             PA_STREAM_INTERPOLATE_TIMING);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX / 2));
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int rc;
    if (recording_) {
      // Packets of about 10 ms, a buffer as long as asked.
      attr.fragsize = std::max<uint32_t>(f.sample_rate / 100, 1) * frame_bytes_;
      rc = pa_stream_connect_record(stream_, device.c_str(), &attr, stream_flags);
    } else {
      attr.tlength = attr.maxlength;
      attr.prebuf = 0;  // play silence rather than stop when the writer is late
      rc = pa_stream_connect_playback(stream_, device.c_str(), &attr, stream_flags, nullptr, nullptr);
    }
    if (rc < 0) return fail(conn_->last_error());
    const bool settled = conn_->wait_locked([&] {
      const auto s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (!settled) return fail(Error("the sound server did not answer", ErrorKind::TimedOut));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return fail(conn_->last_error());
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
      const uint32_t len = recording_ ? got->maxlength : got->tlength;
      buffer_frames_ = len / frame_bytes_;
    }
    if (route_) route_->restart_clock_locked();
    return ok();
  }

  Status set_event(std::shared_ptr<Event> e) {
    Connection::Lock lock(*conn_);
    event_ = std::move(e);
    return ok();
  }

  Result<uint32_t> buffer_size() {
    if (!stream_) return fail("the stream is not set up", ErrorKind::InvalidInput);
    return buffer_frames_;
  }

  Result<int64_t> latency() {
    Connection::Lock lock(*conn_);
    if (!stream_) return fail("the stream is not set up", ErrorKind::InvalidInput);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0) return fail(conn_->last_error());
    return negative ? int64_t{0} : static_cast<int64_t>(usec) * 10;
  }

  Result<uint32_t> padding() {
    Connection::Lock lock(*conn_);
    PV_TRY(check_stream_locked());
    if (recording_) {
      const size_t n = pa_stream_readable_size(stream_);
      return n == static_cast<size_t>(-1) ? 0u : static_cast<uint32_t>(n / frame_bytes_);
    }
    const size_t free_bytes = pa_stream_writable_size(stream_);
    if (free_bytes == static_cast<size_t>(-1)) return fail(conn_->last_error());
    const uint32_t free_frames = static_cast<uint32_t>(free_bytes / frame_bytes_);
    return free_frames >= buffer_frames_ ? 0u : buffer_frames_ - free_frames;
  }

  Status cork(bool corked) {
    Connection::Lock lock(*conn_);
    PV_TRY(check_stream_locked());
    pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr);
    return conn_->wait_operation_locked(op, corked ? "stopping the stream" : "starting the stream");
  }

  bool recording() const { return recording_; }
  bool set_up() const { return stream_ != nullptr; }

  // Capture: the next fragment, appended to `out` (zeros for a hole).
  // Returns the bytes appended; 0 when nothing is ready.
  Result<size_t> take_fragment(std::vector<uint8_t>& out, int64_t& latency_100ns) {
    Connection::Lock lock(*conn_);
    PV_TRY(check_stream_locked());
    const void* data = nullptr;
    size_t n = 0;
    if (pa_stream_peek(stream_, &data, &n) < 0) return fail(conn_->last_error());
    if (n == 0) return size_t{0};
    const size_t at = out.size();
    out.resize(at + n);
    if (data) {
      std::memcpy(out.data() + at, data, n);
    } else {
      std::memset(out.data() + at, 0, n);
    }
    pa_stream_drop(stream_);
    // How long ago the fragment was captured: the sound still queued behind
    // it. The server's latency figure is not used here: for the monitor of an
    // output it counts the output's playback buffer, which grows and shrinks
    // with what the players write, and stamps made from it jump about.
    const size_t queued = pa_stream_readable_size(stream_);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream_);
    latency_100ns = queued != static_cast<size_t>(-1) && spec != nullptr
                        ? static_cast<int64_t>(pa_bytes_to_usec(queued, spec)) * 10
                        : 0;
    if (!data) latency_100ns = -1;  // a hole: the caller marks the packet silent
    return n;
  }

  Result<size_t> writable_bytes() {
    Connection::Lock lock(*conn_);
    PV_TRY(check_stream_locked());
    const size_t n = pa_stream_writable_size(stream_);
    if (n == static_cast<size_t>(-1)) return fail(conn_->last_error());
    return n;
  }

  Status write(const uint8_t* data, size_t n) {
    Connection::Lock lock(*conn_);
    PV_TRY(check_stream_locked());
    if (pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return fail(conn_->last_error());
    return ok();
  }

  uint32_t frame_bytes() const { return frame_bytes_; }
  uint32_t rate() const { return rate_; }

 private:
  Status check_stream_locked() {
    if (!stream_) return fail("the stream is not set up", ErrorKind::InvalidInput);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return fail(Error("the sound device was disconnected", ErrorKind::NotFound));
    }
    return ok();
  }

  static void on_data(pa_stream*, size_t, void* u) {
    auto* self = static_cast<PulseClient*>(u);
    if (self->event_) self->event_->set();
  }

  std::shared_ptr<Connection> conn_;
  Kind kind_;
  std::string device_;
  std::shared_ptr<AppRoute> route_;  // application sound: kept while the stream lives
  pa_stream* stream_ = nullptr;
  std::shared_ptr<Event> event_;
  bool recording_ = false;
  uint32_t frame_bytes_ = 8;
  uint32_t rate_ = 48000;
  uint32_t buffer_frames_ = 0;
};

// Takes the next fragment when no packet is pending. A partial frame left by
// the last fragment stays at the front of the staging buffer.
Status PulseCaptureClient::fill() {
  const size_t fb = owner_->frame_bytes();
  if (handed_out_ || frames_ > 0) return ok();
  int64_t latency = 0;
  PV_TRY_ASSIGN(size_t n, owner_->take_fragment(staging_, latency));
  if (n == 0) return ok();
  frames_ = static_cast<uint32_t>(staging_.size() / fb);
  flags_ = latency < 0 ? kPacketSilent : 0;
  const int64_t whole = static_cast<int64_t>(frames_) * 10'000'000 / owner_->rate();
  clock_ = steady_100ns() - std::max<int64_t>(latency, 0) - whole;
  constexpr int64_t kFollowOn = 500'000;  // 50 ms
  if (next_clock_ && clock_ > *next_clock_ - kFollowOn && clock_ < *next_clock_ + kFollowOn) clock_ = *next_clock_;
  next_clock_ = clock_ + whole;
  return ok();
}

Result<uint32_t> PulseCaptureClient::next_packet_size() {
  if (!owner_->recording()) return fail("not a capture stream", ErrorKind::InvalidInput);
  PV_TRY(fill());
  return frames_;
}

Result<CapturePacket> PulseCaptureClient::get_buffer() {
  if (!owner_->recording()) return fail("not a capture stream", ErrorKind::InvalidInput);
  if (handed_out_) return fail("the last packet was not released", ErrorKind::InvalidInput);
  PV_TRY(fill());
  CapturePacket p;
  if (frames_ == 0) return p;
  handed_out_ = true;
  p.data = staging_.data();
  p.frames = frames_;
  p.flags = flags_;
  p.device_position = position_;
  p.clock_position = clock_;
  return p;
}

Status PulseCaptureClient::release_buffer(uint32_t frames) {
  if (!handed_out_) {
    if (frames == 0) return ok();
    return fail("no packet to release", ErrorKind::InvalidInput);
  }
  if (frames != 0 && frames != frames_) return fail("a packet is released whole or not at all", ErrorKind::InvalidInput);
  handed_out_ = false;
  if (frames == 0) return ok();  // keep the packet for the next call
  const size_t fb = owner_->frame_bytes();
  staging_.erase(staging_.begin(), staging_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(frames) * fb));
  position_ += frames;
  frames_ = 0;
  return ok();
}

Result<uint8_t*> PulseRenderClient::get_buffer(uint32_t frames) {
  if (owner_->recording()) return fail("not an output stream", ErrorKind::InvalidInput);
  PV_TRY_ASSIGN(size_t free_bytes, owner_->writable_bytes());
  const size_t want = static_cast<size_t>(frames) * owner_->frame_bytes();
  if (want > free_bytes) return fail("more frames asked than the buffer has free", ErrorKind::InvalidInput);
  staging_.assign(want, 0);
  asked_ = frames;
  return staging_.data();
}

Status PulseRenderClient::release_buffer(uint32_t frames, uint32_t flags) {
  if (frames > asked_) return fail("more frames released than asked for", ErrorKind::InvalidInput);
  asked_ = 0;
  if (frames == 0) return ok();
  const size_t n = static_cast<size_t>(frames) * owner_->frame_bytes();
  if (flags & kPacketSilent) std::memset(staging_.data(), 0, n);
  return owner_->write(staging_.data(), n);
}

class PulseAudioClient final : public AudioClient {
 public:
  explicit PulseAudioClient(std::shared_ptr<PulseClient> c) : c_(std::move(c)) {}
  Status initialize(uint32_t flags, int64_t buffer_duration, int64_t, const WaveFormat& f) override {
    return c_->initialize(flags, buffer_duration, f);
  }
  Status set_event_handle(std::shared_ptr<Event> e) override { return c_->set_event(std::move(e)); }
  Result<uint32_t> buffer_size() override { return c_->buffer_size(); }
  Result<int64_t> stream_latency() override { return c_->latency(); }
  Result<uint32_t> current_padding() override { return c_->padding(); }
  Status start() override { return c_->cork(false); }
  Status stop() override { return c_->cork(true); }
  Result<std::unique_ptr<CaptureClient>> capture_client() override {
    if (!c_->set_up() || !c_->recording()) return fail("not a capture stream", ErrorKind::InvalidInput);
    return std::unique_ptr<CaptureClient>(new PulseCaptureClient(c_));
  }
  Result<std::unique_ptr<RenderClient>> render_client() override {
    if (!c_->set_up() || c_->recording()) return fail("not an output stream", ErrorKind::InvalidInput);
    return std::unique_ptr<RenderClient>(new PulseRenderClient(c_));
  }

 private:
  std::shared_ptr<PulseClient> c_;
};

// ---------------------------------------------------------------------------
// Endpoints and the enumerator

class PulseEndpoint final : public Endpoint {
 public:
  PulseEndpoint(std::shared_ptr<Connection> c, Flow flow, std::string name, std::string description)
      : conn_(std::move(c)), flow_(flow), name_(std::move(name)), description_(std::move(description)) {}

  Result<std::string> id() override { return name_; }
  Result<std::string> friendly_name() override {
    if (description_.empty()) return fail("the device has no name", ErrorKind::NotFound);
    return description_;
  }
  Result<std::unique_ptr<AudioClient>> activate() override {
    auto client = std::make_shared<PulseClient>(
        conn_, flow_ == Flow::Render ? PulseClient::Kind::Sink : PulseClient::Kind::Source, name_, nullptr);
    return std::unique_ptr<AudioClient>(new PulseAudioClient(std::move(client)));
  }

 private:
  std::shared_ptr<Connection> conn_;
  Flow flow_;
  std::string name_;
  std::string description_;
};

class PulseEnumerator final : public DeviceEnumerator {
 public:
  explicit PulseEnumerator(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}

  Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) override {
    Connection::Lock lock(*conn_);
    PV_TRY_ASSIGN(auto defaults, server_defaults(*conn_));
    if (flow == Flow::Render) {
      if (!defaults.sink.empty()) {
        PV_TRY_ASSIGN(auto sink, sink_by_name(*conn_, defaults.sink));
        if (sink) return make(flow, *sink);
      }
      return fail("the sound server has no default output", ErrorKind::NotFound);
    }
    if (!defaults.source.empty()) {
      PV_TRY_ASSIGN(auto source, source_by_name(*conn_, defaults.source));
      // The monitor of an output is no microphone.
      if (source && !source->is_monitor) return make(flow, *source);
    }
    return fail("the sound server has no default input", ErrorKind::NotFound);
  }

  Result<std::unique_ptr<Endpoint>> device(const std::string& id) override {
    Connection::Lock lock(*conn_);
    PV_TRY_ASSIGN(auto source, source_by_name(*conn_, id));
    if (source && !source->is_monitor) return make(Flow::Capture, *source);
    PV_TRY_ASSIGN(auto sink, sink_by_name(*conn_, id));
    if (sink) return make(Flow::Render, *sink);
    return fail("no sound device has this id", ErrorKind::NotFound);
  }

  Result<std::vector<std::unique_ptr<Endpoint>>> endpoints(Flow flow) override {
    Connection::Lock lock(*conn_);
    PV_TRY_ASSIGN(auto list, list_devices(*conn_, flow));
    std::vector<std::unique_ptr<Endpoint>> out;
    for (const auto& d : list) out.push_back(make(flow, d));
    return out;
  }

  Status activate_process_loopback(uint32_t pid, ActivationHandler handler) override {
    if (!handler) return fail("no one to hand the sound client to", ErrorKind::InvalidInput);
    if (pid == 0) return fail("no process", ErrorKind::InvalidInput);
    auto route = std::make_shared<AppRoute>(conn_, pid);
    Status st;
    {
      Connection::Lock lock(*conn_);
      st = route->set_up();
    }
    // Undone outside the lock: the route takes it itself.
    if (!st) return st;
    auto client = std::make_shared<PulseClient>(conn_, PulseClient::Kind::AppMonitor, route->monitor(), route);
    handler(std::unique_ptr<AudioClient>(new PulseAudioClient(std::move(client))));
    return ok();
  }

 private:
  std::unique_ptr<Endpoint> make(Flow flow, const DeviceInfo& d) {
    return std::make_unique<PulseEndpoint>(conn_, flow, d.name, d.description);
  }
  std::shared_ptr<Connection> conn_;
};

class PulseSystem final : public AudioSystem {
 public:
  Result<std::unique_ptr<DeviceEnumerator>> create_enumerator() override {
    PV_TRY_ASSIGN(auto conn, Connection::get());
    return std::unique_ptr<DeviceEnumerator>(new PulseEnumerator(std::move(conn)));
  }
};

std::mutex g_system_mutex;
std::shared_ptr<AudioSystem> g_installed;

}  // namespace

std::shared_ptr<AudioSystem> pulse_system() {
  static const std::shared_ptr<AudioSystem> sys = std::make_shared<PulseSystem>();
  return sys;
}

AudioSystem& system() {
  std::lock_guard lock(g_system_mutex);
  if (g_installed) return *g_installed;
  return *pulse_system();
}

std::shared_ptr<AudioSystem> install_system(std::shared_ptr<AudioSystem> sys) {
  std::lock_guard lock(g_system_mutex);
  auto old = std::move(g_installed);
  g_installed = std::move(sys);
  return old;
}

}  // namespace palvoro::platform::audio
