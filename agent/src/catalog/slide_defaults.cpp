/*
 * Maps each starting kind to the settings a new slide of that kind begins with, and maps the enums
 * to the strings used in JSON. The functions are pure and share no state. starting_point reads the
 * settings first and then passes the enums through the name functions.
 */
#include "agent/src/catalog/slide_defaults.h"

namespace palvoro::slides {

// A new kind needs a case here and in starting_kind_name; without one it would get a Title slide
// with no alignment.
DefaultSlide default_slide(StartingKind kind) {
  DefaultSlide s;
  s.build = true;
  switch (kind) {
    case StartingKind::Chapter:
      s.template_kind = StartingTemplate::Title;
      s.words_in = WordsIn::Together;
      s.align = SlideAlign::Left;
      break;
    case StartingKind::Result:
      s.template_kind = StartingTemplate::BigNumber;
      s.words_in = WordsIn::ByWord;
      s.align = SlideAlign::Centre;
      break;
    case StartingKind::Recap:
      s.template_kind = StartingTemplate::Points;
      s.words_in = WordsIn::ByLine;
      s.align = SlideAlign::Left;
      // Three blank entries reserve three lines without suggesting any wording.
      s.points = {"", "", ""};
      break;
    case StartingKind::Closing:
      s.template_kind = StartingTemplate::EndCard;
      s.words_in = WordsIn::Together;
      s.align = SlideAlign::Centre;
      break;
  }
  return s;
}

std::string_view starting_kind_name(StartingKind kind) {
  switch (kind) {
    case StartingKind::Chapter: return "chapter";
    case StartingKind::Result: return "result";
    case StartingKind::Recap: return "recap";
    case StartingKind::Closing: return "closing";
  }
  // Reached only by a value outside the enum; returning a name keeps the function defined for it.
  return "chapter";
}

std::string_view words_in_name(WordsIn w) {
  switch (w) {
    case WordsIn::Together: return "together";
    case WordsIn::ByLine: return "byLine";
    case WordsIn::ByWord: return "byWord";
  }
  return "together";
}

std::string_view align_name(SlideAlign a) { return a == SlideAlign::Centre ? "centre" : "left"; }

std::string_view template_key(StartingTemplate t) {
  switch (t) {
    case StartingTemplate::Title: return "title";
    case StartingTemplate::Points: return "points";
    case StartingTemplate::BigNumber: return "big_number";
    case StartingTemplate::EndCard: return "end_card";
  }
  return "title";
}

}  // namespace palvoro::slides
