/*
 * Checks markers from the recorder's log file to their place in the edited output. The log is read
 * and extended through a `markers.json` in a temporary folder, its entries are merged into the
 * project's list by mapping process time to source time through the recording spans, and the list
 * is then edited and ordered by the slices. The merge relies on the recorded id kept in each
 * merged marker, including removed ones, to know what it has taken before. The JSON tests fix the
 * exact text, since saved files and error messages depend on it.
 */
#include "project/src/markers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/src/json/record.h"
#include "project/src/callouts.h"
#include "project/src/timeline.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Owns a folder of its own for one test and deletes it with its contents when the test ends, also
// when an assertion returns early.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test programs running at the same time apart, and the counter keeps
    // folders within one process apart.
    path_ = fs::temp_directory_path() / ("pv-markers-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, as an exception leaving
    // a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next read. An existing file is replaced.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

Marker user(std::uint64_t id, double at) { return Marker{id, at, "", MarkerOrigin::User, std::nullopt}; }

TEST(MarkerJson, DefaultsAndWriting) {
  auto m = json::from_value<Marker>(*json::parse(R"({"id": 4, "sourceMs": 12, "recordedId": null})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->origin, MarkerOrigin::User);
  // The origin is written even when it was left to its default, whereas an empty label and an
  // absent recorded id are omitted.
  EXPECT_EQ(json::to_compact(*m), R"({"id":4,"sourceMs":12.0,"origin":"user"})");
  // The reader also takes a record as an array in field order, and an enum value as an object with
  // one key holding null.
  m = json::from_value<Marker>(*json::parse(R"([4, 12, "Intro", {"removed": null}, "r1"])"));
  ASSERT_TRUE(m);
  EXPECT_EQ(json::to_compact(*m), R"({"id":4,"sourceMs":12.0,"label":"Intro","origin":"removed","recordedId":"r1"})");
  // A null is accepted for `recordedId`, which is optional, but not for `label`, which is a plain
  // string that may only be left out.
  EXPECT_EQ(json::from_value<Marker>(*json::parse(R"({"id": 4, "sourceMs": 1, "label": null})")).error().to_string(),
            "invalid type: null, expected a string");
  EXPECT_FALSE(json::from_value<Marker>(*json::parse(R"({"id": 4, "sourceMs": 1, "origin": "agent"})")));
}

TEST(MarkerLog, ReadingTheRecordersFile) {
  TempDir dir;
  // A missing file is not an error: it reads as an empty log of version 1.
  auto none = MarkerLog::read(dir.path());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->version, 1u);
  EXPECT_TRUE(none->markers.empty());

  // The unknown fields `extra` and `x` are skipped, and version 3 is kept as read.
  dir.write("markers.json", R"({"version": 3, "extra": true, "markers": [
      {"id": "a", "unixMs": 1700000000000, "processMs": 1500, "label": "Start", "x": 1},
      {"id": "b", "unixMs": 1700000000100, "processMs": 2500, "label": null}]})");
  auto log = MarkerLog::read(dir.path());
  ASSERT_TRUE(log) << log.error().to_string();
  EXPECT_EQ(log->version, 3u);
  ASSERT_EQ(log->markers.size(), 2u);
  EXPECT_EQ(log->markers[0].label, "Start");
  EXPECT_FALSE(log->markers[1].label);

  // Errors name the full path and the position. In the second case column 15 is the closing brace,
  // where the missing field becomes certain; in the third, column 22 is the last digit of
  // 4294967296, one more than a u32 holds.
  const std::string path = (dir.path() / "markers.json").string();
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {"not json", "parsing " + path + ": expected ident at line 1 column 2"},
      {R"({"markers": []})", "parsing " + path + ": missing field `version` at line 1 column 15"},
      {R"({"version": 4294967296, "markers": []})",
       "parsing " + path + ": invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {R"({"version": 1, "version": 1, "markers": []})", "parsing " + path + ": duplicate field `version` at line 1 column 24"},
  };
  for (const auto& c : cases) {
    dir.write("markers.json", c.text);
    auto r = MarkerLog::read(dir.path());
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  // The file has to go first to free its name. A folder in its place exists but cannot be read as
  // a file, which must be reported and not be taken for a missing log.
  fs::remove(dir.path() / "markers.json");
  fs::create_directory(dir.path() / "markers.json");
  auto unreadable = MarkerLog::read(dir.path());
  ASSERT_FALSE(unreadable);
  // Just the start of the message is compared, because the rest comes from the operating system.
  EXPECT_EQ(unreadable.error().to_string().rfind("reading " + path + ": ", 0), 0u) << unreadable.error().to_string();
}

TEST(Markers, MergeRecorded) {
  // Each span holds its process start, its length and its source start. Process time 11000 is 1000
  // into the second span, so it maps to 5000 + 1000 = 6000.
  const std::vector<RecordingSpan> spans = {{1000, 5000, 0}, {10000, 2000, 5000}};
  const std::vector<RecordedMarker> recorded = {
      {"a", 0, 6000, "End of first"},  // exactly at the end of the first span: source 5000
      {"b", 0, 8000, std::nullopt},    // between the spans: not added
      {"c", 0, 11000, "Second"},       // source 6000
      {"a", 0, 1200, "again"},         // a repeated id is taken once
  };
  // Ids are handed out from here and the variable is advanced by the call: two markers are added,
  // so 40 and 41 are used and 42 is next.
  std::uint64_t next = 40;
  auto merged = markers::merge_recorded(std::vector<Marker>{user(3, 5500)}, recorded, spans, next);
  EXPECT_EQ(next, 42u);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], (Marker{40, 5000, "End of first", MarkerOrigin::Recorded, "a"}));
  EXPECT_EQ(merged[1].id, 3u);
  EXPECT_EQ(merged[2], (Marker{41, 6000, "Second", MarkerOrigin::Recorded, "c"}));

  // A recorded marker the user removed stays out of later merges.
  auto removed = markers::remove(merged, 40);
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0].origin, MarkerOrigin::Removed);
  auto again = markers::merge_recorded(removed, recorded, spans, next);
  EXPECT_EQ(again, markers::normalized(removed));
  // A merge that adds nothing must not use up ids.
  EXPECT_EQ(next, 42u);
  // A user marker is dropped.
  EXPECT_EQ(markers::remove(removed, 3).size(), 2u);
}

TEST(Markers, EditsAndOutputOrder) {
  // The negative time becomes 0, and the two markers at 100 are ordered by id.
  auto list = markers::normalized({user(2, 100), user(1, 100), user(3, -5)});
  EXPECT_EQ(list[0].id, 3u);
  EXPECT_EQ(list[0].source_ms, 0);
  EXPECT_EQ(list[1].id, 1u);
  EXPECT_EQ(markers::rename(list, 1, "  \n Intro\t ")[1].label, "Intro");
  // Moving marker 3 from 0 to 500 puts it behind both markers at 100.
  EXPECT_EQ(markers::move_to(list, 3, 500)[2].id, 3u);

  // The second slice plays an earlier stretch of the recording.
  const std::vector<Slice> slices = {Slice::source(1000, 2000), Slice::source(0, 500)};
  Marker gone = user(7, 1500);
  gone.origin = MarkerOrigin::Removed;
  const std::vector<Marker> shown = {user(4, 200), user(5, 1500), user(6, 700) /* cut away */, gone};
  // Source 1500 is 500 into the first slice, so it plays at 500. Source 200 is in the second
  // slice, which starts at output 1000, so it plays at 1200 and comes last despite its earlier
  // source time.
  auto ordered = markers::in_output_order(shown, slices);
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].marker.id, 5u);
  EXPECT_EQ(ordered[0].output_ms, 500);
  EXPECT_EQ(ordered[1].marker.id, 4u);
  EXPECT_EQ(ordered[1].output_ms, 1200);
}


TEST(MarkerLog, AddingKeepsTheLogSortedAndWhole) {
  TempDir dir;
  // The folder holds no log yet, so this call creates one. The absent label is left out of the
  // text and whole numbers are written with `.0`.
  ASSERT_TRUE(MarkerLog::add(dir.path(), RecordedMarker{"b", 10, 2000, std::nullopt}));
  EXPECT_EQ(MarkerLog::path(dir.path()), dir.path() / "markers.json");
  std::ifstream in(dir.path() / "markers.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\n  \"version\": 1,\n  \"markers\": [\n    {\n      \"id\": \"b\",\n      \"unixMs\": 10.0,\n"
                  "      \"processMs\": 2000.0\n    }\n  ]\n}");
  ASSERT_TRUE(MarkerLog::add(dir.path(), RecordedMarker{"a", 11, 1000, "First"}));
  ASSERT_TRUE(MarkerLog::add(dir.path(), RecordedMarker{"c", 12, 2000, std::nullopt}));
  // The new entry takes its place by its new time, 3000, and not the place of the one it replaces.
  ASSERT_TRUE(MarkerLog::add(dir.path(), RecordedMarker{"a", 13, 3000, "Moved"}));  // replaces "a"
  auto log = MarkerLog::read(dir.path());
  ASSERT_TRUE(log);
  std::vector<std::string> ids;
  for (const auto& m : log->markers) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a"}));  // equal times keep their order
  EXPECT_EQ(log->markers[2].label, "Moved");

  // Adding reads the present log first. When that fails, the error is passed on and the file keeps
  // its contents, so a damaged log is not overwritten by a new one.
  dir.write("markers.json", "{broken");
  auto r = MarkerLog::add(dir.path(), RecordedMarker{"d", 1, 1, std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string().rfind("parsing " + (dir.path() / "markers.json").string(), 0), 0u);
  std::ifstream again(dir.path() / "markers.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "{broken");
}

}  // namespace
}  // namespace palvoro
