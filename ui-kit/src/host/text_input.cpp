// Editable text: the toolkit's one-line editor run inside the host's frame,
// fed only the keys and characters no earlier widget took, and drawing into
// the host's layers. Also the clipboard.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "ui-kit/src/host/bidi.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

namespace {

constexpr int kUnusedKeySlot = 511;

// The keys the editor reacts to while it has the keyboard.
bool editor_key(const KeyPress& k) {
  switch (k.key) {
    case Key::Left: case Key::Right: case Key::Up: case Key::Down: case Key::Home: case Key::End:
    case Key::PageUp: case Key::PageDown: case Key::Backspace: case Key::Delete: case Key::Space:
      return true;
    case Key::A: case Key::C: case Key::V: case Key::X: case Key::Y: case Key::Z:
      return k.ctrl || k.command;
    default:
      return false;
  }
}

// Control characters never enter a text, whatever the caller accepts.
bool control_character(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

struct EditCall {
  std::string* text;
  const TextEditOptions* options;
};

int edit_callback(ImGuiInputTextCallbackData* data) {
  auto* call = static_cast<EditCall*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    char32_t c = data->EventChar;
    if (control_character(c)) return 1;
    if (call->options->accept && !call->options->accept(c)) return 1;
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    call->text->resize(std::size_t(data->BufTextLen));
    data->Buf = call->text->data();
  }
  return 0;
}

const char* toolkit_get_clipboard(void* user) { return static_cast<Host*>(user)->clipboard_for_toolkit(); }
void toolkit_set_clipboard(void* user, const char* text) { static_cast<Host*>(user)->set_clipboard_text(text ? text : ""); }

}  // namespace

void Host::install_toolkit_io() {
  ImGuiIO& io = ctx_->IO;
  io.KeyMap[ImGuiKey_Tab] = int(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = int(Key::Left);
  io.KeyMap[ImGuiKey_RightArrow] = int(Key::Right);
  io.KeyMap[ImGuiKey_UpArrow] = int(Key::Up);
  io.KeyMap[ImGuiKey_DownArrow] = int(Key::Down);
  io.KeyMap[ImGuiKey_PageUp] = int(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = int(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = int(Key::Home);
  io.KeyMap[ImGuiKey_End] = int(Key::End);
  io.KeyMap[ImGuiKey_Insert] = int(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = int(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = int(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = int(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = int(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = int(Key::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = kUnusedKeySlot;
  io.KeyMap[ImGuiKey_A] = int(Key::A);
  io.KeyMap[ImGuiKey_C] = int(Key::C);
  io.KeyMap[ImGuiKey_V] = int(Key::V);
  io.KeyMap[ImGuiKey_X] = int(Key::X);
  io.KeyMap[ImGuiKey_Y] = int(Key::Y);
  io.KeyMap[ImGuiKey_Z] = int(Key::Z);
  // Key repeats come from the window as presses of their own.
  io.KeyRepeatDelay = 1e9f;
  io.ConfigMacOSXBehaviors = false;
  io.GetClipboardTextFn = toolkit_get_clipboard;
  io.SetClipboardTextFn = toolkit_set_clipboard;
  io.ClipboardUserData = this;
}

void Host::reset_toolkit_keys() {
  ImGuiIO& io = ctx_->IO;
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  io.InputQueueCharacters.resize(0);
}

void Host::set_clipboard(std::function<std::string()> get, std::function<void(const std::string&)> set) {
  clipboard_.get = std::move(get);
  clipboard_.set = std::move(set);
}

std::string Host::clipboard() const { return clipboard_.text(); }

void Host::set_clipboard_text(const std::string& text) { clipboard_.put(text); }

const char* Host::clipboard_for_toolkit() {
  clipboard_.handed_out = clipboard_.text();
  return clipboard_.handed_out.c_str();
}

void Host::end_editing() {
  ImGuiContext& g = *ctx_;
  if (text_input_.field && g.ActiveId == text_input_.toolkit_id) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx_);
    ImGui::ClearActiveID();
    if (previous) ImGui::SetCurrentContext(previous);
  }
  text_input_.field = 0;
  text_input_.toolkit_id = 0;
}

void Host::hold_keyboard(Id field) {
  if (text_input_.field && text_input_.field != field) end_editing();
  text_input_.field = field;
  text_input_.toolkit_id = 0;
  text_input_.seen = true;
}

void Host::release_keyboard(Id field) {
  if (text_input_.field != field) return;
  text_input_.field = 0;
  text_input_.toolkit_id = 0;
}

// One text_edit call, step by step: who edits after this frame's keys, the
// hidden toolkit window the editor runs in, the keys and pointer it may
// see, the editor itself, and what is left for later widgets.
struct TextEditRun {
  Ui& ui;
  Host& h;
  Rect rect;
  Id id;
  std::string& text;
  const TextEditOptions& o;
  TextEditResponse out;
  Response r;
  std::string before;
  bool was_editing = false;
  bool start = false;
  std::optional<Key> ending;
  float width = 1, height = 1;
  ImGuiWindow* win = nullptr;
  ImGuiID tid = 0;
  ImDrawList* own_list = nullptr;
  ImDrawList* dl = nullptr;
  std::vector<std::size_t> fed;
  // A text with right-to-left words: the editor edits it unseen and the
  // line is painted here in the order it is read, as committed text is.
  bool reordered = false;

  TextEditRun(Ui& ui, Rect rect, Id id, std::string& text, const TextEditOptions& o)
      : ui(ui), h(*ui.host_), rect(rect), id(id), text(text), o(o) {}

  // Ending by keys: Escape drops the focus, Enter keeps it; a press on the
  // field, focus arriving or Enter while focused starts editing.
  void settle_editing() {
    r = ui.interact(rect, id, Sense::Text);
    out.response = r;
    before = text;
    was_editing = h.text_input_.field == id;
    if (!r.enabled) {
      if (was_editing) h.end_editing();
      was_editing = false;
    }
    // The characters typed before Escape or Return in this frame go in
    // first; editing ends after them.
    if (was_editing && h.key_pressed(Key::Escape)) {
      ending = Key::Escape;
    } else if (was_editing && h.key_pressed(Key::Enter)) {
      ending = Key::Enter;
    } else if (was_editing && !r.has_focus) {
      h.end_editing();  // focus moved on (Tab or a request)
      out.lost_focus = true;
      was_editing = false;
    }
    start = r.enabled && !was_editing && !out.lost_focus &&
            (r.gained_focus || (r.has_focus && h.consume_key(Key::Enter)));
    // The caller changed the text while it was being edited: the editor owns
    // its copy while active, so it starts over from the caller's text.
    if (was_editing && text != h.text_input_.text) {
      h.end_editing();
      was_editing = false;
      start = true;
    }
  }

  // The hidden toolkit window over the field, its draw list swapped for the
  // host's layer list inside the area's clip, with the field's font and colours.
  void open_window() {
    ImGuiContext& g = *h.ctx_;
    ImGui::SetCurrentContext(h.ctx_);
    char name[32];
    std::snprintf(name, sizeof name, "##pv_edit_%08x", unsigned(id));
    height = std::max(1.0f, rect.height());
    width = std::max(1.0f, rect.width());
    // The toolkit cuts a window's place and size to whole pixels. The window
    // covers the field out to whole pixels on every side, so that a field
    // laid out at fractions of a pixel lies wholly inside it and takes every
    // press on it, the one that starts editing at its end included.
    const ImVec2 lo{std::floor(rect.min.x), std::floor(rect.min.y)};
    const ImVec2 hi{std::ceil(rect.min.x + width), std::ceil(rect.min.y + height)};
    ImGui::SetNextWindowPos(lo);
    ImGui::SetNextWindowSize({hi.x - lo.x, hi.y - lo.y});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    win = g.CurrentWindow;
    tid = win->GetID("##text");
    if (!r.enabled || !was_editing) {
      if (g.ActiveId == tid && !start) ImGui::ClearActiveID();
    }

    // The editor paints into the host's layer, inside this area's clip.
    own_list = win->DrawList;
    dl = &h.list(ui.layer_);
    win->DrawList = dl;
    Rect clip = ui.clip_.intersect(rect);
    dl->PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, false);
    ImFont* font = h.toolkit_font(o.font);
    h.note_missing(font, o.font, text);
    ImGui::PushFont(font);
    float size = std::max(1.0f, std::isfinite(o.font.size) ? o.font.size : 13.0f);
    ImGui::SetWindowFontScale(size / font->FontSize);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, std::floor((height - size) * 0.5f))});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    float opacity = ui.opacity_;
    auto col = [&](Color c) {
      Color s = c.scaled(opacity);
      if (!s.a) return ImVec4(0, 0, 0, 0);
      return ImVec4(float(s.r) / float(s.a), float(s.g) / float(s.a), float(s.b) / float(s.a), float(s.a) / 255.0f);
    };
    reordered = !o.password && has_right_to_left(text);
    const ImVec4 unseen(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, reordered ? unseen : col(o.color));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(o.hint_color));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, reordered ? unseen : col(o.selection));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    // The editor itself sits where the field was laid out.
    ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
  }

  // Only what no earlier widget took reaches the editor.
  void feed_keys() {
    ImGuiIO& io = h.ctx_->IO;
    if (!(was_editing || start)) return;
    bool mods_set = false;
    for (std::size_t i = 0; i < h.keys_.size(); ++i) {
      auto& [k, consumed] = h.keys_[i];
      if (consumed || !editor_key(k)) continue;
      io.KeysDown[int(k.key)] = true;
      io.KeysDownDuration[int(k.key)] = 0;
      io.KeysDownDurationPrev[int(k.key)] = -1;
      if (!mods_set) {
        io.KeyCtrl = k.ctrl || k.command;
        io.KeyShift = k.shift;
        io.KeyAlt = k.alt;
        mods_set = true;
      }
      fed.push_back(i);
    }
    io.KeyMods = (io.KeyCtrl ? ImGuiKeyModFlags_Ctrl : 0) | (io.KeyShift ? ImGuiKeyModFlags_Shift : 0) |
                 (io.KeyAlt ? ImGuiKeyModFlags_Alt : 0);
    io.InputQueueCharacters.resize(0);
    std::string typed = h.take_text();
    io.AddInputCharactersUTF8(typed.c_str());
  }

  // The pointer reaches the editor only where the host says the field is
  // on top; then the toolkit's editor runs over the caller's text.
  void run_editor() {
    ImGuiContext& g = *h.ctx_;
    ImGuiIO& io = g.IO;
    ImGuiWindow* hovered_window = g.HoveredWindow;
    g.HoveredWindow = r.hovered ? win : nullptr;
    bool mouse_clicked = io.MouseClicked[0];
    ImVec2 mouse_pos = io.MousePos;
    if (!r.enabled) io.MouseClicked[0] = false;
    if (start) {
      // Focus from the keyboard starts the editor the way a press at the end
      // of the text would: the cursor goes after the last character.
      io.MouseClicked[0] = true;
      io.MousePos = {rect.max.x - 1, rect.center().y};
      g.HoveredWindow = win;
      // The toolkit gives a press to the item it last saw under the pointer:
      // after Tab out of a field the pointer still rests on, that field
      // would keep it, and this one would have the focus ring without
      // taking a key.
      g.HoveredId = 0;
      g.HoveredIdAllowOverlap = false;
    }

    EditCall call{&text, &o};
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackResize;
    if (o.password) flags |= ImGuiInputTextFlags_Password;
    if (o.select_all_on_focus) flags |= ImGuiInputTextFlags_AutoSelectAll;
    std::size_t cap = o.max_bytes > 0 ? o.max_bytes + 1 : text.capacity() + 1;
    // The hint is only shown, never edited: right-to-left words in it are
    // handed over in the order they are read.
    const std::string shown_hint = has_right_to_left(o.hint) ? display_order(o.hint) : o.hint;
    const char* hint = shown_hint.empty() ? nullptr : shown_hint.c_str();
    if (o.max_bytes > 0) {
      flags &= ~ImGuiInputTextFlags_CallbackResize;
      std::string buf = text.substr(0, o.max_bytes);
      buf.resize(cap, '\0');
      ImGui::InputTextEx("##text", hint, buf.data(), int(cap), {width, height},
                         flags, edit_callback, &call);
      text.assign(buf.c_str());
    } else {
      ImGui::InputTextEx("##text", hint, text.data(), int(cap), {width, height},
                         flags, edit_callback, &call);
    }

    io.MouseClicked[0] = mouse_clicked;
    io.MousePos = mouse_pos;
    g.HoveredWindow = hovered_window;
  }

  // The line in display order where the editor would have put it: the
  // selection behind the characters it holds, the characters, and the caret
  // beside the character before it (on its left when that one is read from
  // the right).
  void paint_reordered() {
    if (!reordered) return;
    ImFont* font = h.toolkit_font(o.font);
    if (!font) return;
    const float size = std::max(1.0f, std::isfinite(o.font.size) ? o.font.size : 13.0f);
    const float scale = font->FontSize > 0 ? size / font->FontSize : 1.0f;
    const ImGuiInputTextState* state = h.ctx_->ActiveId == tid ? ImGui::GetInputTextState(tid) : nullptr;
    std::vector<char32_t> line;
    std::vector<std::pair<const char*, int>> bytes;
    for (const char *at = text.c_str(), *end = at + text.size(); at < end;) {
      unsigned int c = 0;
      const int used = ImTextCharFromUtf8(&c, at, end);
      if (used <= 0) break;
      line.push_back(char32_t(c));
      bytes.emplace_back(at, used);
      at += used;
    }
    const std::vector<std::size_t> order = display_order(std::span<const char32_t>(line));
    const float pad = std::max(0.0f, std::floor((height - size) * 0.5f));
    const float top = rect.min.y + pad;
    float x = rect.min.x - (state ? state->ScrollX : 0.0f);
    std::vector<std::pair<float, float>> span(line.size());
    for (std::size_t k : order) {
      const float advance = font->GetCharAdvance(ImWchar(line[k])) * scale;
      span[k] = {x, x + advance};
      x += advance;
    }
    const auto n = std::int32_t(line.size());
    const Color shown = o.color.scaled(ui.opacity_);
    if (state) {
      const std::int32_t a = std::clamp(std::int32_t(std::min(state->Stb.select_start, state->Stb.select_end)), 0, n);
      const std::int32_t b = std::clamp(std::int32_t(std::max(state->Stb.select_start, state->Stb.select_end)), 0, n);
      for (std::int32_t i = a; i < b; ++i)
        dl->AddRectFilled({span[std::size_t(i)].first, top}, {span[std::size_t(i)].second, top + size},
                          to_draw_color(o.selection.scaled(ui.opacity_)));
    }
    float at_x = x;
    for (std::size_t k : order) {
      dl->AddText(font, size, {span[k].first, top}, to_draw_color(shown), bytes[k].first,
                  bytes[k].first + bytes[k].second);
    }
    if (state && ImGui::GetActiveID() == tid) {
      const std::int32_t c = std::clamp(std::int32_t(state->Stb.cursor), 0, n);
      const auto from_right = [&](std::size_t i) { return has_right_to_left(std::span<const char32_t>(&line[i], 1)); };
      if (c > 0) at_x = from_right(std::size_t(c - 1)) ? span[std::size_t(c - 1)].first : span[std::size_t(c - 1)].second;
      else if (n > 0) at_x = from_right(0) ? span[0].second : span[0].first;
      else at_x = rect.min.x;
      dl->AddLine({std::round(at_x) + 0.5f, top}, {std::round(at_x) + 0.5f, top + size}, to_draw_color(shown), 1.0f);
    }
  }

  void close_window() {
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(1);
    ImGui::PopFont();
    dl->PopClipRect();
    win->DrawList = own_list;
    ImGui::End();
    ImGui::PopStyleVar(3);
  }

  // What the editor took is gone for later widgets.
  void take_fed_keys() {
    ImGuiIO& io = h.ctx_->IO;
    for (std::size_t i : fed) {
      h.keys_[i].second = true;
      io.KeysDown[int(h.keys_[i].first.key)] = false;
      io.KeysDownDuration[int(h.keys_[i].first.key)] = -1;
    }
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    io.KeyMods = 0;
    io.InputQueueCharacters.resize(0);
  }

  // Escape or Return ends editing once this frame's characters are in.
  void end_by_key() {
    if (!ending) return;
    h.consume_key(*ending);
    h.end_editing();
    out.lost_focus = true;
    if (*ending == Key::Escape) {
      out.cancelled = true;
      if (h.focus_.focused == id) h.focus_.focused = 0;
    } else {
      out.submitted = true;
    }
    was_editing = false;
  }

  // Who has the keyboard after this frame.
  void settle_focus() {
    bool active = h.ctx_->ActiveId == tid;
    if (active) {
      if (!was_editing) h.focus_.focused = id;  // a press on the field gives it the keyboard
      h.text_input_.field = id;
      h.text_input_.toolkit_id = tid;
      h.text_input_.seen = true;
      h.text_input_.text = text;
    } else if (was_editing) {
      // The editor let go by itself (a press elsewhere).
      h.text_input_.field = 0;
      h.text_input_.toolkit_id = 0;
      if (h.focus_.focused == id) h.focus_.focused = 0;
      out.lost_focus = true;
    }
    out.editing = out.editing || active;
    out.changed = text != before;
    out.response.changed = out.changed;
    out.response.has_focus = h.focus_.focused == id;
  }

  // Recorded for tests and accessibility; the editor painted it already.
  void record() {
    Shape s;
    s.kind = ShapeKind::Text;
    s.layer = ui.layer_;
    s.clip = ui.clip_;
    s.rect = rect;
    s.text = o.password ? std::string(text.size(), '*') : text;
    s.font = o.font;
    s.font_size = o.font.size;
    s.fill = o.color.scaled(ui.opacity_);
    if (h.frame_open_) h.shapes_.push_back(std::move(s));
    AccessNode n;
    n.id = id;
    n.role = Role::TextField;
    n.label = o.label.empty() ? o.hint : o.label;
    n.value = o.password ? std::string() : text;
    n.disabled = !r.enabled;
    n.rect = rect;
    if (o.password) ui.access(std::move(n));
    else ui.access(std::move(n), layout_for_access());
  }

  // Where each character lies, as the editor laid the line out: from the
  // field's left edge less what it scrolled, at the field's font size; the
  // caret and selection the editor holds while it edits, the text's end
  // otherwise.
  AccessText layout_for_access() const {
    AccessText t;
    ImFont* font = h.toolkit_font(o.font);
    const float size = std::max(1.0f, std::isfinite(o.font.size) ? o.font.size : 13.0f);
    const float scale = font && font->FontSize > 0 ? size / font->FontSize : 1.0f;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.ctx_);
    const ImGuiInputTextState* state = h.ctx_->ActiveId == tid ? ImGui::GetInputTextState(tid) : nullptr;
    ImGui::SetCurrentContext(previous);
    const float pad = std::max(0.0f, std::floor((std::max(1.0f, rect.height()) - size) * 0.5f));
    const float top = rect.min.y + pad, bottom = top + size;
    float x = rect.min.x - (state ? state->ScrollX : 0.0f);
    const char* at = text.c_str();
    const char* end = at + text.size();
    t.characters.reserve(text.size());
    while (at < end) {
      unsigned int c = 0;
      const int used = ImTextCharFromUtf8(&c, at, end);
      if (used <= 0) break;
      at += used;
      const float advance = font ? font->GetCharAdvance(ImWchar(c)) * scale : 0.0f;
      t.characters.push_back({{x, top}, {x + advance, bottom}});
      x += advance;
    }
    const auto count = std::int32_t(t.characters.size());
    t.caret = t.selection_start = t.selection_end = count;
    if (state) {
      t.caret = std::clamp(std::int32_t(state->Stb.cursor), 0, count);
      t.selection_start = std::clamp(std::int32_t(std::min(state->Stb.select_start, state->Stb.select_end)), 0, count);
      t.selection_end = std::clamp(std::int32_t(std::max(state->Stb.select_start, state->Stb.select_end)), 0, count);
      if (t.selection_start == t.selection_end) t.selection_start = t.selection_end = t.caret;
    }
    return t;
  }
};

TextEditResponse Ui::text_edit(Rect rect, Id id, std::string& text, const TextEditOptions& o) {
  TextEditRun run(*this, rect, id, text, o);
  run.settle_editing();
  run.open_window();
  run.feed_keys();
  run.run_editor();
  run.paint_reordered();
  run.close_window();
  run.take_fed_keys();
  run.end_by_key();
  run.settle_focus();
  run.record();
  return run.out;
}

}  // namespace palvoro::ui_kit
