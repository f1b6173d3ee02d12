// Project folders with no window: listing, recording use, names, probes,
// thumbnails' places, busy marks and the Trash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "editor/src/projects/projects.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/look_picture.h"
#include "editor/tests/home/home_fixture.h"
#include "platform/src/trash/trash.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using namespace palvoro::home;

// Adds nothing but the suite's name; GoogleTest builds a new fixture, and so a new home folder,
// for each test.
class HomeProjects : public HomeFixture {};

// Projects come from four places: the known list, the recent entries in the settings, the projects
// folder, and the folders around the near projects. A path found in several of them keeps its
// first place.
TEST_F(HomeProjects, ListsKnownRecentFolderAndNeighboursOnceEach) {
  const fs::path videos = home / "Videos" / "Palvoro";
  const fs::path a = make_project(videos / "A.palvoro");
  const fs::path b = make_project(videos / "B.PALVORO");
  make_recording(videos / "Plain");  // no project extension, no project.json
  fs::create_directories(videos / "Plain2");
  write_text(videos / "Plain2" / "project.json", "{}");  // listed only when known
  const fs::path elsewhere = dir / "elsewhere";
  const fs::path c = make_project(elsewhere / "C.palvoro");
  // Given to no list: D can only be found by looking in the folder that holds C.
  const fs::path d = make_project(elsewhere / "D.palvoro");
  const fs::path gone = dir / "gone.palvoro";
  // One usable entry, one path that does not exist and one number: the last two must be passed
  // over without spoiling the first.
  write_settings(R"({"recent": [")" + b.string() + R"(", ")" + gone.string() + R"(", 5]})");

  auto listed = list_projects({videos / "Plain2", a}, {c});
  // Stops the test before the indexing below if the list is too short. The exact count comes last,
  // so a wrong list first shows which entry is at fault.
  ASSERT_GE(listed.size(), 5u);
  EXPECT_EQ(listed[0], videos / "Plain2");
  EXPECT_EQ(listed[1], a);
  EXPECT_EQ(listed[2], b);  // from recent, before the projects folder lists it again
  EXPECT_EQ(std::count(listed.begin(), listed.end(), b), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), gone), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), videos / "Plain"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), d), 1);  // beside a near project
  EXPECT_EQ(std::count(listed.begin(), listed.end(), c), 1);
  // Plain2, A and B in that order, then C and D, whose order is left open.
  EXPECT_EQ(listed.size(), 5u);
}

// The settings are read again at each call, as the changing answers show. A number in place of the
// folder, or a file that is no JSON, gives the default under Videos and not an error.
TEST_F(HomeProjects, ProjectsFolderFollowsSettings) {
  EXPECT_EQ(projects_folder(), home / "Videos" / "Palvoro");
  write_settings(R"({"outputDir": "/srv/clips"})");
  EXPECT_EQ(projects_folder(), fs::path("/srv/clips"));
  write_settings(R"({"outputDir": 4})");
  EXPECT_EQ(projects_folder(), home / "Videos" / "Palvoro");
  write_settings("not json");
  EXPECT_EQ(projects_folder(), home / "Videos" / "Palvoro");
}

TEST_F(HomeProjects, RecordingUseTellsOwnBesideSharedAndInside) {
  const fs::path v = dir / "v";
  const fs::path beside = make_project(v / "Demo.palvoro");  // recording v/Demo
  // Given a recording, make_project makes none, so Other and Demo play the same v/Demo.
  const fs::path other = make_project(v / "Other.palvoro", v / "Demo");
  const fs::path inside = v / "In.palvoro";
  // Made before the project, because make_project creates a recording only when it is given no
  // path.
  make_recording(inside / "rec");
  make_project(inside, inside / "rec");

  auto rec = recording_of_project(inside);
  ASSERT_TRUE(rec);
  EXPECT_EQ(*rec, inside / "rec");

  // The second list holds the projects being handled together, the third the known ones. Other is
  // reported since it plays v/Demo and is not in the second list; In plays its own recording and
  // is left out.
  auto use = recording_use(beside, {beside}, {beside, other, inside});
  ASSERT_TRUE(use);
  EXPECT_TRUE(use->recording_beside);
  EXPECT_FALSE(use->recording_is_project);
  ASSERT_EQ(use->other_projects.size(), 1u);
  EXPECT_EQ(use->other_projects[0], other);
  // Handled together, the other project is no longer another user.
  use = recording_use(beside, {beside, other}, {beside, other, inside});
  ASSERT_TRUE(use);
  EXPECT_TRUE(use->other_projects.empty());
  EXPECT_TRUE(is_inside(recording_use(inside, {inside}, {})->recording_folder, inside));

  fs::remove_all(v / "Demo");
  // With its recording folder gone the project has no use to report, so the call fails instead of
  // returning an empty answer.
  EXPECT_FALSE(recording_use(beside, {}, {}));
  struct Case {
    const char* rec;
    const char* proj;
    bool beside;
  } cases[] = {{"/V/Demo", "/V/Demo.palvoro", true},   {"/V/Other", "/V/Demo.palvoro", false},
               {"/W/Demo", "/V/Demo.palvoro", false},  {"/V/Demo.palvoro", "/V/Demo.palvoro", true},
               {"Demo", "/V/Demo.palvoro", false}};
  // Beside means the same parent folder and the same name without extension: /W/Demo fails on the
  // folder, /V/Other on the name, and the relative Demo has no folder to compare. A project that
  // is its own recording counts as beside.
  for (const Case& c : cases) EXPECT_EQ(is_beside_recording(c.rec, c.proj), c.beside) << c.rec << " " << c.proj;
}

TEST(HomeNames, LabelsListsAndFreeNames) {
  EXPECT_EQ(project_label("/v/Demo.palvoro"), "Demo");
  // A path ending in a slash has an empty filename() in std::filesystem, so the label has to be
  // taken from the part before it.
  EXPECT_EQ(project_label("/v/Demo.palvoro/"), "Demo");
  EXPECT_EQ(join_names({}), "");
  EXPECT_EQ(join_names({"/a/A.palvoro"}), "\u201cA\u201d");
  EXPECT_EQ(join_names({"/a/A.palvoro", "/B.palvoro"}), "\u201cA\u201d and \u201cB\u201d");
  EXPECT_EQ(join_names({"/A.x", "/B.x", "/C.x"}), "\u201cA\u201d, \u201cB\u201d and \u201cC\u201d");
  // Three names are written out, but from four on only two are, with the rest counted. The
  // smallest count is therefore 2: "and 1 more" does not occur.
  EXPECT_EQ(join_names({"/A.x", "/B.x", "/C.x", "/D.x"}), "\u201cA\u201d, \u201cB\u201d and 2 more");
  EXPECT_EQ(join_names({"/A.x", "/B.x", "/C.x", "/D.x", "/E.x"}), "\u201cA\u201d, \u201cB\u201d and 3 more");

  TempDir d;
  write_text(d / "Demo.zip", "");
  write_text(d / "Demo 2.zip", "");
  fs::create_directories(d / "Demo");
  // Demo.zip and Demo 2.zip are taken, so the number moves on to 3 and goes before the extension.
  // On the next line only the folder Demo is in the way: Demo 2.zip does not block Demo 2.
  EXPECT_EQ(unique_path(d.path(), "Demo.zip"), d / "Demo 3.zip");
  EXPECT_EQ(unique_path(d.path(), "Demo"), d / "Demo 2");
  EXPECT_EQ(unique_path(d.path(), "New.zip"), d / "New.zip");

  fs::create_directories(d / "Talk");
  fs::create_directories(d / "Talk 2.palvoro");
  // Here a project's extension does not make a name free: Talk 2.palvoro blocks Talk 2, so the
  // answer is Talk 3.
  EXPECT_EQ(projects::unique_folder(d.path(), "Talk").value(), d / "Talk 3");
  EXPECT_EQ(projects::unique_folder(d.path(), "Fresh").value(), d / "Fresh");
  fs::create_directories(d / "Full");
  // Takes Full and Full 2 to Full 999. With all of these gone the search gives up with an error.
  for (int n = 2; n <= 999; ++n) fs::create_directories(d / ("Full " + std::to_string(n)));
  auto all_taken = projects::unique_folder(d.path(), "Full");
  ASSERT_FALSE(all_taken);
  EXPECT_NE(all_taken.error().to_string().find("is taken"), std::string::npos);
}

TEST_F(HomeProjects, ProbesJudgeAndDescribePaths) {
  const fs::path v = dir / "v";
  const fs::path p = make_project(v / "Demo.palvoro");
  fs::create_directories(v / "OnlyBak");
  // The backup alone is enough for the folder to count as a project.
  write_text(v / "OnlyBak" / "project.json.bak", "{}");
  fs::create_directories(v / "Videos");
  write_text(v / "Videos" / "a.mp4", "x");
  write_text(v / "clip.MOV", "x");
  write_text(v / "deck.Pdf", "x");
  write_text(v / "notes.txt", "x");
  // A folder with a video's extension: the name alone must not make it openable.
  fs::create_directories(v / "folder.mov");
  struct Case {
    fs::path path;
    bool openable;
  } cases[] = {{p, true},           {v / "Demo", true},          {v / "OnlyBak", true},
               {v / "Videos", false}, {v / "clip.MOV", true},     {v / "missing.mov", false},
               {v / "deck.Pdf", true}, {v / "notes.txt", false},  {v / "folder.mov", false}};
  // Extensions match in either case (clip.MOV, deck.Pdf), the path has to exist (missing.mov), and
  // a folder that merely holds a video is not a project.
  for (const Case& c : cases) EXPECT_EQ(is_openable_path(c.path), c.openable) << c.path;

  ProjectCardInfo info = read_card_info(p);
  EXPECT_EQ(info.name, "Demo");
  EXPECT_NEAR(info.length_ms, 2000, 1);
  EXPECT_FALSE(info.problem);
  EXPECT_TRUE(info.modified);
  ProjectCardInfo rec = read_card_info(v / "Demo");
  // This is the bare recording, with no project file to give a length, so 50 ms of difference is
  // allowed instead of 1.
  EXPECT_NEAR(rec.length_ms, 2000, 50);
  fs::remove_all(v / "Demo");
  info = read_card_info(p);
  EXPECT_TRUE(info.problem);
  EXPECT_NEAR(info.length_ms, 2000, 1);  // from its clips all the same
  // A damaged project document is a problem, never a crash.
  write_text(p / "project.json", "{ not json");
  // The backup has to go as well, or there could still be something readable in the folder.
  // fs::remove does not mind if there is none.
  fs::remove(p / "project.json.bak");
  info = read_card_info(p);
  // The name still comes out, taken from the folder, while the length drops to 0.
  EXPECT_EQ(info.name, "Demo");
  EXPECT_EQ(info.length_ms, 0);
}

TEST(HomeCardTexts, AgesAndLengths) {
  struct Age {
    long s;
    const char* text;
  } ages[] = {{59, "Just now"},      {60, "1 min ago"},      {3599, "59 min ago"}, {3600, "1 h ago"},
              {86399, "23 h ago"},   {86400, "Yesterday"},   {172799, "Yesterday"}, {172800, "2 days ago"},
              {-5, "Just now"}};
  // The ages sit on both sides of each step: 59 and 60 seconds, 3599 and 3600, 86399 and 86400,
  // 172799 and 172800. Parts of a unit are cut off, so 3599 s is 59 min, and a time in the future
  // reads as now.
  for (const Age& a : ages) EXPECT_EQ(age_text(std::chrono::seconds(a.s)), a.text) << a.s;
  struct Len {
    double ms;
    const char* text;
  } lens[] = {{3599400, "59:59"}, {3599600, "1:00:00"}, {61000, "1:01"}, {-5, "0:00"}, {5000, "0:05"}};
  // Rounded to whole seconds before it is split: 3599400 ms is 3599 s, 59:59, while 3599600 ms
  // becomes 3600 s and gains an hour field. A negative length shows as zero.
  for (const Len& l : lens) EXPECT_EQ(duration_text(l.ms), l.text) << l.ms;
}

TEST_F(HomeProjects, ThumbnailPlacesAndSizes) {
  struct Size {
    double w, h;
    int tw, th;
  } sizes[] = {{1920, 1080, 640, 360}, {1080, 1920, 226, 400}, {1080, 1080, 640, 640}, {100, 0, 640, 6}};
  // Landscape keeps a width of 640: 640 * 1080 / 1920 is 360. The tall picture is held to a height
  // of 400, yet the square one may be 640 high. A height of 0 still gives 6 rows, so there is
  // always something to draw on.
  for (const Size& s : sizes) {
    const ThumbSize t = thumbnail_size(s.w, s.h);
    EXPECT_EQ(t.width, s.tw) << s.w << "x" << s.h;
    EXPECT_EQ(t.height, s.th) << s.w << "x" << s.h;
  }
  // 600 is 30 % of 2000. The same share of 60000 would be 18000, but the time stops at 4000.
  EXPECT_DOUBLE_EQ(thumbnail_time_ms(2000), 600);
  EXPECT_DOUBLE_EQ(thumbnail_time_ms(60000), 4000);

  const fs::path p = make_project(dir / "v" / "Demo.palvoro");
  auto a = thumbnail_path(p), b = thumbnail_path(dir / "v" / "Demo");
  ASSERT_TRUE(a && b);
  // The project and its recording have cards of their own, so their pictures must not share a
  // file. The same path has to give the same name each time, or a kept picture would not be found
  // again.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *thumbnail_path(p));
  EXPECT_EQ(a->parent_path(), dir / "cache" / "Palvoro" / "Cache" / "thumbnails");
  EXPECT_EQ(a->filename().string().size(), 16u + 4u);
  // With true a project keeps its picture in its own folder; a bare recording, on the next line,
  // still uses the shared thumbnails folder.
  EXPECT_EQ(*thumbnail_path(p, true), p / "cache" / "thumbnail.png");
  EXPECT_EQ(thumbnail_path(dir / "v" / "Demo", true)->parent_path().filename(), "thumbnails");

  EXPECT_FALSE(preview_is_fresh(p));
  fs::create_directories(p / "QuickLook");
  write_text(p / "QuickLook" / "Preview.png", "png");
  // The times are set by hand, one second apart: two files written in quick succession could carry
  // the same time and leave the comparison to chance.
  fs::last_write_time(p / "QuickLook" / "Preview.png", fs::last_write_time(p / "project.json") + std::chrono::seconds(1));
  EXPECT_TRUE(preview_is_fresh(p));
  fs::last_write_time(p / "project.json", fs::last_write_time(p / "QuickLook" / "Preview.png") + std::chrono::seconds(1));
  EXPECT_FALSE(preview_is_fresh(p));
}

TEST(HomeOrders, NaturalNames) {
  std::vector<fs::path> pics = {"/d/slide10.png", "/d/Slide3.png", "/d/slide2.png"};
  // Slide3 lands between slide2 and slide10: case is ignored and 10 is compared as a number.
  std::sort(pics.begin(), pics.end(), order::by_natural_path);
  EXPECT_EQ(pics, (std::vector<fs::path>{"/d/slide2.png", "/d/Slide3.png", "/d/slide10.png"}));
}

class HomeTrash : public HomeFixture {};

// The Trash folders as a control file's move with the desktop's own tool lays them out.
TEST_F(HomeTrash, MovesIntoTheFreedesktopTrashAndRefusesBusyOrMissing) {
  const fs::path v = dir / "v";
  const fs::path p = make_project(v / "Demo.palvoro");
  // Follows from XDG_DATA_HOME, which the fixture points into its temporary folder, so the user's
  // own Trash is not touched.
  const fs::path trash = dir / "data" / "Trash";

  auto missing = move_to_trash(v / "Nope.palvoro");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), (v / "Nope.palvoro").string() + " doesn\u2019t exist");
  // The refusal comes before any Trash folder is made.
  EXPECT_FALSE(fs::exists(trash));

  {
    // The mark lasts until the end of this block; the check right after it depends on that.
    auto mark = busy_projects::mark(p);
    EXPECT_TRUE(is_project_busy(p));
    auto refused = move_to_trash(p);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "\u201cDemo\u201d is open; close it first");
    EXPECT_TRUE(fs::exists(p / "project.json"));
    EXPECT_FALSE(fs::exists(trash / "files"));
  }
  EXPECT_FALSE(is_project_busy(p));
  // GoogleTest evaluates the streamed part only when the assertion fails, so the second
  // move_to_trash runs only then, to fetch an error text.
  ASSERT_TRUE(move_to_trash(p)) << error_text(move_to_trash(p));
  EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(fs::exists(trash / "files" / "Demo.palvoro" / "project.json"));
  const std::string info = read_text(trash / "info" / "Demo.palvoro.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
  // Slashes stay as they are in the Path value, so the plain path can be looked for.
  EXPECT_NE(info.find("Path=" + p.string() + "\n"), std::string::npos);
  EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos);

  // A second item of the same name gets a free one; a space is percent-encoded.
  make_project(v / "Demo.palvoro", v / "Demo");
  // The number goes before the extension, Demo.2.palvoro, so the item keeps its type. The
  // recording v/Demo is still there for the second project, since only the project was moved.
  ASSERT_TRUE(move_to_trash(v / "Demo.palvoro"));
  EXPECT_TRUE(fs::exists(trash / "files" / "Demo.2.palvoro"));
  fs::create_directories(v / "With space");
  ASSERT_TRUE(move_to_trash(v / "With space"));
  EXPECT_NE(read_text(trash / "info" / "With space.trashinfo").find("With%20space"), std::string::npos);

  // The desktop's own tool, where there is one, lays out the same folders.
  if (std::system("command -v gio >/dev/null 2>&1") == 0) {
    write_text(v / "control.txt", "x");
    const std::string cmd = "HOME='" + home.string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                            "' gio trash '" + (v / "control.txt").string() + "' 2>/dev/null";
    // The tool may be installed and still fail, for instance without a session; that ends the
    // comparison but not the test.
    if (std::system(cmd.c_str()) == 0) {
      EXPECT_TRUE(fs::exists(trash / "files" / "control.txt"));
      const std::string theirs = read_text(trash / "info" / "control.txt.trashinfo");
      EXPECT_NE(theirs.find("Path=" + (v / "control.txt").string()), std::string::npos);
    }
  }
}

// An item on another file system goes to that mount's own Trash folder.
TEST_F(HomeTrash, AnotherFileSystemUsesItsOwnTrash) {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm, ec) || ::access(shm.c_str(), W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm here";
  // The process id keeps two runs at the same time off each other's item in this shared folder.
  const fs::path item = shm / ("palvoro-trash-test-" + std::to_string(::getpid()));
  write_text(item, "x");
  const fs::path trash = platform::trash::trash_folder_for(item);
  // The mount's own Trash lies directly in its top folder. Any other parent means the item would
  // go to the home Trash, and there is nothing to test; the item is removed first because no
  // temporary folder holds it.
  if (trash.parent_path() != shm) {
    fs::remove(item);
    GTEST_SKIP() << "/dev/shm is on the home folder's file system here";
  }
  EXPECT_EQ(trash.filename(), ".Trash-" + std::to_string(::getuid()));
  ASSERT_TRUE(move_to_trash(item));
  const fs::path moved = trash / "files" / item.filename();
  EXPECT_TRUE(fs::exists(moved));
  const std::string info = read_text(trash / "info" / (item.filename().string() + ".trashinfo"));
  EXPECT_NE(info.find("Path=" + item.filename().string() + "\n"), std::string::npos) << info;  // relative to the mount
  // Cleared by hand, as these files lie outside the fixture's folder and would stay behind after
  // the test.
  fs::remove(moved);
  fs::remove(trash / "info" / (item.filename().string() + ".trashinfo"));
}

TEST(HomeBusy, MarksEndWithTheirGuardsAndMatchOtherFormsOfAPath) {
  TempDir d;
  fs::create_directories(d / "P.palvoro");
  fs::create_symlink(d / "P.palvoro", d / "link.palvoro");
  busy_projects::Mark outer = busy_projects::mark(d / "P.palvoro");
  // Marked under its real path and asked about through a link: both have to lead to the same
  // project.
  EXPECT_TRUE(is_project_busy(d / "link.palvoro"));
  EXPECT_FALSE(is_preset_being_applied(d / "P.palvoro"));
  {
    // A second mark on a project that is already marked. When this block ends it takes only itself
    // away, and outer still keeps the project busy.
    auto second = busy_projects::mark(d / "P.palvoro");
    auto preset = preset_runs::mark(d / "P.palvoro");
    // Open projects and preset runs are marked separately, yet their tokens must differ from each
    // other.
    EXPECT_NE(second.token(), preset.token());
    EXPECT_TRUE(is_preset_being_applied(d / "P.palvoro"));
  }
  EXPECT_FALSE(is_preset_being_applied(d / "P.palvoro"));
  EXPECT_TRUE(is_project_busy(d / "P.palvoro"));
  // Ends the last mark ahead of its scope, and with it the busy state.
  outer.release();
  EXPECT_FALSE(is_project_busy(d / "P.palvoro"));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A project that opens on a slide: its card's picture shows the slide's own
// text boxes, whether the editor drew it (the look picture kept in the
// project) or the projects screen did.
TEST_F(HomeProjects, ACardsPictureShowsASlidesTextBoxes) {
  const fs::path recording = dir / "v" / "Deck";
  auto written = write_scene_recording(recording, 320, 180, 30, 60);
  ASSERT_TRUE(written) << written.error().to_string();
  Project p = Project::create(recording, 2000, {});
  SlideItem slide;
  // The id ties the slide to the card below, whose SlideRef names 7.
  slide.id = 7;
  slide.title = "Welcome";
  SlideElement words;
  words.id = 1;
  words.kind = ElementText{"Box words here"};
  // Fractions of the slide: the box starts at 65 % of the height and ends at 85 %.
  words.rect = {0.1, 0.65, 0.8, 0.2};
  words.look.size = 8;
  slide.elements = {words};
  p.slides = {slide};
  Slice card;
  card.slide = SlideRef{7, 4000, false};
  // Put before the recording's own slice, so the project opens on the slide and the card's picture
  // has to show it.
  p.slices.insert(p.slices.begin(), card);
  const fs::path folder = dir / "v" / "Deck.palvoro";
  ASSERT_TRUE(Project::save(p, folder));
  // Dark pixels of the words' band, under the title, on the light card.
  const auto words_shown = [](const ThumbImage& img) {
    int dark = 0;
    // From 64 % to 80 % of the height, where the box's first lines fall: in a picture 360 high,
    // from row 230 to about row 288.
    for (int y = int(img.height * 0.64); y < int(img.height * 0.80); ++y)
      for (int x = int(img.width * 0.1); x < int(img.width * 0.9); ++x) {
        // Four bytes a pixel, row by row: at a width of 640 the pixel at x 64, y 230 starts at
        // (230 * 640 + 64) * 4 = 589056.
        const std::uint8_t* px = &img.rgba[(std::size_t(y) * img.width + x) * 4];
        dark += px[0] < 90 && px[1] < 90 && px[2] < 90;
      }
    // A count above 50 asks for real strokes, not a few stray dark pixels.
    return dark > 50;
  };
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");

  ASSERT_TRUE(preview_picture::write(folder));
  auto kept = load_thumbnail(folder, false);
  ASSERT_TRUE(kept) << "the look picture is fresh";
  EXPECT_TRUE(words_shown(*kept));
  if (gallery) fs::copy_file(folder / "QuickLook" / "Thumbnail.png", fs::path(gallery) / "card-look-picture.png",
                             fs::copy_options::overwrite_existing);

  // Without the kept picture the next call has nothing to load and must draw the slide itself.
  fs::remove_all(folder / "QuickLook");
  auto drawn = load_thumbnail(folder, true);
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(words_shown(*drawn));
}

}  // namespace
}  // namespace palvoro::test
