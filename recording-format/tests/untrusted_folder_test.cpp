// Recording folders that someone else made (an imported recording, a shared
// folder): odd entries in place of the files must give clear errors, never a
// hang, an allocation failure or a read outside the folder.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/testing/testing.h"
#include "recording-format/src/file_io.h"
#include "recording-format/src/fmp4_reader.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "recording-format/src/recorder_config.h"
#include "recording-format/src/sound_by_kind.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class UntrustedFolder : public test::TempDirTest {
 protected:
  static Metadata with_cursors_file() {
    Metadata m;
    m.cursors_info_file = "cursors.json";
    return m;
  }
  static AudioTrackInfo mic_track() { return AudioTrackInfo{AudioKind::Microphone, "session-0/audio-mic", 48000, 1, 0, 0, 0}; }
  // The microphone's sound of a folder whose one session holds mic_track();
  // its metadata is there only for the read.
  static std::string read_mic_sound(const fs::path& folder) {
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.audio_tracks.push_back(mic_track());
    m.sessions.push_back(std::move(s));
    if (auto written = m.write(folder); !written) return written.error().to_string();
    const double lengths[] = {1.0};
    const std::string out =
        test::ok_or_error(read_sound_of_kind(folder, lengths, AudioKind::Microphone, [](std::span<const float>) {}));
    fs::remove(folder / "metadata.json");
    return out;
  }

  // Each reader of a recording file, by the file it reads.
  struct Reader {
    const char* name;
    fs::path file;  // relative to the recording folder
    std::function<std::string(const fs::path& folder)> read;
  };
  static std::vector<Reader> readers() {
    return {
        {"metadata", "metadata.json", [](const fs::path& f) { return test::ok_or_error(Metadata::read(f)); }},
        {"events", "events.ndjson", [](const fs::path& f) { return test::ok_or_error(read_input_events(f)); }},
        {"elements", "elements.ndjson", [](const fs::path& f) { return test::ok_or_error(read_click_elements(f)); }},
        {"geometry", "geometry.ndjson", [](const fs::path& f) { return test::ok_or_error(read_capture_geometry(f)); }},
        {"cursors", "cursors.json",
         [](const fs::path& f) { return test::ok_or_error(read_cursors_info(f, with_cursors_file())); }},
        {"audio chunk", "session-0/audio-mic/chunk-00000.pcm",
         [](const fs::path& f) { return read_mic_sound(f); }},
        {"init segment", "session-0/init.mp4",
         [](const fs::path& f) { return test::ok_or_error(fmp4_reader::measure_video(f / "session-0")); }},
    };
  }
};

TEST_F(UntrustedFolder, FifoInPlaceOfAFileIsRefusedWithoutWaiting) {
  test::for_each_case(readers(), [&](const Reader& r) {
    const fs::path file = path(r.file);
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_NE(r.read(dir()).find("reading " + file.string() + ": not a regular file"), std::string::npos)
        << r.read(dir());
    fs::remove(file);
  });
  // The capture choices reader never fails: a FIFO gives no choices.
  ASSERT_EQ(::mkfifo(path("capture-choices.json").c_str(), 0600), 0);
  EXPECT_FALSE(CaptureChoices::read(dir()));
}

TEST_F(UntrustedFolder, LinksInPlaceOfAFileAreNotFollowed) {
  // A link to an endless device used to end in an allocation failure; a link
  // to a readable file elsewhere would read what the folder does not hold.
  test::write_text(path("elsewhere"), "{}");
  for (const fs::path& target : {fs::path("/dev/zero"), path("elsewhere")}) {
    SCOPED_TRACE(target.string());
    test::for_each_case(readers(), [&](const Reader& r) {
      const fs::path file = path(r.file);
      fs::create_directories(file.parent_path());
      fs::create_symlink(target, file);
      // Refused where the file is opened, or, for a path that the metadata
      // names, already because it leads out of the folder.
      const std::string out = r.read(dir());
      const bool refused = out.find("reading " + file.string() + ": is a symbolic link") != std::string::npos ||
                           out.find("is not a path inside the recording folder") != std::string::npos;
      EXPECT_TRUE(refused) << out;
      fs::remove(file);
    });
  }
}

TEST_F(UntrustedFolder, FilesBeyondTheirLimitAreRefused) {
  // Sparse files: the size alone decides, nothing is read.
  fs::create_directories(path("session-0/audio-mic"));
  test::write_text(path("metadata.json"), "");
  fs::resize_file(path("metadata.json"), kRecordingDocumentLimit + 1);
  EXPECT_EQ(test::error_text(Metadata::read(dir())),
            "reading " + path("metadata.json").string() + ": file is too large (more than 16777216 bytes)");

  const fs::path chunk = path("session-0/audio-mic/chunk-00000.pcm");
  test::write_text(chunk, "");
  fs::resize_file(chunk, kRecordingMediaLimit + 1);
  EXPECT_NE(read_mic_sound(dir())
                .find("reading " + chunk.string() + ": file is too large"),
            std::string::npos);
}

TEST_F(UntrustedFolder, OverlongLinesAreDroppedWithoutBeingHeld) {
  const std::string text = "short\n" + std::string(30, 'x') + "\n" + std::string(10, 'y') + "\nafter\n" +
                           std::string(25, 'z');  // the last line, too long and without its line feed
  test::write_text(path("lines"), text);
  std::vector<std::string> lines;
  PV_ASSERT_OK(for_each_line(
      path("lines"), 10, [](std::uint64_t) {}, [&](std::string_view l) { lines.emplace_back(l); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"short", std::string(10, 'y'), "after"}));
}

TEST_F(UntrustedFolder, StoredPathsThroughLinksMustStayInside) {
  fs::create_directories(path("outside/audio-mic"));
  test::write_text(path("outside/audio-mic/chunk-00000.pcm"), std::string(8, '\0'));
  fs::create_directories(path("rec/session-1/audio-mic"));
  test::write_text(path("rec/session-1/audio-mic/chunk-00000.pcm"), std::string(4, '\0'));
  fs::create_symlink(path("outside"), path("rec/session-0"));  // leads out of the recording
  fs::create_symlink("session-1", path("rec/session-2"));      // stays inside
  fs::create_symlink(path("nowhere"), path("rec/session-3"));  // leads nowhere
  fs::create_symlink(path("rec"), path("rec-link"));           // the folder itself may be a link

  struct Case {
    const char* name;
    fs::path folder;
    const char* track_dir;
    std::string outcome;  // "ok" or the error's text
  };
  const std::string outside = "is not a path inside the recording folder";
  const Case cases[] = {
      {"link out of the folder", path("rec"), "session-0/audio-mic", "audio track dir \"session-0/audio-mic\" " + outside},
      {"link inside the folder", path("rec"), "session-2/audio-mic", "ok"},
      {"dangling link", path("rec"), "session-3/audio-mic", "audio track dir \"session-3/audio-mic\" " + outside},
      {"folder reached through a link", path("rec-link"), "session-1/audio-mic", "ok"},
      {"link out, folder reached through a link", path("rec-link"), "session-0/audio-mic",
       "audio track dir \"session-0/audio-mic\" " + outside},
      {"folder with a trailing slash", path("rec") / "", "session-1/audio-mic", "ok"},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto dir = recording_path(c.folder, c.track_dir, "audio track dir");
    EXPECT_EQ(test::ok_or_error(dir), c.outcome);
  });

  Session s;
  s.dir = "session-0";
  EXPECT_FALSE(session_path(path("rec"), s));
  s.dir = "session-2";
  auto inside = session_path(path("rec"), s);
  PV_ASSERT_OK(inside);
  EXPECT_EQ(*inside, path("rec") / "session-2");  // the path as stored, joined
}

}  // namespace
}  // namespace palvoro
