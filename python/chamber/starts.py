"""A fit's several starts: the values as given and points spread over the
settings' ranges, each searched on its own (a task of the executor, side by
side), the best polished; and the diagnosis of what the result pins down."""
import math

import numpy as np

from .identifiability import diagnose
from .search import Problem, cmaes_search, least_squares_search, polish
from .quantities import values_at


class Outcome:
    """u: the result; fitted: the positions there; residual and jacobian
    at u; left: the quantities that do not move the body (left as given);
    converged; rollouts run by the starts' tasks; failures: the message of
    each start that could not be searched (None for one that could)."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


class EveryStartFailed(RuntimeError):
    """No start of the fit could be searched: the message names the first
    start's failure."""


def start_points(problem, count):
    """The starts of a search: the values as given, then count - 1 points
    of a Latin hypercube over the ranges of the bounded quantities (the
    start's coordinates as given); the same for the same count."""
    points = [problem.u0.copy()]
    bounded = np.flatnonzero(np.isfinite(problem.low) & np.isfinite(problem.high))
    if count > 1 and len(bounded):
        from scipy.stats import qmc
        cube = qmc.LatinHypercube(d=len(bounded), seed=0).random(count - 1)
        for row in cube:
            u = problem.u0.copy()
            u[bounded] = problem.low[bounded] + row * (problem.high[bounded] -
                                                       problem.low[bounded])
            points.append(u)
    return points


def _searched(problem, method, u):
    """The search from u: (u, cost, converged, failure), failure the first
    line of the error of a start whose runs cannot be searched (else None)."""
    try:
        if not np.all(np.isfinite(problem.residuals([u])[0])):
            values = values_at(problem.qs, [u])[0]
            return None, math.inf, False, "the run from %s breaks: its positions are not " \
                "finite" % ", ".join("%s %.9g" % (q.name, v) for q, v in zip(problem.qs, values))
        u, converged = (cmaes_search if method == "cmaes" else least_squares_search)(problem, u)
        u = np.asarray(u, dtype=np.float64)
        cost = problem.cost(problem.residuals([u])[0])
    except (ValueError, ArithmeticError) as error:
        return None, math.inf, False, str(error).splitlines()[0] or type(error).__name__
    if not math.isfinite(cost):
        return None, math.inf, False, "the residuals are not finite"
    return u, cost, converged, None


def search_start(qs, rec, session, method, u):
    """One start's search on one thread (a task of the executor): _searched's
    outcome and the rollouts it ran. A pure function of its arguments."""
    from .rollouts import Rollouts

    runner = Rollouts(workers=1)
    return _searched(Problem(qs, rec, session, runner), method, u) + (runner.count,)


def _coordinates(rec):
    """The coordinates a recorded point has: 3, or 7 with a box's quaternion."""
    return rec.positions.shape[1] if getattr(rec.positions, "ndim", 1) == 2 else 3


def search(qs, rec, session, runner, method, starts, noise):
    """The fit's result from `starts` starts: one is searched here with the
    runner's rollouts (on every worker); several each as a task of the
    runner's executor, then the best polished here; and its diagnosis
    against the noise (units, as rms). Raises EveryStartFailed when none
    could be searched."""
    problem = Problem(qs, rec, session, runner)
    points = start_points(problem, starts)
    if len(points) == 1:
        found = [_searched(problem, method, points[0]) + (0,)]
    else:
        found = runner.map_starts(search_start, [(qs, rec, session, method, point)
                                                 for point in points])
    failures = [f[3] for f in found]
    usable = [k for k, f in enumerate(found) if f[3] is None]
    if not usable:
        raise EveryStartFailed("every start failed; the first: %s" % failures[0])
    best = min(usable, key=lambda k: found[k][1])
    u, _, converged = found[best][:3]
    u, polished = polish(problem, [u])
    r, jacobian = problem.residual_and_jacobian(u)
    left = np.linalg.norm(jacobian, axis=0) == 0
    if left.any():
        # Left as given: the recording says nothing about them.
        u = np.where(left, problem.u0, u)
        r, jacobian = problem.residual_and_jacobian(u)
    diagnosis = diagnose(qs, u, r, jacobian, left, noise, _coordinates(rec))
    # Again with the slopes across each known quantity's uncertainty; each
    # error bar the wider of the two (a slope across a jump of the
    # residuals is steeper than the smooth one, and would narrow it).
    spans = np.array([problem.steps[i] if e is None else max(problem.steps[i], e)
                      for i, e in enumerate(diagnosis.errors_u)])
    if any(e is not None for e in diagnosis.errors_u):
        first = diagnosis
        diagnosis = diagnose(qs, u, r, problem.secant_jacobian(u, spans), left, noise,
                             _coordinates(rec))
        for name in ("errors", "errors_u"):
            setattr(diagnosis, name, [None if a is None or b is None else max(a, b) for a, b
                                      in zip(getattr(first, name), getattr(diagnosis, name))])
    return Outcome(u=u, fitted=problem.fitted(u), residual=r, jacobian=jacobian, left=left,
                   converged=bool(converged or polished), diagnosis=diagnosis,
                   rollouts=sum(f[4] for f in found), failures=failures)
