"""A fit's verdict and its lines: the fit reproduces the recording when its
rms is within `tolerance` times the recording's noise, whichever method
found it; and the lines that tell what the recording cannot pin down."""
import math

DEFAULT_TOLERANCE = 1.5
DEFAULT_STARTS = 8


def checked_positive(name, value):
    """value as a float, when it is a number above 0 and finite."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        number = math.nan
    if isinstance(value, bool) or not (math.isfinite(number) and number > 0):
        raise ValueError("%s must be a finite number above 0, not %r" % (name, value))
    return number


def checked_starts(starts):
    if isinstance(starts, bool) or not isinstance(starts, int) or starts < 1:
        raise ValueError("starts must be a whole number from 1, not %r" % (starts,))
    return starts


def reproduced(rms, noise, tolerance):
    return rms <= tolerance * noise


def _times(ratio):
    return "%.2g" % ratio if ratio < 10 else "%.0f" % ratio


def refusal_line(rms, noise):
    """The one line of a fit that does not reproduce its recording."""
    return ("rms %.3g is %s times the recording's noise %.3g: the session or the settings do "
            "not explain the recording" % (rms, _times(rms / noise), noise))


def reproduced_line(rms, noise, tolerance, given):
    return ("reproduced: rms %.3g is %s times the recording's noise %.3g (%s; at most %g)"
            % (rms, _times(rms / noise), noise, "as given" if given else
               "estimated from the recording", tolerance))


def value_text(value):
    """A simulated float, written so that it reads back as that float."""
    return "%.9g" % value


def error_text(error):
    return "unknown" if error is None else "%.3g" % error


def bound_line(name, side, bound):
    return "%s: at its %s bound %.6g; the recording asks for %s" % (
        name, side, bound, "less" if side == "lower" else "more")


def trade_off_line(combinations):
    """integration and mass trade off: only integration/mass is pinned
    down, 0.07 ± 1e-06 (one group's combinations)."""
    names = combinations[0].names
    group = names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]
    if len(combinations) == 1:
        c = combinations[0]
        return "%s trade off: only %s is pinned down, %.6g ± %.2g" % (group, c.text, c.value,
                                                                      c.error)
    pinned = ", ".join("%s (%.6g ± %.2g)" % (c.text, c.value, c.error) for c in combinations)
    return "%s trade off: only %s are pinned down" % (group, pinned)
