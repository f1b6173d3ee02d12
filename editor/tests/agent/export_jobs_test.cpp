// Agent exports through the real export library on a small recorded
// project: every format to absolute paths (each video checked by ffprobe),
// taken names and replace, cancelling mid-encoding with nothing left
// behind, the destination rules, preview frames as JPEG pictures and their
// size limit, and the project file tools.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ai/src/elevenlabs/client.h"
#include "compositor/src/audio/music_library.h"
#include "compositor/src/export/sound_export.h"
#include "compositor/src/pictures/codecs.h"
#include "compositor/testing/export_fixture.h"
#include "editor/src/agent/export_paths.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/preview_frames.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/agent/jobs_fixture.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;
using palvoro::test::run_command;

// Matches by substring on files and folders alike and stops at the first hit, so a finished output
// whose own name held one of these marks would count too. Callers pass the test's whole directory
// rather than `out`, which also catches remains beside the project. The iterator throws when the
// folder doesn't exist.
bool leftovers(const fs::path& folder) {
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".partial-") != std::string::npos || name.find(".probe") != std::string::npos ||
        name.find(".palvoro-pack-") != std::string::npos)
      return true;
  }
  return false;
}

// Nothing printed when the file is a whole, decodable movie.
std::string decode_errors(const fs::path& file) {
  // The null muxer makes ffmpeg decode the streams and throw the result away, and 2>&1 turns its
  // messages into the returned text. A missing file prints an error as well, so comparing with ""
  // also proves the file is there. The quotes let names such as "demo 2.mp4" through, but a path
  // holding a single quote would break the command.
  return run_command("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
}
// Returns bare values, one per line, so a height reads "720\n" with its newline. It looks at the
// first video stream alone: a file without one gives an empty string, which the sound test relies
// on.
std::string probe(const fs::path& file, const std::string& entries) {
  return run_command("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                     " -of default=noprint_wrappers=1:nokey=1 '" + file.string() + "' 2>&1");
}

class AgentExports : public test::AgentJobsFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    count_wakes();
    // Just the path is set here; the folder isn't made. Tests that export straight into it
    // therefore also show that an export makes its own folder, and tests that need a file there
    // beforehand create it first.
    out = dir / "out";
  }

  fs::path out;
};

TEST_F(AgentExports, EveryFormatLandsAtItsAbsolutePath) {
  // The words are needed by the two caption outputs further down: without a transcript an srt
  // export answers nothing_to_caption. The two words, 100 to 600 ms and 700 to 1400 ms, end up in
  // one caption, hence the count of 1 below.
  editor.project->transcript = Transcript{};
  Word hello, there;
  hello.text = "Hello";
  hello.start_ms = 100;
  hello.end_ms = 600;
  there.text = "there.";
  there.start_ms = 700;
  there.end_ms = 1400;
  editor.project->transcript->words = {hello, there};

  Reply r = call("export", {{"path", (out / "demo.mp4").string()}, {"height", 180}, {"fps", 24}});
  EXPECT_EQ(r.text, "Exporting demo.mp4 (0:02.0 of video)\u2026");
  EXPECT_EQ(r.data["settings"]["format"], "mp4");
  EXPECT_EQ(r.data["settings"]["range"], nullptr);
  // The first reply carries just the job's id and its settings. started takes the id out of it and
  // wait gives back the job's status once it has ended, so the file may be looked at after this
  // line and not before.
  Reply done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["state"], "done");
  EXPECT_EQ(done.data["files"], json::Value::array({"demo.mp4"}));
  EXPECT_EQ(done.data["seconds"], 2.0);
  EXPECT_EQ(done.data["bytes"], fs::file_size(out / "demo.mp4"));
  EXPECT_TRUE(done.text.starts_with("Exported demo.mp4 (")) << done.text;
  EXPECT_EQ(decode_errors(out / "demo.mp4"), "");
  EXPECT_EQ(probe(out / "demo.mp4", "stream=height"), "720\n");  // the smallest video height

  // Three lenient readings at once: the format in capitals, a .mov ending that becomes .gif, and
  // an end past the video. With 2.0 seconds of video the range 0.5 to 60 is cut to 0.5 to 2.0.
  // Codec and audio are null because a GIF has neither setting.
  r = call("export", {{"format", "GIF"}, {"path", (out / "clip.mov").string()}, {"from", 0.5}, {"to", 60}, {"height", 120}});
  EXPECT_EQ(r.data["settings"]["codec"], nullptr);
  EXPECT_EQ(r.data["settings"]["audio"], nullptr);
  EXPECT_EQ(r.data["settings"]["range"], json::Value::array({0.5, 2.0}));
  done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["files"], json::Value::array({"clip.gif"}));
  EXPECT_EQ(decode_errors(out / "clip.gif"), "");

  // A path without an ending gets .png. For a picture `files` holds the full path, while the video
  // and GIF replies above hold the bare file name.
  r = call("export", {{"format", "frame"}, {"path", (out / "still").string()}, {"at", 1.0}, {"height", 240}});
  done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["files"], json::Value::array({(out / "still.png").string()}));
  EXPECT_EQ(done.data["at"], 1.0);
  EXPECT_TRUE(done.text.starts_with("Exported the frame at 0:01.0 to ")) << done.text;
  EXPECT_TRUE(fs::is_regular_file(out / "still.png"));

  // Captions are written during the call itself: there is no job to wait for, and the file can be
  // read as soon as the reply is back.
  r = call("export", {{"format", "srt"}, {"path", (out / "words").string()}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.data["captions"], 1);
  EXPECT_EQ(r.text, "Wrote 1 captions to " + (out / "words.srt").string() + ".");
  std::ifstream srt(out / "words.srt");
  std::string first;
  std::getline(srt, first);
  // An SRT file opens with the number of its first caption.
  EXPECT_EQ(first, "1");

  // Here the path names a folder, and both the format and the output names are read without regard
  // to case. Naming two outputs keeps the pack from making the rest.
  r = call("export", {{"format", "Launch-Pack"}, {"path", (out / "pack").string()},
                      {"outputs", json::Value::array({"Thumbnail", "captions"})}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "Making 2 launch pack files in " + (out / "pack").string() + "\u2026");
  done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["partial"], false);
  ASSERT_EQ(done.data["files"].size(), 2u);
  // Pack entries are objects with the path under "file". An entry without one falls back to "",
  // which is no regular file, so it fails here instead of being passed over.
  for (const auto& f : done.data["files"]) EXPECT_TRUE(fs::is_regular_file(f.value("file", ""))) << f.dump();
  EXPECT_EQ(done.text, "Made 2 of 2 launch pack files in " + (out / "pack").string() + ".");
  EXPECT_FALSE(leftovers(dir.path()));
}

// The sound alone, as the Export sheet's "M4A sound" writes it: the same mix
// at the project's loudness, decoded sample for sample alike; a silent edit
// is refused with what to add.
// The flag the title bar refuses a rename by is current after each tick of
// the jobs: set while an agent's export runs, cleared by the tick that sees
// it end.
TEST_F(AgentExports, TheExportRunningFlagFollowsTheJobsTick) {
  auto song = music::builtin_song("bright-start")->install();
  ASSERT_TRUE(song) << song.error().to_string();
  // The recorded project has no sound of its own, so without this song the m4a export would be
  // refused with no_sound and there would be no job to follow.
  editor.project->style.audio.music.path = *song;
  Reply r = call("export", {{"format", "M4A"}, {"path", (out / "flag.m4a").string()}, {"to", 1.0}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_FALSE(started(r).empty());
  // Waits for the job to settle, with two minutes as the bound so that a stuck export fails the
  // test instead of hanging it. The tick has to come after this, since it must see a job that has
  // already ended.
  ASSERT_TRUE(jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(2)));
  // Set by hand just before the tick, so the false checked below can come from tick_jobs alone and
  // not from a flag that was never raised.
  editor.agent_export_running = true;
  agents::tick_jobs(jobs, &editor, nullptr);
  EXPECT_EQ(jobs.running_count(), 0u);
  EXPECT_FALSE(editor.agent_export_running);
}

TEST_F(AgentExports, TheSoundAloneIsTheSheetsMix) {
  // The refusal comes in the direct reply, before any job exists, and must leave no empty file at
  // the destination. This has to run before the song is added, while the project is still silent.
  Reply silent = call("export", {{"format", "m4a"}, {"path", (out / "silent.m4a").string()}});
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.data["code"], "no_sound") << silent.text;
  EXPECT_FALSE(fs::exists(out / "silent.m4a"));

  auto song = music::builtin_song("bright-start")->install();
  ASSERT_TRUE(song) << song.error().to_string();
  editor.project->style.audio.music.path = *song;
  // The .mov ending is replaced by .m4a, and leaving out `from` starts the range at 0, so the
  // settings report 0.0 to 1.5.
  Reply r = call("export", {{"format", "M4A"}, {"path", (out / "sound.mov").string()}, {"to", 1.5}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "Exporting the sound to " + (out / "sound.m4a").string() + " (0:01.5 long)\u2026");
  Reply done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  const fs::path file = out / "sound.m4a";
  EXPECT_EQ(done.data["files"], json::Value::array({file.string()}));
  EXPECT_EQ(done.data["bytes"], fs::file_size(file));
  EXPECT_EQ(done.data["settings"]["range"], json::Value::array({0.0, 1.5}));
  EXPECT_TRUE(done.text.starts_with("Exported the sound to " + file.string() + " (")) << done.text;
  EXPECT_EQ(decode_errors(file), "");
  EXPECT_EQ(run_command("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                        "-of default=noprint_wrappers=1:nokey=1 '" + file.string() + "'"),
            "aac\n48000\n2\n");
  // Asks for the first video stream, so the empty answer means the file holds no video track, not
  // even cover art.
  EXPECT_EQ(probe(file, "stream=codec_type"), "") << "no picture";

  const fs::path sheet = out / "sheet.m4a";
  // The reference file comes from calling the export library directly, with the scene built from
  // the same project and the same 0.0 to 1.5 range. If the song or range differed between the two,
  // the hashes below couldn't agree.
  const Scene scene = editor.project->build_scene_at(editor.project->style.width, editor.project->style.height);
  const auto written = exporting::export_sound(scene, sheet, std::pair{0.0, 1.5}, {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<exporting::ExportSummary>(written));
  // Hashes the decoded 16-bit samples rather than the files, so differences in the container don't
  // matter. Two files that both failed to decode would hash alike as empty streams; the
  // decode_errors check on the agent's file above rules that out.
  const auto samples = [](const fs::path& f) {
    return run_command("ffmpeg -v error -i '" + f.string() + "' -f s16le - | md5sum");
  };
  EXPECT_EQ(samples(file), samples(sheet));
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(AgentExports, ATakenNameGetsTheNextOneAndReplaceOverwrites) {
  fs::create_directories(out);
  // Three bytes that are no movie: a size of 3 later proves the first export left the file alone,
  // and a clean decode proves the second one replaced it. The temporary stream closes at the end
  // of this statement, so the bytes are on disk before the export looks.
  std::ofstream(out / "demo.mp4") << "old";
  const json::Value base = {{"path", (out / "demo.mp4").string()}, {"height", 180}, {"fps", 24}};
  Reply done = wait(started(call("export", base)));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["files"], json::Value::array({"demo 2.mp4"}));
  EXPECT_NE(done.text.find(" " + (out / "demo.mp4").string() +
                           " was there already, so this is demo 2.mp4 (pass replace: true to replace it)."),
            std::string::npos)
      << done.text;
  EXPECT_EQ(fs::file_size(out / "demo.mp4"), 3u);
  EXPECT_EQ(decode_errors(out / "demo 2.mp4"), "");

  // By now both demo.mp4 and "demo 2.mp4" exist, so without replace the next free name would be
  // "demo 3.mp4". Getting demo.mp4 back shows that the name itself was reused.
  json::Value replacing = base;
  replacing["replace"] = true;
  done = wait(started(call("export", replacing)));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["files"], json::Value::array({"demo.mp4"}));
  EXPECT_EQ(decode_errors(out / "demo.mp4"), "");
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(AgentExports, MissingMediaAreNamedInTheFinishedExport) {
  // The image is never created, so the project points at a file that isn't there. The export must
  // still succeed and tell of the gap twice: as an entry in `warnings` for programs, and as a
  // sentence in the text.
  editor.project->style.background.choice = Background::Image{dir / "gone.png"};
  const Reply done =
      wait(started(call("export", {{"path", (out / "plain.mp4").string()}, {"height", 180}, {"fps", 24}})));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.data["warnings"],
            json::Value::array({"The background image file is missing, so the export leaves it out"}));
  EXPECT_NE(done.text.find("The background image file is missing, so the export leaves it out."), std::string::npos)
      << done.text;
  EXPECT_EQ(decode_errors(out / "plain.mp4"), "");
}

TEST_F(AgentExports, CancellingMidEncodingLeavesNothing) {
  // The large picture and 60 fps make the job long enough to be caught while it works: two seconds
  // of video are 120 frames at 1080 lines.
  const std::string id = started(call("export", {{"path", (out / "long.mp4").string()}, {"height", 1080}, {"fps", 60}}));
  // With a condition, wait returns as soon as the status meets it. Holding out for the frame stage
  // puts the cancel in the middle of encoding; cancelling earlier could pass without there being
  // anything to clean up.
  Reply r = wait(id, [](const Reply& s) { return s.data.value("stage", "").starts_with("Exporting: frame"); });
  ASSERT_EQ(r.data["state"], "running") << "the export ended before it could be cancelled";
  Reply c = call("cancel_job", {{"job_id", id}});
  EXPECT_EQ(c.text, "Cancelling. Nothing half-written is left behind.");
  // Compares just the start of the text, since more may follow. The length is counted in bytes
  // from the same literal, because the ellipsis takes three bytes in UTF-8.
  EXPECT_EQ(status(id).text.substr(0, std::string("Cancelling\u2026").size()), "Cancelling\u2026");
  // Another installation may not stop it or read it.
  const AgentInfo codex{"codex", "1", std::string(64, 'b')};
  // The fixture's default agent started the job and this call comes from a different identity.
  // Ownership decides the answer even though a cancel has already been asked for.
  EXPECT_EQ(call("cancel_job", {{"job_id", id}}, &codex).data["code"], "not_yours");
  r = wait(id);
  // A cancelled job ends in the state "failed" and is told apart by its code. The whole object is
  // compared, so a stray file list or size in the reply would fail the test as well.
  EXPECT_EQ(r.data, json::Value::parse(R"({"code": "cancelled", "job_id": "job-1", "state": "failed"})"));
  EXPECT_EQ(r.text, "Export cancelled; nothing was written.");
  EXPECT_FALSE(fs::exists(out / "long.mp4"));
  EXPECT_FALSE(leftovers(dir.path()));
}

// The program's end stops a running export without joining it: the export
// removes its partial file within the end's bound, and its agent is told it
// was stopped.
TEST_F(AgentExports, TheProgramsEndStopsARunningExportAndSaysSo) {
  const std::string id = started(call("export", {{"path", (out / "long.mp4").string()}, {"height", 1080}, {"fps", 60}}));
  Reply r = wait(id, [](const Reply& s) { return s.data.value("stage", "").starts_with("Exporting: frame"); });
  ASSERT_EQ(r.data["state"], "running") << "the export ended before the end came";
  // One minute is the most the stop may take. The checks on the disk follow directly with no
  // further wait, so the cleanup has to be finished by the time this returns.
  const std::vector<wire::EndedJob> ended = jobs.stop_for_exit(std::chrono::minutes(1));
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].id, id);
  // This state is distinct from the "failed" that cancel_job leads to, so the agent can tell the
  // program's end from its own cancel.
  EXPECT_EQ(ended[0].state, "stopped");
  EXPECT_EQ(ended[0].text,
            "Palvoro was closed while the export ran; the export was stopped and its partial file removed.");
  EXPECT_FALSE(fs::exists(out / "long.mp4"));
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(AgentExports, TheEntryReadsTheFormatAndKeepsToOneExport) {
  // An ordinary file for the launch pack row below, where the path has to be a folder.
  std::ofstream(dir / "a file.mp4") << "x";
  // The format is trimmed and its case ignored. This export is made slow on purpose: it has to be
  // still running when the next calls arrive.
  const std::string id = started(call("export", {{"format", "  MP4 "}, {"path", (out / "a.mp4").string()},
                                                 {"height", 1080}, {"fps", 60}}));
  Reply r = call("export", {{"format", "captions"}});
  EXPECT_EQ(r.data, json::Value::parse(R"({"code": "busy", "job_id": "job-1"})"));
  EXPECT_EQ(r.text, "Claude Code is already exporting (job-1): wait for it (job_status) or cancel_job it first.");
  // Captions are not blocked, but this project has nothing to caption.
  EXPECT_EQ(call("export", {{"format", "SRT"}}).data["code"], "nothing_to_caption");
  // The running export is cancelled and waited for here, so the refusals below and the later hevc
  // export are read with no other job in the way.
  call("cancel_job", {{"job_id", id}});
  EXPECT_EQ(wait(id).data["code"], "cancelled");

  struct Case {
    json::Value args;
    std::string code;
    std::string text;
  };
  // Each row is refused for its arguments, and the text has to tell the agent what would be
  // accepted. Quality is quoted back after lower-casing, so "Ultra" appears as "ultra".
  const Case cases[] = {
      {{{"format", "launch pack"}}, "bad_arguments", "format \"launch pack\" isn't one of: mp4, gif, m4a, png, srt, launch_pack."},
      {{{"codec", "x264"}}, "bad_arguments", "codec \"x264\" isn't h264, hevc or both."},
      {{{"quality", "Ultra"}}, "bad_arguments", "quality \"ultra\" isn't studio, social, web or web_low."},
      {{{"from", 1.5}, {"to", 1.0}}, "bad_arguments", "The range is empty: `to` must come after `from`."},
      {{{"path", "out/demo.mp4"}}, "bad_arguments",
       "path must be absolute (got \"out/demo.mp4\"); leave it out to export next to the project."},
      {{{"format", "pack"}, {"outputs", "full"}}, "bad_arguments", "outputs must be a list of output names."},
      {{{"format", "pack"}, {"outputs", json::Value::array({"short cut"})}}, "bad_arguments",
       "outputs: \"short cut\" isn't one of full, short, vertical, gif, thumbnail, chapters, captions."},
      {{{"format", "pack"}, {"path", (dir / "a file.mp4").string()}}, "bad_arguments",
       "For a launch pack, path is a folder: an empty or new one, or one to make the pack inside (that's a file)."},
  };
  for (const Case& c : cases) {
    const Reply got = call("export", c.args);
    EXPECT_EQ(got.data["code"], c.code) << c.args.dump();
    EXPECT_EQ(got.text, c.text) << c.args.dump();
  }
  // The lenient readings: H.265, 29.97 fps.
  r = call("export", {{"codec", "H.265"}, {"fps", 29.97}, {"quality", "Web Low"}, {"path", (out / "b.mp4").string()}});
  EXPECT_EQ(r.data["settings"]["codec"], "hevc");
  EXPECT_EQ(r.data["settings"]["fps"], 30);
  EXPECT_EQ(r.data["settings"]["quality"], "web_low");
  call("cancel_job", {{"job_id", r.data["job_id"]}});
  // The cancel just asks the job to stop. Waiting for its end keeps the search for leftovers from
  // running while the export may still hold its partial file.
  wait(r.data.value("job_id", ""));
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(AgentExports, DestinationRules) {
  // The home folder that "~/" must lead to: "~/Videos/demo" becomes Videos/demo.mp4 under it.
  const fs::path home = dir / "home";
  const EditorState& state = *editor.project;
  // A plain file where the last row of the table wants a folder, which makes that destination
  // folder_blocked.
  std::ofstream(dir / "in the way") << "x";
  struct Case {
    std::string path;
    std::string ext;
    std::string want;  // the path, or the refusal code
  };
  // An empty or blank path falls back to the project's folder and the name "Demo", and a trailing
  // slash keeps that name in the given folder. A matching ending is kept as typed (Demo.MP4) and
  // .mov gives way to .gif, but .webm and .old count as part of the name and get the ending added.
  // "~\" isn't the home folder, so that path is relative.
  const Case cases[] = {
      {"", "mp4", (dir / "Demo.mp4").string()},
      {"   ", "mp4", (dir / "Demo.mp4").string()},
      {"~/Videos/demo", "mp4", (home / "Videos/demo.mp4").string()},
      {(out / "new/").string(), "mp4", (out / "new/Demo.mp4").string()},
      {(out / "bare").string(), "mp4", (out / "bare.mp4").string()},
      {(out / "Demo.MP4").string(), "mp4", (out / "Demo.MP4").string()},
      {(out / "demo.webm").string(), "mp4", (out / "demo.webm.mp4").string()},
      {(out / "notes.old").string(), "srt", (out / "notes.old.srt").string()},
      {(out / "clip.mov").string(), "gif", (out / "clip.gif").string()},
      {"relative/demo.mp4", "mp4", "bad_arguments"},
      {"~\\demo.mp4", "mp4", "bad_arguments"},
      {(dir / "in the way" / "demo.mp4").string(), "mp4", "folder_blocked"},
  };
  for (const Case& c : cases) {
    // A fresh list for each row. None of these destinations is taken, so nothing may be noted,
    // whether the path is accepted or refused.
    std::vector<std::string> notes;
    auto got = resolve_output_path(state, json::Value::object({{"path", c.path}}), "Demo", c.ext,
                                   exporting::VideoCodec::H264, notes);
    if (auto* refused = std::get_if<Reply>(&got)) {
      EXPECT_EQ(refused->data.value("code", ""), c.want) << c.path << ": " << refused->text;
    } else {
      EXPECT_EQ(std::get<fs::path>(got).string(), c.want) << c.path;
    }
    EXPECT_TRUE(notes.empty()) << c.path;
  }
  std::vector<std::string> notes;
  // A path that isn't text is treated as left out instead of refused, so the result is the same as
  // for the empty path.
  auto number = resolve_output_path(state, json::Value::object({{"path", 5}}), "Demo", "mp4",
                                    exporting::VideoCodec::H264, notes);
  EXPECT_EQ(std::get<fs::path>(number), dir / "Demo.mp4");
  EXPECT_FALSE(leftovers(dir.path()));

  // With both codecs a name is taken when either planned file is there.
  fs::create_directories(out);
  std::ofstream(out / "demo-hevc.mp4") << "x";
  // For both codecs demo.mp4 plans a second file, demo-hevc.mp4, which is there. The same name is
  // still free for H264 alone, because demo.mp4 itself doesn't exist yet.
  EXPECT_FALSE(outputs_are_free(out / "demo.mp4", exporting::VideoCodec::Both));
  EXPECT_TRUE(outputs_are_free(out / "demo.mp4", exporting::VideoCodec::H264));
  EXPECT_EQ(free_output_name(out, "demo", "mp4", exporting::VideoCodec::Both), out / "demo 2.mp4");
  std::ofstream(out / "demo.mp4") << "x";
  std::ofstream(out / "demo 2.mp4") << "x";
  // The numbering starts at 2 and goes on until a name is free: demo.mp4 and "demo 2.mp4" are now
  // taken, which gives 3.
  EXPECT_EQ(free_output_name(out, "demo", "mp4", exporting::VideoCodec::H264), out / "demo 3.mp4");
  fs::create_directories(out / "Demo - Launch pack");
  EXPECT_EQ(free_pack_folder(out, "Demo"), out / "Demo - Launch pack 2");

  // The error is made by hand, so the wording can be checked without a folder that really refuses
  // writes, which would depend on the user running the tests.
  const Reply blocked = folder_error("/srv/x", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(blocked.data["code"], "folder_blocked");
  EXPECT_TRUE(blocked.text.starts_with("Can't write in /srv/x (Permission denied): the folder's permissions"))
      << blocked.text;

  // Units are steps of 1000, and the smallest answer is 1 KB, even for 0 bytes. The unit is chosen
  // before rounding: 999999 bytes are still below a megabyte, so they read "1000 KB". Megabytes
  // show one decimal and gigabytes two.
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "1 KB"}, {200, "1 KB"}, {532400, "532 KB"}, {999999, "1000 KB"}, {1000000, "1.0 MB"},
      {12300000, "12.3 MB"}, {1500000000, "1.50 GB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST_F(AgentExports, PreviewFramesAreJpegsAtTheAskedHeight) {
  json::Value at = json::Value::array();
  // Eight moments are the most one call takes. The last lies far past the end and is moved back
  // rather than refused: 2.0 minus 1/30 of a second is 1.9667, reported as 1.967.
  for (double s : {0.0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 50.0}) at.push_back(s);
  Reply r = call("preview_frames", {{"at", at}, {"height", 240}});
  EXPECT_EQ(r.text, "Rendering the frames\u2026");
  Reply done = wait(started(r));
  ASSERT_TRUE(done.ok) << done.text;
  ASSERT_EQ(done.images.size(), 8u);
  EXPECT_EQ(done.data["frames"][7]["at"], 1.967);  // one frame before the end
  EXPECT_TRUE(done.text.starts_with("8 frames of the edit at 0:00.0, 0:00.3, ")) << done.text;
  for (const Image& image : done.images) {
    EXPECT_EQ(image.mime, "image/jpeg");
    // Some base64 encoders break their output into lines; the picture data has to be one unbroken
    // string.
    EXPECT_EQ(image.base64.find('\n'), std::string::npos);
    auto bytes = elevenlabs::decode_base64(image.base64);
    ASSERT_TRUE(bytes);
    // The span just points into `bytes`, which therefore has to outlive the header check below.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto header = codecs::read_header(codecs::Format::Jpeg, data);
    ASSERT_TRUE(header) << header.error().to_string();
    EXPECT_EQ(header->height, 240u);
  }

  EXPECT_EQ(call("preview_frames", {{"at", json::Value::array()}}).text, "at takes 1 to 8 moments.");
  json::Value nine = json::Value::array();
  // Nine moments, one over the limit. They are all 0, a moment that is valid by itself, so the
  // count is what gets refused.
  for (int i = 0; i < 9; ++i) nine.push_back(0);
  EXPECT_EQ(call("preview_frames", {{"at", nine}}).data["code"], "bad_arguments");
  EXPECT_EQ(call("preview_frames", {{"at", "later"}}).data["code"], "bad_arguments");

  // The limit counts base64 characters: exactly at it passes, one below fails.
  exporting::Picture p{std::vector<std::uint8_t>(64 * 48 * 4, 128), 64, 48};
  const double ms[] = {0};
  const Reply one = frames_reply({p}, ms, json::Value::array());
  ASSERT_TRUE(one.ok);
  // The limit is taken from the real encoded size instead of a fixed number, so the test doesn't
  // depend on how well the encoder packs. It does need the same picture to encode to the same
  // length each time.
  const std::size_t size = one.images[0].base64.size();
  EXPECT_TRUE(frames_reply({p}, ms, json::Value::array(), size).ok);
  const Reply over = frames_reply({p}, ms, json::Value::array(), size - 1);
  EXPECT_EQ(over.data["code"], "result_too_large");
  // Over the limit the pictures are dropped altogether; the reply doesn't carry those that would
  // have fitted.
  EXPECT_TRUE(over.images.empty());
  EXPECT_EQ(one.text, "1 frame of the edit at 0:00.0 (64\u00d748), as they will export.");
}

TEST_F(AgentExports, SavingAndRenamingTheProjectFile) {
  struct Case {
    std::string tool;
    json::Value args;
    std::string code;
    std::string text;
  };
  const fs::path parent = dir / "saved";
  fs::create_directories(parent / "Taken.palvoro");
  // Saving adds .palvoro to the given name, so "Taken" meets the folder made above, and a missing
  // parent folder is refused. For renames, "" counts as no name given (bad_arguments), while "  "
  // and the others reach the naming rules and come back as rename_failed.
  const Case refusals[] = {
      {"save_project", {{"path", "relative/demo"}}, "bad_arguments", "path must be absolute."},
      {"save_project", {{"path", (dir / "missing/x").string()}}, "bad_arguments",
       (dir / "missing").string() + " isn't a folder."},
      {"save_project", {{"path", (parent / "Taken").string()}}, "bad_arguments",
       (parent / "Taken.palvoro").string() +
           " is there already: give a new name (Palvoro doesn't save over another project)."},
      {"rename_project", {{"name", ""}}, "bad_arguments", "rename_project takes the new name."},
      {"rename_project", {{"name", "  "}}, "rename_failed", "Couldn't rename it: A name can\u2019t be only spaces."},
      {"rename_project", {{"name", ".."}}, "rename_failed",
       "Couldn't rename it: \u201c..\u201d can\u2019t be a name: it stands for a folder that is already there."},
      {"rename_project", {{"name", "a/b"}}, "rename_failed",
       "Couldn't rename it: A name can\u2019t contain \u201c/\u201d: it divides one folder from the next."},
  };
  for (const Case& c : refusals) {
    const Reply r = call(c.tool, c.args);
    EXPECT_EQ(r.data.value("code", ""), c.code) << c.args.dump();
    EXPECT_EQ(r.text, c.text) << c.args.dump();
  }

  // A save the system refuses (sysfs takes no folder, even from root) is
  // told in the person's words with its code, naming the project, not the
  // path or the system's message.
  const Reply refused = call("save_project", {{"path", "/sys/Launch"}});
  if (fs::exists("/sys/Launch.palvoro")) {
    ADD_FAILURE() << "/sys took a folder";
  } else {
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.data.value("code", ""), "save_failed") << refused.text;
    // rfind from position 0 can match at the very start alone, so this is a test for the prefix.
    EXPECT_EQ(refused.text.rfind("\u201cLaunch\u201d couldn\u2019t be saved: ", 0), 0u) << refused.text;
    EXPECT_EQ(refused.text.find("/sys"), std::string::npos) << refused.text;
  }

  // The dot in the name checks that .palvoro is added at the end: treating .v2 as an ending to
  // replace would lose part of the name.
  Reply r = call("save_project", {{"path", (parent / "Launch.v2").string()}});
  ASSERT_TRUE(r.ok) << r.text;
  const fs::path saved = parent / "Launch.v2.palvoro";
  EXPECT_EQ(r.data["path"], saved.string());
  EXPECT_TRUE(fs::is_regular_file(saved / "project.json"));
  // Without a path the project is saved where it already lives, which after the save above is the
  // new folder.
  EXPECT_EQ(call("save_project", json::Value::object()).text, "Saved " + saved.string() + ".");

  // A change of letter case only really renames (ext4 tells case apart).
  r = call("rename_project", {{"name", "  launch.V2  "}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "The project is \u201claunch.V2\u201d now.");
  EXPECT_EQ(r.data["path"], (parent / "launch.V2.palvoro").string());
  EXPECT_TRUE(fs::is_directory(parent / "launch.V2.palvoro"));
  EXPECT_FALSE(fs::exists(saved));
  // The refused rename must leave the other project's folder where it is, and the open project
  // keeps its present name.
  EXPECT_EQ(call("rename_project", {{"name", "Taken"}}).data["code"], "rename_failed");
  EXPECT_TRUE(fs::is_directory(parent / "Taken.palvoro"));

  // A rename whose write in the new folder is refused stands, and says the
  // project is not saved there yet, rather than answering as if it were.
  editor.pre_save = []() -> std::optional<std::string> { return "a recording is being finished"; };
  r = call("rename_project", {{"name", "Unsaved"}});
  // Cleared before the first ASSERT, which would leave the test early on a failure and keep the
  // hook set.
  editor.pre_save = nullptr;
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text.rfind("The project is \u201cUnsaved\u201d now. It isn't saved yet: ", 0), 0u) << r.text;
  EXPECT_NE(r.text.find("Palvoro tries again on its own."), std::string::npos) << r.text;
  EXPECT_EQ(r.data["saved"], false) << r.data.dump();
  EXPECT_TRUE(fs::is_directory(parent / "Unsaved.palvoro"));
  // The project stays marked as changed, so the write that was held back still counts as to be
  // done.
  EXPECT_TRUE(editor.project->dirty);
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

TEST_F(AgentExports, APartRecordingPlanSaysWhereThePartGoesAndChangesNothing) {
  EditorState& s = *editor.project;
  // The journal's length and the project as JSON are taken before any plan is made and compared
  // after the loop. Together they show that planning neither adds an undo step nor alters the
  // project.
  const std::size_t steps = s.journal.entries.size();
  const std::string before = json::to_value(s.project).dump();
  struct Case {
    json::Value args;
    std::optional<PartPlacement::Kind> kind;  // none: refused with `text`
    std::string text;
  };
  // Rows with a kind must give a plan, the others a refusal. An empty text means different things:
  // for a plan the wording isn't checked, and for a refusal the general hint on what `part` takes
  // is expected. The project has one clip, so 0 is the single valid number.
  const Case cases[] = {
      {json::Value::parse(R"({"part": "next"})"), PartPlacement::Kind::End, "at the end"},
      {json::Value::parse(R"({"part": true})"), PartPlacement::Kind::End, "at the end"},
      {json::Value::parse(R"({"part": {"after_clip": 0}})"), PartPlacement::Kind::After, ""},
      {json::Value::parse(R"({"part": {"replace_clip": 0}})"), PartPlacement::Kind::Replace, "in place of clip 0"},
      {json::Value::parse(R"({"part": {"after_clip": 7}})"), std::nullopt,
       "There is no clip 7: the video has 1 (numbered from 0)."},
      {json::Value::object(), std::nullopt, ""},
      {json::Value::parse(R"({"part": {"after_part": -1}})"), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto plan = part_recording_plan(editor, c.args);
    if (!c.kind) {
      ASSERT_TRUE(std::holds_alternative<Reply>(plan));
      const Reply& r = std::get<Reply>(plan);
      EXPECT_EQ(r.data.value("code", ""), "bad_arguments");
      if (!c.text.empty()) {
        EXPECT_EQ(r.text, c.text);
      } else {
        EXPECT_TRUE(r.text.starts_with("part takes \"next\"")) << r.text;
      }
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<PartPlan>(plan));
    EXPECT_EQ(std::get<PartPlan>(plan).first.kind, *c.kind);
    if (!c.text.empty()) {
      EXPECT_EQ(std::get<PartPlan>(plan).second, c.text);
    }
  }
  EXPECT_EQ(s.journal.entries.size(), steps);
  EXPECT_EQ(json::to_value(s.project).dump(), before);

  // This destroys the project that `s` refers to, so `s` must not be used from here on; the
  // comparisons with it are done above.
  editor.project.reset();
  auto none = part_recording_plan(editor, {{"part", "next"}});
  ASSERT_TRUE(std::holds_alternative<Reply>(none));
  EXPECT_EQ(std::get<Reply>(none).data.value("code", ""), "no_project");
}

TEST_F(AgentExports, SelectSetsTheSelectionAndMovesThePlayheadOnlyOnSuccess) {
  EditorState& s = *editor.project;
  // A position that none of the calls below asks for, so a playhead moved by a refused call would
  // show.
  s.playhead_ms = 250;
  struct Case {
    json::Value args;
    std::string code;
    std::string text;
  };
  // Several rows pass a playhead beside a bad selection, and it must not be applied. A playhead
  // alone is no selection, one unknown clip refuses the whole list ([0, 7]), and a range of half a
  // millisecond (0.5 to 0.5005) counts as empty.
  const Case refusals[] = {
      {{{"playhead", 1}}, "bad_arguments",
       "select takes clips [n, \u2026], kind with ids, words [from, to], range {from, to}, or none: true."},
      {{{"playhead", 1}, {"words", json::Value::array({0, 1})}}, "not_transcribed",
       "The project isn't transcribed yet (call transcribe)."},
      {{{"words", json::Value::array({0})}}, "bad_arguments", "words takes [from_word, to_word] (get_transcript's indexes)."},
      {{{"range", {{"from", 0.5}, {"to", 0.5005}}}}, "bad_arguments", "range's to must come after its from."},
      {{{"range", {{"from", 0.5}}}}, "bad_arguments", "range takes {\"from\", \"to\"} (seconds or anchors, as edit takes)."},
      {{{"playhead", 1}, {"clips", json::Value::array({0, 7})}}, "bad_arguments",
       "There is no clip 7: the video has 1 (numbered from 0)."},
      {{{"kind", "slides"}, {"ids", json::Value::array({2})}}, "bad_arguments",
       "kind \"slides\" can't be selected; one of: clips, zooms, camera_layouts, masks, lenses, narration, voiceovers, "
       "callouts, camera_takes"},
      {{{"kind", "zooms"}, {"ids", json::Value::array()}}, "bad_arguments",
       "kind goes with ids: [id, \u2026] from get_items or get_timeline."},
      {{{"kind", "zooms"}, {"ids", 99}}, "bad_arguments", "there is no zooms item 99 (get_items lists them)"},
  };
  for (const Case& c : refusals) {
    const Reply r = call("select", c.args);
    EXPECT_EQ(r.data.value("code", ""), c.code) << c.args.dump();
    EXPECT_EQ(r.text, c.text) << c.args.dump();
  }
  EXPECT_EQ(s.playhead_ms, 250);
  EXPECT_EQ(s.selected.kind, SelectionKind::None);

  // A single number is taken as a list of one. The playhead is given in seconds here and comes
  // back in seconds, though the state keeps milliseconds.
  Reply r = call("select", {{"clips", 0}, {"playhead", 1.5}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(r.text.starts_with("Selected 1 clip. run_action acts on it (and the playhead) as the person's "));
  EXPECT_EQ(r.text.find("\u2318"), std::string::npos) << r.text;
  EXPECT_EQ(r.data["selected"], json::Value::parse(R"({"items": [{"kind": "clips", "clip": 0}], "words": null,
                                                       "range": null, "playhead": 1.5})"));
  // "end" is an anchor and resolves to the length of the video, 2.0 seconds. Marking a range needs
  // no transcript, unlike selecting words.
  r = call("select", {{"range", {{"from", 0.5}, {"to", "end"}}}});
  EXPECT_TRUE(r.text.starts_with("Marked 0:00.5\u20130:02.0 (in and out).")) << r.text;
  EXPECT_EQ(r.data["selected"]["range"], json::Value::array({0.5, 2.0}));

  Word w;
  w.text = "hi";
  s.transcript = Transcript{};
  // Three copies of one word are enough: the checks use their indexes and their count, not their
  // text or times.
  s.transcript->words = {w, w, w};
  EXPECT_EQ(call("select", {{"words", json::Value::array({2, 1})}}).text,
            "words 2\u20131 aren't a range of the transcript's 3 words.");
  // none: false is the same as leaving it out, so the words are selected. Both ends are included,
  // which makes [1, 1] a valid range of one word. The clip selected earlier is gone from the
  // items.
  r = call("select", {{"none", false}, {"words", json::Value::array({1, 1})}});
  EXPECT_TRUE(r.text.starts_with("Selected words 1\u20131.")) << r.text;
  EXPECT_EQ(r.data["selected"]["items"], json::Value::array());
  // none: true wins over the words sent with it, and the range marked earlier is cleared too.
  r = call("select", {{"none", true}, {"words", json::Value::array({0, 2})}});
  EXPECT_TRUE(r.text.starts_with("Nothing is selected.")) << r.text;
  EXPECT_EQ(r.data["selected"]["words"], nullptr);
  EXPECT_EQ(r.data["selected"]["range"], nullptr);
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

TEST_F(AgentExports, PresetsAreSavedRenamedAndChosenForTheAgent) {
  struct Case {
    json::Value args;
    bool ok;
    std::string code;  // or the data
    std::string text;
  };
  // The rows run in order and build on each other: Launch is saved, saved again as an update,
  // renamed to Release, made the default, and deleted at the end. Moving a row changes what later
  // ones find. The action is trimmed, so " save " works, but its case counts, so "SAVE" is
  // refused.
  const Case cases[] = {
      {{{"action", " save "}, {"name", "Launch"}}, true, R"({"name": "Launch"})",
       "Saved the look as the preset \u201cLaunch\u201d."},
      {{{"action", "save"}, {"name", "Launch"}}, true, R"({"name": "Launch"})",
       "Updated the look as the preset \u201cLaunch\u201d."},
      {{{"action", "rename"}, {"name", "Launch"}}, false, "bad_arguments", "rename takes to: the new name."},
      {{{"action", "rename"}, {"to", "B"}}, false, "bad_arguments", "rename takes name (list_library presets lists them)."},
      {{{"action", "rename"}, {"name", "Launch"}, {"to", "Release"}}, true, R"({"name": "Release"})",
       "Renamed it \u201cRelease\u201d."},
      {{{"action", "default"}, {"name", "Release"}}, true, R"({"default": "Release"})",
       "New recordings start with \u201cRelease\u201d."},
      {{{"action", "default"}}, true, R"({"default": null})", "New recordings start with Palvoro's own look."},
      {{{"action", "export"}, {"name", "Release"}}, false, "bad_arguments",
       "export takes path: the folder to put the preset in."},
      {{{"action", "import"}}, false, "bad_arguments", "import takes path: a .palvoropreset folder."},
      {{{"action", "delete"}, {"name", "Release"}}, true, R"({"deleted": "Release"})", "Deleted the preset \u201cRelease\u201d."},
      {{{"action", "SAVE"}, {"name", "x"}}, false, "bad_arguments",
       "action \"SAVE\" isn't one of: save, rename, delete, import, export, default."},
      {json::Value::object(), false, "bad_arguments",
       "manage_presets takes action: save, rename, delete, import, export or default."},
  };
  for (const Case& c : cases) {
    const Reply r = call("manage_presets", c.args);
    EXPECT_EQ(r.ok, c.ok) << c.args.dump() << ": " << r.text;
    EXPECT_EQ(r.text, c.text) << c.args.dump();
    // `code` holds JSON for the rows that succeed and a plain code for the rest, so it may be
    // parsed in this branch alone.
    if (c.ok) {
      EXPECT_EQ(r.data, json::Value::parse(c.code)) << c.args.dump();
    } else {
      EXPECT_EQ(r.data.value("code", ""), c.code) << c.args.dump();
    }
  }
  // The last good row already deleted Release, so a second delete has to fail instead of claiming
  // success.
  const Reply gone = call("manage_presets", {{"action", "delete"}, {"name", "Release"}});
  EXPECT_EQ(gone.data["code"], "preset_failed");
  EXPECT_FALSE(gone.text.empty());
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

TEST_F(AgentExports, AskingForAVoiceoverReadiesTheSoundTab) {
  // Away from 0, so that both a refused request that moved the playhead and an accepted one that
  // left it would be noticed.
  editor.project->playhead_ms = 700;
  EXPECT_EQ(call("ask_for_voiceover", {{"from", 1}}).text, "ask_for_voiceover takes from and to together (or neither).");
  // From 1 to 1.2 is 0.2 seconds, under the half second a voiceover range needs.
  EXPECT_EQ(call("ask_for_voiceover", {{"from", 1}, {"to", 1.2}}).text,
            "to must come at least half a second after from.");
  EXPECT_EQ(editor.project->playhead_ms, 700);
  EXPECT_NE(editor.tab, InspectorTab::Sound);

  // Without a moment the request goes to the start of the video; it doesn't keep the playhead's
  // 700 ms.
  Reply r = call("ask_for_voiceover", json::Value::object());
  EXPECT_EQ(r.text,
            "Asked: the playhead is at 0:00.0 and Sound is open; the person presses Record when they're ready (it plays "
            "the video while they talk). Don't wait on it: their take shows under voiceovers in get_timeline.");
  EXPECT_EQ(r.data, json::Value::parse(R"({"asked": true, "at": 0.0})"));
  EXPECT_EQ(editor.project->playhead_ms, 0);
  EXPECT_EQ(editor.tab, InspectorTab::Sound);

  r = call("ask_for_voiceover", {{"at", 1.5}, {"message", " Explain the chart "}});
  EXPECT_EQ(r.data["at"], 1.5);
  // back() on an empty list is undefined, so the test has to end here if no notice was queued.
  ASSERT_FALSE(editor.effects.empty());
  const EditorEffect& toast = editor.effects.back();
  EXPECT_EQ(toast.title, "Claude Code asks you to record a voiceover");
  // The agent's message is trimmed and then followed by the fixed instruction, with one space
  // between them.
  EXPECT_EQ(toast.detail, "Explain the chart Press Record in Sound when you're ready.");
  EXPECT_EQ(toast.duration, 12.0);

  // While a part is being recorded the request is refused as busy. The flag is set directly, so no
  // real recording is needed, and it is put back afterwards.
  editor.part_recording = true;
  EXPECT_EQ(call("ask_for_voiceover", json::Value::object()).data["code"], "busy");
  editor.part_recording = false;
}

}  // namespace
}  // namespace palvoro::agents
