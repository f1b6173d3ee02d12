// Slides onto the timeline as new clips: copy and paste as text, duplicating,
// the next step of a numbered Split slide, where the playhead lands.

#include <gtest/gtest.h>

#include <string>

#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_template_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/slides/placement.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Puts slides on the timeline by paste, duplicate, next step, add and saved template, and checks
// the slide list and the clips together. A slide's content lives in project.slides while its clips
// in project.slices refer to it by id, so an edit has to change both in one undo step. Tests open
// a small project, change it through the shared state s, and then read clips by index, which
// depends on where the earlier edits inserted. Lengths and times are in milliseconds.
class SlideClipTest : public EditFixture {
 protected:
  // The recording's 4 s clip, then slide 1 for 3 s.
  void open_one() {
    Project p = test::project_with_slide(4000, 1, 3000);
    p.slides[0].title = "Hello";
    open(p);
  }
  // Counts clips rather than slides, since one slide can be shown by several clips and undo has to
  // remove the clip as well as the slide.
  std::size_t slide_clips() const {
    std::size_t n = 0;
    for (const auto& slice : s.project.slices) n += slice.is_slide();
    return n;
  }
  // The slide text a person might have copied from elsewhere.
  static std::string slide_text(const std::string& slide_json, const std::string& rest = R"(,"lenMs":2500)") {
    // The slide's JSON is inserted as given and rest follows it inside the outer object, so rest
    // must begin with a comma. Passing rest replaces the default length of 2500.
    return std::string(kSlideMarker) + R"({"v":2,"slide":)" + slide_json + rest + "}";
  }
};

TEST_F(SlideClipTest, CopyThenPasteIsOneStepWithTheClipsLengthAndJoin) {
  open_one();
  // The join belongs to the clip, not to the slide, so it has to travel in the copied text next to
  // the slide's JSON.
  s.project.slices[1].transition = Transition{Move::Fade, 400};
  auto text = copy_slide(s, 1);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("palvoro-slide:{\"v\":2,\"slide\":{"));
  EXPECT_FALSE(copy_slide(s, 0)) << "the recording's clip";
  EXPECT_FALSE(copy_slide(s, 5));

  const std::size_t before = steps();
  // Spaces and a line break round the text do not stop it from being read. 7000 is the end of the
  // video (4000 + 3000), so the new clip becomes the third.
  ASSERT_TRUE(paste_slide(s, "  " + *text + "\n", 7000));
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Paste slide");
  ASSERT_EQ(s.project.slides.size(), 2u);
  const SlideItem& pasted = s.project.slides[1];
  EXPECT_EQ(pasted.title, "Hello");
  // The text still carries id 1, which is taken, so the pasted slide needs a new id and its clip
  // has to refer to that one.
  EXPECT_NE(pasted.id, 1u);
  ASSERT_EQ(s.project.slices.size(), 3u);
  EXPECT_EQ(s.project.slices[2].slide->id, pasted.id);
  EXPECT_EQ(s.project.slices[2].slide->len_ms, 3000);
  EXPECT_EQ(s.project.slices[2].transition, (Transition{Move::Fade, 400}));
  EXPECT_EQ(selected_slide(s), pasted.id);
  EXPECT_GT(s.playhead_ms, 7000);

  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slides.size(), 1u) << "one undo takes the slide and its clip";
  EXPECT_EQ(slide_clips(), 1u);
}

TEST_F(SlideClipTest, TextsThatAreNotASlidePasteNothing) {
  open_one();
  // Each text fails at a different point: no marker, nothing behind it, JSON cut off, the wrong
  // JSON type, no slide, the wrong marker, or text after the object. The last is millions of
  // nested opening braces, which must come back as a failure and not exhaust the reader.
  const std::vector<std::string> refused = {
      "",
      "palvoro-slide:",
      "palvoro-slide:{\"v\":2,\"slide\":{\"id\":3,\"title\":\"Half",  // half typed
      "palvoro-slide:[1,2]",
      "palvoro-slide:{\"v\":2,\"lenMs\":3000}",                      // no slide
      "palvoro-slide:{\"slide\":\"title\"}",
      "palvoro-elements:[]",
      "palvoro-slide:{\"slide\":{}} trailing",
      std::string(kSlideMarker) + std::string(10 * 1024 * 1024, '{'),  // 10 MB
  };
  for (const auto& text : refused) {
    EXPECT_FALSE(paste_slide(s, text, 1000)) << text.substr(0, 60);
  }
  // Refusals leave neither a step nor a slide, so there is nothing for the user to undo.
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(s.project.slides.size(), 1u);
}

TEST_F(SlideClipTest, LengthAndJoinComeFromTheTextWhenTheyRead) {
  open_one();
  // A bad length or join is dropped without refusing the slide. Pasting at 0 puts the clip in
  // front, so it is read from index 0.
  ASSERT_TRUE(paste_slide(s, slide_text(R"({"id":9,"title":"A"})", R"(,"lenMs":"long","transition":{"move":"x"})"), 0));
  const SlideItem& slide = s.project.slides.back();
  EXPECT_FALSE(slide.fixed_length) << "a length that is not a number gives the reading time";
  EXPECT_EQ(s.project.slices[0].slide->len_ms, SlideItem::reading_ms(slide));
  EXPECT_FALSE(s.project.slices[0].transition);
  ASSERT_TRUE(paste_slide(s, slide_text(R"({"id":9,"title":"B"})", R"(,"lenMs":9000)"), 0));
  // A numeric length counts as chosen, so the slide is marked fixed; the one before it fell back
  // to its reading time and stayed unfixed.
  EXPECT_TRUE(s.project.slides.back().fixed_length);
}

// A pasted text names its files; only pictures come into the project.
TEST_F(SlideClipTest, PasteBringsInOnlyPictures) {
  open_one();
  const auto outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside);
  const auto secret = outside / "secret.txt";
  test::write_text(secret, "ssh-rsa AAAA private words");
  const auto shot = outside / "shot.svg";
  test::write_picture(shot);
  // Names four files in one slide: text as the main image, a real picture as the after image, then
  // elements pointing at the text file and at a file that does not exist.
  const std::string slide_json = std::string(R"({"id":4,"template":"beforeAfter","title":"Then and now","image":")") +
                                 secret.string() + R"(","afterImage":")" + shot.string() +
                                 R"(","elements":[{"id":1,"kind":{"type":"picture","path":")" + secret.string() +
                                 R"("},"rect":[0.1,0.1,0.2,0.2]},{"id":2,"kind":{"type":"picture","path":")" +
                                 (outside / "gone.png").string() + R"("},"rect":[0.4,0.1,0.2,0.2]}]})";
  ASSERT_TRUE(paste_slide(s, slide_text(slide_json), 7000));
  const SlideItem& pasted = s.project.slides.back();
  EXPECT_FALSE(pasted.image) << "a text file is not a picture";
  ASSERT_TRUE(pasted.after_image);
  EXPECT_EQ(*pasted.after_image, std::filesystem::path("assets/slides/shot.svg"));
  ASSERT_EQ(pasted.elements.size(), 2u);
  // The two bad elements end differently. A file that exists but is no picture loses its path,
  // while a missing one keeps it; in both cases the element itself stays.
  EXPECT_TRUE(std::get<ElementPicture>(pasted.elements[0].kind).path.empty());
  EXPECT_EQ(std::get<ElementPicture>(pasted.elements[1].kind).path, outside / "gone.png")
      << "a missing picture keeps its path";
  // Walks the whole project folder, because a cleared path alone would not show that the file was
  // never copied.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*s.folder)) {
    EXPECT_NE(entry.path().filename(), "secret.txt") << "copied into the project: " << entry.path();
  }
}

TEST_F(SlideClipTest, StepsPastedStartTheirOwnSequenceDuplicatedOnesContinue) {
  Project p = test::project_with_slide(4000, 1, 3000);
  p.slides[0].template_ = SlideTemplate::TextImage;
  p.slides[0].step = SlideStep{"run-1"};
  open(p);
  ASSERT_TRUE(duplicate_slide(s, 1));
  EXPECT_EQ(head_label(), "Duplicate slide");
  ASSERT_EQ(s.project.slices.size(), 3u);
  // A duplicate stays in sequence run-1 and counts on from it, while the paste below gets a
  // sequence of its own.
  EXPECT_EQ(s.project.slides.back().step->sequence, "run-1");
  EXPECT_EQ(s.project.slices[2].slide->len_ms, 3000);
  auto text = copy_slide(s, 1);
  ASSERT_TRUE(text);
  ASSERT_TRUE(paste_slide(s, *text, 0));
  EXPECT_NE(s.project.slides.back().step->sequence, "run-1");

  // Pasting at 0 moved the clips along, so the recording's index is searched for again. The loop
  // relies on the project still having a recording clip.
  std::size_t recording = 0;
  while (!s.project.slices[recording].is_source()) ++recording;
  EXPECT_FALSE(duplicate_slide(s, recording)) << "the recording's clip";
  EXPECT_FALSE(duplicate_slide(s, 99));
}

TEST_F(SlideClipTest, NextStepGoesAfterTheLastClipOfTheStep) {
  Project p = test::project_with_slide(4000, 1, 3000);
  // This reference into p.slides is used only before the push_back below, which may move the
  // slides and leave it dangling.
  SlideItem& step = p.slides[0];
  step.template_ = SlideTemplate::TextImage;
  step.step = SlideStep{"run-1"};
  step.title = "First";
  step.fixed_length = true;
  Slice again;
  again.slide = SlideRef{1, 2000, false};
  p.slices.insert(p.slices.begin(), again);  // slide 1, recording, slide 1
  SlideItem title;
  title.id = 2;
  p.slides.push_back(title);
  Slice title_clip;
  title_clip.slide = SlideRef{2, 3000, false};
  p.slices.push_back(title_clip);
  open(p);

  auto made = add_next_step(s, 1);
  ASSERT_TRUE(made) << made.error().to_string();
  ASSERT_EQ(s.project.slices.size(), 5u);
  // The clips are slide 1 (2 s), the recording, slide 1 (3 s) and the title. The new step goes
  // behind the last clip of slide 1, at index 3, ahead of the title, and its length is 2000 + 3000
  // = 5000.
  EXPECT_EQ(s.project.slices[3].slide->id, *made);
  EXPECT_EQ(s.project.slices[3].slide->len_ms, 5000) << "a fixed step takes the length of all its clips";
  const SlideItem& next = *find_slide(s, *made);
  EXPECT_TRUE(next.title.empty());
  EXPECT_EQ(next.step->sequence, "run-1");
  EXPECT_EQ(s.focus_slide_text, *made);
  EXPECT_EQ(head_label(), "Add next step");

  // Slide 2 exists but has no step and 77 does not exist, so the two get different messages.
  EXPECT_EQ(test::error_text(add_next_step(s, 2)), "Choose a numbered Split slide first");
  EXPECT_EQ(test::error_text(add_next_step(s, 77)), "The step no longer exists");
}

TEST_F(SlideClipTest, ThePlayheadLandsPastTheJoinAtMostHalfway) {
  open_one();
  const timeline::Layout layout(s.project.slices);
  // Resets the playhead before each call and returns its distance from the start of the slide's
  // clip, so the results do not depend on one another.
  const auto join = [&] {
    s.playhead_ms = 0;
    playhead_into_part(s, 1);
    return s.playhead_ms - layout.start_of(1);
  };
  s.project.slices[1].transition = Transition{Move::Fade, 600};
  // One millisecond past the join: 600 + 1 = 601. A join of 1800 would give 1801, beyond the
  // middle of the 3000 ms clip, so it stops at 1500.
  EXPECT_DOUBLE_EQ(join(), 601);
  s.project.slices[1].transition = Transition{Move::Fade, 1800};
  EXPECT_DOUBLE_EQ(join(), 1500) << "half the 3 s slide";
  // The first part waits for the opening.
  s.style.motion.joins_feel = Feel::Calm;
  s.style.motion.opening = Entrance::Rise;
  s.style.motion.opening_ms = 900;
  playhead_into_part(s, 0);
  EXPECT_DOUBLE_EQ(s.playhead_ms, 901);
}

TEST_F(SlideClipTest, AddSlideLabelsByTemplate) {
  EXPECT_EQ(add_slide_label(SlideTemplate::BeforeAfter), "Add before / after slide");
  EXPECT_EQ(add_slide_label(SlideTemplate::BigNumber), "Add big number slide");
  open_one();
  SlideItem slide = SlideItem::new_default(SlideStartKind::Points, 5);
  // Placement works on the clips alone and returns the new list with the index of the new clip.
  // Both go to add_slide with the slide itself, so slide and clip arrive in one step.
  auto placed = slides::insert_slide_at(s.project.slices, 5, 4000, 3000);
  add_slide(s, slide, placed.slices, placed.index);
  EXPECT_EQ(head_label(), "Add points slide");
  EXPECT_EQ(steps(), 1u);
}

// A saved Before / After template whose pictures sit in its package.
TEST_F(SlideClipTest, SavedTemplatesComeInWithTheirPictures) {
  open_one();
  slide_templates::LoadedTemplate loaded;
  loaded.folder = dir_.path() / "library" / "compare";
  std::filesystem::create_directories(loaded.folder);
  test::write_picture(loaded.folder / "before.svg");
  test::write_picture(loaded.folder / "after.svg");
  SlideItem& item = loaded.definition.item;
  item.template_ = SlideTemplate::BeforeAfter;
  item.title = "Before and after";
  // The pictures are named relative to the template's folder, so they have to be found there
  // before they can be copied into the project.
  item.image = "before.svg";
  item.after_image = "after.svg";
  item.step = SlideStep{"saved"};
  loaded.definition.transition = Transition{Move::Fade, 500};

  const double end = timeline::total_ms(s.project.slices);
  // The end itself is a valid position, one millisecond more is not. NaN needs its own case
  // because every ordered comparison with it is false, so a plain test for too small or too large
  // would let it through.
  EXPECT_EQ(test::error_text(insert_saved_template(s, loaded, end + 1)), "Choose a position inside the video");
  EXPECT_EQ(test::error_text(insert_saved_template(s, loaded, std::nan(""))), "Choose a position inside the video");
  auto id = insert_saved_template(s, loaded, end);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(head_label(), "Add before / after slide");
  const SlideItem& made = *find_slide(s, *id);
  EXPECT_EQ(made.image, std::filesystem::path("assets/slides/before.svg"));
  EXPECT_EQ(made.after_image, std::filesystem::path("assets/slides/after.svg"));
  EXPECT_TRUE(std::filesystem::exists(*s.folder / "assets/slides/after.svg"));
  // Each use of the template starts a new sequence; keeping "saved" would join the steps of
  // separate uses into one run.
  EXPECT_NE(made.step->sequence, "saved");
  EXPECT_EQ(s.project.slices.back().slide->id, *id);
  EXPECT_EQ(s.project.slices.back().slide->len_ms, SlideItem::reading_ms(made));
  EXPECT_EQ(s.project.slices.back().transition, (Transition{Move::Fade, 500}));

  // With its After picture gone nothing comes in, even though the first is fine.
  std::filesystem::remove(loaded.folder / "after.svg");
  const std::size_t before = steps();
  // Both pictures have to be readable before anything is added, so one missing file leaves no
  // half-made slide and no step.
  EXPECT_EQ(test::error_text(insert_saved_template(s, loaded, 0)),
            "Saved picture is missing or unreadable; save the template again");
  EXPECT_EQ(steps(), before);
}

}  // namespace
}  // namespace palvoro::edits
