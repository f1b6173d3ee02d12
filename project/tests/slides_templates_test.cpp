/*
 * Exercises the saved-template library on a real folder in the temporary directory. Saving turns a
 * slide into a package folder holding a manifest and copies of its pictures; loading checks that
 * package again from scratch, and instantiating turns its relative picture paths back into full
 * ones. The tests therefore look at both the returned values and the files on disk, and damage
 * packages by hand to see each one refused. Listing, renaming and removing work on the same
 * folder, so the order of calls within a test matters.
 */
#include "project/src/slides/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"

namespace palvoro::slide_templates {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder tree, with picture sources beside the library and not inside it.
// The library folder itself is not created, so the first save has to make it.
class SlideTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep test processes running side by side out of each
    // other's files.
    root_ = fs::temp_directory_path() / ("pv-templates-" + std::to_string(::getpid()) + "-" + info->name());
    // A crashed run skips TearDown, and a process id can come round again, so leftovers are
    // cleared first.
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    lib_ = root_ / "library";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns a path under the temporary directory, which is absolute as saving requires.
  fs::path source(const std::string& name, const std::string& bytes = "picture") {
    const fs::path p = root_ / "src" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  TemplateSummary saved(const std::string& name, SlideItem slide = {}, SaveOptions options = {}) {
    auto r = save(lib_, name, std::move(slide), false, 0, std::nullopt, options);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. After a
    // failure the caller gets an empty summary and the test goes on.
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r ? *r : TemplateSummary{};
  }

  // A copy of a saved package under a new id, its manifest changed by `edit`.
  std::string crafted(const std::string& id, const fs::path& from, const std::function<void(nlohmann::json&)>& edit) {
    const fs::path to = package_path(lib_, id);
    fs::copy(from, to, fs::copy_options::recursive);
    auto manifest = nlohmann::json::parse(read(to / "template.json"));
    // The id is set before the edit runs, so an edit may replace it, as the "other-id" case does.
    // The dump sorts its keys, so loading must not depend on their order.
    manifest["id"] = id;
    edit(manifest);
    write(to / "template.json", manifest.dump(2));
    return id;
  }

  fs::path root_;
  fs::path lib_;
};

std::string message(const Result<LoadedTemplate>& r) { return r ? std::string("loaded") : r.error().to_string(); }

TEST_F(SlideTemplatesTest, SaveLoadAndInstantiateRoundTrip) {
  // The two names test the stored extension: "JPEG" is lower-cased, and a file without an
  // extension is stored as png.
  const fs::path hero = source("Hero.JPEG", "jpeg bytes");
  const fs::path logo = source("logo", "logo bytes");
  SlideItem slide;
  slide.id = 12;
  slide.template_ = SlideTemplate::TextImage;
  slide.title = "Ship it";
  slide.image = hero;
  slide.step = SlideStep{"run-1"};
  slide.camera = CameraLayout::Bubble;
  slide.logo = SlideLogo::custom(Logo{logo, LogoPosition::TopLeft, 1.5});
  SlideElement pic;
  pic.id = 3;
  pic.kind = ElementPicture{hero};
  pic.rect = {0.1, 0.1, 0.3, 0.3};
  slide.elements = {pic};

  // Three values are adjusted on the way in: the spaces and the tab in the name collapse to single
  // spaces, the fixed time of 500 rises to 1000, and the transition of 5000 drops to 2000.
  auto r = save(lib_, "  Launch   step\tcard ", slide, true, 500, TransitionChoice{Move::Fade, 5000},
                SaveOptions{true, true, true});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->name, "Launch step card");
  EXPECT_TRUE(r->numbered_step);
  EXPECT_EQ(r->fixed_ms, 1000.0);
  EXPECT_EQ(r->revision.size(), 16u);
  std::vector<std::string> fields = {"logo", "logo_overrides", "theme", "seconds", "fixed_length", "words_in",
                                     "title", "body", "image", "fit", "step"};
  EXPECT_EQ(r->editable_fields, fields);
  EXPECT_EQ(r->id.rfind("slide-", 0), 0u);
  EXPECT_TRUE(is_valid_id(r->id));

  // Copies are numbered in the order image, elements, logo. Each reference gets its own copy, so
  // the file used twice fills numbers 0 and 1.
  const fs::path package = package_path(lib_, r->id);
  EXPECT_EQ(read(package / "assets/picture-0.jpeg"), "jpeg bytes");
  EXPECT_EQ(read(package / "assets/picture-1.jpeg"), "jpeg bytes");  // the same file copied twice
  EXPECT_EQ(read(package / "assets/picture-2.png"), "logo bytes");
  const std::string manifest = read(package / "template.json");
  EXPECT_EQ(manifest.back(), '}');
  EXPECT_EQ(manifest.find("{\n  \"version\": 1,\n  \"id\": "), 0u);
  EXPECT_NE(manifest.find("\"transition\": {\n    \"move\": \"fade\",\n    \"ms\": 2000"), std::string::npos);

  auto loaded = load(lib_, r->id);
  ASSERT_TRUE(loaded) << message(loaded);
  const SlideItem& stored = loaded->definition.item;
  // What belongs to the source slide is replaced: id 12 becomes 1, the camera layout goes, and the
  // step sequence "run-1" becomes a fixed placeholder.
  EXPECT_EQ(stored.id, 1u);
  EXPECT_FALSE(stored.camera);
  EXPECT_EQ(stored.step->sequence, "template");
  EXPECT_TRUE(stored.fixed_length);
  // Stored paths are relative to the package, which is what lets the check on loading keep them
  // inside it.
  EXPECT_EQ(stored.image, fs::path("assets/picture-0.jpeg"));
  // Saving and loading must give the same summary, so a caller can go on using what save returned.
  EXPECT_EQ(summary(*loaded), *r);

  // Paths become absolute here, pointing at the package's own copies; the original files are no
  // longer used.
  SlideItem made = instantiate(*loaded);
  EXPECT_EQ(made.image, package / "assets/picture-0.jpeg");
  EXPECT_EQ(std::get<ElementPicture>(made.elements[0].kind).path, package / "assets/picture-1.jpeg");
  EXPECT_EQ(made.logo.logo.path, package / "assets/picture-2.png");
  EXPECT_EQ(made.title, "Ship it");

  auto listed = list(lib_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->templates.size(), 1u);
  EXPECT_TRUE(listed->problems.empty());
  // No staging folder stays behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(lib_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SlideTemplatesTest, PreparingDropsWhatIsNotKept) {
  SlideItem slide;
  slide.title = "T";
  slide.points = {"p"};
  slide.image = "/x.png";
  slide.deck = DeckPage{1, "d", 2};
  slide.legacy_logo_reading = true;
  slide.logo = SlideLogo::custom(Logo{"/l.png"});
  slide.logo_overrides.size = 1.2;
  slide.set_moved(SlidePart::Logo, 0.2, 0.2);
  slide.set_moved(SlidePart::Title, 0.1, 0);
  SlideElement note, pic;
  note.id = 1;
  note.kind = ElementNote{"say this"};
  pic.id = 2;
  pic.kind = ElementPicture{"/p.png"};
  slide.elements = {note, pic};
  // With no option set, texts and pictures are emptied but the elements stay, so the template
  // keeps its layout.
  auto bare = prepare_item(slide, SaveOptions{});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->title.empty() && bare->points.empty());
  EXPECT_EQ(std::get<ElementNote>(bare->elements[0].kind).text, "");
  EXPECT_EQ(std::get<ElementPicture>(bare->elements[1].kind).path, "");
  EXPECT_FALSE(bare->image || bare->deck || bare->legacy_logo_reading);
  EXPECT_EQ(bare->logo.mode, SlideLogoMode::Inherit);
  EXPECT_TRUE(bare->logo_overrides.is_empty());
  // The logo's offset goes together with the logo settings, while the title's offset is layout and
  // stays.
  EXPECT_EQ(bare->moved.offsets.count(SlidePart::Logo), 0u);
  EXPECT_EQ(bare->moved.offsets.count(SlidePart::Title), 1u);

  // Keeping a custom logo is refused when the slide has none, so the request is not quietly
  // ignored.
  slide.logo.mode = SlideLogoMode::Project;
  EXPECT_EQ(prepare_item(slide, SaveOptions{false, false, true}).error().to_string(),
            "Keep custom logo requires a Custom logo on this slide");
  SlideItem page = SlideItem::new_page(3, "/p.png");
  EXPECT_EQ(prepare_item(page, SaveOptions{}).error().to_string(),
            "Imported pages cannot be templates; duplicate the page instead");
}

TEST_F(SlideTemplatesTest, SaveRefusesBadSourcesAndLeavesNothing) {
  auto with_image = [](fs::path p) {
    SlideItem s;
    s.template_ = SlideTemplate::Image;
    s.image = std::move(p);
    return s;
  };
  fs::create_directories(root_ / "src/folder.png");
  // The link points at a valid picture and is still refused, so the link itself is examined and
  // not its target.
  fs::create_symlink(source("real.png"), root_ / "src/link.png");
  struct Case {
    const char* what;
    SlideItem slide;
    const char* error;
  } cases[] = {
      {"relative", with_image("pic.png"), "Template source assets must have absolute paths"},
      {"missing", with_image(root_ / "src/none.png"), "Missing asset "},
      {"folder", with_image(root_ / "src/folder.png"), "Template assets must be files no larger than 64 MB"},
      {"link", with_image(root_ / "src/link.png"), "Template assets must be files no larger than 64 MB"},
      {"long extension", with_image(source("a.abcdefghijk")), "Unsupported asset filename"},
      {"underscore", with_image(source("a.we_bp")), "Unsupported asset filename"},
  };
  for (const auto& c : cases) {
    // Pictures have to be kept for these rows; otherwise the image is dropped before its path
    // matters.
    auto r = save(lib_, "Pic", c.slide, false, 0, std::nullopt, SaveOptions{false, true, false});
    ASSERT_FALSE(r) << c.what;
    // Compares the start of the message, because some messages continue with a path.
    EXPECT_EQ(r.error().to_string().rfind(c.error, 0), 0u) << c.what << ": " << r.error().to_string();
  }
  // A NaN duration is refused with an error here, not replaced by a default as slide lengths are.
  EXPECT_EQ(save(lib_, "x", {}, true, std::nan(""), std::nullopt, {}).error().to_string(),
            "Template duration must be finite");
  EXPECT_EQ(save(lib_, "x", {}, false, 0, TransitionChoice{Move::Cut, INFINITY}, {}).error().to_string(),
            "Template transition duration must be finite");
  EXPECT_TRUE(fs::is_empty(lib_));  // every staging folder was removed
}

TEST_F(SlideTemplatesTest, NamesAreUnique) {
  saved("intro");
  // Names are compared without regard to case, and the suffix takes the next free number.
  EXPECT_EQ(saved("Intro").name, "Intro (2)");
  EXPECT_EQ(saved("INTRO").name, "INTRO (3)");
  const std::string long_name = std::string(75, 'n') + " abcd";
  saved(long_name);
  // The name is exactly 80 characters, so " (2)" needs room. Cutting to 76 leaves the 75 letters
  // and a space, the space is trimmed, and the result is 79 characters long.
  EXPECT_EQ(unique_name(lib_, long_name, std::nullopt).value(), std::string(75, 'n') + " (2)");

  auto first = list(lib_)->templates;
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].name, "intro");  // sorted by lower-cased name
  // A package does not clash with its own name, so a change of case gets no suffix.
  auto renamed = rename(lib_, first[0].id, "INTRO");
  ASSERT_TRUE(renamed) << renamed.error().to_string();
  EXPECT_EQ(renamed->name, "INTRO");  // only its case changed
  EXPECT_EQ(renamed->id, first[0].id);
  // The revision changes although the id does not, so a holder of the old summary can tell that it
  // is out of date.
  EXPECT_NE(renamed->revision, first[0].revision);
  auto clash = rename(lib_, first[0].id, "Intro (2)");
  EXPECT_EQ(clash->name, "Intro (2) (2)");  // the suffix goes on the wanted name
}

TEST_F(SlideTemplatesTest, DamagedPackagesAreRefusedOneByOne) {
  SlideItem slide;
  slide.template_ = SlideTemplate::Image;
  slide.image = source("a.png", "png");
  const auto good = saved("Good", slide, SaveOptions{false, true, false});
  const fs::path from = package_path(lib_, good.id);
  const fs::path outside = source("secret.png", "outside");

  struct Case {
    std::string id;
    std::string error;
  };
  // Each crafted() call writes its package while this list is being built, so all of them sit in
  // the library together before the first load.
  std::vector<Case> cases = {
      {crafted("climb", from, [](auto& m) { m["item"]["image"] = "assets/../../x.png"; }),
       "Template asset paths must stay inside the package"},
      {crafted("rooted", from, [&](auto& m) { m["item"]["image"] = outside.string(); }),
       "Template asset paths must stay inside the package"},
      {crafted("dotted", from, [](auto& m) { m["item"]["image"] = "./assets/picture-0.png"; }),
       "Template asset paths must stay inside the package"},
      {crafted("missing", from, [](auto& m) { m["item"]["image"] = "assets/none.png"; }),
       "Missing template asset assets/none.png: No such file or directory"},
      {crafted("other-id", from, [](auto& m) { m["id"] = "someone-else"; }), "Invalid template identity or name"},
      {crafted("spaced", from, [](auto& m) { m["name"] = "Two  spaces"; }), "Invalid template identity or name"},
      {crafted("v2", from, [](auto& m) { m["version"] = 2; }), "Unsupported saved-template version 2"},
      {crafted("page", from, [](auto& m) { m["item"]["template"] = "page"; }),
       "Imported pages and recorded media cannot be saved as editable templates"},
      {crafted("loose", from, [](auto& m) { m["fixed_ms"] = 5000; }), "Invalid template duration policy"},
      {crafted("short", from,
               [](auto& m) {
                 // Together with the "loose" case this shows both halves of the rule: a fixed time
                 // needs fixedLength set on the item, and it may not lie below the 1000 ms that
                 // saving would have raised it to.
                 m["fixed_ms"] = 500;
                 m["item"]["fixedLength"] = true;
               }),
       "Invalid template duration policy"},
      {crafted("extra", from, [](auto& m) { m["colour"] = 1; }),
       "Couldn’t read template; it may require a newer Palvoro: unknown field `colour`"},
  };
  // A link inside assets that leaves the package, and one that stays inside.
  crafted("escape", from, [](auto&) {});
  // The copied picture has to go first, since a link cannot be created over an existing file.
  fs::remove(package_path(lib_, "escape") / "assets/picture-0.png");
  fs::create_symlink(outside, package_path(lib_, "escape") / "assets/picture-0.png");
  cases.push_back({"escape", "Template asset escapes its package"});
  crafted("inner-link", from, [](auto& m) { m["item"]["image"] = "assets/alias.png"; });
  // The target is relative to the assets folder, so this link stays inside the package and gets
  // past the escape check. It is then refused for not being a plain file.
  fs::create_symlink("picture-0.png", package_path(lib_, "inner-link") / "assets/alias.png");
  cases.push_back({"inner-link", "Template assets must be files no larger than 64 MB"});
  // The whole package a link; the manifest broken or too large.
  fs::create_directory_symlink(from, package_path(lib_, "linked"));
  cases.push_back({"linked", "A saved-template package must be a folder, not a link"});
  crafted("broken", from, [](auto&) {});
  write(package_path(lib_, "broken") / "template.json", "{\"version\": 1,");
  cases.push_back({"broken", "Couldn’t read template; it may require a newer Palvoro: "});
  crafted("huge", from, [](auto&) {});
  // One byte over the limit of 0x20000. Blanks would also fail to parse, so the different message
  // shows that the size is checked before parsing.
  write(package_path(lib_, "huge") / "template.json", std::string(0x20001, ' '));
  cases.push_back({"huge", "Invalid template manifest"});

  for (const auto& c : cases) {
    auto r = load(lib_, c.id);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().to_string().rfind(c.error, 0), 0u) << c.id << ": " << r.error().to_string();
  }
  // A manifest padded to exactly the limit still loads.
  crafted("padded", from, [](auto&) {});
  std::string text = read(package_path(lib_, "padded") / "template.json");
  // The blanks go in front of the closing brace, which keeps the JSON valid while bringing the
  // file to exactly 0x20000 bytes.
  text.insert(text.size() - 1, std::string(0x20000 - text.size(), ' '));
  write(package_path(lib_, "padded") / "template.json", text);
  EXPECT_EQ(message(load(lib_, "padded")), "loaded");

  // Listing shows the good packages and one problem line per damaged one.
  auto listed = list(lib_);
  ASSERT_TRUE(listed);
  // These are the original and the padded copy. Both are named "Good", so listing does not drop
  // packages that share a name.
  ASSERT_EQ(listed->templates.size(), 2u);
  EXPECT_EQ(listed->problems.size(), cases.size());
  // Each problem line starts with the package's id, which tells the user which folder is damaged.
  for (const auto& p : listed->problems) {
    bool named = std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return p.rfind(c.id + ": ", 0) == 0; });
    EXPECT_TRUE(named) << p;
  }
  // Damaged packages reserve no name.
  EXPECT_EQ(unique_name(lib_, "Good", std::nullopt).value(), "Good (2)");
}

TEST_F(SlideTemplatesTest, IdsListingAndRemoval) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {{std::string(96, 'a'), true}, {std::string(97, 'a'), false}, {"a_b", false},
               {"", false},                  {"../x", false},              {"Slide-1-ab", true}};
  // Ids may hold letters, digits and dashes, up to 96 characters. Refusing dots and slashes keeps
  // an id such as "../x" from naming a folder outside the library.
  for (const auto& c : cases) EXPECT_EQ(is_valid_id(c.id), c.valid) << c.id;
  EXPECT_EQ(load(lib_, "a_b").error().to_string(),
            "Invalid saved-template ID; use an ID from list_library slide_templates");
  EXPECT_EQ(load(lib_, "nothing").error().to_string().rfind("Saved template no longer exists; refresh Saved: ", 0), 0u);

  // A library that does not exist yet lists as empty instead of failing.
  auto empty = list(root_ / "no-such-library");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->templates.empty() && empty->problems.empty());

  const auto t = saved("Gone soon");
  // A staging folder and a stray file lie next to the package and must not be listed as templates.
  fs::create_directories(lib_ / ".hidden.tmp-1-1");
  write(lib_ / "notes.txt", "not a template");
  EXPECT_EQ(list(lib_)->templates.size(), 1u);
  ASSERT_TRUE(remove(lib_, t.id));
  // Removing moves the package aside under the same folder name, so its contents are still on
  // disk.
  EXPECT_TRUE(fs::is_directory(lib_ / ".removed" / package_path(lib_, t.id).filename()));
  EXPECT_TRUE(list(lib_)->templates.empty());
  auto again = remove(lib_, t.id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), std::errc::no_such_file_or_directory);
  // Puts a folder back under the id that was just removed. The place in ".removed" is taken, so
  // the second removal is refused and does not overwrite the first.
  fs::create_directories(package_path(lib_, t.id));
  EXPECT_EQ(remove(lib_, t.id).error().to_string(), "Template has already been removed");
}

// Packages move into place, and into ".removed", through the file layer: a
// file system busy for a moment is waited out, and a move that fails leaves
// neither the package nor its staging folder.
TEST_F(SlideTemplatesTest, PackagesMoveThroughTheFileLayer) {
  // Replaces the pause between tries, so the test runs without real waiting.
  fsutil::testing::ScopedSleep no_wait([](std::chrono::milliseconds) {});
  // These are declared before the seam that captures them by reference, so they outlive it.
  std::vector<fs::path> busy_once;
  std::vector<fs::path> moved;
  bool refuse_packages = false;
  fsutil::testing::ScopedRename seam([&](const fs::path& from, const fs::path& to) {
    // Looks at the target's extension, so just moves onto a package path are disturbed and other
    // renames go straight to the system. Each package path reports busy the first time and
    // succeeds on the next try.
    if (to.extension() == "." + std::string(kPackageExtension)) {
      if (refuse_packages) return EACCES;
      if (std::find(busy_once.begin(), busy_once.end(), to) == busy_once.end()) {
        busy_once.push_back(to);
        return EBUSY;
      }
      moved.push_back(to);
    }
    return fsutil::testing::system_rename(from, to);
  });

  const auto t = saved("Busy disk");
  const fs::path package = package_path(lib_, t.id);
  ASSERT_TRUE(fs::is_directory(package));
  ASSERT_TRUE(remove(lib_, t.id));
  const fs::path removed = lib_ / ".removed" / package.filename();
  EXPECT_TRUE(fs::is_directory(removed));
  // One save and one removal, each recorded once after its retry, in that order.
  EXPECT_EQ(moved, (std::vector<fs::path>{package, removed}));

  refuse_packages = true;
  auto refused = save(lib_, "Refused", SlideItem{}, false, 0, std::nullopt, SaveOptions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), std::errc::permission_denied) << refused.error().to_string();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(lib_)) left.push_back(e.path().filename().string());
  // What remains comes from the earlier removal; the refused save has cleaned up its staging
  // folder.
  EXPECT_EQ(left, std::vector<std::string>{".removed"});
}

TEST_F(SlideTemplatesTest, TouchingAPictureChangesTheRevision) {
  SlideItem slide;
  slide.template_ = SlideTemplate::Image;
  slide.image = source("a.png", "png");
  const auto t = saved("Rev", slide, SaveOptions{false, true, false});
  const fs::path picture = package_path(lib_, t.id) / "assets/picture-0.png";
  // The bytes stay the same and just the file time moves by five seconds, so the revision must
  // take in the times of the pictures and not the manifest alone.
  fs::last_write_time(picture, fs::last_write_time(picture) + std::chrono::seconds(5));
  auto after = load(lib_, t.id);
  ASSERT_TRUE(after);
  EXPECT_NE(after->revision, t.revision);
  EXPECT_EQ(read(picture), "png");
}

}  // namespace
}  // namespace palvoro::slide_templates
