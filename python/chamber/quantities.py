"""The quantities a fit varies: settings (mass and radius on a log scale)
and, with fit_start, the coordinates of the ball's start and velocity; and
the values a point of them gives the rollouts."""
import math

import numpy as np

from .session import parsed, session_start, session_velocity
from .settings_ranges import ranges, scratch_world

# Settings fitted on a log scale (their ranges span many decades, and
# they stop short of 0), with the smallest value searched.
_LOG_SETTINGS = {"mass": 1e-3, "radius": 1e-4}
START_NAMES = ("start.x", "start.y", "start.z", "velocity.x", "velocity.y", "velocity.z")


class Quantity:
    """One fitted quantity: a setting or a coordinate of the start. The
    optimiser sees u (log of the value for mass and radius)."""

    def __init__(self, name, value, low, high, log):
        self.name = name
        self.log = log
        self.u0 = math.log(value) if log else value
        self.low = math.log(low) if log else low
        self.high = math.log(high) if log else high
        finite = math.isfinite(self.low) and math.isfinite(self.high)
        self.scale = (self.high - self.low) if finite else None

    def value(self, u):
        return math.exp(u) if self.log else u


def quantities(session, names, fit_start):
    given = parsed(session).start_settings()
    defaults = scratch_world().settings
    out = []
    known = ranges()
    for name in names:
        low, high = known[name]
        value = given.get(name, defaults[name])
        log = name in _LOG_SETTINGS
        if log:
            low = max(low, _LOG_SETTINGS[name])
            value = min(max(value, low), high)
        out.append(Quantity(name, value, low, high, log))
    if fit_start:
        if session.body != 0:
            raise ValueError("fit_start fits the ball's start (body 0), not body %d's"
                             % session.body)
        for name, value in zip(START_NAMES, session_start(session) + session_velocity(session)):
            out.append(Quantity(name, value, -math.inf, math.inf, False))
    return out


def values_at(qs, points):
    """The values of the quantities at each of points (rows of u), each as
    the nearest float, which is what the physics holds: a table of float64,
    a row per point, a column per quantity (the rollouts' changes)."""
    points = np.asarray(points, dtype=np.float64)
    values = points.copy()
    for i, q in enumerate(qs):
        if q.log:
            # math.exp, as Quantity.value: numpy's may differ in the last bit.
            values[:, i] = [math.exp(v) for v in points[:, i].tolist()]
    return values.astype(np.float32).astype(np.float64)
