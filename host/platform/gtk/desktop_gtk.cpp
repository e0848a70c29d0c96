// Desktop services that need GTK.
#include <gtk/gtk.h>
#include <iostream>

#include "platform/desktop.h"

namespace zdl::platform {

// Shows an error in a modal dialog and blocks until it is dismissed; without a display, or when
// GTK cannot initialise, the message goes to stderr.
void messageBox(const std::string& title, const std::string& text) {
  if (haveDisplay() && gtk_init_check(nullptr, nullptr)) {
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    gtk_dialog_run(GTK_DIALOG(d));
    // Destruction leaves events queued, so they are drained here.
    gtk_widget_destroy(d);
    while (gtk_events_pending()) gtk_main_iteration();
    return;
  }
  std::cerr << title << ": " << text << std::endl;
}

}  // namespace zdl::platform
