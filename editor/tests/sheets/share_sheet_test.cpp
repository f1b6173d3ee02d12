/*
 * Checks sharing a project as a video link at three levels: the share and remove workers called
 * directly, the sheet driven by drawn frames and clicks, and the helpers that only make text or
 * lay out a card. The fixture opens a small recording and starts a fake share server; a test
 * queues the server's next answers in fake.fail_next, runs, then reads the fake's request counts
 * and stored bytes. Sheet tests work on sheets_of(editor).share, whose phase says which form is
 * drawn; they reach a phase by clicking or by assigning it. New state is drawn by the next
 * frame(), so checks of visible text follow one.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/src/fsutil.h"
#include "base/src/json/json.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/commands/guard.h"
#include "compositor/src/export/size_estimate.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/share_sheet.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/sheets/fake_share_server.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "share/src/settings.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using share_sheet::ShareFailure;
using share_sheet::ShareJob;
using share_sheet::ShareOutcome;
using share_sheet::ShareUpdate;
using share_sheet::Shared;

// The project and the fake server are both up before a test body runs, because job() takes its
// scene and revision from the project, and connect() and kept_render() read the server's address.
class ShareSheet : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    fake.start();
    frame();
  }
  // The returned function holds its own copy of the address and no reference to the fixture, so a
  // job can keep it and call it whenever it needs a client.
  share_sheet::Connect connect() {
    const std::string url = fake.server.url();
    return [url] { return share::Client::make(url, "key-123"); };
  }
  // A job over the project at a small size, so the web version renders quickly.
  ShareJob job() {
    ShareJob j;
    // The job gets a scene of its own that nobody can change, built once here, so it doesn't read
    // the project while it runs.
    j.scene = std::make_shared<const Scene>(editor.project->build_scene_at(320, 180));
    exporting::ExportSettings s;
    s.height = 720;
    s.fps = 10;
    s.quality = exporting::Quality::Web;
    s.audio = false;
    j.settings = s.normalized();
    j.title = "Demo";
    j.duration = 2;
    j.width = 320;
    j.height = 180;
    j.poster_time = 1;
    // The edit counter at the moment the scene was built. The same counter decides whether a kept
    // render still matches the project.
    j.revision = editor.project->edit_revision;
    j.connect = connect();
    return j;
  }
  // A web version as an earlier attempt would have left it (any bytes do
  // for the fake server), so a case needs no render.
  share_sheet::WebRender kept_render() {
    share_sheet::WebRender r;
    // A share that succeeds deletes its kept file, so each call writes a new one: kept-0.mp4,
    // kept-1.mp4 and so on.
    r.file = dir / ("kept-" + std::to_string(kept_count++) + ".mp4");
    std::ofstream(r.file) << std::string(2500, 'x');
    // Has to equal the number of bytes written above. The duration and dimensions below repeat
    // those of job(), so the two describe the same video.
    r.size = 2500;
    r.duration = 2;
    r.width = 320;
    r.height = 180;
    // No video_id is set, unlike in the record a failed upload leaves behind, so a job given this
    // render still has to ask the server for a video. The refused-key case relies on that request.
    r.server = fake.server.url();
    return r;
  }
  int kept_count = 0;
  // Runs the worker on the test's own thread and returns once it has ended, so its updates and the
  // fake's counts are complete afterwards. The cancel flag is a fresh one that nobody sets.
  ShareOutcome run(ShareJob j, std::vector<ShareUpdate>* seen = nullptr) {
    return share_sheet::share_worker(std::move(j), [&](ShareUpdate u) {
      if (seen) seen->push_back(std::move(u));
    }, CancelFlag());
  }
  // A Frames report is taken as the sign of a render, which tells a job that rendered from one
  // that reused a kept file.
  static bool rendered(const std::vector<ShareUpdate>& seen) {
    for (const ShareUpdate& u : seen)
      if (std::holds_alternative<share_sheet::progress::Frames>(u)) return true;
    return false;
  }
  FakeShareServer fake;
};

TEST_F(ShareSheet, AVideoIsRenderedUploadedWithItsPosterAndLinked) {
  std::vector<ShareUpdate> seen;
  ShareJob j = job();
  j.button = share::Cta{"Try it", "https://example.com"};
  ShareOutcome got = run(std::move(j), &seen);
  // The streamed text is evaluated only when the assertion fails, so std::get isn't reached while
  // the outcome is Shared. The same holds for warnings.front() below, which an empty vector
  // couldn't answer.
  ASSERT_TRUE(std::holds_alternative<Shared>(got)) << std::get<ShareFailure>(got).message;
  const Shared& ok = std::get<Shared>(got);
  EXPECT_TRUE(ok.warnings.empty()) << ok.warnings.front();
  EXPECT_EQ(ok.link.server, fake.server.url());
  EXPECT_EQ(ok.link.video_id, "v1");
  EXPECT_EQ(ok.link.url, "https://share.test/sv1");
  EXPECT_EQ(ok.link.cta_label, "Try it");
  EXPECT_GT(ok.link.updated_unix_ms, 0);
  EXPECT_FALSE(ok.same_link);
  EXPECT_TRUE(rendered(seen));
  // The uploaded bytes are a whole MP4 and the poster a JPEG.
  std::string file;
  for (const auto& [n, bytes] : fake.uploads["up1"].parts) file += bytes;
  // The joined parts must come to the size the fake recorded for the upload, so a missing or
  // doubled part shows here.
  EXPECT_EQ(file.size(), fake.uploads["up1"].size);
  // An MP4 file opens with a box made of a four-byte length and then its type, which puts "ftyp"
  // at offset 4.
  EXPECT_EQ(file.substr(4, 4), "ftyp");
  ASSERT_TRUE(fake.posters.count("v1"));
  // FF D8 is the marker a JPEG starts with.
  EXPECT_EQ(fake.posters["v1"].substr(0, 2), "\xff\xd8");
}

TEST_F(ShareSheet, ARetryAfterAFailedUploadResumesWithoutRenderingAgain) {
  // The failure is placed on the part's PUT, when the file is rendered and the video already made,
  // so resume has both a file and a video id to carry over.
  fake.fail_next["PUT part"] = {400};
  ShareOutcome first = run(job());
  ASSERT_TRUE(std::holds_alternative<ShareFailure>(first));
  ShareFailure& f = std::get<ShareFailure>(first);
  EXPECT_FALSE(f.cancelled);
  EXPECT_FALSE(f.fix_in_settings);
  ASSERT_TRUE(f.resume);
  EXPECT_TRUE(fs::exists(f.resume->file));
  EXPECT_EQ(f.resume->video_id, "v1");
  // Copied out now, because resume is moved into the second job and the path is needed at the end
  // to see that the file is gone.
  const fs::path kept_file = f.resume->file;

  std::vector<ShareUpdate> seen;
  ShareJob again = job();
  again.kept = std::move(f.resume);
  ShareOutcome second = run(std::move(again), &seen);
  ASSERT_TRUE(std::holds_alternative<Shared>(second)) << std::get<ShareFailure>(second).message;
  EXPECT_FALSE(rendered(seen));
  // The counts cover both runs together, so a second POST would mean that the retry made another
  // video instead of continuing v1.
  EXPECT_EQ(fake.count("POST", "/api/videos"), 1);  // one video made
  EXPECT_EQ(fake.count("PATCH", "/api/videos/v1"), 1);
  EXPECT_FALSE(fs::exists(kept_file));  // gone once shared
}

TEST_F(ShareSheet, ServerAnswersBecomeTheSheetsSentences) {
  // set_up changes the job or queues an answer on the fake just before the run. fix_in_settings is
  // compared only for a failure; new_video marks a case that has to succeed.
  struct Case {
    const char* name;
    std::function<void(ShareJob&)> set_up;
    bool fix_in_settings;
    bool new_video;
  };
  // A 401 sends the user to the settings, while a server that can't be reached doesn't. A 404 for
  // the linked video is no failure at all: the worker makes a new video, and the link that comes
  // back is a different one.
  const Case cases[] = {
      {"a refused key", [&](ShareJob&) { fake.fail_next["POST video"] = {401}; }, true, false},
      {"no server", [&](ShareJob& j) { j.connect = [] { return share::Client::make("http://127.0.0.1:1", "k"); }; }, false, false},
      {"a linked video gone", [&](ShareJob& j) {
         fake.fail_next["PATCH video"] = {404};
         j.link = ShareLink{fake.server.url(), "old", "sold", "https://share.test/sold", 1, 0, "Demo", "", ""};
       }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShareJob j = job();
    // Each case needs its own file, since a successful one deletes it. It is set before set_up, so
    // a case could still replace it.
    j.kept = kept_render();
    c.set_up(j);
    ShareOutcome got = run(std::move(j));
    if (c.new_video) {
      ASSERT_TRUE(std::holds_alternative<Shared>(got));
      // The fake's own ids start with v, as v1 does in the tests above, so this and the next check
      // show that the video was made during this run and isn't the one the link named.
      EXPECT_EQ(std::get<Shared>(got).link.video_id.rfind("v", 0), 0u);
      EXPECT_NE(std::get<Shared>(got).link.video_id, "old");
      EXPECT_FALSE(std::get<Shared>(got).same_link);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ShareFailure>(got));
    const ShareFailure& f = std::get<ShareFailure>(got);
    EXPECT_EQ(f.fix_in_settings, c.fix_in_settings);
    ASSERT_FALSE(f.message.empty());
    // The cast matters: isupper is undefined for a negative char, which is what a byte of a
    // non-ASCII letter can be.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(f.message[0]))) << f.message;
  }
}

TEST_F(ShareSheet, TheSheetChecksTheButtonAndOffersSettingsWhenSharingIsNotSetUp) {
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  // A reference into the editor's sheets, so every later look at s.phase or s.error sees what the
  // last frame left there.
  auto& s = sheets::sheets_of(editor).share;
  ASSERT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
  EXPECT_EQ(s.title, "Demo");
  // No server yet: the form says so, "Share" waits, and the panel's button
  // asks the program for Settings › Sharing. (The sheet's first frame lays
  // it out unseen.)
  frame();
  frame();
  EXPECT_TRUE(has_text("Sharing isn\u2019t set up yet"));
  const auto* share_button = script.host.find_access("Share link");
  ASSERT_NE(share_button, nullptr);
  EXPECT_TRUE(share_button->disabled);
  (void)editor.take_requests();
  // The request queue was emptied just above, so an OpenSharingSettings found below was asked for
  // during this click.
  ASSERT_TRUE(click_button("Open Settings \u203a Sharing"));
  const auto asked = editor.take_requests();
  EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                          [](const EditorRequest& r) { return r.kind == RequestKind::OpenSharingSettings; }));
  EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
  // A server named in the settings meanwhile is noticed (at most 2 s later).
  PV_ASSERT_OK(share::settings_file::save(share::ShareSettings{"https://share.example.com"}));
  // Forgets when the settings were last looked at, so the next frame reads them again instead of
  // waiting out the two seconds.
  s.last_setup_check.reset();
  frame();
  EXPECT_FALSE(has_text("Sharing isn\u2019t set up yet"));
  s.button_label = "Try it";
  // The address is checked on the click itself: s.error is set and the phase stays Ready, so no
  // job starts for an ftp address.
  s.button_url = "ftp://example.com";
  ASSERT_TRUE(click_button("Share link"));
  ASSERT_TRUE(s.error);
  EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
  frame();
  picture("share-sheet");

  s.button_url = "https://example.com";
  // This connection fails before any request is sent. Its text begins in lower case and the sheet
  // has to show it as a sentence, which the check for "Sharing needs" covers.
  s.connect = [] { return share::ShareResult<share::Client>(tl::unexpected(share::ShareError::plain(
                       "sharing needs a share server and key first: add them in Settings › Sharing."))); };
  ASSERT_TRUE(click_button("Share link"));
  frames_while([&] { return s.busy(); });  // it may already have ended during the click
  ASSERT_TRUE(std::holds_alternative<share_sheet::phase::Failed>(s.phase));
  frame();
  EXPECT_TRUE(has_text("Couldn\u2019t share"));
  EXPECT_TRUE(has_text("Sharing needs a share server and key first"));
  picture("share-failed");
  ASSERT_TRUE(click_button("Open Settings \u203a Sharing"));
  const auto again = editor.take_requests();
  EXPECT_TRUE(std::any_of(again.begin(), again.end(),
                          [](const EditorRequest& r) { return r.kind == RequestKind::OpenSharingSettings; }));
  EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Failed>(s.phase));  // it stays for the retry
  ASSERT_TRUE(click_button("Close"));
  EXPECT_TRUE(s.is_closed());
}

TEST_F(ShareSheet, StoppingDeletesTheVideoOrSaysWhichServerItIsOn) {
  const ShareLink link{fake.server.url(), "v7", "s7", "https://share.test/s7", 2, 1, "Demo", "", ""};
  struct Case {
    const char* name;
    std::string server;
    int status;  // of the delete
    bool removed;
  };
  // A status of 0 queues nothing, so the fake gives its normal answer. A 404 counts as removed,
  // because the video is gone either way. A link made on another server comes back as a
  // ShareFailure that names that server.
  const Case cases[] = {
      {"deleted", fake.server.url(), 0, true},
      {"already gone", fake.server.url(), 404, true},
      {"another server", "https://elsewhere.test", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the unchanged link is put into the project further down.
    ShareLink l = link;
    l.server = c.server;
    // Without the condition a 0 would be queued as if it were an HTTP status.
    if (c.status) fake.fail_next["DELETE video"] = {c.status};
    ShareOutcome got = share_sheet::remove_worker(l, connect());
    EXPECT_EQ(std::holds_alternative<share_sheet::Removed>(got), c.removed);
    if (!c.removed) {
      const ShareFailure& f = std::get<ShareFailure>(got);
      // Finding the text at position 0 means that the message starts with it. The rest names the
      // server in the settings and is left unchecked.
      EXPECT_EQ(f.message.rfind("This video is on https://elsewhere.test, but Settings \u203a Sharing points at ", 0), 0u)
          << f.message;
      EXPECT_TRUE(f.fix_in_settings);
    }
  }

  // Through the sheet: "Stop sharing…" only asks; backing out of the
  // question (Keep sharing, Escape) keeps the sheet and the server's copy.
  editor.project->project.share = link;
  // Cleared here so that a dirty project at the end of the test comes from something done after
  // this point.
  editor.project->dirty = false;
  auto& s = sheets::sheets_of(editor).share;
  s.connect = connect();
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  frame();  // the sheet's first frame lays it out unseen
  EXPECT_TRUE(script.host.find_access("Update link"));
  // The cases above have already sent deletes for v7, so the checks below compare with this count
  // and not with zero.
  const int deletes = fake.count("DELETE", "/api/videos/v7");
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "Keep sharing");
    ASSERT_TRUE(click_button("Stop sharing\u2026"));
    frame();
    EXPECT_TRUE(has_text("Stop sharing this video?"));
    EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
    EXPECT_EQ(fake.count("DELETE", "/api/videos/v7"), deletes);
    if (by_escape) {
      script.press(ui_kit::Key::Escape);
      frame();
    } else {
      ASSERT_TRUE(click_button("Keep sharing"));
    }
    frame();
    EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
    EXPECT_FALSE(has_text("Stop sharing this video?"));
    EXPECT_TRUE(editor.project->project.share);
  }
  EXPECT_EQ(fake.count("DELETE", "/api/videos/v7"), deletes);

  // A failed stop is titled as such, and "Try again" stops again.
  fake.fail_next["DELETE video"] = {500};
  ASSERT_TRUE(click_button("Stop sharing\u2026"));
  // click_button compares whole labels, so "Stop sharing" finds the question's answer and not the
  // "Stop sharing…" button that opened it.
  ASSERT_TRUE(click_button("Stop sharing"));
  frames_while([&] { return s.busy(); });
  ASSERT_TRUE(std::holds_alternative<share_sheet::phase::Failed>(s.phase));
  frame();
  EXPECT_TRUE(has_text("Couldn\u2019t stop sharing"));
  EXPECT_FALSE(has_text("Sharing failed"));
  // The link has to outlive a failed stop, since it holds the id that the second attempt deletes.
  EXPECT_TRUE(editor.project->project.share);
  // One 500 was queued and the first attempt used it up, so this delete gets the fake's normal
  // answer.
  ASSERT_TRUE(click_button("Try again"));
  frames_while([&] { return s.busy(); });  // it may already have ended during the click
  EXPECT_TRUE(s.is_closed());
  EXPECT_FALSE(editor.project->project.share);
  // Saved without it, or marked to be saved.
  const auto saved = fsutil::read_file(project_folder / "project.json");
  // A project file that can't be read doesn't pass by itself: the project must then be dirty. The
  // quotes make the id match as a whole JSON string and not as part of a longer one.
  EXPECT_TRUE(editor.project->dirty || (saved && saved->find("\"v7\"") == std::string::npos));
}

// Cancel while the web version renders: the share still answers, with
// "Sharing cancelled" and the form back, and the server hears nothing.
TEST_F(ShareSheet, CancelWhileRenderingReturnsToTheFormAndTheServerHearsNothing) {
  // "Share link" stays disabled until the settings name a server, so the address is saved before
  // the sheet opens. The client itself comes from s.connect.
  PV_ASSERT_OK(share::settings_file::save(share::ShareSettings{fake.server.url()}));
  auto& s = sheets::sheets_of(editor).share;
  s.connect = connect();
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  ASSERT_TRUE(click_button("Share link"));
  // The whole web version takes many frames: the first one's report comes
  // long before its end.
  frames_while([&] {
    // Waiting ends at the first Frames report, and also when the phase is no longer Running. A
    // share that ended early is thus caught by the busy check below and not by a timeout.
    const auto* run = std::get_if<share_sheet::phase::Running>(&s.phase);
    return run && !std::holds_alternative<share_sheet::progress::Frames>(run->progress);
  });
  ASSERT_TRUE(s.busy());
  // The click takes five frames, two to settle and three for pointer, press and release, so the
  // render has to last longer than that for Cancel to meet a running job.
  ASSERT_TRUE(click_button("Cancel"));
  frames_while([&] { return s.busy(); });
  EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
  frame();
  const auto toasts = toast_titles();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Sharing cancelled"), toasts.end());
  EXPECT_EQ(fake.count("POST", "/api/videos"), 0);
  EXPECT_FALSE(editor.project->project.share);
}

TEST_F(ShareSheet, TheViewerNumbersOfTheLinkedVideo) {
  PV_ASSERT_OK(share::settings_file::save(share::ShareSettings{fake.server.url()}));
  editor.project->project.share = ShareLink{fake.server.url(), "v7", "s7", "https://share.test/s7", 2, 1, "Demo", "", ""};
  auto& s = sheets::sheets_of(editor).share;
  s.connect = connect();
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  ASSERT_TRUE(s.stats.fetching());  // the sheet asked for them
  EXPECT_TRUE(has_text("Fetching the numbers\u2026"));
  // An error ends the wait too, so a failed fetch reaches the assertion below, which prints the
  // error, instead of running into the time limit.
  frames_while([&] { return !s.stats.numbers && !s.stats.error; });
  frame();
  frame();
  ASSERT_TRUE(s.stats.numbers) << s.stats.error.value_or("");
  EXPECT_EQ(share_sheet::stats_figures(*s.stats.numbers), (std::vector<std::string>{"9", "100%", "46%", "3"}));
  EXPECT_TRUE(has_text("Watched to the end"));
  picture("share-stats");
  // The curve of three points is filled beneath it with one quad between
  // each pair: three paths more than the same numbers without a curve.
  const auto paths = [&] {
    return std::count_if(script.host.shapes().begin(), script.host.shapes().end(),
                         [](const ui_kit::Shape& sh) { return sh.kind == ui_kit::ShapeKind::Path; });
  };
  // Three points make two pairs and so two quads; the curve's own line is the third path.
  // Comparing two counts leaves out the paths that the rest of the editor draws.
  const auto with_curve = paths();
  // Kept whole so that the numbers can be put back after the curve is emptied; the hover check
  // below needs them as they were fetched.
  const share::Stats fetched = *s.stats.numbers;
  s.stats.numbers->dropoff.clear();
  frame();
  EXPECT_EQ(with_curve - paths(), 3);
  s.stats.numbers = fetched;
  frame();
  // Resting on the numbers tells what the curve is.
  const ui_kit::Shape* caption = script.text("Average watched");
  ASSERT_NE(caption, nullptr);
  script.in.pointer = caption->rect.center();
  // At 1/60 s a frame, 150 frames are 2.5 s of scripted time for the tip to appear. The loop stops
  // as soon as it does, and the check after it reports a tip that never came.
  for (int i = 0; i < 150 && !has_text("page views"); ++i) frame();
  EXPECT_TRUE(has_text("12 page views, 7 played."));
  picture("share-stats-hover");

  share::Stats none;
  // Only the average is set, so the sentence has to follow from the missing views and not from an
  // average of zero.
  none.average_percent_watched = 50;
  s.stats.numbers = none;
  frame();
  EXPECT_TRUE(has_text("Nobody has watched yet."));

  // The same link again leaves the project clean.
  editor.project->dirty = false;
  share_sheet::set_share_link(*editor.project, editor.project->project.share);
  EXPECT_FALSE(editor.project->dirty);
  ShareLink newer = *editor.project->project.share;
  // The version is the only difference, and that is enough for the project to need saving.
  ++newer.version;
  share_sheet::set_share_link(*editor.project, newer);
  EXPECT_TRUE(editor.project->dirty);
}

TEST_F(ShareSheet, TheFormOpensWithTheSavedDetailsAndWhatTheUploadWeighs) {
  auto& s = sheets::sheets_of(editor).share;
  EditorState& state = *editor.project;
  struct Case {
    const char* name;
    std::optional<ShareLink> saved;
    std::string title, label, url;
  };
  const ShareLink titled{"https://share.test", "v1", "s1", "https://share.test/s1", 1, 1, "Launch day", "Try it",
                         "https://example.com"};
  ShareLink untitled = titled;
  untitled.title = "";
  // An empty saved title falls back to the project's own, "Demo", while the saved button is still
  // filled in: title and button are restored independently.
  const Case cases[] = {
      {"nothing shared yet", std::nullopt, "Demo", "", ""},
      {"a saved title and button", titled, "Launch day", "Try it", "https://example.com"},
      {"a saved empty title", untitled, "Demo", "Try it", "https://example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.project.share = c.saved;
    // Leftovers from an earlier use of the form. Opening has to overwrite the title and clear the
    // error, or the checks below would find these.
    s.title = "typed";
    s.error = "an old error";
    workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
    ASSERT_TRUE(std::holds_alternative<share_sheet::phase::Ready>(s.phase));
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.button_label, c.label);
    EXPECT_EQ(s.button_url, c.url);
    EXPECT_FALSE(s.error);
    // Closed by hand so that the next case's command opens the form afresh.
    s.phase = share_sheet::phase::Closed{};
  }
  state.project.share.reset();

  // The estimate is the web version's: 1080 lines at 60 fps, Web quality.
  exporting::ExportSettings web;
  web.format = exporting::ExportFormat::Mp4;
  web.height = 1080;
  web.fps = 60;
  web.codec = exporting::VideoCodec::H264;
  web.quality = exporting::Quality::Web;
  // Sound adds to the size, so the flag follows the project. The estimate is taken from the
  // normalized settings, whose audio flag is passed on rather than the one set here.
  web.audio = export_sheet::has_sound(state);
  web = web.normalized();
  const Scene scene = state.build_scene_at(state.style.width, state.style.height);
  // Worked out with the estimator and formatter instead of written as a fixed text, so the
  // expected size follows any change in either. The sheet's text has to be identical to the
  // character.
  const std::string weight = export_texts::format_estimate(double(exporting::estimate_size(web, scene, web.audio).total));
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  ASSERT_EQ(s.size_estimate, weight);
  frame();
  // The estimate reads "≈ 12 MB"; after "about" it is the size alone.
  ASSERT_EQ(weight.rfind("\u2248 ", 0), 0u) << weight;
  // substr counts bytes: "≈" takes three in UTF-8 and the space one, so four are dropped and "≈ 12
  // MB" becomes "12 MB".
  EXPECT_TRUE(has_text("Uploads a 1080p web version (about " + weight.substr(std::string("\u2248 ").size()) + ")"));
  // The sentence wraps where its length puts the break.
  EXPECT_TRUE(has_text("your computer."));

  // Opening again while a share runs keeps what was typed.
  s.phase = share_sheet::phase::Running{};
  // No job stands behind this Running phase; it is only there for open() to see. That is why the
  // test puts the phase back to Closed itself.
  s.title = "typed while it runs";
  share_sheet::open(s, state);
  EXPECT_EQ(s.title, "typed while it runs");
  s.phase = share_sheet::phase::Closed{};
}

TEST_F(ShareSheet, TheLinkRowCopiesTheLink) {
  // The link's server isn't the fake one, and copying still works, since the row shows and copies
  // the address as it is stored.
  editor.project->project.share = ShareLink{"https://elsewhere.test", "v7", "s7", "https://share.test/s7", 2, 1,
                                            "Demo", "", ""};
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  EXPECT_TRUE(has_text("https://share.test/s7"));
  picture("share-link-row");
  ASSERT_TRUE(click_button("Copy"));
  EXPECT_EQ(script.host.clipboard(), "https://share.test/s7");
  frame();
  const auto toasts = toast_titles();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Link copied"), toasts.end());
}

TEST_F(ShareSheet, TheDoneSheetSaysWhetherTheLinkIsNewAndCopiesIt) {
  struct Case {
    bool same_link;
    const char* title;
    const char* note;
  } cases[] = {
      {false, "Your link is ready", "It\u2019s on the clipboard. Anyone with the link can watch."},
      {true, "Link updated", "Same address, new video. It\u2019s on the clipboard."},
  };
  auto& s = sheets::sheets_of(editor).share;
  for (const Case& c : cases) {
    Shared shared;
    shared.link = ShareLink{fake.server.url(), "v7", "s7", "https://share.test/s7", 2, 1, "Demo", "", ""};
    shared.same_link = c.same_link;
    shared.warnings = {"No chapters"};
    // The phase is assigned directly, so this covers only how the sheet is drawn and its buttons.
    // The sentence about the clipboard is plain text here, as no share has ended.
    s.phase = share_sheet::phase::Done{std::move(shared)};
    frame();
    frame();
    EXPECT_TRUE(has_text(c.title)) << c.title;
    EXPECT_TRUE(has_text(c.note)) << c.title;
    EXPECT_TRUE(has_text("https://share.test/s7"));
    EXPECT_TRUE(has_text("\u26a0 No chapters"));
    EXPECT_TRUE(has_text("Open in browser"));
    if (!c.same_link) {
      frame();  // the buttons' icons, met on the frame before, are drawn from here on
      picture("share-done");
    }
    // Cleared so that the address found next was put there by "Copy link". The second case would
    // otherwise still find the first one's copy.
    script.host.set_clipboard_text("");
    ASSERT_TRUE(click_button("Copy link"));
    EXPECT_EQ(script.host.clipboard(), "https://share.test/s7");
    frame();
    const auto toasts = toast_titles();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Link copied"), toasts.end());
    EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Done>(s.phase)) << "copying leaves the sheet open";
    ASSERT_TRUE(click_button("Done"));
    frame();
    EXPECT_TRUE(std::holds_alternative<share_sheet::phase::Closed>(s.phase));
  }
}

// A share that ends tells what became of the link, in a toast and on the
// done sheet's card; its footer copies and opens the address.
TEST_F(ShareSheet, AFinishedShareSaysWhetherTheLinkIsNewOrTheSame) {
  // Here the end of a share is played through the outcome that a running job fills in, so the step
  // from Running to Done is tested along with its effects.
  auto& s = sheets::sheets_of(editor).share;
  struct Case {
    bool same_link;
    const char* toast;
    const char* title;
    const char* where;
  } cases[] = {
      {false, "Link copied", "Your link is ready", "It\u2019s on the clipboard. Anyone with the link can watch."},
      {true, "Link updated and copied", "Link updated", "Same address, new video. It\u2019s on the clipboard."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    share_sheet::phase::Running run;
    run.started = run.kind_started = std::chrono::steady_clock::now();
    // Taken before run is moved into the phase. Both then point to the same outcome, so writing
    // through this one reaches the sheet as a job's answer would.
    const auto outcome = run.outcome;
    s.phase = std::move(run);
    // An id left from an earlier video. It has to be cleared when the share ends, or the numbers
    // of the old video would pass for those of the new one.
    s.stats.video_id = "v-old";
    Shared done;
    done.link = ShareLink{fake.server.url(), "v8", "s8", "https://share.test/s8", 2, 1, "Demo", "", ""};
    done.same_link = c.same_link;
    done.warnings = {"The poster couldn\u2019t be made"};
    *outcome = done;  // as the job's answer leaves it
    // This one frame picks up the outcome, moves the phase to Done, puts the address on the
    // clipboard and drops the old video's id.
    frame();
    ASSERT_TRUE(std::holds_alternative<share_sheet::phase::Done>(s.phase));
    EXPECT_EQ(script.host.clipboard(), "https://share.test/s8");
    EXPECT_TRUE(s.stats.video_id.empty()) << "the new video's numbers are fetched again";
    frame();
    frame();
    const auto toasts = toast_titles();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), c.toast), toasts.end());
    EXPECT_TRUE(has_text(c.title));
    EXPECT_TRUE(has_text(c.where));
    EXPECT_TRUE(has_text("https://share.test/s8"));
    EXPECT_TRUE(has_text("The poster couldn\u2019t be made"));
    EXPECT_TRUE(script.host.find_access("Open in browser"));
    script.host.set_clipboard_text("");
    ASSERT_TRUE(click_button("Copy link"));
    EXPECT_EQ(script.host.clipboard(), "https://share.test/s8");
    ASSERT_TRUE(click_button("Done"));
    EXPECT_TRUE(s.is_closed());
  }
}

TEST(ShareTexts, UploadSummary) {
  // The formatter's "≈ " is replaced by "about" inside the brackets. Without an estimate, as in
  // the next check, the brackets go entirely.
  EXPECT_EQ(share_sheet::upload_summary(std::string("\u2248 12 MB")),
            "Uploads a 1080p web version (about 12 MB). Only this video, its poster, title, chapters and button "
            "leave your computer.");
  EXPECT_EQ(share_sheet::upload_summary(std::nullopt),
            "Uploads a 1080p web version. Only this video, its poster, title, chapters and button leave your computer.");
}

TEST(ShareTexts, TheProgressLineSaysTheTimeLeftOnceItCanTell) {
  // The time left is elapsed * (1 - fraction) / fraction, in seconds: a quarter done after 10 s
  // leaves 30 s, and half done after 130 s leaves another 130 s, written 2:10. A fraction of 0 or
  // NaN gives no usable figure, so only the plain label is shown.
  struct Case {
    double fraction, elapsed;
    const char* expect;
  } cases[] = {
      {0, 30, "Uploading\u2026"},                          // nothing done yet
      {0.5, 0.5, "Uploading\u2026"},                       // under a second: no guess
      {0.25, 10, "Uploading \u00b7 about 30 s left"},
      {0.5, 130, "Uploading \u00b7 about 2:10 left"},
      {std::nan(""), 10, "Uploading\u2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(share_sheet::progress_label("Uploading", c.fraction, c.elapsed), c.expect) << c.fraction;
}

TEST_F(ShareSheet, TheProgressStepsTheKeptRenderAndNumbersWithoutAServerAreSaidInWords) {
  auto& s = sheets::sheets_of(editor).share;
  // A linked video with no share server named: no fetch can run, so the
  // panel says where the numbers come from instead of fetching for ever.
  editor.project->project.share = ShareLink{fake.server.url(), "v7", "s7", "https://share.test/s7", 2, 1, "Demo", "", ""};
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::ShareLink));
  frame();
  frame();
  EXPECT_FALSE(s.stats.fetching());
  EXPECT_FALSE(has_text("Fetching the numbers"));
  EXPECT_TRUE(has_text("The numbers come from your share server"));
  EXPECT_FALSE(has_text("\u2248")) << "the upload's size is said once, as \"about\"";
  picture("share-sheet-no-server");

  // Rendering, four seconds in and three frames of ten done.
  share_sheet::phase::Running run;
  // Shares the list of reports with the phase that run is about to be moved into, so a report can
  // still be added afterwards.
  const auto reports = run.reports;
  run.progress = share_sheet::progress::Frames{3, 10};
  // Backdated by four seconds so that there is a pace to go by: 3 frames of 10 in 4 s leave about
  // 9 s. The check stops at "about", since real time goes on while the frames are drawn.
  run.started = run.kind_started = std::chrono::steady_clock::now() - std::chrono::seconds(4);
  s.phase = std::move(run);
  frame();
  frame();  // the new sheet's first frame lays it out unseen
  EXPECT_TRUE(has_text("Step 1 of 2 \u00b7 frame 3 of 10"));
  EXPECT_TRUE(has_text("Rendering the web version \u00b7 about"));
  picture("share-progress");
  // The upload starts: its own step, its own clock.
  // as the job's report leaves it
  reports->push_back(ShareUpdate(share_sheet::ShareProgress(share_sheet::progress::Bytes{0, 4000000})));
  frame();
  // Zero bytes sent reads as 1 KB, and 4,000,000 bytes as 4.0 MB, so a megabyte here is a million
  // bytes.
  EXPECT_TRUE(has_text("Step 2 of 2 \u00b7 1 KB of 4.0 MB"));
  EXPECT_TRUE(has_text("Uploading\u2026"));

  // A failed upload whose render is kept says that trying again resumes.
  s.phase = share_sheet::phase::Failed{"The share server refused the upload.", false, share_sheet::ShareJobKind::New};
  share_sheet::WebRender kept = kept_render();
  // kept_render() sets no revision. The note is shown only while this equals the project's own
  // counter, so the two are made equal first.
  kept.revision = editor.project->edit_revision;
  s.kept.emplace(std::move(kept));
  frame();
  frame();
  EXPECT_TRUE(has_text("The video is rendered already: trying again picks up the upload where it stopped."));
  picture("share-failed-kept");
  // After an edit the render is stale and the note goes.
  ++editor.project->edit_revision;
  frame();
  EXPECT_FALSE(has_text("The video is rendered already"));
}

TEST(ShareTexts, AResultCardListsItsWarningsInOrderUnderTheCard) {
  struct Case {
    std::vector<std::string> warnings;
  };
  const Case cases[] = {{{}}, {{"The poster could not be made", "No chapters", "The title is long"}}};
  for (const Case& c : cases) {
    // A bare host with no editor behind it, so every text shape found below was drawn by card_list
    // or by the card's own callback.
    ui_kit::Host host;
    ui_kit::install(host);
    ui_kit::FrameInput in;
    in.screen = {480, 400};
    ui_kit::Ui root = host.begin_frame(in);
    float card_bottom = 0, end = 0;
    share_sheet::card_list(
        root,
        [&](ui_kit::Ui& card) {
          card.text(card.allocate({120, 20}).min, "Shared", {ui_kit::FontFamily::SemiBold, 14}, ui_kit::Color{});
          // The card's extent is known only while its content is being laid out, so it is noted
          // from inside the callback.
          card_bottom = card.used().max.y;
        },
        c.warnings);
    end = root.used().max.y;
    host.end_frame();
    std::vector<std::pair<float, std::string>> lines;
    // Stays at -1 when no "Shared" text is drawn, so a missing card fails the first check below.
    float card_top = -1;
    for (const ui_kit::Shape& shape : host.shapes()) {
      if (shape.kind != ui_kit::ShapeKind::Text) continue;
      if (shape.text == "Shared") card_top = shape.rect.min.y;
      else lines.emplace_back(shape.rect.min.y, shape.text);
    }
    EXPECT_GE(card_top, 8.0f) << "8 points before the card";
    ASSERT_EQ(lines.size(), c.warnings.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].second, "\u26a0 " + c.warnings[i]);
      // The first warning is measured from the card's bottom and each later one from the top of
      // the line before it, so the loop proves the order as well as the gap.
      EXPECT_GE(lines[i].first, (i == 0 ? card_bottom : lines[i - 1].first) + 6) << lines[i].second;
    }
    // With no warnings the list ends below the card itself, so the closing space is measured from
    // there.
    EXPECT_GE(end, (lines.empty() ? card_bottom : lines.back().first) + 4) << "4 points close the list";
  }
}

TEST(ShareTexts, ChaptersSummary) {
  using share::Chapter;
  EXPECT_EQ(share_sheet::chapters_summary({}), "None yet: markers on the timeline become chapters, titled by their labels");
  EXPECT_EQ(share_sheet::chapters_summary({Chapter{0, "Intro"}}), "1 chapter: Intro");
  // Four titles are named and the rest become an ellipsis, while the number in front still counts
  // all five.
  EXPECT_EQ(share_sheet::chapters_summary({Chapter{0, "Intro"}, Chapter{5, "Setup"}, Chapter{9, "Export"},
                                           Chapter{12, "Share"}, Chapter{20, "End"}}),
            "5 chapters: Intro, Setup, Export, Share, \u2026");
}

TEST(ShareTexts, PosterRowNamesThePlayheadToTheHundredth) {
  EXPECT_EQ(share_sheet::poster_text(65300), "The frame at the playhead (1:05.30)");
  // Times are in milliseconds: 65309.9 is 6530.99 hundredths of a second. Flooring gives 1:05.30,
  // where rounding would give 1:05.31. A time before the start, as in the next check, is shown as
  // zero.
  EXPECT_EQ(share_sheet::poster_text(65309.9), "The frame at the playhead (1:05.30)") << "floored, not rounded";
  EXPECT_EQ(share_sheet::poster_text(-40), "The frame at the playhead (0:00.00)");
}

TEST(ShareTexts, CapitalizeFirst) {
  EXPECT_EQ(share_sheet::capitalize_first(""), "");
  EXPECT_EQ(share_sheet::capitalize_first("bad key"), "Bad key");
  // "é" takes two bytes in UTF-8, so changing the first byte alone wouldn't do. The second "é"
  // stays small, because only the first letter is touched.
  EXPECT_EQ(share_sheet::capitalize_first("\u00e9t\u00e9"), "\u00c9t\u00e9");
}

}  // namespace
}  // namespace palvoro::test
