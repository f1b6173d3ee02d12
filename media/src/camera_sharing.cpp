#include "media/src/camera_sharing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <variant>

#include "base/src/owned_thread.h"
#include "media/src/runtime.h"

namespace palvoro {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// How long one read of the camera thread waits before it looks at its
// subscribers again: departures and reopen requests are noticed between
// reads, also when the camera has gone quiet.
constexpr auto kReadSlice = 200ms;

// Why a camera stops.
struct NoSubscribers {};
struct EndOfStream {};
using StopReason = std::variant<NoSubscribers, EndOfStream, std::string>;

struct Registry {
  std::mutex mutex;  // guards cameras and threads
  std::vector<std::shared_ptr<SharedCamera>> cameras;
  // The camera threads by camera (each ends once its camera has no
  // subscriber left): the next subscriber that starts a camera waits for
  // those of the same camera first (so that a camera is closed before it is
  // opened again) and joins those that have finished.
  std::multimap<std::string, OwnedThread> threads;
  std::atomic<uint64_t> next_number{1};
};

// Never destroyed: camera threads may still be closing their cameras when
// the process exits, and must not be joined from a static destructor.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::string describe(const Camera& cam) {
  return cam.name() + " at " + std::to_string(cam.width()) + "x" + std::to_string(cam.height()) + " " +
         std::to_string(std::llround(cam.frame_rate())) + " fps";
}

void signal(SubscriberSlot& slot) { slot.changed.notify_all(); }

// Takes the camera out of the registry and tells its subscribers; false when
// it was to stop for lack of subscribers but somebody joined meanwhile.
bool stop_camera(const std::shared_ptr<SharedCamera>& cam, const StopReason& reason) {
  Registry& reg = registry();
  std::vector<SharedCamera::Subscriber> subscribers;
  {
    std::lock_guard reg_lock(reg.mutex);
    std::lock_guard cam_lock(cam->mutex);
    if (std::holds_alternative<NoSubscribers>(reason) && !cam->subscribers.empty()) return false;
    std::erase(reg.cameras, cam);
    cam->description.reset();
    subscribers.swap(cam->subscribers);
    const std::string* message = std::get_if<std::string>(&reason);
    for (auto& s : subscribers) {
      {
        std::lock_guard slot_lock(s.slot->mutex);
        if (s.slot->start == SubscriberSlot::Start::Unset) {
          s.slot->start = SubscriberSlot::Start::Failed;
          s.slot->start_text = message ? *message : "the camera stopped";
        } else if (s.slot->start == SubscriberSlot::Start::Started) {
          s.slot->end = message ? SubscriberSlot::End::EndedWithMessage : SubscriberSlot::End::Ended;
          if (message) s.slot->end_message = *message;
        }
      }
      signal(*s.slot);
    }
  }
  return true;
}

void camera_rounds(const std::shared_ptr<SharedCamera>& cam) {
  std::optional<Camera> open;
  auto last_picture = Clock::now();
  for (;;) {
    // 1. What the subscribers want.
    uint32_t wanted = 0;
    bool reopen = false;
    bool empty = false;
    {
      std::lock_guard lock(cam->mutex);
      const bool any_recording = std::any_of(cam->subscribers.begin(), cam->subscribers.end(),
                                             [](const auto& s) { return s.recording; });
      for (const auto& s : cam->subscribers) {
        if (!any_recording || s.recording) wanted = std::max(wanted, s.max_height);
      }
      reopen = std::exchange(cam->reopen_requested, false);
      empty = cam->subscribers.empty();
    }
    // 2. Nobody left.
    if (empty) {
      if (stop_camera(cam, NoSubscribers{})) return;
      continue;
    }
    // 3. The mode.
    bool keep = open && !reopen;
    if (open && reopen) {
      auto mode = camera::choose_mode(open->modes(), wanted);
      keep = mode && mode->native_index == open->mode().native_index;
    }
    if (!keep) {
      open.reset();
      auto opened = Camera::open(cam->id, wanted);
      if (!opened) {
        stop_camera(cam, opened.error().to_string());
        return;
      }
      open.emplace(std::move(*opened));
      last_picture = Clock::now();
      std::lock_guard lock(cam->mutex);
      cam->description = describe(*open);
    }
    // 4 and 5. Tell the waiting subscribers, unless the wishes changed again.
    {
      std::lock_guard lock(cam->mutex);
      if (cam->reopen_requested) continue;
      for (auto& s : cam->subscribers) {
        {
          std::lock_guard slot_lock(s.slot->mutex);
          if (s.slot->start != SubscriberSlot::Start::Unset) continue;
          s.slot->start = SubscriberSlot::Start::Started;
          s.slot->start_text = cam->description.value_or("");
        }
        signal(*s.slot);
      }
    }
    // 6. One frame for everyone.
    auto read = open->read_frame(std::chrono::duration_cast<std::chrono::milliseconds>(kReadSlice));
    if (!read) {
      stop_camera(cam, read.error().to_string());
      return;
    }
    if (read->outcome == CameraRead::Outcome::Ended) {
      stop_camera(cam, EndOfStream{});
      return;
    }
    if (read->outcome == CameraRead::Outcome::TimedOut) {
      // A camera that goes quiet without saying so is stopped rather than
      // waited on for ever.
      if (Clock::now() - last_picture >= camera_share::kSilenceLimit) {
        stop_camera(cam, std::string("the camera stopped sending pictures"));
        return;
      }
      continue;
    }
    last_picture = Clock::now();
    auto frame = std::make_shared<const CameraFrame>(std::move(read->frame));
    std::lock_guard lock(cam->mutex);
    for (auto& s : cam->subscribers) {
      {
        std::lock_guard slot_lock(s.slot->mutex);
        if (s.slot->start != SubscriberSlot::Start::Started) continue;
        while (!s.slot->queue.empty() && s.slot->queue.size() >= s.slot->capacity) s.slot->queue.pop_front();
        s.slot->queue.push_back(frame);
      }
      signal(*s.slot);
    }
  }
}

void camera_thread(const std::shared_ptr<SharedCamera>& cam) {
  (void)media_runtime::ensure_started();
  try {
    camera_rounds(cam);
  } catch (...) {
    stop_camera(cam, std::string("reading the camera failed unexpectedly"));
  }
}

}  // namespace

// Lets the free functions below build subscriptions.
struct CameraShareAccess {
  static CameraSubscription make(std::shared_ptr<SharedCamera> cam, std::shared_ptr<SubscriberSlot> slot,
                                 uint64_t number) {
    CameraSubscription s;
    s.camera_ = std::move(cam);
    s.slot_ = std::move(slot);
    s.number_ = number;
    return s;
  }
  static void set_description(CameraSubscription& s, std::string d) { s.description_ = std::move(d); }
};

// ---------------------------------------------------------------------------

CameraSubscription::CameraSubscription(CameraSubscription&&) noexcept = default;

CameraSubscription& CameraSubscription::operator=(CameraSubscription&& other) noexcept {
  if (this != &other) {
    unsubscribe();
    description_ = std::move(other.description_);
    camera_ = std::move(other.camera_);
    slot_ = std::move(other.slot_);
    number_ = other.number_;
  }
  return *this;
}

CameraSubscription::~CameraSubscription() { unsubscribe(); }

void CameraSubscription::unsubscribe() {
  if (!camera_) return;
  {
    std::lock_guard lock(camera_->mutex);
    std::erase_if(camera_->subscribers, [&](const auto& s) { return s.number == number_; });
  }
  camera_.reset();
  slot_.reset();
}

Result<NextFrame> CameraSubscription::next_frame(std::chrono::milliseconds limit) {
  if (!slot_) return NextFrame{NextFrame::Kind::Ended, nullptr};
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(slot_->mutex);
  for (;;) {
    if (!slot_->queue.empty()) {
      auto frame = std::move(slot_->queue.front());
      slot_->queue.pop_front();
      return NextFrame{NextFrame::Kind::Frame, std::move(frame)};
    }
    if (slot_->end == SubscriberSlot::End::Ended) return NextFrame{NextFrame::Kind::Ended, nullptr};
    if (slot_->end == SubscriberSlot::End::EndedWithMessage) return fail(slot_->end_message);
    if (slot_->changed.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
      // One last look: a frame may have come with the time-out.
      if (!slot_->queue.empty()) continue;
      if (slot_->end != SubscriberSlot::End::NotEnded) continue;
      return NextFrame{NextFrame::Kind::Timeout, nullptr};
    }
  }
}

namespace camera_share {

Result<CameraSubscription> open(const std::optional<std::string>& id, bool recording, uint32_t max_height) {
  PV_TRY(media_runtime::ensure_started());
  std::string chosen;
  if (id) {
    chosen = *id;
  } else {
    PV_TRY_ASSIGN(auto devices, camera::list_devices());
    if (devices.empty()) return fail("this computer has no camera");
    chosen = devices.front().symbolic_link;
  }
  return acquire(chosen, recording, max_height, std::chrono::seconds(10));
}

Result<CameraSubscription> acquire(const std::string& id, bool recording, uint32_t max_height,
                                   std::chrono::milliseconds start_limit) {
  Registry& reg = registry();
  const uint64_t number = reg.next_number.fetch_add(1);
  auto slot = std::make_shared<SubscriberSlot>();
  slot->capacity = recording ? 8 : 1;

  std::shared_ptr<SharedCamera> cam;
  bool created = false;
  decltype(Registry::threads) stopping;  // joined outside the lock
  {
    std::lock_guard reg_lock(reg.mutex);
    for (const auto& c : reg.cameras) {
      if (c->id == id) {
        cam = c;
        break;
      }
    }
    if (cam) {
      std::lock_guard cam_lock(cam->mutex);
      const bool others_record = std::any_of(cam->subscribers.begin(), cam->subscribers.end(),
                                             [](const auto& s) { return s.recording; });
      cam->subscribers.push_back({recording, max_height, number, slot});
      if (recording && !others_record) {
        cam->reopen_requested = true;
      } else if (cam->description) {
        {
          std::lock_guard slot_lock(slot->mutex);
          slot->start = SubscriberSlot::Start::Started;
          slot->start_text = *cam->description;
        }
        signal(*slot);
      }
    } else {
      cam = std::make_shared<SharedCamera>();
      cam->id = id;
      cam->subscribers.push_back({recording, max_height, number, slot});
      reg.cameras.push_back(cam);
      created = true;
      // Threads of this camera that are still closing it, and finished ones.
      for (auto it = reg.threads.begin(); it != reg.threads.end();) {
        auto next = std::next(it);
        if (it->first == id || it->second.finished()) stopping.insert(reg.threads.extract(it));
        it = next;
      }
    }
  }
  auto subscription = CameraShareAccess::make(cam, slot, number);

  if (created) {
    for (auto& [camera, t] : stopping) t.finish();
    // Started and kept under the registry's lock, which the camera's thread
    // takes before it stops the camera: it is listed before a later
    // subscriber could find the camera gone and start another.
    std::lock_guard reg_lock(reg.mutex);
    auto thread = OwnedThread::spawn("camera", [cam](const CancelFlag&) { camera_thread(cam); });
    if (!thread) {
      std::erase(reg.cameras, cam);
      return fail(std::move(thread.error()));
    }
    reg.threads.emplace(id, std::move(*thread));
  }

  const auto deadline = Clock::now() + start_limit;
  std::unique_lock lock(slot->mutex);
  slot->changed.wait_until(lock, deadline, [&] { return slot->start != SubscriberSlot::Start::Unset; });
  switch (slot->start) {
    case SubscriberSlot::Start::Started: {
      std::string description = slot->start_text;
      lock.unlock();
      CameraShareAccess::set_description(subscription, std::move(description));
      return subscription;
    }
    case SubscriberSlot::Start::Failed: {
      std::string text = slot->start_text;
      lock.unlock();
      return fail(std::move(text));
    }
    case SubscriberSlot::Start::Unset: break;
  }
  lock.unlock();
  return fail("the camera didn't start");
}

}  // namespace camera_share
}  // namespace palvoro
