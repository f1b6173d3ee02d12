// Presenter clips made against a loopback HeyGen: a clip walked from upload
// to import, five lines on three workers, a failed render, a video that
// never finishes, an order collected after a restart, and a clip already
// made that costs nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/src/retire.h"
#include "base/src/waits.h"
#include "base/testing/testing.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/narration/presenter_fixture.h"
#include "project/src/narration.h"
#include "recording-format/src/folder.h"

namespace palvoro::presenter {
namespace {

namespace fs = std::filesystem;

class PresenterJobs : public test::PresenterService {
 protected:
  std::size_t start(const std::vector<std::uint64_t>& ids, bool must_match = false) {
    return start_jobs(*editor.project, ids, std::string("avatar_iv"), "1080p", must_match, maker(), editor.wake);
  }
  const NarrationClip& line(std::uint64_t id) {
    for (const NarrationClip& c : editor.project->project.narration)
      if (c.id == id) return c;
    throw std::runtime_error("no such line");
  }
};

TEST(PresenterTexts, WaitingAndTheOrderKey) {
  using std::chrono::seconds;
  EXPECT_EQ(waiting_text("processing", seconds(125)), "Rendering on HeyGen \u00b7 2:05");
  EXPECT_EQ(waiting_text("waiting", seconds(0)), "In line at HeyGen \u00b7 0:00");
  EXPECT_EQ(waiting_text("pending", seconds(1800)), "In line at HeyGen \u00b7 30:00");
  const auto epoch = std::chrono::system_clock::time_point{};
  EXPECT_EQ(idempotency_key(epoch + std::chrono::nanoseconds(1234567)), "palvoro-1234567");
  EXPECT_EQ(idempotency_key(epoch - std::chrono::hours(24)), "palvoro-0") << "a clock before 1970";
}

TEST_F(PresenterJobs, AClipIsUploadedOrderedWaitedForDownloadedAndImported) {
  choose_look();
  const std::uint64_t a = spoken_line("Welcome to the demo.", 300);
  const std::uint64_t revision = editor.project->edit_revision;
  ASSERT_EQ(start({a}), 1u);
  EXPECT_EQ(status_of(*editor.project, a)->text, "Starting\u2026");
  poll_until_settled();

  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(finished, 1u);
  EXPECT_EQ(status_of(*editor.project, a), nullptr) << "a finished line has no state";
  EXPECT_GT(editor.project->edit_revision, revision) << "what is cached against the project sees the clip";
  ASSERT_EQ(idempotency_keys.size(), 1u);
  EXPECT_TRUE(idempotency_keys[0].starts_with("palvoro-")) << idempotency_keys[0];

  // The clip folder holds the video, its recording without sound and the
  // record; the work folder and the order are gone.
  const fs::path clip = narration::presenter_dir(editor.project->recording.folder, "look-1", line(a).audio_key());
  EXPECT_TRUE(fs::is_regular_file(clip / "clip.mp4"));
  EXPECT_TRUE(fs::is_directory(clip / "recording" / session_dir_name(0)));
  EXPECT_FALSE(fs::exists(clip / "recording" / session_dir_name(0) / "audio-mic"));
  EXPECT_FALSE(fs::exists(clip.parent_path() / ("." + line(a).audio_key() + ".work")));
  EXPECT_FALSE(pending::read(clip));
  const auto meta = narration::read_presenter_json(clip);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->look_id, "look-1");
  EXPECT_EQ(meta->engine, std::optional<std::string>("avatar_iv"));
  EXPECT_EQ(meta->width, 64u);
  EXPECT_EQ(meta->height, 48u);
  EXPECT_NEAR(meta->duration_ms, 600, 150);
  EXPECT_TRUE(clip_of(*editor.project, line(a), "look-1"));

  // One clip made on its own reports each slow step in order.
  const std::uint64_t b = spoken_line("A second line.", 1300);
  std::vector<std::string> seen;
  auto other = make_clips(*maker(), job_for(b), [&](std::string text) { seen.push_back(std::move(text)); });
  ASSERT_TRUE(other) << other.error().to_string();
  EXPECT_EQ(seen, (std::vector<std::string>{"Uploading the speech\u2026", "Ordering the clip\u2026",
                                             "In line at HeyGen \u00b7 0:00", "Rendering on HeyGen \u00b7 0:05",
                                             "Preparing the clip\u2026"}));

  // Asked again, the clip is there: nothing is uploaded or ordered.
  const int uploads_before = uploads, orders_before = orders;
  ASSERT_EQ(start({a}), 1u);
  poll_until_settled();
  EXPECT_EQ(uploads, uploads_before);
  EXPECT_EQ(orders, orders_before);
  // Unless the clip must be made with this engine and was not.
  auto stored = *meta;
  stored.engine = "avatar_iii";
  ASSERT_TRUE(narration::write_presenter_json(clip, stored));
  ASSERT_EQ(start({a}, true), 1u);
  poll_until_settled();
  EXPECT_EQ(orders, orders_before + 1);
  EXPECT_EQ(narration::read_presenter_json(clip)->engine, std::optional<std::string>("avatar_iv"));
}

TEST_F(PresenterJobs, FiveLinesRunOnThreeWorkers) {
  choose_look();
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(spoken_line("Line number " + std::to_string(i) + ".", 100.0 + 300 * i));
  hold_until = 3;
  ASSERT_EQ(start(ids), 5u);
  EXPECT_EQ(working_count(*editor.project), 5u);
  // A line already being made is not queued twice.
  EXPECT_EQ(start({ids[0]}), 0u);
  poll_until_settled();
  EXPECT_EQ(finished, 5u);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(uploads, 5);
  EXPECT_EQ(most_in_flight, 3) << "never more than three clips at once";
  for (std::uint64_t id : ids) EXPECT_TRUE(clip_of(*editor.project, line(id), "look-1")) << id;
}

TEST_F(PresenterJobs, AFailedRenderBuysANewVideoNextTimeAndAStuckOneDoesNot) {
  choose_look();
  const std::uint64_t a = spoken_line("This one fails.", 300);
  const fs::path clip = job_for(a).clip_folder;
  failing.insert("vid-1");
  ASSERT_EQ(start({a}), 1u);
  poll_until_settled();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "HeyGen couldn\u2019t make the presenter clip: bad audio");
  const PresenterStatus* st = status_of(*editor.project, a);
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->working());
  EXPECT_EQ(st->text, failures[0]);
  EXPECT_FALSE(pending::read(clip)) << "a failed render is not collected again";
  EXPECT_FALSE(fs::exists(clip.parent_path() / ("." + line(a).audio_key() + ".work")));

  // A video that is never ready: the wait gives up after half an hour and
  // the order stays, so no second video is bought.
  failures.clear();
  never_finish = true;
  ASSERT_EQ(start({a}), 1u) << "a failed line may be tried again";
  poll_until_settled();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "HeyGen is still making the clip; try again later to pick it up");
  const auto kept = pending::read(clip);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->video_id, "vid-2");
  EXPECT_GE(polls["vid-2"], 360) << "polled every 5 s for 1800 s";
  EXPECT_FALSE(narration::read_presenter_json(clip));
}

TEST_F(PresenterJobs, AnOrderFromAnEarlierRunIsCollected) {
  choose_look();
  const std::uint64_t a = spoken_line("Ordered before the restart.", 300);
  const fs::path clip = job_for(a).clip_folder;
  ASSERT_TRUE(pending::write(clip, Pending{"vid-old"}));
  // A new session: no board, no state, only the file on disk.
  editor.project->presenter_board.reset();
  ASSERT_EQ(start({a}), 1u);
  poll_until_settled();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(orders, 0);
  EXPECT_GE(polls["vid-old"], 3);
  EXPECT_FALSE(pending::read(clip));
  EXPECT_TRUE(narration::read_presenter_json(clip));
}

// The project closes while HeyGen renders a clip, its worker pausing for
// real between polls: the window lets go of the clip jobs without waiting
// for them (they stop within their pause and are joined behind it), and the
// order stays to be collected next time.
TEST_F(PresenterJobs, ClosingTheProjectWhileAClipRendersEndsAtOnce) {
  choose_look();
  const std::uint64_t a = spoken_line("Still rendering.", 300);
  const fs::path clip = job_for(a).clip_folder;
  never_finish = true;
  ASSERT_EQ(start_jobs(*editor.project, {a}, std::string("avatar_iv"), "1080p", false,
                       clip_maker("hg-key-0123456789abcdef", server.url()), editor.wake),
            1u);
  {
    std::unique_lock lock(service_mutex);
    ASSERT_TRUE(service_changed.wait_for(lock, std::chrono::minutes(1), [&] { return polls["vid-1"] >= 1; }));
  }
  // Closed as the window closes it: a wait here ends the test's process.
  waits::enter_frame();
  editor.project.reset();
  waits::leave_frame();
  retire::process().drain();
  const auto kept = pending::read(clip);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->video_id, "vid-1");
  EXPECT_FALSE(narration::read_presenter_json(clip));
  std::lock_guard lock(service_mutex);
  EXPECT_EQ(downloads, 0);
}

TEST_F(PresenterJobs, LinesThatCannotBeMadeAndADeletedLinesFailure) {
  const std::uint64_t a = spoken_line("Spoken.", 300);
  EXPECT_EQ(start({a}), 0u) << "no avatar chosen";
  choose_look();
  NarrationClip unspoken;
  unspoken.id = 777;
  unspoken.text = "Not spoken";
  unspoken.voice_id = "hg-voice";
  editor.project->project.narration.push_back(unspoken);
  EXPECT_EQ(start({777, 4242}), 0u) << "a line without speech and an unknown id";

  // A failure for a line deleted meanwhile is dropped from the states.
  failing.insert("vid-1");
  ASSERT_EQ(start({a}), 1u);
  std::erase_if(editor.project->project.narration, [&](const NarrationClip& c) { return c.id == a; });
  EXPECT_TRUE(status_of(*editor.project, a)) << "kept until its job reports";
  poll_until_settled();
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(status_of(*editor.project, a), nullptr);
}

TEST_F(PresenterJobs, MakingOneClipNamesTheStepThatFailed) {
  choose_look();
  const std::uint64_t a = spoken_line("Steps.", 300);
  PresenterJob job = job_for(a);
  // The look folder cannot be made: a file stands where it should be.
  fs::create_directories(job.clip_folder.parent_path().parent_path());
  test::write_text(job.clip_folder.parent_path(), "in the way");
  auto made = make_clips(*maker(), job, {});
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().to_string().starts_with("writing ")) << made.error().to_string();
  EXPECT_EQ(orders, 1);
}

}  // namespace
}  // namespace palvoro::presenter
