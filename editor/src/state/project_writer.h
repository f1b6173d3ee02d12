#pragma once
// Writes the open project's files on a thread of its own, so that a save an
// agent's change asks for does not hold the window while the disk is slow.
//
// Saves are written in the order they were asked for. A save asked for while
// an older one into the same folder waits replaces it: the newer copy holds
// every change of the older, so it is written once and both callers hear its
// outcome. A save into another folder (Save As) waits behind the others, so
// that an older copy never lands over a newer one and nobody writes the
// project's files by other means.
//
// A project closed while its writer still writes lets go of the writer,
// which is ended behind the window: what was queued is written first. The
// saves every writer of the process still owes are counted, so that the
// quit waits for them and a project opened again reads what they wrote.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "project/src/document.h"
#include "project/src/transcript/transcript.h"

namespace palvoro {

class ProjectWriter {
 public:
  // Runs on the writer's thread once the save it belongs to is written or
  // has failed.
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

  // `wake` runs on the writer's thread after each save (it ends the UI
  // thread's wait, so that a finished save is taken in at once).
  explicit ProjectWriter(std::function<void()> wake = {});
  // Writes everything still queued, then ends the thread: nothing asked for
  // is dropped. As long as the last save's write: the window lets go of a
  // writer behind it (`EndedBehind`).
  ~ProjectWriter();
  ProjectWriter(const ProjectWriter&) = delete;
  ProjectWriter& operator=(const ProjectWriter&) = delete;

  // Queues a save. Fails only when the writer's thread cannot be started;
  // the save is then not queued and `written` is not called.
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
  void run();
  static Status write(const Save& save);

  std::function<void()> wake_;
  mutable std::mutex mutex_;
  Condition changed_{"the project writer's saves"};
  std::deque<Job> waiting_;                  // the saves to write, oldest first
  std::optional<std::uint64_t> writing_;     // the revision being written
  std::filesystem::path writing_folder_;     // where it is being written
  std::vector<Written> writing_told_;        // callers added while it is written
  bool telling_ = false;                     // a written save's callers are being told
  std::vector<Finished> finished_;
  bool stopping_ = false;
  Thread thread_;
};

}  // namespace palvoro
