#include "ui-kit/src/host/host.h"

#include "ui-kit/src/host/bidi.h"
#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/picture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/waits.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kDragThreshold = 3.0f;

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

// Shapes tessellated in white take their colour by height: `fill_top` at the
// top edge to `fill` at the bottom, scaled by each vertex's own
// anti-aliasing coverage so the fringe keeps its fade.
void recolour_by_height(ImDrawList& dl, int first, const Shape& s) {
  float h = s.rect.height();
  for (int i = first; i < dl.VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl.VtxBuffer[i];
    float t = h > 0 ? std::clamp((v.pos.y - s.rect.min.y) / h, 0.0f, 1.0f) : 1.0f;
    float cover = float((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    auto m = [t](std::uint8_t a, std::uint8_t b) {
      return std::uint8_t(std::clamp(std::floor((1 - t) * a + t * b + 0.5f), 0.0f, 255.0f));
    };
    Color c{m(s.fill_top.r, s.fill.r), m(s.fill_top.g, s.fill.g), m(s.fill_top.b, s.fill.b), m(s.fill_top.a, s.fill.a)};
    v.col = to_draw_color(c.scaled(cover));
  }
}

// A rounded fill or border of one size tessellates to the same mesh wherever
// it stands, so each is tessellated once and then copied into place with its
// colour. Every vertex remembers whether it carried the shape's colour or the
// anti-aliasing fringe's transparent one. The meshes hang on the draw lists'
// settings (anti-aliasing flags, fringe, the atlas's white texel and line
// texels): when any of those change, all are dropped.
struct ShapeMeshes {
  enum Kind { FillRect, StrokeRect, FillCircle, StrokeCircle };
  struct Key {
    int kind;
    float w, h, rounding, width;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::size_t(k.kind);
      for (float f : {k.w, k.h, k.rounding, k.width}) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
      }
      return h;
    }
  };
  // A mesh keeps only what varies between its vertices. Most are
  // anti-aliased convex fills: vertices in pairs (an inner one in the
  // shape's colour, an outer fringe one clear), the inner fan then the
  // fringe's quads; those keep their positions alone and their indices are
  // written out again. A frame copies a few hundred meshes, so the less
  // each holds, the more of them stay in the cache.
  struct Mesh {
    bool convex_fill = false;
    int index_count = 0;
    ImVec2 uv{};                        // every vertex's, when `uvs` is empty
    std::vector<ImVec2> pos;            // from the shape's origin
    std::vector<ImVec2> uvs;
    std::vector<std::uint64_t> solid;   // a bit a vertex: the shape's colour, else the clear one (not for fills)
    std::vector<ImDrawIdx> indices;     // from the mesh's first vertex (not for fills)
  };
  static constexpr std::size_t kMaxMeshes = 4096;
  std::unordered_map<Key, Mesh, KeyHash> meshes;
  // A direct-mapped table in front of the map: most frames draw the same
  // few hundred shapes, found here by one probe. Entries point into the
  // map, whose nodes stay put until it is cleared (with this).
  struct Recent {
    Key key{-1, 0, 0, 0, 0};
    const Mesh* mesh = nullptr;
  };
  static constexpr std::size_t kRecent = 512;
  std::array<Recent, kRecent> recent{};
  void clear() {
    meshes.clear();
    recent.fill(Recent{});
  }
  int flags = 0;
  float fringe = 0;
  ImVec2 white_uv{};
  const ImVec4* line_uvs = nullptr;
};

// The indices of an anti-aliased convex fill of `n` points whose vertices
// start at `base`: the inner fan, then two triangles for each edge's fringe.
void convex_fill_indices(ImDrawIdx* out, unsigned base, int n) {
  for (int i = 2; i < n; ++i) {
    *out++ = ImDrawIdx(base);
    *out++ = ImDrawIdx(base + unsigned(i - 1) * 2);
    *out++ = ImDrawIdx(base + unsigned(i) * 2);
  }
  for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
    const unsigned in1 = base + unsigned(i1) * 2, in0 = base + unsigned(i0) * 2;
    out[0] = ImDrawIdx(in1);
    out[1] = ImDrawIdx(in0);
    out[2] = ImDrawIdx(in0 + 1);
    out[3] = ImDrawIdx(in0 + 1);
    out[4] = ImDrawIdx(in1 + 1);
    out[5] = ImDrawIdx(in1);
    out += 6;
  }
}

int convex_fill_index_count(int n) { return (n - 2) * 3 + n * 6; }

// The mesh of the shape just tessellated at the end of the list, or
// nothing when its colours are not the shape's and the clear one alone or
// its indices reach outside its own vertices.
std::optional<ShapeMeshes::Mesh> capture_mesh(const ImDrawList& dl, int v0, int nv, int i0, int ni, ImVec2 origin,
                                              ImU32 col) {
  const ImU32 clear = col & ~IM_COL32_A_MASK;
  const unsigned start = dl._VtxCurrentIdx - unsigned(nv);
  ShapeMeshes::Mesh m;
  m.index_count = ni;
  m.pos.reserve(std::size_t(nv));
  m.uv = dl.VtxBuffer[v0].uv;
  bool one_uv = true, alternating = nv % 2 == 0 && nv >= 6 && col != clear;
  m.solid.assign(std::size_t(nv + 63) / 64, 0);
  for (int i = 0; i < nv; ++i) {
    const ImDrawVert& v = dl.VtxBuffer[v0 + i];
    if (v.col != col && v.col != clear) return std::nullopt;
    m.pos.push_back({v.pos.x - origin.x, v.pos.y - origin.y});
    one_uv = one_uv && v.uv.x == m.uv.x && v.uv.y == m.uv.y;
    if (v.col == col) m.solid[std::size_t(i) / 64] |= std::uint64_t(1) << (i % 64);
    alternating = alternating && (v.col == col) == (i % 2 == 0);
  }
  m.indices.reserve(std::size_t(ni));
  for (int i = i0; i < i0 + ni; ++i) {
    const unsigned at = dl.IdxBuffer[i];
    if (at < start || at >= start + unsigned(nv)) return std::nullopt;
    m.indices.push_back(ImDrawIdx(at - start));
  }
  if (!one_uv) {
    m.uvs.reserve(std::size_t(nv));
    for (int i = 0; i < nv; ++i) m.uvs.push_back(dl.VtxBuffer[v0 + i].uv);
  }
  if (one_uv && alternating && ni == convex_fill_index_count(nv / 2)) {
    std::vector<ImDrawIdx> made(static_cast<std::size_t>(ni));
    convex_fill_indices(made.data(), 0, nv / 2);
    if (made == m.indices) {
      m.convex_fill = true;
      m.indices.clear();
      m.indices.shrink_to_fit();
      m.solid.clear();
      m.solid.shrink_to_fit();
    }
  }
  return m;
}

// Copies a kept mesh onto the end of the list at `origin` in `col`.
void copy_mesh(ImDrawList& dl, const ShapeMeshes::Mesh& m, ImVec2 origin, ImU32 col) {
  const int nv = int(m.pos.size()), ni = m.index_count;
  dl.PrimReserve(ni, nv);
  const unsigned base = dl._VtxCurrentIdx;
  const ImU32 clear = col & ~IM_COL32_A_MASK;
  ImDrawVert* out = dl._VtxWritePtr;
  const ImVec2* p = m.pos.data();
  if (m.convex_fill) {
    for (int i = 0; i < nv; i += 2) {
      out[i] = {{p[i].x + origin.x, p[i].y + origin.y}, m.uv, col};
      out[i + 1] = {{p[i + 1].x + origin.x, p[i + 1].y + origin.y}, m.uv, clear};
    }
    convex_fill_indices(dl._IdxWritePtr, base, nv / 2);
  } else {
    const ImVec2* uv = m.uvs.empty() ? nullptr : m.uvs.data();
    for (int i = 0; i < nv; ++i) {
      const bool solid = (m.solid[std::size_t(i) / 64] >> (i % 64)) & 1;
      out[i] = {{p[i].x + origin.x, p[i].y + origin.y}, uv ? uv[i] : m.uv, solid ? col : clear};
    }
    // Eight indices at a time: the offset added to each lane.
    using Lanes = ImDrawIdx __attribute__((vector_size(8 * sizeof(ImDrawIdx))));
    const ImDrawIdx* from = m.indices.data();
    ImDrawIdx* to = dl._IdxWritePtr;
    const ImDrawIdx add = ImDrawIdx(base);
    int k = 0;
    for (; k + 8 <= ni; k += 8) {
      Lanes v;
      std::memcpy(&v, from + k, sizeof v);
      v += add;
      std::memcpy(to + k, &v, sizeof v);
    }
    for (; k < ni; ++k) to[k] = ImDrawIdx(from[k] + add);
  }
  dl._VtxWritePtr = out + nv;
  dl._IdxWritePtr += ni;
  dl._VtxCurrentIdx += unsigned(nv);
}

// Draws a rounded fill, border or circle of `kind` through the host's meshes.
void add_rounded(std::shared_ptr<void>& held, ImDrawList& dl, int kind, Rect r, float rounding, std::uint32_t col, float width) {
  const ImVec2 origin = kind == ShapeMeshes::FillCircle || kind == ShapeMeshes::StrokeCircle ? iv(r.center()) : iv(r.min);
  const auto tessellate = [&] {
    switch (kind) {
      case ShapeMeshes::FillRect: dl.AddRectFilled(iv(r.min), iv(r.max), col, rounding); break;
      case ShapeMeshes::StrokeRect: dl.AddRect(iv(r.min), iv(r.max), col, rounding, 0, width); break;
      case ShapeMeshes::FillCircle: dl.AddCircleFilled(origin, rounding, col); break;
      default: dl.AddCircle(origin, rounding, col, 0, width); break;
    }
  };
  if (!(std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y)))
    return tessellate();
  if (!held) held = std::make_shared<ShapeMeshes>();
  ShapeMeshes& c = *static_cast<ShapeMeshes*>(held.get());
  const ImDrawListSharedData& shared = *dl._Data;
  if (c.flags != int(dl.Flags) || c.fringe != dl._FringeScale || c.white_uv.x != shared.TexUvWhitePixel.x ||
      c.white_uv.y != shared.TexUvWhitePixel.y || c.line_uvs != shared.TexUvLines) {
    c.clear();
    c.flags = int(dl.Flags);
    c.fringe = dl._FringeScale;
    c.white_uv = shared.TexUvWhitePixel;
    c.line_uvs = shared.TexUvLines;
  }
  const ShapeMeshes::Key key{kind, r.width(), r.height(), rounding, width};
  // Sizes are round numbers whose low bits are zero: the slot comes from the
  // hash's high bits after a multiply.
  const std::uint64_t spread = std::uint64_t(ShapeMeshes::KeyHash{}(key)) * 0x9E3779B97F4A7C15ull;
  ShapeMeshes::Recent& recent = c.recent[std::size_t(spread >> 55) % ShapeMeshes::kRecent];
  const ShapeMeshes::Mesh* found = recent.mesh && recent.key == key ? recent.mesh : nullptr;
  if (!found) {
    if (auto it = c.meshes.find(key); it != c.meshes.end()) {
      found = &it->second;
      recent = {key, found};
    }
  }
  if (found) {
    copy_mesh(dl, *found, origin, col);
    return;
  }
  const int v0 = dl.VtxBuffer.Size, i0 = dl.IdxBuffer.Size;
  tessellate();
  const int nv = dl.VtxBuffer.Size - v0, ni = dl.IdxBuffer.Size - i0;
  // Kept only when the shape came as one run of vertices the indices count from.
  if (nv <= 0 || int(dl._VtxCurrentIdx) < nv || c.meshes.size() >= ShapeMeshes::kMaxMeshes) return;
  if (auto m = capture_mesh(dl, v0, nv, i0, ni, origin, col)) c.meshes.emplace(key, std::move(*m));
}

}  // namespace

Id make_id(std::string_view text, Id seed) { return ImHashStr(text.data(), text.size(), seed); }

Rect Rect::intersect(const Rect& o) const {
  Rect r{{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  if (r.max.x < r.min.x) r.max.x = r.min.x;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

Color Color::scaled(float factor) const {
  factor = std::clamp(finite_or(factor, 0), 0.0f, 1.0f);
  if (factor == 1) return *this;
  // Rounded half away from zero, as lround would: the product is never
  // negative, and its fraction is taken exactly.
  auto s = [factor](std::uint8_t v) {
    const float x = float(v) * factor;
    const auto whole = std::uint8_t(x);
    return std::uint8_t(x - float(whole) >= 0.5f ? whole + 1 : whole);
  };
  return {s(r), s(g), s(b), s(a)};
}

float ease_out_cubic(float t) { return 1 + (t - 1) * (t - 1) * (t - 1); }

std::uint32_t to_draw_color(Color c) {
  if (c.a == 0) return 0;
  if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);  // what the division below gives
  auto un = [&](std::uint8_t v) { return std::uint32_t(std::min(255, (v * 255 + c.a / 2) / c.a)); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

// ---------------------------------------------------------------- Host

Host::Host() : atlas_(std::make_unique<FontAtlas>()), pictures_(std::make_unique<PictureStore>()) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The host's own focus order replaces the toolkit's keyboard navigation.
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  atlas_->page.take_in(*io.Fonts, atlas_->baked, atlas_->generation);
  install_toolkit_io();
  for (auto& l : lists_) l = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  if (previous) ImGui::SetCurrentContext(previous);
}

Host::~Host() {
  if (frame_open_) waits::leave_frame();
  cancel_font_bake();
  for (auto& l : lists_) l.reset();
  ImGui::DestroyContext(ctx_);
}

namespace {

// A key that types its character and does nothing more in a text: letters,
// digits and signs, alone or with Shift, and the space bar.
bool types_a_character(const KeyPress& k) {
  if (k.ctrl || k.alt || k.command) return false;
  return k.key == Key::Space || (k.key >= Key::A && k.key <= Key::Num9) || (k.key >= Key::Colon && k.key <= Key::Quote);
}

}  // namespace

// The toolkit's one-line editor takes a frame's characters before its keys,
// and each key once, with one set of modifiers. So while it edits, or while
// characters come with no field to take them yet (a key may give one the
// keyboard), a frame takes the characters up to the next key that does more
// than type one (an arrow, Backspace, Escape, Return, Tab, a chord), and
// that key with them; a chord comes in a frame of its own. What follows
// waits for the next frame, which comes at once: nothing typed is lost or
// reordered however fast it comes. The kit's own several-line field reads
// keys and characters in their order by itself.
// Widgets tell what lies under the pointer by the frame before (the one on
// top there); a quick secondary click that came in the same poll as the
// pointer's move onto a widget would find it under another one. The press
// is shown a frame later, over the frame that saw the pointer there.
void Host::defer_secondary_after_a_jump() {
  const bool moved = press_.have_prev &&
                     (input_.pointer.x != press_.prev_pointer.x || input_.pointer.y != press_.prev_pointer.y);
  if (secondary_deferred_) {
    input_.secondary_down = true;
    secondary_deferred_ = false;
  } else if (moved && input_.secondary_down && !prev_secondary_down_) {
    input_.secondary_down = false;
    secondary_deferred_ = true;
  }
  prev_secondary_down_ = input_.secondary_down;
}

// How long typing held for a field waits for it, in both frames and seconds
// of input time: however slowly frames come the field gets as many of them
// to show in, and however fast they come, that long.
constexpr std::uint64_t kFieldWaitFrames = 600;
constexpr double kFieldWaitSeconds = 30;

bool Host::typing_waits_for_its_field() {
  HeldTyping& held = held_typing_;
  if (held.owner == 0) return false;
  if (text_input_.field == held.owner) {
    held.owner = 0;  // it has the keyboard: it reads them in this frame
    return false;
  }
  const bool pressed = input_.primary_down && !press_.prev_down;
  const bool too_long = frame_count() - held.since_frame > kFieldWaitFrames && input_.time - held.since > kFieldWaitSeconds;
  if (pressed || focus_.focused != held.owner || too_long) {
    held = {};
    return false;
  }
  // What comes meanwhile was typed after them: it waits behind them.
  for (KeyPress k : input_.keys) {
    if (k.text_at != kAfterText) k.text_at = held.text.size() + std::min(k.text_at, input_.text.size());
    held.keys.push_back(k);
  }
  held.text += input_.text;
  input_.keys.clear();
  input_.text.clear();
  return true;
}

void Host::take_typing_in_order() {
  if (typing_waits_for_its_field()) return;
  std::vector<KeyPress> keys = std::move(held_typing_.keys);
  std::string text = std::move(held_typing_.text);
  held_typing_ = {};
  const std::size_t base = text.size();
  for (KeyPress k : input_.keys) {
    // A press with no place given keeps none: it counts as after the text
    // here, and each field reads it as it always has.
    if (k.text_at != kAfterText) k.text_at = base + std::min(k.text_at, input_.text.size());
    keys.push_back(k);
  }
  text += input_.text;
  const auto place = [&](const KeyPress& k) { return std::min(k.text_at, text.size()); };
  std::stable_sort(keys.begin(), keys.end(), [&](const KeyPress& a, const KeyPress& b) { return place(a) < place(b); });
  std::size_t keep_keys = keys.size();
  std::size_t keep_text = text.size();
  const bool toolkit_edits = text_input_.field != 0 && text_input_.toolkit_id != 0;
  if (toolkit_edits || (text_input_.field == 0 && !text.empty())) {
    auto ends = [](const KeyPress& k) {
      return !(k.ctrl || k.alt || k.command) && (k.key == Key::Escape || k.key == Key::Enter || k.key == Key::Tab);
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const KeyPress& k = keys[i];
      if (types_a_character(k)) continue;
      keep_text = place(k);
      if (k.ctrl || k.alt || k.command) {
        keep_keys = i > 0 || place(k) > 0 ? i : i + 1;
      } else if (ends(k)) {
        // Escape, Return and Tab pressed together are read together.
        std::size_t j = i + 1;
        while (j < keys.size() && ends(keys[j]) && place(keys[j]) == place(k)) ++j;
        keep_keys = j;
      } else {
        keep_keys = i + 1;
      }
      break;
    }
  }
  for (std::size_t i = keep_keys; i < keys.size(); ++i) {
    KeyPress k = keys[i];
    if (k.text_at != kAfterText) k.text_at -= std::min(k.text_at, keep_text);
    held_typing_.keys.push_back(k);
  }
  held_typing_.text = text.substr(keep_text);
  keys.resize(keep_keys);
  text.resize(keep_text);
  input_.keys = std::move(keys);
  input_.text = std::move(text);
}

Ui Host::begin_frame(const FrameInput& input) {
  ImGui::SetCurrentContext(ctx_);
  if (frame_open_) end_frame();
  // Whoever builds a frame is the window thread, which never waits.
  waits::enter_frame();
  dt_ = press_.have_prev ? float(std::max(0.0, input.time - input_.time)) : 0.0f;
  input_ = input;
  take_typing_in_order();
  defer_secondary_after_a_jump();
  input_.screen.x = std::max(1.0f, finite_or(input_.screen.x, 1));
  input_.screen.y = std::max(1.0f, finite_or(input_.screen.y, 1));
  if (!std::isfinite(input_.pointer.x) || !std::isfinite(input_.pointer.y)) input_.pointer = {-1e6f, -1e6f};

  rebuild_fonts_if_needed(/*may_wait=*/true);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = iv(input_.screen);
  reset_toolkit_keys();
  io.DeltaTime = std::max(dt_, 1e-4f);
  io.MousePos = iv(input_.pointer);
  io.MouseDown[0] = input_.primary_down;
  ImGui::NewFrame();

  PressState& p = press_;
  p.pressed = input_.primary_down && !p.prev_down;
  p.released = !input_.primary_down && p.prev_down;
  if (!input_.primary_down && !p.released) {
    p.active = 0;
    p.dragging = false;
  }
  keys_.clear();
  for (const KeyPress& k : input_.keys) keys_.push_back({k, false});
  // Any key but typing and Tab, or a press, ends the words meant after Tab.
  if (p.pressed || std::any_of(input_.keys.begin(), input_.keys.end(), [](const KeyPress& k) {
        return !types_a_character(k) && !(k.key == Key::Tab && !(k.ctrl || k.alt || k.command));
      }))
    focus_.from_typing = false;
  id_uses_.clear();
  focus_.order.clear();
  focus_.places.clear();
  focus_.rows = 0;
  focus_.stepped_to.reset();
  // Focus that comes back after it was let go counts as gained again.
  if (focus_.focused == 0) focus_.last.reset();
  layers_.prev_blockers = std::move(layers_.blockers);
  layers_.blockers.clear();
  layers_.modal_prev = layers_.modal_now;
  layers_.modal_now = false;
  layers_.modals_shown.clear();
  tooltips_.shown_prev = tooltips_.shown;
  tooltips_.shown = 0;
  text_input_.seen = false;
  // Typing held back is taken by the next frame at once, and so is a
  // secondary press held back.
  repaint_ = typing_held() || secondary_deferred_;
  repaint_after_.reset();
  cursor_ = CursorShape::Arrow;
  shapes_.clear();
  access_.clear();
  access_extra_.clear();
  held_clips_.fill(std::nullopt);
  for (auto& l : lists_) {
    l->_ResetForNewFrame();
    l->PushTextureID(io.Fonts->TexID);
    l->PushClipRect({0, 0}, iv(input_.screen));
  }
  frame_open_ = true;
  return Ui(*this, {{0, 0}, input_.screen});
}

namespace {

// A modal layer (a sheet, a dialog) that went this frame gives the
// keyboard back to the control that had it, when the focus was on one of
// the layer's own controls or nowhere; true when the focus moved.
bool hand_back_from_gone_modals(LayerState& layers, FocusState& focus, bool typing) {
  bool moved = false;
  auto drawn_now = [&](Id w) { return std::find(focus.order.begin(), focus.order.end(), w) != focus.order.end(); };
  for (auto it = layers.modal_openers.begin(); it != layers.modal_openers.end();) {
    if (std::find(layers.modals_shown.begin(), layers.modals_shown.end(), it->first) != layers.modals_shown.end()) {
      ++it;
      continue;
    }
    const bool drawn = drawn_now(focus.focused);
    Id back = it->second;
    if (const auto f = layers.modal_fallbacks.find(it->first); f != layers.modal_fallbacks.end()) {
      for (auto c = f->second.begin(); c != f->second.end() && !drawn_now(back); ++c) back = *c;
      layers.modal_fallbacks.erase(f);
    }
    if (back != 0 && (focus.focused == 0 || !drawn) && !typing) {
      focus.focused = back;
      focus.requested = back;
      focus.from_typing = false;
      moved = true;
    }
    it = layers.modal_openers.erase(it);
  }
  return moved;
}

}  // namespace

void Host::end_frame() {
  if (!frame_open_) return;
  ImGui::SetCurrentContext(ctx_);
  release_clips();
  focus_.drop_silent_drags(access_);
  focus_.order_rows();
  focus_.group_choices();
  focus_.stepped = std::exchange(focus_.step_pending, false);
  // Tab moves focus only when no widget took the key for itself.
  for (auto& [k, consumed] : keys_) {
    if (consumed || k.key != Key::Tab || focus_.order.empty()) continue;
    consumed = true;
    // Out of a text that was being typed in (it lets go next frame).
    focus_.from_typing = focus_.from_typing || (text_input_.field != 0 && text_input_.field == focus_.focused);
    focus_.step(k.shift);
    focus_.stepped = true;
    // The ring is drawn where the focus went, and told, in the next frame.
    repaint_ = true;
  }
  // The arrows move within the focused widget's group and press the one
  // they land on, as a set of radios or tabs does; at either end they stop
  // (the key is still the group's, so nothing behind it moves).
  Id arrowed = 0;
  const auto at = std::find(focus_.order.begin(), focus_.order.end(), focus_.focused);
  const std::size_t focused_at = std::size_t(at - focus_.order.begin());
  const Id group = at != focus_.order.end() ? focus_.places[focused_at].group : 0;
  if (group != 0) {
    for (auto& [k, consumed] : keys_) {
      if (consumed || k.shift || k.ctrl || k.alt || k.command) continue;
      const bool back = k.key == Key::Left || k.key == Key::Up;
      if (!back && k.key != Key::Right && k.key != Key::Down) continue;
      consumed = true;
      std::vector<Id> members;
      for (std::size_t i = 0; i < focus_.order.size(); ++i)
        if (focus_.places[i].group == group) members.push_back(focus_.order[i]);
      const auto me = std::find(members.begin(), members.end(), focus_.focused);
      if (members.size() < 2 || me == members.end()) break;
      const std::ptrdiff_t to = (me - members.begin()) + (back ? -1 : 1);
      if (to < 0 || to >= std::ptrdiff_t(members.size())) break;
      focus_.focused = members[std::size_t(to)];
      focus_.from_typing = false;
      focus_.stepped = true;
      arrowed = focus_.focused;
      repaint_ = true;
      break;
    }
  }
  // In a popup the arrows walk its controls (round from the last to the
  // first), Home and End go to its ends; a control there that takes the
  // arrows itself (a number box, a set of radios) keeps them, and a
  // slider's rail keeps Left and Right (and Home and End) but leaves Up and
  // Down to the walk, so walking down the popup never moves a value.
  const std::uint8_t focused_keys = at != focus_.order.end() ? focus_.places[focused_at].keys : 0;
  const bool rail = (focused_keys & KeyUse::Value) && !(focused_keys & KeyUse::Number);
  if (arrowed == 0 && at != focus_.order.end() && focus_.places[focused_at].popup != 0 &&
      (!(focused_keys & KeyUse::Value) || rail) && text_input_.field != focus_.focused) {
    const FocusState::Place& place = focus_.places[focused_at];
    for (auto& [k, consumed] : keys_) {
      if (consumed || k.shift || k.ctrl || k.alt || k.command) continue;
      if (rail && k.key != Key::Up && k.key != Key::Down) continue;
      int move = 0;  // -1 back, 1 on, -2 first, 2 last
      switch (k.key) {
        case Key::Up: move = -1; break;
        case Key::Down: move = 1; break;
        case Key::Left: case Key::Right: move = place.group != 0 ? 0 : k.key == Key::Left ? -1 : 1; break;
        case Key::Home: move = -2; break;
        case Key::End: move = 2; break;
        default: break;
      }
      if (move == 0) continue;
      consumed = true;
      std::vector<Id> stops = focus_.stops();
      const std::vector<Id> inside = focus_.members_of(place.popup);
      std::erase_if(stops, [&](Id w) { return std::find(inside.begin(), inside.end(), w) == inside.end(); });
      const auto me = std::find(stops.begin(), stops.end(), focus_.focused);
      if (stops.empty()) break;
      const std::ptrdiff_t n = std::ptrdiff_t(stops.size());
      const std::ptrdiff_t from = me == stops.end() ? 0 : me - stops.begin();
      const std::ptrdiff_t to = move == -2 ? 0 : move == 2 ? n - 1 : (from + move + n) % n;
      focus_.focused = stops[std::size_t(to)];
      focus_.from_typing = false;
      focus_.stepped = true;
      repaint_ = true;
      break;
    }
  }
  if (hand_back_from_gone_modals(layers_, focus_, text_input_.field != 0)) repaint_ = true;
  {
    const auto now = std::find(focus_.order.begin(), focus_.order.end(), focus_.focused);
    const bool drawn = now != focus_.order.end();
    const FocusState::Place* place = drawn ? &focus_.places[std::size_t(now - focus_.order.begin())] : nullptr;
    focus_.focused_presses = place && place->presses;
    focus_.focused_in_group = place && place->group != 0;
    focus_.focused_keys = place ? place->keys : 0;
    focus_.focused_in_popup = place && place->popup != 0;
    if (place) {
      focus_.focused_modal = place->modal;
      focus_.focused_modal_of = focus_.focused;
    }
  }
  PressState& p = press_;
  p.press_fresh = false;
  if (p.released) {
    p.active = 0;
    p.dragging = false;
  }
  if (p.pending_press != 0 && p.active == 0 && input_.primary_down) {
    // The last widget under the pointer at the press is the one on top.
    p.active = p.top_hit ? p.top_hit : p.pending_press;
    p.press_pos = input_.pointer;
    p.press_fresh = true;
  }
  p.pending_press = 0;
  if (tooltips_.shown_prev && !tooltips_.shown) tooltips_.closed_at = input_.time;
  // A widget that stopped drawing forgets its rest; one that only senses
  // the pointer (a label with hover text) is under it without a hit.
  if (!tooltips_.shown && tooltips_.hover && !p.top_hit && !tooltips_.hover_seen) tooltips_.hover = 0;
  tooltips_.hover_seen = false;
  // A field that was not drawn this frame no longer edits, nor keeps the
  // keyboard: a closed palette or popover would otherwise hold it, and the
  // editor's shortcuts would take every key for typing.
  if (text_input_.field && !text_input_.seen) {
    if (focus_.focused == text_input_.field) focus_.focused = 0;
    end_editing();
  }
  // Popups whose owner stopped drawing them stay open but hold no area.
  p.prev_top_hit = p.top_hit;
  p.top_hit = 0;
  ImGui::EndFrame();
  p.prev_pointer = input_.pointer;
  p.prev_down = input_.primary_down;
  p.have_prev = true;
  frame_open_ = false;
  activation_ = arrowed;  // one asked for a widget this frame did not draw is dropped
  value_request_.reset();
  write_access_log();
  waits::leave_frame();
}

namespace {
constexpr const char* kRoleNames[] = {"none", "label", "button", "checkbox", "toggle", "radio", "slider", "textfield",
                                      "combobox", "menuitem", "tab", "progressbar", "image", "dialog", "tooltip",
                                      "group", "collapsingheader", "menuitemcheckbox", "status"};
}  // namespace

void Host::write_access_log() const {
  // For tests of the real program: the frame's accessibility records, one a
  // line (role, label, value, x y width height, and the states that hold
  // among disabled, checked, selected and focused, tab-separated),
  // replacing the file each frame.
  const char* path = std::getenv("PALVORO_ACCESS_LOG");
  if (!path || !*path) return;
  std::string out;
  for (const AccessNode& n : access_) {
    const auto role = std::size_t(n.role);
    std::string states;
    for (const auto& [on, word] : {std::pair{n.disabled, "disabled"}, std::pair{n.checked, "checked"},
                                   std::pair{n.selected, "selected"}, std::pair{n.focused, "focused"}}) {
      if (!on) continue;
      if (!states.empty()) states += ' ';
      states += word;
    }
    out += fmt::format("{}\t{}\t{}\t{:.0f} {:.0f} {:.0f} {:.0f}\t{}\n",
                       role < std::size(kRoleNames) ? kRoleNames[role] : "?", n.label, n.value, n.rect.min.x,
                       n.rect.min.y, n.rect.width(), n.rect.height(), states);
  }
  (void)fsutil::write_atomic(path, out);
}

bool Host::key_pressed(Key key) const {
  return std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return !k.second && k.first.key == key; });
}

bool Host::consume_key(Key key) {
  for (auto& [k, consumed] : keys_) {
    if (!consumed && k.key == key) {
      consumed = true;
      return true;
    }
  }
  return false;
}

bool Host::consume_key_if(const std::function<bool(const KeyPress&)>& match) {
  if (!match) return false;
  for (auto& [k, consumed] : keys_) {
    if (!consumed && match(k)) {
      consumed = true;
      return true;
    }
  }
  return false;
}

bool Host::consume_command_key_if(const std::function<bool(const KeyPress&)>& match) {
  if (!match) return false;
  for (auto& [k, consumed] : keys_) {
    if (consumed || !match(k)) continue;
    consumed = true;
    // The press's own character follows it in the frame's text.
    const std::size_t at = k.text_at;
    if (!types_a_character(k) || at == kAfterText || at >= input_.text.size()) return true;
    const unsigned char lead = static_cast<unsigned char>(input_.text[at]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const bool letter = k.key >= Key::A && k.key <= Key::Z;
    const char upper = static_cast<char>('A' + (static_cast<int>(k.key) - static_cast<int>(Key::A)));
    if (letter && lead != static_cast<unsigned char>(upper) && lead != static_cast<unsigned char>(upper + 32)) {
      return true;  // another key's character (a layout that types no letter here)
    }
    input_.text.erase(at, std::min(n, input_.text.size() - at));
    for (auto& [other, done] : keys_) {
      (void)done;
      if (&other != &k && other.text_at != kAfterText && other.text_at > at) other.text_at -= std::min(n, other.text_at - at);
    }
    return true;
  }
  return false;
}

std::string Host::take_text() { return std::exchange(input_.text, {}); }

void Host::consume_typing() {
  for (auto& [k, consumed] : keys_)
    if (types_a_character(k)) consumed = true;
  input_.text.clear();
}

void Host::hold_from(std::size_t first, std::size_t text_from) {
  text_from = std::min(text_from, input_.text.size());
  HeldTyping held;
  held.text = input_.text.substr(text_from);
  std::vector<std::pair<KeyPress, bool>> kept;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (i < first || keys_[i].second) {
      kept.push_back(keys_[i]);
      continue;
    }
    KeyPress k = keys_[i].first;
    if (k.text_at != kAfterText) k.text_at -= std::min(k.text_at, text_from);
    held.keys.push_back(k);
  }
  if (held.keys.empty() && held.text.empty()) return;
  // What waited already comes after what this frame hands on.
  for (KeyPress k : held_typing_.keys) {
    if (k.text_at != kAfterText) k.text_at += held.text.size();
    held.keys.push_back(k);
  }
  held.text += held_typing_.text;
  held.owner = held_typing_.owner;
  held.since_frame = held_typing_.since_frame;
  held.since = held_typing_.since;
  held_typing_ = std::move(held);
  keys_ = std::move(kept);
  input_.keys.clear();
  for (const auto& [k, consumed] : keys_) input_.keys.push_back(k);
  input_.text.resize(text_from);
  repaint_ = true;
}

void Host::hold_typing() { hold_from(0, 0); }

void Host::hold_typing_for(Id field) {
  hold_from(0, 0);
  if (!typing_held() || field == 0) return;
  held_typing_.owner = field;
  held_typing_.since_frame = frame_count();
  held_typing_.since = input_.time;
}

void Host::hold_after_first_press() {
  std::size_t i = 0;
  while (i < keys_.size() && keys_[i].second) ++i;
  hold_after_press(i);
}

void Host::hold_after_key(Key key) {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].first.key == key) return hold_after_press(i);
}

void Host::hold_after_press(std::size_t i) {
  if (i >= keys_.size()) return;
  std::size_t next = i + 1;
  while (next < keys_.size() && keys_[next].second) ++next;
  if (next >= keys_.size()) return;
  const KeyPress& k = keys_[next].first;
  // A press whose place in the text is not known reads as after it.
  hold_from(next, k.text_at == kAfterText ? input_.text.size() : k.text_at);
}

Response Host::interact(const Ui& ui, Rect rect, Id id, Sense sense) {
  Response r;
  r.id = id;
  r.rect = rect;
  r.enabled = ui.enabled();
  if (!r.enabled) return r;  // drawn dimmed, but deaf to pointer and keys
  Rect visible = rect.intersect(ui.clip());
  r.hovered = visible.contains(input_.pointer) && !layers_.blocked(ui.layer(), input_.pointer);
  bool clicks = sense == Sense::Click || sense == Sense::ClickAndDrag || sense == Sense::Text || sense == Sense::Absorb;
  bool drags = sense == Sense::Drag || sense == Sense::ClickAndDrag;
  // What only the pointer drags (a trim handle, a panel's edge) does
  // nothing from the keyboard, so Tab passes it by.
  bool focusable = sense != Sense::Hover && sense != Sense::Absorb && sense != Sense::Drag;
  // Under a modal layer only the layer's own widgets take the keyboard.
  if (layers_.modal_prev && ui.layer() < Layer::Modal) focusable = false;
  bool key_clicks = clicks && sense != Sense::Text && sense != Sense::Absorb;

  PressState& p = press_;
  bool inside = r.hovered;
  if (clicks || drags) {
    if (inside) {
      p.top_hit = id;
      if (p.pressed && p.active == 0) p.pending_press = id;
    }
    r.hovered = inside && (p.prev_top_hit == 0 || p.prev_top_hit == id || p.active == id);
  }
  if (p.active == id && p.active != 0) {
    r.pressed = p.press_fresh;
    r.held = input_.primary_down;
    if (drags) {
      float dx = input_.pointer.x - p.press_pos.x, dy = input_.pointer.y - p.press_pos.y;
      if (!p.dragging && input_.primary_down && dx * dx + dy * dy >= kDragThreshold * kDragThreshold) {
        p.dragging = true;
        r.drag_started = true;
      }
      if (p.dragging) {
        r.dragged = input_.primary_down;
        r.drag_delta = {input_.pointer.x - p.prev_pointer.x, input_.pointer.y - p.prev_pointer.y};
        r.drag_stopped = p.released;
      }
    }
    if (clicks && p.released && inside && !p.dragging) r.clicked = true;
  }
  if (activation_ == id && clicks && !(layers_.modal_prev && ui.layer() < Layer::Modal)) {
    activation_ = 0;
    r.clicked = true;
    r.clicked_by_key = true;
  }

  if (focusable) {
    focus_.order.push_back(id);
    focus_.places.push_back({ui.focus_row_, rect.min.x, ui.focus_group_, key_clicks, 0, false, drags, 0, ui.popup_,
                             ui.layer() == Layer::Modal ? ui.holder_ : 0});
    r.has_focus = focus_.focused == id;
    if (r.has_focus && focus_.stepped && !focus_.stepped_to) focus_.stepped_to = rect;
    if (r.has_focus && key_clicks) {
      if (consume_key(Key::Space) || consume_key(Key::Enter)) {
        r.clicked = true;
        r.clicked_by_key = true;
      }
    }
    r.gained_focus = r.has_focus && (!focus_.last || *focus_.last != id || focus_.requested == id);
    if (r.has_focus) focus_.rect = rect;
    if (r.has_focus && focus_.requested == id) focus_.requested = 0;
    if (r.has_focus) focus_.last = id;
  }
  // What a click changes is drawn in the next frame: the widgets drawn
  // before this one showed the state before it, and a press from the keys
  // or from assistive technology may be followed by no input at all.
  if (r.clicked) repaint_ = true;
  return r;
}

Id Host::claim_id(Id base) {
  std::uint32_t earlier = id_uses_.get_or(base, 0)++;
  if (earlier == 0) return base;
  char key[16];
  key[0] = '#';
  const char* end = std::to_chars(key + 1, key + sizeof key, unsigned(earlier)).ptr;
  return make_id(std::string_view(key, std::size_t(end - key)), base);
}

void FocusState::drop_silent_drags(const std::vector<AccessNode>& records) {
  if (std::none_of(places.begin(), places.end(), [](const Place& p) { return p.drags; })) return;
  std::vector<Id> published;
  published.reserve(records.size());
  for (const AccessNode& n : records) published.push_back(n.id);
  std::sort(published.begin(), published.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (places[i].drags && !std::binary_search(published.begin(), published.end(), order[i])) continue;
    order[kept] = order[i];
    places[kept] = places[i];
    ++kept;
  }
  order.resize(kept);
  places.resize(kept);
}

void FocusState::order_rows() {
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    if (places[i].row != 0)
      while (end < order.size() && places[end].row == places[i].row) ++end;
    if (end - i > 1) {
      std::vector<std::pair<Place, Id>> run;
      for (std::size_t j = i; j < end; ++j) run.push_back({places[j], order[j]});
      std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first.left < b.first.left; });
      for (std::size_t j = i; j < end; ++j) {
        places[j] = run[j - i].first;
        order[j] = run[j - i].second;
      }
    }
    i = end;
  }
}

std::vector<Id> FocusState::stops() const {
  std::vector<Id> out;
  std::vector<Id> seen;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Id g = places[i].group;
    if (g == 0) {
      out.push_back(order[i]);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
    seen.push_back(g);
    // The group stands where its first member is drawn, by the member the
    // focus is on, else its chosen one, else the one last focused.
    Id focused_member = 0, chosen = 0, last_member = 0;
    const auto last = group_last.find(g);
    for (std::size_t j = i; j < order.size(); ++j) {
      if (places[j].group != g) continue;
      if (order[j] == focused) focused_member = order[j];
      if (places[j].chosen && !chosen) chosen = order[j];
      if (last != group_last.end() && last->second == order[j]) last_member = order[j];
    }
    out.push_back(focused_member ? focused_member : chosen ? chosen : last_member ? last_member : order[i]);
  }
  return out;
}

void FocusState::step(bool backwards) {
  std::vector<Id> all = stops();
  // Tab stays within the popup that has the focus.
  const auto at = std::find(order.begin(), order.end(), focused);
  if (const Id popup = at != order.end() ? places[std::size_t(at - order.begin())].popup : 0; popup != 0) {
    const std::vector<Id> inside = members_of(popup);
    std::erase_if(all, [&](Id w) { return std::find(inside.begin(), inside.end(), w) == inside.end(); });
  }
  auto it = std::find(all.begin(), all.end(), focused);
  std::ptrdiff_t n = std::ptrdiff_t(all.size());
  if (n == 0) return;
  std::ptrdiff_t i;
  if (it == all.end()) i = backwards ? n - 1 : 0;
  else i = ((it - all.begin()) + (backwards ? -1 : 1) + n) % n;
  focused = all[std::size_t(i)];
}

bool Host::focus_takes_key(Key key, bool modified) const {
  if (focus_.focused == 0) return false;
  const bool value = (focus_.focused_keys & KeyUse::Value) != 0;
  const bool number = (focus_.focused_keys & KeyUse::Number) != 0;
  switch (key) {
    case Key::Space: case Key::Enter: return !modified && focus_.focused_presses;
    case Key::Left: case Key::Right: case Key::Up: case Key::Down:
      return value || (!modified && (focus_.focused_in_group || focus_.focused_in_popup));
    case Key::Home: case Key::End: case Key::PageUp: case Key::PageDown:
      return value || (!modified && focus_.focused_in_popup);
    case Key::Num0: case Key::Num1: case Key::Num2: case Key::Num3: case Key::Num4: case Key::Num5:
    case Key::Num6: case Key::Num7: case Key::Num8: case Key::Num9: case Key::Minus: case Key::Plus:
    case Key::Period: case Key::Comma:
      return !modified && number;
    default: return false;
  }
}

void Host::focus_takes_keys(Id id, std::uint8_t uses) {
  // The widget interacted a moment ago: it is among the last few.
  for (std::size_t i = focus_.order.size(), looked = 0; i-- > 0 && looked < 16; ++looked)
    if (focus_.order[i] == id) {
      focus_.places[i].keys |= uses;
      return;
    }
}

std::vector<Id> FocusState::members_of(Id popup) const {
  std::vector<Id> out;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (places[i].popup == popup) out.push_back(order[i]);
  return out;
}

void FocusState::note_choice(Id id, std::uint8_t kind, bool chosen) {
  // The record comes right after its widget's interaction, or a few later.
  for (std::size_t i = order.size(), looked = 0; i-- > 0 && looked < 64; ++looked)
    if (order[i] == id) {
      places[i].choice = kind;
      places[i].chosen = places[i].chosen || chosen;
      return;
    }
}

void FocusState::group_choices() {
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    if (places[i].choice != 0 && places[i].group == 0) {
      // A popup's radios are a set of their own, apart from the page's.
      while (end < order.size() && places[end].choice == places[i].choice && places[end].group == 0 &&
             places[end].popup == places[i].popup)
        ++end;
      if (end - i > 1) {
        const Id group = make_id("choices", order[i]);
        for (std::size_t j = i; j < end; ++j) places[j].group = group;
      }
    }
    i = end;
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == focused && places[i].group != 0) group_last[places[i].group] = focused;
}

ImDrawList& Host::list(Layer layer) {
  release_clip(layer);
  return *lists_[int(layer)];
}

void Host::release_clip(Layer layer) const {
  auto& held = held_clips_[std::size_t(layer)];
  if (!held) return;
  held.reset();
  lists_[int(layer)]->PopClipRect();
}

void Host::release_clips() const {
  for (int i = 0; i < kLayerCount; ++i) release_clip(Layer(i));
}

void Host::record(const Ui& ui, Shape&& s) {
  s.layer = ui.layer();
  s.clip = ui.clip();
  float o = ui.opacity();
  if (o < 1) {
    s.fill = s.fill.scaled(o);
    s.stroke = s.stroke.scaled(o);
    s.fill_top = s.fill_top.scaled(o);
  }
  if (!frame_open_) return;
  ImDrawList& dl = *lists_[int(s.layer)];
  if (s.clip.width() <= 0 || s.clip.height() <= 0) {
    shapes_.push_back(std::move(s));
    return;
  }
  // The clip stays on the list for the next shape of the same clip; the
  // list's commands come out as they would with a push and pop per shape.
  auto& held = held_clips_[std::size_t(s.layer)];
  if (held != s.clip) {
    if (held) dl.PopClipRect();
    dl.PushClipRect(iv(s.clip.min), iv(s.clip.max), true);
    held = s.clip;
  }
  switch (s.kind) {
    case ShapeKind::Rect: {
      float maxr = std::min(s.rect.width(), s.rect.height()) * 0.5f;
      float rr = std::min(s.rounding, std::max(0.0f, maxr));
      if (s.gradient) {
        int first = dl.VtxBuffer.Size;
        dl.AddRectFilled(iv(s.rect.min), iv(s.rect.max), IM_COL32_WHITE, rr);
        recolour_by_height(dl, first, s);
      } else if (s.fill.a) {
        if (rr >= 0.5f) add_rounded(shape_meshes_, dl, ShapeMeshes::FillRect, s.rect, rr, to_draw_color(s.fill), 0);
        else dl.AddRectFilled(iv(s.rect.min), iv(s.rect.max), to_draw_color(s.fill), rr);
      }
      if (s.stroke.a && s.stroke_width > 0) {
        // Strokes lie inside the edge: the path runs half a width in.
        float h = s.stroke_width * 0.5f;
        Rect in = s.rect.shrink(h);
        add_rounded(shape_meshes_, dl, ShapeMeshes::StrokeRect, in, std::max(0.0f, rr - h), to_draw_color(s.stroke), s.stroke_width);
      }
      break;
    }
    case ShapeKind::Circle: {
      ImVec2 c = iv(s.rect.center());
      if (s.gradient) {
        int first = dl.VtxBuffer.Size;
        dl.AddCircleFilled(c, s.rounding, IM_COL32_WHITE);
        recolour_by_height(dl, first, s);
      } else if (s.fill.a) {
        add_rounded(shape_meshes_, dl, ShapeMeshes::FillCircle, s.rect, s.rounding, to_draw_color(s.fill), 0);
      }
      if (s.stroke.a && s.stroke_width > 0)
        add_rounded(shape_meshes_, dl, ShapeMeshes::StrokeCircle, s.rect, std::max(0.0f, s.rounding - s.stroke_width * 0.5f),
                    to_draw_color(s.stroke), s.stroke_width);
      break;
    }
    case ShapeKind::Line:
      if (s.stroke.a) dl.AddLine(iv(s.rect.min), iv(s.rect.max), to_draw_color(s.stroke), s.stroke_width);
      break;
    case ShapeKind::Path:
      if (s.stroke.a && s.stroke_width > 0 && s.points.size() >= 2) {
        for (Vec2 p : s.points) dl.PathLineTo(iv(p));
        dl.PathStroke(to_draw_color(s.stroke), 0, s.stroke_width);
      }
      break;
    case ShapeKind::Shadow: {
      // A soft shadow: rings that grow by the blur and fade out, drawn as
      // stacked translucent rounded rectangles.
      int steps = std::clamp(int(std::ceil(s.blur / 2)), 1, 8);
      for (int i = steps; i >= 1; --i) {
        float t = float(i) / float(steps);
        float grow = s.blur * 0.5f * t;
        Rect r = s.rect.expand(grow);
        Color c = s.fill.scaled(1.0f / float(steps));
        add_rounded(shape_meshes_, dl, ShapeMeshes::FillRect, r, s.rounding + grow, to_draw_color(c), 0);
      }
      break;
    }
    case ShapeKind::Picture:
      // Painted by `paint_picture` itself, which knows the texture.
      break;
    case ShapeKind::Text: {
      int first = dl.VtxBuffer.Size;
      if (s.galley) paint_galley(dl, s);
      else if (ImFont* font = s.fill.a ? toolkit_font(s.font) : nullptr; paintable_now(font, s.font.family, s.text)) {
        // Right-to-left words are painted in the order they are read.
        const std::string reordered = has_right_to_left(s.text) ? display_order(s.text) : std::string();
        const std::string_view shown = reordered.empty() ? std::string_view(s.text) : std::string_view(reordered);
        dl.AddText(font, s.font_size, iv(s.rect.min), to_draw_color(s.fill), shown.data(), shown.data() + shown.size());
      }
      if (s.angle != 0 && std::isfinite(s.angle)) {
        float cs = std::cos(s.angle), sn = std::sin(s.angle);
        for (int i = first; i < dl.VtxBuffer.Size; ++i) {
          ImVec2& p = dl.VtxBuffer[i].pos;
          float dx = p.x - s.pivot.x, dy = p.y - s.pivot.y;
          p = {s.pivot.x + dx * cs - dy * sn, s.pivot.y + dx * sn + dy * cs};
        }
      }
      break;
    }
  }
  s.galley = nullptr;
  shapes_.push_back(std::move(s));
}

float Host::animate_value(Id id, float target, float duration) {
  target = finite_or(target, 0);
  bool made = false;
  Animation& a = animations_.get_or(id, Animation{target, target, target, time()}, &made);
  if (made) return target;
  if (!(animation_time_ > 0)) duration = 0;
  if (a.to != target) {
    // The new run starts where the old one stands now, not where it was last
    // shown: a target that moves every frame (a progress bar) is followed
    // instead of being held at its first value.
    const float done = duration > 0 ? std::clamp(finite_or(float((time() - a.start) / duration), 1), 0.0f, 1.0f) : 1.0f;
    a.from = a.from + (a.to - a.from) * done;
    a.to = target;
    a.start = time();
  }
  float t = duration > 0 ? float((time() - a.start) / duration) : 1.0f;
  t = std::clamp(finite_or(t, 1), 0.0f, 1.0f);
  a.value = a.from + (a.to - a.from) * t;
  // A run under way asks for its next frame, so it goes on without input;
  // a settled one asks for none, and an idle window stays idle.
  if (t < 1 && a.value != a.to) request_repaint();
  return a.value;
}

float Host::animate_bool(Id id, bool target, float duration) {
  return ease_out_cubic(std::clamp(animate_value(id, target ? 1.0f : 0.0f, duration), 0.0f, 1.0f));
}

void Host::mark_access_focus(Id id) {
  const bool recorded = std::any_of(access_.begin(), access_.end(), [&](const AccessNode& n) { return n.id == id; });
  if (id == 0 || !recorded) return;
  for (AccessNode& n : access_) n.focused = n.id == id;
}

const AccessNode* Host::find_access(std::string_view label) const {
  for (const auto& n : access_)
    if (n.label == label) return &n;
  return nullptr;
}

std::vector<const ImDrawList*> Host::draw_lists() const {
  release_clips();
  std::vector<const ImDrawList*> out;
  for (const auto& l : lists_) out.push_back(l.get());
  return out;
}

std::vector<std::pair<Id, Rect>> Host::open_popup_rects() const {
  std::vector<std::pair<Id, Rect>> out;
  for (Id id : layers_.open_popups)
    if (auto it = layers_.popup_rects.find(id); it != layers_.popup_rects.end()) out.emplace_back(id, it->second);
  return out;
}

std::uint64_t Host::frame_count() const { return std::uint64_t(std::max(0, ctx_->FrameCount)); }

std::size_t Host::vertex_count() const {
  std::size_t n = 0;
  for (const auto& l : lists_) n += std::size_t(l->VtxBuffer.Size);
  return n;
}

}  // namespace palvoro::ui_kit
