// Pictures, logos and songs coming back from the desktop's chooser: each
// chosen file becomes one undo step under its label, and an unreadable file,
// a slide that changed meanwhile or a closed project changes nothing.
#include <fstream>

#include "compositor/src/export/stills.h"
#include "editor/src/session/chosen_media.h"
#include "editor/src/frame/effects.h"
#include "editor/src/frame/file_choice.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// Gives each test an open project with two slides, id 7 using the Image template and id 8 the
// BeforeAfter one, plus one file that decodes as a picture and one that doesn't.
class ChosenMedia : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    editor.wake = wakes.waker();
    Project p = Project::create("/nonexistent/recording", 10000, {});
    SlideItem image = SlideItem::new_default(SlideStartKind::Title, 7);
    image.template_ = SlideTemplate::Image;
    SlideItem pair = SlideItem::new_default(SlideStartKind::Title, 8);
    pair.template_ = SlideTemplate::BeforeAfter;
    p.slides = {image, pair};
    // Kept apart from the open project so that a test can open the same unchanged state again for
    // each of its cases.
    base = p;
    open_project_with(p);
    picture = dir / "shot.png";
    // Sixteen pixels of four bytes each, encoded as a real PNG because accepting a picture depends
    // on being able to read it.
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 180);
    auto png = exporting::encode_png(rgba, 4, 4);
    ASSERT_TRUE(png);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    // The name ends in .png but the content is text, so a check of the extension alone would
    // wrongly accept it.
    not_a_picture = dir / "notes.png";
    std::ofstream(not_a_picture) << "plain words";
  }

  // Polls the pending choice frame by frame until the chooser answered.
  void answer() {
    wakes.steps_while([&] { return editor.file_choice.has_value(); }, [&] { frame::poll_file_choice(editor, host); },
                      400);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on with its
    // next line.
    ASSERT_FALSE(editor.file_choice) << "the chooser never answered";
  }

  std::vector<std::string> toasts() const {
    std::vector<std::string> titles;
    for (const auto& e : editor.effects) titles.push_back(e.title);
    return titles;
  }
  std::size_t steps() const { return editor.project->journal.entries.size(); }
  // The reference points into the open project's slide list, so use it before the list is replaced
  // or the project closed. An id that isn't there throws, which fails the test.
  const SlideItem& slide(std::uint64_t id) const {
    for (const auto& s : editor.project->project.slides)
      if (s.id == id) return s;
    throw std::runtime_error("no slide");
  }

  Project base;
  fs::path picture;
  fs::path not_a_picture;
  WakeCounter wakes;
};

TEST_F(ChosenMedia, APanelsRequestOpensTheChooserOnceAndTheAnswerIsOneStep) {
  struct Case {
    const char* name;
    EditorEffect ask;
    fs::path chosen;
    const char* chooser_title;
    const char* label;  // none: refused with the toast
    const char* toast;
  };
  // Each case expects either a label or a toast. Slide 7 isn't a pair, so its side 1 is refused
  // like a stale answer; item 5 lies past the two slides. The song file is never created, yet
  // choosing it still makes a step.
  const Case cases[] = {
      {"camera background", EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture), picture,
       "Choose an image", "Camera background", nullptr},
      {"camera background, not a picture", EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture),
       not_a_picture, "Choose an image", nullptr, "That image can’t be read"},
      {"slide picture", EditorEffect::choose_media(FileChoicePurpose::SlidePicture, 7, 0), picture,
       "Choose an image", "Slide picture", nullptr},
      {"after side of a non-pair", EditorEffect::choose_media(FileChoicePurpose::SlidePicture, 7, 1), picture,
       "Choose an image", nullptr, "The slide or picture changed. Choose the picture again."},
      {"slide logo", EditorEffect::choose_media(FileChoicePurpose::Logo, 8), picture, "Choose a logo", "Slide logo",
       nullptr},
      {"unreadable logo", EditorEffect::choose_media(FileChoicePurpose::Logo), not_a_picture, "Choose a logo", nullptr,
       "The logo couldn’t be added"},
      {"item logo past the slides", EditorEffect::choose_media(FileChoicePurpose::ItemLogo, std::nullopt, 0, 5),
       picture, "Choose a logo", nullptr, "The logo couldn’t be added"},
      {"a first song", EditorEffect::choose_media(FileChoicePurpose::Song, std::nullopt, 0, 0), dir / "song.mp3",
       "Choose music", "Add a song", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A freshly opened project has an empty journal, so the counts below belong to this case
    // alone.
    open_project_with(base);
    ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{c.chosen}));
    editor.push_effect(c.ask);
    editor.push_effect(c.ask);  // a second request while one is open is dropped
    // Both requests are applied in this one call, so the second meets a choice already pending.
    frame::apply_effects(editor, host);
    ASSERT_TRUE(editor.file_choice);
    answer();
    // A single title shows that the second request never reached the chooser.
    ASSERT_EQ(chooser.asked(), std::vector<std::string>{c.chooser_title});
    if (c.label) {
      // Asserted before the label is read, since head_label is dereferenced and needs an entry to
      // exist.
      ASSERT_EQ(steps(), 1u);
      EXPECT_EQ(*editor.project->journal.head_label(), c.label);
      EXPECT_TRUE(editor.effects.empty()) << ::testing::PrintToString(toasts());
    } else {
      EXPECT_EQ(steps(), 0u);
      EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
    }
    // Effects left over from a refused case would otherwise be counted among the next case's
    // toasts.
    editor.effects.clear();
  }
}

TEST_F(ChosenMedia, PicturesLandInTheirSlotAndStaleAnswersAreRefused) {
  ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{picture}));
  // Side 1 of the pair is after_image and side 0 is image; the checks below make sure that only
  // the asked side is filled.
  ASSERT_TRUE(session::ask_slide_picture(editor, 8, 1));
  EXPECT_FALSE(session::ask_logo(editor, std::nullopt)) << "one chooser at a time";
  answer();
  ASSERT_TRUE(slide(8).after_image);
  EXPECT_FALSE(slide(8).image);
  EXPECT_EQ(fs::path(*slide(8).after_image).filename(), picture.filename());
  // One undo empties the slot again, so the answer was a single step.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FALSE(slide(8).after_image);

  // The slide changed while the chooser was open: nothing is set.
  ASSERT_TRUE(session::ask_slide_picture(editor, 7, 0));
  auto slides = editor.project->project.slides;
  // Only the title differs: the id, the template and the empty picture slot are as they were when
  // the chooser opened. The answer is refused all the same, so matching the id isn't enough.
  slides[0].title = "Renamed";
  editor.project->project.slides = slides;
  answer();
  EXPECT_FALSE(slide(7).image);
  EXPECT_EQ(toasts(), std::vector<std::string>{"The slide or picture changed. Choose the picture again."});
}

TEST_F(ChosenMedia, TheProjectLogoKeepsItsLookAndSongsReplaceOrAdd) {
  ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{picture}));
  Logo before;
  before.path = dir / "old.png";
  before.size = 1.5;
  before.position = LogoPosition::TopLeft;
  before.motion = LogoMotion::Fade;
  // Set directly and not through the journal, so the one step counted below is the logo's own.
  editor.project->style.slide_branding.logo = before;
  session::take_logo(editor, std::nullopt, picture);
  const auto& logo = editor.project->style.slide_branding.logo;
  ASSERT_TRUE(logo);
  // The stored path is relative to the project folder, which is why the next check joins the two.
  EXPECT_EQ(logo->path, fs::path("assets/slides") / picture.filename()) << "copied into the project";
  EXPECT_TRUE(fs::exists(*editor.project->folder / "assets/slides" / picture.filename()));
  EXPECT_EQ(logo->size, 1.5);
  EXPECT_EQ(logo->position, LogoPosition::TopLeft);
  EXPECT_EQ(logo->motion, LogoMotion::Fade);
  EXPECT_EQ(steps(), 1u);

  auto& music = editor.project->style.audio.music;
  // With a main song in place, index 0 replaces it. In the table above the same index on a project
  // without music added a first song instead.
  music.path = dir / "main.mp3";
  session::take_song(editor, 0, dir / "other.mp3");
  EXPECT_EQ(*editor.project->journal.head_label(), "Background music");
  EXPECT_EQ(editor.project->style.audio.music.path, dir / "other.mp3");
  // Index 9 matches no song, so the file is appended to the queue and the main song stays.
  session::take_song(editor, 9, dir / "third.mp3");
  EXPECT_EQ(*editor.project->journal.head_label(), "Add a song");
  ASSERT_EQ(editor.project->style.audio.music.queue.size(), 1u);
  EXPECT_EQ(editor.project->style.audio.music.queue[0].path, dir / "third.mp3");
}

TEST_F(ChosenMedia, AnAnswerAfterTheProjectClosedChangesNothing) {
  ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{picture}));
  ASSERT_TRUE(session::ask_camera_background(editor));
  // The choice is still pending here. Polling must clear it without touching the project, which is
  // now null.
  editor.project.reset();
  answer();
  EXPECT_TRUE(editor.effects.empty());
  EXPECT_FALSE(session::ask_song(editor, 0)) << "no chooser without a project";
}

}  // namespace
}  // namespace palvoro::test
