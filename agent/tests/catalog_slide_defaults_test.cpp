// The agents' starting slides against the slide model's own new slides: the
// agent server does not link the document model, so its table is checked
// here against `SlideItem::new_default`.

#include <gtest/gtest.h>

#include "agent/src/catalog/slide_defaults.h"
#include "base/testing/testing.h"
#include "project/src/slides/slide.h"

namespace palvoro {
namespace {

// Turns the agent catalog's enums into the document model's so that gtest can compare the two
// sides' new slides field by field. The test walks a table of kind pairs, builds one slide from
// each side and passes the agent's template, words-in and alignment through these translators,
// while build and points are compared as they are. A template or words-in value outside the listed
// cases falls back to Blank or Together.
SlideTemplate model_template(slides::StartingTemplate t) {
  switch (t) {
    case slides::StartingTemplate::Title: return SlideTemplate::Title;
    case slides::StartingTemplate::Points: return SlideTemplate::Points;
    case slides::StartingTemplate::BigNumber: return SlideTemplate::BigNumber;
    case slides::StartingTemplate::EndCard: return SlideTemplate::EndCard;
  }
  return SlideTemplate::Blank;
}

WordsIn model_words_in(slides::WordsIn w) {
  switch (w) {
    case slides::WordsIn::Together: return WordsIn::Together;
    case slides::WordsIn::ByLine: return WordsIn::ByLine;
    case slides::WordsIn::ByWord: return WordsIn::ByWord;
  }
  return WordsIn::Together;
}

// A missing alignment stays missing, so it matches only a model slide that has none either;
// anything but Centre becomes Left.
std::optional<SlideAlign> model_align(std::optional<slides::SlideAlign> a) {
  if (!a) return std::nullopt;
  return *a == slides::SlideAlign::Centre ? SlideAlign::Centre : SlideAlign::Left;
}

TEST(SlideDefaults, MatchTheSlideModelsNewSlides) {
  struct Case {
    const char* name;
    slides::StartingKind agent_kind;
    SlideStartKind model_kind;
  };
  // The two enums name the same slide differently, so the pairing is written out: Chapter goes
  // with Title, Recap with Points.
  const Case cases[] = {
      {"chapter", slides::StartingKind::Chapter, SlideStartKind::Title},
      {"result", slides::StartingKind::Result, SlideStartKind::BigNumber},
      {"recap", slides::StartingKind::Recap, SlideStartKind::Points},
      {"closing", slides::StartingKind::Closing, SlideStartKind::EndCard},
  };
  test::for_each_case(cases, [](const Case& c) {
    const slides::DefaultSlide agent = slides::default_slide(c.agent_kind);
    const SlideItem model = SlideItem::new_default(c.model_kind);
    EXPECT_EQ(slides::starting_kind_name(c.agent_kind), c.name);
    EXPECT_EQ(model_template(agent.template_kind), model.template_);
    EXPECT_EQ(model_words_in(agent.words_in), model.words_in);
    EXPECT_EQ(model_align(agent.align), model.align);
    EXPECT_EQ(agent.build, model.build);
    EXPECT_EQ(agent.points, model.points);
  });
}

}  // namespace
}  // namespace palvoro
