// The record of the jobs the program's end stopped: a job is found by its
// id and owner only, a later note of it replaces the earlier one, and notes
// past their time or a record that can't be read count as none.

#include <gtest/gtest.h>

#include "agent/src/wire/ended_jobs.h"
#include "base/testing/testing.h"

namespace palvoro::wire {
namespace {

EndedJob ended(std::string id, std::string owner, std::string text, std::int64_t unix_ms) {
  EndedJob e;
  e.id = std::move(id);
  e.owner = std::move(owner);
  e.text = std::move(text);
  e.unix_ms = unix_ms;
  return e;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(EndedJobs, FoundByIdAndOwnerTheLatestNoteOfAJobWinsAndOldNotesGo) {
  test::TempDir dir;
  const auto record = ended_jobs_path((dir.path() / "agent.sock").string());
  EXPECT_EQ(record.filename(), "agent.sock-ended-jobs.json");
  EXPECT_FALSE(find_ended_job(record, "a", "job-1")) << "no record: no note";

  const std::int64_t now = now_ms();
  const std::int64_t old = now - std::chrono::milliseconds(kEndedJobsKept).count() - 1000;
  const EndedJob first[] = {ended("job-1", "a", "stopped", now), ended("job-2", "a", "old", old),
                            ended("job-1", "b", "theirs", now)};
  ASSERT_TRUE(note_ended_jobs(record, first));
  struct Case {
    const char* owner;
    const char* id;
    const char* text;  // null: none
  };
  for (const Case& c : {Case{"a", "job-1", "stopped"}, Case{"b", "job-1", "theirs"}, Case{"a", "job-2", nullptr},
                        Case{"c", "job-1", nullptr}, Case{"a", "job-3", nullptr}}) {
    const auto found = find_ended_job(record, c.owner, c.id);
    ASSERT_EQ(found.has_value(), c.text != nullptr) << c.owner << " " << c.id;
    if (found) {
      EXPECT_EQ(found->text, c.text);
    }
  }

  // What the job really came to, noted once it stopped, replaces the first
  // word; the other notes stay.
  EndedJob done = ended("job-1", "a", "finished", now);
  done.state = "done";
  ASSERT_TRUE(note_ended_jobs(record, std::span<const EndedJob>(&done, 1)));
  const auto found = find_ended_job(record, "a", "job-1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text, "finished");
  EXPECT_EQ(found->state, "done");
  EXPECT_TRUE(find_ended_job(record, "b", "job-1"));

  // A record that isn't one holds no notes, and the next note writes it anew.
  test::write_text(record, "{not json");
  EXPECT_FALSE(find_ended_job(record, "a", "job-1"));
  ASSERT_TRUE(note_ended_jobs(record, first));
  EXPECT_TRUE(find_ended_job(record, "a", "job-1"));
}

}  // namespace
}  // namespace palvoro::wire
