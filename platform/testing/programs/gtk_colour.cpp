// A native window for the screen tests on the Wayland desktop: a GTK 3
// window filled with one colour, maximised. It reads lines from standard
// input: "#rrggbb" fills it with that colour; after the frame with the new
// colour was drawn it prints "shown #rrggbb". It prints "ready" after its
// first frame (maximised, when asked to be), on every button press "press X
// Y" (window coordinates) and on every key "key NAME", so that a test can
// see input arrive.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

struct State {
  GtkWidget* window = nullptr;
  GdkRGBA colour{0.1, 0.6, 0.2, 1.0};
  std::string pending;  // a colour whose frame is yet to be reported
  bool ready = false;
  bool maximise = false;  // asked to be maximised: ready once drawn so
};

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* s = static_cast<State*>(data);
  gdk_cairo_set_source_rgba(cr, &s->colour);
  cairo_paint(cr);
  return FALSE;
}

void after_paint(GdkFrameClock*, gpointer data) {
  auto* s = static_cast<State*>(data);
  // A window asked to be maximised is ready once a frame of it maximised was
  // drawn: until the desktop has maximised it, it lies elsewhere at another
  // size (on a busy machine for a while), and input there lands elsewhere.
  GdkWindow* shown = gtk_widget_get_window(s->window);
  const bool placed =
      !s->maximise || (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  if (!s->ready && placed) {
    s->ready = true;
    std::printf("ready\n");
    std::fflush(stdout);
  }
  if (!s->pending.empty()) {
    std::printf("shown %s\n", s->pending.c_str());
    std::fflush(stdout);
    s->pending.clear();
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* s = static_cast<State*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return FALSE;
  }
  std::string text = line ? line : "";
  g_free(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  GdkRGBA c;
  if (!text.empty() && gdk_rgba_parse(&c, text.c_str())) {
    s->colour = c;
    s->pending = text;
    gtk_widget_queue_draw(s->window);
  }
  return TRUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer) {
  std::printf("press %d %d\n", static_cast<int>(e->x), static_cast<int>(e->y));
  std::fflush(stdout);
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer) {
  const char* name = gdk_keyval_name(e->keyval);
  std::printf("key %s\n", name ? name : "?");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  State s;
  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(s.window), "Palvoro test colour");
  gtk_window_set_decorated(GTK_WINDOW(s.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(s.window), 800, 600);
  gtk_widget_set_app_paintable(s.window, TRUE);
  gtk_widget_add_events(s.window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(s.window, "draw", G_CALLBACK(on_draw), &s);
  g_signal_connect(s.window, "button-press-event", G_CALLBACK(on_press), &s);
  g_signal_connect(s.window, "key-press-event", G_CALLBACK(on_key), &s);
  g_signal_connect(s.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--maximize") {
      s.maximise = true;
      gtk_window_maximize(GTK_WINDOW(s.window));
    }
  }
  gtk_widget_show_all(s.window);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(s.window);
  g_signal_connect(clock, "after-paint", G_CALLBACK(after_paint), &s);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &s);
  gtk_main();
  return 0;
}
