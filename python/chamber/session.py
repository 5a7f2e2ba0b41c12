"""The session a fit simulates, and its rollouts: chamber-sim's runs of the
session with some settings (and the ball's start) changed, giving the
fitted body's positions at the steps a recording needs.

Sessions are read by chamber-sim's own parser in the module
(read_session): every option line is kept with the file and line it came
from, so that the session is plain data that pickles to other processes and
machines, where the same parser applies the same lines again, and every
message names the user's own file and line. A rollout there writes the
container file into a folder of its own and runs the lines on it."""
import atexit
import hashlib
import os
import shutil
import tempfile
import threading
import warnings

import numpy as np

from . import chamber as _compiled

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
                 points=None, lines=None, orientation=False):
        self.lines = lines
        self.orientation = orientation
        self.options = options
        self.origins = origins
        self.keywords = keywords
        self.ctr_name = ctr_name
        self.ctr_bytes = ctr_bytes
        self.steps = steps
        self.body = body
        self.needed = needed
        self.points = points


class SessionOptions:
    """A session as chamber-sim's parser reads it: lines, (name, value,
    where) of every option in order ("FILE:LINE" where a file gave it, ""
    on the command line), --args files read; and from them ctr, steps (and
    steps_given, steps_origin), start, velocity, pushes (body, force, from,
    to, origin), bodies (kind "ball" or "box", position, velocity, step,
    origin), settings (name, value, step, origin), every, orientation, and
    last_event, the last step at which a body joins, a setting changes or
    a force starts. An origin is "FILE:LINE", or None for the command line."""

    def __init__(self, data):
        self.__dict__.update(data)

    def start_settings(self):
        """The settings in force from step 1 (name: value, as the physics
        holds it)."""
        return {name: value for name, value, step, _ in self.settings if step == 1}

    def __repr__(self):
        return "<chamber.SessionOptions: %d lines, %d steps>" % (len(self.lines), self.steps)


def read_session(source, check=True):
    """A session chamber-sim can run, read by chamber-sim's own parser: from
    an options file (a path: str without a newline and not starting with
    '-', bytes or os.PathLike), its text (str), or chamber-sim's arguments
    (a list; --args FILE read as chamber-sim reads it). check: also what
    only the whole session tells (a body joining after --steps, ...), as
    chamber-sim checks it. Raises ValueError with chamber-sim's message,
    naming the file and line, and OSError for a file that cannot be read."""
    if isinstance(source, (list, tuple)):
        data = _compiled._read_session(arguments=list(source), check=check)
    elif isinstance(source, str) and ("\n" in source or source.startswith("-") or not source):
        data = _compiled._read_session(text=source, name="options", check=check)
    else:
        data = _compiled._read_session(arguments=["--args", source], check=check)
    return SessionOptions(data)


def session_lines(session):
    """The session's option lines: its own, or those of its options text
    (named "options" in messages) and keywords."""
    if session.lines is None:
        lines = []
        if session.options:
            lines += read_session(session.options, check=False).lines
        keywords = {k: v for k, v in session.keywords.items() if k != "ctr"}
        lines += read_session(_compiled._simulate_arguments(**keywords), check=False).lines
        session.lines = lines
    return session.lines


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
    (settings: [(name, value)], and "start"/"velocity" when fitted), the
    plain way a rollout is checked against. local: the container file as
    this process has it. A session made of lines alone gets them as an
    options file (whose messages then name it)."""
    if not session.options and not session.keywords and session.lines:
        text = "".join(("%s %s" % (name, value)).rstrip() + "\n"
                       for name, value, _ in session.lines)
        session = Session(text, [], {}, session.ctr_name, session.ctr_bytes, session.steps,
                          session.body, session.needed)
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
    table = {}
    if isinstance(changes, ChangeTable):
        table = dict(names=changes.names, values=changes.values)
        changes = ()
    return _compiled._rollouts(
        ctr=_file_for(session.ctr_bytes), args=None, steps=session.steps, start=None,
        velocity=None, pushes=(), bodies=(), settings=(), body=session.body,
        needed=session.needed, changes=changes, threads=threads, points=session.points,
        lines=session_lines(session), orientation=getattr(session, "orientation", False),
        **table)


def parsed(session):
    """The session's options as chamber-sim's parser reads them."""
    if getattr(session, "_parsed", None) is None:
        session._parsed = SessionOptions(_compiled._read_session(lines=session_lines(session),
                                                                 check=False))
    return session._parsed


def session_start(session):
    return tuple(parsed(session).start)


def session_velocity(session):
    return tuple(parsed(session).velocity)


def shortened(session, rec):
    """The session run only as far as the points of rec need (what it does
    later is left out: it cannot move them), its rollouts giving the
    positions at rec's points and the residuals."""
    needed = rec.needed_steps()
    lower, upper, share = rec.between(needed)
    cut = Session(session.options, session.origins, session.keywords, session.ctr_name,
                  session.ctr_bytes, max(int(needed[-1]), 1), session.body, needed,
                  (lower, upper, share[:, 0], rec.positions), session_lines(session),
                  getattr(session, "orientation", False))
    cut._parsed = parsed(session)
    return cut
