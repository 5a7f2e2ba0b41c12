"""What a recording can and cannot tell about the fitted quantities, read
from the Jacobian of the residuals at the result: the standard errors, the
correlations, the settings held at a bound of their range, and the settings
that move the body together, of which only a combination is pinned down."""
import math

import numpy as np

# A singular value of the Jacobian with unit columns below this marks a
# direction the recording does not see (the finite differences' own error
# is about a thousandth of a column); quantities whose estimates correlate
# above STRONG_CORRELATION trade off as well.
WEAK_SINGULAR = 1e-3
STRONG_CORRELATION = 0.99
# Within a group that trades off, the combinations it pins down are the
# directions whose singular value is above this (0.1: a correlation of 0.99
# between two quantities).
PINNED_SINGULAR = 0.1
# A quantity takes part in a weak direction when its share of it is above this.
_SHARE_IN_WEAK = 0.1
# A bounded quantity within this share of its range from a bound is at it
# (the trust region keeps its points strictly inside the bounds).
_AT_BOUND_SHARE = 1e-6
# Powers within this of a half-integer are written as that (mass^-1, not
# mass^-0.998).
_SNAP = 0.02


class Combination:
    """A combination of trading-off quantities that the recording pins down:
    names, powers (of a product, when log) or coefficients (of a sum), its
    text (integration/mass), value and standard error."""

    def __init__(self, names, weights, log, text, value, error):
        self.names = names
        self.weights = weights
        self.log = log
        self.text = text
        self.value = value
        self.error = error

    def __repr__(self):
        return "<Combination %s = %.6g ± %.2g>" % (self.text, self.value, self.error)


class Diagnosis:
    """errors: per quantity (None: unknown), and errors_u the same in the
    optimiser's coordinates; correlation: (p, p), NaN for a
    quantity that does not move the body; at_bound: {name: "lower" or
    "upper"}; bounds: {name: the bound's value}; groups: lists of indices
    of quantities that trade off; combinations: one Combination list per
    group."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def diagnose(qs, u, r, jacobian, left, noise, coordinates=3):
    """The diagnosis at u with residuals r (coordinates per point: 3, or 7
    with a box's quaternion) and their Jacobian (in the optimiser's
    coordinates u), the quantities in left being left as given (their columns
    zero); noise: the rms distance (units) that the recording's noise alone
    leaves, so one coordinate's sigma is noise/sqrt(coordinates).
    Error bars are the Jacobian's, times the larger of that sigma and the
    residual's own (reduced chi-squared): noise widens them, a residual
    smaller than the noise does not narrow them."""
    count = len(qs)
    known = np.flatnonzero(~np.asarray(left, dtype=bool))
    values = np.array([q.value(v) for q, v in zip(qs, u)])
    errors = [None] * count
    correlation = np.full((count, count), np.nan)
    at_bound, bounds = _at_bound(qs, u, r, jacobian)
    empty = Diagnosis(errors=errors, errors_u=list(errors), correlation=correlation,
                      at_bound=at_bound, bounds=bounds, groups=[], combinations=[])
    if len(known) == 0:
        return empty
    columns = jacobian[:, known]
    norms = np.linalg.norm(columns, axis=0)
    unit = columns / norms
    _, singular, vt = np.linalg.svd(unit, full_matrices=False)
    weak = singular < WEAK_SINGULAR
    # The covariance of the unit coordinates over every direction (for the
    # correlations; a lost direction as all but lost) and over the pinned
    # ones (for the errors).
    whole = vt.T @ np.diag(1.0 / np.maximum(singular, 1e-150) ** 2) @ vt
    pinned = vt[~weak].T @ np.diag(1.0 / singular[~weak] ** 2) @ vt[~weak]
    spread = np.sqrt(np.diag(whole))
    correlation[np.ix_(known, known)] = np.clip(whole / np.outer(spread, spread), -1.0, 1.0)
    freedom = max(len(r) - int(np.sum(~weak)), 1)
    sigma = max(math.sqrt(float(r @ r) / freedom), noise / math.sqrt(coordinates))
    covariance = np.zeros((count, count))
    covariance[np.ix_(known, known)] = pinned / np.outer(norms, norms) * sigma ** 2
    groups = _groups(known, vt[weak], correlation)
    in_group = {i for group in groups for i in group}
    errors_u = [None] * count
    for i in known:
        if i not in in_group:
            errors_u[i] = math.sqrt(max(covariance[i, i], 0.0))
            errors[i] = errors_u[i] * values[i] if qs[i].log else errors_u[i]
    combinations = [_combinations(qs, group, values, jacobian, covariance) for group in groups]
    return Diagnosis(errors=errors, errors_u=errors_u, correlation=correlation,
                     at_bound=at_bound, bounds=bounds, groups=groups, combinations=combinations)


def _at_bound(qs, u, r, jacobian):
    """The bounded quantities at a bound that the recording pulls beyond it
    (the cost's slope points out of the range)."""
    slope = jacobian.T @ r
    at, bounds = {}, {}
    for i, q in enumerate(qs):
        if q.scale is None:
            continue
        near = _AT_BOUND_SHARE * (q.high - q.low)
        if u[i] - q.low <= near and slope[i] >= 0:
            at[q.name], bounds[q.name] = "lower", q.value(q.low)
        elif q.high - u[i] <= near and slope[i] <= 0:
            at[q.name], bounds[q.name] = "upper", q.value(q.high)
    return at, bounds


def _groups(known, weak_directions, correlation):
    """Sets of quantities that trade off: those sharing a weak direction,
    or whose estimates correlate above STRONG_CORRELATION, joined."""
    parent = {i: i for i in known}

    def root(i):
        while parent[i] != i:
            i = parent[i]
        return i

    def join(i, j):
        parent[root(i)] = root(j)

    for direction in weak_directions:
        members = [known[k] for k in np.flatnonzero(np.abs(direction) > _SHARE_IN_WEAK)]
        for i in members[1:]:
            join(i, members[0])
    for a, i in enumerate(known):
        for j in known[a + 1:]:
            if abs(correlation[i, j]) > STRONG_CORRELATION:
                join(i, j)
    groups = {}
    for i in known:
        groups.setdefault(root(i), []).append(int(i))
    return [sorted(g) for g in groups.values() if len(g) > 1]


def _combinations(qs, group, values, jacobian, covariance):
    """The combinations of a group's quantities that the recording pins
    down: a product of powers when all are settings above 0 (ratios, as
    integration over mass), else a sum with coefficients (a start's
    coordinates have no natural 0)."""
    log = all(values[i] > 0 and not qs[i].name.startswith(("start.", "velocity."))
              for i in group)
    # d(coordinate)/du per member: log of the value, or the value itself.
    derivative = np.array([(1.0 if qs[i].log else 1.0 / values[i]) if log else
                           (values[i] if qs[i].log else 1.0) for i in group])
    columns = jacobian[:, group] / derivative
    norms = np.linalg.norm(columns, axis=0)
    _, singular, vt = np.linalg.svd(columns / norms, full_matrices=False)
    # The directions it sees, but never all of them: a group that trades off
    # through quantities outside it still loses its least-seen direction.
    seen = max(min(int(np.sum(singular >= PINNED_SINGULAR)), len(group) - 1), 1)
    out = []
    for direction in vt[:seen]:
        weights = direction * norms
        weights = weights / weights[int(np.argmax(np.abs(weights)))]
        weights = np.array([_snapped(w) for w in weights])
        names = [qs[i].name for i in group]
        coordinates = np.array([math.log(values[i]) if log else values[i] for i in group])
        combined = float(weights @ coordinates)
        gradient = np.zeros(len(qs))
        gradient[group] = weights * derivative
        spread = math.sqrt(max(float(gradient @ covariance @ gradient), 0.0))
        value = math.exp(combined) if log else combined
        error = value * spread if log else spread
        out.append(Combination(names, [float(w) for w in weights], log,
                               _text(names, weights, log), value, error))
    return out


def _snapped(weight):
    half = round(weight * 2) / 2
    return half if abs(weight - half) <= _SNAP * max(1.0, abs(weight)) else weight


def _power(weight):
    return "" if weight == 1 else "^%.3g" % weight


def _text(names, weights, log):
    """integration/mass, a·b^0.5/c, or restitution - 0.5 tangential."""
    if log:
        up = [n + _power(w) for n, w in zip(names, weights) if w > 0]
        down = [n + _power(-w) for n, w in zip(names, weights) if w < 0]
        return "·".join(up or ["1"]) + ("/" + "·".join(down) if down else "")
    terms = []
    for name, weight in zip(names, weights):
        if weight == 0:
            continue
        size = "" if abs(weight) == 1 else "%.3g " % abs(weight)
        sign = "-" if weight < 0 else "+"
        terms.append((sign, size + name))
    text = ("-" if terms[0][0] == "-" else "") + terms[0][1]
    return text + "".join(" %s %s" % term for term in terms[1:])
