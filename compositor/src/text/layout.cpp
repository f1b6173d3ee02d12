/*
 * Turns attributed spans into lines of positioned glyphs. The spans are joined into one UTF-8
 * string, and byte offsets into it tie the stages together: items, glyph clusters, breaks, lines
 * and visual runs are all stated in them, while a table maps ICU's UTF-16 offsets back. Code
 * points get a direction level, script and face, neighbours that agree form items, and each item
 * is shaped once with the whole text as context. Lines are then chosen from summed advances, and
 * the shaped glyphs are copied into their lines in visual order, so wrapping does not reshape
 * anything.
 */
#include "compositor/src/text/layout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include "base/src/unicode.h"

namespace palvoro::text {

namespace {

// One run of text shaped with one face, direction, script and span.
struct Item {
  std::size_t start = 0, end = 0;  // bytes
  std::size_t span = 0;
  std::size_t face = 0;
  bool rtl = false;
  UScriptCode script = USCRIPT_COMMON;
  std::vector<LayoutGlyph> glyphs;  // HarfBuzz order (visual within the item)
};

struct CodePoint {
  std::size_t byte = 0;
  std::size_t u16 = 0;
  char32_t c = 0;
};

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// U+200B has no White_Space property, so it is added by hand; otherwise a zero width space at a
// line's end would count as ink.
bool is_blank(char32_t c) { return unicode::is_white_space(c) || c == 0x200B; }

// ICU's short name is the four-letter ISO 15924 tag, such as "Latn", which HarfBuzz parses
// directly.
hb_script_t hb_script_of(UScriptCode s) {
  const char* tag = uscript_getShortName(s);
  return tag ? hb_script_from_string(tag, -1) : HB_SCRIPT_COMMON;
}

// The text as UTF-16 for ICU: each code point with its byte and UTF-16
// offsets, and the byte at every UTF-16 offset.
struct Utf16Text {
  std::vector<CodePoint> cps;
  std::u16string u16;
  // One entry longer than u16, so the offset just past the text maps to its byte size.
  std::vector<std::size_t> byte_of_u16;
};

Utf16Text code_points(const std::string& text) {
  Utf16Text out;
  std::vector<CodePoint>& cps = out.cps;
  std::u16string& u16 = out.u16;
  for (std::size_t pos = 0; pos < text.size();) {
    CodePoint cp{pos, u16.size(), 0};
    cp.c = unicode::next_code_point(text, pos);
    // Above the basic plane a code point takes two UTF-16 units: U+1F600 less 0x10000 is 0xF600,
    // which gives 0xD83D and 0xDE00.
    if (cp.c >= 0x10000) {
      u16.push_back(char16_t(0xD800 + ((cp.c - 0x10000) >> 10)));
      u16.push_back(char16_t(0xDC00 + ((cp.c - 0x10000) & 0x3FF)));
    } else {
      u16.push_back(char16_t(cp.c));
    }
    cps.push_back(cp);
  }
  std::vector<std::size_t>& byte_of_u16 = out.byte_of_u16;
  // The text size doubles as the mark for an unset entry. Low surrogates are left unset by the
  // next loop, and the backward walk gives them the byte of the code point that follows: "a", a
  // four-byte emoji and "b" give 0, 1, 5, 5, 6. The values never fall, which the binary search in
  // visual_runs relies on.
  byte_of_u16.assign(u16.size() + 1, text.size());
  for (const CodePoint& cp : cps) byte_of_u16[cp.u16] = cp.byte;
  for (std::size_t i = u16.size(); i-- > 0;) {
    if (byte_of_u16[i] == text.size() && i + 1 <= u16.size()) byte_of_u16[i] = byte_of_u16[i + 1];
  }
  return out;
}

// Script per code point, common and inherited taking their neighbour's.
std::vector<UScriptCode> scripts_of(const std::vector<CodePoint>& cps) {
  std::vector<UScriptCode> script(cps.size(), USCRIPT_COMMON);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    UErrorCode e = U_ZERO_ERROR;
    script[i] = uscript_getScript(UChar32(cps[i].c), &e);
  }
  // The forward pass hands each neutral character the script before it. Neutrals at the very start
  // find none and stay common for the backward pass.
  UScriptCode last = USCRIPT_COMMON;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (script[i] == USCRIPT_COMMON || script[i] == USCRIPT_INHERITED) script[i] = last;
    else last = script[i];
  }
  // Going backwards, leading neutrals take the first real script after them, so an opening bracket
  // before Hebrew is shaped with it. Text with no real script at all, such as "123", becomes
  // Latin.
  last = USCRIPT_LATIN;
  for (std::size_t i = cps.size(); i-- > 0;) {
    if (script[i] == USCRIPT_COMMON || script[i] == USCRIPT_INHERITED) script[i] = last;
    else last = script[i];
  }
  return script;
}

// Faces per code point: the span's own, or a fallback that has the character.
std::vector<std::size_t> faces_of(FontSystem& fonts, std::span<const TextSpan> spans,
                                  const std::vector<CodePoint>& cps, const std::vector<std::size_t>& span_of_byte,
                                  const std::vector<std::size_t>& preferred) {
  std::vector<std::size_t> face(cps.size(), 0);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const std::size_t s = span_of_byte[cps[i].byte];
    const TextAttrs& a = spans[s].attrs;
    const char32_t c = cps[i].c;
    const int8_t gc = int8_t(u_charType(UChar32(c)));
    // Besides marks, this covers the zero width joiner, variation selectors, emoji skin tones and
    // emoji tag characters. A face of their own would put them in another item, and HarfBuzz could
    // no longer combine them with their base.
    const bool joins = gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
                       (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
    if (i > 0 && joins && span_of_byte[cps[i - 1].byte] == s) {
      face[i] = face[i - 1];  // marks and joiners stay with their base
    } else if (is_blank(c) || c < 0x20) {
      // Blanks and control characters need no visible glyph, so no fallback is looked up for them
      // and they don't split a run over a missing character.
      face[i] = preferred[s];
    } else {
      face[i] = fonts.fallback_for(c, preferred[s], a.weight, a.italic).value_or(preferred[s]);
    }
  }
  return face;
}

// Items: runs of one span, face, direction and script.
template <typename LevelAt>
std::vector<Item> items_of(const std::string& text, const std::vector<CodePoint>& cps,
                           const std::vector<std::size_t>& span_of_byte, const std::vector<std::size_t>& face,
                           const std::vector<UScriptCode>& script, LevelAt&& level_at) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const std::size_t s = span_of_byte[cps[i].byte];
    // An odd bidi level means right to left.
    const bool rtl = (level_at(cps[i].u16) & 1) != 0;
    if (items.empty() || items.back().span != s || items.back().face != face[i] || items.back().rtl != rtl ||
        items.back().script != script[i]) {
      Item it;
      it.start = cps[i].byte;
      it.span = s;
      it.face = face[i];
      it.rtl = rtl;
      it.script = script[i];
      items.push_back(it);
    }
    // The end moves with each code point added, so the items cover the text without gaps or
    // overlaps.
    items.back().end = i + 1 < cps.size() ? cps[i + 1].byte : text.size();
  }
  return items;
}

// Shaping: each item's glyphs from HarfBuzz, with their cluster's bytes.
void shape_items(FontSystem& fonts, std::span<const TextSpan> spans, const std::string& text,
                 std::vector<Item>& items) {
  hb_buffer_t* buf = hb_buffer_create();
  const hb_language_t lang = hb_language_from_string(fonts.locale().c_str(), -1);
  for (Item& it : items) {
    const TextAttrs& a = spans[it.span].attrs;
    hb_font_t* font = fonts.hb_font(it.face, a.size);
    // An item without a font keeps no glyphs: it adds no width, but its line still counts its
    // height.
    if (!font) continue;
    hb_buffer_clear_contents(buf);
    // The whole text is passed with the item as a window into it. HarfBuzz then sees the
    // characters on both sides, which matters for joining scripts such as Arabic, and its cluster
    // values are byte offsets into the full text rather than into the item.
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(it.start), int(it.end - it.start));
    hb_buffer_set_direction(buf, it.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, hb_script_of(it.script));
    hb_buffer_set_language(buf, lang);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // Cluster ends: the next larger cluster start in the item, or its end.
    std::vector<std::size_t> starts;
    for (unsigned g = 0; g < n; ++g) starts.push_back(info[g].cluster);
    // Right-to-left items report clusters in falling order, and several glyphs may share one. For
    // an item of bytes 3 to 9 with clusters 7, 5, 3 the sorted starts are 3, 5, 7, so the glyph at
    // 5 ends at 7 and the glyph at 7 ends at 9.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (unsigned g = 0; g < n; ++g) {
      LayoutGlyph lg;
      lg.face = it.face;
      lg.glyph_id = info[g].codepoint;
      lg.width = float(pos[g].x_advance) / 64.0f;
      lg.x = float(pos[g].x_offset) / 64.0f;  // offset for now; pen added when placed
      lg.y_offset = float(pos[g].y_offset) / 64.0f;
      lg.size = a.size;
      lg.start = info[g].cluster;
      auto nx = std::upper_bound(starts.begin(), starts.end(), lg.start);
      lg.end = nx == starts.end() ? it.end : *nx;
      lg.metadata = a.metadata;
      bool blank = true;
      for (std::size_t p = lg.start; p < lg.end;) {
        if (!is_blank(unicode::next_code_point(text, p))) {
          blank = false;
          break;
        }
      }
      lg.blank = blank;
      it.glyphs.push_back(lg);
    }
  }
  hb_buffer_destroy(buf);
}

// Widths of byte ranges: the advance per code point start byte (summing the
// glyphs of its cluster), summed from the start of the text.
class Advances {
 public:
  // A cluster's whole advance sits on its first byte and its other bytes hold zero. For an "ffi"
  // ligature starting at byte 1, width_of(1, 2) is the full ligature and width_of(2, 4) is 0. The
  // text is held by reference and has to outlive this object.
  Advances(const std::string& text, const std::vector<Item>& items) : text_(text), prefix_(text.size() + 1, 0) {
    std::vector<float> adv_at(text.size() + 1, 0);
    for (const Item& it : items) {
      for (const LayoutGlyph& g : it.glyphs) adv_at[g.start] += g.width;
    }
    for (std::size_t b = 0; b < text.size(); ++b) prefix_[b + 1] = prefix_[b] + adv_at[b];
  }

  float width_of(std::size_t from, std::size_t to) const { return float(prefix_[to] - prefix_[from]); }

  // The end of [from, to) without its trailing blanks and line ends.
  std::size_t trailing_blank_from(std::size_t from, std::size_t to) const {
    std::size_t t = to;
    while (t > from) {
      // Steps back over UTF-8 continuation bytes to the start of the last character. A range of
      // blanks only gives back `from`.
      std::size_t k = t - 1;
      while (k > from && (std::uint8_t(text_[k]) & 0xC0) == 0x80) --k;
      std::size_t p = k;
      const char32_t c = unicode::next_code_point(text_, p);
      if (!is_blank(c) && c != '\n' && c != '\r') break;
      t = k;
    }
    return t;
  }

 private:
  const std::string& text_;
  std::vector<double> prefix_;
};

// A break iterator of `type` for `locale` over `t`, from start; null when ICU
// has none. Opening one loads and builds its rules, which costs more than
// breaking a card's words, so each thread keeps the few it used and points
// them at each new text. Valid until the next call of the same type and
// locale on this thread.
UBreakIterator* break_iterator(UBreakIteratorType type, const std::string& locale, const Utf16Text& t) {
  struct Closer {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
  };
  struct Held {
    UBreakIteratorType type;
    std::string locale;
    std::unique_ptr<UBreakIterator, Closer> iterator;
  };
  // Texts come in a handful of locales; more than this are opened afresh.
  constexpr std::size_t kHeld = 8;
  // One list per thread, so the iterators need no lock.
  thread_local std::vector<Held> held;
  auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.type == type && h.locale == locale; });
  UErrorCode e = U_ZERO_ERROR;
  if (it == held.end()) {
    std::unique_ptr<UBreakIterator, Closer> opened(ubrk_open(type, locale.c_str(), nullptr, 0, &e));
    if (U_FAILURE(e) || !opened) return nullptr;
    // The iterator opened earliest is closed to make room, however recently it was used, and a
    // pointer to it ends there.
    if (held.size() == kHeld) held.erase(held.begin());
    held.push_back({type, locale, std::move(opened)});
    // The erase and push_back above invalidate `it`, so it is taken afresh.
    it = std::prev(held.end());
  }
  // ICU keeps a pointer to the UTF-16 text instead of copying it, so `t` must stay alive and
  // unchanged while the iterator is walked.
  ubrk_setText(it->iterator.get(), reinterpret_cast<const UChar*>(t.u16.data()), int32_t(t.u16.size()), &e);
  if (U_FAILURE(e)) return nullptr;
  return it->iterator.get();
}

// A break opportunity, hard for a line end in the text.
struct Break {
  std::size_t byte;
  bool hard;
};

// Break opportunities, with hard breaks marked.
std::vector<Break> line_breaks(FontSystem& fonts, const Utf16Text& t, std::size_t text_size) {
  std::vector<Break> breaks;
  if (UBreakIterator* bi = break_iterator(UBRK_LINE, fonts.locale(), t)) {
    // The first call to ubrk_next already moves past offset 0, so the start of the text is not
    // listed as a break.
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) {
      const int32_t status = ubrk_getRuleStatus(bi);
      breaks.push_back({t.byte_of_u16[std::size_t(p)], status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
    }
  }
  // greedy_lines needs the last break to be the end of the text. When ICU gives no iterator, this
  // leaves the whole text as one segment.
  if (breaks.empty() || breaks.back().byte != text_size) breaks.push_back({text_size, false});
  return breaks;
}

// Grapheme boundaries, for segments wider than a whole line.
std::vector<std::size_t> grapheme_bounds(FontSystem& fonts, const Utf16Text& t) {
  std::vector<std::size_t> graphemes;
  if (UBreakIterator* bi = break_iterator(UBRK_CHARACTER, fonts.locale(), t)) {
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) graphemes.push_back(t.byte_of_u16[std::size_t(p)]);
  }
  return graphemes;
}

// Greedy lines over the segments between break opportunities, as byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> greedy_lines(const std::vector<Break>& breaks,
                                                              const std::vector<std::size_t>& graphemes,
                                                              const Advances& adv, std::size_t text_size,
                                                              std::optional<float> wrap_width) {
  std::vector<std::pair<std::size_t, std::size_t>> line_ranges;
  std::size_t line_start = 0, seg_start = 0;
  float line_full = 0;  // the line so far, trailing blanks included
  // Without a wrap width nothing exceeds the limit, and only hard breaks end lines.
  const float limit = wrap_width ? *wrap_width : INFINITY;
  for (const Break& br : breaks) {
    const std::size_t seg_end = br.byte;
    const std::size_t ink_end = adv.trailing_blank_from(seg_start, seg_end);
    const float seg_ink = adv.width_of(seg_start, ink_end);
    const float seg_full = adv.width_of(seg_start, seg_end);
    // Only the segment's ink has to fit; its trailing blanks may hang over the edge. With a limit
    // of 100 and 55 used, a word of 45 ink and 5 blank still fits, while one of 50 ink wraps. The
    // first test keeps a line from being closed while empty.
    if (seg_start > line_start && line_full + seg_ink > limit) {
      line_ranges.push_back({line_start, seg_start});
      line_start = seg_start;
      line_full = 0;
    }
    if (seg_start == line_start && seg_ink > limit) {
      // A segment alone wider than the line: cut it between graphemes.
      std::size_t from = seg_start;
      float acc = 0;
      std::size_t prev_g = seg_start;
      for (std::size_t g : graphemes) {
        if (g <= seg_start) continue;
        if (g > ink_end) break;
        const float gw = adv.width_of(prev_g, g);
        // The second test leaves at least one grapheme on each line, even one wider than the
        // limit. With a limit of 25 and five graphemes 10 wide, the cuts fall after the second and
        // fourth, and the fifth carries on below.
        if (acc + gw > limit && prev_g > from) {
          line_ranges.push_back({from, prev_g});
          from = prev_g;
          acc = 0;
        }
        acc += gw;
        prev_g = g;
      }
      // The last piece stays open, so following segments can still join it on the same line.
      line_start = from;
      line_full = acc + adv.width_of(ink_end, seg_end);
    } else {
      line_full += seg_full;
    }
    seg_start = seg_end;
    // The line keeps its newline bytes, so "a\n\nb" gives the ranges 0-2, 2-3 and 3-4, the middle
    // one being the blank line. A hard break at the very end of the text opens no further line.
    if (br.hard && seg_end < text_size) {
      line_ranges.push_back({line_start, seg_end});
      line_start = seg_end;
      line_full = 0;
    }
  }
  if (line_start < text_size || line_ranges.empty()) line_ranges.push_back({line_start, text_size});
  return line_ranges;
}

// A visual run of a line: bytes [from, to) in one direction.
struct VisualRun {
  std::size_t from, to;
  bool rtl;
};

// Visual runs of the line [ls, le), from the paragraph's direction levels;
// one left-to-right run when those are missing.
std::vector<VisualRun> visual_runs(UBiDi* bidi, bool bidi_ok, const Utf16Text& t, std::size_t ls, std::size_t le) {
  const std::vector<std::size_t>& byte_of_u16 = t.byte_of_u16;
  std::vector<VisualRun> runs;
  // The line's byte range becomes a UTF-16 range, since ICU's bidi works in those units.
  const std::size_t lu0 = std::lower_bound(byte_of_u16.begin(), byte_of_u16.end() - 1, ls) - byte_of_u16.begin();
  std::size_t lu1 = t.u16.size();
  for (std::size_t u = lu0; u < t.u16.size(); ++u) {
    if (byte_of_u16[u] >= le) {
      lu1 = u;
      break;
    }
  }
  bool runs_ok = false;
  if (bidi_ok && lu1 > lu0) {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> ln(ubidi_openSized(int32_t(lu1 - lu0), 0, &e));
    // Reordering is done per line, after breaking, because the visual order depends on which
    // characters share the line. ICU also puts the line's trailing white space back at the
    // paragraph's level here.
    ubidi_setLine(bidi, int32_t(lu0), int32_t(lu1), ln.get(), &e);
    if (U_SUCCESS(e)) {
      const int32_t count = ubidi_countRuns(ln.get(), &e);
      for (int32_t r = 0; U_SUCCESS(e) && r < count; ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(ln.get(), r, &start, &length);
        // ICU gives the run's logical start relative to the line, so lu0 is added before mapping
        // back to bytes.
        runs.push_back({byte_of_u16[lu0 + std::size_t(start)], byte_of_u16[lu0 + std::size_t(start + length)],
                        dir == UBIDI_RTL});
      }
      runs_ok = U_SUCCESS(e);
    }
  }
  // This also drops runs gathered before a failure, which would cover only part of the line.
  if (!runs_ok) runs = {{ls, le, false}};
  return runs;
}

}  // namespace

TextLayout layout_text(FontSystem& fonts, std::span<const TextSpan> spans, std::optional<float> wrap_width) {
  TextLayout out;
  std::vector<std::size_t> span_of_byte;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    out.text += spans[s].text;
    // Gives one span index to each byte; resize fills just the bytes this span added.
    span_of_byte.resize(out.text.size(), s);
  }
  const std::string& text = out.text;
  // Without text or faces the result has no lines, though the joined text is still returned.
  if (text.empty() || fonts.face_count() == 0) return out;

  const Utf16Text utf16 = code_points(text);
  const std::vector<CodePoint>& cps = utf16.cps;
  const std::u16string& u16 = utf16.u16;

  // Direction levels.
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(int32_t(u16.size()), 0, &err));
  // The base direction comes from the first strong character, left to right if there is none. The
  // bidi object points into u16, which must therefore outlive it.
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(u16.data()), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr,
                &err);
  const bool bidi_ok = U_SUCCESS(err);
  auto level_at = [&](std::size_t u) -> UBiDiLevel { return bidi_ok ? ubidi_getLevelAt(bidi.get(), int32_t(u)) : 0; };

  const std::vector<UScriptCode> script = scripts_of(cps);
  std::vector<std::size_t> preferred(spans.size(), 0);
  for (std::size_t s = 0; s < spans.size(); ++s) {
    preferred[s] = fonts.match(spans[s].attrs.family, spans[s].attrs.weight, spans[s].attrs.italic).value_or(0);
  }
  const std::vector<std::size_t> face = faces_of(fonts, spans, cps, span_of_byte, preferred);
  std::vector<Item> items = items_of(text, cps, span_of_byte, face, script, level_at);
  shape_items(fonts, spans, text, items);

  const Advances adv(text, items);
  const std::vector<std::pair<std::size_t, std::size_t>> line_ranges =
      greedy_lines(line_breaks(fonts, utf16, text.size()), grapheme_bounds(fonts, utf16), adv, text.size(), wrap_width);

  // Place each line in visual order.
  float top = 0;
  for (const auto& [ls, le] : line_ranges) {
    LayoutLine line;
    line.top = top;
    float height = 0, asc = 0, desc = 0;
    std::vector<std::size_t> line_items;
    for (std::size_t k = 0; k < items.size(); ++k) {
      // An item may cross several lines; it is listed for each line it overlaps, and its glyphs
      // are sorted out further down.
      if (items[k].end > ls && items[k].start < le) line_items.push_back(k);
    }
    for (std::size_t k : line_items) {
      const TextAttrs& a = spans[items[k].span].attrs;
      height = std::max(height, a.line_height);
      const FaceMetrics m = fonts.metrics(items[k].face, a.size);
      asc = std::max(asc, m.ascent);
      desc = std::max(desc, m.descent);
    }
    if (line_items.empty()) {
      const std::size_t s = span_of_byte[std::min(ls, text.size() - 1)];
      height = spans[s].attrs.line_height;
      const FaceMetrics m = fonts.metrics(preferred[s], spans[s].attrs.size);
      asc = m.ascent;
      desc = m.descent;
    }
    line.height = height;
    // Centres the tallest ascent and descent in the line height. With a height of 20, ascent 12
    // and descent 4, 2 px are left above and the baseline is 14 below the top.
    line.baseline = top + (height - (asc + desc)) / 2 + asc;

    // Visual runs of the line.
    const std::vector<VisualRun> runs = visual_runs(bidi.get(), bidi_ok, utf16, ls, le);

    float pen = 0;
    const std::size_t ink_end = adv.trailing_blank_from(ls, le);
    float ink_right = 0;
    for (const VisualRun& run : runs) {
      std::vector<std::size_t> run_items;
      for (std::size_t k : line_items) {
        if (items[k].end > run.from && items[k].start < run.to) run_items.push_back(k);
      }
      // Items are listed in text order, so a right-to-left run needs the last one first. The
      // glyphs inside each item are already in visual order and are not reversed.
      if (run.rtl) std::reverse(run_items.begin(), run_items.end());
      for (std::size_t k : run_items) {
        for (const LayoutGlyph& g : items[k].glyphs) {
          // A glyph goes to the line and run that hold its cluster's first byte, so a cluster
          // reaching over a boundary is placed once.
          if (g.start < std::max(run.from, ls) || g.start >= std::min(run.to, le)) continue;
          const char c0 = text[g.start];
          if (c0 == '\n' || c0 == '\r') continue;
          LayoutGlyph placed = g;
          placed.x = pen + g.x;
          pen += g.width;
          // The pen still moves over trailing blanks, but they don't raise the line's ink edge
          // themselves.
          if (g.start < ink_end) ink_right = std::max(ink_right, pen);
          line.glyphs.push_back(placed);
        }
      }
    }
    line.width = ink_right;
    out.lines.push_back(std::move(line));
    top += height;
  }
  return out;
}

}  // namespace palvoro::text
