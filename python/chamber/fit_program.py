"""chamber-fit: the settings that reproduce a recorded trajectory, from the
command line (chamber.fit underneath). Exit 0 when the fit reproduces the
recording to its noise, 1 when it does not (the best values found are
printed, and one line says how far they are) or no start could be searched,
2 on bad input."""
import logging
import math
import os
import re
import signal
import stat
import sys
import tempfile
import warnings

# Laid out for people and for help2man alike: "Usage:" first, a blank line,
# then the text, and each option with its description two spaces or a line
# apart; no line is wider than 80 columns.
USAGE = """\
Usage: chamber-fit RECORDING --fit NAME[,NAME...] [OPTION]... [SIM-OPTION]...

Finds the values of physics settings with which chamber-sim's session
reproduces a recorded trajectory, and prints them with their standard errors:
one line NAME VALUE +- ERROR per fitted quantity (VALUE the float simulated;
"+- unknown" for one the recording cannot pin down), a line for each setting
held at a bound of its range and for settings that trade off (with the
combination that is pinned down), then "rms R units over N points after K
rollouts", the --set NAME=VALUE options that reproduce the fitted run in
chamber-sim, and the verdict when the fit reproduces the recording.

RECORDING is chamber-sim's CSV (the rows of the fitted body) or a CSV with a
header t,x,y,z (seconds from the start at any rate, such as a camera track;
steps are 0.016 s, positions between steps are interpolated linearly), its
numbers decimal text as chamber-sim writes them.
The session is given with chamber-sim's options, every one of them, read by
chamber-sim's own parser (SIM-OPTION: --ctr, --start, --velocity, --push,
--force, --body X,Y,Z..., --box, --set, --settings, --args FILE of a saved
replay, ...); the settings not fitted stay as given. It runs as far as the
recording goes; --steps N fits the first N steps of a longer recording only
(and says so), and one past the recording's end is refused.

Options:
  --fit NAME[,NAME...]  the settings to find, by their --set names
  --fit-start           also find the ball's start position and velocity
  --body I              the recorded body (default 0, the ball)
  --method M            least-squares (default: a coarse search of the ranges,
                        then least squares) or cmaes
  --starts N            searches from N starts spread over the ranges, the
                        best polished (default 8)
  --noise R             the recording's noise as the rms distance (units) a
                        perfect fit leaves (default: estimated from the
                        recording's free flight)
  --tolerance F         the fit reproduces the recording when its rms is at
                        most F times the noise (default 1.5)
  --workers N           threads running the rollouts (default: every core)
  --scheduler ADDRESS   run the rollouts on the Dask cluster of that scheduler
                        (host:port); its workers need the chamber module
  --report FILE.png     draw the recorded and the fitted trajectory and the
                        residual over time (.png, .pdf, .svg, .eps or .ps)
                        into FILE, a new or a regular file
  --help                this text
  --version             the version

Exit status: 0 when the fit reproduces the recording to its noise, 1 when it
does not (the best values found are printed, and one line on standard error
says how far they are) or no start could be simulated, 2 on bad input.
"""

from .verdict import DEFAULT_STARTS, DEFAULT_TOLERANCE

# Seconds to wait for a scheduler (and for its first worker) before giving up.
SCHEDULER_WAIT = float(os.environ.get("CHAMBER_FIT_SCHEDULER_WAIT", "10"))
# The formats a report is drawn in, by the name's extension.
REPORT_FORMATS = (".png", ".pdf", ".svg", ".eps", ".ps")


class BadInput(Exception):
    pass


def _compiled():
    from . import chamber
    return chamber


def parse(argv):
    """chamber-fit's own options, and chamber-sim's as its arguments, in
    order, for chamber-sim's parser (which reads --args files itself)."""
    options = dict(recording=None, fit=[], fit_start=False, body=0, method="least-squares",
                   workers=None, scheduler=None, report=None, help=False, version=False,
                   starts=DEFAULT_STARTS, noise=None, tolerance=DEFAULT_TOLERANCE)
    sim = []
    i = 0

    def value():
        nonlocal i
        if i + 1 >= len(argv):
            raise BadInput("%s needs a value" % argv[i])
        i += 1
        return argv[i]

    while i < len(argv):
        arg = argv[i]
        if arg in ("--help", "-h"):
            options["help"] = True
        elif arg == "--version":
            options["version"] = True
        elif arg == "--fit":
            options["fit"] += [name.strip() for name in value().split(",")]
        elif arg == "--fit-start":
            options["fit_start"] = True
        elif arg == "--method":
            options["method"] = value()
            if options["method"] not in ("least-squares", "cmaes"):
                raise BadInput("bad value %s for --method (least-squares or cmaes)"
                               % _quoted(options["method"]))
        elif arg == "--workers":
            text = value()
            if not re.fullmatch(r"[0-9]{1,4}", text) or int(text) < 1:
                raise BadInput("bad value %s for --workers (a whole number from 1)"
                               % _quoted(text))
            options["workers"] = int(text)
        elif arg == "--starts":
            text = value()
            if not re.fullmatch(r"[0-9]{1,4}", text) or int(text) < 1:
                raise BadInput("bad value %s for --starts (a whole number from 1)"
                               % _quoted(text))
            options["starts"] = int(text)
        elif arg in ("--noise", "--tolerance"):
            text = value()
            options[arg[2:]] = _positive(arg, text)
        elif arg == "--scheduler":
            options["scheduler"] = value()
        elif arg == "--report":
            options["report"] = _report_path(value())
        elif arg == "--body" and i + 1 < len(argv) and re.fullmatch(r"[0-9]+", argv[i + 1]):
            # A body's number: the fitted body (chamber-sim's --body has commas).
            text = value()
            if len(text) > 8 or int(text) >= _compiled().MAX_BODIES:
                raise BadInput("bad value %s for --body (the fitted body's number, from 0 to %d; "
                               "X,Y,Z... adds a body)" % (_quoted(text),
                                                          _compiled().MAX_BODIES - 1))
            options["body"] = int(text)
        elif arg.startswith("-") and arg != "-":
            count = _compiled()._sim_option_values(arg)
            if count < 0:
                raise BadInput("unknown option %s (see --help)" % _quoted(arg))
            sim.append(arg)
            if count == 1:
                sim.append(value())
        elif options["recording"] is None:
            options["recording"] = arg
        else:
            raise BadInput("one recording, not %s too" % _quoted(arg))
        i += 1
    return options, sim


def _quoted(text):
    return _compiled()._quoted(text)


def _report_path(path):
    """--report's file, checked before the fit: a name of a picture format,
    and nothing there but a regular file (never a directory, a link, a
    device or a pipe, which the report would replace or write through)."""
    extension = os.path.splitext(path)[1].lower()
    if extension not in REPORT_FORMATS:
        raise BadInput("bad value %s for --report (a file name ending in %s)"
                       % (_quoted(path), ", ".join(REPORT_FORMATS)))
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        mode = None
    except OSError as error:
        raise BadInput("cannot write the report %s: %s" % (_quoted(path), error.strerror))
    if mode is not None and not stat.S_ISREG(mode):
        what = ("a directory" if stat.S_ISDIR(mode) else "a symbolic link" if stat.S_ISLNK(mode)
                else "not a regular file")
        raise BadInput("cannot write the report %s: it is %s" % (_quoted(path), what))
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        raise BadInput("cannot write the report %s: no folder %s" % (_quoted(path),
                                                                    _quoted(folder)))
    return path


def _write_report(result, path):
    """Draws the report into a new file beside path, then puts it in path's
    place: path is a regular file or nothing, and a failure leaves it as it
    was."""
    folder, name = os.path.split(path)
    descriptor, temporary = tempfile.mkstemp(prefix="." + name + ".", suffix=os.path.splitext(
        path)[1], dir=folder or ".")
    os.close(descriptor)
    try:
        result.report(temporary)
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.unlink(temporary)


class Terminated(Exception):
    """SIGTERM: ended as an interrupt is, so that the temporary files go."""


def _on_terminate(signum, frame):
    raise Terminated()


def _positive(option, text):
    """A finite number above 0 from an option's value, or BadInput."""
    try:
        number = float(text)
    except ValueError:
        number = math.nan
    if not (math.isfinite(number) and number > 0):
        raise BadInput("bad value %s for %s (a number above 0)" % (_quoted(text), option))
    return number


def _client(address):
    """A Dask client of the scheduler at address, or BadInput after a
    bounded wait."""
    try:
        from distributed import Client
    except ImportError:
        raise BadInput("--scheduler needs Dask's distributed (python3-distributed)")
    # The cluster's own log would print its tracebacks beside chamber-fit's
    # one line.
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)
    try:
        client = Client(address, timeout=SCHEDULER_WAIT, set_as_default=False)
    except (OSError, TimeoutError, ValueError) as error:
        raise BadInput("cannot reach the scheduler at %s within %g s (%s)"
                       % (_quoted(address), SCHEDULER_WAIT, _reason(error)))
    try:
        client.wait_for_workers(1, timeout=SCHEDULER_WAIT)
    except (OSError, TimeoutError) as error:
        client.close()
        raise BadInput("the scheduler at %s has no workers after %g s (%s)"
                       % (_quoted(address), SCHEDULER_WAIT, _reason(error)))
    return client


def _cluster_failure(options, error):
    """One line for a cluster that failed during the fit."""
    return "the rollouts on the scheduler at %s failed: %s" % (
        _quoted(options["scheduler"] or ""), _reason(error))


def _reason(error):
    """An exception's first line, or its kind when it says nothing."""
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def main(argv):
    try:
        options, sim = parse(argv)
    except BadInput as error:
        print("chamber-fit: %s" % error, file=sys.stderr)
        return 2
    if options["help"]:
        sys.stdout.write(USAGE)
        return 0
    if options["version"]:
        from .version import VERSION
        print("chamber-fit %s" % VERSION)
        return 0
    if options["recording"] is None or not options["fit"]:
        print("chamber-fit: %s (see --help)" % ("a recording is needed" if options["recording"]
                                                 is None else "--fit NAME[,NAME...] is needed"),
              file=sys.stderr)
        return 2
    previous = signal.signal(signal.SIGTERM, _on_terminate)
    try:
        return _fit_and_print(options, sim)
    except Terminated:
        print("chamber-fit: terminated", file=sys.stderr)
        return 128 + signal.SIGTERM
    finally:
        signal.signal(signal.SIGTERM, previous)


def _say_cut(message, category, filename, lineno, file=None, line=None):
    print("chamber-fit: %s" % message, file=sys.stderr)


def _fit_and_print(options, sim):
    from .fitting import RecordingCut, fit, read_fit_session
    from .starts import EveryStartFailed

    client = None
    try:
        session = read_fit_session(sim)
        if options["scheduler"] is not None:
            client = _client(options["scheduler"])
        with warnings.catch_warnings():
            warnings.simplefilter("always", RecordingCut)
            warnings.showwarning = _say_cut
            result = fit(options["recording"], options["fit"], fit_start=options["fit_start"],
                         body=options["body"], method=options["method"], executor=client,
                         workers=options["workers"], starts=options["starts"],
                         noise=options["noise"], tolerance=options["tolerance"],
                         _options=session)
    except EveryStartFailed as error:
        print("chamber-fit: %s" % error, file=sys.stderr)
        return 1
    except BadInput as error:
        print("chamber-fit: %s" % error, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("chamber-fit: interrupted", file=sys.stderr)
        return 130
    except OSError as error:
        # The recording's or a session file's own words, and the system's.
        # The module's own errors end in the reason already ("cannot read
        # recording 'p': Is a named pipe"); a cluster's may carry neither.
        reason = os.strerror(error.errno) if error.errno else ""
        if reason and ": " in (error.strerror or ""):
            reason = ""
        said = ": ".join(t for t in (error.strerror, reason) if t)
        if not said:
            said = _reason(error) if client is None else _cluster_failure(options, error)
        print("chamber-fit: %s" % said, file=sys.stderr)
        return 2
    except ValueError as error:
        print("chamber-fit: %s" % str(error).splitlines()[0], file=sys.stderr)
        return 2
    except Terminated:
        raise
    except Exception as error:
        if client is None:
            raise
        print("chamber-fit: %s" % _cluster_failure(options, error), file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()

    for line in result.lines():
        print(line)
    if options["report"]:
        try:
            _write_report(result, options["report"])
        except (OSError, ValueError) as error:
            print("chamber-fit: cannot write the report %s: %s"
                  % (_quoted(options["report"]), getattr(error, "strerror", None) or
                     _reason(error)), file=sys.stderr)
            return 2
    if result.verdict != "reproduced":
        print("chamber-fit: %s" % result.verdict_line(), file=sys.stderr)
        return 1
    return 0
