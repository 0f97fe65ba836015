"""Reads and presses a program's dialogs through the AT-SPI accessibility bus of the session bus in its
environment. Run by the system's Python, which has pyatspi, as one short process per question, so that
no cached view of the tree outlives the question.

    accessibility.py dialogs PID         prints the program's shown dialogs as JSON: title, texts,
                                         buttons and the contents of text entries
    accessibility.py press PID BUTTON [TEXT]
                                         clicks BUTTON on the first shown dialog whose texts hold TEXT
"""

import json
import sys

import pyatspi

DIALOG_ROLES = {"dialog", "alert", "file chooser"}


def program(pid):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def descendants(node, depth=0):
    if node is None or depth > 20:
        return
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def entry_text(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def dialogs(pid):
    application = program(pid)
    if application is None:
        # Not "no dialogs": a program that never reached the accessibility bus would show none.
        raise SystemExit(f"program {pid} is not on the accessibility bus")
    found = []
    for window in application:
        if window is None or window.getRoleName() not in DIALOG_ROLES or not showing(window):
            continue
        nodes = [node for node in descendants(window) if showing(node)]
        found.append({
            "role": window.getRoleName(),
            "title": window.name,
            "texts": [node.name for node in nodes if node.getRoleName() == "label" and node.name],
            "buttons": [node.name for node in nodes if node.getRoleName() == "push button"],
            "entries": [entry_text(node) for node in nodes if node.getRoleName() == "text"],
            "nodes": nodes,
        })
    return found


def press(pid, button, text):
    for dialog in dialogs(pid):
        if text is not None and not any(text in line for line in dialog["texts"]):
            continue
        for node in dialog["nodes"]:
            if node.getRoleName() == "push button" and node.name == button:
                action = node.queryAction()
                for index in range(action.nActions):
                    if action.getName(index) == "click":
                        return action.doAction(index)
    return False


def main(arguments):
    if arguments[0] == "dialogs":
        shown = dialogs(int(arguments[1]))
        print(json.dumps([{key: value for key, value in dialog.items() if key != "nodes"} for dialog in shown]))
    elif arguments[0] == "press":
        text = arguments[3] if len(arguments) > 3 else None
        print(json.dumps(bool(press(int(arguments[1]), arguments[2], text))))
    else:
        raise SystemExit(f"unknown question {arguments[0]!r}")


if __name__ == "__main__":
    main(sys.argv[1:])
