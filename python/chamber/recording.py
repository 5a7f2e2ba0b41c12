"""Recorded trajectories for a fit: chamber-sim's CSV (rows of one body at
whole steps) or a track with a header t,x,y,z (seconds from the start, any
rate), read as untrusted input, every fault named with its file and line."""
import csv
import io
import math
import os

import numpy as np

# The program's step time, seconds: a track's time t falls at step t / STEP_TIME.
STEP_TIME = 0.016

# A time within this many steps of a whole step is that step (t = 0.032 s is
# step 2, not 2.0000000000000004).
_WHOLE_STEP = 1e-9

# Biggest recording read whole (bytes): a camera track of hours is far below.
_MAX_BYTES = 1 << 30


class Recording:
    """Positions of one body at steps of the session.

    steps: (N,) float64, the step of each point (whole for chamber-sim's rows,
    any for a track's times); positions: (N, 3) float64; name: the file, or
    a stand-in, for messages."""

    def __init__(self, steps, positions, name):
        self.steps = steps
        self.positions = positions
        self.name = name

    def __len__(self):
        return len(self.steps)

    def needed_steps(self):
        """The whole steps whose positions give every point: each point's
        step, or the two around it."""
        below = np.floor(self.steps)
        above = np.where(self.steps > below, below + 1, below)
        return np.unique(np.concatenate([below, above])).astype(np.int64)

    def at(self, needed, positions):
        """Positions at the recording's points from positions at the needed
        steps (their last two axes; any before them, rollouts say, are
        kept), linearly between two steps."""
        lower, upper, share = self.between(needed)
        lower = positions[..., lower, :]
        upper = positions[..., upper, :]
        return lower + (upper - lower) * share

    def between(self, needed):
        """For each point, the indices in needed of the steps below and
        above it, and its share of the way between them; kept for the last
        needed asked about (a fit asks about the same one batch after
        batch)."""
        kept = getattr(self, "_kept_between", None)
        if kept is not None and kept[0] is needed:
            return kept[1]
        below = np.floor(self.steps)
        share = (self.steps - below)[:, None]
        upper_step = np.where(share[:, 0] > 0, below + 1, below).astype(np.int64)
        between = (np.searchsorted(needed, below.astype(np.int64)),
                   np.searchsorted(needed, upper_step), share)
        self._kept_between = (needed, between)
        return between


def _fail(name, line, why):
    where = "%s:%d" % (name, line) if line else name
    raise ValueError("%s: %s" % (where, why))


def _number(text, name, line, column):
    try:
        value = float(text)
    except ValueError:
        _fail(name, line, "%s %r is not a number" % (column, text))
    if not math.isfinite(value):
        _fail(name, line, "%s %r is not a finite number" % (column, text))
    return value


def _from_rows(rows, columns, name, body):
    """Points from CSV rows (with their line numbers) of either form."""
    track = "t" in columns
    steps, positions = [], []
    last_step, last_line = None, 0
    for line, row in rows:
        if len(row) < len(columns):
            _fail(name, line, "%d columns where the header names %d" % (len(row), len(columns)))
        if track:
            t = _number(row[columns["t"]], name, line, "t")
            if t < 0:
                _fail(name, line, "t %r is before the start" % row[columns["t"]])
            step = t / STEP_TIME
            if abs(step - round(step)) < _WHOLE_STEP:
                step = float(round(step))
        else:
            try:
                row_body = int(row[columns["body"]])
                step = int(row[columns["step"]])
            except ValueError:
                _fail(name, line, "step and body must be whole numbers")
            if step < 0 or row_body < 0:
                _fail(name, line, "step and body must be 0 or more")
            if row_body != body:
                continue
            step = float(step)
        position = [_number(row[columns[c]], name, line, c) for c in "xyz"]
        if last_step is not None and step <= last_step:
            what = "t" if track else "step"
            _fail(name, line, "%s does not increase (line %d has a later or equal one)" %
                  (what, last_line))
        last_step, last_line = step, line
        steps.append(step)
        positions.append(position)
    if not steps:
        if track:
            _fail(name, 0, "no points after the header")
        _fail(name, 0, "no rows of body %d" % body)
    return Recording(np.array(steps, dtype=np.float64), np.array(positions, dtype=np.float64),
                     name)


def read_recording(source, body=0):
    """A Recording from a path (chamber-sim's CSV or a t,x,y,z track) or an
    array: simulate()'s rows (fields step, body, x, y, z), a structured array
    with fields t, x, y, z, or an (N, 4) array of t, x, y, z. Raises
    FileNotFoundError (and its kin) for a file that cannot be read and
    ValueError naming the file and line for anything wrong in it."""
    if isinstance(source, np.ndarray):
        return _from_array(source, body)
    name = os.fsdecode(source)
    try:
        with open(source, "rb") as file:
            data = file.read(_MAX_BYTES + 1)
    except OSError as error:
        raise type(error)(error.errno, "cannot open recording '%s': %s" % (name, error.strerror),
                          name) from None
    if len(data) > _MAX_BYTES:
        _fail(name, 0, "larger than %d bytes" % _MAX_BYTES)
    if not data.strip():
        _fail(name, 0, "empty")
    if b"\0" in data:
        _fail(name, 0, "not CSV text (it holds NUL bytes)")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data[:error.start].count(b"\n") + 1
        _fail(name, line, "not CSV text (not UTF-8)")
    reader = csv.reader(io.StringIO(text, newline=""))
    numbered = []
    try:
        for row in reader:
            if row and any(cell.strip() for cell in row):
                numbered.append((reader.line_num, [cell.strip() for cell in row]))
    except csv.Error as error:
        _fail(name, reader.line_num, "not CSV (%s)" % error)
    if not numbered:
        _fail(name, 0, "empty")
    header_line, header = numbered[0]
    columns = {}
    for i, column in enumerate(header):
        columns.setdefault(column, i)
    if not (all(c in columns for c in ("step", "body", "x", "y", "z")) or
            all(c in columns for c in ("t", "x", "y", "z"))):
        _fail(name, header_line,
              "the header needs the columns step,body,x,y,z (chamber-sim's CSV) or t,x,y,z "
              "(a track), not %r" % ",".join(header))
    return _from_rows(numbered[1:], columns, name, body)


def _from_array(array, body):
    """A Recording from an array: at once when the array is sound, else row
    by row as a file's lines are read, which names the first fault."""
    recording = _sound_array(array, body)
    if recording is None:
        recording = _array_rows(array, body)
    return recording


def _numbers(column, kinds):
    """column as float64 when its numbers are of the kinds ("iu": whole,
    "iuf": any), else None."""
    return column.astype(np.float64) if column.dtype.kind in kinds else None


def _sound_array(array, body):
    """The Recording _array_rows reads from array, or None where it would
    refuse it (or might: an odd type of column)."""
    fields = array.dtype.names or ()
    if all(f in fields for f in ("step", "body", "x", "y", "z")):
        if array["step"].dtype.kind not in "iu" or array["body"].dtype.kind not in "iu":
            return None
        if (array["step"] < 0).any() or (array["body"] < 0).any():
            return None
        mine = array[array["body"] == body]
        steps = mine["step"].astype(np.float64)
        columns = [_numbers(mine[c], "iuf") for c in "xyz"]
    elif all(f in fields for f in ("t", "x", "y", "z")) or (
            not fields and array.ndim == 2 and array.shape[1] == 4):
        table = [array[c] for c in "txyz"] if fields else [array[:, k] for k in range(4)]
        times = _numbers(table[0], "iuf")
        if times is None or not np.isfinite(times).all() or (times < 0).any():
            return None
        steps = times / STEP_TIME
        whole = np.rint(steps)
        steps = np.where(np.abs(steps - whole) < _WHOLE_STEP, whole, steps)
        columns = [_numbers(c, "iuf") for c in table[1:]]
    else:
        return None
    if any(c is None for c in columns) or len(steps) == 0:
        return None
    positions = np.stack(columns, axis=1)
    if not np.isfinite(positions).all() or (np.diff(steps) <= 0).any():
        return None
    return Recording(steps, positions, "the recording")


def _array_rows(array, body):
    name = "the recording"
    fields = array.dtype.names or ()
    if all(f in fields for f in ("step", "body", "x", "y", "z")):
        rows = [(i + 1, [str(int(r["step"])), str(int(r["body"]))] +
                 [repr(float(r[c])) for c in "xyz"]) for i, r in enumerate(array)]
        columns = {"step": 0, "body": 1, "x": 2, "y": 3, "z": 4}
    elif all(f in fields for f in ("t", "x", "y", "z")):
        rows = [(i + 1, [repr(float(r[c])) for c in "txyz"]) for i, r in enumerate(array)]
        columns = {"t": 0, "x": 1, "y": 2, "z": 3}
    elif not fields and array.ndim == 2 and array.shape[1] == 4:
        rows = [(i + 1, [repr(float(v)) for v in r]) for i, r in enumerate(array)]
        columns = {"t": 0, "x": 1, "y": 2, "z": 3}
    else:
        raise ValueError("a recording array is simulate()'s rows, a structured array with "
                         "fields t, x, y, z, or an (N, 4) array of t, x, y, z; not %s of shape %s"
                         % (array.dtype, array.shape))
    # Row i of the array is "line" i + 1 in messages.
    try:
        return _from_rows(rows, columns, name, body)
    except ValueError as error:
        raise ValueError(str(error).replace(name + ":", name + ", row ", 1)) from None
