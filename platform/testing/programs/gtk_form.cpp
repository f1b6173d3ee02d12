// A small GTK 3 window for the accessibility tests: two buttons, a text
// field and a password field, placed at a fixed spot. Once it is drawn it
// prints the rectangle of each control on the desktop, one line each
// ("save 20 20 120 34"), then "ready", and runs until it is stopped; a
// control that takes the keyboard focus prints "focus " and its name; a
// change of the text field prints "text " and its content, of the password
// field "password " and its length. With --page, an area below the fields
// that the accessibility tree shows as a browser's web page ("page ...").

#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

namespace {

struct Form {
  GtkWidget* window = nullptr;
  GtkWidget* save = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* text = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* page = nullptr;
  gulong draw_handler = 0;
};

void print_rect(const Form& form, const char* name, GtkWidget* widget) {
  int ox = 0;
  int oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(form.window), &ox, &oy);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, form.window, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  std::printf("%s %d %d %d %d\n", name, ox + x, oy + y, a.width, a.height);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer name) {
  std::printf("focus %s\n", static_cast<const char*>(name));
  std::fflush(stdout);
  return FALSE;
}

void on_changed(GtkEditable* entry, gpointer name) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (std::string_view(static_cast<const char*>(name)) == "password")
    std::printf("password %d\n", static_cast<int>(g_utf8_strlen(text, -1)));
  else
    std::printf("text %s\n", text);
  std::fflush(stdout);
}

gboolean on_first_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto* form = static_cast<Form*>(data);
  g_signal_handler_disconnect(form->window, form->draw_handler);
  // Without a window manager nothing gives the window the keyboard; take it,
  // as a window a person clicked would have it.
  gdk_window_focus(gtk_widget_get_window(form->window), GDK_CURRENT_TIME);
  print_rect(*form, "save", form->save);
  print_rect(*form, "cancel", form->cancel);
  print_rect(*form, "text", form->text);
  print_rect(*form, "password", form->password);
  if (form->page) print_rect(*form, "page", form->page);
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("palvoro-gtk-form");
  gtk_init(&argc, &argv);
  Form form;
  form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(form.window), "Sign in");
  gtk_window_move(GTK_WINDOW(form.window), 20, 20);
  gtk_window_set_default_size(GTK_WINDOW(form.window), 260, 200);
  g_signal_connect(form.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 10);
  gtk_container_add(GTK_CONTAINER(form.window), box);
  form.save = gtk_button_new_with_label("Save");
  form.cancel = gtk_button_new_with_label("Cancel");
  form.text = gtk_entry_new();
  form.password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(form.password), FALSE);
  gtk_box_pack_start(GTK_BOX(box), form.save, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), form.cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), form.text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), form.password, FALSE, FALSE, 0);
  if (argc > 1 && std::string_view(argv[1]) == "--page") {
    form.page = gtk_drawing_area_new();
    gtk_widget_set_size_request(form.page, 240, 90);
    atk_object_set_role(gtk_widget_get_accessible(form.page), ATK_ROLE_DOCUMENT_WEB);
    atk_object_set_name(gtk_widget_get_accessible(form.page), "Welcome");
    gtk_box_pack_start(GTK_BOX(box), form.page, TRUE, TRUE, 0);
  }

  g_signal_connect(form.save, "focus-in-event", G_CALLBACK(on_focus_in), const_cast<char*>("save"));
  g_signal_connect(form.cancel, "focus-in-event", G_CALLBACK(on_focus_in), const_cast<char*>("cancel"));
  g_signal_connect(form.text, "focus-in-event", G_CALLBACK(on_focus_in), const_cast<char*>("text"));
  g_signal_connect(form.password, "focus-in-event", G_CALLBACK(on_focus_in), const_cast<char*>("password"));
  g_signal_connect(form.text, "changed", G_CALLBACK(on_changed), const_cast<char*>("text"));
  g_signal_connect(form.password, "changed", G_CALLBACK(on_changed), const_cast<char*>("password"));
  form.draw_handler = g_signal_connect_after(form.window, "draw", G_CALLBACK(on_first_draw), &form);
  gtk_widget_show_all(form.window);
  gtk_main();
  return 0;
}
