#pragma once
// Writes the open project's files behind the window, so that a save an
// agent's change asks for does not hold the window while the disk is slow.
//
// Saves are written in the order they were asked for. A save asked for while
// an older one into the same folder waits replaces it: the newer copy holds
// every change of the older, so it is written once and both callers hear its
// outcome. A save into another folder (Save As) waits behind the others, so
// that an older copy never lands over a newer one and nobody writes the
// project's files by other means.
//
// The writing is the newest-wins worker's, in its finish form: each save
// queued hands it the job "write what is queued", which waits behind the one
// under way in place of any that waited (the same job). The saves waiting
// are the writer's own list, since several may wait at once (one into
// another folder behind one into this) and none of them may be dropped.
//
// A project closed while its writer still writes lets go of the writer,
// which is ended behind the window: what was queued is written first. The
// saves every writer of the process still owes are counted, so that the
// quit waits for them and a project opened again reads what they wrote.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "base/src/latest_job.h"
#include "project/src/document.h"
#include "project/src/transcript/transcript.h"

namespace palvoro {

class ProjectWriter {
 public:
  // Runs behind the window, on the thread that wrote the save it belongs
  // to, once that save is written or has failed.
  using Written = std::function<void(const Status&)>;

  struct Save {
    Project project;
    std::optional<Transcript> transcript;
    std::filesystem::path folder;
    std::uint64_t revision = 0;
    // A save into a new folder: what the save made of it (the folder, or a
    // parent it made too), taken away again when the save fails, so that a
    // half-written project does not stand in the way of the next try.
    std::filesystem::path made;
    // The project keeps no transcript: one the folder holds from before goes.
    bool clear_transcript = false;
  };

  // What a finished save left, for the UI thread to take in.
  struct Finished {
    std::uint64_t revision = 0;
    std::filesystem::path folder;
    Status status;
  };

  // `wake` runs behind the window after each save (it ends the UI thread's
  // wait, so that a finished save is taken in at once).
  explicit ProjectWriter(std::function<void()> wake = {});
  // Writes everything still queued, then ends: nothing asked for is
  // dropped. As long as the last save's write: the window lets go of a
  // writer behind it (`EndedBehind`).
  ~ProjectWriter() = default;
  ProjectWriter(const ProjectWriter&) = delete;
  ProjectWriter& operator=(const ProjectWriter&) = delete;

  // Queues a save. When no thread can be had for the writing, the saves
  // queued are written here, on the calling thread, so that none is lost;
  // the outcome of each reaches its callers either way, and this never
  // fails.
  Status queue(Save save, Written written);
  // Adds `written` to the callers of the save of `revision` into `folder`
  // that waits or is being written, so that the same copy is not written
  // twice: true when there is one (`written` is taken), false otherwise
  // (`written` is left as it was). A save of that copy already written,
  // whose outcome `take_finished` has not yet handed over, counts too:
  // `written` then runs at once, on the caller's thread. Looked up under the
  // writer's lock, so that a write ending meanwhile is found either way.
  bool tell_when_written(std::uint64_t revision, const std::filesystem::path& folder, Written& written);
  // Waits until every queued save is written and its callers have heard
  // how it went (checked as every wait is: the window thread asks for an
  // answer instead).
  void drain();
  // The saves written since the last call, oldest first.
  std::vector<Finished> take_finished();
  // The revision of the newest save queued or being written, if any.
  std::optional<std::uint64_t> revision_in_flight() const;

  // Waits until every save queued on any writer of the process, those of
  // projects already closed too, is written (checked as every wait is).
  static void wait_for_every_write();
  // Waits until no writer of the process has a save into `folder` queued or
  // being written, so that reading the folder finds what they wrote.
  static void wait_for_writes_into(const std::filesystem::path& folder);
  // Whether a writer of the process has a save into `folder` queued or being
  // written (a look, no wait).
  static bool writing_into(const std::filesystem::path& folder);

 private:
  struct Job {
    Save save;
    std::vector<Written> written;
  };
  // What the writer shares with the jobs that write its saves, under
  // `mutex`: the window's thread takes it only for a moment, and the
  // copies are written and let go of outside it.
  struct Book {
    std::function<void()> wake;
    std::mutex mutex;
    std::deque<Job> waiting;                  // the saves to write, oldest first
    std::optional<std::uint64_t> writing;     // the revision being written
    std::filesystem::path writing_folder;     // where it is being written
    std::vector<Written> writing_told;        // callers added while it is written
    std::vector<Finished> finished;
  };
  // The worker's job: writes the saves queued, oldest first, until none is
  // left (those queued meanwhile too).
  static void write_queued(Book& book);
  // Writes the oldest save queued and tells its callers; false when none
  // waited.
  static bool write_next(Book& book);
  static Status write(const Save& save);

  std::shared_ptr<Book> book_;
  // Last, so that it goes first: what is queued is written before the book
  // the jobs share goes with the writer (they hold it too).
  LatestJob<void, UnderWay::Finishes> work_;
};

}  // namespace palvoro
