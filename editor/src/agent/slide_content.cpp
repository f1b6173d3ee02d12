/*
 * Writes an agent's content onto one slide by way of the editor's edit functions. The steps run in
 * a fixed order: step numbering, logo, words and looks, pictures, length, camera, moved pieces.
 * The words and looks are first read into a SlideLooks and then written as one change, so a word
 * that can't be read leaves them all alone. A refusal is a returned string and ends the call;
 * nothing here rolls back the steps already made. Pictures pass through keep_picture, which lists
 * the files and folders it makes in the batch.
 */
#include "editor/src/agent/slide_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/unicode.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "project/src/camera_layouts.h"
#include "project/src/slides/operations.h"

namespace palvoro::agents {

namespace text_limit {

// Outer white space is trimmed before counting, so it never causes a cut.
std::string limit_chars(std::string_view text, std::size_t limit, std::string_view name, EditBatch* notes) {
  const std::string_view trimmed = unicode::trim(text);
  bool cut = false;
  std::string_view kept = unicode::first_chars(trimmed, limit, &cut);
  if (!cut) return std::string(trimmed);
  // The last white space of the cut, when it keeps more than half the limit.
  std::size_t last_space = std::string_view::npos;
  // next_code_point moves pos on, so the start of each code point is kept in at. The cut then
  // falls just before the white space and never inside a character.
  for (std::size_t pos = 0; pos < kept.size();) {
    const std::size_t at = pos;
    if (unicode::is_white_space(unicode::next_code_point(kept, pos))) last_space = at;
  }
  // In plain ASCII with a limit of 280, a last space at 270 cuts there, while one at 100 would
  // lose too much, so the text is cut in mid-word at 280.
  if (last_space != std::string_view::npos && last_space > limit / 2) kept = unicode::trim_end(kept.substr(0, last_space));
  // A caller that passes null gets the cut without a note, as the points of a slide do.
  if (notes) notes->notes.push_back(fmt::format("The {} was cut to {} characters.", name, limit));
  return std::string(kept);
}

}  // namespace text_limit

namespace {

constexpr std::size_t kSlideTextLimit = 280;
constexpr std::size_t kMaxPoints = 5;

// True for a set value and also for an explicit null, which asks for the field to be cleared. Only
// an absent field means that the slide keeps what it has.
template <class T>
bool given(const json::Clearable<T>& field) {
  return !field.absent();
}

// A setting word in the loose form agents write ("Side-by-side"), as the
// camelCase key the settings use.
std::string normal_word(std::string_view word) { return catalog::camel_case_word(word); }

// Has three outcomes: an empty optional when the field wasn't given, the value when the word was
// read, or the refusal text. Callers must test for the string before they take the optional.
template <class E>
Refd<std::optional<E>> optional_word(const std::optional<std::string>& word, std::string_view label,
                                     std::string_view choices) {
  if (!word) return std::optional<E>{};
  auto read = words::read_word<E>(label, choices, *word);
  if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
  return std::optional<E>(std::get<E>(read));
}

using Moved = std::map<std::string, std::optional<std::array<double, 2>>, std::less<>>;

// A null for the whole field puts all pieces back. Otherwise each piece is checked before any is
// moved, and all of them go into one change. Pieces that aren't named keep their offsets.
OpResult set_moved_pieces(EditBatch& b, EditorState& s, std::uint64_t id, const json::Clearable<Moved>& moved) {
  if (moved.is_clear()) {
    const SlideItem* slide = edits::find_slide(s, id);
    // With nothing moved there is nothing to put back, so no empty change is committed.
    if (slide && !slide->moved.offsets.empty()) {
      edits::commit_slide_change(s, id, "Put back on slide", [](SlideItem& x) { x.moved.offsets.clear(); });
    }
    return std::nullopt;
  }
  std::vector<std::pair<SlidePart, std::array<double, 2>>> pieces;
  for (const auto& [key, value] : moved.value) {
    const auto part = slides::part_from_name(key);
    if (!part) return fmt::format("moved: {} isn't a piece of a slide (logo, title, body, bar, picture, points)", key);
    // A null for one piece keeps this zero offset, which puts that piece back in its place.
    std::array<double, 2> at{0, 0};
    if (value) {
      at = *value;
      // Must come before the range test: comparisons with NaN are false, so a NaN would pass it
      // unnoticed.
      if (!std::isfinite(at[0]) || !std::isfinite(at[1])) return fmt::format("moved.{}: give two numbers, [x, y]", key);
      // Offsets are fractions of the slide. [1.4, -0.2] becomes [1, -0.2] with a note, not a
      // refusal.
      if (std::abs(at[0]) > 1 || std::abs(at[1]) > 1) {
        report::add_note(b, fmt::format("moved.{} is more than the whole slide; kept to -1..1 (the piece stays on the "
                                        "slide).",
                                        key));
        at = {std::clamp(at[0], -1.0, 1.0), std::clamp(at[1], -1.0, 1.0)};
      }
    }
    pieces.emplace_back(*part, at);
  }
  const SlideItem* slide = edits::find_slide(s, id);
  if (slide && slide->template_ == SlideTemplate::Page) {
    const bool other = std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.first != SlidePart::Logo; });
    if (other) return std::string("moved: a deck's page fills its frame; only its logo moves");
  }
  if (!pieces.empty()) {
    edits::commit_slide_change(s, id, "Move on slide", [&](SlideItem& x) {
      for (const auto& [part, at] : pieces) x.set_moved(part, at[0], at[1]);
    });
  }
  return std::nullopt;
}

// A relative path would depend on the process's working directory, so only absolute ones pass.
// With the error code, a path that can't be examined gives false and doesn't throw.
bool readable_picture_file(const std::filesystem::path& path) {
  std::error_code ec;
  return path.is_absolute() && std::filesystem::is_regular_file(path, ec);
}

// Where a new file or folder would appear, noted before the copy that may
// make it.
void note_if_new(std::vector<std::filesystem::path>& out, const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as there
  // and isn't listed as new.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) out.push_back(path);
}

// A folder that doesn't exist gives an empty set, not an error, so that on the first copy each
// file in it shows up as new.
std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.insert(it->path().filename().string());
  }
  return out;
}

}  // namespace

// Finds what the copy made by comparing the folder before and after it, so the copy itself needn't
// report anything. Without a project folder it just runs the copy and lists nothing.
void note_new_files(EditBatch& b, const EditorState& s, FunctionRef<void()> copy) {
  if (!s.folder) {
    copy();
    return;
  }
  const std::filesystem::path assets = *s.folder / "assets";
  const std::filesystem::path dir = assets / "slides";
  std::vector<std::filesystem::path> made;
  note_if_new(made, assets);
  note_if_new(made, dir);
  const auto before = names_in(dir);
  copy();
  const auto after = names_in(dir);
  // Folders first, so that taking things away goes in the other order.
  std::erase_if(made, [](const std::filesystem::path& p) {
    // A folder that is still missing wasn't made by the copy, so it leaves the list.
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::symlink_status(p, ec));
  });
  // Only new names are listed: with a.png before and a.png and b.png after, just b.png is. A file
  // that was there already must not be listed, since listed files may be taken away again.
  for (const auto& name : after) {
    if (!before.contains(name)) made.push_back(dir / name);
  }
  b.new_files.insert(b.new_files.end(), made.begin(), made.end());
}

Refd<std::filesystem::path> keep_picture(EditBatch& b, const EditorState& s, const std::filesystem::path& path) {
  if (b.dry_run || !s.folder) return path;
  // The copy callback returns nothing, so its result comes out through this variable. The path is
  // only a starting value; note_new_files runs the callback on either of its ways.
  Result<std::filesystem::path> dest = path;
  note_new_files(b, s, [&] { dest = edits::picture_destination(s, path); });
  if (!dest) return dest.error().to_string();
  return *dest;
}

namespace {

// 3–4. The logo choice and where the logo sits.
OpResult apply_logo(EditBatch& b, EditorState& s, std::uint64_t id, const SlideContent& c) {
  // Looks the slide up afresh at each use, so that no pointer is held across an edit that could
  // make it stale. The result is null once the slide is gone.
  const auto slide = [&] { return edits::find_slide(s, id); };
  if (c.logo) {
    SlideLogo choice = *c.logo;
    // Only a custom logo brings its own file. Its path is made readable and kept in the project
    // first, so the committed choice holds the final path, and a failed copy leaves the logo as it
    // was.
    if (choice.mode == SlideLogoMode::Custom) {
      auto readable = edits::readable_picture_path(s, choice.logo.path);
      if (!readable) return fmt::format("logo: {}", readable.error().to_string());
      auto kept = keep_picture(b, s, *readable);
      if (auto* why = std::get_if<std::string>(&kept)) return fmt::format("logo: {}", *why);
      choice.logo.path = std::get<std::filesystem::path>(kept);
    }
    if (!slide()) return std::string("logo: The slide no longer exists");
    // An equal choice commits nothing, so writing the same logo twice makes one change.
    if (!(slide()->logo == choice)) {
      edits::commit_slide_change(s, id, "Slide logo", [&](SlideItem& x) { x.logo = choice; });
    }
  }
  if (given(c.logo_overrides)) {
    if (!slide()) return std::string("The slide no longer exists; read get_timeline again");
    // The patch is laid over a copy of the present overrides. A field left out stays, null goes
    // back to inheriting, and a value replaces it; null for the whole patch drops them all.
    LogoOverrides next = slide()->logo_overrides;
    if (c.logo_overrides.is_clear()) {
      next = LogoOverrides{};
    } else {
      const LogoOverridePatch& p = c.logo_overrides.value;
      if (p.position.is_clear()) next.position.reset();
      if (p.position.is_set()) next.position = p.position.value;
      if (p.motion.is_clear()) next.motion.reset();
      if (p.motion.is_set()) next.motion = p.motion.value;
      if (p.size.is_clear()) next.size.reset();
      if (p.size.is_set()) {
        // Both ends are allowed. A size outside them is refused, unlike an offset in moved, which
        // is clamped.
        if (!std::isfinite(p.size.value) || p.size.value < 0.5 || p.size.value > 2) {
          return std::string("logo size must be from 0.5 to 2; use logo_overrides.size: null to inherit");
        }
        next.size = p.size.value;
      }
    }
    if (!(next == slide()->logo_overrides)) {
      edits::commit_slide_change(s, id, "Slide logo placement", [&](SlideItem& x) { x.logo_overrides = next; });
    }
  }
  return std::nullopt;
}

// The words and looks of a slide as read from the content, all of them
// before any is changed.
struct SlideLooks {
  std::optional<std::string> title, body;
  std::optional<std::vector<std::string>> points;
  bool inherit_theme = false;
  std::optional<SlideTheme> theme;
  std::optional<CameraLayout> camera;
  std::optional<WordsIn> words_in;
  std::optional<SlideAlign> align;
  std::optional<PictureFit> fit, after_fit;
  std::optional<SlideBackdrop> background;
};

// 5–13. The body, the points, the theme and the setting words.
OpResult read_looks(EditBatch& b, const EditorState& s, std::uint64_t id, const SlideContent& c, SlideLooks& out) {
  const auto slide = [&] { return edits::find_slide(s, id); };
  // 5–6. The body and the points.
  if (c.body) out.body = text_limit::limit_chars(*c.body, kSlideTextLimit, "slide's body", &b);
  if (c.points) {
    if (c.points->size() > kMaxPoints) {
      report::add_note(b, fmt::format("A slide shows at most {} points; the rest were left out.", kMaxPoints));
    }
    // Made even for an empty list, so that giving no points clears those on the slide, while
    // leaving the field out keeps them.
    out.points.emplace();
    // Only the first five are looked at, and blank ones among them are dropped without a later one
    // moving up. Six points with a blank second give four.
    for (std::size_t i = 0; i < std::min(c.points->size(), kMaxPoints); ++i) {
      std::string point = text_limit::limit_chars((*c.points)[i], kSlideTextLimit, "point", nullptr);
      if (!point.empty()) out.points->push_back(std::move(point));
    }
  }
  // 7. The theme: the project's, or one of the slide's own.
  if (given(c.theme)) {
    // A null theme is read as an empty word, so it takes the same way as the words that mean the
    // project's theme.
    const std::string word = c.theme.is_clear() ? std::string() : normal_word(c.theme.value);
    if (word.empty() || word == "default" || word == "project" || word == "none") {
      out.inherit_theme = true;
    } else {
      auto read = words::read_word<SlideTheme>("slide theme", "paper, stage, apricot, minimal, midnight, bold",
                                               c.theme.value);
      if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
      out.theme = std::get<SlideTheme>(read);
    }
  }
  // 8–13. The setting words.
  if (c.camera) {
    auto read = words::camera_layout_word(*c.camera);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    out.camera = std::get<CameraLayout>(read);
  }
  auto words_in = optional_word<WordsIn>(c.words_in, "words_in", "together, by_line, by_word");
  if (auto* why = std::get_if<std::string>(&words_in)) return std::move(*why);
  if (c.align) {
    // The other spelling is taken here because read_word is offered only "left, centre".
    if (normal_word(*c.align) == "center") {
      out.align = SlideAlign::Centre;
    } else {
      auto read = optional_word<SlideAlign>(c.align, "align", "left, centre");
      if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
      out.align = std::get<std::optional<SlideAlign>>(read);
    }
  }
  auto fit = optional_word<PictureFit>(c.fit, "fit", "fill, fit");
  if (auto* why = std::get_if<std::string>(&fit)) return std::move(*why);
  auto after_fit = optional_word<PictureFit>(c.after_fit, "after_fit", "fill, fit");
  if (auto* why = std::get_if<std::string>(&after_fit)) return std::move(*why);
  // Looks at the slide as it stands, so its template must already be before_after when this
  // content is applied.
  if ((c.after_fit || given(c.after_image)) && (!slide() || slide()->template_ != SlideTemplate::BeforeAfter)) {
    return std::string("after_image/after_fit: choose the before_after template first");
  }
  auto background = optional_word<SlideBackdrop>(c.background, "background", "theme, video");
  if (auto* why = std::get_if<std::string>(&background)) return std::move(*why);
  // The refusals were all ruled out above, so each of these holds its optional, which is empty for
  // a field that wasn't given.
  out.fit = std::get<std::optional<PictureFit>>(fit);
  out.after_fit = std::get<std::optional<PictureFit>>(after_fit);
  out.words_in = std::get<std::optional<WordsIn>>(words_in);
  out.background = std::get<std::optional<SlideBackdrop>>(background);
  return std::nullopt;
}

// 14. The words and looks, as one change.
void edit_looks(EditorState& s, std::uint64_t id, const SlideContent& c, const SlideLooks& l) {
  // This condition and the writes below must name the same fields: one missing here would be
  // dropped when given alone. The camera is left out, as it is committed later as its own change.
  if (l.title || l.body || l.points || given(c.theme) || c.build || l.words_in || l.align || l.fit || l.after_fit ||
      l.background) {
    edits::edit_slide(s, id, "Slide", [&](SlideItem& x) {
      if (l.title) x.title = *l.title;
      if (l.body) x.body = *l.body;
      if (l.points) x.points = *l.points;
      if (l.inherit_theme) x.theme.reset();
      if (l.theme) x.theme = *l.theme;
      // Taken straight from the content, because it is no word that needs reading and can't be
      // refused.
      if (c.build) x.build = *c.build;
      if (l.words_in) x.words_in = *l.words_in;
      if (l.align) x.align = *l.align;
      if (l.fit) x.fit = *l.fit;
      if (l.after_fit) x.after_fit = *l.after_fit;
      if (l.background) x.backdrop = *l.background;
    });
  }
}

// 15–16. The content picture (an end card's picture is its logo) and the
// After picture.
OpResult apply_pictures(EditBatch& b, EditorState& s, std::uint64_t id, const SlideContent& c) {
  const auto slide = [&] { return edits::find_slide(s, id); };
  if (c.image.is_clear()) {
    edits::edit_slide(s, id, "Slide picture", [](SlideItem& x) { x.image.reset(); });
  } else if (c.image.is_set()) {
    const std::string given_path(unicode::trim(c.image.value));
    const std::filesystem::path path(given_path);
    // Tested before the picture is decoded, so that a wrong path and a file that isn't a picture
    // get different messages.
    if (given_path.empty() || !readable_picture_file(path)) {
      return fmt::format("image: there is no file at {} (give an absolute path)", given_path);
    }
    if (!edits::reads_as_picture(path)) {
      return fmt::format("image: {} can't be read as a picture (use PNG, JPEG, HEIC, WebP or TIFF)", given_path);
    }
    // On an end card the given picture becomes the logo, and its errors are therefore named logo,
    // not image.
    const bool end_card = slide() && slide()->template_ == SlideTemplate::EndCard;
    auto kept = keep_picture(b, s, path);
    if (auto* why = std::get_if<std::string>(&kept)) return fmt::format("{}: {}", end_card ? "logo" : "image", *why);
    const auto& picture = std::get<std::filesystem::path>(kept);
    if (end_card) {
      if (auto done = edits::set_slide_logo_picture(s, id, picture); !done) {
        return fmt::format("logo: {}", done.error().to_string());
      }
    } else {
      if (!slide()) return std::string("image: The slide no longer exists");
      edits::edit_slide(s, id, "Slide picture", [&](SlideItem& x) { x.image = picture; });
    }
  }
  if (c.after_image.is_clear()) {
    edits::edit_slide(s, id, "Slide picture", [](SlideItem& x) { x.after_image.reset(); });
  } else if (c.after_image.is_set()) {
    const std::filesystem::path path(c.after_image.value);
    if (!readable_picture_file(path) || !edits::reads_as_picture(path)) {
      return std::string("after_image: give an absolute path to a readable picture, or null to remove it");
    }
    auto kept = keep_picture(b, s, path);
    if (auto* why = std::get_if<std::string>(&kept)) return fmt::format("after_image: {}", *why);
    edits::edit_slide(s, id, "Slide picture",
                      [&](SlideItem& x) { x.after_image = std::get<std::filesystem::path>(kept); });
  }
  return std::nullopt;
}

}  // namespace

OpResult apply_slide_content(EditBatch& b, EditorState& s, std::uint64_t id, const SlideContent& c) {
  const auto slide = [&] { return edits::find_slide(s, id); };
  // 1. Step numbering.
  if (c.step) {
    // Turning numbering on needs the text_image template, while turning it off is allowed on any
    // slide.
    if (*c.step && (!slide() || slide()->template_ != SlideTemplate::TextImage)) {
      return std::string("step: numbering requires template text_image (Split); use add_next_step to continue an "
                         "existing numbered slide");
    }
    edits::commit_slide_change(s, id, "Step numbering", [&](SlideItem& x) { edits::set_step_numbering(x, *c.step); });
  }
  // 2. The title.
  SlideLooks looks;
  // Read ahead of the logo step, so a note about a cut title comes first; the title itself is
  // written with the other looks.
  if (c.title) looks.title = text_limit::limit_chars(*c.title, kSlideTextLimit, "slide's title", &b);
  if (auto why = apply_logo(b, s, id, c)) return why;
  if (auto why = read_looks(b, s, id, c, looks)) return why;
  edit_looks(s, id, c, looks);
  if (auto why = apply_pictures(b, s, id, c)) return why;
  // 17. The length.
  if (c.seconds) {
    // 0.2 seconds becomes 1000 ms and 7200 becomes 3600000, while a value that isn't finite gives
    // 3000. The test comes first because clamp would let a NaN through.
    const double ms = std::isfinite(*c.seconds) ? std::clamp(*c.seconds * 1000, 1000.0, 3600000.0) : 3000.0;
    edits::set_slide_length(s, id, ms);
  } else if (c.fixed_length && !*c.fixed_length) {
    // Reached only without seconds, which wins over fixed_length when both are given. False fits
    // the length again, and true fixes the length the slide has now.
    edits::fit_slide_length(s, id);
  } else if (c.fixed_length && *c.fixed_length && slide() && !slide()->fixed_length) {
    edits::commit_slide_change(s, id, "Slide length", [](SlideItem& x) { x.fixed_length = true; });
  }
  // 18. The camera on this slide.
  if (looks.camera && slide() && slide()->camera != looks.camera) {
    edits::commit_slide_change(s, id, "You on this slide", [&](SlideItem& x) { x.camera = *looks.camera; });
  }
  // 19. Pieces placed by hand.
  if (given(c.moved)) return set_moved_pieces(b, s, id, c.moved);
  return std::nullopt;
}

}  // namespace palvoro::agents
