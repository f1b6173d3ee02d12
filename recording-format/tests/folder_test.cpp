#include "recording-format/src/folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class RecordingFolder : public test::TempDirTest {
 protected:
  // A minimal event line at a process time.
  static std::string move_at(int ms) {
    return R"({"unixMs":0,"processMs":)" + std::to_string(ms) + R"(,"type":"mouseMove","x":1,"y":2,"dragging":false})";
  }
  static std::string with_duplicate() {
    return R"({"unixMs":0,"processMs":9,"processMs":9,"type":"mouseMove","x":1,"y":2,"dragging":false})";
  }
  std::vector<double> event_times() {
    auto events = read_input_events(dir());
    PV_EXPECT_OK(events);
    std::vector<double> out;
    if (events) {
      for (const auto& e : *events) out.push_back(e.process_ms);
    }
    return out;
  }
};

TEST(RecordingNames, Table) {
  struct Case {
    std::uint64_t index;
    const char* session;
    const char* chunk;
    const char* segment;
  };
  const Case cases[] = {
      {0, "session-0", "chunk-00000.pcm", "seg-00000.m4s"},
      {7, "session-7", "chunk-00007.pcm", "seg-00007.m4s"},
      {12, "session-12", "chunk-00012.pcm", "seg-00012.m4s"},
      {100000, "session-100000", "chunk-100000.pcm", "seg-100000.m4s"},
      {123456, "session-123456", "chunk-123456.pcm", "seg-123456.m4s"},
      {18446744073709551615ull, "session-18446744073709551615", "chunk-18446744073709551615.pcm",
       "seg-18446744073709551615.m4s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_dir_name(c.index), c.session);
    EXPECT_EQ(audio_chunk_file_name(c.index), c.chunk);
    EXPECT_EQ(video_segment_file_name(c.index), c.segment);
  }
}

TEST_F(RecordingFolder, NdjsonToleratesDamagedLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"no final line feed", move_at(1) + "\n" + move_at(2), {1, 2}},
      {"CRLF line ends", move_at(1) + "\r\n" + move_at(2) + "\r\n", {1, 2}},
      {"blank lines", "\n   \t\n" + move_at(1) + "\n\u3000\u00a0\n" + move_at(2) + "\n\n", {1, 2}},
      {"wrong shape between", move_at(1) + "\n[1,2,3]\n{\"a\":1}\n42\n" + move_at(2) + "\n", {1, 2}},
      {"cut off, then a complete record",
       move_at(1) + "\n" + move_at(2).substr(0, 30) + move_at(3) + "\n" + move_at(4) + "\n", {1, 3, 4}},
      {"cut off inside a nested value", R"({"unixMs":0,"processMs":5,"type":"scroll","x":{"a)" + move_at(6) + "\n",
       {6}},
      {"text before the only brace", "garbage " + move_at(7) + "\n", {}},
      {"cut-off last line", move_at(1) + "\n" + move_at(2).substr(0, 40), {1}},
      {"duplicate key drops the line", move_at(1) + "\n" + with_duplicate() + "\n" + move_at(2), {1, 2}},
  };
  for (const auto& c : cases) {
    test::write_text(dir() / "events.ndjson", c.text);
    EXPECT_EQ(event_times(), c.times) << c.what;
  }
}

TEST_F(RecordingFolder, LargeFilesAreReadInPieces) {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    text += move_at(i) + (i % 2 ? "\r\n" : "\n");
    if (i == 15000) {
      // A line longer than the reading buffer.
      text += R"({"unixMs":0,"processMs":15000.5,"type":"cursorChanged","cursorId":")" + std::string(3 << 20, 'c') +
              "\"}\n";
    }
  }
  text += move_at(30000);  // the last line without its line feed
  test::write_text(dir() / "events.ndjson", text);
  auto events = read_input_events(dir());
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 30002u);
  for (std::size_t i = 0; i < events->size(); ++i) {
    const double expect = i <= 15000 ? i : (i == 15001 ? 15000.5 : i - 1.0);
    ASSERT_EQ((*events)[i].process_ms, expect) << i;
  }
  EXPECT_EQ(std::get<input::CursorChanged>((*events)[15001].kind).cursor_id.size(), 3u << 20);
}

TEST_F(RecordingFolder, MissingAndUnreadableLineFiles) {
  auto none = read_input_events(dir());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto no_folder = read_input_events(dir() / "gone");
  ASSERT_TRUE(no_folder);
  EXPECT_TRUE(no_folder->empty());

  // Present but unreadable: here a folder where the file should be.
  fs::create_directory(dir() / "events.ndjson");
  auto blocked = read_input_events(dir());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().chain().front(), "reading " + (dir() / "events.ndjson").string());
  fs::remove(dir() / "events.ndjson");

  test::write_text(dir() / "events.ndjson", move_at(1) + "\n\xff\xfe\n");
  auto binary = read_input_events(dir());
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().to_string(),
            "reading " + (dir() / "events.ndjson").string() + ": stream did not contain valid UTF-8");

  // Elements whose attributes cannot even be read give an empty list.
  test::write_text(dir() / "plain-file", "x");
  auto elements = read_click_elements(dir() / "plain-file");
  ASSERT_TRUE(elements);
  EXPECT_TRUE(elements->empty());
}

TEST_F(RecordingFolder, CaptureGeometryIsFilteredGroupedAndSorted) {
  auto geo = [](double ms, const char* session, const char* bounds, const char* content = "[0,0,1,1]") {
    auto rect = [](std::string r) {
      r = r.substr(1, r.size() - 2);
      std::string keys[] = {"x", "y", "width", "height"};
      std::string out = "{";
      std::size_t start = 0;
      for (int i = 0; i < 4; ++i) {
        std::size_t end = r.find(',', start);
        out += (i ? "," : "") + ("\"" + keys[i] + "\":") + r.substr(start, end - start);
        start = end + 1;
      }
      return out + "}";
    };
    return R"({"processMs":)" + std::to_string(ms) + R"(,"session":)" + session + R"(,"bounds":)" + rect(bounds) +
           R"(,"contentRect":)" + rect(content) + "}\n";
  };
  test::write_text(dir() / "geometry.ndjson", geo(30, "2", "[0,0,100,100]") +               //
                                    geo(20, "0", "[1,0,100,100]") +           //
                                    geo(10, "0", "[2,0,100,100]") +           //
                                    geo(10, "0", "[3,0,100,100]") +           // equal time keeps file order
                                    geo(5, "0", "[4,0,0,100]") +              // width 0
                                    geo(5, "0", "[5,0,100,-1]") +             // negative height
                                    geo(5, "0", "[6,0,100,100]", "[0,0,0,1]") +  // empty content
                                    geo(5, "-1", "[7,0,100,100]") +           // session below 0
                                    geo(5, "1.5", "[8,0,100,100]") +          // session not an integer
                                    R"({"processMs":1,"session":0,"bounds":{"x":0,"y":0,"width":1,"height":1}})"
                                    "\n");
  auto log = read_capture_geometry(dir());
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ(log->begin()->first, 0u);
  std::vector<double> xs;
  for (const auto& g : log->at(0)) xs.push_back(g.bounds.x);
  EXPECT_EQ(xs, (std::vector<double>{2, 3, 1}));
  EXPECT_EQ(log->at(2).size(), 1u);
}

TEST_F(RecordingFolder, OrientationLog) {
  Metadata m;
  auto none = read_orientation_changes(dir(), m);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  m.external_device = ExternalDeviceInfo{"Phone", "", DeviceKind::IPhone, "logs/orientation.ndjson", std::nullopt};
  auto absent = read_orientation_changes(dir(), m);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());

  auto change = [](int ms, const char* animation) {
    return R"({"processMs":)" + std::to_string(ms) +
           R"(,"unixMs":0,"session":0,"orientation":"landscape","rotation":90,"width":2532,"height":1170)" +
           (animation ? std::string(R"(,"animation":)") + animation : "") + "}\n";
  };
  test::write_text(dir() / "logs/orientation.ndjson",
      change(300, R"("clockwise")") + change(100, "null") + change(200, nullptr) + change(50, R"("sideways")"));
  auto log = read_orientation_changes(dir(), m);
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), 3u);
  EXPECT_EQ((*log)[0].process_ms, 100);
  EXPECT_EQ((*log)[2].animation, RotationAnimation::Clockwise);
  EXPECT_FALSE((*log)[0].animation);
  EXPECT_EQ(quarter_turns(RotationAnimation::CounterClockwise), -1);
}

TEST_F(RecordingFolder, CursorsFile) {
  Metadata m;
  auto unnamed = read_cursors_info(dir(), m);
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(*unnamed);

  m.cursors_info_file = "cursors.json";
  auto missing = read_cursors_info(dir(), m);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  const std::string entry = R"({"file":"a.png","width":16,"height":16,"hotspotX":1,"hotspotY":2,"scale":1})";
  test::write_text(dir() / "cursors.json", R"({"cursors":{"a":)" + entry + R"(,"a":{"file":"b.png","width":8,"height":8,)"
                                                              R"("hotspotX":0,"hotspotY":0,"scale":2,"more":1}},"v":2})");
  auto info = read_cursors_info(dir(), m);
  PV_ASSERT_OK(info);
  ASSERT_TRUE(*info);
  ASSERT_EQ((*info)->cursors.size(), 1u);
  EXPECT_EQ((*info)->cursors.at("a").file, "b.png");  // a repeated id keeps its later entry

  for (const std::string bad : {R"({"cursors":[]})", R"({"cursors":{"a":{"file":"a.png"}}})", R"({"cursors":{})"}) {
    test::write_text(dir() / "cursors.json", bad);
    auto damaged = read_cursors_info(dir(), m);
    ASSERT_FALSE(damaged) << bad;
    EXPECT_EQ(damaged.error().chain().front(), "parsing " + (dir() / "cursors.json").string());
  }
}

TEST_F(RecordingFolder, StoredPathsMustStayInsideTheFolder) {
  struct Case {
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"session-0", true},        {"session-0/audio-mic", true}, {"./cursors", true},  {"a..b/c", true},
      {"", false},                {"/etc/passwd", false},        {"..", false},         {"../other", false},
      {"session-0/../../x", false}, {"session-0\\..\\..\\x", false}, {"\\\\server\\share", false},
      {"C:\\Windows", false},     {"c:x", false},
  };
  for (const auto& c : cases) {
    auto p = recording_path(dir(), c.path, "dir");
    EXPECT_EQ(p.has_value(), c.accepted) << c.path;
    if (!p) {
      EXPECT_NE(p.error().to_string().find("is not a path inside the recording folder"), std::string::npos);
    }
  }

  Metadata m;
  m.external_device = ExternalDeviceInfo{"Phone", "", DeviceKind::Other, "../../outside.ndjson", std::nullopt};
  m.cursors_info_file = "/tmp/cursors.json";
  m.cursor_images_folder = "../cursors";
  auto orientation = read_orientation_changes(dir(), m);
  ASSERT_FALSE(orientation);
  EXPECT_EQ(orientation.error().to_string(),
            "orientationFile \"../../outside.ndjson\" is not a path inside the recording folder");
  EXPECT_FALSE(read_cursors_info(dir(), m));
  EXPECT_FALSE(recording_path(dir(), "/dev", "audio track dir"));
  Session s;
  s.dir = "../session-0";
  EXPECT_FALSE(session_path(dir(), s));
}

TEST(SaveErrorMessage, HeldFilesAndOtherFailures) {
  const fs::path path = "/home/ann/Videos/demo.mp4";
  EXPECT_EQ(save_error_message(path, Error::system(EBUSY).context("writing " + path.string())),
            "demo.mp4 is open in another app. Close it there, then try again.");
  // Not allowed is not busy: the system's own words, no talk of another app.
  EXPECT_EQ(save_error_message(path, Error::system(EACCES)),
            "Couldn\u2019t save demo.mp4: Permission denied (os error 13)");
  EXPECT_EQ(save_error_message(path, Error::system(EPERM)),
            "Couldn\u2019t save demo.mp4: Operation not permitted (os error 1)");
  EXPECT_EQ(save_error_message(path, Error::system(ENOSPC)),
            "Couldn\u2019t save demo.mp4: No space left on device (os error 28)");
  EXPECT_EQ(save_error_message("/", Error("disk gone")), "Couldn\u2019t save /: disk gone");
}

}  // namespace
}  // namespace palvoro
