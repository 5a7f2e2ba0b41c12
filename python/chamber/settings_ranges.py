"""The physics settings' names and accepted ranges, as --set has them: read
from the module's own messages, so that there is one table of them."""
import re

from . import chamber as _compiled

_RANGE = re.compile(r"\((?:a number|a whole number) (?:from|above) (\S+) (?:to|and at most) (\S+)\)")
_ranges = None
_scratch = None


def scratch_world():
    """A world of one small room, for the settings' names, ranges and defaults."""
    global _scratch
    if _scratch is None:
        _scratch = _compiled.World.from_description(
            "room box\n  gravity 0 -1 0\n  box -1 0 -1  1 1 1\nend\n", start=(0, 0.5, 0))
    return _scratch


def ranges():
    """{name: (low, high)} for every setting, in --set's order."""
    global _ranges
    if _ranges is None:
        found = {}
        world = scratch_world()
        for name in world.settings:
            try:
                world.set(name, "x")
            except ValueError as error:
                match = _RANGE.search(str(error))
            if not match:
                raise RuntimeError("no range in the message for %s" % name)
            found[name] = (float(match.group(1)), float(match.group(2)))
        _ranges = found
    return _ranges


def unknown_setting_message(name):
    """--set's words for a setting name it does not know."""
    try:
        scratch_world().set(name, "0")
    except ValueError as error:
        return str(error)
    return "unknown setting %r" % name
