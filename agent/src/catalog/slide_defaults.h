#pragma once
// What a new slide of each starting kind holds before the person writes on
// it, as far as the agents' starting points show it: template, how the words
// come in, alignment, whether points build one at a time, and the points.
//
// These mirror the slide model's defaults for new chapter, result, recap and
// closing slides, kept here so that the agent server, which does not link the
// document model, shows agents the same starting points as the editor. The
// agent tests link the model and check the two against each other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::slides {

enum class StartingKind { Chapter, Result, Recap, Closing };

// The slide templates the starting kinds use (the slide model has more).
enum class StartingTemplate { Title, Points, BigNumber, EndCard };

enum class WordsIn { Together, ByLine, ByWord };

enum class SlideAlign { Left, Centre };

struct DefaultSlide {
  StartingTemplate template_kind = StartingTemplate::Title;
  WordsIn words_in = WordsIn::Together;
  std::optional<SlideAlign> align;
  bool build = true;
  std::vector<std::string> points;
};

DefaultSlide default_slide(StartingKind kind);

// JSON names: "chapter", "result", "recap", "closing"; "together", "byLine",
// "byWord"; "left", "centre"; and the templates' agent keys "title",
// "points", "big_number", "end_card".
std::string_view starting_kind_name(StartingKind kind);
std::string_view words_in_name(WordsIn w);
std::string_view align_name(SlideAlign a);
std::string_view template_key(StartingTemplate t);

}  // namespace palvoro::slides
