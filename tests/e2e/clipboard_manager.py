"""Takes the clipboard manager's selection, as a desktop's clipboard manager does, and prints "owned"
once it holds it. Stopped with SIGSTOP it stands for a manager that never answers: a program that
waits for the manager to store its clipboard then waits in vain. Run by the system's Python, which has
the GTK bindings.
"""

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    owner = Gtk.Invisible()
    if not Gtk.selection_owner_set(owner, Gdk.atom_intern("CLIPBOARD_MANAGER", False), Gdk.CURRENT_TIME):
        raise SystemExit("the clipboard manager's selection is taken")
    print("owned", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
