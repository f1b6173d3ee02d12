/*
 * Checks a library of presets kept as folders, each with a preset.json holding a name and a style,
 * and an assets folder for copied pictures. Presets are looked up by the name inside the file,
 * ignoring case, while library.json in the same folder records the default and the last one used
 * by that name. Saving, importing, renaming and exporting therefore have to keep names, folders
 * and these references in step, also after a failure. Applying a preset merges its style with
 * parts of the project's own and resolves picture paths inside the preset folder. Listing also
 * tidies up what interrupted saves left behind.
 */
#include "project/src/presets/presets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/src/json/record.h"
#include "base/src/fsutil.h"
#include "base/testing/testing.h"

namespace palvoro::presets {
namespace {

namespace fs = std::filesystem;
using json::Value;

// The presets folder itself is not created here, so tests can also check behaviour before it
// exists; only the project folder is made.
class PresetsTest : public test::TempDirTest {
 protected:
  void SetUp() override { fs::create_directories(root_ / "project"); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  // Saves a preset that the test needs as a starting point. ASSERT macros cannot be used in a
  // function that returns a value, so a failure is recorded and an empty preset returned.
  LoadedPreset saved(const std::string& name, const Value& style = Value::object()) {
    auto r = save(dir_, name, style, std::nullopt);
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r ? *r : LoadedPreset{};
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto rows = list(dir_);
    EXPECT_TRUE(rows);
    if (rows) {
      for (const auto& s : *rows) out.push_back(s.name);
    }
    return out;
  }

  const fs::path root_ = dir();
  // Initialised from root_, so it has to stay declared after it.
  const fs::path dir_ = root_ / "presets";
};

TEST_F(PresetsTest, ListingLookupAndTheLibraryState) {
  EXPECT_FALSE(entries(dir_));  // the folder does not exist yet
  EXPECT_FALSE(contains(dir_, "x"));
  saved("ocean blue");
  saved("Ocean");
  saved("Alpha");
  // The folder keeps its first spelling, while the name inside the file becomes "OCEAN".
  EXPECT_EQ(saved("OCEAN").folder, dir_ / "Ocean.palvoropreset");  // the same preset, saved over
  // Names differing in case only can come in by hand; they list in folder order.
  fs::copy(dir_ / "Alpha.palvoropreset", dir_ / "ocean-copy.palvoropreset", fs::copy_options::recursive);
  write(dir_ / "ocean-copy.palvoropreset/preset.json", R"({"version": 1, "appVersion": "1", "name": "Ocean", "style": {}})");
  // Not presets: a temporary sibling, a plain file with the extension, a link.
  fs::create_directories(dir_ / ".x.palvoropreset.tmp-1-2");
  // This sibling holds a complete, valid preset, so only its temporary name can keep it out of the
  // list.
  fs::copy(dir_ / "Alpha.palvoropreset", dir_ / ".x.palvoropreset.tmp-1-2", fs::copy_options::recursive);
  write(dir_ / "file.palvoropreset", "{}");
  fs::create_directory_symlink(dir_ / "Alpha.palvoropreset", dir_ / "link.palvoropreset");
  // A preset of a newer format is not listed, and reading it says why.
  fs::create_directories(dir_ / "new.palvoropreset");
  write(dir_ / "new.palvoropreset/preset.json", R"({"version": 2, "appVersion": "9", "name": "New", "style": {}})");
  EXPECT_EQ(read_preset(dir_ / "new.palvoropreset").error().to_string(),
            "preset " + (dir_ / "new.palvoropreset").string() + " has format version 2, newer than this build supports");
  // The older extension, in any case, and the array form.
  fs::create_directories(dir_ / "old.HBRSPRESET");
  write(dir_ / "old.HBRSPRESET/preset.json", R"(["1", "0.1", "Old", null])");
  EXPECT_FALSE(read_preset(dir_ / "old.HBRSPRESET"));  // "1" is not a number
  write(dir_ / "old.HBRSPRESET/preset.json", R"([1, "0.1", "Old", null])");
  // Sorting ignores case, so "ocean blue" comes before "Old". "OCEAN" and "Ocean" tie and follow
  // their folders, Ocean before ocean-copy.
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "OCEAN", "Ocean", "ocean blue", "Old"}));

  EXPECT_EQ(find(dir_, "  Ocean ").value()->folder, dir_ / "ocean-copy.palvoropreset");  // exact name first
  // Without an exact match, the first match in list order that differs only in case is taken.
  EXPECT_EQ(find(dir_, "ocean").value()->name, "OCEAN");
  EXPECT_EQ(find(dir_, "ALPHA").value()->name, "Alpha");
  // The lookup itself succeeds and holds no preset; an unknown name is not an error here, unlike
  // in load_named below.
  EXPECT_FALSE(*find(dir_, "Nope"));
  EXPECT_EQ(load_named(dir_, " Nope").error().to_string(), "there is no preset named  Nope");

  ASSERT_TRUE(set_default(dir_, std::string("alpha")));
  // The default is stored in the preset's own spelling, not as typed, and has to exist. The last
  // used name is recorded without such a check.
  EXPECT_EQ(read_state(dir_).default_, "Alpha");
  EXPECT_EQ(set_default(dir_, std::string("Nope")).error().to_string(), "there is no preset named Nope");
  ASSERT_TRUE(mark_used(dir_, "gone"));
  EXPECT_EQ(read_state(dir_).last_used, "gone");
  EXPECT_EQ(read(dir_ / "library.json"), "{\n  \"default\": \"Alpha\",\n  \"lastUsed\": \"gone\",\n  \"useLastLook\": false\n}");
  auto rows = list(dir_).value();
  EXPECT_TRUE(rows[0].is_default);
  EXPECT_FALSE(rows[1].is_default);

  // The look of a new project: the last look is asked for but missing.
  ASSERT_TRUE(set_use_last_look(dir_, true));
  // With no last look saved yet, the default preset is the fallback.
  EXPECT_EQ(initial_look(dir_)->name, "Alpha");
  ASSERT_TRUE(save_last_look(dir_, Value{{"theme", "dark"}}, std::nullopt));
  EXPECT_EQ(initial_look(dir_)->name, "Last project’s look");
  EXPECT_EQ(names().size(), 5u);  // the last look is not a preset

  ASSERT_TRUE(delete_preset(dir_, "alpha"));
  EXPECT_FALSE(fs::exists(dir_ / "Alpha.palvoropreset"));
  // Deleting the default preset also clears the reference, so library.json does not point at a
  // preset that is gone.
  EXPECT_EQ(read_state(dir_).default_, std::nullopt);
  EXPECT_EQ(delete_preset(dir_, "Alpha").error().to_string(), "there is no preset named Alpha");

  write(dir_ / "library.json", R"(["Alpha"])");
  // The array form fills the fields in order, and those not given take their defaults.
  EXPECT_EQ(read_state(dir_), (LibraryState{"Alpha", std::nullopt, false}));
  write(dir_ / "library.json", "not json");
  // An unreadable library record counts as an empty one, so the presets stay usable.
  EXPECT_EQ(read_state(dir_), LibraryState{});
}

TEST_F(PresetsTest, OpeningTheFolderUndoesWhatCrashedSavesLeft) {
  saved("Kept");
  const LoadedPreset last = saved("Last look");
  // Gets the id of a process that has surely ended: the child exits at once and waitpid reaps it.
  // Temporary names carry the id of the process that made them, and these must look abandoned.
  // _exit keeps the child from running the test program's exit handlers.
  const pid_t gone = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string pid = std::to_string(gone);
  // A crash between setting "Last look" aside and moving its new folder in.
  const std::string folder_name = last.folder.filename().string();
  const fs::path aside = dir_ / ("." + folder_name + ".tmp-" + pid + "-3.aside");
  // The preset now exists only under its aside name, and its own folder is gone. Deleting this as
  // rubbish would lose the preset, so it has to be moved back.
  fs::rename(last.folder, aside);
  // A half-built staging folder and a torn library record of the same crash.
  fs::create_directories(dir_ / ("." + folder_name + ".tmp-" + pid + "-2") / "assets");
  write(dir_ / (".library.json.tmp-" + pid + "-4"), "{\"def");
  // Listing triggers the repair, which is why the folder checks come after this call.
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Last look"}));
  EXPECT_TRUE(fs::is_directory(last.folder));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (fsutil::is_temp_name(e.path().filename().string())) left.push_back(e.path().filename().string());
  }
  // The message is evaluated only when the check fails, and then the list has a first element.
  EXPECT_TRUE(left.empty()) << left.front();
}

// One bad entry must not block the listing or make it fail. Opening a pipe would wait for a
// writer, /dev/zero has no end, and the third file is one byte over the size limit.
TEST_F(PresetsTest, HostilePresetFilesAreSkipped) {
  saved("Good");
  fs::create_directories(dir_ / "Fifo.palvoropreset");
  ASSERT_EQ(::mkfifo((dir_ / "Fifo.palvoropreset" / "preset.json").c_str(), 0600), 0);
  fs::create_directories(dir_ / "Zero.palvoropreset");
  fs::create_symlink("/dev/zero", dir_ / "Zero.palvoropreset" / "preset.json");
  fs::create_directories(dir_ / "Huge.palvoropreset");
  write(dir_ / "Huge.palvoropreset" / "preset.json", "");
  // Growing the file by resizing sets its length without writing the content out.
  fs::resize_file(dir_ / "Huge.palvoropreset" / "preset.json", fsutil::kSmallFileLimit + 1);
  EXPECT_EQ(names(), std::vector<std::string>{"Good"});
  auto huge = read_preset(dir_ / "Huge.palvoropreset");
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().to_string().find("file is too large"), std::string::npos) << huge.error().to_string();
}

TEST_F(PresetsTest, ChangeStamp) {
  saved("One");
  const auto first = folder_stamp(dir_);
  // The stamp must be stable while nothing changes, and must ignore files that are not part of the
  // library.
  EXPECT_EQ(folder_stamp(dir_), first);
  write(dir_ / "notes.txt", "unrelated");
  EXPECT_EQ(folder_stamp(dir_), first);
  ASSERT_TRUE(set_default(dir_, std::string("One")));
  const auto second = folder_stamp(dir_);
  EXPECT_NE(second, first);
  const fs::path file = dir_ / "One.palvoropreset/preset.json";
  // The time is moved by a full 3 seconds, because a plain rewrite could fall within the file
  // system's time resolution and leave it unchanged.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
  EXPECT_NE(folder_stamp(dir_), second);
}

TEST_F(PresetsTest, NamesAndFreePaths) {
  // Leading dots go and separators and control characters become dashes, so "..a/b:c" gives
  // "a-b-c". Names with nothing left become "Untitled", and 300 letters are cut to 200.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"..a/b:c", "a-b-c"},
      {" . . ", "Untitled"},
      {"", "Untitled"},
      {"tab\there", "tab-here"},
      {std::string(100 * 3, 'x'), std::string(200, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "語";
  // The limit of 200 is in bytes, and the cut must not split a character. Each one takes 3 bytes
  // here, so 66 fit, which makes 198.
  EXPECT_EQ(safe_file_name(wide).size(), 198u);

  fs::create_directories(dir_);
  write(dir_ / "pic.png", "");
  write(dir_ / "pic 2.png", "");
  // The number goes before the extension and skips names already taken.
  EXPECT_EQ(unique_path(dir_, "pic.png"), dir_ / "pic 3.png");
  EXPECT_EQ(unique_path(dir_, "other.png"), dir_ / "other.png");
  saved("Look");
  EXPECT_EQ(new_folder_for(dir_, "Look"), dir_ / "Look 2.palvoropreset");
  // The extension is matched in any letter case. A temporary name must not match, although it
  // contains the extension.
  EXPECT_TRUE(is_preset_name("A.HbrsPreset"));
  EXPECT_FALSE(is_preset_name(".a.palvoropreset.tmp-3-4"));
  EXPECT_FALSE(is_preset_name("a.hbrslook"));
}

TEST_F(PresetsTest, Renaming) {
  saved("Ocean");
  saved("Forest");
  ASSERT_TRUE(set_default(dir_, std::string("Ocean")));
  ASSERT_TRUE(mark_used(dir_, "Ocean"));
  // The old name is found ignoring case, and the new one is trimmed. Both references in
  // library.json have to follow, or they would name a preset that no longer exists.
  auto r = rename(dir_, "ocean", " Deep Ocean ");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->folder, dir_ / "Deep Ocean.palvoropreset");
  EXPECT_EQ(r->name, "Deep Ocean");
  EXPECT_EQ(read_state(dir_).default_, "Deep Ocean");
  EXPECT_EQ(read_state(dir_).last_used, "Deep Ocean");

  // The clash is found despite the other letter case, and the message repeats the name as typed.
  EXPECT_EQ(rename(dir_, "Deep Ocean", "forest").error().to_string(), "a preset named forest already exists");
  EXPECT_EQ(rename(dir_, "Deep Ocean", "  ").error().to_string(), "a preset needs a name");
  EXPECT_EQ(rename(dir_, "Lake", "Sea").error().to_string(), "there is no preset named Lake");
  // Only the case changes.
  auto upper = rename(dir_, "deep ocean", "DEEP OCEAN");
  // The name found is the preset being renamed, so it must not count as a clash.
  ASSERT_TRUE(upper);
  EXPECT_EQ(read_preset(upper->folder)->name, "DEEP OCEAN");
  // The target folder belongs to a preset of another name: the folder stays.
  fs::create_directories(dir_ / "Sky.palvoropreset");
  write(dir_ / "Sky.palvoropreset/preset.json", R"({"version": 1, "appVersion": "1", "name": "Not sky", "style": {}})");
  auto sky = rename(dir_, "Forest", "Sky");
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->folder, dir_ / "Forest.palvoropreset");
  // The stored name changes even though the folder cannot, so code must not derive a preset's name
  // from its folder.
  EXPECT_EQ(sky->name, "Sky");
}

TEST_F(PresetsTest, AFailedFolderRenameLeavesOneConsistentName) {
  saved("Ocean");
  ASSERT_TRUE(set_default(dir_, std::string("Ocean")));
  {
    // Makes renames fail with EIO until the end of this block, so the checks after it see normal
    // file operations again.
    fsutil::testing::ScopedRename refuse([](const fs::path&, const fs::path&) { return EIO; });
    auto r = rename(dir_, "Ocean", "Sea");
    ASSERT_FALSE(r);
    // Finding the text at position 0 makes this a prefix check; the rest of the message is left
    // open because it depends on the system.
    EXPECT_EQ(r.error().to_string().rfind("renaming " + (dir_ / "Ocean.palvoropreset").string() + ": ", 0), 0u)
        << r.error().to_string();
  }
  // The default still names a preset that exists, under the name it has.
  EXPECT_EQ(read_state(dir_).default_, "Ocean");
  // The name in the file has to match the default again; a half-done rename would leave the
  // default naming nothing.
  EXPECT_EQ(read_preset(dir_ / "Ocean.palvoropreset")->name, "Ocean");
  EXPECT_TRUE(contains(dir_, "Ocean"));
  EXPECT_FALSE(contains(dir_, "Sea"));
}

TEST_F(PresetsTest, SavingALookGathersItsFiles) {
  const fs::path project = root_ / "project";
  write(project / "bg.png", "background");
  // Starts with two dots but is an ordinary file name, not a step to the parent folder. It has to
  // be copied, and loses its leading dots on the way.
  write(project / "..hidden.png", "dots");
  fs::create_directories(project / "folder.png");
  fs::create_symlink(project / "bg.png", project / "linked.png");
  // Whether a value is a picture reference is decided by its key: those ending in "path" or "file"
  // are followed, while "size" with the same text "bg.png" is left alone. The entries cover a
  // link, a file that is absent, a folder and a path that climbs out.
  Value style = {
      {"linkPath", "linked.png"},
      {"background", {{"path", "bg.png"}, {"imagePath", project.string() + "/bg.png"}, {"size", "bg.png"}}},
      {"logoFile", "..hidden.png"},
      {"missingPath", "none.png"},
      {"dirPath", "folder.png"},
      {"climbPath", "../project/bg.png"},
      {"list", {{{"file", "bg.png"}}}},
      {"crop", {{"x", 1}}},
      {"output", {{"crop", 2}, {"size", 3}}},
      {"camera", {{"crop", 4}}},
  };
  auto r = save(dir_, " Sunset ", style, project);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->name, "Sunset");
  const Value& s = r->file.style;
  // Members are visited in key order: background.imagePath, then background.path, then list ...
  EXPECT_EQ(s["background"]["imagePath"], "assets/bg.png");
  // Each reference gets its own copy, even of the same source file, so the second is numbered 2
  // and the third 3.
  EXPECT_EQ(s["background"]["path"], "assets/bg 2.png");
  EXPECT_EQ(s["background"]["size"], "bg.png");
  EXPECT_EQ(s["list"][0]["file"], "assets/bg 3.png");
  EXPECT_EQ(s["logoFile"], "assets/hidden.png");
  EXPECT_EQ(s["linkPath"], "assets/linked.png");  // a picture given by a link is copied as a file
  EXPECT_FALSE(fs::is_symlink(r->folder / "assets/linked.png"));
  // References that cannot be gathered keep their text instead of failing the save. The climbing
  // path does lead to a real file, yet it is not taken either.
  EXPECT_EQ(s["missingPath"], "none.png");
  EXPECT_EQ(s["dirPath"], "folder.png");
  EXPECT_EQ(s["climbPath"], "../project/bg.png");
  // Crops belong to one recording and are removed at the top level and under output and camera.
  // The objects around them stay, even when empty.
  EXPECT_FALSE(s.contains("crop"));
  EXPECT_EQ(s["output"], (Value{{"size", 3}}));
  EXPECT_EQ(s["camera"], Value::object());
  EXPECT_EQ(read(r->folder / "assets/bg 2.png"), "background");
  // What save returns must equal what a later read gives, so callers need not load the preset
  // again.
  EXPECT_EQ(read_preset(r->folder).value(), *r);

  // Without a base folder relative references stay and nothing is copied.
  auto plain = save(dir_, "Plain", style, std::nullopt);
  EXPECT_EQ(plain->file.style["background"]["path"], "bg.png");
  // An absolute path needs no base folder, so this picture is still copied.
  EXPECT_EQ(plain->file.style["background"]["imagePath"], "assets/bg.png");

  // Saving again in other letter case overwrites in place and moves references.
  ASSERT_TRUE(set_default(dir_, std::string("Sunset")));
  auto again = save(dir_, "SUNSET", Value{{"theme", "warm"}}, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->folder, dir_ / "Sunset.palvoropreset");
  // The folder is replaced as a whole, so pictures of the earlier save do not linger.
  EXPECT_FALSE(fs::exists(dir_ / "Sunset.palvoropreset/assets/bg.png"));
  EXPECT_EQ(read_state(dir_).default_, "SUNSET");
  EXPECT_EQ(save(dir_, " ", style, std::nullopt).error().to_string(), "a preset needs a name");
}

TEST_F(PresetsTest, ImportRefusesLinksAndNumbersNames) {
  saved("Ocean", Value{{"path", "assets/x.png"}});
  const fs::path pkg = root_ / "incoming";
  fs::create_directories(pkg / "assets/nested");
  write(pkg / "preset.json", R"({"version": 1, "appVersion": "0.1.0", "name": "ocean", "style": {"a": 1}})");
  write(pkg / "assets/nested/pic.png", "p");
  auto first = import(dir_, pkg);
  ASSERT_TRUE(first) << first.error().to_string();
  // An import does not overwrite: "ocean" clashes with "Ocean" apart from case, so it is numbered,
  // and the next import gets 3.
  EXPECT_EQ(first->name, "ocean 2");
  // The version recorded in the package is kept, not replaced by that of the importing program.
  EXPECT_EQ(first->file.app_version, "0.1.0");
  EXPECT_EQ(read(first->folder / "assets/nested/pic.png"), "p");
  EXPECT_EQ(import(dir_, pkg)->name, "ocean 3");
  write(pkg / "preset.json", R"({"version": 1, "appVersion": "0.1.0", "name": "  ", "style": {}})");
  // A blank name cannot be looked up later, so a fixed one takes its place.
  EXPECT_EQ(import(dir_, pkg)->name, "Imported preset");
  // Snapshot for the end of the test: the refused imports below must leave the list exactly as it
  // is now.
  const auto before = names();

  // Links anywhere in a package are refused and nothing is left behind.
  const fs::path linked = root_ / "linked";
  fs::create_directories(linked);
  write(linked / "preset.json", R"({"version": 1, "appVersion": "1", "name": "Linked", "style": {}})");
  // Here the assets folder itself is the link; further down a link sits deeper, and then
  // preset.json is one. The three cases give different messages.
  fs::create_directory_symlink(pkg / "assets", linked / "assets");
  auto r = import(dir_, linked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            (linked / "assets").string() + " is not a folder (a link?); presets containing links are refused");
  fs::remove(linked / "assets");
  fs::create_directories(linked / "assets/deeper");
  fs::create_symlink("/etc/hostname", linked / "assets/deeper/host.png");
  r = import(dir_, linked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            (linked / "assets/deeper/host.png").string() + " is a symbolic link; presets containing links are refused");
  // A pipe in a package is not read (it would wait for a writer).
  fs::remove_all(linked / "assets");
  fs::create_directories(linked / "assets");
  ASSERT_EQ(::mkfifo((linked / "assets/pipe.png").c_str(), 0600), 0);
  r = import(dir_, linked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string().rfind("copying " + (linked / "assets/pipe.png").string(), 0), 0u);
  fs::remove_all(linked / "assets");
  fs::remove(linked / "preset.json");
  fs::create_symlink(pkg / "preset.json", linked / "preset.json");
  r = import(dir_, linked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), (linked / "preset.json").string() + " is not a regular file");
  fs::create_directories(root_ / "broken");
  write(root_ / "broken/preset.json", "{\"version\": 1");
  EXPECT_EQ(import(dir_, root_ / "broken").error().to_string().rfind("parsing " + (root_ / "broken/preset.json").string(), 0),
            0u);
  EXPECT_EQ(import(dir_, root_ / "absent").error().to_string().rfind("opening ", 0), 0u);

  // Neither a finished preset nor a temporary folder may remain from the refusals, some of which
  // came in the middle of copying.
  EXPECT_EQ(names(), before);
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(fsutil::is_temp_name(e.path().filename().string())) << e.path();
  }
  // Importing before the presets folder exists names the temporary folder.
  auto fresh = import(root_ / "nowhere", pkg);
  ASSERT_FALSE(fresh);
  // Import does not create the library folder, so making the temporary one inside it fails. Its
  // name is built from "Imported preset" because the package's name is still blank.
  EXPECT_EQ(fresh.error().to_string().rfind("creating " + (root_ / "nowhere").string() + "/.Imported preset", 0), 0u)
      << fresh.error().to_string();
}

TEST_F(PresetsTest, Exporting) {
  const auto ocean = saved("Ocean", Value{{"a", 1}});
  const fs::path out = root_ / "out";
  fs::create_directories(out);
  auto r = export_preset(dir_, "ocean", out);
  ASSERT_TRUE(r) << r.error().to_string();
  // Given a plain folder, the export is placed inside it under the preset's folder name.
  EXPECT_EQ(*r, out / "Ocean.palvoropreset");
  EXPECT_EQ(read_preset(*r)->name, "Ocean");
  write(*r / "assets/stale.png", "old");
  ASSERT_TRUE(export_preset(dir_, "Ocean", out));  // replaces the first copy
  // The old copy is replaced, not merged, so files that are no longer part of the preset
  // disappear.
  EXPECT_FALSE(fs::exists(*r / "assets/stale.png"));

  write(out / "file.palvoropreset", "x");
  // A target that ends in the preset extension is taken as the destination itself. Existing data
  // that is not a preset must not be overwritten.
  EXPECT_EQ(export_preset(dir_, "Ocean", out / "file.palvoropreset").error().to_string(),
            (out / "file.palvoropreset").string() + " exists and is not a preset; choose another name or folder");
  fs::create_directories(ocean.folder / "assets/inner");
  // Copying into the preset would make the copy part of its own source.
  EXPECT_EQ(export_preset(dir_, "Ocean", ocean.folder / "assets/inner").error().to_string(),
            (ocean.folder / "assets/inner/Ocean.palvoropreset").string() +
                " is inside the preset itself; choose another folder");
  // Exporting onto the preset's own folder succeeds and returns that folder.
  EXPECT_EQ(export_preset(dir_, "Ocean", ocean.folder).value(), ocean.folder);
  EXPECT_EQ(export_preset(dir_, "Lake", out).error().to_string(), "there is no preset named Lake");
  // The parent of the target is not created, so a mistyped path gives an error.
  EXPECT_EQ(export_preset(dir_, "Ocean", root_ / "no/parent").error().to_string().rfind("creating ", 0), 0u);
}

TEST_F(PresetsTest, ApplyingToAProject) {
  const fs::path project = root_ / "project";
  write(project / "bg.png", "background");
  Value look = {{"bg", {{"path", "bg.png"}}}, {"crop", 9}, {"slideBranding", {{"includePages", true}}}};
  // The crop of 9 is dropped on saving, so the applied crop can come only from the project.
  auto preset = save(dir_, "Warm", look, project).value();
  // These paths are set in memory to stand for a preset edited by hand. Of the references here,
  // only one that stays inside the preset folder may resolve; absolute, backslash, climbing and
  // linked ones become empty.
  preset.file.style["absPath"] = (project / "bg.png").string();
  preset.file.style["backslashPath"] = "assets\\bg.png";
  preset.file.style["climbPath"] = "assets/../preset.json";
  preset.file.style["emptyPath"] = "";
  fs::create_symlink(project / "bg.png", preset.folder / "assets/out.png");
  preset.file.style["linkPath"] = "assets/out.png";
  // Applied paths have links resolved, so the expected value needs the same treatment, for
  // instance when the temporary folder is reached through a link.
  const std::string stored = fs::canonical(preset.folder / "assets/bg.png").string();

  Value project_style = {{"crop", 1}, {"camera", {{"crop", 2}}}, {"motion", {{"speed", 3}}},
                         {"slideBranding", {{"onEverySlide", true}}}};
  Value applied = applied_style(preset, project_style);
  EXPECT_EQ(applied["bg"]["path"], stored);
  EXPECT_EQ(applied["absPath"], "");
  EXPECT_EQ(applied["backslashPath"], "");
  EXPECT_EQ(applied["climbPath"], "");
  EXPECT_EQ(applied["emptyPath"], "");
  EXPECT_EQ(applied["linkPath"], "");  // a link inside the package is never followed out
  // Crops are taken from the project, because they fit its recording and not the look.
  EXPECT_EQ(applied["crop"], 1);
  EXPECT_EQ(applied["camera"]["crop"], 2);
  EXPECT_FALSE(applied.contains("output"));
  EXPECT_EQ(applied["slideBranding"], (Value{{"includePages", true}}));  // the preset's own branding wins
  // This variant leaves out the project's motion settings; applied_style_copying below carries
  // them over.
  EXPECT_FALSE(applied.contains("motion"));
  Value bare = applied_style(preset, std::nullopt);
  EXPECT_FALSE(bare.contains("crop"));

  preset.file.style.erase("slideBranding");
  // Branding is taken as a whole from one side: the project's is used only when the preset has
  // none.
  EXPECT_EQ(applied_style(preset, project_style)["slideBranding"], (Value{{"onEverySlide", true}}));

  // Copying into the project's assets: the same bytes are reused, others numbered.
  const fs::path assets = project / "assets";
  fs::create_directories(assets);
  write(assets / "bg.png", "background");
  auto copied = applied_style_copying(preset, project_style, assets);
  ASSERT_TRUE(copied) << copied.error().to_string();
  const std::string dest = fs::canonical(assets).string();
  // The file already there has the same bytes, so its path is reused and no second copy is made.
  EXPECT_EQ((*copied)["bg"]["path"], dest + "/bg.png");
  EXPECT_EQ((*copied)["motion"], project_style["motion"]);
  write(assets / "bg.png", "something else");
  copied = applied_style_copying(preset, project_style, assets);
  // Now the name is taken by other content, which must survive, so the picture is stored under the
  // next free number.
  EXPECT_EQ((*copied)["bg"]["path"], dest + "/bg 2.png");
  EXPECT_EQ(read(assets / "bg 2.png"), "background");
}

TEST_F(PresetsTest, PresetsFolderLocation) {
  struct Env {
    const char* name;
    std::optional<std::string> old;
  } env[] = {{"APPDATA", {}}, {"USERPROFILE", {}}, {"HOME", {}}};
  for (auto& e : env) {
    // The value is copied into a string, because the pointer from getenv may become invalid once
    // the variable is changed.
    if (const char* v = std::getenv(e.name)) e.old = v;
  }
  ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
  ::unsetenv("USERPROFILE");
  ::unsetenv("HOME");
  // APPDATA alone is not enough: without a home folder there is no presets folder.
  EXPECT_FALSE(presets_folder());
  EXPECT_EQ(set_presets_folder(std::nullopt).error().to_string(), "no home folder");
  ::setenv("HOME", root_.c_str(), 1);
  const fs::path data = root_ / "appdata/Palvoro";
  // With both set, APPDATA decides the location, not HOME.
  EXPECT_EQ(presets_folder(), data / "presets");
  EXPECT_EQ(set_presets_folder(fs::path("relative")).error().to_string(), "relative is not an absolute path");
  ASSERT_TRUE(set_presets_folder(root_ / "chosen"));
  // Choosing a folder also creates it.
  EXPECT_TRUE(fs::is_directory(root_ / "chosen"));
  EXPECT_EQ(presets_folder(), root_ / "chosen");
  EXPECT_EQ(custom_folder(), root_ / "chosen");
  EXPECT_EQ(standard_folder(), data / "presets");
  write(data / "presets-location.json", R"({"folder": "relative/place"})");
  // A relative folder in the record is ignored and the standard one used, since its meaning would
  // depend on the working directory.
  EXPECT_EQ(presets_folder(), data / "presets");
  write(data / "presets-location.json", R"({"folder": "/missing/but/used"})");
  // An absolute folder is used even when it does not exist; there is no silent switch to the
  // standard one.
  EXPECT_EQ(presets_folder(), fs::path("/missing/but/used"));
  ASSERT_TRUE(set_presets_folder(std::nullopt));
  // Going back to the standard folder keeps the record and writes null into it.
  EXPECT_EQ(read(data / "presets-location.json"), "{\n  \"folder\": null\n}");
  // The environment is shared by the whole process, so later tests need the former values back,
  // and variables that were unset have to be unset again.
  for (const auto& e : env) {
    if (e.old) {
      ::setenv(e.name, e.old->c_str(), 1);
    } else {
      ::unsetenv(e.name);
    }
  }
}

}  // namespace
}  // namespace palvoro::presets
