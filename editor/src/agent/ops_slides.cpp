// Handlers of the slide and callout operations whose editor work exists.

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "editor/src/agent/batch.h"
#include "editor/src/agent/callout_dress.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/agent/slide_content.h"
#include "base/src/unicode.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/callout_words.h"
#include "editor/src/common/texts.h"

namespace palvoro::agents::ops {

namespace {

// Taken once before and once after the edit in duplicate_slide; the ids found only in the second
// set are the new slides.
std::set<std::uint64_t> slide_ids_of(const Project& p) {
  std::set<std::uint64_t> out;
  for (const auto& slide : p.slides) out.insert(slide.id);
  return out;
}

// A callout of a look made of words needs words; a new callout (id 0) is
// not named.
OpResult words_missing(const Callout& c, CalloutLook style_look) {
  // The callout's own look wins and the style's look only fills the gap, so a callout without a
  // look can still be refused when the style's look is one made of words.
  const CalloutLook look = c.look.value_or(style_look);
  // Text of nothing but blanks counts as no words, because the test runs on the trimmed display
  // text. An empty result here means the callout may stand as it is; the text returned below is
  // the refusal.
  if (!edits::look_shows_words(look) || !unicode::trim(callouts::display_text(c.text)).empty()) return std::nullopt;
  std::string why = fmt::format(
      "a {} callout is its words: give text, or pick a mark that needs none (ring, spotlight, frame, beacon, circle, "
      "arrow, underline, marker)",
      pieces::callout_look_name(look));
  if (c.id != 0) why += fmt::format(" (callout {})", c.id);
  return why;
}

// The callout as it would be with the patch put on it, checked; the notes
// go to the batch once the callout is committed.
std::variant<Callout, std::string> dressed(const Callout& c, const CalloutPatch& patch, CalloutLook style_look,
                                           std::vector<std::string>& notes) {
  // The patch goes on a copy, so a refusal leaves the project's callout as it was and the caller
  // decides when to commit. Notes are filled in before the words are checked, so a refused callout
  // can leave notes behind in the list; callers keep that list to themselves until they have
  // succeeded.
  Callout next = c;
  patch.apply_to_callout(next, style_look, notes);
  if (auto why = words_missing(next, style_look)) return std::move(*why);
  return next;
}


// Shared by add_slide and update_slide, so both offer the same choices. A new template word has to
// be added here as well as to the type the word is read into.
constexpr std::string_view kTemplateWords = "title, points, big_number, image, text_image, end_card, before_after, page";

// The template a new slide takes from its content when none is named.
SlideTemplate inferred_template(const SlideContent& c) {
  // The first test that matches wins, so the order is the rule: a comparison beats a step, a step
  // beats points, and points beat an image. An image with points gives Points, an image with a
  // title gives TextImage, an image alone gives Image, and content with none of these gives Title.
  if (!c.after_image.absent() || c.after_fit) return SlideTemplate::BeforeAfter;
  // A step given as false is the same as no step here and falls through to the tests below.
  if (c.step && *c.step) return SlideTemplate::TextImage;
  // A list of points that is given but empty counts as no points.
  const bool points = c.points && !c.points->empty();
  if (!c.image.is_set()) return points ? SlideTemplate::Points : SlideTemplate::Title;
  if (points) return SlideTemplate::Points;
  return c.title || c.body ? SlideTemplate::TextImage : SlideTemplate::Image;
}

constexpr std::size_t kCalloutTextLimit = 120;

// Both add_callout and update_callout pass their text through here, so a new callout and a changed
// one keep to the same limit.
std::string limited_callout_text(EditBatch& b, std::string_view text) {
  return text_limit::limit_chars(text, kCalloutTextLimit, "callout's text", &b);
}

// A pinned place within the recording; what is not a number sits mid-way.
Point2 unit_point(const Op::Point& p) {
  // The finite test must come first: std::clamp hands a NaN straight back, since its comparisons
  // are all false. An infinity also lands in the middle and not at an edge, so {1.4, NaN} becomes
  // {1.0, 0.5} and {infinity, 0.2} becomes {0.5, 0.2}.
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
  return Point2{unit(p[0]), unit(p[1])};
}

}  // namespace

// The slide is looked up among the slices and not in the slide list, because the edit wants the
// position of a slice; a slide that no slice plays is therefore refused. The edit only says
// whether it worked, so the id of the copy is found by comparing the slide ids before and after.
OpResult duplicate_slide(EditBatch& b, EditorState& s, const Op::DuplicateSlide& op) {
  const auto& slices = s.project.slices;
  // is_slide() is tested before slide is read, since a slice of the recording has none to read.
  const auto at = std::find_if(slices.begin(), slices.end(),
                               [&](const Slice& sl) { return sl.is_slide() && sl.slide->id == op.id; });
  if (at == slices.end()) return fmt::format("there is no slide {}", op.id);
  // This has to be taken before the edit, or the copy would already be in the set and never be
  // reported.
  const auto before = slide_ids_of(s.project);
  if (!edits::duplicate_slide(s, static_cast<std::size_t>(at - slices.begin()))) {
    return std::string("couldn't duplicate the slide");
  }
  for (const auto id : slide_ids_of(s.project)) {
    if (!before.count(id)) report::add_created(b, "duplicate_slide", "slides", id);
  }
  return std::nullopt;
}

// The new times are put on the project first, through their own edit. Text, pin and dress are then
// gathered on one copy, checked together and committed as a single replacement, so the words check
// sees the new text together with the new look.
OpResult update_callout(EditBatch& b, EditorState& s, const Op::UpdateCallout& op) {
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                               [&](const Callout& c) { return c.id == op.id; });
  if (it == s.project.callouts.end()) return fmt::format("there is no callout {}", op.id);
  // The dress is read before the times are touched, so a bad dress is refused with nothing
  // changed.
  auto dress = read_callout_dress(b, op.dress);
  if (auto* why = std::get_if<std::string>(&dress)) return std::move(*why);
  const CalloutPatch& patch = std::get<CalloutPatch>(dress);
  if (op.from || op.to) {
    // These stand in when the callout has no span on the live timeline: it is then placed from the
    // playhead with a length of 600 ms.
    double old_start = s.playhead_ms;
    double old_end = s.playhead_ms + 600;
    if (const auto span = Callout::output_span(*it, s.live_slices())) {
      old_start = span->start;
      old_end = span->end;
    }
    double start = old_start;
    if (op.from) {
      auto t = moment_to_ms(b.read, s, *op.from, false);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      start = std::get<double>(t);
    }
    // With only `from` given the callout moves and keeps its length: 2000 to 5000 with a start of
    // 4000 ends at 7000. With only `to` given the start stays and the length changes.
    double end = start + (old_end - old_start);
    if (op.to) {
      // The last argument of moment_to_ms is true where a moment ends a range and false where it
      // starts one or stands alone; the handlers here keep to that throughout.
      auto t = moment_to_ms(b.read, s, *op.to, true);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      end = std::get<double>(t);
    }
    // A callout lasts at least 600 ms. An end before the start is not refused but moved: start
    // 4000 with an end of 3000 gives 4600, and an end that is not finite gives the same.
    end = std::isfinite(end) ? std::max(end, start + 600) : start + 600;
    edits::set_callout_output_span(s, op.id, start, end, false);
  }
  std::optional<std::string> text;
  if (op.text) text = limited_callout_text(b, *op.text);
  // Looked up afresh because the span edit above works on the project's callouts, so the earlier
  // iterator may no longer point at the current one.
  const auto now = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                                [&](const Callout& c) { return c.id == op.id; });
  if (now == s.project.callouts.end()) return fmt::format("there is no callout {}", op.id);
  Callout next = *now;
  if (text) next.text = *text;
  // The pin has three states: left out keeps the present one, cleared removes it, and a value
  // replaces it.
  if (op.pinned.is_clear()) next.pinned.reset();
  if (op.pinned.is_set()) next.pinned = unit_point(op.pinned.value);
  // Notes wait here and reach the batch only after the check has passed, so a refused update
  // leaves none of them there.
  std::vector<std::string> notes;
  auto checked = dressed(next, patch, s.style.cards.look, notes);
  if (auto* why = std::get_if<std::string>(&checked)) return std::move(*why);
  next = std::move(std::get<Callout>(checked));
  // The comparison keeps an update that changes nothing from making an edit.
  if (!(next == *now)) edits::replace_callout(s, op.id, "Callout", std::move(next));
  for (auto& n : notes) report::add_note(b, std::move(n));
  return std::nullopt;
}

// Two ways lead through here. With ids, each named callout is patched on its own and can be
// refused; without ids, one whole style is built and applied to the video's callouts. A list of
// ids that is given but empty takes the first way, changes nothing and succeeds.
OpResult style_callouts(EditBatch& b, EditorState& s, const Op::StyleCallouts& op) {
  // These three belong to what one callout says and points at, so they are turned away before the
  // dress is read.
  if (op.dress.detail || op.dress.target || op.dress.point) {
    return std::string(
        "style_callouts sets how callouts look; give detail, target and point to one callout (update_callout)");
  }
  auto dress = read_callout_dress(b, op.dress);
  if (auto* why = std::get_if<std::string>(&dress)) return std::move(*why);
  const CalloutPatch& patch = std::get<CalloutPatch>(dress);
  if (patch.is_empty()) {
    return std::string(
        "give the style to use: style (a saved one's name), look, size, color, line, line_end, motion, number, hold or "
        "side");
  }
  const CalloutLook style_look = s.style.cards.look;
  std::vector<std::string> notes;
  if (op.ids) {
    for (const std::uint64_t id : *op.ids) {
      // The search is repeated for each id because the replacement made for the one before may
      // have changed the list. An id given twice finds the result of its first pass.
      const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                                   [&](const Callout& c) { return c.id == id; });
      if (it == s.project.callouts.end()) return fmt::format("there is no callout {}", id);
      // A callout without words is refused here when the new look needs them, while the way
      // without ids lets such callouts keep their look and adds a note.
      auto checked = dressed(*it, patch, style_look, notes);
      if (auto* why = std::get_if<std::string>(&checked)) return std::move(*why);
      Callout next = std::move(std::get<Callout>(checked));
      if (!(next == *it)) edits::replace_callout(s, id, "Callout style", std::move(next));
    }
  } else {
    // The video's style for new callouts, given to every callout.
    const CardStyle& cards = s.style.cards;
    // The style handed on is complete: what the patch leaves out comes from the video's card style
    // and not from the callouts as they are now. A patch with only a color therefore still carries
    // the card style's look, line, line end and motion.
    CalloutStyle style{"", cards.look, 1.0, cards.color, cards.line, cards.line_end, cards.motion};
    patch.apply_to_style(style);
    // Counted before the style is applied, while the callouts still have their old looks. The
    // words in the note follow the count: 1 gives "callout" and "its", more give the plural and
    // "their".
    if (const std::size_t kept = edits::count_wordless(s.project.callouts, style.look); kept > 0) {
      notes.push_back(fmt::format("{} callout{} without words kept {} look (a {} callout is its words).", kept,
                                  report::plural(kept), kept == 1 ? "its" : "their", pieces::callout_look_name(style.look)));
    }
    edits::apply_callout_style_to_all(s, style);
    // Numbering, holding and sides are each callout's own.
    if (patch.number || patch.hold || patch.side) {
      // Copied after the style has been applied, so the commit below keeps that result and adds to
      // it. Copying it earlier would put the old looks back.
      auto list = s.project.callouts;
      for (auto& c : list) {
        if (patch.number) c.number = *patch.number;
        if (patch.hold) c.hold = *patch.hold;
        if (patch.side) {
          c.placement = *patch.side;
          // A callout tied to a click gives up its pin, so that the side it was just given decides
          // its place. One without a click keeps its pin.
          if (c.click_ms) c.pinned.reset();
        }
      }
      if (list != s.project.callouts) edits::set_callouts(s, std::move(list), "Callout style");
    }
  }
  for (auto& n : notes) report::add_note(b, std::move(n));
  return std::nullopt;
}

// The style is only checked and queued here: it goes into b.deferred, and this handler itself
// saves nothing.
OpResult save_callout_style(EditBatch& b, EditorState& s, const Op::SaveCalloutStyle& op) {
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                               [&](const Callout& c) { return c.id == op.id; });
  if (it == s.project.callouts.end()) return fmt::format("there is no callout {}", op.id);
  // An empty list is enough, because add_style is called only to check the name and to build the
  // entry; front() is read once a name has come back.
  std::vector<CalloutStyle> scratch;
  const auto name = callouts::add_style(scratch, Callout::to_style(*it, s.style.cards.look), op.name);
  if (!name) return std::string("give the style a name (up to 40 characters)");
  // The note count is taken before the note below is added, so the two statements must stay in
  // this order. With three notes so far it records 3, which does not count the note about this
  // style.
  DeferredStyle save{scratch.front(), b.notes.size()};
  report::add_note(b, fmt::format("Saved the callout style \u201c{}\u201d for every project: style \"{}\" uses it.", *name,
                                  *name));
  b.deferred.push_back(std::move(save));
  return std::nullopt;
}

// The slide is inserted first and filled afterwards, because the content is applied by slide id.
// It is reported as created only once its content has been accepted.
OpResult add_slide(EditBatch& b, EditorState& s, const Op::AddSlide& op) {
  if (op.at && op.before_clip) {
    return std::string("add_slide takes at OR before_clip, not both; read get_timeline to choose the insertion point");
  }
  // The content always suggests a template; a named one then replaces it, and a name that can't be
  // read is refused instead of falling back to the suggestion.
  SlideTemplate kind = inferred_template(op.content);
  if (op.template_name) {
    auto read = words::read_word<SlideTemplate>(
        "template", kTemplateWords, *op.template_name);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    kind = std::get<SlideTemplate>(read);
  }
  std::optional<std::uint64_t> id;
  if (op.before_clip) {
    // The clip is named as the batch read it, and clip_index_now turns that into a place in the
    // present slices. The handlers that take a clip look it up this way and do not use the given
    // number as an index.
    auto index = clip_index_now(b.read.clip_ids, s, *op.before_clip);
    if (auto* why = std::get_if<std::string>(&index)) return std::move(*why);
    id = edits::insert_slide_at_index(s, kind, std::get<std::size_t>(index));
  } else {
    // With neither a moment nor a clip the slide goes in at the playhead.
    double at = s.playhead_ms;
    if (op.at) {
      auto t = moment_to_ms(b.read, s, *op.at, false);
      if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
      at = std::get<double>(t);
    }
    id = edits::insert_slide_at_time(s, kind, at);
  }
  // Both ways of inserting report failure as an empty id, so one test covers them.
  if (!id) return std::string("couldn't add the slide there");
  if (auto why = apply_slide_content(b, s, *id, op.content)) return why;
  report::add_created(b, "add_slide", "slides", *id);
  return std::nullopt;
}

// The template changes before the content is applied, so the content lands on the new template.
// Content alone never switches the template here, while add_slide infers one from it.
OpResult update_slide(EditBatch& b, EditorState& s, const Op::UpdateSlide& op) {
  if (!edits::find_slide(s, op.id)) return fmt::format("there is no slide {}", op.id);
  if (op.template_name) {
    auto read = words::read_word<SlideTemplate>("template", kTemplateWords, *op.template_name);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    const SlideTemplate kind = std::get<SlideTemplate>(read);
    // The slide is known to exist from the first check, so the result can be read directly. The
    // comparison avoids an edit when the named template is the one already in use.
    if (edits::find_slide(s, op.id)->template_ != kind) {
      edits::edit_slide(s, op.id, "Slide", [&](SlideItem& x) { edits::set_slide_template(x, kind); });
    }
  }
  return apply_slide_content(b, s, op.id, op.content);
}

// The edit names its own reason when it fails, and that text is passed on behind the operation's
// name. Otherwise this runs as add_slide does: fill the new slide, then report it.
OpResult add_next_step(EditBatch& b, EditorState& s, const Op::AddNextStep& op) {
  auto id = edits::add_next_step(s, op.id);
  if (!id) return fmt::format("add_next_step: {}", id.error().to_string());
  if (auto why = apply_slide_content(b, s, *id, op.content)) return why;
  report::add_created(b, "add_next_step", "slides", *id);
  return std::nullopt;
}

OpResult remove_all_callouts(EditBatch&, EditorState& s, const Op::RemoveAllCallouts&) {
  edits::remove_all_callouts(s);
  return std::nullopt;
}

OpResult number_steps(EditBatch&, EditorState& s, const Op::NumberSteps&) {
  edits::number_steps(s);
  return std::nullopt;
}

// Finding no click to label counts as success with a note, so repeating the operation does no harm
// to the rest of a batch.
OpResult add_click_callouts(EditBatch& b, EditorState& s, const Op::AddClickCallouts&) {
  const std::size_t n = edits::add_click_callouts(s);
  if (n == 0) {
    report::add_note(b, "No click is left to label (every click has its callout).");
  } else {
    report::add_note(b, fmt::format("Added {} callout{} from the clicks.", n, n == 1 ? "" : "s"));
  }
  return std::nullopt;
}

// The click, the dress, the times and the words are checked before the callout is made, so these
// refusals come while the project is still unchanged. Only then is the callout added, taken out of
// the selection and filled in by one edit.
OpResult add_callout(EditBatch& b, EditorState& s, const Op::AddCallout& op) {
  const std::string text = limited_callout_text(b, op.text);
  std::optional<double> click_ms;
  std::optional<Point2> click_point;
  if (op.click) {
    // Clicks are counted from 0: with three clicks, 0 to 2 are taken and 3 is refused.
    if (*op.click >= b.read.clicks.size()) {
      return fmt::format("there is no click {} (the recording has {})", *op.click, b.read.clicks.size());
    }
    click_ms = b.read.clicks[*op.click];
    // The time comes from the batch's reading and the place from the recording's own list. The
    // second bound check matters because the two lists may differ in length; a click found only in
    // the first gives a time and no point.
    if (*op.click < s.recording.clicks.size()) {
      const auto& c = s.recording.clicks[*op.click];
      click_point = Point2{c.x, c.y};
    }
  }
  auto dress = read_callout_dress(b, op.dress);
  if (auto* why = std::get_if<std::string>(&dress)) return std::move(*why);
  const CalloutPatch& patch = std::get<CalloutPatch>(dress);
  auto start = moment_to_ms(b.read, s, op.from, false);
  if (auto* why = std::get_if<std::string>(&start)) return std::move(*why);
  const double from = std::get<double>(start);
  // Without an end the callout lasts as long as its text takes to read. The text is already
  // limited at this point, so a very long one can't stretch the callout.
  double to = from + callouts::reading_ms(text);
  if (op.to) {
    auto end = moment_to_ms(b.read, s, *op.to, true);
    if (auto* why = std::get_if<std::string>(&end)) return std::move(*why);
    to = std::get<double>(end);
  }
  // The same 600 ms minimum as in update_callout: from 10000 with an end of 10200 gives 10600.
  to = std::isfinite(to) ? std::max(to, from + 600) : from + 600;
  Callout draft;
  draft.text = text;
  if (click_ms) draft.click_ms = click_ms;
  {
    // The draft's notes are dropped because the patch is applied again to the real callout below;
    // keeping both would report them twice.
    std::vector<std::string> unused;
    auto checked = dressed(draft, patch, s.style.cards.look, unused);
    if (auto* why = std::get_if<std::string>(&checked)) return std::move(*why);
  }
  // The edit gives back 0 when it finds no place, so 0 is never used as the id of a callout.
  const std::uint64_t id = edits::add_callout(s, from, to);
  if (id == 0) return fmt::format("no room for a callout at {}", report::format_time(from));
  // The agent's callout is not opened for typing in the editor.
  const auto is_callout = [](const SelectedItem& i) { return i.kind == SelectionKind::Callout; };
  // A callout is dropped from the single selection, the multiple selection and the stage's text
  // target alike. Selected items of other kinds are left alone.
  if (is_callout(s.selected)) s.selected = SelectedItem{};
  std::erase_if(s.multi_selection, is_callout);
  if (s.stage_text_target && is_callout(*s.stage_text_target)) s.stage_text_target.reset();
  std::vector<std::string> notes;
  // The order inside this change decides what wins. The click's point goes in before the patch, so
  // the dress comes after it, and the operation's own pin is set last, so neither the reset for a
  // click nor the patch can take it away.
  edits::edit_callout(s, id, "Add callout", [&](Callout& c) {
    c.text = text;
    if (click_ms) c.click_ms = click_ms;
    if (click_point) c.point = *click_point;
    // A click's callout sits beside its click, as the person's click
    // callouts do: the new note's pin at the free spot is not kept.
    if (click_ms) c.pinned.reset();
    patch.apply_to_callout(c, s.style.cards.look, notes);
    if (op.pinned) c.pinned = unit_point(*op.pinned);
  });
  for (auto& n : notes) report::add_note(b, std::move(n));
  report::add_created(b, "add_callout", "callouts", id);
  return std::nullopt;
}

}  // namespace palvoro::agents::ops
