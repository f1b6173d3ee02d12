// Slide elements through the clipboard and dropped pictures, slide and
// project logos, and whole-look field edits.

#include <gtest/gtest.h>

#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Drives slide element, logo and look edits and checks the project or style they leave behind. The
// first tests call the helpers on plain values: clipboard text is read and written, pasted
// elements get new ids, songs and join feel are set. The fixture tests then open a project and
// make the same kind of edits through the shared state s, using files written under dir_. There an
// edit is judged by its result, by the undo step count and by the newest step's label, so counts
// are compared with a number taken just before the edit.
SlideElement element(std::uint64_t id, std::optional<std::uint64_t> group = std::nullopt) {
  SlideElement e;
  e.id = id;
  e.rect = {0.1, 0.1, 0.2, 0.2};
  e.group = group;
  return e;
}

// Ids run from 1 to count with no group, so the highest id equals the count until a test
// overwrites one.
SlideItem slide_with(std::uint64_t id, std::size_t count) {
  SlideItem slide;
  slide.id = id;
  for (std::size_t i = 0; i < count; ++i) slide.elements.push_back(element(i + 1));
  return slide;
}

TEST(SlideElementEdits, ClipboardText) {
  struct Case {
    const char* name;
    std::string text;
    // Three kinds of expectation share this field: empty means the text must read, "*" means it
    // must fail with something other than the marker message, and other text is the exact message.
    // The "*" cases carry the full marker, so their failure has to come from what follows it.
    std::string error;  // empty: read
  } cases[] = {
      {"other text", "hello", "Not slide elements"},
      {"marker cut short", "palvoro-element", "Not slide elements"},
      {"broken JSON", "palvoro-elements:[{", "*"},
      {"not an array", "palvoro-elements:{}", "*"},
      {"unknown kind", R"(palvoro-elements:[{"id":1,"kind":{"type":"hologram"}}])", "*"},
      {"empty array", "palvoro-elements:[]", ""},
  };
  for (const auto& c : cases) {
    auto read = elements_from_clipboard(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.name;
    } else if (c.error == "*") {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().to_string(), "Not slide elements") << c.name << ": the reader's own message";
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().to_string(), c.error) << c.name;
    }
  }
  // A round trip through the text form has to keep the group as well as the count, because grouped
  // elements are only regrouped on paste if the text still says which belong together.
  const std::vector<SlideElement> elements{element(1, 7), element(2)};
  auto text = elements_clipboard_text(elements);
  ASSERT_TRUE(text);
  auto back = elements_from_clipboard(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].group, 7u);
}

TEST(SlideElementEdits, FreshIdsAndGroups) {
  SlideItem slide = slide_with(1, 2);
  slide.elements[0].id = 41;
  slide.elements[1].group = 3;
  // New ids start above the highest on the slide, not at its element count: with 41 and 2 taken,
  // the four get 42 to 45. Groups work the same way above 3, so both members of group 7 become 4
  // and group 9 becomes 5.
  auto fresh = elements_for_slide(slide, {element(5, 7), element(6, 7), element(8, 9), element(9)});
  ASSERT_TRUE(fresh);
  std::vector<std::uint64_t> ids, groups;
  for (const auto& e : *fresh) {
    ids.push_back(e.id);
    // An element without a group is recorded as 0, which shows that pasting does not put it in
    // one.
    groups.push_back(e.group.value_or(0));
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{42, 43, 44, 45}));
  EXPECT_EQ(groups, (std::vector<std::uint64_t>{4, 4, 5, 0}));

  // The limit applies to the sum: 125 + 3 = 128 is accepted and 126 + 3 = 129 is refused. A paste
  // of 200 is refused even on an empty slide.
  EXPECT_TRUE(elements_for_slide(slide_with(1, 125), {element(1), element(2), element(3)}));
  EXPECT_EQ(test::error_text(elements_for_slide(slide_with(1, 126), {element(1), element(2), element(3)})),
            "Too many elements");
  EXPECT_EQ(test::error_text(elements_for_slide(slide_with(1, 0), std::vector<SlideElement>(200))),
            "Too many elements");
  SlideItem full_ids = slide_with(1, 1);
  // With the largest 64-bit id taken, adding one would wrap round to 0, so the paste has to fail
  // instead of handing out an id that starts over.
  full_ids.elements[0].id = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(test::error_text(elements_for_slide(full_ids, {element(1)})), "No element IDs available");

  // The drop point is the centre of the box: 0.5 - 0.2 / 2 = 0.4 across and 0.5 - 0.1 / 2 = 0.45
  // down. Each later index moves it 0.02 both ways, so index 2 lands at 0.44 and 0.49.
  for (std::size_t i = 0; i < 3; ++i) {
    auto rect = dropped_rect({0, 0, 0.2, 0.1}, 0.5, 0.5, i);
    EXPECT_NEAR(rect[0], 0.4 + 0.02 * i, 1e-12);
    EXPECT_NEAR(rect[1], 0.45 + 0.02 * i, 1e-12);
  }
}

TEST(StyleFieldEdits, Songs) {
  MusicSettings music;
  music.path = "main.mp3";
  music.queue = {QueuedSong{"b.mp3"}, QueuedSong{"c.mp3"}};
  // Position 0 is the main path and the queue starts at 1, so b is 1, c is 2 and position 3 is one
  // past the end, which appends.
  set_song(music, 3, QueuedSong{"d.mp3"});
  EXPECT_EQ(music.queue.size(), 3u);
  set_song(music, 0, QueuedSong{"e.mp3"});
  EXPECT_EQ(music.path, std::filesystem::path("e.mp3"));
  MusicSettings none;
  set_song(none, 0, QueuedSong{"only.mp3"});
  EXPECT_EQ(none.path, std::filesystem::path("only.mp3"));
  EXPECT_TRUE(none.queue.empty());

  MotionStyle off = MotionStyle::off();
  // A feel of Off cannot be carried over to the joins: they become Calm, and the slide transition
  // is pinned to a cut that keeps the style's own between_ms. Another feel, such as Lively, is
  // copied as it is.
  off.feel = Feel::Off;
  pin_join_feel(off);
  EXPECT_EQ(off.joins_feel, Feel::Calm);
  EXPECT_EQ(off.slides, (Transition{Move::Cut, off.between_ms}));
  MotionStyle lively;
  lively.feel = Feel::Lively;
  pin_join_feel(lively);
  EXPECT_EQ(lively.joins_feel, Feel::Lively);
}

class SlideStateTest : public EditFixture {};

TEST_F(SlideStateTest, PasteAndDrop) {
  Project p = test::project_with(10000);
  p.slides = {slide_with(1, 2), slide_with(2, 0)};
  open(p);
  // Id 99 is not on the slide and is passed over, so the copy succeeds with element 2 alone. Slide
  // 2 is empty, which is why the pasted element is numbered 1 again and becomes the selection.
  const std::uint64_t ids[] = {2, 99};
  auto copied = copy_slide_elements(s, 1, ids);
  ASSERT_TRUE(copied);
  EXPECT_FALSE(copy_slide_elements(s, 5, ids));

  ASSERT_TRUE(paste_slide_elements(s, 2, *copied));
  EXPECT_EQ(s.project.slides[1].elements.size(), 1u);
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{1});
  EXPECT_EQ(head_label(), "Paste slide elements");
  EXPECT_EQ(test::error_text(paste_slide_elements(s, 9, *copied)), "Slide does not exist");

  // A missing picture adds nothing.
  SlideElement missing = element(1);
  missing.kind = ElementPicture{"/nonexistent/gone.png"};
  const std::size_t before = steps();
  EXPECT_EQ(test::error_text(paste_slide_elements(s, 2, *elements_clipboard_text(std::vector{missing}))),
            "Picture is missing");
  EXPECT_EQ(steps(), before);

  // Dropped pictures fan out, each its own step, copied into the project.
  const auto picture = dir_.path() / "shot.svg";
  test::write_picture(picture);
  std::vector<std::uint64_t> dropped;
  // Both drops use the same file and centre, so the index alone separates them by 0.02. They sit
  // at elements 1 and 2, behind the element pasted earlier.
  for (std::size_t i = 0; i < 2; ++i) {
    auto id = drop_picture(s, PictureDrop{2, picture, std::pair{0.5, 0.5}, i});
    ASSERT_TRUE(id) << id.error().to_string();
    dropped.push_back(*id);
    s.seal();
  }
  EXPECT_EQ(steps(), before + 2);
  const auto& elements = s.project.slides[1].elements;
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_NEAR(elements[2].rect[0] - elements[1].rect[0], 0.02, 1e-9);
  EXPECT_EQ(std::get<ElementPicture>(elements[1].kind).path, std::filesystem::path("assets/slides/shot.svg"));
  EXPECT_TRUE(std::filesystem::exists(*s.folder / "assets/slides/shot.svg"));
  EXPECT_FALSE(drop_picture(s, PictureDrop{2, dir_.path() / "none.png", std::nullopt, 0}));
  EXPECT_EQ(steps(), before + 2) << "a failed drop leaves no step";
}

TEST_F(SlideStateTest, LogosAndLookFields) {
  Project p = test::project_with(10000);
  p.slides = {slide_with(1, 0)};
  open(p);
  // The slide's new logo borrows size and position from this project logo and takes only its
  // picture from the chosen file.
  Logo branding;
  branding.path = "brand.png";
  branding.size = 1.5;
  branding.position = LogoPosition::TopRight;
  s.style.slide_branding.logo = branding;
  const auto chosen = dir_.path() / "new.svg";
  test::write_picture(chosen);
  // Gives the slide a logo motion and a moved logo beforehand, so the checks below can show that
  // choosing a picture clears both.
  edits::commit_slide_change(s, 1, "setup", [](SlideItem& x) {
    x.logo_overrides.motion = LogoMotion::Fade;
    x.moved.offsets[SlidePart::Logo] = {0.1, 0.1};
  });
  ASSERT_TRUE(set_slide_logo_picture(s, 1, chosen));
  const SlideLogo& own = s.project.slides[0].logo;
  EXPECT_EQ(own.mode, SlideLogoMode::Custom);
  EXPECT_EQ(own.logo.size, 1.5);
  EXPECT_EQ(own.logo.position, LogoPosition::TopRight);
  // Copied into the project; the slide's own placement starts over.
  EXPECT_EQ(own.logo.path, std::filesystem::path("assets/slides/new.svg"));
  EXPECT_TRUE(std::filesystem::exists(*s.folder / "assets/slides/new.svg"));
  EXPECT_TRUE(s.project.slides[0].logo_overrides.is_empty());
  EXPECT_FALSE(s.project.slides[0].moved.offsets.contains(SlidePart::Logo));
  EXPECT_EQ(head_label(), "Slide logo");
  EXPECT_EQ(test::error_text(set_slide_logo_picture(s, 8, "x.png")), "The slide no longer exists");
  EXPECT_FALSE(set_slide_logo_picture(s, 1, dir_.path() / "missing.png"));
  EXPECT_EQ(s.project.slides[0].logo.logo.path, std::filesystem::path("assets/slides/new.svg"));

  // A project never saved keeps its logos in this user's private folder.
  const auto folder = s.folder;
  s.folder.reset();
  auto kept = keep_logo_file(s, chosen);
  // The folder goes back before the assertion, since a failed ASSERT leaves the test at once and
  // would skip the restore.
  s.folder = folder;
  ASSERT_TRUE(kept) << kept.error().to_string();
  EXPECT_EQ(kept->parent_path(), private_folder_path("logos") / "assets" / "slides");
  EXPECT_TRUE(std::filesystem::exists(*kept));
  EXPECT_EQ(std::filesystem::status(private_folder_path("logos")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // The name ends in .png but the content is text, so the logo is judged by what the file holds. A
  // true result here goes with no recorded step, unlike set_slide_logo_picture above, where true
  // means the logo was set.
  const auto bad = dir_.path() / "bad.png";
  test::write_text(bad, "not a picture");
  Logo logo;
  logo.path = bad;
  const std::size_t before = steps();
  EXPECT_TRUE(set_project_logo(s, logo));
  EXPECT_EQ(steps(), before);

  set_captions_shown(s, "Hide captions", false);
  set_captions_shown(s, "Show captions", true);
  EXPECT_EQ(steps(), before + 2) << "different labels never merge";
  set_background_image(s, "Background image", "wall.png");
  set_background_image(s, "Background image", "wall.png");
  EXPECT_EQ(steps(), before + 3) << "the same picture again records nothing";
  set_background_song(s, "Add a song", QueuedSong{"a.mp3"}, 0);
  EXPECT_EQ(s.style.audio.music.path, std::filesystem::path("a.mp3"));
}

}  // namespace
}  // namespace palvoro::edits
