/*
 * Plays HeyGen on a loopback server so that presenter jobs run from upload to download without the
 * real service. SetUp makes one video and registers the routes; a test then chooses a look, adds
 * spoken lines, starts jobs through maker() and gathers results with poll_until_settled().
 * Handlers run on the server's threads and take service_mutex around the counters and switches
 * they share with the test. Video ids count up from vid-1, so a test can name one before it is
 * ordered.
 */
#include "editor/tests/narration/presenter_fixture.h"

#include <cstdlib>
#include <regex>

#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/narration.h"

namespace palvoro::test {

namespace {

void json_answer(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

}  // namespace

void PresenterService::SetUp() {
  open_tone_project();
  // A fatal assertion inside open_tone_project() leaves only that function, so SetUp has to stop
  // itself.
  if (HasFatalFailure()) return;
  // A short video with sound, so that the import makes a sound folder the
  // clip must not keep.
  const std::filesystem::path made = dir / "made.mp4";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=0.6 -f lavfi -i "
                          "sine=frequency=440:duration=0.6 -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                          made.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(made))
    GTEST_SKIP() << "ffmpeg cannot make the presenter video here";
  mp4 = read_text(made);

  server.post("/v3/assets", [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(service_mutex);
    ++uploads;
    ++in_flight;
    most_in_flight = std::max(most_in_flight, in_flight);
    // The upload that fills the group opens the gate for good: with hold_until at 3 and five
    // uploads, the third frees the first two and the last two pass straight through. The timeout
    // below keeps a group that never fills from hanging the test.
    if (hold_until > 0 && in_flight >= hold_until) released = true;
    service_changed.notify_all();
    if (hold_until > 0)
      service_changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    --in_flight;
    json_answer(res, R"({"data":{"id":"asset-)" + std::to_string(uploads) + R"("}})");
  });
  server.post("/v3/videos", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service_mutex);
    idempotency_keys.push_back(req.get_header_value("Idempotency-Key"));
    json_answer(res, R"({"data":{"video_id":"vid-)" + std::to_string(++orders) + R"("}})");
  });
  server.get(R"(/v3/videos/([\w-]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    std::lock_guard lock(service_mutex);
    // Poll 1 of a video answers waiting, poll 2 processing, later ones completed. An id in failing
    // fails whatever the count, and never_finish gives processing even on poll 1.
    const int n = ++polls[id];
    service_changed.notify_all();
    if (failing.count(id)) return json_answer(res, R"({"data":{"status":"failed","failure_message":"bad audio"}})");
    if (never_finish || n == 2) return json_answer(res, R"({"data":{"status":"processing"}})");
    if (n == 1) return json_answer(res, R"({"data":{"status":"waiting"}})");
    json_answer(res, R"({"data":{"status":"completed","video_url":")" + server.url() + "/clips/" + id + R"(.mp4"}})");
  });
  server.get(R"(/clips/([\w-]+)\.mp4)", [this](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(service_mutex);
      ++downloads;
    }
    res.set_content(mp4, "video/mp4");
  });
  server.start();
}

std::uint64_t PresenterService::spoken_line(const std::string& text, double at_ms) {
  EditorState& s = *editor.project;
  const std::uint64_t id = edits::add_narration_line(s, text, "hg-voice", "heygen-catalog", at_ms);
  for (NarrationClip& c : s.project.narration) {
    if (c.id != id) continue;
    c.audio = NarrationAudio{c.audio_key(), 600, {}};
    const auto wav = narration::audio_path(*s.folder, c.audio_key());
    std::filesystem::create_directories(wav.parent_path());
    write_text(wav, "RIFF....WAVE");
  }
  return id;
}

void PresenterService::choose_look(const std::string& look, const std::string& name) {
  editor.project->style.camera.presenter = PresenterStyle{look, name};
}

presenter::Maker PresenterService::maker() {
  auto client = std::make_shared<HeyGenClient>("hg-key-0123456789abcdef", server.url());
  // Sleeping only moves the shared time forward, so a 5 second pause returns at once. The lambdas
  // hold the clock and its mutex by shared pointer, not through the fixture, so a worker that
  // outlives the fixture still has both.
  client->set_clock({[m = clock_mutex, now = fake_now](std::chrono::milliseconds d) {
                       std::lock_guard lock(*m);
                       *now += d;
                     },
                     [m = clock_mutex, now = fake_now] {
                       std::lock_guard lock(*m);
                       return *now;
                     }});
  auto made = std::make_shared<presenter::ClipMaker>();
  made->client = std::move(client);
  return made;
}

// Needs choose_look() first, since the look id is read from the presenter style.
presenter::PresenterJob PresenterService::job_for(std::uint64_t line) {
  const EditorState& s = *editor.project;
  for (const NarrationClip& c : s.project.narration)
    if (c.id == line)
      if (auto job = presenter::job_for(s, c, s.style.camera.presenter->look_id, std::string("avatar_iv"), "1080p",
                                        false))
        return *job;
  ADD_FAILURE() << "no job for line " << line;
  return {};
}

void PresenterService::poll_until_settled() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex);
      // Read before the jobs are polled: a wake-up during the poll then makes wakes differ from
      // seen, and the wait below returns at once. Read afterwards, it could be missed.
      seen = wakes;
    }
    const presenter::Polled got = presenter::poll_jobs(*editor.project);
    failures.insert(failures.end(), got.failures.begin(), got.failures.end());
    finished += got.finished;
    if (presenter::working_count(*editor.project) == 0) return;
    std::unique_lock lock(mutex);
    if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
      ADD_FAILURE() << "the presenter jobs sent nothing in time";
      return;
    }
  }
}

}  // namespace palvoro::test
