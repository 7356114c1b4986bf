#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Reads and works the real Wireshark window through the accessibility bus
(AT-SPI), as a screen reader does: no pixels, no guessed coordinates.

Every visible widget of every window of the applications on the session bus
is one line: role, name, description (Qt gives a widget's tool tip here),
text, and "enabled" or "disabled", separated by tabs, indented by depth.

  window-probe.py dump
  window-probe.py wait [--seconds S] [--absent REGEX]... REGEX...
      until every REGEX matches a line (without its indent) and no --absent
      one does, all in the same look at the window; prints that look.
      Exit status 1 with the last look when the time runs out.
  window-probe.py press [--seconds S] NAME
      presses the enabled button (or tool bar check box) called NAME.
  window-probe.py set-text [--seconds S] NAME TEXT
      puts TEXT into the editable text called NAME, as a paste does.
  window-probe.py click-cell [--seconds S] [--offset K] NAME
      clicks, with the mouse (xdotool), the table cell K cells after the one
      called NAME (K -1: the one before it, as the interface list's options
      button), where the accessibility bus says it is.
  window-probe.py menu [--seconds S] NAME...
      chooses the menu bar's item at that path (e.g. Edit "Configuration
      Profiles…"), as a click through the menus does.
  window-probe.py menu-items [--seconds S] NAME...
      prints the items of the menu at that path, "checked" after a checked one.

The first call on a session bus starts its accessibility bus; a Qt program
that started before registers with it then, a moment later.
"""
import argparse
import re
import subprocess
import sys
import time

import pyatspi

POLL_SECONDS = 0.2
# A packet list can have thousands of rows; the ones shown come first.
MAX_CHILDREN = 300
# Qt 5's bridge calls a button "push button", Qt 6's "button"; a tool bar's
# checkable one is a "check box".
BUTTON_ROLES = ("push button", "button", "check box", "toggle button")


def line_of(node):
    role = node.getRoleName()
    text = ""
    if role in ("text", "label", "status bar"):
        try:
            text = node.queryText().getText(0, -1)
        except NotImplementedError:
            pass
    enabled = "enabled" if node.getState().contains(pyatspi.STATE_ENABLED) else "disabled"
    fields = [role, node.name or "", node.description or "", text, enabled]
    return "\t".join(f.replace("\n", "\\n").replace("\t", " ") for f in fields)


def visible_nodes(node, depth=0):
    """(depth, node) of every showing node below a window, the window first."""
    try:
        if depth > 0 and not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        yield depth, node
        if node.getRoleName() == "menu bar":
            return  # its menus are closed: nothing a user sees
        for i in range(min(node.childCount, MAX_CHILDREN)):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from visible_nodes(child, depth + 1)
    except Exception:  # a widget that went away while being read
        return


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is None:
            continue
        for j in range(application.childCount):
            window = application.getChildAtIndex(j)
            if window is not None:
                yield window


def look():
    """[(depth, line, node)] of everything shown now."""
    seen = []
    for window in windows():
        for depth, node in visible_nodes(window):
            try:
                seen.append((depth, line_of(node), node))
            except Exception:
                continue
    return seen


def printed(seen):
    return "\n".join("  " * depth + line for depth, line, _ in seen)


def until(seconds, found):
    """Looks until found(seen) gives something; (result, last look)."""
    deadline = time.monotonic() + seconds
    while True:
        seen = look()
        result = found(seen)
        if result or time.monotonic() >= deadline:
            return result, seen
        time.sleep(POLL_SECONDS)


def wait(args):
    present = [re.compile(p) for p in args.regex]
    absent = [re.compile(p) for p in args.absent]

    def matches(seen):
        lines = [line for _, line, _ in seen]
        return all(any(p.search(l) for l in lines) for p in present) and not any(
            p.search(l) for p in absent for l in lines)

    ok, seen = until(args.seconds, matches)
    print(printed(seen))
    return 0 if ok else 1


def node_called(seen, roles, name):
    for _, line, node in seen:
        role, node_name, _, _, enabled = line.split("\t")
        if role in roles and node_name == name and enabled == "enabled":
            return node
    return None


def press(args):
    button, seen = until(args.seconds,
                         lambda seen: node_called(seen, BUTTON_ROLES,
                                                  args.name))
    if not button:
        print(printed(seen))
        print("no enabled button called %r" % args.name, file=sys.stderr)
        return 1
    button.queryAction().doAction(0)
    return 0


def set_text(args):
    entry, seen = until(args.seconds, lambda seen: node_called(seen, ("text",), args.name))
    if not entry or not entry.queryEditableText().setTextContents(args.text):
        print(printed(seen))
        print("no editable text called %r" % args.name, file=sys.stderr)
        return 1
    return 0


def cell_at(seen, name, offset):
    for _, line, node in seen:
        if line.split("\t")[:2] == ["table cell", name]:
            parent = node.parent
            index = node.getIndexInParent()
            if parent is not None and 0 <= index + offset < parent.childCount:
                return parent.getChildAtIndex(index + offset)
    return None


def click_cell(args):
    cell, seen = until(args.seconds, lambda seen: cell_at(seen, args.name, args.offset))
    if not cell:
        print(printed(seen))
        print("no table cell %+d from the one called %r" % (args.offset, args.name), file=sys.stderr)
        return 1
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    return subprocess.call(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def named_child(node, name):
    """The child called name; Qt puts a menu's items in an unnamed popup menu."""
    for j in range(node.childCount):
        child = node.getChildAtIndex(j)
        if child is None:
            continue
        if child.name == name:
            return child
        if not child.name and child.getRoleName() in ("popup menu", "menu"):
            found = named_child(child, name)
            if found is not None:
                return found
    return None


def menu_item(path):
    """The enabled item of a main window's menu bar at path, or None."""
    for window in windows():
        try:
            for i in range(window.childCount):
                node = window.getChildAtIndex(i)
                if node is None or node.getRoleName() != "menu bar":
                    continue
                for name in path:
                    node = named_child(node, name)
                    if node is None:
                        break
                if node is not None and node.getState().contains(pyatspi.STATE_ENABLED):
                    return node
        except Exception:  # a menu that changed while being read
            continue
    return None


def items_of(node):
    """The named items of a menu, through Qt's unnamed popup menu."""
    for j in range(node.childCount):
        child = node.getChildAtIndex(j)
        if child is None:
            continue
        if child.name:
            yield child
        elif child.getRoleName() in ("popup menu", "menu"):
            yield from items_of(child)


def menu(args):
    item, _ = until(args.seconds, lambda seen: menu_item(args.path))
    if not item:
        print("no enabled menu item %s" % " > ".join(args.path), file=sys.stderr)
        return 1
    item.queryAction().doAction(0)
    return 0


def menu_items(args):
    item, _ = until(args.seconds, lambda seen: menu_item(args.path))
    if not item:
        print("no enabled menu %s" % " > ".join(args.path), file=sys.stderr)
        return 1
    for child in items_of(item):
        checked = child.getState().contains(pyatspi.STATE_CHECKED)
        print(child.name + ("\tchecked" if checked else ""))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    verbs = parser.add_subparsers(dest="verb", required=True)
    verbs.add_parser("dump")
    waiting = verbs.add_parser("wait")
    waiting.add_argument("--seconds", type=float, default=10)
    waiting.add_argument("--absent", action="append", default=[])
    waiting.add_argument("regex", nargs="+")
    pressing = verbs.add_parser("press")
    pressing.add_argument("--seconds", type=float, default=10)
    pressing.add_argument("name")
    typing = verbs.add_parser("set-text")
    typing.add_argument("--seconds", type=float, default=10)
    typing.add_argument("name")
    typing.add_argument("text")
    clicking = verbs.add_parser("click-cell")
    clicking.add_argument("--seconds", type=float, default=10)
    clicking.add_argument("--offset", type=int, default=0)
    clicking.add_argument("name")
    for verb in ("menu", "menu-items"):
        choosing = verbs.add_parser(verb)
        choosing.add_argument("--seconds", type=float, default=10)
        choosing.add_argument("path", nargs="+")
    args = parser.parse_args()
    if args.verb == "dump":
        print(printed(look()))
        return 0
    return {"wait": wait, "press": press, "set-text": set_text, "menu": menu, "click-cell": click_cell,
            "menu-items": menu_items}[args.verb](args)


if __name__ == "__main__":
    sys.exit(main())
