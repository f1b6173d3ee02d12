#include "editor/src/state/project_writer.h"

#include <utility>

#include "base/src/waits.h"
#include "project/src/transcript/store.h"

namespace palvoro {

ProjectWriter::ProjectWriter(std::function<void()> wake) : wake_(std::move(wake)) {}

ProjectWriter::~ProjectWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The person's edits are on disk before their project goes (a project
  // opened again next reads them): this wait is meant, and as long as the
  // last save's write.
  waits::Allow keeping("the saves asked for are written before the project goes");
  thread_.join();
}

Status ProjectWriter::queue(Save save, Written written) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    auto started = Thread::spawn("project-writer", [this] { run(); });
    if (!started) return tl::unexpected(started.error());
    thread_ = std::move(*started);
  }
  // The newer copy holds the older one's changes: write it in its place.
  // The older copy is let go of after the lock.
  std::optional<Save> replaced;
  if (waiting_) {
    replaced = std::exchange(waiting_->save, std::move(save));
  } else {
    waiting_.emplace(Job{std::move(save), {}});
  }
  waiting_->written.push_back(std::move(written));
  lock.unlock();
  changed_.notify_all();
  return {};
}

bool ProjectWriter::tell_when_written(std::uint64_t revision, const std::filesystem::path& folder, Written& written) {
  std::lock_guard lock(mutex_);
  if (waiting_ && waiting_->save.revision == revision && waiting_->save.folder == folder) {
    waiting_->written.push_back(std::move(written));
    return true;
  }
  if (writing_ == revision && writing_folder_ == folder) {
    writing_told_.push_back(std::move(written));
    return true;
  }
  return false;
}

void ProjectWriter::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !waiting_ && !writing_ && !telling_; });
}

std::vector<ProjectWriter::Finished> ProjectWriter::take_finished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

std::optional<std::uint64_t> ProjectWriter::revision_in_flight() const {
  std::lock_guard lock(mutex_);
  if (waiting_) return waiting_->save.revision;
  return writing_;
}

void ProjectWriter::run() {
  // Writing gives way to the window, whose thread takes this lock only for
  // a moment and never while the writer holds it long: the copies are
  // written and let go of outside it.
  give_way_to_the_window();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || stopping_; });
    if (!waiting_) return;  // stopping with nothing left to write
    Job job = std::move(*waiting_);
    waiting_.reset();
    writing_ = job.save.revision;
    writing_folder_ = job.save.folder;
    lock.unlock();

    Status status = Project::save(job.save.project, job.save.folder);
    if (status && job.save.transcript) status = transcript::save_store(*job.save.transcript, job.save.folder);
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
    { Job written_out = std::move(job); }
    lock.lock();
    telling_ = false;
    changed_.notify_all();
    lock.unlock();
    if (wake_) wake_();
    lock.lock();
  }
}

}  // namespace palvoro
