// The X input method over XCB (xcb-imdkit's client half). Root-window style
// input contexts (no preedit or status of our own): the method shows what
// is being composed in its own window and commits the finished text.

#include "platform/src/linux/x11_input_method.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string_view>

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imclient.h>

#include "base/src/log.h"

namespace palvoro::platform::x11 {

// One input context asked for and not answered yet; `window` is cleared
// when the window went away meanwhile.
struct Ask {
  InputMethod::State* s;
  // XCB_WINDOW_NONE marks an ask whose window no longer wants the context; the entry itself stays
  // until its answer comes.
  xcb_window_t window;
};

// The library's callbacks get this object as a raw pointer, so it must keep its address;
// InputMethod holds it by unique_ptr, and moving that pointer leaves the object in place.
struct InputMethod::State {
  xcb_xim_t* im = nullptr;
  Handlers handlers;
  bool open = false;
  std::map<xcb_window_t, xcb_xic_t> contexts;
  // A list, because the address of each entry is handed to the library as callback data; adding or
  // removing other entries must not move it.
  std::list<Ask> asks;
  // Kept up to date even while no method is connected, so that opened() knows which window to ask
  // for.
  xcb_window_t focused = XCB_WINDOW_NONE;

  std::map<xcb_window_t, xcb_xic_t>::iterator context_of(xcb_xic_t ic) {
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
      if (it->second == ic) return it;
    return contexts.end();
  }

  // Cleared entries match no real window, so a window whose ask was dropped by disconnected() can
  // ask again.
  bool asked(xcb_window_t w) const {
    for (const Ask& a : asks)
      if (a.window == w) return true;
    return false;
  }

  void ask_for_context(xcb_window_t w);
};

namespace {

// Answers one ask. The window and state are copied out first, since removing the entry frees what
// the user pointer points at.
void context_made(xcb_xim_t* im, xcb_xic_t ic, void* user) {
  auto* ask = static_cast<Ask*>(user);
  InputMethod::State* s = ask->s;
  const xcb_window_t w = ask->window;
  // Compared by address, not by contents: several cleared entries can look alike.
  s->asks.remove_if([&](const Ask& a) { return &a == ask; });
  // Without a context, key_press() returns false for this window and its keys are read directly;
  // the next focus_in() asks again.
  if (ic == 0) return;
  // The window was forgotten while the ask was under way, so the context made for it has no owner
  // and is given back.
  if (w == XCB_WINDOW_NONE) {
    xcb_xim_destroy_ic(im, ic, nullptr, nullptr);
    return;
  }
  s->contexts[w] = ic;
  // The focus may have moved since the ask; only the window that has it now is announced to the
  // method.
  if (s->focused == w) xcb_xim_set_ic_focus(im, ic);
}

void opened(xcb_xim_t*, void* user) {
  auto* s = static_cast<InputMethod::State*>(user);
  s->open = true;
  log::line("panels", "the X input method answered");
  if (s->focused != XCB_WINDOW_NONE) s->ask_for_context(s->focused);
}

void handed_back(xcb_xim_t*, xcb_xic_t, xcb_key_press_event_t* event, void* user) {
  auto* s = static_cast<InputMethod::State*>(user);
  // The method hands back releases too; the panels read presses only.
  if ((event->response_type & 0x7F) == XCB_KEY_PRESS && s->handlers.key) s->handlers.key(*event);
}

void committed(xcb_xim_t* im, xcb_xic_t ic, uint32_t flag, char* str, uint32_t length, uint32_t*, size_t,
               void* user) {
  auto* s = static_cast<InputMethod::State*>(user);
  // A commit can carry a key symbol alone, without characters; only one with characters goes on.
  if (!(flag & XCB_XIM_LOOKUP_CHARS) || !str || length == 0) return;
  // The commit names a context, while the handler wants a window. Text for a context already
  // forgotten is dropped.
  const auto it = s->context_of(ic);
  if (it == s->contexts.end()) return;
  std::string text;
  if (xcb_xim_get_encoding(im) == XCB_XIM_UTF8_STRING) {
    text.assign(str, length);
  } else {
    // A method that doesn't speak UTF-8 sends compound text; the converted buffer is allocated by
    // the library and freed here.
    std::size_t out = 0;
    char* utf8 = xcb_compound_text_to_utf8(str, length, &out);
    if (!utf8) return;
    text.assign(utf8, out);
    std::free(utf8);
  }
  if (!text.empty() && s->handlers.text) s->handlers.text(it->first, text);
}

void disconnected(xcb_xim_t*, void* user) {
  auto* s = static_cast<InputMethod::State*>(user);
  // Its contexts died with it; a method that comes back is connected to
  // again and the focused window asks anew.
  s->open = false;
  s->contexts.clear();
  // The entries are cleared rather than erased, as the library was given their addresses. The
  // focused window is left alone, so opened() can ask for it on reconnection.
  for (Ask& a : s->asks) a.window = XCB_WINDOW_NONE;
  log::line("panels", "the X input method went away; keys are read as they come");
}

}  // namespace

void InputMethod::State::ask_for_context(xcb_window_t w) {
  if (!open || contexts.count(w) || asked(w)) return;
  // Listed before the request is made, because the request needs the entry's final address.
  asks.push_back(Ask{this, w});
  Ask* ask = &asks.back();
  std::uint32_t style = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;
  xcb_window_t window = w;
  if (!xcb_xim_create_ic(im, context_made, ask, XCB_XIM_XNInputStyle, &style, XCB_XIM_XNClientWindow, &window,
                         XCB_XIM_XNFocusWindow, &window, nullptr)) {
    // Left in the list, the refused ask would make asked() turn down each later try for this
    // window.
    asks.pop_back();
  }
}

// For "@foo=x@im=abc@bar=y" the mark is found at 6, the rest from 10 is "abc@bar=y", and cutting
// at the next '@' leaves "abc".
std::string input_method_name(const char* xmodifiers) {
  if (!xmodifiers) return {};
  const std::string_view all(xmodifiers);
  const auto at = all.find("@im=");
  if (at == std::string_view::npos) return {};
  std::string_view name = all.substr(at + 4);
  name = name.substr(0, name.find('@'));
  if (name.empty() || name == "none") return {};
  return std::string(name);
}

std::unique_ptr<InputMethod> InputMethod::open(xcb_connection_t* c, int screen, Handlers handlers) {
  const std::string name = input_method_name(std::getenv("XMODIFIERS"));
  if (name.empty()) return nullptr;
  xcb_compound_text_init();
  auto s = std::make_unique<State>();
  s->handlers = std::move(handlers);
  s->im = xcb_xim_create(c, screen, name.c_str());
  if (!s->im) return nullptr;
  xcb_xim_set_use_utf8_string(s->im, true);
  // Registered by address, hence static: the one table serves each InputMethod and outlives them.
  static const xcb_xim_im_callback callbacks = [] {
    xcb_xim_im_callback cb{};
    cb.forward_event = handed_back;
    cb.commit_string = committed;
    cb.disconnected = disconnected;
    return cb;
  }();
  xcb_xim_set_im_callback(s->im, &callbacks, s.get());
  // Waits for the method when it is not running yet.
  if (!xcb_xim_open(s->im, opened, true, s.get())) {
    xcb_xim_destroy(s->im);
    return nullptr;
  }
  return std::unique_ptr<InputMethod>(new InputMethod(std::move(s)));
}

InputMethod::InputMethod(std::unique_ptr<State> state) : s_(std::move(state)) {}

InputMethod::~InputMethod() {
  if (!s_->im) return;
  // The state is released only after this body, so a callback run during the close still finds it.
  xcb_xim_close(s_->im);
  xcb_xim_destroy(s_->im);
}

// The method's replies arrive as ordinary events on the shared connection, so events must pass
// through here for the callbacks above to run.
bool InputMethod::filter(xcb_generic_event_t* event) { return xcb_xim_filter_event(s_->im, event); }

void InputMethod::focus_in(xcb_window_t window) {
  s_->focused = window;
  if (!s_->open) return;
  const auto it = s_->contexts.find(window);
  if (it != s_->contexts.end()) xcb_xim_set_ic_focus(s_->im, it->second);
  else s_->ask_for_context(window);
}

void InputMethod::focus_out(xcb_window_t window) {
  // Cleared only for the window on record: a late focus-out of one window must not undo the
  // focus-in of another.
  if (s_->focused == window) s_->focused = XCB_WINDOW_NONE;
  if (!s_->open) return;
  const auto it = s_->contexts.find(window);
  if (it != s_->contexts.end()) xcb_xim_unset_ic_focus(s_->im, it->second);
}

// False leaves the key to the caller, which then reads it itself; this covers the time before the
// context is made.
bool InputMethod::key_press(const xcb_key_press_event_t& event) {
  if (!s_->open) return false;
  const auto it = s_->contexts.find(event.event);
  if (it == s_->contexts.end()) return false;
  xcb_key_press_event_t copy = event;
  return xcb_xim_forward_event(s_->im, it->second, &copy);
}

void InputMethod::forget(xcb_window_t window) {
  if (s_->focused == window) s_->focused = XCB_WINDOW_NONE;
  // An ask under way can't be withdrawn; clearing its window makes context_made() destroy the
  // context when it arrives.
  for (Ask& a : s_->asks)
    if (a.window == window) a.window = XCB_WINDOW_NONE;
  const auto it = s_->contexts.find(window);
  if (it == s_->contexts.end()) return;
  if (s_->open) xcb_xim_destroy_ic(s_->im, it->second, nullptr, nullptr);
  s_->contexts.erase(it);
}

bool InputMethod::connected() const { return s_->open; }

}  // namespace palvoro::platform::x11
