"""Recorded trajectories for a fit: chamber-sim's CSV (rows of one body at
whole steps) or a track with a header t,x,y,z (seconds from the start, any
rate), read as untrusted input, every fault named with its file and line."""
import os
import re

import numpy as np

from . import chamber as _compiled

# The program's step time, seconds: a track's time t falls at step t / STEP_TIME.
STEP_TIME = 0.016

# A time within this many steps of a whole step is that step (t = 0.032 s is
# step 2, not 2.0000000000000004), as the module's reader has it.
_WHOLE_STEP = 1e-9

# The largest position a float holds: chamber-sim's positions are floats.
_FLOAT_MAX = float(np.finfo(np.float32).max)


class Recording:
    """Positions of one body at steps of the session.

    steps: (N,) float64, the step of each point (whole for chamber-sim's rows,
    any for a track's times); positions: (N, 3) float64 (or (N, 7), with a
    box's orientation after its position, when a fit counts it); name: the
    file, or a stand-in, for messages."""

    def __init__(self, steps, positions, name):
        self.steps = steps
        self.positions = positions
        self.name = name
        self.recorded_points = len(steps)
        self.last_recorded_step = float(steps[-1]) if len(steps) else 0.0
        # (N, 4) qw, qx, qy, qz of a recording with an orientation, else None.
        self.orientations = None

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


# The last step a session runs (chamber-sim's largest --steps).
LAST_STEP = 1000000000


def read_recording(source, body=0, last_step=LAST_STEP):
    """A Recording from a path (chamber-sim's CSV or a t,x,y,z track) or an
    array: simulate()'s rows (fields step, body, x, y, z), a structured array
    with fields t, x, y, z, or an (N, 4) array of t, x, y, z. Only the points
    at or before last_step are kept; recorded_points and last_recorded_step
    tell about them all. Raises FileNotFoundError (and its kin) for a file
    that cannot be read and ValueError naming the file and line for
    anything wrong in it. A file is read by the module's reader, strictly
    (decimal numbers only, as chamber-sim writes them) and as it comes:
    memory grows with the points kept."""
    if isinstance(source, np.ndarray):
        return _from_array(source, body, last_step)
    if not isinstance(source, (str, bytes, os.PathLike)):
        raise TypeError("a recording is a path or an array, not %s" % type(source).__name__)
    return _recording(_compiled._read_recording(source, body, last_step), os.fsdecode(source))


def _recording(data, name):
    track, steps, positions, points, last, orientations = data
    recording = Recording(steps, positions, name)
    recording.orientations = orientations
    recording.recorded_points = points
    recording.last_recorded_step = last
    return recording


def _from_array(array, body, last_step=LAST_STEP):
    """A Recording from an array: at once when the array is sound, else row
    by row as a file's lines are read, which names the first fault."""
    if len(array) == 0:
        raise ValueError("the recording: no points")
    recording = _sound_array(array, body, last_step)
    if recording is None:
        recording = _array_rows(array, body, last_step)
    return recording


def _numbers(column, kinds):
    """column as float64 when its numbers are of the kinds ("iu": whole,
    "iuf": any), else None."""
    return column.astype(np.float64) if column.dtype.kind in kinds else None


def _sound_array(array, body, last_step=LAST_STEP):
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
        with np.errstate(over="ignore", invalid="ignore"):
            # A time beyond every step is refused below, by the reader's words.
            steps = times / STEP_TIME
            whole = np.rint(steps)
            steps = np.where(np.abs(steps - whole) < _WHOLE_STEP, whole, steps)
        columns = [_numbers(c, "iuf") for c in table[1:]]
    else:
        return None
    if any(c is None for c in columns) or len(steps) == 0 or not (steps <= LAST_STEP).all():
        return None
    positions = np.stack(columns, axis=1)
    if not (np.abs(positions) <= _FLOAT_MAX).all() or (np.diff(steps) <= 0).any():
        return None
    keep = np.ceil(steps) <= last_step
    recording = Recording(steps[keep], positions[keep], "the recording")
    recording.recorded_points = len(steps)
    recording.last_recorded_step = float(steps[-1])
    return recording


def _array_rows(array, body, last_step=LAST_STEP):
    """The array written as a file's text and read by the module's reader,
    so that an array and a file are held to the one grammar; row i of the
    array is row i + 1 in messages."""
    name = "the recording"
    fields = array.dtype.names or ()
    if all(f in fields for f in ("step", "body", "x", "y", "z")):
        header = "step,body,x,y,z"
        rows = ("%s,%s,%r,%r,%r" % (_whole(r["step"]), _whole(r["body"]), float(r["x"]),
                                    float(r["y"]), float(r["z"])) for r in array)
    elif all(f in fields for f in ("t", "x", "y", "z")):
        header = "t,x,y,z"
        rows = (",".join(repr(float(r[c])) for c in "txyz") for r in array)
    elif not fields and array.ndim == 2 and array.shape[1] == 4:
        header = "t,x,y,z"
        rows = (",".join(repr(float(v)) for v in r) for r in array)
    else:
        raise ValueError("a recording array is simulate()'s rows, a structured array with "
                         "fields t, x, y, z, or an (N, 4) array of t, x, y, z; not %s of shape %s"
                         % (array.dtype, array.shape))
    text = "\n".join([header, *rows]) + "\n"
    try:
        data = _compiled._read_recording_text(text.encode(), name, body, last_step)
    except ValueError as error:
        message = re.sub(r"^the recording:(\d+):",
                         lambda m: "the recording, row %d:" % (int(m.group(1)) - 1), str(error))
        raise ValueError(message) from None
    return _recording(data, name)


def _whole(value):
    """A step or body as whole-number text, or as it stands (for the reader
    to refuse) when it is not one."""
    value = value.item() if hasattr(value, "item") else value
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value) if isinstance(value, int) else repr(value)
