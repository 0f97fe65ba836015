"""A window that offers one file to drag, as a file manager does: a press on its button, a move beyond
the drag threshold and a release over another window drop the file there. Run by the system's Python,
which has the GTK bindings.

    drag_source.py PATH...     shows the window titled "Drag source"; prints "dropped" once taken

Each PATH is a file's path, or an address beginning with "file:" to offer as it stands.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402


def main(paths):
    uris = [path if path.startswith("file:") else Gio.File.new_for_path(path).get_uri() for path in paths]
    window = Gtk.Window(title="Drag source")
    window.move(0, 0)
    window.set_default_size(160, 120)
    button = Gtk.Button(label="file")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()
    button.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
    button.connect("drag-end", lambda *args: print("dropped", flush=True))
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1:])
