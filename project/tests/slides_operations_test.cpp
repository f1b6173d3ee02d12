/*
 * Pins down the slide functions by calling them on small slides and timelines built in place and
 * comparing the results with written-out tables. A timeline is a vector of slices: recording
 * slices carry source times, while slide slices carry the id of a SlideItem kept in a separate
 * list, so the two meet through that id. The editing calls hand back a new timeline, which lets
 * one input serve a whole table of cases. Lengths are in milliseconds, and several tables feed in
 * out-of-range and NaN values to fix the limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "project/src/slides/fitting.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/placement.h"
#include "project/src/slides/slide.h"

namespace palvoro {
namespace {

// Stands for a length that could not be worked out. The tests expect a default in its place (3000
// for slides, 600 for transitions), not a NaN passed on into the timeline.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The highest bit of a 64-bit id. Shared elements are drawn with this added to their own id, so
// shared element 4 cannot collide with a slide's own element 4.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Sets the length directly after building the slice, so a test can start from values such as a 500
// ms hold whatever slide_slice does with its length argument. The default source time of 0 also
// matters: the insertion test relies on it differing from the source time it expects.
Slice slide_at(std::uint64_t id, double len, bool hold = false, double src = 0) {
  Slice s = slides::slide_slice(id, src, len);
  s.slide->len_ms = len;
  s.slide->hold = hold;
  return s;
}

TEST(SlideParts, NamesAndOffsets) {
  struct Case {
    const char* name;
    std::optional<SlidePart> part;
  } cases[] = {
      {"  Headline ", SlidePart::Title}, {"number", SlidePart::Title},   {"big number", std::nullopt},
      {"Pictures", SlidePart::Picture},  {"", std::nullopt},             {"Accent bar", SlidePart::Bar},
      {"accent-bar", SlidePart::Bar},    {"ACCENT_BAR", SlidePart::Bar}, {"Line under it", SlidePart::Body},
      {"list", SlidePart::Points},       {"LOGO", SlidePart::Logo},      {"Título", std::nullopt},
  };
  // Matching ignores case and outer spaces and treats space, dash and underscore alike. The whole
  // name has to match, so "number" finds the title but "big number" finds nothing.
  for (const auto& c : cases) EXPECT_EQ(slides::part_from_name(c.name), c.part) << c.name;

  SlideItem s;
  s.set_moved(SlidePart::Title, 0.1, -0.05);
  EXPECT_EQ(SlideItem::part_offset(s, SlidePart::Title), (std::array<double, 2>{0.1, -0.05}));
  // A part that was not moved reads as a zero offset, so callers need no separate check for it.
  EXPECT_EQ(SlideItem::part_offset(s, SlidePart::Logo), (std::array<double, 2>{0, 0}));
}

TEST(SlidePages, NewPagePageNumberAndLabel) {
  SlideItem page = SlideItem::new_page(4, "/deck/Quarterly review page 12.png");
  EXPECT_EQ(page.template_, SlideTemplate::Page);
  EXPECT_EQ(page.fit, PictureFit::Fit);
  EXPECT_EQ(page.words_in, WordsIn::Together);
  EXPECT_TRUE(page.build);
  EXPECT_EQ(page.logo.mode, SlideLogoMode::Inherit);

  // The number comes from the file name without its extension: what follows the last "page " must
  // be a number right up to the end. "12b" and "12 (1)" therefore fail, "+7" reads as 7, and a
  // 20-digit number is too big for 64 bits, so it gives no number instead of a wrapped one.
  // Without a number the label falls back to the file name, trailing space included.
  struct Case {
    const char* picture;
    std::optional<std::uint64_t> number;
    const char* label;
  } cases[] = {
      {"Quarterly review page 12.png", 12, "Page 12"},
      {"Quarterly page review page 3.png", 3, "Page 3"},
      {"Quarterly review page 12b.png", std::nullopt, "Quarterly review page 12b"},
      {"Quarterly review page .png", std::nullopt, "Quarterly review page "},
      {"Deck page +7.jpg", 7, "Page 7"},
      {"Deck page 12 (1).png", std::nullopt, "Deck page 12 (1)"},
      {"Deck page 99999999999999999999.png", std::nullopt, "Deck page 99999999999999999999"},
  };
  for (const auto& c : cases) {
    SlideItem s = SlideItem::new_page(1, c.picture);
    EXPECT_EQ(SlideItem::page_number(s), c.number) << c.picture;
    EXPECT_EQ(SlideItem::label(s), c.label) << c.picture;
  }
  SlideItem other = SlideItem::new_page(1, "Quarterly review page 12.png");
  // The same file name gives no number once the template is not Page, so an ordinary picture slide
  // is not mistaken for an imported page.
  other.template_ = SlideTemplate::Image;
  EXPECT_EQ(SlideItem::page_number(other), std::nullopt);
}

TEST(SlideLabels, TextFirstThenPageThenTemplate) {
  SlideItem points = SlideItem::new_default(SlideStartKind::Points, 1);
  EXPECT_EQ(SlideItem::label(points), "Points");
  // The first entry is blank and is passed over; the second is trimmed before it becomes the
  // label.
  points.points = {"   ", "  Second point  "};
  EXPECT_EQ(SlideItem::label(points), "Second point");
  SlideItem title;
  // Labels hold up to 48 characters of text. At 60 the text is cut to 48 and the ellipsis is added
  // on top, while exactly 48 stays as it is.
  title.title = std::string(60, 'x');
  EXPECT_EQ(SlideItem::label(title), std::string(48, 'x') + "…");
  title.title = std::string(48, 'y');
  EXPECT_EQ(SlideItem::label(title), std::string(48, 'y'));
  SlideItem text_image;
  text_image.template_ = SlideTemplate::TextImage;
  EXPECT_EQ(SlideItem::label(text_image), "Text and image");
  // With no text to show, a step slide is labelled "Step" ahead of its template name.
  text_image.step = SlideStep{"a"};
  EXPECT_EQ(SlideItem::label(text_image), "Step");
  SlideItem page = SlideItem::new_page(2, "Deck page 3.png");
  // Body text wins even over a page number that could be read from the file name.
  page.body = "Words win";
  EXPECT_EQ(SlideItem::label(page), "Words win");
}

TEST(SlideDefaults, StartingKindsAndDuplicates) {
  struct Case {
    SlideStartKind kind;
    SlideTemplate template_;
    SlideAlign align;
    WordsIn words;
    std::size_t points;
  } cases[] = {
      {SlideStartKind::Title, SlideTemplate::Title, SlideAlign::Left, WordsIn::Together, 0},
      {SlideStartKind::BigNumber, SlideTemplate::BigNumber, SlideAlign::Centre, WordsIn::ByWord, 0},
      {SlideStartKind::Points, SlideTemplate::Points, SlideAlign::Left, WordsIn::ByLine, 3},
      {SlideStartKind::EndCard, SlideTemplate::EndCard, SlideAlign::Centre, WordsIn::Together, 0},
  };
  for (const auto& c : cases) {
    SlideItem s = SlideItem::new_default(c.kind, 9);
    EXPECT_EQ(s.id, 9u);
    EXPECT_EQ(s.template_, c.template_);
    EXPECT_EQ(s.align, c.align);
    EXPECT_EQ(s.words_in, c.words);
    EXPECT_EQ(s.points.size(), c.points);
  }
  SlideItem s = SlideItem::new_default(SlideStartKind::Points, 3);
  s.step = SlideStep{"seq"};
  s.elements.push_back(SlideElement{});
  SlideItem copy = SlideItem::duplicate(s, 8);
  EXPECT_EQ(copy.id, 8u);
  // Putting the old id back must make the two equal, which proves that the step and the elements
  // were copied and that the id is the one difference.
  copy.id = 3;
  EXPECT_EQ(copy, s);
}

TEST(SlideLogos, EffectiveLogoAndSharedElements) {
  SlideBrandingView branding;
  branding.logo = Logo{"brand.png", LogoPosition::TopLeft, 1.0, LogoMotion::Fade, false};
  SlideItem page = SlideItem::new_page(1, "p.png");
  EXPECT_EQ(SlideItem::effective_logo(page, branding), std::nullopt);  // inherit skips pages
  branding.include_pages = true;
  EXPECT_TRUE(SlideItem::effective_logo(page, branding));
  branding.include_pages = false;
  // Project mode asks for the project logo outright, so it appears on a page even while
  // include_pages is false.
  page.logo.mode = SlideLogoMode::Project;
  EXPECT_TRUE(SlideItem::effective_logo(page, branding));

  SlideItem off;
  off.logo.mode = SlideLogoMode::Off;
  // An override left behind on the slide must not bring back a logo that is switched off.
  off.logo_overrides.size = 1.5;
  EXPECT_EQ(SlideItem::effective_logo(off, branding), std::nullopt);

  SlideItem inherit;
  // The size of 5 is limited to 2.0 on the way out. The motion has no override, so it still comes
  // from the branding.
  inherit.logo_overrides.size = 5;
  inherit.logo_overrides.position = LogoPosition::BottomRight;
  auto logo = SlideItem::effective_logo(inherit, branding);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->size, 2.0);
  EXPECT_EQ(logo->position, LogoPosition::BottomRight);
  EXPECT_EQ(logo->motion, LogoMotion::Fade);

  // Shared elements 3 and 4, the slide hides 3.
  SlideElement a, b;
  a.id = 3;
  b.id = 4;
  b.kind = ElementPicture{"shared.png"};
  branding.on_every_slide = {a, b};
  SlideItem slide;
  // Hiding works by the shared element's own id, before the high bit is added.
  slide.hidden_shared_elements = {3};
  SlideElement own_logo;
  own_logo.id = 1;
  own_logo.kind = ElementLogo{};
  slide.elements = {own_logo};
  slide.after_image = "after.png";
  slide.image = "before.png";
  SlideItem drawn = SlideItem::with_shared_elements(slide, branding, std::filesystem::path("/proj"));
  // One own element plus shared element 4. The slide's own elements come first, and the shared one
  // is locked because it belongs to the branding, not to this slide.
  ASSERT_EQ(drawn.elements.size(), 2u);
  EXPECT_EQ(drawn.elements[1].id, kTop + 4);
  EXPECT_TRUE(drawn.elements[1].locked);
  EXPECT_EQ(std::get<ElementPicture>(drawn.elements[1].kind).path, "/proj/shared.png");
  EXPECT_EQ(std::get<ElementLogo>(drawn.elements[0].kind).drawn->path, "/proj/brand.png");
  // The result carries its logo as a Custom one with a full path and no overrides, so drawing it
  // needs no further look at the branding.
  EXPECT_EQ(drawn.logo.mode, SlideLogoMode::Custom);
  EXPECT_EQ(drawn.logo.logo.path, "/proj/brand.png");
  EXPECT_TRUE(drawn.logo_overrides.is_empty());
  // The two pictures are treated differently: after_image comes back joined to the project folder,
  // image comes back as it was.
  EXPECT_EQ(drawn.after_image, std::filesystem::path("/proj/after.png"));
  EXPECT_EQ(drawn.image, std::filesystem::path("before.png"));
  // Normalising drops the drawing-only elements again.
  EXPECT_EQ(SlideItem::normalized(drawn).elements.size(), 1u);
}

TEST(SlideSteps, NumbersPerSequenceInTimelineOrder) {
  auto step = [](std::uint64_t id, const char* seq) {
    SlideItem s;
    s.id = id;
    s.template_ = SlideTemplate::TextImage;
    s.step = SlideStep{seq};
    return s;
  };
  std::vector<SlideItem> list = {step(1, "A"), step(2, "B"), step(3, "A"), step(4, "A")};
  list[3].template_ = SlideTemplate::Title;  // a step only counts on text-and-image slides
  std::vector<Slice> slices = {slide_at(1, 2000), slide_at(2, 2000), slide_at(9, 1000, true), slide_at(3, 2000),
                               slide_at(1, 2000), slide_at(4, 2000)};
  // Slide 3 is second in sequence A, and B counts separately. Slide 1 appears twice on the
  // timeline but keeps number 1 and uses up no further number. Slide 4 is missing from the map
  // because of its Title template.
  std::map<std::uint64_t, std::uint32_t> want = {{1, 1}, {2, 1}, {3, 2}};
  EXPECT_EQ(slides::step_numbers(list, slices), want);

  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.insert(slides::new_step_id());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.begin()->rfind("step-", 0), 0u);
}

TEST(SlideLengths, ReadingTimeTable) {
  auto slide = [](SlideTemplate t, std::string title, std::string body = {}, std::vector<std::string> points = {}) {
    SlideItem s;
    s.template_ = t;
    s.title = std::move(title);
    s.body = std::move(body);
    s.points = std::move(points);
    return s;
  };
  struct Case {
    const char* what;
    SlideItem slide;
    std::uint64_t words;
    double ms;
  } cases[] = {
      {"empty title", slide(SlideTemplate::Title, ""), 0, 2500},
      {"three CJK characters weigh 1.2", slide(SlideTemplate::Title, "你好吗"), 2, 2500},
      {"CJK with Latin", slide(SlideTemplate::Title, "東京 tower 한국어 abc"), 4, 2780},
      {"15 letters", slide(SlideTemplate::Title, std::string(15, 'a')), 1, 2500},
      {"16 letters", slide(SlideTemplate::Title, std::string(16, 'a')), 2, 2500},
      {"40 letters", slide(SlideTemplate::Title, std::string(40, 'a')), 4, 2780},
      {"built points", slide(SlideTemplate::Points, "Intro", "ignored body", {"a", "b", "c"}), 4, 4130},
      {"blank point", slide(SlideTemplate::Points, "Intro", "", {"a", "   "}), 2, 2590},
      {"page", slide(SlideTemplate::Page, "many words here"), 0, 5000},
  };
  for (const auto& c : cases) {
    // CJK characters weigh 0.4 of a word each, and this count is rounded up: three of them make
    // 1.2, reported as 2. A run of up to 15 letters is one word; longer runs cost more, so 40
    // letters count as 4.
    EXPECT_EQ(SlideItem::reading_words(c.slide), c.words) << c.what;
    EXPECT_EQ(SlideItem::reading_ms(c.slide), c.ms) << c.what;
  }
  // The free function returns the weight before rounding, hence a floating-point comparison.
  EXPECT_DOUBLE_EQ(slides::reading_words("你好吗"), 1.2);

  SlideItem unbuilt = slide(SlideTemplate::Points, "Intro", "", {"a", "b", "c"});
  // Without the build the points appear together, so the 3 × 450 ms drop out and 4130 becomes
  // 2780.
  unbuilt.build = false;
  EXPECT_EQ(SlideItem::reading_ms(unbuilt), 2780);
  SlideItem image = slide(SlideTemplate::Image, "title not read", "one");
  image.image = "x.png";
  EXPECT_EQ(SlideItem::reading_ms(image), 3100);
}

TEST(SlideLengths, RulesAndChosenLengths) {
  std::vector<Slice> slices = {Slice::source(0, 1000), slide_at(5, 3000), slide_at(5, 1000, true), slide_at(6, 3000)};
  struct Case {
    double ms;
    double slide;
    double hold;
  } cases[] = {{100, 1000, 250}, {90000, 90000, 60000}, {kNaN, 3000, 3000}, {4e6, 3600000, 60000}};
  // Ordinary slices are kept within 1000 to 3600000 ms and holds within 250 to 60000, so one
  // request can give two lengths: 100 becomes 1000 on the slide and 250 on its hold. Other slides
  // and the recording stay untouched.
  for (const auto& c : cases) {
    auto out = slides::with_slide_length(slices, 5, c.ms);
    EXPECT_EQ(out[1].slide->len_ms, c.slide) << c.ms;
    EXPECT_EQ(out[2].slide->len_ms, c.hold) << c.ms;
    EXPECT_EQ(out[3].slide->len_ms, 3000) << c.ms;
    EXPECT_EQ(out[0], slices[0]);
  }
  SlideItem s;  // natural length 2500
  // Half a millisecond off the natural length does not count as a choice, so rounding in a caller
  // does not pin the slide.
  EXPECT_FALSE(SlideItem::with_chosen_length(s, 2500.5).fixed_length);
  EXPECT_TRUE(SlideItem::with_chosen_length(s, 10000).fixed_length);
  s.fixed_length = true;
  EXPECT_TRUE(SlideItem::with_chosen_length(s, 2500).fixed_length);  // never cleared here
}

TEST(SlideLengths, LengthenSlides) {
  std::vector<Slice> slices = {Slice::source(0, 1000), slide_at(5, 5000), slide_at(5, 800, true)};
  struct Case {
    double extra;
    double slide;
    double hold;
  } cases[] = {{2000, 7000, 7000}, {-4500, 1000, 500}, {kNaN, 3000, 3000}};
  // The extra is added to the length of the slide's ordinary slice, and the sum is then given to
  // its hold as well. With 2000 the hold goes from 800 to 5000 + 2000 = 7000, not to 2800. With
  // -4500 the sum is 500, which the slide raises to its minimum of 1000 and the hold accepts.
  for (const auto& c : cases) {
    slides::SlideExtra extra{5, c.extra};
    auto out = slides::lengthen_slides(slices, std::span(&extra, 1));
    EXPECT_EQ(out[1].slide->len_ms, c.slide) << c.extra;
    EXPECT_EQ(out[2].slide->len_ms, c.hold) << c.extra;
  }
  // Pairs apply in turn; an unknown slide changes nothing.
  std::vector<slides::SlideExtra> extras = {{5, 1000}, {5, 1000}, {77, 1000}};
  EXPECT_EQ(slides::lengthen_slides(slices, extras)[1].slide->len_ms, 7000);
}

TEST(SlidePlacement, InsertingAtOutputTimes) {
  struct Case {
    const char* what;
    std::vector<Slice> slices;
    double t;
    std::size_t index;
    double source;
    std::size_t count;
  } cases[] = {
      {"empty timeline", {}, 500, 0, 0, 1},
      {"100 ms before a slice start", {Slice::source(0, 4000), Slice::source(5000, 9000)}, 3900, 1, 4000, 3},
      {"100 ms before the end", {Slice::source(0, 4000)}, 3900, 1, 4000, 2},
      {"equal distances: earlier start", {Slice::source(0, 200), Slice::source(500, 700)}, 100, 0, 0, 3},
      {"middle of a long slice splits it", {Slice::source(1000, 9000)}, 3000, 1, 4000, 3},
      {"after slides: nearest earlier source", {Slice::source(0, 2000), slide_at(1, 2000), slide_at(2, 2000),
                                                Slice::source(6000, 9000)}, 4000, 2, 2000, 5},
  };
  // A time close to a cut moves to that cut; elsewhere the slice is split. On a tie the earlier
  // cut wins: 100 lies midway between 0 and 200 and goes to 0. In the last row the slides before
  // the cut hold source time 0, yet 2000 is expected, so the time is taken from the end of the
  // recording slice before them.
  for (const auto& c : cases) {
    auto r = slides::insert_slide_at(c.slices, 42, c.t, 3000);
    ASSERT_EQ(r.slices.size(), c.count) << c.what;
    EXPECT_EQ(r.index, c.index) << c.what;
    ASSERT_TRUE(r.slices[r.index].is_slide()) << c.what;
    EXPECT_EQ(r.slices[r.index].slide->id, 42u) << c.what;
    EXPECT_EQ(r.slices[r.index].source_start_ms, c.source) << c.what;
    // Start and end are equal because a slide uses up none of the recording.
    EXPECT_EQ(r.slices[r.index].source_end_ms, c.source) << c.what;
  }
  // The split keeps both halves' source times.
  std::vector<Slice> one = {Slice::source(1000, 9000)};
  // The slice starts at source time 1000, so output time 3000 falls at source time 4000.
  auto split = slides::insert_slide_at(one, 1, 3000, 3000);
  EXPECT_EQ(split.slices[0].source_end_ms, 4000);
  EXPECT_EQ(split.slices[2].source_start_ms, 4000);
  EXPECT_EQ(split.slices[2].source_end_ms, 9000);
}

TEST(SlidePlacement, DecksSpansIdsAndTransitions) {
  std::vector<Slice> slices = {Slice::source(0, 20000)};
  std::vector<std::uint64_t> ids = {7, 8, 9};
  auto deck = slides::insert_slides_at(slices, ids, 10000, kNaN);
  // The recording is split in two around the three slides. All three share the source time of the
  // cut and keep the order of the ids.
  ASSERT_EQ(deck.slices.size(), 5u);
  EXPECT_EQ(deck.index, 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(deck.slices[1 + i].slide->id, ids[i]);
    EXPECT_EQ(deck.slices[1 + i].source_start_ms, 10000);
    EXPECT_EQ(deck.slices[1 + i].slide->len_ms, 3000);
  }
  EXPECT_EQ(slides::insert_slides_at(slices, {}, 0, 3000).slices, slices);

  // An index past the end means the end, and the length of 500 is raised to the slide minimum.
  auto inserted = slides::insert_slide_slice(slices, 99, 3, 500);
  EXPECT_EQ(inserted.size(), 2u);
  EXPECT_EQ(inserted[1].slide->len_ms, 1000);
  EXPECT_EQ(inserted[1].source_start_ms, 20000);

  std::vector<Slice> mixed = {Slice::source(0, 1000), slide_at(4, 2000), slide_at(9, 500, true), slide_at(1, 1500)};
  // The hold has no span of its own but still takes up time: slide 4 ends at 3000, the hold lasts
  // 500, so slide 1 starts at 3500.
  std::vector<slides::SlideSpan> spans = {{4, 1000, 3000}, {1, 3500, 5000}};
  EXPECT_EQ(slides::slide_spans(mixed), spans);

  std::vector<SlideItem> list(2);
  list[0].id = 1;
  list[1].id = 4;
  // Ids in use are gathered from the list and the timeline together. The list stops at 4, but
  // slice 9 has no list entry and still counts, so the next id is 10.
  EXPECT_EQ(slides::next_slide_id(list, mixed), 10u);
  EXPECT_EQ(slides::next_slide_id({}, {}), 1u);

  EXPECT_EQ(slides::clamp_transition_ms(50), 200);
  EXPECT_EQ(slides::clamp_transition_ms(5000), 2000);
  EXPECT_EQ(slides::clamp_transition_ms(kNaN), 600);
}

TEST(SlidePictures, ReferencesInTheirFixedOrder) {
  SlideItem s;
  s.image = "a.png";
  s.after_image = "b.png";
  SlideElement empty_pic, pic, text;
  empty_pic.id = 1;
  empty_pic.kind = ElementPicture{};
  pic.id = 2;
  pic.kind = ElementPicture{"c.png"};
  text.id = 3;
  s.elements = {empty_pic, text, pic};
  s.logo = SlideLogo::custom(Logo{"logo.png"});
  // The picture element with an empty path is left out, so there are four references for six
  // candidates' worth of slide content.
  std::vector<std::filesystem::path> want = {"a.png", "b.png", "c.png", "logo.png"};
  EXPECT_EQ(SlideItem::pictures(s), want);

  std::vector<std::filesystem::path> renamed = {"1", "2", "3", "4"};
  // New paths are handed out in the order that pictures() lists them, so both functions must walk
  // the slide alike. The empty element has to be skipped here too, or "3" would land on it and
  // each later path would shift by one.
  auto r = slides::replace_picture_refs(s, renamed);
  EXPECT_EQ(SlideItem::pictures(r), renamed);
  EXPECT_EQ(std::get<ElementPicture>(r.elements[0].kind).path, "");
  auto joined = slides::join_picture_refs(r, "/pkg");
  EXPECT_EQ(SlideItem::pictures(joined)[3], "/pkg/4");
}

}  // namespace
}  // namespace palvoro
