/*
 * Checks a project's life on disk: decoding and repairing project.json, falling back to
 * project.json.bak, and saving with backups and a meta.json. Opening reads the main file first and
 * turns to the backup when that file is missing or unreadable, but not when a newer format wrote
 * it. Saving first keeps a copy of an older-format file, then moves the previous save to the
 * backup, then replaces the main file. Most tests write files by hand, run one call and compare
 * messages, bytes or the whole folder. The tests at the end work on records in memory.
 */
#include "project/src/document.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/testing/testing.h"
#include "project/src/transcript/store.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The six keys every project file must hold.
constexpr const char* kMinimal =
    R"({"version": 9, "recording": "/rec/a", "sourceDurationMs": 60000, "slices": [], "zooms": [], "nextZoomId": 1})";

// Works in the temporary folder of TempDirTest. The helpers take paths relative to it and use
// binary mode, so byte comparisons hold.
class DocumentTest : public test::TempDirTest {
 protected:
  // Makes missing parent folders first, so a test can write backup/v3/project.json straight away.
  void put(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // A missing file reads as an empty text, so a test that expects an empty text here would not
  // notice a file that is gone.
  std::string slurp(const fs::path& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every file under the folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      // Folders and special files such as FIFOs are left out, so two equal snapshots speak for
      // regular files and their contents alone.
      if (e.is_regular_file()) out[fs::relative(e.path(), dir_).string()] = slurp(fs::relative(e.path(), dir_));
    }
    return out;
  }
  // Gives "ok" when the file reads, so cases that must pass can share one table with cases that
  // must fail.
  std::string read_error(const std::string& text) {
    put("project.json", text);
    auto r = Project::read_file(dir_ / "project.json");
    return r ? "ok" : r.error().to_string();
  }

  // Tests may delete and recreate this folder between cases; the path itself stays the same.
  const fs::path dir_ = dir();
};

Project sample(const fs::path& recording) {
  // One span gives the project one slice and one zoom, which tests below reach with slices[0] and
  // zooms[0].
  Project p = Project::create(recording, 120000, std::vector<std::pair<double, double>>{{1000, 3000}});
  p.dismissed_suggestions = {"background-noise"};
  return p;
}

TEST_F(DocumentTest, OnlyTheRequiredKeys) {
  put("project.json", kMinimal);
  auto p = Project::read_file(dir_ / "project.json");
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->recording, fs::path("/rec/a"));
  EXPECT_FALSE(p->share);
  EXPECT_FALSE(p->style);
  // The lists named here are written even when empty, while slides, voiceovers, share and style
  // are left out. The integer duration comes back as 60000.0.
  EXPECT_EQ(*Project::to_text(*p),
            "{\n"
            "  \"version\": 9,\n"
            "  \"recording\": \"/rec/a\",\n"
            "  \"sourceDurationMs\": 60000.0,\n"
            "  \"slices\": [],\n"
            "  \"zooms\": [],\n"
            "  \"nextZoomId\": 1,\n"
            "  \"audioTracks\": [],\n"
            "  \"cameraLayouts\": [],\n"
            "  \"takes\": [],\n"
            "  \"masks\": [],\n"
            "  \"magnifiers\": [],\n"
            "  \"markers\": [],\n"
            "  \"dismissedSuggestions\": [],\n"
            "  \"narration\": []\n"
            "}");
}

TEST_F(DocumentTest, LenientKeysAndOptionalValues) {
  // Ends with a comma and leaves zooms out, so each case below has to supply zooms and close the
  // object.
  const std::string base = R"({"version": 9, "recording": "/r", "sourceDurationMs": 1, "slices": [], "nextZoomId": 4, )";
  struct Case {
    std::string text;
    std::string written_has;    // a piece of the written text
    std::string written_lacks;  // a key that must not be written
  } cases[] = {
      {base + R"("zooms": [], "voiceovers": [], "share": null, "style": null})", "\"narration\": []", "voiceovers"},
      {base + R"("zooms": [], "share": null})", "\"narration\": []", "share"},
      {base + R"("zooms": [], "style": null})", "\"nextZoomId\": 4", "style"},
      {base + R"("zooms": [], "comment": {"any": [1, 2]}})", "\"nextZoomId\": 4", "comment"},
      // A repeated key keeps its later value in the project file.
      {base + R"("zooms": [{"id": 1}], "zooms": []})", "\"zooms\": []", "\"id\""},
      {base + R"("zooms": [], "style": {"b": 1, "a": {"z": 1, "y": 2}}})",
       "\"style\": {\n    \"a\": {\n      \"y\": 2,\n      \"z\": 1\n    },\n    \"b\": 1\n  }", "voiceovers"},
  };
  // A null share or style reads as absent and is not written back, an unknown key such as
  // "comment" is dropped by the next save, and the keys of a style come out sorted at every depth.
  for (const auto& c : cases) {
    put("project.json", c.text);
    auto p = Project::read_file(dir_ / "project.json");
    ASSERT_TRUE(p) << c.text << ": " << p.error().to_string();
    const std::string written = *Project::to_text(*p);
    EXPECT_NE(written.find(c.written_has), std::string::npos) << c.text << "\n" << written;
    // Each case names a key that must be gone, because a search for the expected part alone would
    // not notice a leftover key.
    EXPECT_EQ(written.find(c.written_lacks), std::string::npos) << c.text << "\n" << written;
  }
}

TEST_F(DocumentTest, DecodingErrorsNameTheFileAndTheStep) {
  const std::string path = (dir_ / "project.json").string();
  // Holds every required key but the version, so a case built on it fails for its version or for
  // the one key it adds.
  const std::string base = R"("recording": "/r", "sourceDurationMs": 1, "slices": [], "zooms": [], "nextZoomId": 1)";
  // The first word tells which step stopped: parsing for text that is not JSON, migrating for a
  // value that is not an object, decoding for a wrong or missing field. The unfinished text has 15
  // characters, hence column 15. A null narration is an error, unlike a null share, because a list
  // has no absent form once its key is given.
  struct Case {
    std::string text;
    std::string error;  // after the path's context
  } cases[] = {
      {R"({"version": 9, "sourceDurationMs": 1, "slices": [], "zooms": [], "nextZoomId": 1})",
       "decoding " + path + ": missing field `recording`"},
      {R"({"version": 9, "recording": "/r", "sourceDurationMs": 1, "zooms": [], "nextZoomId": 1})",
       "decoding " + path + ": missing field `slices`"},
      {R"({"version": 9, "recording": "/r", "sourceDurationMs": 1, "slices": [], "zooms": []})",
       "decoding " + path + ": missing field `nextZoomId`"},
      {R"({"version": 9, "recording": "/r", "sourceDurationMs": "long", "slices": [], "zooms": [], "nextZoomId": 1})",
       "decoding " + path + ": invalid type: string \"long\", expected f64"},
      {R"({"version": 9, "recording": 5, "sourceDurationMs": 1, "slices": [], "zooms": [], "nextZoomId": 1})",
       "decoding " + path + ": invalid type: integer `5`, expected path string"},
      {"{\"version\": 9, " + base + ", \"narration\": null}", "decoding " + path + ": invalid type: null, expected a sequence"},
      {R"({"version": 9, "recording": "/r", "sourceDurationMs": 1, "slices": [], "zooms": [], "nextZoomId": -1})",
       "decoding " + path + ": invalid value: integer `-1`, expected u64"},
      {"{\"version\": 9, " + base + ", \"audioTracks\": [{\"kind\": \"system\", \"volume\": 1}]}",
       "decoding " + path + ": missing field `muted`"},
      {"{\"version\": 12, " + base + "}",
       "this project was made with a newer version of Palvoro (format v12, this one reads up to v9); update Palvoro "
       "to open it"},
      {"[1]", "migrating project v0: project.json is not an object"},
      {"{\"version\": 9, ", "parsing " + path + ": EOF while parsing an object at line 1 column 15"},
      {"{\"version\": 5, " + base + "}", "ok"},  // older files are upgraded first
      {"{\"version\": \"9\", " + base + "}", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
  auto missing = Project::read_file(dir_ / "none.json");
  ASSERT_FALSE(missing);
  // The front of the chain is the outermost context. The system's own wording comes after it and
  // is not compared.
  EXPECT_EQ(missing.error().chain().front(), "reading " + (dir_ / "none.json").string());
}

TEST_F(DocumentTest, SlicesAreRepairedOnReading) {
  put("project.json", R"({"version": 9, "recording": "/r", "sourceDurationMs": 100000, "nextZoomId": 1, "zooms": [],
    "slides": [{"id": 4, "template": "title"}],
    "slices": [
      {"sourceStartMs": 0, "sourceEndMs": 1000, "timeScale": 0},
      {"sourceStartMs": 1000, "sourceEndMs": 2000, "timeScale": 50, "transition": {"move": "fade", "ms": 5000}},
      {"sourceStartMs": 2000, "sourceEndMs": 3000, "timeScale": 0.001, "transition": {"move": "fade", "ms": 10}},
      {"sourceStartMs": 3000, "sourceEndMs": 3000, "timeScale": 1},
      {"sourceStartMs": -5, "sourceEndMs": 3000, "timeScale": 1},
      {"sourceStartMs": 3000, "sourceEndMs": 2000, "timeScale": 1},
      {"sourceStartMs": 3000, "sourceEndMs": 0, "timeScale": 2, "slide": {"id": 9, "lenMs": 2000}},
      {"sourceStartMs": 3000, "sourceEndMs": 0, "timeScale": 2, "slide": {"id": 4, "lenMs": 20}},
      {"sourceStartMs": 3000, "sourceEndMs": 0, "timeScale": 2, "slide": {"id": 9, "lenMs": 100, "hold": true}},
      {"sourceStartMs": 3000, "sourceEndMs": 9000, "timeScale": 1, "slide": {"id": 9, "lenMs": 1e9, "hold": true}}
    ]})");
  auto p = Project::read_file(dir_ / "project.json");
  ASSERT_TRUE(p) << p.error().to_string();
  // Ten slices go in and six remain. The empty one, the one starting at -5, the reversed one and
  // the card for slide 9, which the project does not have, are dropped, so index 3 here is the
  // eighth slice of the file.
  ASSERT_EQ(p->slices.size(), 6u);
  // A scale of 0 can't be played and becomes 1, whereas 50 and 0.001 are brought to the nearest
  // limit, 10 and 1/24.
  EXPECT_EQ(p->slices[0].time_scale, 1);
  EXPECT_EQ(p->slices[1].time_scale, 10);
  // Transitions are held to 200..2000 ms: 5000 comes down to 2000, and 10 further below goes up to
  // 200.
  EXPECT_EQ(p->slices[1].transition->ms, 2000);
  EXPECT_DOUBLE_EQ(p->slices[2].time_scale, 1.0 / 24);
  EXPECT_EQ(p->slices[2].transition->ms, 200);
  EXPECT_EQ(p->slices[3].slide->len_ms, 1000);  // slide of 20 ms
  // A slide uses no source time, so its end is set to its start, 3000, whether the file said 0 or,
  // as for the last slice, 9000.
  EXPECT_EQ(p->slices[3].source_end_ms, 3000);
  // The file asked for scale 2, but a slide's length comes from lenMs, so its scale is put back to
  // 1.
  EXPECT_EQ(p->slices[3].time_scale, 1);
  EXPECT_EQ(p->slices[4].slide->len_ms, 250);  // hold of 100 ms; its slide id need not exist
  // Slides and holds share the upper limit of 60000 ms, while the lower one differs: 1000 for a
  // slide, 250 for a hold.
  EXPECT_EQ(p->slices[5].slide->len_ms, 60000);
  EXPECT_EQ(p->slices[5].source_end_ms, 3000);
}

TEST_F(DocumentTest, OpenFallsBackToTheBackupWithANotice) {
  const std::string good = *Project::to_text(sample("/rec/x"));
  const std::string path = (dir_ / "project.json").string();
  // A bad backup does not replace the first error: when both files fail, the message is the one
  // for project.json. A newer main file fails even with a good backup next to it, since opening
  // the backup would silently show an older state.
  struct Case {
    const char* name;
    std::optional<std::string> main;  // none: no project.json
    std::optional<std::string> backup;
    std::string notice_or_error;      // how the notice's error part or the error begins
    bool opens;
  } cases[] = {
      {"missing main", std::nullopt, good, "project.json couldn\u2019t be read (reading " + path + ": ", true},
      {"damaged main", "{\"version\": 9, \"recording\"", good, "project.json couldn\u2019t be read (parsing " + path, true},
      {"undecodable main", R"({"version": 9, "recording": "/r"})", good,
       "project.json couldn\u2019t be read (decoding " + path + ": missing field `sourceDurationMs`); the previous save "
       "was opened instead.",
       true},
      {"both missing", std::nullopt, std::nullopt, "reading " + path + ": ", false},
      {"bad backup too", "[]", "also bad", "migrating project v0: project.json is not an object", false},
      {"newer main", R"({"version": 12})", good, "this project was made with a newer version of Palvoro (format v12",
       false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder, so a backup written for one can't rescue the next.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.main) put("project.json", *c.main);
    if (c.backup) put("project.json.bak", *c.backup);
    const auto before = snapshot();
    auto opened = Project::open(dir_);
    EXPECT_EQ(snapshot(), before) << c.name;  // opening never changes the folder
    ASSERT_EQ(opened.has_value(), c.opens) << c.name;
    // Cases that open compare the notice and the others the error, so one column of the table
    // serves both.
    const std::string text = c.opens ? opened->notice.value_or("") : opened.error().to_string();
    // Compares just the beginning, because the text may go on with the system's own wording.
    EXPECT_EQ(text.substr(0, c.notice_or_error.size()), c.notice_or_error) << c.name << ": " << text;
    if (c.opens) {
      EXPECT_EQ(opened->project.recording, fs::path("/rec/x"));
    }
  }
}

TEST_F(DocumentTest, SaveKeepsBackupsAndRefusesNewerFiles) {
  const Project p = sample("/rec/x");
  // A first save makes the folder, project.json and meta.json, and no backup.
  ASSERT_TRUE(Project::save(p, dir_ / "new"));
  EXPECT_TRUE(fs::exists(dir_ / "new" / "project.json"));
  EXPECT_TRUE(fs::exists(dir_ / "new" / "meta.json"));
  EXPECT_FALSE(fs::exists(dir_ / "new" / "project.json.bak"));

  // An older format, so the save below has to keep a copy under backup/v3 besides the usual
  // project.json.bak.
  const std::string v3 = R"({"version": 3, "recording": "/r", "sourceDurationMs": 1, "slices": [], "zooms": [],
                             "nextZoomId": 1})";
  put("project.json", v3);
  ASSERT_TRUE(Project::save(p, dir_));
  EXPECT_EQ(slurp("backup/v3/project.json"), v3);
  EXPECT_EQ(slurp("project.json.bak"), v3);
  const std::string first_save = slurp("project.json");
  // The file being replaced is now in the current format, so no new copy for an old format is
  // made; project.json.bak moves on to the first save.
  ASSERT_TRUE(Project::save(p, dir_));
  EXPECT_EQ(slurp("backup/v3/project.json"), v3);  // kept once
  EXPECT_EQ(slurp("project.json.bak"), first_save);

  // A file without a version counts as format 0 and is kept under backup/v0.
  put("project.json", R"({"recording": "/r"})");
  ASSERT_TRUE(Project::save(p, dir_));
  EXPECT_EQ(slurp("backup/v0/project.json"), R"({"recording": "/r"})");

  // Not JSON: no backup of it, the last good save stays in project.json.bak.
  const std::string last_good = slurp("project.json");
  // Moves last_good into project.json.bak, which until now held the version-less file. Without
  // this save the check below would find the wrong text there.
  ASSERT_TRUE(Project::save(p, dir_));
  put("project.json", "garbage");
  ASSERT_TRUE(Project::save(p, dir_));
  EXPECT_EQ(slurp("project.json.bak"), last_good);

  // A newer file is neither opened from the backup nor overwritten.
  put("project.json", R"({"version": 12, "recording": "/r"})");
  const auto before = snapshot();
  auto st = Project::save(p, dir_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(),
            "this project was saved by a newer version of Palvoro (format v12); update Palvoro to save it");
  // Comparing the whole folder shows that the refusal comes before any backup or meta.json is
  // written.
  EXPECT_EQ(snapshot(), before);

  // A backup that cannot be kept fails the save before anything is replaced.
  put("project.json", v3);
  // The folder from the earlier saves has to go first, or a plain file could not take its name.
  fs::remove_all(dir_ / "backup");
  put("backup", "a file where the folder should be");
  st = Project::save(p, dir_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().chain().front(), "keeping " + (dir_ / "backup" / "v3" / "project.json").string());
  // The copy is made before the replacement, so when it fails the one existing version is still in
  // place.
  EXPECT_EQ(slurp("project.json"), v3);
}

TEST_F(DocumentTest, RecordingPathsInsideTheFolderAreStoredRelative) {
  Project inside = sample(dir_ / "recording" / "session");
  ASSERT_TRUE(Project::save(inside, dir_));
  // Stored relative, the recording is still found after the whole project folder has been moved.
  EXPECT_NE(slurp("project.json").find("\"recording\": \"recording/session\""), std::string::npos);
  auto opened = Project::open(dir_);
  ASSERT_TRUE(opened);
  // Opening joins the stored path to the project folder again, so the record in memory holds the
  // full path it was saved with.
  EXPECT_EQ(opened->project.recording, dir_ / "recording" / "session");
  EXPECT_EQ(opened->project, inside);
  EXPECT_FALSE(opened->notice);

  const Project outside = sample("/elsewhere/rec");
  ASSERT_TRUE(Project::save(outside, dir_));
  EXPECT_NE(slurp("project.json").find("\"recording\": \"/elsewhere/rec\""), std::string::npos);
  // The folder itself is not "inside" the folder.
  ASSERT_TRUE(Project::save(sample(dir_), dir_));
  // A relative form of the folder itself would be an empty path or a dot, so the full path is
  // written instead.
  EXPECT_EQ(Project::load(dir_)->recording, dir_);
  // An empty recording path stays empty.
  ASSERT_TRUE(Project::save(sample(""), dir_));
  // Joining an empty path to the folder on reading would turn "no recording" into the folder
  // itself.
  EXPECT_EQ(Project::load(dir_)->recording, fs::path());

  // The byte 0xff occurs nowhere in UTF-8, and JSON text has to be Unicode, so this path can't be
  // written.
  Project bad = sample(std::string("/rec/\xff"));
  auto st = Project::save(bad, dir_ / "other");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(), "path contains invalid UTF-8 characters");
}

TEST_F(DocumentTest, EveryStoredPathMustBeUtf8) {
  const std::string bad_name = std::string("/pictures/caf\xe9.png");  // Latin-1, not UTF-8
  // A good save comes first so that there are files a failed save could damage.
  ASSERT_TRUE(Project::save(sample("/rec/x"), dir_));
  const auto before = snapshot();
  struct Case {
    const char* name;
    // Each case puts the bad name in one place that holds a path, as a check of some of these
    // places would let the others through.
    std::function<void(Project&)> spoil;
  };
  const Case cases[] = {
      {"slide picture", [&](Project& p) { p.slides.back().image = bad_name; }},
      {"after picture", [&](Project& p) { p.slides.back().after_image = bad_name; }},
      {"element picture",
       [&](Project& p) {
         SlideElement e;
         e.kind = ElementPicture{bad_name};
         p.slides.back().elements.push_back(e);
       }},
  };
  test::for_each_case(cases, [&](const Case& c) {
    Project p = sample("/rec/x");
    SlideItem slide;
    slide.id = 1;
    // Added before spoil runs, since the cases change slides.back(), which needs a slide to exist.
    p.slides.push_back(slide);
    c.spoil(p);
    auto st = Project::save(p, dir_);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().to_string(), "path contains invalid UTF-8 characters") << c.name;
    // The path is refused before any file is touched, so neither project.json nor its backup has
    // moved.
    EXPECT_EQ(snapshot(), before) << c.name;  // the old files stay as they were
  });
  // Valid non-ASCII paths are fine.
  Project good = sample("/rec/x");
  SlideItem slide;
  slide.id = 1;
  // The same letter as in the bad name, here as the two bytes c3 a9, its UTF-8 form.
  slide.image = fs::path("/pictures/caf\xc3\xa9.png");
  good.slides.push_back(slide);
  PV_ASSERT_OK(Project::save(good, dir_));
  EXPECT_EQ(Project::load(dir_)->slides.at(0).image, slide.image);
}

TEST_F(DocumentTest, ATornOrMissingCopyOfAnOlderFileIsWrittenAgain) {
  const std::string v3 = R"({"version": 3, "recording": "/r", "sourceDurationMs": 1, "slices": [], "zooms": [],
                             "nextZoomId": 1})";
  const Project p = sample("/rec/x");
  // A crash while the copy was written left half of it; the save that
  // follows writes it whole.
  put("project.json", v3);
  // The first 20 bytes end inside a key, so the copy is not complete JSON; that is what marks it
  // as torn.
  put("backup/v3/project.json", v3.substr(0, 20));
  PV_ASSERT_OK(Project::save(p, dir_));
  EXPECT_EQ(slurp("backup/v3/project.json"), v3);
  EXPECT_EQ(slurp("project.json.bak"), v3);
  // An empty copy counts as torn too.
  put("project.json", v3);
  put("backup/v3/project.json", "");
  PV_ASSERT_OK(Project::save(p, dir_));
  EXPECT_EQ(slurp("backup/v3/project.json"), v3);
  // A whole copy stays untouched, even when it differs.
  const std::string other_v3 = R"({"version": 3, "recording": "/first"})";
  put("backup/v3/project.json", other_v3);
  put("project.json", v3);
  PV_ASSERT_OK(Project::save(p, dir_));
  // The first whole copy wins: it is the earlier state, and replacing it would lose the one file
  // that holds it.
  EXPECT_EQ(slurp("backup/v3/project.json"), other_v3);
  // No temporaries are left behind in the backup folder.
  for (const auto& e : fs::directory_iterator(dir_ / "backup" / "v3")) {
    EXPECT_FALSE(fsutil::is_temp_name(e.path().filename().string())) << e.path();
  }
}

TEST_F(DocumentTest, HostileFilesGiveErrorsNotHangsOrAborts) {
  PV_ASSERT_OK(Project::save(sample("/rec/x"), dir_ / "good"));
  const std::string good = slurp("good/project.json");
  struct Case {
    const char* name;
    // Gets the full path of project.json and builds something there that is not a plain readable
    // file of a fair size.
    std::function<void(const fs::path&)> make;  // builds project.json
    std::string cause;
  };
  // Opening a FIFO to read waits for a writer, and /dev/zero has no end, so a plain read would
  // hang or fill memory. Links are refused whatever they point to, as the link to a good project
  // shows. The order matters: the steps after the loop use case-0 and case-1, the first two
  // entries.
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a symbolic link"},
      {"link to a good file",
       [&](const fs::path& p) { fs::create_symlink(dir_ / "good" / "project.json", p); }, "is a symbolic link"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory (os error 21)"},
      {"too large",
       [](const fs::path& p) {
         test::write_text(p, "");
         // Growing the file by resizing avoids writing that much data; one byte over the limit is
         // enough to be refused.
         fs::resize_file(p, fsutil::kDocumentFileLimit + 1);
       },
       fmt::format("file is too large (more than {} bytes)", fsutil::kDocumentFileLimit)},
  };
  int n = 0;
  test::for_each_case(cases, [&](const Case& c) {
    const fs::path folder = dir_ / ("case-" + std::to_string(n++));
    fs::create_directories(folder);
    c.make(folder / "project.json");
    // Reading the file directly and opening the folder must give this same text, context included.
    const std::string expected = "reading " + (folder / "project.json").string() + ": " + c.cause;
    auto r = Project::read_file(folder / "project.json");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), expected) << c.name;
    // Opening falls back to the previous save; without one it reports.
    auto opened = Project::open(folder);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().to_string(), expected) << c.name;
    // Added after the first open has failed, so the same folder shows both outcomes: an error
    // without a backup, the previous save with one.
    test::write_text(folder / "project.json.bak", good);
    opened = Project::open(folder);
    ASSERT_TRUE(opened) << c.name;
    EXPECT_TRUE(opened->notice) << c.name;
  });
  // meta.json that is a FIFO or a link to /dev/zero is no record, and a save
  // over it still works.
  ASSERT_EQ(::mkfifo((dir_ / "case-0" / "meta.json").c_str(), 0600), 0);
  // A test that hangs here means meta.json was opened without looking at its kind first.
  EXPECT_FALSE(ProjectMeta::read(dir_ / "case-0"));
  fs::create_symlink("/dev/zero", dir_ / "case-1" / "meta.json");
  EXPECT_FALSE(ProjectMeta::read(dir_ / "case-1"));
  // Takes away the link that stood for project.json in this case, so that meta.json is the one odd
  // file the save meets.
  fs::remove(dir_ / "case-1" / "project.json");
  PV_ASSERT_OK(Project::save(sample("/rec/y"), dir_ / "case-1"));
  // Reads again because the save put a regular file in place of the link.
  EXPECT_TRUE(ProjectMeta::read(dir_ / "case-1"));
}

TEST_F(DocumentTest, OpeningClearsTemporariesOfCrashedSaves) {
  PV_ASSERT_OK(Project::save(sample("/rec/x"), dir_));
  // Gives the id of a process that has surely ended: the child leaves at once and is waited for,
  // so its id no longer names a running process. The child uses _exit to avoid running the test
  // program's own exit steps a second time.
  const pid_t gone = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  // The number after tmp- is the writer's process id. Opening uses it to tell a leftover from a
  // save still under way.
  const std::string stale = ".project.json.tmp-" + std::to_string(gone) + "-7";
  const std::string live = ".project.json.tmp-" + std::to_string(::getpid()) + "-99";
  put(stale, "{\"version\": 9, \"recor");
  put(live, "being written");
  auto opened = Project::open(dir_);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(fs::exists(dir_ / stale));
  EXPECT_TRUE(fs::exists(dir_ / live));  // a writer that still runs keeps its file

  // The staging folders of agent edits that were killed go as well, empty or
  // not; a running writer's stays, and so does every other name.
  const std::string g = std::to_string(gone), self = std::to_string(::getpid());
  const std::vector<std::string> killed = {".agent-" + g + "-1-1766900000000000000.stage",
                                           ".agent-" + g + "-2-5.stage"};
  // Each name misses the pattern in one way: a running process, one number too few, a letter for a
  // number, no leading dot, an extra ending. A loose match would delete folders that belong to
  // someone else.
  const std::vector<std::string> kept = {".agent-" + self + "-3-5.stage", ".agent-" + g + "-1.stage",
                                         ".agent-" + g + "-x-5.stage", "agent-" + g + "-1-5.stage",
                                         ".agent-" + g + "-1-5.stage.bak"};
  for (const auto& n : killed) fs::create_directory(dir_ / n);
  // Gives one folder some content, since removing an empty folder is easier than removing a full
  // one.
  put(killed[1] + "/picture.png", "half a picture");
  for (const auto& n : kept) fs::create_directory(dir_ / n);
  ASSERT_TRUE(Project::open(dir_));
  for (const auto& n : killed) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
}

// A project holds what was recorded: under the usual umask a new project
// folder (and a new folder above it) is the owner's alone, and so is the
// transcript store's; a folder the person made keeps its mode.
TEST_F(DocumentTest, NewProjectFoldersAreTheOwnersAlone) {
  // Under 022 a plainly created folder would get 0777 less 022, that is 0755, so 0700 below shows
  // that the mode is set on purpose.
  test::ScopedUmask usual(022);
  PV_ASSERT_OK(Project::save(sample("/rec/x"), dir_ / "videos" / "Demo"));
  // The folder above the project was missing too and is made by the same save, so it has to be
  // closed as well.
  EXPECT_EQ(test::mode_of(dir_ / "videos"), 0700u);
  EXPECT_EQ(test::mode_of(dir_ / "videos" / "Demo"), 0700u);
  // The transcript store may be written before the project is ever saved, so it must create the
  // folder with the same mode.
  PV_ASSERT_OK(write_transcript_store(Transcript{}, dir_ / "Other"));
  EXPECT_EQ(test::mode_of(dir_ / "Other"), 0700u);

  fs::create_directory(dir_ / "Shared");
  // Sets the mode outright, so the check below doesn't depend on how the folder was created.
  fs::permissions(dir_ / "Shared", fs::perms(0755));
  PV_ASSERT_OK(Project::save(sample("/rec/x"), dir_ / "Shared"));
  EXPECT_EQ(test::mode_of(dir_ / "Shared"), 0755u);
}

TEST_F(DocumentTest, MetaKeepsTheCreationTime) {
  ASSERT_TRUE(Project::save(sample("/r"), dir_));
  auto first = ProjectMeta::read(dir_);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->format_version, 9u);
  EXPECT_EQ(first->app_version, document::app_version());
  // The first save has no earlier record to take a creation time from, so both times are the same
  // moment.
  EXPECT_EQ(first->created_unix_ms, first->saved_unix_ms);
  EXPECT_GT(first->created_unix_ms, 0u);
  // Stands for a project created long ago in format 3: the next save must keep the 5 and renew the
  // other two values.
  put("meta.json", R"({"createdUnixMs": 5, "savedUnixMs": 6, "formatVersion": 3})");
  ASSERT_TRUE(Project::save(sample("/r"), dir_));
  auto second = ProjectMeta::read(dir_);
  EXPECT_EQ(second->created_unix_ms, 5u);
  EXPECT_GE(second->saved_unix_ms, first->saved_unix_ms);
  EXPECT_EQ(second->format_version, 9u);
  // Position 4 is right after the opening brace, the line break and two spaces, so formatVersion
  // has to be the first key, with requiredVersion next.
  EXPECT_EQ(slurp("meta.json").find("\"formatVersion\": 9,\n  \"requiredVersion\": 9,"), 4u);

  // meta.json is read strictly: a repeated key makes it unreadable, and a
  // record of 0 starts the creation time afresh.
  put("meta.json", R"({"createdUnixMs": 5, "createdUnixMs": 7})");
  EXPECT_FALSE(ProjectMeta::read(dir_));
  put("meta.json", R"({"createdUnixMs": 0})");
  ASSERT_TRUE(Project::save(sample("/r"), dir_));
  // If the 0 were kept, the project would show the start of 1970 as its creation time.
  EXPECT_GT(ProjectMeta::read(dir_)->created_unix_ms, 0u);
  put("meta.json", "{}");
  // Missing keys read as defaults, so an empty object is a record, unlike a file with a repeated
  // key.
  EXPECT_EQ(ProjectMeta::read(dir_), ProjectMeta{});
}

TEST_F(DocumentTest, NonFiniteNumbersNeverMakeAnUnreadableProject) {
  // JSON has no way to write NaN or infinity. The test spreads them over as many kinds of record
  // as it can, since one number written badly would make the whole file unreadable.
  Project p = sample("/r");
  p.source_duration_ms = std::nan("");
  p.slices.push_back(Slice::source(1000, INFINITY));
  p.slices[0].time_scale = NAN;
  p.zooms[0].level = NAN;
  LayoutItem layout;
  layout.source_end_ms = -INFINITY;
  p.camera_layouts.push_back(layout);
  Marker marker;
  marker.source_ms = NAN;
  p.markers.push_back(marker);
  NarrationClip clip;
  clip.anchor_source_ms = NAN;
  p.narration.push_back(clip);
  Callout callout;
  callout.size = NAN;
  callout.point = {NAN, INFINITY};
  p.callouts.push_back(callout);
  p.audio_tracks.push_back(AudioTrackSettings{"microphone", NAN, false, TrackPreset::None});
  ShareLink link;
  link.updated_unix_ms = NAN;
  p.share = link;
  json::Value style = json::Value::object();
  style["zoom"] = NAN;
  p.style = style;
  ASSERT_TRUE(Project::save(p, dir_));
  auto opened = Project::open(dir_);
  ASSERT_TRUE(opened) << opened.error().to_string() << "\n" << slurp("project.json");
  // No notice means project.json itself was read. The folder has no backup at this point, so a bad
  // file would already have failed to open.
  EXPECT_FALSE(opened->notice);
  // The NaN duration comes back as 0, and the marker and callout stay in their lists instead of
  // being dropped for a bad number.
  EXPECT_EQ(opened->project.source_duration_ms, 0);
  EXPECT_EQ(opened->project.markers.size(), 1u);
  EXPECT_EQ(opened->project.callouts.size(), 1u);
}

TEST_F(DocumentTest, FullProjectRoundTrips) {
  // The recording lies inside the folder, so the round trip also covers storing a relative path
  // and joining it again.
  Project p = sample(dir_ / "rec");
  p.audio_tracks.push_back(AudioTrackSettings{"system", 0.5, true, TrackPreset::Podcast});
  p.camera_layouts.push_back(LayoutItem{1, 0, 5000, CameraLayout::Cutout, true});
  p.takes.push_back(TakeLabel{2, "Intro", true});
  SlideItem slide;
  slide.id = 3;
  slide.title = "Hello";
  p.slides.push_back(slide);
  Slice card = Slice::source(0, 0);
  // Uses id 3, the slide added above; a card without its slide would be dropped on reading and the
  // comparison would fail.
  card.slide = SlideRef{3, 4000, false};
  p.slices.insert(p.slices.begin(), card);
  Callout c;
  c.id = 5;
  c.text = "Click here";
  c.source_end_ms = 1000;
  p.callouts.push_back(c);
  VoiceoverTake v;
  v.id = 6;
  v.file = "take.wav";
  v.duration_ms = 1200;
  p.voiceovers.push_back(v);
  VolumeLine line;
  line.points.push_back({100, 0.5});
  p.volume_lines.push_back(line);
  CameraTake cam;
  cam.id = 7;
  cam.folder = "take-1";
  // The last value ties the piece to slide 3, so the optional slide id takes part in the round
  // trip.
  cam.pieces.push_back(CameraPiece{0, 0, 1000, 1, 3});
  p.camera_takes.push_back(cam);
  p.share = ShareLink{"https://s", "v", "g", "https://s/g", 2, 17.5, "T", "Go", ""};
  p.style = json::Value::parse(R"({"background": {"type": "wallpaper", "id": "apricot-dunes"}, "padding": 0.1})");
  ASSERT_TRUE(Project::save(p, dir_));
  auto back = Project::load(dir_);
  ASSERT_TRUE(back) << back.error().to_string();
  // Compares the whole record, so a field that is written but not read, or the other way round,
  // shows up here if it was set above.
  EXPECT_EQ(*back, p);
  EXPECT_EQ(Project::next_slide_id(*back), 4u);
}

TEST(ProjectRecord, CreateAndNextSlideId) {
  const Project none = Project::create("/r", 5000, {});
  EXPECT_EQ(none.version, 9u);
  ASSERT_EQ(none.slices.size(), 1u);
  // A new project plays the whole recording: one slice from 0 to its duration at normal speed.
  EXPECT_EQ(none.slices[0], Slice::source(0, 5000));
  EXPECT_TRUE(none.zooms.empty());
  EXPECT_EQ(none.next_zoom_id, 1u);
  EXPECT_EQ(Project::next_slide_id(none), 1u);

  // Given out of order: the span at 3000 gets id 1 and the one at 1000 gets id 2, and sorting by
  // start then puts id 2 first. The next free id is 3.
  const std::vector<std::pair<double, double>> spans = {{3000, 4000}, {1000, 1500}};
  const Project two = Project::create("/r", 5000, spans);
  ASSERT_EQ(two.zooms.size(), 2u);
  EXPECT_EQ(two.next_zoom_id, 3u);
  EXPECT_EQ(two.zooms[0].id, 2u);  // normalised: sorted by start
  EXPECT_EQ(two.zooms[0].level, 2.0);

  Project p = none;
  p.slides.resize(2);
  p.slides[0].id = 3;
  p.slides[1].id = 5;
  NarrationClip clip;
  clip.slide = 9;
  p.narration.push_back(clip);
  // The narration still names slide 9 although the largest slide in the list is 5, so the next id
  // has to be 10. Giving out 6 to 9 could in time tie that narration to a new slide.
  EXPECT_EQ(Project::next_slide_id(p), 10u);
  CameraTake cam;
  // Pieces set aside by a trim count too: undoing the trim brings them back, and slide 40 must not
  // mean another slide by then.
  cam.untrimmed_pieces.push_back(CameraPiece{0, 0, 1, 1, 40});
  p.camera_takes.push_back(cam);
  EXPECT_EQ(Project::next_slide_id(p), 41u);
}

TEST(ProjectRecord, RestrictedToRanges) {
  Project p = Project::create("/r", 10000, {});
  Slice card = Slice::source(0, 0);
  card.slide = SlideRef{1, 2000, false};
  Slice hold = Slice::source(10000, 10000);
  hold.slide = SlideRef{2, 2000, true};
  Slice fast = Slice::source(20000, 24000);
  fast.time_scale = 0.5;
  p.slices = {Slice::source(0, 10000), card, hold, fast};  // output 0..10000, 10000..12000, 12000..14000, 14000..16000
  // The first range takes 9000..10000 of the first slice and 600 ms of the slide. The second takes
  // 13400..14000 of the hold, again 600 ms, and 14000..15000 of the fast slice.
  auto cut = Project::restricted_to_ranges(p, std::vector<TimeRange>{{9000, 10600}, {13400, 15000}});
  ASSERT_EQ(cut.slices.size(), 3u);
  EXPECT_EQ(cut.slices[0], Slice::source(9000, 10000));  // ends on the slice's own end
  EXPECT_EQ(cut.slices[1].slide->len_ms, 600);             // the slide's 600 ms are dropped, the hold's kept
  // 600 ms is less than the 1000 a slide is raised to on reading and more than the 250 of a hold,
  // which fits the two outcomes here.
  EXPECT_TRUE(cut.slices[1].slide->hold);
  EXPECT_EQ(cut.slices[2].source_start_ms, 20000);
  // 1000 ms of output at scale 0.5 stand for 2000 ms of source, so the slice ends at 22000.
  EXPECT_EQ(cut.slices[2].source_end_ms, 22000);
  EXPECT_EQ(cut.slices[2].time_scale, 0.5);
  EXPECT_EQ(cut.recording, p.recording);
}

TEST(ProjectRecord, ProjectExtensions) {
  // Letter case is ignored, but the extension must match as a whole and come without its dot, as
  // the refused names show.
  for (const char* yes : {"palvoro", "PALVORO", "myproj", "MyProj"}) EXPECT_TRUE(document::is_project_extension(yes));
  for (const char* no : {"", "palvoro2", ".palvoro", "json", "myprojx"}) EXPECT_FALSE(document::is_project_extension(no));
}

}  // namespace
}  // namespace palvoro
