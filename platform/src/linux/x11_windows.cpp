#include "platform/src/linux/x11_windows.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <xcb/shape.h>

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

  const xcb_query_extension_reply_t* shape_ext = xcb_get_extension_data(c, &xcb_shape_id);
  const bool shapes = shape_ext != nullptr && shape_ext->present;
  struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t mark;
    xcb_shape_query_extents_cookie_t extents;
  };
  std::vector<Asked> asked(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    asked[i].attributes = xcb_get_window_attributes(c, children[i]);
    asked[i].geometry = xcb_get_geometry(c, children[i]);
    if (mark != XCB_ATOM_NONE) asked[i].mark = ask_mark(c, children[i], mark);
    if (shapes) asked[i].extents = xcb_shape_query_extents(c, children[i]);
  }
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
    const bool marked = mark != XCB_ATOM_NONE && has_property(c, asked[i].mark);
    Reply<xcb_shape_query_extents_reply_t> e(shapes ? xcb_shape_query_extents_reply(c, asked[i].extents, nullptr)
                                                    : nullptr);
    // A window that went away between the requests is left out.
    if (!a || !g) continue;
    TopWindow w;
    w.id = children[i];
    w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    if (viewable_only && !w.viewable) continue;
    w.shaped = e && e->bounding_shaped;
    if (viewable_only && w.shaped && (e->bounding_shape_extents_width == 0 || e->bounding_shape_extents_height == 0)) {
      continue;
    }
    w.border = g->border_width;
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

std::vector<xcb_window_t> desktop_windows(const Connection& x, const std::vector<TopWindow>& windows) {
  std::vector<xcb_window_t> out;
  const xcb_atom_t type = atom(x, "_NET_WM_WINDOW_TYPE", true);
  const xcb_atom_t desktop = atom(x, "_NET_WM_WINDOW_TYPE_DESKTOP", true);
  // No client has named the type: no window can carry it.
  if (type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return out;
  xcb_connection_t* c = x.get();
  struct Asked {
    std::size_t top;
    xcb_get_property_cookie_t type;
  };
  std::vector<Asked> asked;
  std::vector<xcb_query_tree_cookie_t> subtrees(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    asked.push_back({i, xcb_get_property(c, 0, windows[i].id, type, XCB_ATOM_ATOM, 0, 16)});
    if (!windows[i].override_redirect) subtrees[i] = xcb_query_tree(c, windows[i].id);
  }
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].override_redirect) continue;
    Reply<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, subtrees[i], nullptr));
    if (!sub) continue;
    const xcb_window_t* kids = xcb_query_tree_children(sub.get());
    const int n = xcb_query_tree_children_length(sub.get());
    for (int j = 0; j < n; ++j) asked.push_back({i, xcb_get_property(c, 0, kids[j], type, XCB_ATOM_ATOM, 0, 16)});
  }
  for (const Asked& a : asked) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, a.type, nullptr));
    if (!r || r->type != XCB_ATOM_ATOM || r->format != 32) continue;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    const xcb_window_t top = windows[a.top].id;
    if (std::find(values, values + n, desktop) != values + n && std::find(out.begin(), out.end(), top) == out.end()) {
      out.push_back(top);
    }
  }
  return out;
}

Box intersect(const Box& a, const Box& b) {
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

void subtract(const Box& from, const Box& cut, std::vector<Box>& out) {
  const Box inside = intersect(from, cut);
  if (inside.empty()) {
    out.push_back(from);
    return;
  }
  if (from.top < inside.top) out.push_back({from.left, from.top, from.right, inside.top});
  if (inside.bottom < from.bottom) out.push_back({from.left, inside.bottom, from.right, from.bottom});
  if (from.left < inside.left) out.push_back({from.left, inside.top, inside.left, inside.bottom});
  if (inside.right < from.right) out.push_back({inside.right, inside.top, from.right, inside.bottom});
}

std::vector<std::vector<Box>> shape_rectangles(const Connection& x, const std::vector<const TopWindow*>& windows) {
  xcb_connection_t* c = x.get();
  std::vector<xcb_shape_get_rectangles_cookie_t> asked;
  asked.reserve(windows.size());
  for (const TopWindow* w : windows) asked.push_back(xcb_shape_get_rectangles(c, w->id, XCB_SHAPE_SK_BOUNDING));
  std::vector<std::vector<Box>> out(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    Reply<xcb_shape_get_rectangles_reply_t> r(xcb_shape_get_rectangles_reply(c, asked[i], nullptr));
    const TopWindow& w = *windows[i];
    if (!r) {
      // Gone meanwhile, or no shape after all: its rectangle.
      out[i].push_back(box_of(w));
      continue;
    }
    // The shape is relative to the window's origin, inside its border.
    const std::int64_t ox = std::int64_t{w.x} + w.border, oy = std::int64_t{w.y} + w.border;
    for (auto it = xcb_shape_get_rectangles_rectangles_iterator(r.get()); it.rem > 0; xcb_rectangle_next(&it)) {
      const Box b{ox + it.data->x, oy + it.data->y, ox + it.data->x + it.data->width, oy + it.data->y + it.data->height};
      if (!b.empty()) out[i].push_back(b);
    }
  }
  return out;
}

namespace {

Box joined(const Box& a, const Box& b) {
  return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
}

// One pass down the rows: a rectangle joins a box it touches from below
// when their left and right sides lie within `slack` of each other.
std::vector<Box> merge_rows(const std::vector<Box>& rects, std::int64_t slack) {
  std::vector<Box> boxes;
  for (const Box& r : rects) {
    if (r.empty()) continue;
    bool merged = false;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
      if (r.top <= it->bottom && r.bottom >= it->top && std::abs(r.left - it->left) <= slack &&
          std::abs(r.right - it->right) <= slack) {
        *it = joined(*it, r);
        merged = true;
        break;
      }
    }
    if (!merged) boxes.push_back(r);
  }
  return boxes;
}

}  // namespace

std::vector<Box> cover_boxes(const std::vector<Box>& rects, std::size_t most) {
  most = std::max<std::size_t>(most, 1);
  std::vector<Box> boxes = merge_rows(rects, 8);
  // A shape of many uneven rows (a circle's) is merged more loosely, so that
  // the pairs below are few.
  for (std::int64_t slack = 32; boxes.size() > 48 && slack <= 4096; slack *= 2) boxes = merge_rows(boxes, slack);
  if (boxes.size() > 48) {
    Box all = boxes.front();
    for (const Box& b : boxes) all = joined(all, b);
    return {all};
  }
  // Then the pair whose joined box adds the least, until few enough remain.
  while (boxes.size() > most) {
    std::size_t bi = 0, bj = 1;
    std::int64_t best = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const std::int64_t added = joined(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
        if (best < 0 || added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    }
    boxes[bi] = joined(boxes[bi], boxes[bj]);
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return boxes;
}

}  // namespace palvoro::platform::x11
