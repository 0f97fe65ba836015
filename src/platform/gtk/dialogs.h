#pragma once

#include "platform/platform.h"

#include <gtk/gtk.h>

namespace kestrova::platform {

// Both return at once and leave the page and other dialogs usable; `done` runs once, on the loop,
// when the user has answered. Without a parent (its window is gone) the answer is the cancelled one,
// on a later turn of the loop.

// The box goes with its parent, and then counts as not accepted.
void show_message_box(GtkWindow* parent, MessageBoxOptions const& options, MessageBoxDone done);

void show_file_chooser(GtkWindow* parent, FileChooserOptions const& options, FileChooserDone done);

} // namespace kestrova::platform
