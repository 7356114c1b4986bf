# SPDX-License-Identifier: BSD-3-Clause
"""A forked child starts with none of its parent's library state.

The child is a copy of one thread of the parent: the library's records there
still say that the parent's interfaces are open and their loops run, but no
capturing thread exists, so a stop would wait for ever. So, in the child,
every object that stands for the parent's state forgets it (see the package's
docstring for what is left), and the locks that guard a call of the library
are held across the fork, so that none is copied taken by a call cut in two.
"""

import os
import threading
import weakref

_guarded = []                   # (owner, attribute name) of a threading.Lock
_inherited = weakref.WeakSet()  # objects with a _forget_the_parent()
_preparations = []              # called before a fork, the locks held


def guard(owner, name):
    """owner.<name>, a Lock, is held while the process forks; the child gets a new one."""
    _guarded.append((owner, name))


def inherit(instance):
    """instance._forget_the_parent() runs in every forked child."""
    _inherited.add(instance)


def prepare(function):
    """function() runs before each fork, with the guarded locks held."""
    _preparations.append(function)


def _before():
    for owner, name in _guarded:
        getattr(owner, name).acquire()
    for function in _preparations:
        function()


def _after_in_parent():
    for owner, name in reversed(_guarded):
        getattr(owner, name).release()


def _after_in_child():
    for owner, name in _guarded:
        setattr(owner, name, threading.Lock())
    for instance in list(_inherited):
        instance._forget_the_parent()


if hasattr(os, "register_at_fork"):  # not on Windows, which has no fork
    os.register_at_fork(before=_before, after_in_parent=_after_in_parent, after_in_child=_after_in_child)
