#include "editor/src/state/project_writer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/waits.h"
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

ProjectWriter::ProjectWriter(std::function<void()> wake) : book_(std::make_shared<Book>()) {
  book_->wake = std::move(wake);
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
  // The older copy a newer one replaces is let go of after the lock.
  std::optional<Save> replaced;
  {
    std::lock_guard lock(book_->mutex);
    std::deque<Job>& waiting = book_->waiting;
    // The newer copy of the same folder holds the older one's changes: write
    // it in its place.
    if (!waiting.empty() && waiting.back().save.folder == save.folder && waiting.back().save.made.empty() &&
        save.made.empty()) {
      replaced = std::exchange(waiting.back().save, std::move(save));
    } else {
      owe(save.folder);
      waiting.push_back(Job{std::move(save), {}});
    }
    waiting.back().written.push_back(std::move(written));
  }
  // Whichever job writes next finds this save queued: one under way goes on
  // to it, else this one, which waits in place of any that waited.
  (void)work_.start("project-writer", AtQuit::Finish, {},
                    [book = book_](const CancelFlag&) { write_queued(*book); });
  return {};
}

bool ProjectWriter::tell_when_written(std::uint64_t revision, const std::filesystem::path& folder, Written& written) {
  std::unique_lock lock(book_->mutex);
  for (Job& job : book_->waiting) {
    if (job.save.revision != revision || job.save.folder != folder) continue;
    job.written.push_back(std::move(written));
    return true;
  }
  if (book_->writing == revision && book_->writing_folder == folder) {
    book_->writing_told.push_back(std::move(written));
    return true;
  }
  // Written already, its outcome not yet taken: the folder holds that copy
  // when the last write into it was this one and it succeeded.
  const std::vector<Finished>& finished = book_->finished;
  const auto last_into =
      std::find_if(finished.rbegin(), finished.rend(), [&](const Finished& f) { return f.folder == folder; });
  if (last_into == finished.rend() || last_into->revision != revision || !last_into->status) return false;
  lock.unlock();
  if (written) std::exchange(written, {})(Status{});
  return true;
}

void ProjectWriter::drain() { work_.flush(); }

std::vector<ProjectWriter::Finished> ProjectWriter::take_finished() {
  std::lock_guard lock(book_->mutex);
  return std::exchange(book_->finished, {});
}

std::optional<std::uint64_t> ProjectWriter::revision_in_flight() const {
  std::lock_guard lock(book_->mutex);
  if (!book_->waiting.empty()) return book_->waiting.back().save.revision;
  return book_->writing;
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

void ProjectWriter::write_queued(Book& book) {
  // Writing gives way to the window. Only a thread of the writer's own does:
  // with none to be had, the saves are written where they were asked for.
  if (!waits::on_window_thread()) give_way_to_the_window();
  while (write_next(book)) {
  }
}

bool ProjectWriter::write_next(Book& book) {
  std::unique_lock lock(book.mutex);
  if (book.waiting.empty()) return false;
  Job job = std::move(book.waiting.front());
  book.waiting.pop_front();
  book.writing = job.save.revision;
  book.writing_folder = job.save.folder;
  lock.unlock();

  Status status = write(job.save);
  // The save is over before its callers hear of it: what they do next (an
  // agent's next call, a rename) finds nothing being written, however long
  // this thread waits for the processor in between.
  lock.lock();
  book.finished.push_back({job.save.revision, job.save.folder, status});
  book.writing.reset();
  book.writing_folder.clear();
  for (Written& told : book.writing_told) job.written.push_back(std::move(told));
  book.writing_told.clear();
  lock.unlock();
  for (const Written& written : job.written) {
    if (written) written(status);
  }
  const std::filesystem::path folder = job.save.folder;
  { Job written_out = std::move(job); }
  // Owed until its callers have heard: whoever waits for every write finds
  // their answers given too.
  paid(folder);
  if (book.wake) book.wake();
  return true;
}

}  // namespace palvoro
