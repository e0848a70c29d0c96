// The starter's error message as a GTK dialog, or on standard error without a display.
#include <gtk/gtk.h>

#include <iostream>
#include <string>

#include "platform/desktop.h"

namespace zdl::starter {

void showError(const std::string& title, const std::string& text) {
  std::cerr << title << ": " << text << std::endl;
  if (!platform::haveDisplay() || !gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), title.c_str());
  gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
}

}  // namespace zdl::starter
