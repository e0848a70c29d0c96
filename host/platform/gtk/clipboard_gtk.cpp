// The clipboard on Linux: GTK's CLIPBOARD selection, owned by the UI thread.
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "i18n.h"
#include "platform/desktop.h"
#include "platform/window.h"

namespace zdl::platform {

namespace {

// How long a write waits for the UI thread to take it. A UI thread that does
// not come round within this time counts as a busy clipboard; the write is
// then dropped, so a late one never overwrites what the member copied since.
constexpr auto kTakeWithin = std::chrono::seconds(1);

std::string notWritten() {
  return L("Zwischenablage konnte nicht beschrieben werden", "Could not write to the clipboard");
}

// The clipboard asks its owner for the text whenever someone pastes; each
// write hands it a copy of its own, freed when the next owner takes over.
void provide(GtkClipboard*, GtkSelectionData* sel, guint, gpointer text) {
  auto* s = static_cast<std::string*>(text);
  gtk_selection_data_set_text(sel, s->data(), gint(s->size()));
}
void release(GtkClipboard*, gpointer text) { delete static_cast<std::string*>(text); }

// UI thread.
Status writeNow(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail(notWritten());  // no toolkit display, as in browser mode
  std::string* copy = nullptr;
  try {
    copy = new std::string(text);
  } catch (const std::bad_alloc&) {
    return fail(L("Kein Speicher für die Zwischenablage", "No memory for the clipboard"));
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int n = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
  gtk_target_list_unref(list);
  GtkClipboard* cb = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  const gboolean ok = gtk_clipboard_set_with_data(cb, targets, guint(n), provide, release, copy);
  gtk_target_table_free(targets, n);
  if (!ok) {
    delete copy;  // GTK keeps no reference when it refuses
    return fail(notWritten());
  }
  return {};
}

struct Write {
  std::mutex mu;
  std::condition_variable cv;
  bool taken = false, done = false, dropped = false;
  Status result;
};

}  // namespace

Status clipboardWrite(const std::string& text) {
  // The clipboard's text is a C string: a zero character would cut it short.
  if (text.find('\0') != std::string::npos)
    return fail(L("Der Text enthält ein Nullzeichen und kann nicht in die Zwischenablage",
                  "The text contains a zero character and cannot go on the clipboard"));
  auto w = std::make_shared<Write>();
  post([w, text] {
    {
      std::lock_guard lock(w->mu);
      if (w->dropped) return;
      w->taken = true;
    }
    Status st = writeNow(text);
    std::lock_guard lock(w->mu);
    w->result = std::move(st);
    w->done = true;
    w->cv.notify_all();
  });
  std::unique_lock lock(w->mu);
  if (!w->cv.wait_for(lock, kTakeWithin, [&] { return w->taken; })) {
    w->dropped = true;
    return fail(L("Zwischenablage ist gerade belegt", "Clipboard is busy"));
  }
  w->cv.wait(lock, [&] { return w->done; });
  return w->result;
}

}  // namespace zdl::platform
