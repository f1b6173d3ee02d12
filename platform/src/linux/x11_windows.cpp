#include "platform/src/linux/x11_windows.h"

#include <string>

namespace palvoro::platform::x11 {

xcb_atom_t atom(const Connection& x, std::string_view name, bool only_if_exists) {
  xcb_connection_t* c = x.get();
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, only_if_exists ? 1 : 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

namespace {

// Whether a property reply holds anything: the mark's value is not read, its
// presence is what counts.
bool has_property(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

xcb_get_property_cookie_t ask_mark(xcb_connection_t* c, xcb_window_t w, xcb_atom_t mark) {
  return xcb_get_property(c, 0, w, mark, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
}

}  // namespace

std::vector<TopWindow> top_level_windows(const Connection& x, xcb_atom_t mark, bool viewable_only) {
  xcb_connection_t* c = x.get();
  std::vector<TopWindow> out;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
  if (!tree) return out;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  if (count <= 0) return out;

  struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t mark;
  };
  std::vector<Asked> asked(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    asked[i].attributes = xcb_get_window_attributes(c, children[i]);
    asked[i].geometry = xcb_get_geometry(c, children[i]);
    if (mark != XCB_ATOM_NONE) asked[i].mark = ask_mark(c, children[i], mark);
  }
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
    const bool marked = mark != XCB_ATOM_NONE && has_property(c, asked[i].mark);
    // A window that went away between the requests is left out.
    if (!a || !g) continue;
    TopWindow w;
    w.id = children[i];
    w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    if (viewable_only && !w.viewable) continue;
    w.override_redirect = a->override_redirect != 0;
    w.x = g->x;
    w.y = g->y;
    w.width = std::uint32_t{g->width} + 2u * g->border_width;
    w.height = std::uint32_t{g->height} + 2u * g->border_width;
    w.depth = g->depth;
    w.excluded = marked;
    out.push_back(w);
  }
  if (mark == XCB_ATOM_NONE) return out;

  // A window manager puts the client's window inside a frame of its own; the
  // mark is then on the frame's child.
  std::vector<std::size_t> framed;
  std::vector<xcb_query_tree_cookie_t> subtrees;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].excluded || out[i].override_redirect) continue;
    framed.push_back(i);
    subtrees.push_back(xcb_query_tree(c, out[i].id));
  }
  struct Inner {
    std::size_t top;
    xcb_get_property_cookie_t mark;
  };
  std::vector<Inner> inner;
  for (std::size_t k = 0; k < framed.size(); ++k) {
    Reply<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, subtrees[k], nullptr));
    if (!sub) continue;
    const xcb_window_t* kids = xcb_query_tree_children(sub.get());
    const int n = xcb_query_tree_children_length(sub.get());
    for (int j = 0; j < n; ++j) inner.push_back(Inner{framed[k], ask_mark(c, kids[j], mark)});
  }
  for (const Inner& in : inner) {
    if (has_property(c, in.mark)) out[in.top].excluded = true;
  }
  return out;
}

}  // namespace palvoro::platform::x11
