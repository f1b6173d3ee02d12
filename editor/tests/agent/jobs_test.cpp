// The agent job registry on a clock moved by hand: ids and how a job_id is
// read, admission, who may read a job, the status reply, cancelling in each
// state, the end of a thread without a result, speech and transcription
// jobs followed through a stand-in session, and forgetting old or surplus
// results.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "editor/src/agent/jobs.h"
#include "editor/src/agent/replies.h"

namespace palvoro::agents {
namespace {

using namespace std::chrono_literals;

// Drives the job registry without threads: a case adds jobs, speaks for their work through heard
// and work_ended, and moves the clock by changing a member. Replies are read through job_status,
// cancel_job and admit. Export and frames jobs end on what their work reports, while speech and
// transcription jobs are judged from a SessionWork, for which FakeWork stands in. Toasts and the
// forgetting of finished jobs come with tick, so the cases call it before they check either.
AgentInfo agent(char digit) { return AgentInfo{"claude-code", "1.0", std::string(64, digit)}; }

class JobsTest : public ::testing::Test {
 protected:
  JobInstant t0 = std::chrono::steady_clock::now();
  JobInstant now = t0;
  // The clock reads the member at each call, so "now += 2min" in a case ages the jobs already in
  // the registry. It stands after now, which must be initialised first.
  Jobs jobs{[this] { return now; }};

  // A job whose work the test speaks for.
  struct Started {
    std::string id;
    CancelFlag cancel;
  };
  // Goes straight to the registry, past admit and its limit. The returned flag is a copy that
  // shares its state with the one in Running: cancelling the job shows in it.
  Started start(JobKind kind = JobKind::Export, const AgentInfo& who = agent('a')) {
    CancelFlag cancel;
    std::string id = jobs.add(kind, who, std::nullopt, job_state::Running{"Starting\u2026", {}, cancel});
    return {id, cancel};
  }
  // What the job's work says, as its reports do on the window thread.
  void say(const Started& s, JobUpdate update) { jobs.heard(s.id, std::move(update)); }
  // Takes any JSON value, not just a string, so that cases can pass ids of the wrong type. Without
  // a SessionWork it suits jobs that report for themselves.
  Reply status(const json::Value& id) { return job_status(jobs, json::Value::object({{"job_id", id}}), nullptr); }
  void tick() { jobs.tick(nullptr, [this](std::string t, std::string d) { toasts.emplace_back(t, d); }); }
  std::vector<std::pair<std::string, std::string>> toasts;
};

TEST_F(JobsTest, IdsCountFromOneAndJobIdsReadAsTheRegistrySays) {
  const Started a = start(), b = start(), c = start();
  EXPECT_EQ(a.id, "job-1");
  EXPECT_EQ(c.id, "job-3");
  // A whole number is read as the count in the id: 3 means job-3.
  EXPECT_EQ(status(3).data["job_id"], "job-3");
  EXPECT_EQ(status("job-2").data["job_id"], "job-2");

  struct Case {
    json::Value id;
    std::string code;
  };
  // A value of the wrong type, a negative number or a fraction (3.0 counts as one) is a bad
  // argument. A string is taken as the id itself, so "3" is not short for job-3 and is merely
  // unknown, as are the empty and the overlong one.
  const Case cases[] = {{-3, "bad_arguments"},       {3.0, "bad_arguments"},       {"", "unknown_job"},
                        {"3", "unknown_job"},        {std::string(500, 'x'), "unknown_job"},
                        {nullptr, "bad_arguments"},  {json::Value::array({1}), "bad_arguments"}};
  for (const Case& c : cases) {
    const Reply r = status(c.id);
    EXPECT_FALSE(r.ok) << c.id.dump();
    EXPECT_EQ(r.data["code"], c.code) << c.id.dump();
  }
  EXPECT_EQ(status("3").text, "There is no job \"3\" (finished jobs are kept for 30 minutes).");
  // The id is quoted back with its quotes and backslashes escaped, so odd input can't break the
  // sentence.
  EXPECT_EQ(status("a\"b\\").text, "There is no job \"a\\\"b\\\\\" (finished jobs are kept for 30 minutes).");
  EXPECT_EQ(job_status(jobs, json::Value::object(), nullptr).text,
            "job_id is required (the id a job tool replied with).");
}

TEST_F(JobsTest, AFifthJobIsRefusedAndOnlyItsOwnerReadsAJob) {
  std::vector<Started> four;
  // One frames job among three exports: every kind counts towards the same limit of four.
  for (int i = 0; i < 4; ++i) four.push_back(start(i == 0 ? JobKind::Frames : JobKind::Export));
  const json::Value none = json::Value::object();
  for (const char* tool : {"export", "speak", "transcribe", "preview_frames"}) {
    auto refused = admit(jobs, agent('b'), tool, none);
    ASSERT_TRUE(refused) << tool;
    EXPECT_EQ(refused->data["code"], "busy");
    EXPECT_EQ(refused->text, "Four jobs are already running; wait for one to finish.");
  }
  EXPECT_EQ(too_many_jobs(jobs)->text, "Too many running jobs.");
  const json::Value first = json::Value::object({{"job_id", four[0].id}});
  // An empty result from admit means the call may go on. Reading a job and tools that start none
  // are let through even with four running; otherwise an agent told to wait could not see when to
  // try again.
  EXPECT_FALSE(admit(jobs, agent('a'), "job_status", first));
  EXPECT_FALSE(admit(jobs, agent('a'), "get_timeline", none));

  auto theirs = admit(jobs, agent('b'), "cancel_job", first);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->data["code"], "not_yours");
  EXPECT_EQ(theirs->text, "That job belongs to a different agent installation.");
  // An unknown id is the registry's own answer, whoever asks.
  EXPECT_EQ(admit(jobs, agent('b'), "job_status", json::Value::object({{"job_id", "job-99"}}))->data["code"],
            "unknown_job");

  // A caller without a credential is known by its name.
  say(four[1], JobFinal{tool_reply("done", json::Value::object())});
  tick();
  const AgentInfo bare{"codex", "1", ""};
  const Started named = start(JobKind::Export, bare);
  const json::Value named_id = json::Value::object({{"job_id", named.id}});
  // With no credential on either side the name decides: "codex" in another version is the same
  // owner, "cursor" is not.
  EXPECT_FALSE(admit(jobs, AgentInfo{"codex", "2", ""}, "job_status", named_id));
  EXPECT_TRUE(admit(jobs, AgentInfo{"cursor", "2", ""}, "job_status", named_id));
}

TEST_F(JobsTest, TheStatusReplyFollowsTheThreadAndShapesTheResult) {
  Started s = start();
  // 2500 ms on the hand-moved clock shows as 2.5 seconds elapsed.
  now += 2500ms;
  Reply r = status(s.id);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Starting\u2026");
  EXPECT_EQ(r.data, json::Value::parse(R"({"job_id": "job-1", "state": "running", "kind": "export",
                                           "progress": null, "stage": "Starting…", "elapsed": 2.5})"));
  // A third is rounded to two places in the data (0.33) and to a whole percentage in the text
  // (33%).
  say(s, JobStage{"Exporting: frame 1 of 3", 1.0 / 3});
  r = status(s.id);
  EXPECT_EQ(r.text, "Exporting: frame 1 of 3 (33%)");
  EXPECT_EQ(r.data["progress"], 0.33);

  // The result's data is a bare string, which has no room for job_id and state. The reply wraps it
  // under "result" and adds them beside it; data that is an object takes them directly, as the
  // failure below shows.
  Reply done = tool_reply("Exported demo.mp4 (1 KB, 0:01.0 long, 2×2).", json::Value("a text"));
  say(s, JobFinal{done});
  r = status(s.id);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, done.text);
  EXPECT_EQ(r.data, json::Value::parse(R"({"result": "a text", "job_id": "job-1", "state": "done"})"));
  tick();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].first, "Claude Code exported");
  EXPECT_EQ(toasts[0].second, done.text);

  // A failure keeps the thread's code; a frames job raises no toast.
  Started f = start(JobKind::Frames);
  say(f, JobFinal{Reply::error("render_failed", "Couldn't render the frames: no device")});
  tick();
  r = status(f.id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.data, json::Value::parse(R"({"code": "render_failed", "job_id": "job-2", "state": "failed"})"));
  // Still one toast after a second tick: the frames job raised none, and the finished export was
  // not announced again.
  EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(JobsTest, AThreadThatEndsWithoutAResultFailsTheJob) {
  const Started s = start();
  const std::string id = s.id;
  say(s, JobStage{"Preparing the audio\u2026", std::nullopt});
  // The job was left running by its last report, so without this call it would stay so for good.
  // The reply has a failed state but no code, since no result ever gave one.
  jobs.work_ended(id);  // its work returned without saying its last word
  const Reply r = status(id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "The job stopped without a result.");
  EXPECT_EQ(r.data, json::Value::parse(R"({"job_id": "job-1", "state": "failed"})"));
}

// A session whose lines and transcription the test sets.
struct FakeWork : SessionWork {
  // The session number the cases below give their speech and transcription jobs. Another number,
  // or none, means that project is no longer open.
  std::optional<std::uint64_t> open = 7;
  std::map<std::uint64_t, Line> lines;
  bool presenter = false;
  std::optional<Transcription> task;
  std::optional<std::string> error;
  bool cancelled = false;
  std::size_t words = 0;

  std::optional<std::uint64_t> session() const override { return open; }
  Line line(std::uint64_t id) const override {
    // An id that isn't in the map gives a default Line, which the speech job takes for a deleted
    // line.
    auto it = lines.find(id);
    return it == lines.end() ? Line{} : it->second;
  }
  bool has_presenter() const override { return presenter; }
  double length_ms() const override { return 12345.6; }
  std::optional<Transcription> transcription() const override { return task; }
  // Just notes the request. The task stays until the case resets it, which leaves time to look at
  // the job between the request and the real end.
  void cancel_transcription() override { cancelled = true; }
  std::optional<std::string> transcription_error() const override { return error; }
  std::size_t transcript_words() const override { return words; }
  std::optional<std::string> transcript_language() const override {
    return words ? std::optional<std::string>("en") : std::nullopt;
  }
};

TEST_F(JobsTest, CancellingInEachState) {
  FakeWork work;
  work.task = SessionWork::Transcription{"Transcribing take 1 of 2", 0.5};
  Started running = start();
  const std::string speech = jobs.add(JobKind::Speech, agent('a'), 7, job_state::Speaking{{1, 2}, 2, false});
  const std::string words = jobs.add(JobKind::Transcription, agent('a'), 7, preparing_state());
  const auto cancel = [&](const std::string& id) {
    return cancel_job(jobs, json::Value::object({{"job_id", id}}), &work);
  };
  // Both lines must exist and be busy before the first look at the speech job; with nothing under
  // way it would count as ended and the cancel would meet a finished job.
  work.lines[1].exists = work.lines[2].exists = true;
  work.lines[1].speech = work.lines[2].speech = SessionWork::Request::Busy;

  Reply r = cancel(running.id);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Cancelling. Nothing half-written is left behind.");
  EXPECT_EQ(r.data, json::Value::parse(R"({"job_id": "job-1", "state": "cancelling"})"));
  // Cancelling sets the flag and changes the stage, but the job stays running until its work sends
  // a final result.
  EXPECT_TRUE(running.cancel.is_cancelled());
  EXPECT_EQ(status(running.id).data["stage"], "Cancelling\u2026");
  EXPECT_EQ(status(running.id).data["state"], "running");

  // Speech refuses to be cancelled and goes on: the status still counts its lines.
  r = cancel(speech);
  EXPECT_EQ(r.data["code"], "cannot_cancel");
  EXPECT_EQ(job_status(jobs, json::Value::object({{"job_id", speech}}), &work).text, "Speaking 0 of 2 lines (0%)");

  // The stage changes at once while the 50% still comes from the session's task.
  r = cancel(words);
  EXPECT_EQ(r.text, "Cancelling the transcription.");
  EXPECT_TRUE(work.cancelled);
  EXPECT_EQ(job_status(jobs, json::Value::object({{"job_id", words}}), &work).text, "Cancelling\u2026 (50%)");
  // With the task gone and no error set, the earlier request to cancel is what makes this end
  // "cancelled" rather than a finished transcription.
  work.task.reset();
  r = job_status(jobs, json::Value::object({{"job_id", words}}), &work);
  EXPECT_EQ(r.data, json::Value::parse(R"({"code": "cancelled", "job_id": "job-3", "state": "failed"})"));
  EXPECT_EQ(r.text, "Transcription cancelled.");

  // The work's last word arrives, and a second cancel then succeeds as a call while handing over
  // the stored result, whose own state is failed.
  say(running, JobFinal{Reply::error("cancelled", "Export cancelled; nothing was written.")});
  r = cancel(running.id);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "That job had already finished; its result is below.");
  EXPECT_EQ(r.data, json::Value::parse(R"({"code": "cancelled", "job_id": "job-1", "state": "failed"})"));
}

TEST_F(JobsTest, SpeechAndTranscriptionJobsEndFromWhatTheSessionShows) {
  FakeWork work;
  // Marks the line as existing and returns a reference into the map, so each use below sets one
  // field on a line that counts as present.
  const auto& line = [&](std::uint64_t id) -> SessionWork::Line& {
    work.lines[id].exists = true;
    return work.lines[id];
  };
  line(1).speech = SessionWork::Request::Busy;
  line(2).clip = SessionWork::Request::Busy;
  line(3).has_audio = true;
  line(3).length_ms = 2000.4;
  const std::string id = jobs.add(JobKind::Speech, agent('a'), 7, job_state::Speaking{{1, 2, 3, 4}, 4, true});
  const auto get = [&](const std::string& job) {
    return job_status(jobs, json::Value::object({{"job_id", job}}), &work);
  };
  EXPECT_EQ(get(id).text, "Speaking and presenting 2 of 4 lines (50%)");

  work.lines[1] = {true, SessionWork::Request::Failed, "quota used up", {}, {}, false, false, 1000};
  work.lines[2] = {true, {}, {}, SessionWork::Request::Failed, "no credit", true, false, 1500};
  work.lines[3].clip_file = true;
  work.presenter = true;
  const Reply r = get(id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text,
            "Spoke 2 of 4 lines; the presenter says 1. Failed: line 1: quota used up; line 2's presenter clip: no "
            "credit. Lines that ran into the next one got holds, so the video waits for them; get_timeline shows the "
            "new length.");
  EXPECT_EQ(r.data, json::Value::parse(R"({"lines": [
      {"id": 1, "status": "failed: quota used up", "seconds": 1.0, "presenter": "not made"},
      {"id": 2, "status": "spoken", "seconds": 1.5, "presenter": "failed: no credit"},
      {"id": 3, "status": "spoken", "seconds": 2.0, "presenter": "ready"},
      {"id": 4, "status": "deleted"}],
    "length": 12.346, "partial": true, "job_id": "job-1", "state": "failed"})"));

  // A job with no lines is over at the first look and counts as a success, with nothing divided by
  // zero in its text.
  const std::string none = jobs.add(JobKind::Speech, agent('a'), 7, job_state::Speaking{{}, 0, false});
  EXPECT_EQ(get(none).text, "Spoke 0 of 0 lines.");
  EXPECT_TRUE(get(none).ok);

  work.task = SessionWork::Transcription{"Transcribing take 1 of 1", std::nullopt};
  const std::string t = jobs.add(JobKind::Transcription, agent('a'), 7, preparing_state());
  EXPECT_EQ(get(t).text, "Transcribing take 1 of 1");
  work.task.reset();
  work.words = 42;
  EXPECT_EQ(get(t).text,
            "Transcribed: 42 words. get_transcript reads them; edit's cut_words cuts by them, and captions are on.");
  EXPECT_EQ(get(t).data["language"], "en");

  const std::string failing = jobs.add(JobKind::Transcription, agent('a'), 7, preparing_state());
  // The 42 words are still there, so this also shows that an error outweighs words left from an
  // earlier transcription.
  work.error = "the speech model is missing";
  EXPECT_EQ(get(failing).data["code"], "transcription_failed");

  // Another project open: the tie is broken.
  const std::string closed = jobs.add(JobKind::Speech, agent('a'), 7, job_state::Speaking{{1}, 1, false});
  // The jobs belong to session 7. Any other open session, or no SessionWork at all as in the last
  // check, ends them with a message instead of reading another project's lines.
  work.open = 8;
  EXPECT_EQ(get(closed).text, "The project closed before its narration was spoken; open it again and speak.");
  const std::string closed_t = jobs.add(JobKind::Transcription, agent('a'), 7, preparing_state());
  EXPECT_EQ(job_status(jobs, json::Value::object({{"job_id", closed_t}}), nullptr).text,
            "The project closed before the transcript was done.");
}

TEST_F(JobsTest, FinishedJobsAreForgottenAfterHalfAnHourOrBeyondTheLimits) {
  Started old = start();
  say(old, JobFinal{Reply::error("cancelled", "Export cancelled; nothing was written.")});
  tick();
  // 29 minutes keep the result and 31 let it go, either side of the 30 minutes the unknown-job
  // text names.
  now += 29min;
  tick();
  EXPECT_TRUE(status(old.id).data["code"] == "cancelled");
  now += 2min;
  tick();
  EXPECT_EQ(status(old.id).data["code"], "unknown_job");

  // Forty-one finished jobs: the oldest goes; a running one stays.
  Started keep = start();
  std::vector<std::string> ids;
  // Forty finished jobs are kept, so the forty-first pushes out ids[0] and leaves ids[1]. The
  // running job is older than all of them and isn't counted.
  for (int i = 0; i < 41; ++i) {
    Started s = start();
    say(s, JobFinal{tool_reply("done", json::Value::object())});
    ids.push_back(s.id);
    tick();
  }
  EXPECT_EQ(status(ids[0]).data["code"], "unknown_job");
  EXPECT_TRUE(status(ids[1]).ok);
  EXPECT_TRUE(status(keep.id).ok);

  // Results of frames past 64 MiB in all: the oldest go until it fits.
  for (int i = 0; i < 5; ++i) {
    Started s = start(JobKind::Frames);
    Reply big = tool_reply("8 frames", json::Value::object());
    // Five results of 15 MiB make 75 MiB; dropping the oldest leaves 60, which fits under 64. The
    // limit on the number of jobs alone would have kept that one, as it is among the last five.
    big.images.push_back(Image{"image/jpeg", std::string(std::size_t{15} << 20, 'A')});
    say(s, JobFinal{std::move(big)});
    ids.push_back(s.id);
    tick();
  }
  std::size_t held = 0;
  for (const Job& j : jobs.list()) {
    if (const auto* f = std::get_if<job_state::Finished>(&j.state))
      for (const Image& i : f->reply.images) held += i.base64.size();
  }
  EXPECT_LE(held, std::size_t{64} << 20);
  EXPECT_EQ(status(ids[ids.size() - 5]).data["code"], "unknown_job");
  EXPECT_TRUE(status(ids.back()).ok);
  // The clock hasn't moved since the running job began, so it has run for exactly these 120
  // seconds.
  now += 2min;
  EXPECT_EQ(jobs.running_summaries(),
            json::Value::parse(R"([{"job_id": "job-2", "kind": "export", "agent": "Claude Code", "elapsed": 120.0}])"));
}

TEST(JobProgressTest, FrameReportsAreThrottledButTheLastAlwaysGoesOut) {
  JobInstant now = std::chrono::steady_clock::now();
  std::vector<JobStage> got;
  JobProgress progress([&](JobUpdate m) { got.push_back(std::get<JobStage>(m)); }, [&] { return now; });
  // One report per millisecond: those at 0, 100 and so on to 900 ms make ten, and the last, at 999
  // ms, goes out although only 99 ms have passed. Frames are passed from 0 and shown from 1.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    progress.frame(i, 1000);
    now += 1ms;
  }
  ASSERT_EQ(got.size(), 11u);  // frame 1, then one each 100 ms, then frame 1000
  EXPECT_EQ(got.front().text, "Exporting: frame 1 of 1000");
  EXPECT_EQ(got.back().text, "Exporting: frame 1000 of 1000");
  EXPECT_EQ(got.back().fraction, 1.0);
  got.clear();
  // Moves past the 100 ms between reports, so that neither pack step is held back.
  now += 200ms;
  progress.pack_step(0.25, 1, 1, 5);
  now += 200ms;
  // The second argument picks the step's name and the third its place, counted from 0: 4 of 5
  // reads "5 of 5". A fraction of 7 is held to 1.0.
  progress.pack_step(7, 6, 4, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "Short cut (2 of 5)");
  EXPECT_EQ(got[1].text, "Captions (5 of 5)");
  EXPECT_EQ(got[1].fraction, 1.0);
}

}  // namespace
}  // namespace palvoro::agents
