"""The session a fit simulates, and its rollouts: chamber-sim's runs of the
session with some settings (and the ball's start) changed, giving the
fitted body's positions at the steps a recording needs.

A session is plain data (chamber-sim's options as the text of an options
file, with simulate()'s keywords on top, and the container file's bytes), so
that it pickles to other processes and machines: a rollout there writes the
container file and the options into a folder of its own and runs them."""
import atexit
import hashlib
import os
import re
import shutil
import tempfile
import threading
import warnings

import numpy as np

from . import chamber as _compiled

# chamber-sim's options that take a value, and the one that takes none.
SIM_OPTIONS = ("--ctr", "--steps", "--start", "--velocity", "--push", "--force", "--body",
               "--set", "--settings", "--every", "--ctr-sha256", "--compare")

_OPTION_LINE = re.compile(r"^\s*(\S+)\s*(.*?)\s*$")

# A fit tries settings that may fling the ball out of the chamber or past
# the floats' range: simulate() warns of each such run, but a rollout of the
# fit is a trial the search weighs, not a run the user asked for. Only the
# rollouts below are quiet (the warning names this module as its caller).
warnings.filterwarnings("ignore", message=r"body \d+ (left the chamber|broke) at step ",
                        category=RuntimeWarning, module=__name__)


class Session:
    """options: chamber-sim's options as an options file's text; origins:
    for each of its lines, "FILE:LINE" of where it came from, or None for
    the command line; keywords: simulate()'s keywords applied on top;
    ctr_bytes and ctr_name: the container file; steps: the last step to
    run; body: the fitted body; needed: the steps whose positions a rollout
    gives back; points: None, or the recording's points as the compiled
    rollouts take them (lower, upper, share, recorded), when a rollout gives
    back the positions at them and the residuals instead."""

    def __init__(self, options, origins, keywords, ctr_name, ctr_bytes, steps, body, needed,
                 points=None):
        self.options = options
        self.origins = origins
        self.keywords = keywords
        self.ctr_name = ctr_name
        self.ctr_bytes = ctr_bytes
        self.steps = steps
        self.body = body
        self.needed = needed
        self.points = points


def option_lines(text):
    """(name, value) of each option line of an options file's text, in order
    (comment and empty lines left out)."""
    lines = []
    for line in text.split("\n"):
        match = _OPTION_LINE.match(line)
        if not match or match.group(1).startswith("#"):
            continue
        lines.append((match.group(1), match.group(2)))
    return lines


def last_option(text, name, default=None):
    value = default
    for option, v in option_lines(text):
        if option == name:
            value = v
    return value


def start_settings(text, keywords):
    """The settings given from step 1 (name: value as a number), as they
    stand after the options text and the keywords' settings."""
    values = {}
    for option, value in option_lines(text):
        if option == "--set":
            assignment, _, step = value.partition("@")
            name, _, number = assignment.partition("=")
            if step in ("", "1"):
                values[name.strip()] = float(number)
        elif option == "--settings":
            try:
                with open(value, encoding="utf-8", errors="replace") as file:
                    for line in file:
                        words = line.split("#", 1)[0].split()
                        if len(words) == 2:
                            values[words[0]] = float(words[1])
            except (OSError, ValueError):
                pass
    for setting in keywords.get("settings", ()):
        if len(setting) == 2 or setting[2] in (None, 1):
            values[setting[0]] = float(setting[1])
    return values


# ---- Running a rollout --------------------------------------------------------

_files_lock = threading.Lock()
_files_folder = None
_files = {}


# The files of the last few bytes objects asked for, by identity: a fit asks
# for the same container file with every batch, and hashing it each time
# would cost as much as a rollout for a large one. The bytes are held, so
# that their identity is not reused.
_recent = []
_RECENT = 8


def _file_for(data):
    """A file of this process holding data (bytes), made once per content."""
    global _files_folder
    with _files_lock:
        for held, path in _recent:
            if held is data:
                return path
    key = hashlib.sha256(data).hexdigest()
    with _files_lock:
        path = _files.get(key)
        if path is None:
            if _files_folder is None:
                _files_folder = tempfile.mkdtemp(prefix="chamber-fit-")
                atexit.register(shutil.rmtree, _files_folder, True)
            path = os.path.join(_files_folder, key)
            with open(path + ".part", "wb") as file:
                file.write(data)
            os.replace(path + ".part", path)
            _files[key] = path
        _recent.insert(0, (data, path))
        del _recent[_RECENT:]
    return path


def simulate_keywords(session, changes, local=True):
    """simulate()'s keywords for a rollout of the session with changes
    (settings: [(name, value)], and "start"/"velocity" when fitted). local:
    the files as this process has them (the session's own paths are used
    only by the first run, whose messages name them)."""
    keywords = dict(session.keywords)
    keywords["settings"] = list(keywords.get("settings", ())) + list(changes.get("settings", ()))
    for name in ("start", "velocity"):
        if name in changes:
            keywords[name] = changes[name]
    keywords["steps"] = session.steps
    keywords["every"] = 1
    if local:
        keywords["ctr"] = _file_for(session.ctr_bytes)
    if session.options:
        keywords["args"] = options_file(session)
    return keywords


def options_file(session):
    """The file of this process holding the session's options text."""
    return _file_for(session.options.encode("utf-8"))


def positions_of(session, rows, start):
    """The fitted body's positions at the needed steps (float64, (K, 3))
    from simulate()'s rows; step 0 is the ball's start."""
    mine = rows[rows["body"] == session.body]
    steps = mine["step"].astype(np.int64)
    needed = session.needed
    at_start = (needed == 0) & (session.body == 0)
    index = np.minimum(np.searchsorted(steps, needed), max(len(steps) - 1, 0))
    found = (steps[index] == needed) if len(steps) else np.zeros(len(needed), dtype=bool)
    missing = ~found & ~at_start
    if missing.any():
        raise ValueError("body %d has no position at step %d (it is not in the world "
                         "before it joins)" % (session.body, needed[np.argmax(missing)]))
    out = np.empty((len(needed), 3))
    rows_found = index[found]
    for axis, name in enumerate("xyz"):
        out[found, axis] = mine[name][rows_found]
    out[at_start] = np.array(start, dtype=np.float32)
    return out


class ChangeTable:
    """Changes of many rollouts as one table: names (settings, or start.x
    ... velocity.z, all six) and values, float64 (rollouts, names), a row
    per rollout. Slices of rows are tables too."""

    def __init__(self, names, values):
        self.names = tuple(names)
        self.values = values

    def __len__(self):
        return len(self.values)

    def __getitem__(self, rows):
        return ChangeTable(self.names, self.values[rows])


def rollouts(session, changes, threads=1):
    """Runs of the session, one with each of changes (dicts, or a
    ChangeTable), on threads threads of this process (the physics with the
    interpreter lock released): the fitted body's positions at the needed
    steps, float64, (len(changes), K, 3); for a session with points, the
    positions at them and the residuals, two (len(changes), N, 3). Any
    process that imports chamber can run them."""
    keywords = session.keywords
    table = {}
    if isinstance(changes, ChangeTable):
        table = dict(names=changes.names, values=changes.values)
        changes = ()
    return _compiled._rollouts(
        ctr=_file_for(session.ctr_bytes), args=options_file(session) if session.options else None,
        steps=session.steps, start=keywords.get("start"), velocity=keywords.get("velocity"),
        pushes=keywords.get("pushes", ()), bodies=keywords.get("bodies", ()),
        settings=keywords.get("settings", ()), body=session.body, needed=session.needed,
        changes=changes, threads=threads, points=session.points, **table)


def _session_vector(session, name, default):
    """The ball's start or velocity: the keyword when given, else the last
    --start or --velocity of the options, else chamber-sim's default."""
    vector = session.keywords.get(name)
    if vector is not None:
        return tuple(float(v) for v in vector)
    text = last_option(session.options or "", "--" + name, default)
    return tuple(float(v) for v in text.split(","))


def session_start(session):
    return _session_vector(session, "start", "0,0.5,0")


def session_velocity(session):
    return _session_vector(session, "velocity", "0,0,0")


def latest_event(session):
    """The last step at which a body joins or a setting changes: chamber-sim
    runs a session at least that far."""
    latest = 1
    for option, value in option_lines(session.options or ""):
        if option in ("--body", "--set") and "@" in value:
            latest = max(latest, int(value.rpartition("@")[2]))
    for body in session.keywords.get("bodies", ()):
        if len(body) == 3 and body[2] is not None:
            latest = max(latest, int(body[2]))
    for setting in session.keywords.get("settings", ()):
        if len(setting) == 3 and setting[2] is not None:
            latest = max(latest, int(setting[2]))
    return latest


def shortened(session, rec):
    """The session run only as far as the points of rec need (and as far as
    its bodies join and its settings change, which chamber-sim's options
    require), its rollouts giving the positions at rec's points and the
    residuals."""
    needed = rec.needed_steps()
    lower, upper, share = rec.between(needed)
    return Session(session.options, session.origins, session.keywords, session.ctr_name,
                   session.ctr_bytes, max(int(needed[-1]), latest_event(session)), session.body,
                   needed, (lower, upper, share[:, 0], rec.positions))
