// The host's fonts: faces baked into the toolkit atlas per family and size
// on first use, characters added between frames, and laid-out texts.
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "base/src/hash.h"
#include "base/src/unicode.h"
#include "ui-kit/src/host/bidi.h"
#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// Every character of Unicode is a toolkit character: emoji and the other
// characters above U+FFFF are baked and drawn like the rest.
static_assert(sizeof(ImWchar) == 4, "the toolkit must be built with 32-bit characters (IMGUI_USE_WCHAR32)");

namespace {

// Sizes are baked in quarter points.
int size_key(float size) { return int(std::lround(std::clamp(finite_or(size, 13), 1.0f, 512.0f) * 4)); }

// Every text face is baked with these; anything else a text meets is added
// when it first appears.
constexpr ImWchar kBaseRanges[] = {
    0x0020, 0x007E,  // Basic Latin
    0x00A0, 0x017F,  // Latin-1 and Latin Extended-A
    0x2010, 0x2027,  // dashes, quotes, bullets, the ellipsis
    0x2030, 0x203A,  // per mille, primes, single angle quotes
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2193,  // arrows
    0x21A9, 0x21A9, 0x21E5, 0x21E7, 0x2212, 0x2212, 0x2303, 0x2303, 0x2318, 0x2318,
    0x2325, 0x2326, 0x232B, 0x232B, 0x238B, 0x238B,  // key glyphs
    0x2248, 0x2248,  // almost equal: the size estimates' "≈", right from their first frame
    0x2260, 0x2265,  // not equal, at most, at least
};

bool in_base_ranges(char32_t c) {
  for (std::size_t i = 0; i + 1 < std::size(kBaseRanges); i += 2)
    if (c >= kBaseRanges[i] && c <= kBaseRanges[i + 1]) return true;
  return false;
}

bool is_icon_family(FontFamily f) { return f == FontFamily::Icons || f == FontFamily::IconsFill; }

// The small alphabets whose letters are typed one by one: the block a
// character lies in, when it is one of them.
std::optional<std::pair<char32_t, char32_t>> alphabet_of(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kAlphabets[] = {
      {0x0370, 0x03FF},  // Greek
      {0x0400, 0x04FF},  // Cyrillic
      {0x0530, 0x058F},  // Armenian
      {0x0590, 0x05FF},  // Hebrew
      {0x0600, 0x06FF},  // Arabic
      {0x0E00, 0x0E7F},  // Thai
      {0x10A0, 0x10FF},  // Georgian
  };
  for (const auto& block : kAlphabets)
    if (c >= block.first && c <= block.second) return block;
  return std::nullopt;
}

// While characters wait for a bake, the faces there are show nothing in
// their place rather than the missing-glyph mark, which reads as a wrong
// character ("?") until the glyphs come. The next atlas's faces have their
// mark again, for what no face has.
void blank_missing_glyphs(FontAtlas& F) {
  for (auto& [key, font] : F.baked)
    if (const ImFontGlyph* space = font->FindGlyphNoFallback(' ')) font->FallbackGlyph = space;
}

}  // namespace

bool paintable_now(ImFont* font, FontFamily family, std::string_view text) {
  if (!font) return false;
  if (!is_icon_family(family)) return true;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (!font->FindGlyphNoFallback(ImWchar(c))) return false;
  }
  return true;
}

void Host::set_fonts(const FontDefinitions& definitions) {
  cancel_font_bake();  // it reads the definitions replaced here
  std::uint64_t generation = atlas_->generation;
  std::function<void()> wake = std::move(atlas_->wake_when_baked);
  // The faces there are draw from the page until the next bake is in.
  GlyphPage page = std::move(atlas_->page);
  // What was prepared before the first fonts came is baked with them, in
  // the one bake below rather than a second one straight after.
  FontAtlas before = atlas_->loaded ? FontAtlas{} : std::move(*atlas_);
  *atlas_ = FontAtlas{};
  atlas_->generation = generation;
  atlas_->page = std::move(page);
  atlas_->wake_when_baked = std::move(wake);
  atlas_->loaded = true;
  atlas_->defs = definitions;
  atlas_->wanted = std::move(before.wanted);
  atlas_->extra = std::move(before.extra);
  atlas_->tried = std::move(before.tried);
  // The text styles of the kit are baked up front so that the first frame
  // already measures with the right faces.
  for (auto [family, size] : std::initializer_list<std::pair<FontFamily, float>>{
           {FontFamily::Proportional, 11}, {FontFamily::Proportional, 12}, {FontFamily::Proportional, 13},
           {FontFamily::Medium, 12}, {FontFamily::Medium, 13}, {FontFamily::SemiBold, 15},
           {FontFamily::ExtraBold, 20}, {FontFamily::ExtraBold, 28}, {FontFamily::Monospace, 12}})
    atlas_->wanted.insert({int(family), size_key(size)});
  // The kit's own icons are baked from the start rather than met one by one.
  for (ImWchar c : {0xE13A, 0xE140, 0xE182, 0xE184, 0xE2CE, 0xE30C, 0xE4E0, 0xE4E2, 0xE4F6, 0xE4F8}) {
    atlas_->extra.insert(c);
    atlas_->tried.insert(c);
  }
  atlas_->dirty = true;
  if (!frame_open_) rebuild_fonts_if_needed();
}

bool Host::has_fonts() const { return atlas_->loaded; }

// Asked before the first `set_fonts`, the faces wait for it and are baked
// with the kit's own, in one build.
void Host::prepare_fonts(std::span<const FontChoice> faces, std::u32string_view characters) {
  FontAtlas& F = *atlas_;
  for (const FontChoice& f : faces)
    if (F.wanted.insert({int(f.family), size_key(f.size)}).second) F.dirty = true;
  for (char32_t c : characters) {
    if (c < 0x20 || c > IM_UNICODE_CODEPOINT_MAX || in_base_ranges(c)) continue;
    F.tried.insert(ImWchar(c));
    if (F.extra.insert(ImWchar(c)).second) F.dirty = true;
  }
  if (F.loaded && !frame_open_) rebuild_fonts_if_needed();
}

std::uint64_t Host::font_atlas_generation() const { return atlas_->generation; }

const GlyphPage& Host::font_page() const { return atlas_->page; }

std::uint64_t font_bytes(const Host& host) {
  const ImFontAtlas* atlas = host.context()->IO.Fonts;
  const std::uint64_t texels = std::uint64_t(atlas->TexWidth) * std::uint64_t(atlas->TexHeight);
  std::uint64_t total = host.font_page().bytes() + (atlas->TexPixelsRGBA32 ? texels * 4 : 0) +
                        (atlas->TexPixelsAlpha8 ? texels : 0);
  for (const ImFontConfig& c : atlas->ConfigData)
    if (c.FontDataOwnedByAtlas) total += std::uint64_t(c.FontDataSize);
  return total;
}

ImFont* Host::toolkit_font(FontChoice choice) {
  // Looked up several times for every text a frame: a face met lately is
  // found among its family's last sizes before anything else is looked at.
  std::uint32_t size_bits;
  std::memcpy(&size_bits, &choice.size, sizeof size_bits);
  const auto family = std::size_t(choice.family);
  FontAtlas::RecentFaces* recent = family < atlas_->recent_faces.size() ? &atlas_->recent_faces[family] : nullptr;
  if (recent)
    for (std::size_t k = 0; k < FontAtlas::RecentFaces::kSizes; ++k)
      if (recent->fonts[k] && recent->size_bits[k] == size_bits) return recent->fonts[k];
  const auto look_up = [&]() __attribute__((noinline)) -> ImFont* {
    ImGuiIO& io = ctx_->IO;
    ImFont* fallback = io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0] : nullptr;
    if (!atlas_->loaded) return fallback;
    FontAtlas& F = *atlas_;
    std::pair<int, int> key{int(choice.family), size_key(choice.size)};
    if (auto it = F.baked.find(key); it != F.baked.end()) {
      if (recent) {
        const std::size_t k = recent->next++ % FontAtlas::RecentFaces::kSizes;
        recent->size_bits[k] = size_bits;
        recent->fonts[k] = it->second;
      }
      return it->second;
    }
    if (F.wanted.insert(key).second) {
      // Baked before the next frame, which must come even when nothing else
      // asks for one, or this size's stand-in stays on screen.
      F.dirty = true;
      request_repaint();
    }
    // Until the next rebuild the nearest baked size of the family stands in.
    ImFont* best = nullptr;
    int best_d = 1 << 30;
    for (auto& [k, f] : F.baked) {
      if (k.first != key.first) continue;
      int d = std::abs(k.second - key.second);
      if (d < best_d) best_d = d, best = f;
    }
    if (!best && !F.baked.empty() && !is_icon_family(choice.family)) best = F.baked.begin()->second;
    return best ? best : fallback;
  };
  return look_up();
}

void Host::note_missing(ImFont* font, FontChoice, std::string_view text) {
  if (!atlas_->loaded || !font) return;
  FontAtlas& F = *atlas_;
  bool asked = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::next_code_point(text, at);
    if (c < 0x20 || c > IM_UNICODE_CODEPOINT_MAX || c == unicode::kReplacement) continue;
    if (font->FindGlyphNoFallback(ImWchar(c))) continue;
    if (!F.tried.insert(ImWchar(c)).second) continue;
    F.extra.insert(ImWchar(c));
    // The rest of a small alphabet comes with its first letter: the word
    // being typed then needs one bake, not one a letter.
    if (const auto block = alphabet_of(c))
      for (char32_t k = block->first; k <= block->second; ++k)
        if (F.tried.insert(ImWchar(k)).second) F.extra.insert(ImWchar(k));
    asked = true;
  }
  if (!asked) return;
  F.dirty = true;
  blank_missing_glyphs(F);
  // Ask for the frame that shows the real glyphs.
  request_repaint();
}

Vec2 Host::text_extent(ImFont* font, FontChoice choice, std::string_view text) {
  const auto measure = [&] {
    note_missing(font, choice, text);
    const ImVec2 ext = font->CalcTextSizeA(choice.size, FLT_MAX, 0, text.data(), text.data() + text.size());
    return Vec2{ext.x, ext.y};
  };
  if (!font) return {};
  // Changing texts (times, counts) would fill the table without end: it
  // starts again when it holds this many.
  constexpr std::size_t kMaxTexts = 8192;
  std::uint32_t size_bits;
  std::memcpy(&size_bits, &choice.size, sizeof size_bits);
  const std::uint64_t face = (std::uint64_t(reinterpret_cast<std::uintptr_t>(font)) * 0x9E3779B97F4A7C15ull) ^
                             (std::uint64_t(size_bits) << 17);
  FontAtlas& F = *atlas_;
  // A text measured from the same place before is found without hashing
  // its characters; they are still compared, so a string changed in place
  // is looked up again.
  const std::uint64_t where =
      ((std::uint64_t(reinterpret_cast<std::uintptr_t>(text.data())) ^ (std::uint64_t(text.size()) << 40)) + face) *
      0x9E3779B97F4A7C15ull;
  FontAtlas::RecentText& recent = F.recent_texts[std::size_t(where >> 55) % F.recent_texts.size()];
  if (const FontAtlas::TextSize* t = recent.size;
      t && recent.data == text.data() && t->font == font && t->size == choice.size && t->text == text)
    return t->extent;
  const std::uint64_t key = std::hash<std::string_view>{}(text) ^ face;
  auto& table = F.text_sizes;
  if (auto it = table.find(key); it != table.end()) {
    const FontAtlas::TextSize& t = it->second;
    if (t.font != font || t.size != choice.size || t.text != text) return measure();  // another text with the same hash
    recent = {text.data(), &t};
    return t.extent;
  }
  const Vec2 ext = measure();
  if (table.size() >= kMaxTexts) F.clear_text_sizes();
  const FontAtlas::TextSize& made = table.emplace(key, FontAtlas::TextSize{font, choice.size, std::string(text), ext}).first->second;
  recent = {text.data(), &made};
  return ext;
}

namespace font_bake {

// An atlas baked from the faces and characters wanted: the toolkit's own
// atlas object with its pixels, and the face made for each (family, size).
struct BakedAtlas {
  ImFontAtlas* atlas = nullptr;  // owned until taken in
  std::map<std::pair<int, int>, ImFont*> baked;
  ImVector<ImWchar> text_ranges, icon_ranges, emoji_ranges;
  BakedAtlas() = default;
  BakedAtlas(const BakedAtlas&) = delete;
  BakedAtlas& operator=(const BakedAtlas&) = delete;
  ~BakedAtlas() {
    if (atlas) IM_DELETE(atlas);
  }
};

// Bakes `into` (emptied first). Touches no toolkit context, so it may run
// on any thread while the definitions stay as they are.
void bake(BakedAtlas& into, ImFontAtlas* atlas, const FontDefinitions& defs,
          const std::set<std::pair<int, int>>& wanted, const std::set<ImWchar>& extra) {
  into.atlas = atlas;
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas->AddFontDefault();

  // Ranges: the base set plus every character met so far; icon faces take
  // only the private-use characters met, a colour emoji face only the
  // characters met that are shown as emoji.
  into.text_ranges.clear();
  into.icon_ranges.clear();
  into.emoji_ranges.clear();
  for (ImWchar c : kBaseRanges) into.text_ranges.push_back(c);
  for (ImWchar c : extra) {
    into.text_ranges.push_back(c);
    into.text_ranges.push_back(c);
    into.icon_ranges.push_back(c);
    into.icon_ranges.push_back(c);
    if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION)) {
      into.emoji_ranges.push_back(c);
      into.emoji_ranges.push_back(c);
    }
  }
  for (ImVector<ImWchar>* r : {&into.icon_ranges, &into.emoji_ranges})
    if (r->empty()) {
      r->push_back(0xE000);
      r->push_back(0xE000);
    }
  const bool emoji_met = into.emoji_ranges[0] != 0xE000;
  into.text_ranges.push_back(0);
  into.icon_ranges.push_back(0);
  into.emoji_ranges.push_back(0);

  into.baked.clear();
  for (auto [family, qsize] : wanted) {
    float px = float(qsize) / 4.0f;
    auto fam = defs.families.find(std::string(family_name(FontFamily(family))));
    ImFont* made = nullptr;
    if (fam != defs.families.end()) {
      for (const std::string& name : fam->second) {
        auto src = defs.fonts.find(name);
        if (src == defs.fonts.end() || src->second.data.empty()) continue;
        if (src->second.emoji && !emoji_met) continue;  // nothing to give yet
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = made != nullptr;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.2f", name.c_str(), double(px));
        const ImWchar* ranges = is_icon_family(FontFamily(family)) ? into.icon_ranges.Data
                                : src->second.emoji                 ? into.emoji_ranges.Data
                                                                    : into.text_ranges.Data;
        unsigned char* data = const_cast<unsigned char*>(src->second.data.data());
        ImFont* f = atlas->AddFontFromMemoryTTF(data, int(src->second.data.size()), px, &cfg, ranges);
        // The atlas copies a face it does not own for every size; every size
        // reads our one copy instead, which outlives the atlas's faces.
        if (ImFontConfig& added = atlas->ConfigData.back(); added.FontDataOwnedByAtlas && added.FontData != data) {
          IM_FREE(added.FontData);
          added.FontData = data;
          added.FontDataOwnedByAtlas = false;
        }
        if (!made) made = f;
      }
    }
    if (made) into.baked[{family, qsize}] = made;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  if (!atlas->Build()) {
    // A face the builder refuses: fall back to the toolkit's own font alone.
    atlas->Clear();
    atlas->AddFontDefault();
    into.baked.clear();
    atlas->Build();
  }
  // Joiners and variation selectors met (as in an emoji sequence) show
  // nothing and take no room, rather than the missing-glyph mark. Only
  // those below U+10000: a face's lookup tables run to its highest
  // character, and the few ignorables above it (tags) are rare.
  std::vector<ImWchar> ignorable;
  for (ImWchar c : extra)
    if (c <= 0xFFFF && u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) ignorable.push_back(c);
  if (!ignorable.empty())
    for (auto& [key, font] : into.baked) {
      bool added = false;
      for (ImWchar c : ignorable)
        if (!font->FindGlyphNoFallback(c)) {
          font->AddGlyph(nullptr, c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
          added = true;
        }
      if (added) font->BuildLookupTable();
    }
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
}

}  // namespace font_bake

using font_bake::BakedAtlas;

struct FontAtlas::Bake {
  WindowJob job;
  std::unique_ptr<BakedAtlas> result;  // once the bake is in
};

void Host::bake_fonts_in_background(std::function<void()> wake) { atlas_->wake_when_baked = std::move(wake); }

void Host::cancel_font_bake() {
  // The bake reads only what it was given, so the window need not wait for
  // it: dropped, it ends behind the window, and what it made goes with it.
  atlas_->baking.reset();
}

void Host::rebuild_fonts_if_needed(bool may_wait) {
  if (!atlas_->loaded) return;
  FontAtlas& F = *atlas_;
  const bool in_background = may_wait && F.wake_when_baked && !F.baked.empty();
  if (F.bake_jobs) F.bake_jobs->answer_ready();
  if (F.baking && !F.baking->result && !in_background) {
    // A bake at once follows with everything asked for so far: the one
    // under way is not waited for.
    cancel_font_bake();
    F.dirty = true;
  }
  if (F.baking && F.baking->result) {
    // The bake's atlas is taken in; what was asked for while it ran is in
    // the next one.
    std::unique_ptr<BakedAtlas> finished = std::move(std::exchange(F.baking, nullptr)->result);
    if (in_background) {
      ImFontAtlas* old = ctx_->IO.Fonts;
      ctx_->IO.Fonts = std::exchange(finished->atlas, nullptr);
      IM_DELETE(old);
      F.baked = std::move(finished->baked);
      // The atlas's faces point into these ranges: they move with it.
      F.text_ranges.swap(finished->text_ranges);
      F.icon_ranges.swap(finished->icon_ranges);
      F.emoji_ranges.swap(finished->emoji_ranges);
      F.recent_faces.fill({});
      ++F.generation;
      F.page.take_in(*ctx_->IO.Fonts, F.baked, F.generation);
      F.clear_text_sizes();  // the faces are new
      F.galleys.clear();
      // Characters met while it ran are still on their way.
      if (F.dirty) blank_missing_glyphs(F);
      request_repaint();
    } else {
      // A bake at once follows with everything asked for so far.
      F.dirty = true;
    }
  }
  if (!F.dirty) return;
  if (in_background) {
    if (F.baking) return;  // the next bake starts once this one is in
    F.dirty = false;
    auto job = std::make_shared<FontAtlas::Bake>();
    if (!F.bake_jobs) F.bake_jobs = std::make_shared<WindowJobs>(F.wake_when_baked);
    // Its own copy of the definitions (names and spans of bytes the process
    // keeps), so that fonts set meanwhile do not change them under it. One
    // bake cannot be interrupted, and nothing is kept from it at the quit.
    job->job = F.bake_jobs->start(
        "font-bake", AtQuit::Abandon,
        [defs = F.defs, wanted = F.wanted, extra = F.extra](const CancelFlag&) {
          auto made = std::make_unique<BakedAtlas>();
          font_bake::bake(*made, IM_NEW(ImFontAtlas)(), defs, wanted, extra);
          return made;
        },
        [bake = std::weak_ptr<FontAtlas::Bake>(job)](std::unique_ptr<BakedAtlas> made) {
          if (auto b = bake.lock()) b->result = std::move(made);
        });
    if (job->job) {
      F.baking = std::move(job);
      return;
    }
    F.dirty = true;  // no thread: baked at once below
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_);
  F.dirty = false;
  BakedAtlas made;
  font_bake::bake(made, ctx_->IO.Fonts, F.defs, F.wanted, F.extra);
  made.atlas = nullptr;  // the context's own atlas, baked in place
  F.baked = std::move(made.baked);
  F.text_ranges.swap(made.text_ranges);
  F.icon_ranges.swap(made.icon_ranges);
  F.emoji_ranges.swap(made.emoji_ranges);
  F.recent_faces.fill({});
  ++F.generation;
  F.page.take_in(*ctx_->IO.Fonts, F.baked, F.generation);
  F.clear_text_sizes();  // the faces are new
  F.galleys.clear();
  if (previous) ImGui::SetCurrentContext(previous);
}

void Host::paint_galley(ImDrawList& dl, const Shape& s) {
  const Galley& g = *s.galley;
  Vec2 origin = s.rect.min;
  bool override_color = s.fill.a != 0;
  // Room for every glyph's quad is reserved at once and what is left over
  // handed back; the quads are those the toolkit writes for one character
  // (its corners from the pen position cut to whole points, the glyph's own colours
  // kept). A text that would run the list past its 16-bit indices goes
  // glyph by glyph, so the list moves on to new vertices where it would.
  const int most = int(g.glyphs.size());
  const bool batched = sizeof(ImDrawIdx) > 2 || dl._VtxCurrentIdx + unsigned(most) * 4u < (1u << 16);
  if (batched && most > 0) dl.PrimReserve(most * 6, most * 4);
  int written = 0;
  // Glyphs come in runs of one section: its face and colour are looked up
  // once a run.
  int run = -1;
  ImFont* f = nullptr;
  float size = 0, scale = 1;
  std::uint32_t col = 0;
  for (const GalleyGlyph& gl : g.glyphs) {
    if (gl.section < 0 || std::size_t(gl.section) >= g.layout.sections.size()) continue;
    if (gl.section != run) {
      const TextSection& sec = g.layout.sections[std::size_t(gl.section)];
      const Color c = override_color ? s.fill : sec.color;
      run = gl.section;
      f = c.a ? toolkit_font(sec.font) : nullptr;
      size = std::max(1.0f, sec.font.size);
      scale = f ? size / f->FontSize : 1;
      col = to_draw_color(c);
    }
    if (!f || gl.ch == '\n' || gl.ch == ' ') continue;
    const auto ch = ImWchar(gl.ch > IM_UNICODE_CODEPOINT_MAX ? IM_UNICODE_CODEPOINT_INVALID : gl.ch);
    const ImVec2 pen(origin.x + gl.rect.min.x, origin.y + gl.rect.min.y);
    if (!batched) {
      f->RenderChar(&dl, size, pen, col, ch);
      continue;
    }
    const ImFontGlyph* glyph = f->FindGlyph(ch);
    if (!glyph || !glyph->Visible) continue;
    const ImU32 c = glyph->Colored ? col | ~IM_COL32_A_MASK : col;
    const float x = float(int(pen.x)), y = float(int(pen.y));
    const float x0 = x + glyph->X0 * scale, y0 = y + glyph->Y0 * scale;
    const float x1 = x + glyph->X1 * scale, y1 = y + glyph->Y1 * scale;
    ImDrawVert* v = dl._VtxWritePtr;
    v[0] = {{x0, y0}, {glyph->U0, glyph->V0}, c};
    v[1] = {{x1, y0}, {glyph->U1, glyph->V0}, c};
    v[2] = {{x1, y1}, {glyph->U1, glyph->V1}, c};
    v[3] = {{x0, y1}, {glyph->U0, glyph->V1}, c};
    const auto at = ImDrawIdx(dl._VtxCurrentIdx);
    ImDrawIdx* i = dl._IdxWritePtr;
    i[0] = at;
    i[1] = ImDrawIdx(at + 1);
    i[2] = ImDrawIdx(at + 2);
    i[3] = at;
    i[4] = ImDrawIdx(at + 2);
    i[5] = ImDrawIdx(at + 3);
    dl._VtxWritePtr += 4;
    dl._IdxWritePtr += 6;
    dl._VtxCurrentIdx += 4;
    ++written;
  }
  if (batched && written < most) dl.PrimUnreserve((most - written) * 6, (most - written) * 4);
}

Galley Ui::layout_text(const TextLayout& layout) const { return layout_galley(*host_, layout); }

void Ui::galley(Vec2 pos, const Galley& g, Color color) {
  Shape s;
  s.kind = ShapeKind::Text;
  s.rect = Rect::from_size(pos, g.size);
  s.fill = color;
  s.text = g.text();
  s.font = g.layout.sections.empty() ? FontChoice{} : g.layout.sections.front().font;
  s.font_size = s.font.size;
  s.galley = &g;
  host_->record(*this, std::move(s));
}

TextLayout TextLayout::single(std::string text, FontChoice font, Color color, float wrap_width, int max_rows) {
  TextLayout l;
  l.sections.push_back({std::move(text), 0, font, color, 0});
  l.wrap_width = wrap_width;
  l.max_rows = max_rows;
  return l;
}

std::string Galley::text() const {
  std::string out;
  out.reserve(glyphs.size() + rows.size());
  std::optional<GalleyGlyph> last_put;
  const auto put = [&](const GalleyGlyph& g) {
    last_put = g;
    if (g.ch < 0x80) {
      out.push_back(char(g.ch));
      return;
    }
    char buf[5] = {};
    out.append(ImTextCharToUtf8(buf, g.ch > 0x10FFFF ? 0xFFFD : unsigned(g.ch)));
  };
  // Where a row broke at a space, the space is not placed: it is said
  // again between the rows' words.
  const auto space_before = [&](const GalleyGlyph& g) {
    if (!last_put) return;
    const GalleyGlyph before = *last_put;
    const std::size_t length = before.ch < 0x80 ? 1 : before.ch < 0x800 ? 2 : before.ch < 0x10000 ? 3 : 4;
    if (before.section == g.section && before.byte != std::string::npos && g.byte != std::string::npos &&
        g.byte > before.byte + length)
      out.push_back(' ');
  };
  // In the text's own order: a row with right-to-left words holds its
  // glyphs in the order they are shown, and is read back by their place in
  // the text (the overflow mark, at no place, last).
  const auto before = [](const GalleyGlyph& a, const GalleyGlyph& b) {
    return a.section != b.section ? a.section < b.section : a.byte < b.byte;
  };
  std::size_t next = 0;
  bool first_row = true;
  for (const GalleyRow& row : rows) {
    for (; next < row.first && next < glyphs.size(); ++next) put(glyphs[next]);
    const auto first = glyphs.begin() + std::ptrdiff_t(std::min(row.first, glyphs.size()));
    const auto last = glyphs.begin() + std::ptrdiff_t(std::min(row.first + row.count, glyphs.size()));
    std::vector<GalleyGlyph> logical;
    if (!std::is_sorted(first, last, before)) {
      logical.assign(first, last);
      std::stable_sort(logical.begin(), logical.end(), before);
    }
    const GalleyGlyph* begin = logical.empty() ? (first == last ? nullptr : &*first) : logical.data();
    const std::size_t count = logical.empty() ? std::size_t(last - first) : logical.size();
    if (!first_row && count > 0) space_before(begin[0]);
    for (std::size_t i = 0; i < count; ++i) put(begin[i]);
    first_row = false;
    next = std::size_t(last - glyphs.begin());
  }
  for (; next < glyphs.size(); ++next) put(glyphs[next]);
  return out;
}

// Lays a text out in steps: the characters with their advances, the rows
// they break into, the row limit with its overflow mark, the rows placed and
// aligned, and the ink bounds.
struct GalleyBuilder {
  // Characters with their advance and the height of their row.
  struct Item {
    char32_t ch;
    int section;
    std::size_t byte;
    float lead;     // space before the character (a section's leading space)
    float advance;  // including letter spacing
    float height;
    float ascent;
  };
  using Row = std::pair<std::size_t, std::size_t>;  // [first, last)

  Host& host;
  const TextLayout& layout;
  Galley g;
  float wrap = FLT_MAX;
  int max_rows = 0;
  std::vector<Item> items;
  std::vector<Row> rows;
  std::vector<Item> mark;

  GalleyBuilder(Host& host, const TextLayout& layout) : host(host), layout(layout) {
    g.layout = layout;
    wrap = layout.wrap_width > 0 && std::isfinite(layout.wrap_width) ? layout.wrap_width : FLT_MAX;
    max_rows = std::max(0, layout.max_rows);
  }

  float row_width(std::size_t a, std::size_t b) const {
    float w = 0;
    for (std::size_t k = a; k < b; ++k) w += items[k].lead + items[k].advance;
    return w;
  }

  void measure() {
    for (std::size_t si = 0; si < layout.sections.size(); ++si) {
      const TextSection& sec = layout.sections[si];
      FontChoice fc = sec.font;
      fc.size = std::max(1.0f, finite_or(fc.size, 13));
      ImFont* f = host.toolkit_font(fc);
      host.note_missing(f, fc, sec.text);
      float scale = fc.size / f->FontSize;
      float spacing = finite_or(sec.letter_spacing, 0);
      float lead = std::max(0.0f, finite_or(sec.leading_space, 0));
      // A broken byte stands for itself alone (one replacement mark), so
      // the characters after it are read as they are.
      bool first = true;
      for (std::size_t next = 0; next < sec.text.size();) {
        const std::size_t at = next;
        const char32_t c = unicode::next_code_point(sec.text, next);
        float adv = c == '\n' ? 0 : f->GetCharAdvance(ImWchar(c)) * scale + spacing;
        items.push_back({c, int(si), at, first ? lead : 0, adv, fc.size, f->Ascent * scale});
        first = false;
      }
    }
  }

  // Break into rows: at spaces when a word would pass the width, inside a
  // word only when it alone is too wide (or when asked to).
  void break_rows() {
    std::size_t start = 0;
    while (start < items.size() || (rows.empty() && items.empty())) {
      if (items.empty()) break;
      float x = 0;
      std::size_t i = start, last_space = std::string::npos;
      std::size_t end_row = items.size();
      std::size_t next = items.size();
      for (; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.ch == '\n') {
          end_row = i;
          next = i + 1;
          break;
        }
        float w = it.lead + it.advance;
        if (x + w > wrap && i > start && it.ch != ' ') {
          if (!layout.break_anywhere && last_space != std::string::npos && last_space > start) {
            end_row = last_space;  // the space itself ends the row unseen
            next = last_space + 1;
          } else {
            end_row = i;
            next = i;
          }
          break;
        }
        if (it.ch == ' ') last_space = i;
        x += w;
      }
      rows.push_back({start, end_row});
      start = next;
      if (next == items.size() && end_row != items.size() && items[end_row].ch == '\n') {
        rows.push_back({items.size(), items.size()});  // a final empty row after a line break
        break;
      }
    }
  }

  // Row limit: cut and end the last kept row with the overflow mark.
  void limit_rows() {
    bool cut = max_rows > 0 && int(rows.size()) > max_rows;
    if (cut) rows.resize(std::size_t(max_rows));
    // A single unwrapped row wider than the width (no break point) is cut too.
    if (!rows.empty() && wrap < FLT_MAX && max_rows > 0 && row_width(rows.back().first, rows.back().second) > wrap)
      cut = true;
    if (!cut || rows.empty()) return;
    g.elided = true;
    auto& [a, b] = rows.back();
    int sec = b > a ? items[b - 1].section : (items.empty() ? 0 : items[std::min(a, items.size() - 1)].section);
    FontChoice fc = layout.sections.empty() ? FontChoice{} : layout.sections[std::size_t(std::max(0, sec))].font;
    ImFont* f = host.toolkit_font(fc);
    host.note_missing(f, fc, layout.overflow);
    float scale = fc.size / f->FontSize;
    float mark_w = 0;
    const char* p = layout.overflow.data();
    const char* end = p + layout.overflow.size();
    while (p < end) {
      unsigned int c = 0;
      int n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) break;
      p += n;
      float adv = f->GetCharAdvance(ImWchar(c)) * scale;
      mark.push_back({char32_t(c), sec, std::string::npos, 0, adv, fc.size, f->Ascent * scale});
      mark_w += adv;
    }
    while (b > a && (row_width(a, b) + mark_w > wrap || items[b - 1].ch == ' ')) --b;
  }

  // Place the rows.
  void place_rows() {
    float y = 0, widest = 0;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
      auto [a, b] = rows[ri];
      float h = 0, asc = 0;
      for (std::size_t k = a; k < b; ++k) h = std::max(h, items[k].height), asc = std::max(asc, items[k].ascent);
      bool last = ri + 1 == rows.size();
      if (last)
        for (const Item& m : mark) h = std::max(h, m.height), asc = std::max(asc, m.ascent);
      if (h == 0) {
        // An empty row keeps the height of the text around it.
        float fallback = layout.sections.empty() ? 13 : layout.sections.front().font.size;
        h = a > 0 && a <= items.size() ? items[a - 1].height : fallback;
      }
      GalleyRow row;
      row.first = g.glyphs.size();
      float x = 0;
      auto place = [&](const Item& it) {
        x += it.lead;
        GalleyGlyph gl;
        gl.ch = it.ch;
        gl.section = it.section;
        gl.byte = it.byte;
        // Characters of smaller sections sit on the row's baseline.
        float top = y + (asc - it.ascent);
        gl.rect = Rect::from_size({x, top}, {it.advance, it.height});
        g.glyphs.push_back(gl);
        x += it.advance;
      };
      // Right-to-left words are placed in the order they are read, in the
      // direction of the paragraph the row belongs to (a wrapped row is no
      // paragraph of its own).
      std::vector<char32_t> shown;
      for (std::size_t k = a; k < b; ++k) shown.push_back(items[k].ch);
      if (has_right_to_left(std::span<const char32_t>(shown))) {
        std::size_t from = a, to = b;
        while (from > 0 && items[from - 1].ch != '\n') --from;
        while (to < items.size() && items[to].ch != '\n') ++to;
        std::vector<char32_t> paragraph;
        for (std::size_t k = from; k < to; ++k) paragraph.push_back(items[k].ch);
        const bool from_the_right = runs_from_the_right(std::span<const char32_t>(paragraph));
        for (std::size_t k : display_order(std::span<const char32_t>(shown), from_the_right)) place(items[a + k]);
      }
      else
        for (std::size_t k = a; k < b; ++k) place(items[k]);
      if (last)
        for (const Item& m : mark) place(m);
      row.count = g.glyphs.size() - row.first;
      row.rect = Rect::from_size({0, y}, {x, h});
      row.baseline = asc;
      g.rows.push_back(row);
      widest = std::max(widest, x);
      y += h;
    }
    g.size = {widest, y};
  }

  // Horizontal alignment within the widest row.
  void align_rows() {
    float widest = g.size.x;
    float ha = std::clamp(finite_or(layout.halign, 0), 0.0f, 1.0f);
    if (ha > 0)
      for (GalleyRow& row : g.rows) {
        float dx = (widest - row.rect.width()) * ha;
        row.rect.min.x += dx;
        row.rect.max.x += dx;
        for (std::size_t k = row.first; k < row.first + row.count; ++k) {
          g.glyphs[k].rect.min.x += dx;
          g.glyphs[k].rect.max.x += dx;
        }
      }
  }

  // Ink bounds from the glyph boxes of the faces.
  void find_ink() {
    bool any_ink = false;
    int run = -1;
    FontChoice fc;
    ImFont* f = nullptr;
    for (GalleyGlyph& gl : g.glyphs) {
      if (gl.section < 0 || std::size_t(gl.section) >= layout.sections.size()) continue;
      if (gl.section != run) {
        run = gl.section;
        fc = layout.sections[std::size_t(gl.section)].font;
        f = host.toolkit_font(fc);
      }
      const ImFontGlyph* fg = f->FindGlyph(ImWchar(gl.ch > IM_UNICODE_CODEPOINT_MAX ? IM_UNICODE_CODEPOINT_INVALID : gl.ch));
      if (!fg || !fg->Visible || gl.ch == ' ' || gl.ch == '\n') continue;
      float scale = fc.size / f->FontSize;
      Rect r{{gl.rect.min.x + fg->X0 * scale, gl.rect.min.y + fg->Y0 * scale},
             {gl.rect.min.x + fg->X1 * scale, gl.rect.min.y + fg->Y1 * scale}};
      if (!(r.width() > 0 && r.height() > 0)) continue;
      g.ink = any_ink ? Rect{{std::min(g.ink.min.x, r.min.x), std::min(g.ink.min.y, r.min.y)},
                             {std::max(g.ink.max.x, r.max.x), std::max(g.ink.max.y, r.max.y)}}
                      : r;
      any_ink = true;
    }
  }
};

Galley layout_galley(Host& host, const TextLayout& layout) {
  GalleyBuilder b(host, layout);
  b.measure();
  b.break_rows();
  b.limit_rows();
  b.place_rows();
  b.align_rows();
  b.find_ink();
  return std::move(b.g);
}

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * hash::kFnvPrime; }

std::uint64_t float_bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

std::uint64_t layout_hash(const TextLayout& l) {
  std::uint64_t h = hash::kFnvOffsetBasis;
  for (const TextSection& s : l.sections) {
    h = mix(h, std::hash<std::string_view>{}(s.text));
    h = mix(h, float_bits(s.leading_space) ^ (float_bits(s.letter_spacing) << 32));
    h = mix(h, float_bits(s.font.size) ^ (std::uint64_t(s.font.family) << 32));
    h = mix(h, std::uint64_t(s.color.r) | std::uint64_t(s.color.g) << 8 | std::uint64_t(s.color.b) << 16 |
                   std::uint64_t(s.color.a) << 24);
  }
  h = mix(h, float_bits(l.wrap_width) ^ (float_bits(l.halign) << 32));
  h = mix(h, std::uint64_t(std::uint32_t(l.max_rows)) ^ (std::uint64_t(l.break_anywhere) << 32));
  return mix(h, std::hash<std::string_view>{}(l.overflow));
}

}  // namespace

std::shared_ptr<const Galley> cached_galley(Host& host, const TextLayout& layout) {
  // Changing texts (times, counts) would fill the table without end: it
  // starts again when it holds this many.
  constexpr std::size_t kMaxGalleys = 1024;
  auto& table = host.atlas_->galleys;
  const std::uint64_t key = layout_hash(layout);
  if (auto it = table.find(key); it != table.end()) {
    if (it->second->layout == layout) return it->second;
    return std::make_shared<const Galley>(layout_galley(host, layout));  // a hash shared with another text
  }
  auto made = std::make_shared<const Galley>(layout_galley(host, layout));
  // A text met before the faces it asked for are baked is laid out again
  // with them after the rebuild, which empties the table.
  if (table.size() >= kMaxGalleys) table.clear();
  table.emplace(key, made);
  return made;
}

}  // namespace palvoro::ui_kit
