#include "editor/src/state/project_writer.h"

#include <algorithm>
#include <utility>

#include "base/src/log.h"
#include "project/src/transcript/store.h"

namespace palvoro {

namespace {

// The folders of the saves the process's writers still owe, one entry for
// each save queued and not yet written. Never destroyed: a writer ended
// behind the window may still count down while the statics go.
struct Owed {
  std::mutex mutex;
  Condition changed{"the project writers' saves still owed"};
  std::vector<std::filesystem::path> folders;
};

Owed& owed() {
  static Owed* o = new Owed();  // NOLINT: kept on purpose
  return *o;
}

void owe(const std::filesystem::path& folder) {
  Owed& o = owed();
  std::lock_guard lock(o.mutex);
  o.folders.push_back(folder.lexically_normal());
}

void paid(const std::filesystem::path& folder) {
  Owed& o = owed();
  {
    std::lock_guard lock(o.mutex);
    const auto at = std::find(o.folders.begin(), o.folders.end(), folder.lexically_normal());
    if (at != o.folders.end()) o.folders.erase(at);
  }
  o.changed.notify_all();
}

}  // namespace

ProjectWriter::ProjectWriter(std::function<void()> wake) : wake_(std::move(wake)) {}

ProjectWriter::~ProjectWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ProjectWriter::wait_for_every_write() {
  Owed& o = owed();
  std::unique_lock lock(o.mutex);
  o.changed.wait(lock, [&] { return o.folders.empty(); });
}

void ProjectWriter::wait_for_writes_into(const std::filesystem::path& folder) {
  const std::filesystem::path normal = folder.lexically_normal();
  Owed& o = owed();
  std::unique_lock lock(o.mutex);
  o.changed.wait(lock, [&] { return std::find(o.folders.begin(), o.folders.end(), normal) == o.folders.end(); });
}

bool ProjectWriter::writing_into(const std::filesystem::path& folder) {
  const std::filesystem::path normal = folder.lexically_normal();
  Owed& o = owed();
  std::lock_guard lock(o.mutex);
  return std::find(o.folders.begin(), o.folders.end(), normal) != o.folders.end();
}

Status ProjectWriter::queue(Save save, Written written) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    auto started = Thread::spawn("project-writer", [this] { run(); });
    if (!started) return tl::unexpected(started.error());
    thread_ = std::move(*started);
  }
  // The newer copy of the same folder holds the older one's changes: write
  // it in its place. The older copy is let go of after the lock.
  std::optional<Save> replaced;
  if (!waiting_.empty() && waiting_.back().save.folder == save.folder && waiting_.back().save.made.empty() &&
      save.made.empty()) {
    replaced = std::exchange(waiting_.back().save, std::move(save));
  } else {
    owe(save.folder);
    waiting_.push_back(Job{std::move(save), {}});
  }
  waiting_.back().written.push_back(std::move(written));
  lock.unlock();
  changed_.notify_all();
  return {};
}

bool ProjectWriter::tell_when_written(std::uint64_t revision, const std::filesystem::path& folder, Written& written) {
  std::unique_lock lock(mutex_);
  for (Job& job : waiting_) {
    if (job.save.revision != revision || job.save.folder != folder) continue;
    job.written.push_back(std::move(written));
    return true;
  }
  if (writing_ == revision && writing_folder_ == folder) {
    writing_told_.push_back(std::move(written));
    return true;
  }
  // Written already, its outcome not yet taken: the folder holds that copy
  // when the last write into it was this one and it succeeded.
  const auto last_into = std::find_if(finished_.rbegin(), finished_.rend(),
                                      [&](const Finished& f) { return f.folder == folder; });
  if (last_into == finished_.rend() || last_into->revision != revision || !last_into->status) return false;
  lock.unlock();
  if (written) std::exchange(written, {})(Status{});
  return true;
}

void ProjectWriter::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_ && !telling_; });
}

std::vector<ProjectWriter::Finished> ProjectWriter::take_finished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

std::optional<std::uint64_t> ProjectWriter::revision_in_flight() const {
  std::lock_guard lock(mutex_);
  if (!waiting_.empty()) return waiting_.back().save.revision;
  return writing_;
}

Status ProjectWriter::write(const Save& save) {
  Status status = Project::save(save.project, save.folder);
  if (status && save.transcript) {
    status = transcript::save_store(*save.transcript, save.folder);
  } else if (status && save.clear_transcript) {
    clear_transcript_store(save.folder, true);
  }
  if (!status && !save.made.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(save.made, ec);
    if (ec) log::line("editor", "a failed save left " + save.made.string() + " behind: " + ec.message());
  }
  return status;
}

void ProjectWriter::run() {
  // Writing gives way to the window, whose thread takes this lock only for
  // a moment and never while the writer holds it long: the copies are
  // written and let go of outside it.
  give_way_to_the_window();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    if (waiting_.empty()) return;  // stopping with nothing left to write
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = job.save.revision;
    writing_folder_ = job.save.folder;
    lock.unlock();

    Status status = write(job.save);
    // The save is over before its callers hear of it: what they do next
    // (an agent's next call, a rename) finds nothing being written, however
    // long this thread waits for the processor in between.
    lock.lock();
    finished_.push_back({job.save.revision, job.save.folder, status});
    writing_.reset();
    writing_folder_.clear();
    for (Written& told : writing_told_) job.written.push_back(std::move(told));
    writing_told_.clear();
    telling_ = true;
    changed_.notify_all();
    lock.unlock();
    for (const Written& written : job.written) {
      if (written) written(status);
    }
    const std::filesystem::path folder = job.save.folder;
    { Job written_out = std::move(job); }
    lock.lock();
    telling_ = false;
    changed_.notify_all();
    lock.unlock();
    // Owed until its callers have heard: whoever waits for every write
    // finds their answers given too.
    paid(folder);
    if (wake_) wake_();
    lock.lock();
  }
}

}  // namespace palvoro
