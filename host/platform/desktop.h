#pragma once
// Desktop services that differ per platform. One implementation per platform:
// gtk/desktop_gtk.cpp on Linux.
#include <functional>
#include <string>
#include <vector>

#include "result.h"

namespace zdl::platform {

// The path of the running executable as the system reports it; "" on failure.
std::string executablePath();

// True when the user interface language of the system is German.
bool systemIsGerman();

// True when a graphical display is available for a window.
bool haveDisplay();

// Starts `exe` again about three seconds from now, in its own folder, with
// the arguments and the environment additions set by setRestartArgs (none
// unless set), in a process of its own that outlives this one; returns once
// that process is under way. Used to restart into a freshly installed update.
Status restart(const std::string& exe);
// What the restarted program gets to come up the way this one runs:
// arguments, and "NAME=value" environment entries (for what must not show in
// the process list).
void setRestartArgs(std::vector<std::string> args, std::vector<std::string> env);
// What setRestartArgs stored (restart.cpp), for each platform's restart.
struct RestartArgs {
  std::vector<std::string> args, env;
};
RestartArgs restartArgs();

// A modal error message; on a machine without a display, standard error.
void messageBox(const std::string& title, const std::string& text);

// Puts the text on the system clipboard as Unicode text, unchanged (the empty
// text and characters outside the Basic Multilingual Plane included). Called
// from a bound call's thread, never from the UI thread: the clipboard belongs
// to the UI thread, so the write is posted there and the caller waits for it.
// Fails with a member-facing message: busy, out of memory, or not written.
Status clipboardWrite(const std::string& text);

// The user's Downloads folder: the XDG download folder, else ~/Downloads;
// "" when there is no home folder.
std::string downloadsDir();

// Shows the file selected in the file manager (its ShowItems over D-Bus),
// falling back to opening its folder; does not wait for the file manager.
Status showFile(const std::string& file);

// Raises a desktop notification with the title and body as plain text, from
// the program's own name. `onClick` runs on the UI thread when the member
// clicks it (its default action); a notification closed otherwise is
// forgotten. Any thread; the notification is sent on the UI thread and not
// waited for: a desktop without a notification service simply shows none.
void notify(const std::string& title, const std::string& body, std::function<void()> onClick);

}  // namespace zdl::platform
