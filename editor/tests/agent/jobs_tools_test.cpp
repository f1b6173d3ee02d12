// The transcribe and speak tools on a recorded project with a microphone:
// a real transcription with the stand-in speech model followed by jobs of
// two installations, the modes and refusals with a recogniser that hears
// fixed words, and narration spoken through a loopback voice service.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "ai/src/elevenlabs/client.h"
#include "base/src/waits.h"
#include "base/testing/testing.h"
#include "net/testing/fake_server.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/jobs_narrator.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/agent/jobs_fixture.h"
#include "editor/tests/narration/tone_project.h"
#include "editor/tests/timeline/timeline_recording.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;

// Runs the transcribe, speak and set_narrator tools against a real project, with replaceable hooks
// on EditorTasks for the recogniser, the keys, the voice client and the clock. A case calls a
// tool, gets a job id, and polls it with wait, which ticks the registry and sleeps until the
// editor is woken. Work runs off the test's thread, and its results reach the project when the
// tick or pump takes them in, so the project is checked after that. The narrator cases also call
// the begin and finish steps directly, filling in what a lookup would have found. The last part
// checks the sentence given when the editor is busy.
Word word(std::string text, double start, double end) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start;
  w.end_ms = end;
  return w;
}

class AgentSpeechJobs : public test::AgentJobsFixture {
 protected:
  void SetUp() override {
    open_tone_project();
    // A fatal failure in a helper returns from the helper alone. Without this check the set-up
    // would go on with a project that may not be open.
    if (HasFatalFailure()) return;
    // The AI settings are read again at every look.
    tasks().clock = [this] { return now += std::chrono::seconds(3); };
    // Unless a test runs the model, the recogniser hears two fixed words.
    tasks().recogniser = [this](std::span<const float>, const transcribe::TranscribeOptions& o,
                                const transcribe::FractionCallback& progress, const transcribe::FractionCallback&) {
      // Written while the recognition runs, so the cases read it after the job has ended.
      terms_heard = o.terms;
      if (progress) progress(0.5f);
      return Result<transcribe::Transcription>(
          transcribe::Transcription{{word("Hello", 2100, 2400), word("there.", 2500, 3000)}, "en"});
    };
  }
  EditorTasks& tasks() { return editor_tasks(jobs); }
  // Needs an open project, which SetUp provides; the cases without one make an Editor of their
  // own.
  EditorState& state() { return *editor.project; }

  // Another name and another credential than me, so the registry takes it for a different
  // installation.
  AgentInfo other{"cursor", "2.0", std::string(64, 'b')};
  std::string terms_heard;
  // Moves on by three seconds each time the tasks ask for the time, so settings a case has just
  // saved are read afresh at the next look.
  JobInstant now = std::chrono::steady_clock::now();
};

TEST_F(AgentSpeechJobs, TheStandInModelTranscribesWhileEachInstallationFollowsWithItsOwnJob) {
  tasks().recogniser = [](std::span<const float> s, const transcribe::TranscribeOptions& o,
                          const transcribe::FractionCallback& progress, const transcribe::FractionCallback&) {
    // Replaces the fixed words with a real run over the project's sound, passing on the options,
    // which carry the cancel flag, and the progress callback.
    return transcribe::run_whisper(transcribe::testing::shared_stand_in_model(), s, o, progress);
  };
  const Reply first = call("transcribe", json::Value::object());
  EXPECT_EQ(first.text, "Transcribing on this computer\u2026");
  EXPECT_EQ(first.data["kind"], "transcription");
  const std::string id = started(first);

  // The same installation reads its running job; another gets a job of its
  // own that follows the same transcription (it could not read the first).
  const Reply again = call("transcribe", json::Value::object());
  // The second call starts nothing: it answers with the job this installation already has.
  EXPECT_EQ(again.data["job_id"], id);
  EXPECT_EQ(again.data["state"], "running");
  const Reply theirs = call("transcribe", json::Value::object(), &other);
  EXPECT_EQ(theirs.text, "Palvoro is already transcribing this project; this job follows it.");
  const std::string their_id = started(theirs);
  EXPECT_NE(their_id, id);
  // Ownership holds although both jobs follow one transcription, which is why the second
  // installation needs an id of its own.
  EXPECT_EQ(status(id, &other).data["code"], "not_yours");

  const Reply done = wait(id);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["state"], "done");
  ASSERT_TRUE(state().transcript);
  // The number of words isn't fixed here; the reply has to agree with what landed in the project.
  EXPECT_EQ(done.data["words"], state().transcript->words.size());
  EXPECT_EQ(done.data["language"], "en");
  ASSERT_EQ(state().transcript->sessions.size(), 1u);
  EXPECT_TRUE(state().dirty);
  // The following job ends from the same session, so it reports the same words without a second
  // recognition.
  const Reply followed = wait(their_id, &other);
  EXPECT_TRUE(followed.ok) << followed.text;
  EXPECT_EQ(followed.data["words"], done.data["words"]);
}

TEST_F(AgentSpeechJobs, TranscriptionModesAndKeyTerms) {
  // Words from a take that is not in this recording: its one take is new.
  state().transcript = Transcript{};
  state().transcript->words = {word("Old", 5100, 5300)};
  SessionInfo gone;
  gone.index = 7;
  // The old take lies at 5000 to 6000 ms, after the words the recogniser will hear at 2100 and
  // 2500 ms. That gives the merged list an order to check.
  gone.source_start_ms = 5000;
  gone.source_end_ms = 6000;
  state().transcript->sessions = {gone};
  state().transcript->key_terms = "Palvoro";

  const Reply r = call("transcribe", json::Value::object({{"key_terms", "  "}}));
  EXPECT_EQ(r.text, "Transcribing the new takes on this computer\u2026");
  const Reply done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(terms_heard, "Palvoro");  // blank key terms changed nothing
  ASSERT_EQ(state().transcript->words.size(), 3u);  // the old word kept, the new take's added
  // Words are ordered by time, not by when they were added: the new ones from 2100 and 2500 ms
  // come before the old one at 5100 ms, which ends up last.
  EXPECT_EQ(state().transcript->words[2].text, "Old");
  EXPECT_EQ(done.data["words"], 3);

  // Everything has words now: nothing runs and the key terms stay.
  const Reply already = call("transcribe", json::Value::object({{"key_terms", "Other"}}));
  EXPECT_TRUE(already.ok);
  EXPECT_EQ(already.text,
            "Already transcribed (3 words): get_transcript reads it. Pass again: true to transcribe every take again "
            "(fixes made to words are replaced).");
  EXPECT_EQ(already.data, json::Value::object({{"state", "done"}, {"words", 3}}));
  EXPECT_EQ(state().transcript->key_terms, "Palvoro");
  EXPECT_EQ(jobs.running_count(), 0u);

  // again: every take, the old words replaced, the new key terms used.
  const Reply redo = call("transcribe", json::Value::object({{"again", true}, {"key_terms", " Ada, Lovelace "}}));
  EXPECT_EQ(redo.text, "Transcribing on this computer\u2026");
  ASSERT_TRUE(wait(started(redo)).ok);
  EXPECT_EQ(terms_heard, "Ada, Lovelace");
  EXPECT_EQ(state().transcript->key_terms, "Ada, Lovelace");
  ASSERT_EQ(state().transcript->words.size(), 2u);
  EXPECT_EQ(state().transcript->words[0].text, "Hello");
}

TEST_F(AgentSpeechJobs, TranscriptionRefusalsFailuresAndCancelling) {
  // An editor with no project, passed in place of the fixture's own.
  Editor empty{EditorOptions{}};
  EXPECT_EQ(call("transcribe", json::Value::object(), nullptr, &empty).data["code"], "no_project");

  // With no sound sources the tool refuses before it makes a job. The microphone is put back
  // afterwards, as the rest of the case has to get past this check.
  state().audio_sources.clear();
  const Reply silent = call("transcribe", json::Value::object({{"again", true}}));
  EXPECT_EQ(silent.data["code"], "no_audio");
  EXPECT_EQ(silent.text, "This recording has no sound to transcribe.");
  state().audio_sources = {AudioKind::Microphone};

  tasks().recogniser = [](std::span<const float>, const transcribe::TranscribeOptions&,
                          const transcribe::FractionCallback&, const transcribe::FractionCallback&) {
    return Result<transcribe::Transcription>(fail("the speech model could not be loaded"));
  };
  const Reply failed = wait(started(call("transcribe", json::Value::object())));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.data["code"], "transcription_failed");
  EXPECT_NE(failed.text.find("the speech model could not be loaded"), std::string::npos) << failed.text;
  // A failed run may leave no transcript or an empty one; either will do, as long as no words are
  // in it.
  EXPECT_FALSE(state().transcript && !state().transcript->words.empty());

  // Cancelling: the recogniser waits until the flag is set.
  tasks().recogniser = [](std::span<const float>, const transcribe::TranscribeOptions& o,
                          const transcribe::FractionCallback&, const transcribe::FractionCallback&) {
    while (!o.cancel.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached once the flag is set, so the job is sure to be running when cancel_job is called.
    // The recogniser returns an error here, yet the job must end as cancelled and not as
    // transcription_failed.
    return Result<transcribe::Transcription>(fail("cancelled"));
  };
  const std::string id = started(call("transcribe", json::Value::object()));
  EXPECT_TRUE(call("cancel_job", json::Value::object({{"job_id", id}})).ok);
  const Reply cancelled = wait(id);
  EXPECT_EQ(cancelled.data["code"], "cancelled");
  EXPECT_FALSE(state().transcript && !state().transcript->words.empty());
}

// A newer transcription started inside a checked frame while the older one
// is inside a recognition (which cannot stop at once) tells the older one to
// stop and waits for nothing; the newer one's words land.
TEST_F(AgentSpeechJobs, ANewerTranscriptionLetsTheOlderGoWithoutWaitingForIt) {
  // Set for the length of this case; the stretch between enter_frame and leave_frame below is the
  // frame it applies to.
  test::ScopedEnv checked("PALVORO_WINDOW_WAITS", "fail");
  std::promise<void> let_go;
  auto inside = std::make_shared<std::atomic<int>>(0);
  // Both recognitions run this same function, so it holds a shared future, which many can wait on,
  // and a counter it owns jointly with the case.
  tasks().recogniser = [held = let_go.get_future().share(), inside](
                           std::span<const float>, const transcribe::TranscribeOptions&,
                           const transcribe::FractionCallback&, const transcribe::FractionCallback&) {
    ++*inside;
    held.wait();
    return Result<transcribe::Transcription>(transcribe::Transcription{{word("Hello", 2100, 2400)}, "en"});
  };
  ASSERT_TRUE(tasks().start_transcription(state(), TranscriptionRequest{}, {}));
  // The older run must be inside its recognition before the newer starts; otherwise it could stop
  // early and the case would show nothing.
  ASSERT_TRUE(test::eventually([&] { return *inside >= 1; }, std::chrono::minutes(1)));
  // Starting again replaces the current transcription, so a copy of the older one's flag is kept
  // to look at afterwards.
  const CancelFlag older = tasks().transcription->cancel;
  waits::enter_frame();
  const Status again = tasks().start_transcription(state(), TranscriptionRequest{}, {});
  // Leaves the frame before the result is checked: a failing ASSERT returns from the case, and the
  // frame would stay entered.
  waits::leave_frame();
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_TRUE(older.is_cancelled());
  EXPECT_FALSE(tasks().transcription->cancel.is_cancelled());
  // Lets both recognitions return. Until here neither could, so a start that waited for the older
  // one would have hung.
  let_go.set_value();
  ASSERT_TRUE(tasks().transcription_jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  // The words are taken in here, on the test's thread. Both runs hear the same "Hello", so the
  // single word below means that the older result was not added as well, and the missing error
  // that its stop isn't reported as a failure.
  tasks().pump(&editor);
  EXPECT_FALSE(tasks().transcription);
  EXPECT_FALSE(tasks().transcription_error);
  ASSERT_TRUE(state().transcript);
  ASSERT_EQ(state().transcript->words.size(), 1u);
  EXPECT_EQ(state().transcript->words[0].text, "Hello");
}

// A loopback voice service that speaks every line as 0.1 s of silence.
class AgentSpeaking : public AgentSpeechJobs {
 protected:
  void SetUp() override {
    AgentSpeechJobs::SetUp();
    test::serve_silent_speech(server);
    server.start();
    tasks().key_of = [this](bool heygen) { return heygen ? heygen_key : eleven_key; };
    tasks().voices = [this](bool, const std::string& key) {
      // The client gets the key it was asked for and the loopback address, so speech goes through
      // the real client code without leaving the machine.
      return std::make_shared<ElevenLabsClient>(key, server.url());
    };
  }
  // Saves the choice where the tasks read it, as the settings window's choice would be read. The
  // ASSERT ends this helper alone, not the case that calls it.
  void choose_voice(const std::string& id) {
    AiSettings s;
    s.voice = VoiceChoice{id, "Ava", std::nullopt, std::nullopt};
    ASSERT_TRUE(AiSettings::save(s));
  }

  test::FakeServer server;
  std::optional<std::string> eleven_key = "el-key";
  // Unset, so anything that needs the HeyGen key is refused unless a case fills it in.
  std::optional<std::string> heygen_key;
};

TEST_F(AgentSpeaking, ArgumentsAndNarratorRefusals) {
  Editor empty{EditorOptions{}};
  struct Case {
    json::Value args;
    std::string code, text;
  };
  const std::vector<Case> cases = {
      {{{"ids", {1.5}}}, "bad_arguments", "ids must be narration line ids (whole numbers)."},
      {{{"ids", {2, -3}}}, "bad_arguments", "ids must be narration line ids (whole numbers)."},
      {{{"ids", "1"}}, "bad_arguments", "ids must be a list of narration line ids."},
      {json::Value::object(), "no_project",
       "No project is open in Palvoro. Open one with open_project (\"latest\" opens the newest; list_projects lists "
       "them)."},
  };
  for (const Case& c : cases) {  // the ids are read before the project is looked for
    const Reply r = call("speak", c.args, nullptr, &empty);
    EXPECT_EQ(r.data["code"], c.code) << c.args.dump();
    EXPECT_EQ(r.text, c.text) << c.args.dump();
  }
  // There is a project now but no narration yet. Having nothing to speak is reported before a
  // missing voice or key, neither of which is set up at this point.
  EXPECT_EQ(call("speak", json::Value::object()).data["code"], "nothing_to_speak");

  const std::uint64_t line = edits::add_narration_line(state(), "Welcome to the demo.", "", "", 500);
  // An id well past the one just made, so it can't belong to a line.
  EXPECT_EQ(call("speak", {{"ids", {line + 40}}}).text,
            fmt::format("There is no narration line {}. (get_items {{\"kind\": \"narration\"}} lists them).",
                        line + 40));
  // Each step below removes the obstacle just reported and meets the next: first the voice, then
  // the key for its service.
  EXPECT_EQ(call("speak", json::Value::object()).data["code"], "needs_voice");
  choose_voice("v1");
  eleven_key.reset();
  const Reply key = call("speak", json::Value::object());
  EXPECT_EQ(key.data["code"], "needs_key");
  EXPECT_NE(key.text.find("ElevenLabs"), std::string::npos) << key.text;
  // This voice is spoken through HeyGen, so its key is the one asked for. The ElevenLabs key is
  // put back first, to show that having it doesn't help.
  choose_voice("heygen-voice-1");
  eleven_key = "el-key";
  EXPECT_NE(call("speak", json::Value::object()).text.find("HeyGen"), std::string::npos);
  // None of the refusals sent a request, made a job or left a line marked as being spoken.
  EXPECT_EQ(server.count(), 0u);
  EXPECT_EQ(jobs.list().size(), 0u);
  EXPECT_TRUE(state().narration_speech.empty());
}

TEST_F(AgentSpeaking, AskedLinesAreSpokenOnceInProjectOrder) {
  choose_voice("v1");
  const std::uint64_t a = edits::add_narration_line(state(), "First line.", "", "", 300);
  const std::uint64_t b = edits::add_narration_line(state(), "Second line.", "", "", 1500);
  const std::uint64_t c = edits::add_narration_line(state(), "Third line.", "", "", 2500);

  // The ids come out of order and with c twice; the job takes each line once in the project's
  // order, a and then c. A repeated id would otherwise be paid for twice.
  const Reply r = call("speak", {{"ids", {c, a, c}}});
  EXPECT_EQ(r.text, "Speaking 2 lines\u2026");
  EXPECT_EQ(r.data["lines"], json::Value::array({a, c}));
  const Reply done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  // Compares the beginning alone, since the text may go on, for instance about holds.
  EXPECT_EQ(done.text.rfind("Spoke 2 of 2 lines.", 0), 0u) << done.text;
  const auto& lines = state().project.narration;
  for (const NarrationClip& clip : lines) {
    // Line b was not asked for, so it must have no audio, while the other two must have audio and
    // the voice they were spoken with.
    EXPECT_EQ(clip.current_audio() != nullptr, clip.id != b) << clip.id;
    if (clip.id != b) {
      EXPECT_EQ(clip.voice_id, "v1");
    }
  }
  EXPECT_TRUE(fs::exists(narration::audio_path(*state().folder, lines.front().audio_key())));
  EXPECT_EQ(server.count(), 2u);

  // Spoken lines are not sent again; the one left is.
  const Reply nothing = call("speak", {{"ids", {a, c}}});
  EXPECT_EQ(nothing.text, "Nothing to speak: those lines are already spoken with this voice.");
  EXPECT_EQ(nothing.data, json::Value::object({{"state", "done"}, {"lines", json::Value::array()}}));
  // Without ids the tool takes every line that still needs speech, here just b.
  const Reply rest = call("speak", json::Value::object());
  EXPECT_EQ(rest.text, "Speaking 1 line\u2026");
  EXPECT_EQ(rest.data["lines"], json::Value::array({b}));
  const std::string id = started(rest);
  // A refused cancel must leave the job alone: it still ends well, and its request brings the
  // server's count to three.
  EXPECT_EQ(call("cancel_job", json::Value::object({{"job_id", id}})).data["code"], "cannot_cancel");
  EXPECT_TRUE(wait(id).ok);
  EXPECT_EQ(server.count(), 3u);
}

using AgentNarrator = AgentSpeechJobs;

TEST_F(AgentNarrator, TheChosenNarratorIsStoredAndTheProjectFollowsIt) {
  const fs::path settings = AiSettings::path();
  // Voice mode with no voice anywhere.
  Reply r = finish_set_narrator(&editor, tasks(), begin_narrator_request(state(), tasks(), false, std::nullopt));
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "Narration uses the AI voice; choose a voice with voice_id (list_library voices).");
  EXPECT_EQ(r.data["voice"], nullptr);

  // A voice and model found: they are what speak uses.
  NarratorRequest voice = begin_narrator_request(state(), tasks(), false, "eleven_flash_v2_5");
  // Puts in by hand what a lookup in the catalog would have found.
  voice.voice = VoiceChoice{"v9", "Ava", std::nullopt, std::nullopt};
  r = finish_set_narrator(&editor, tasks(), voice);
  EXPECT_EQ(r.text, "Narration is spoken by Ava (eleven_flash_v2_5).");
  EXPECT_EQ(r.data, json::Value::object({{"mode", "voice"},
                                         {"voice", {{"voice_id", "v9"}, {"name", "Ava"}}},
                                         {"model", "eleven_flash_v2_5"},
                                         {"avatar", nullptr}}));
  // Read back from disk, and then through the tasks, to show that the choice was saved and is in
  // force for speak.
  EXPECT_EQ(AiSettings::load().voice->voice_id, "v9");
  EXPECT_EQ(tasks().current_voice().model, "eleven_flash_v2_5");

  // The presenter with an avatar and no presenter voice; the project takes it.
  NarratorRequest presenter = begin_narrator_request(state(), tasks(), true, "ignored");
  AvatarChoice avatar;
  avatar.avatar_id = "av1";
  avatar.name = "Mia";
  presenter.avatar = avatar;
  r = finish_set_narrator(&editor, tasks(), presenter);
  EXPECT_EQ(r.text, "Mia presents. Presenter clips cost HeyGen credit: speak needs allow_cost.");
  EXPECT_EQ(r.data["model"], "heygen-catalog");
  EXPECT_EQ(r.data["avatar"], json::Value::object({{"avatar_id", "av1"}, {"name", "Mia"}}));
  // The choice goes into the open project's camera style as well as into the settings.
  ASSERT_TRUE(state().style.camera.presenter);
  EXPECT_EQ(state().style.camera.presenter->look_id, "av1");
  EXPECT_TRUE(tasks().presenter());

  // Back to the voice: the presenter leaves the project.
  r = finish_set_narrator(&editor, tasks(), begin_narrator_request(state(), tasks(), false, std::nullopt));
  EXPECT_EQ(r.text, "Narration is spoken by Ava (eleven_flash_v2_5).");
  EXPECT_FALSE(state().style.camera.presenter);
  EXPECT_FALSE(tasks().presenter());
  EXPECT_TRUE(fs::exists(settings));
}

TEST_F(AgentNarrator, LateFailedOrRefusedRequestsChangeNothing) {
  const auto saved = [] { return AiSettings::load(); };
  const AiSettings before = saved();
  NarratorRequest failed = begin_narrator_request(state(), tasks(), false, std::nullopt);
  // The voice field holds either a choice or, as a string, the reason why none was found.
  failed.voice = std::string("no voice is called Bob");
  Reply r = finish_set_narrator(&editor, tasks(), failed);
  EXPECT_EQ(r.data["code"], "not_found");
  EXPECT_EQ(r.text, "Couldn't choose the narrator: no voice is called Bob.");

  // Overtaken by a newer request, or asked for another project.
  NarratorRequest old = begin_narrator_request(state(), tasks(), false, "eleven_v4_turbo");
  (void)begin_narrator_request(state(), tasks(), false, std::nullopt);
  EXPECT_EQ(finish_set_narrator(&editor, tasks(), old).data["code"], "project_changed");
  NarratorRequest other_project = begin_narrator_request(state(), tasks(), false, "eleven_v4_turbo");
  // A request remembers the session it was begun in, and a different one means another project is
  // open. With no editor at all the answer is no_project instead, although the request is the
  // same.
  other_project.session += 1;
  EXPECT_EQ(finish_set_narrator(&editor, tasks(), other_project).data["code"], "project_changed");
  EXPECT_EQ(finish_set_narrator(nullptr, tasks(), other_project).data["code"], "no_project");

  // The request itself is current here; the recording is what stops it at the finish.
  editor.voiceover_recording = true;
  r = finish_set_narrator(&editor, tasks(), begin_narrator_request(state(), tasks(), false, "eleven_v4_turbo"));
  EXPECT_EQ(r.data["code"], "busy");
  // Three of the requests asked for another model, so a refused one that was stored all the same
  // would show up in this comparison.
  EXPECT_EQ(saved(), before);
}

TEST_F(AgentSpeaking, SetNarratorLooksTheVoiceUpAndTheEditorStoresIt) {
  server.get("/v2/voices", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"voices":[{"voice_id":"Ava1","name":"Ava","preview_url":"https://x/a.mp3"}]})",
                    "application/json");
  });
  tasks().elevenlabs_url = server.url();
  // The answer comes once the per-frame upkeep has finished the request.
  const auto answer = [&](const json::Value& args) {
    auto got = dispatch_job_tool(&editor, me, jobs, "set_narrator", args);
    if (auto* r = std::get_if<Reply>(&got)) return *r;
    EXPECT_TRUE(std::holds_alternative<Pending>(got));
    auto& pending = std::get<Pending>(got);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        // Noted before the tick: a wake-up that comes during the tick or just after it changes the
        // count, so the wait below returns at once instead of missing it.
        seen = wakes;
      }
      tick_jobs(jobs, &editor, nullptr);
      if (auto r = pending.take()) return *r;
      std::unique_lock lock(mutex);
      // On time running out an empty Reply goes back, and the caller's expectations fail on it.
      if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) return Reply{};
    }
  };
  struct Refusal {
    json::Value args;
    std::string code, text;
  };
  // Modes are compared with their exact case. The last entry has an unknown model as well, yet the
  // answer is about the avatar: presenter mode doesn't check the model.
  const std::vector<Refusal> refusals = {
      {{{"mode", "Voice"}}, "bad_arguments", "mode \"Voice\" isn't one of: voice, presenter."},
      {{{"model", "eleven_v5"}},
       "bad_arguments",
       "model \"eleven_v5\" isn't one of: eleven_v4, eleven_v4_turbo, eleven_multilingual_v2, eleven_flash_v2_5."},
      {{{"mode", "presenter"}, {"model", "eleven_v5"}},
       "needs_avatar",
       "No avatar is chosen yet: list_library {\"kind\": \"avatars\"}, then set_narrator {\"mode\": \"presenter\", "
       "\"avatar_id\": \u2026}."},
  };
  for (const Refusal& c : refusals) {
    const Reply r = answer(c.args);
    EXPECT_EQ(r.data["code"], c.code) << c.args.dump();
    EXPECT_EQ(r.text, c.text) << c.args.dump();
  }
  // The service lists "Ava1". Voice ids are matched with their case, so "ava1" is refused rather
  // than guessed at.
  const Reply wrong_case = answer({{"voice_id", "ava1"}});
  EXPECT_EQ(wrong_case.data["code"], "not_found");
  EXPECT_EQ(wrong_case.text,
            "Couldn't choose the narrator: there is no ElevenLabs voice \"ava1\" (list_library voices).");

  const Reply chosen = answer({{"voice_id", "Ava1"}, {"model", "eleven_v4_turbo"}});
  ASSERT_TRUE(chosen.ok) << chosen.text;
  EXPECT_EQ(chosen.text, "Narration is spoken by Ava (eleven_v4_turbo).");
  const AiSettings saved = AiSettings::load();
  ASSERT_TRUE(saved.voice);
  // The call gave the id alone; the name and the preview address were filled in from the catalog
  // entry.
  EXPECT_EQ(saved.voice->preview_url, "https://x/a.mp3");
  // speak now uses that voice.
  const std::uint64_t line = edits::add_narration_line(state(), "Hello there.", "", "", 300);
  ASSERT_TRUE(wait(started(call("speak", json::Value::object()))).ok);
  EXPECT_EQ(state().project.narration.front().voice_id, "Ava1");
  // The spoken line records both the voice and the model, so the choice reached the speech request
  // and not just the settings.
  EXPECT_EQ(state().project.narration.front().model_id, "eleven_v4_turbo");
  EXPECT_EQ(state().project.narration.front().id, line);
}

TEST_F(AgentSpeaking, AFailedLineEndsTheJobWithItsReason) {
  choose_voice("v1");
  server.stop();
  eleven_key = "el-key";
  // The client now points to an address the fake server doesn't serve, so the request for the line
  // fails after the job has started.
  tasks().voices = [](bool, const std::string& key) {
    return std::make_shared<ElevenLabsClient>(key, "http://127.0.0.1:1");
  };
  const std::uint64_t a = edits::add_narration_line(state(), "Only line.", "", "", 300);
  const Reply done = wait(started(call("speak", json::Value::object())));
  EXPECT_FALSE(done.ok);
  // One failed line is enough for a partial, failed job, even when it is the only one. The text
  // names the line by its id, and the line is left without audio.
  EXPECT_EQ(done.data["partial"], true);
  EXPECT_NE(done.text.find(fmt::format("line {}:", a)), std::string::npos) << done.text;
  EXPECT_EQ(state().project.narration.front().current_audio(), nullptr);
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

TEST(BusyMessage, EachStateHasItsSentenceAndExportsComeFirst) {
  const std::string exporting = "An export is running; wait for it (job_status) or cancel it first.";
  const std::string recording = "The person is recording; try again when they stop.";
  const std::string importing = "A video is being imported; try again in a moment.";
  struct Case {
    std::function<void(Editor&)> set;
    std::optional<std::string> said;
  };
  // Where two states hold at once, the order is export, recording, import: an export with a part
  // recording gives the export's sentence, and a part recording with an import gives the
  // recording's.
  const std::vector<Case> cases = {
      {[](Editor&) {}, std::nullopt},
      {[](Editor& e) { e.export_running = true; }, exporting},
      {[](Editor& e) { e.export_running = e.part_recording = true; }, exporting},
      {[](Editor& e) { e.voiceover_recording = true; }, recording},
      {[](Editor& e) { e.part_recording = e.import_running = true; }, recording},
      {[](Editor& e) { e.import_running = true; }, importing},
  };
  Jobs jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new editor for each case, so that no flag carries over from the one before.
    Editor editor{EditorOptions{}};
    cases[i].set(editor);
    EXPECT_EQ(busy_message(editor, jobs), cases[i].said) << "case " << i;
  }
  // An agent's export counts as an export under way.
  Editor editor{EditorOptions{}};
  AgentInfo me{"claude-code", "1.0", std::string(64, 'a')};
  // The job's kind is what counts: it is an export by kind although its state is that of a speech
  // job, and the editor's own export flag is unset.
  jobs.add(JobKind::Export, me, std::nullopt, job_state::Speaking{});
  EXPECT_EQ(busy_message(editor, jobs), exporting);
}

}  // namespace
}  // namespace palvoro::agents
