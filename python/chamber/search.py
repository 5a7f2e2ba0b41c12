"""The search of a fit from one start: least squares (after a coarse look
over the settings' ranges) or CMA-ES, every batch of rollouts through one
Rollouts."""
import math
import threading

import numpy as np

from .quantities import START_NAMES, values_at
from .session import ChangeTable

# A finite difference moves a setting by this share of its size (or of a
# hundredth of its range when it is near 0), and a start coordinate by this
# share of its typical size.
_DIFFERENCE = 1e-3
_START_DIFFERENCE = (1e-4,) * 3 + (1e-5,) * 3
# Points of the coarse search per fitted setting (at least 16), and the
# best of them polished.
_SEARCH_POINTS = 8
_POLISHED = 2
# The share of its range around the last stage's value that a quantity
# already seen is searched over in the next stage.
_NEAR = 0.05
_MAX_EVALUATIONS = 200
# The first stage reproduces the trajectory up to this step (or to the
# last, when it is shorter).
_FIRST_HORIZON = 16
# Steps after a first contact that the stage reproducing it spans.
_ONSET_SPAN = 8
# CMA-ES: generations per stage at most, the first stage's step size (in
# shares of the ranges), its narrowing from stage to stage, and its least.
_CMAES_GENERATIONS = 150
_CMAES_SIGMA = 0.25
_CMAES_NARROWING = 0.2
_CMAES_SMALLEST_SIGMA = 1e-4
# CMA-ES restarts a stage that stalls with twice the population, this many
# times at most; a stall is this many generations without a better point.
_CMAES_RESTARTS = 2
_CMAES_STALL = 30


class Problem:
    """The residuals of the fit at points u, run in batches and kept, with
    the finite-difference Jacobian of a point run in the same batch as the
    point itself (so that a lone trial point still fills the workers)."""

    def __init__(self, qs, rec, session, runner):
        self.qs = qs
        self.rec = rec
        self.session = session
        self.runner = runner
        self.low = np.array([q.low for q in qs])
        self.high = np.array([q.high for q in qs])
        self.u0 = np.array([q.u0 for q in qs])
        self.steps = np.array([self._difference(i, q) for i, q in enumerate(qs)])
        self.scale = np.array([self._scale(i, q) for i, q in enumerate(qs)])
        self._names = [q.name for q in qs]
        self._kept = {}
        self._stages = {}

    def until(self, horizon):
        """The same fit over the points up to step horizon (the one stage
        of each span, with the runs it keeps)."""
        from .recording import Recording
        from .session import shortened

        if horizon >= self.rec.steps[-1]:
            return self
        keep = self.rec.steps <= horizon
        span = int(np.sum(keep))
        if span not in self._stages:
            rec = Recording(self.rec.steps[keep], self.rec.positions[keep], self.rec.name)
            self._stages[span] = Problem(self.qs, rec, shortened(self.session, rec), self.runner)
        return self._stages[span]

    def _difference(self, i, q):
        if q.name.startswith(("start.", "velocity.")):
            return _START_DIFFERENCE[START_NAMES.index(q.name)]
        if q.log:
            return _DIFFERENCE
        return _DIFFERENCE * max(abs(q.u0), 0.01 * q.scale)

    def _scale(self, i, q):
        if q.scale is not None and not q.log:
            return q.scale
        if q.log:
            return 1.0
        return self.steps[i] * 100

    def _key(self, u):
        # The point's bits, with -0.0 as 0.0 (the two compare equal).
        return (np.asarray(u, dtype=np.float64) + 0.0).tobytes()

    def residuals(self, points):
        """Residual vectors (3 per recorded point) at each of points, the
        points not run before in one batch."""
        # The points' bits, with -0.0 as 0.0 (the two compare equal).
        points = np.asarray(points, dtype=np.float64).reshape(-1, len(self.qs)) + 0.0
        keys = [row.tobytes() for row in points]
        missing = {}
        for key, row in zip(keys, points):
            if key not in self._kept and key not in missing:
                missing[key] = row
        if missing:
            table = ChangeTable(self._names, values_at(self.qs, list(missing.values())))
            at, residual = self.runner.run(self.session, table)
            residual = residual.reshape(len(missing), -1)
            for k, key in enumerate(missing):
                self._kept[key] = (at[k], residual[k])
        return [self._kept[key][1] for key in keys]

    def fitted(self, u):
        self.residuals([u])
        return self._kept[self._key(u)][0]

    def cost(self, residual):
        return float(residual @ residual)

    def residual_and_jacobian(self, u):
        """The residual at u and its Jacobian by forward differences (a
        backward one at the high bound), run in one batch."""
        u = np.asarray(u, dtype=np.float64)
        up = u + self.steps
        moved = np.where(up <= self.high, up, u - self.steps)
        # u, then u with each quantity moved in turn.
        points = np.repeat(u[None, :], len(u) + 1, axis=0)
        points[np.arange(1, len(u) + 1), np.arange(len(u))] = moved
        runs = self.residuals(points)
        r = runs[0]
        jacobian = (np.array(runs[1:]) - r).T / (moved - u)
        return r, jacobian

    def secant_jacobian(self, u, spans):
        """The Jacobian at u from the runs at u - spans and u + spans (each
        kept inside the bounds), in one batch: over contacts the residuals
        jump between steps, and a slope across the span of a quantity's
        uncertainty is the one its error bar needs, where a step of a
        thousandth sees a jump or nothing."""
        u = np.asarray(u, dtype=np.float64)
        low = np.maximum(u - spans, self.low)
        high = np.minimum(u + spans, self.high)
        points = np.repeat(u[None, :], 2 * len(u), axis=0)
        index = np.arange(len(u))
        points[index, index] = low
        points[len(u) + index, index] = high
        runs = np.array(self.residuals(points))
        return (runs[len(u):] - runs[:len(u)]).T / (high - low)


def polish(problem, seeds):
    """Least squares from the best of seeds (and the next best): the point
    of least cost, and whether its run converged."""
    from scipy.optimize import least_squares

    costs = [problem.cost(r) for r in problem.residuals(seeds)]
    order = np.argsort(costs, kind="stable")
    best = None
    for index in order[:_POLISHED]:
        jacobians = {}

        def residual(u):
            r, j = problem.residual_and_jacobian(u)
            jacobians[problem._key(u)] = j
            return r

        def jacobian(u):
            key = problem._key(u)
            if key not in jacobians:
                residual(u)
            return jacobians[key]

        start = np.clip(seeds[index], problem.low, problem.high)
        done = least_squares(residual, start, jac=jacobian, bounds=(problem.low, problem.high),
                             x_scale=problem.scale, method="trf", xtol=1e-12, ftol=1e-12,
                             gtol=1e-12, max_nfev=_MAX_EVALUATIONS)
        cost = problem.cost(problem.residuals([done.x])[0])
        if best is None or cost < best[0]:
            best = (cost, done.x, done.status > 0)
        if cost == 0:
            break
    return best[1], best[2]


_sobol_points = {}
# scipy's Sobol sampler fills tables of its module as it is made: one at a
# time, for the starts searched on threads side by side.
_sobol_lock = threading.Lock()


def _sobol(dimensions, seed, count):
    """count scrambled Sobol points in the unit cube: the same for the same
    arguments, so made once (making the sampler costs more than a batch
    of short rollouts)."""
    from scipy.stats import qmc

    key = (dimensions, seed, count)
    with _sobol_lock:
        if key not in _sobol_points:
            points = qmc.Sobol(d=dimensions, scramble=True, seed=seed).random(count)
            points.setflags(write=False)
            _sobol_points[key] = points
        return _sobol_points[key]


def _spread(problem, u, searched, low, high, seed):
    """Points spread over the box low..high of the searched quantities (the
    others as in u)."""
    if not searched:
        return []
    count = max(16, _SEARCH_POINTS * len(searched))
    points = []
    for row in _sobol(len(searched), seed, 1 << math.ceil(math.log2(count))):
        v = u.copy()
        v[searched] = low[searched] + row * (high[searched] - low[searched])
        points.append(v)
    return points


def _seeds(problem, u, unseen):
    """u; points over the whole ranges of the quantities that first move the
    trajectory in this stage; and points near u for those seen before (a
    longer span can prefer another valley close by)."""
    seeds = [u] + _spread(problem, u, unseen, problem.low, problem.high, 0)
    seen = [i for i, q in enumerate(problem.qs) if q.scale is not None and i not in unseen]
    if seen:
        half = _NEAR * (problem.high - problem.low)
        seeds += _spread(problem, u, seen, np.maximum(u - half, problem.low),
                         np.minimum(u + half, problem.high), 1)
    return seeds


def _horizons(rec):
    """The last steps of CMA-ES's stages: a trajectory through contacts
    depends on the settings ever more sharply as it goes on, so the fit
    follows it from its beginning, doubling the span it reproduces each
    time."""
    last = float(rec.steps[-1])
    horizons = [last]
    while horizons[-1] / 2 >= _FIRST_HORIZON and np.sum(rec.steps <= horizons[-1] / 2) >= 4:
        horizons.append(horizons[-1] / 2)
    return horizons[::-1]


def _first_moves(problem, u, horizon):
    """For each quantity, the step of the first point up to step horizon
    whose position it moves (inf when none does): from one Jacobian, since
    a shorter run's positions are the first steps of a longer one's."""
    if horizon < problem.rec.steps[0]:
        return np.full(len(u), np.inf)
    stage = problem.until(horizon)
    _, jacobian = stage.residual_and_jacobian(u)
    # A square above 0, as a column's norm is above 0 when one is.
    moves = (jacobian * jacobian > 0).reshape(len(stage.rec), -1, len(u)).any(axis=1)
    return np.where(moves.any(axis=0), stage.rec.steps[np.argmax(moves, axis=0)], np.inf)


def _onset(first, new, before):
    """The first whole step after `before` by which one of the new
    quantities moves the trajectory: where a contact first shows it."""
    return max(before + 1, int(math.ceil(np.min(first[new]))))


def least_squares_search(problem, u):
    """Stage by stage from the recording's start: each stage reproduces a
    span twice as long as the last. Where a quantity first moves the
    trajectory (a first contact), the stages start again from there with a
    short span, and its whole range is searched coarsely first."""
    u = np.array(u, dtype=np.float64)
    last = int(math.ceil(problem.rec.steps[-1]))
    unseen = np.array([q.scale is not None for q in problem.qs])
    onset, done = 0, 0
    horizon = min(_FIRST_HORIZON, last)
    converged = False
    while True:
        first = _first_moves(problem, u, horizon)
        moving = first <= horizon
        new = unseen & moving
        if new.any() and horizon - done > _ONSET_SPAN:
            onset = _onset(first, new, done)
            shorter = min(onset + _ONSET_SPAN, last)
            if shorter > horizon:
                first = _first_moves(problem, u, shorter)
            horizon = shorter
            moving = first <= horizon
            new = unseen & moving
        stage = problem.until(horizon)
        if horizon >= problem.rec.steps[0]:
            u, converged = polish(stage, _seeds(stage, u, list(np.flatnonzero(new))))
        unseen &= ~moving
        done = horizon
        if horizon >= last:
            return u, converged
        horizon = min(last, onset + 2 * max(horizon - onset, _ONSET_SPAN))


def _cmaes_stage(problem, u, sigma, generations, population=1):
    """CMA-ES from u over one stage, population times the library's
    population: the best point, whether the search stopped by its own
    tolerances (rather than the budget), and whether it stalled there short
    of a cost of 0."""
    from cmaes import CMA

    qs = problem.qs
    # The optimiser's coordinates: a bounded quantity's place in its range
    # (0 to 1), a start coordinate in its typical sizes.
    bounded = np.isfinite(problem.low)
    origin = np.where(bounded, problem.low, problem.u0)
    span = np.where(bounded, problem.high - problem.low, problem.scale)
    bounds = np.array([[0.0, 1.0] if b else [-100.0, 100.0] for b in bounded])
    z0 = np.clip((u - origin) / span, bounds[:, 0], bounds[:, 1])
    # The library searches two dimensions or more: one quantity gets a
    # second coordinate that nothing reads.
    inert = len(qs) == 1
    if inert:
        z0 = np.append(z0, 0.5)
        bounds = np.vstack([bounds, [0.0, 1.0]])
    optimizer = CMA(mean=z0, sigma=sigma, bounds=bounds, seed=0,
                    population_size=population * max(8, 4 + int(3 * math.log(len(z0)))))
    best_cost, best_u = problem.cost(problem.residuals([u])[0]), u
    since_better = 0
    for _ in range(generations):
        zs = [optimizer.ask() for _ in range(optimizer.population_size)]
        us = [np.clip(origin + z[:len(qs)] * span, problem.low, problem.high) for z in zs]
        costs = [problem.cost(r) for r in problem.residuals(us)]
        optimizer.tell(list(zip(zs, costs)))
        i = int(np.argmin(costs))
        since_better += 1
        if costs[i] < best_cost:
            best_cost, best_u, since_better = costs[i], us[i], 0
        if best_cost == 0:
            return best_u, True, False
        if optimizer.should_stop() or since_better >= _CMAES_STALL:
            return best_u, True, best_cost > 0
    return best_u, False, False


def cmaes_search(problem, u):
    """CMA-ES stage by stage as the least squares go, each stage searching
    around the last one's best, more narrowly as the trajectory lengthens;
    a stage that stalls short of reproducing its span starts again from its
    best with twice the population (a wider look for another valley)."""
    u = np.array(u, dtype=np.float64)
    converged = False
    sigma = _CMAES_SIGMA
    for horizon in _horizons(problem.rec):
        stage = problem.until(horizon)
        u, converged, stalled = _cmaes_stage(stage, u, sigma, _CMAES_GENERATIONS)
        population = 1
        for _ in range(_CMAES_RESTARTS):
            if not stalled:
                break
            population *= 2
            cost = stage.cost(stage.residuals([u])[0])
            again, converged_again, stalled = _cmaes_stage(stage, u, sigma,
                                                           _CMAES_GENERATIONS, population)
            if stage.cost(stage.residuals([again])[0]) >= cost:
                break
            u, converged = again, converged_again
        sigma = max(sigma * _CMAES_NARROWING, _CMAES_SMALLEST_SIGMA)
    return u, converged
