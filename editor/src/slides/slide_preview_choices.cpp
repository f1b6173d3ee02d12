/*
 * Builds the preview chooser's entries by looking up each id of the project's order in the deck.
 * An id without a slide still gets an entry, so the list keeps the length of the order plus one.
 */
#include "editor/src/slides/slide_preview_choices.h"

#include <algorithm>

namespace palvoro::slide_preview {

namespace {

constexpr std::size_t kTitleChars = 32;
constexpr const char* kExample = "Example slide";

// Empty text counts as blank, since all_of holds for an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The first `n` characters of UTF-8 text, never cutting one in two.
std::string first_chars(const std::string& text, std::size_t n) {
  // Bytes of the form 10xxxxxx continue a character, so the inner loop takes them along: "é" is
  // two bytes but adds one to `count`.
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return text.substr(0, i);
}

}  // namespace

const char* template_name(SlideTemplate t) {
  switch (t) {
    case SlideTemplate::Title: return "Title";
    case SlideTemplate::Points: return "Points";
    case SlideTemplate::BigNumber: return "Number";
    case SlideTemplate::Image: return "Image";
    case SlideTemplate::TextImage: return "Split";
    case SlideTemplate::EndCard: return "End";
    case SlideTemplate::BeforeAfter: return "Before / After";
    case SlideTemplate::Page: return "Page";
    case SlideTemplate::Blank: return "Blank";
  }
  // Reached only by a value outside the cases above.
  return "Blank";
}

std::vector<Choice> choices(std::span<const std::uint64_t> order, std::span<const SlideItem> deck,
                            std::optional<std::uint64_t> chosen) {
  std::vector<Choice> out;
  out.push_back({kExample, std::nullopt, !chosen});
  for (const std::uint64_t id : order) {
    const auto it = std::find_if(deck.begin(), deck.end(), [&](const SlideItem& s) { return s.id == id; });
    std::string label = kExample;
    if (it != deck.end()) label = blank(it->title) ? template_name(it->template_) : first_chars(it->title, kTitleChars);
    // With nothing chosen this comparison is false for each id, leaving only the example selected.
    out.push_back({std::move(label), id, chosen == id});
  }
  return out;
}

}  // namespace palvoro::slide_preview
