"""chamber-fit: the settings that reproduce a recorded trajectory, from the
command line (chamber.fit underneath). Exit 0 when the fit reproduces the
recording to its noise, 1 when it does not (the best values found are
printed, and one line says how far they are) or no start could be searched,
2 on bad input."""
import math
import os
import re
import sys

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
steps are 0.016 s, positions between steps are interpolated linearly).
The session is given with chamber-sim's options (SIM-OPTION: --ctr, --steps,
--start, --velocity, --push, --force, --body X,Y,Z..., --set, --settings,
--args FILE, ...); the settings not fitted stay as given.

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
                        residual over time
  --help                this text
  --version             the version

Exit status: 0 when the fit reproduces the recording to its noise, 1 when it
does not (the best values found are printed, and one line on standard error
says how far they are) or no start could be simulated, 2 on bad input.
"""

# chamber-sim's options with a value, passed on to the session.
_SIM_OPTIONS = ("--ctr", "--steps", "--start", "--velocity", "--push", "--force", "--body",
                "--set", "--settings", "--every", "--ctr-sha256", "--compare")
from .verdict import DEFAULT_STARTS, DEFAULT_TOLERANCE

# Seconds to wait for a scheduler before giving up.
SCHEDULER_WAIT = float(os.environ.get("CHAMBER_FIT_SCHEDULER_WAIT", "10"))


class BadInput(Exception):
    pass


def parse(argv):
    """chamber-fit's own options, and chamber-sim's as an options file's
    text with the origin of each line."""
    options = dict(recording=None, fit=[], fit_start=False, body=0, method="least-squares",
                   workers=None, scheduler=None, report=None, help=False, version=False,
                   starts=DEFAULT_STARTS, noise=None, tolerance=DEFAULT_TOLERANCE)
    lines, origins = [], []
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
                raise BadInput("bad value '%s' for --method (least-squares or cmaes)"
                               % options["method"])
        elif arg == "--workers":
            text = value()
            if not re.fullmatch(r"[0-9]{1,4}", text) or int(text) < 1:
                raise BadInput("bad value '%s' for --workers (a whole number from 1)" % text)
            options["workers"] = int(text)
        elif arg == "--starts":
            text = value()
            if not re.fullmatch(r"[0-9]{1,4}", text) or int(text) < 1:
                raise BadInput("bad value '%s' for --starts (a whole number from 1)" % text)
            options["starts"] = int(text)
        elif arg in ("--noise", "--tolerance"):
            text = value()
            options[arg[2:]] = _positive(arg, text)
        elif arg == "--scheduler":
            options["scheduler"] = value()
        elif arg == "--report":
            options["report"] = value()
        elif arg == "--body" and i + 1 < len(argv) and re.fullmatch(r"[0-9]{1,9}", argv[i + 1]):
            options["body"] = int(value())
        elif arg == "--args":
            path = value()
            try:
                with open(path, "rb") as file:
                    text = file.read().decode("utf-8", errors="replace")
            except OSError as error:
                raise BadInput("cannot open options file '%s': %s" % (path, error.strerror))
            for n, line in enumerate(text.split("\n")):
                lines.append(line)
                origins.append("%s:%d" % (path, n + 1))
        elif arg == "--stats":
            pass
        elif arg in _SIM_OPTIONS:
            text = value()
            if any(ord(c) < 32 for c in text):
                raise BadInput("bad value '%s' for %s" % (text, arg))
            lines.append("%s %s" % (arg, text))
            origins.append(None)
        elif arg.startswith("-") and arg != "-":
            raise BadInput("unknown option '%s' (see --help)" % arg)
        elif options["recording"] is None:
            options["recording"] = arg
        else:
            raise BadInput("one recording, not '%s' too" % arg)
        i += 1
    return options, "\n".join(lines) + ("\n" if lines else ""), origins


def _positive(option, text):
    """A finite number above 0 from an option's value, or BadInput."""
    try:
        number = float(text)
    except ValueError:
        number = math.nan
    if not (math.isfinite(number) and number > 0):
        raise BadInput("bad value '%s' for %s (a number above 0)" % (text, option))
    return number


def _client(address):
    """A Dask client of the scheduler at address, or BadInput after a
    bounded wait."""
    try:
        from distributed import Client
    except ImportError:
        raise BadInput("--scheduler needs Dask's distributed (python3-distributed)")
    try:
        return Client(address, timeout=SCHEDULER_WAIT, set_as_default=False)
    except (OSError, TimeoutError, ValueError) as error:
        raise BadInput("cannot reach the scheduler at '%s' within %g s (%s)"
                       % (address, SCHEDULER_WAIT, str(error).splitlines()[0] if str(error)
                          else type(error).__name__))


def main(argv):
    try:
        options, text, origins = parse(argv)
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
    from .fitting import fit
    from .starts import EveryStartFailed

    client = None
    try:
        if options["scheduler"] is not None:
            client = _client(options["scheduler"])
        result = fit(options["recording"], options["fit"], fit_start=options["fit_start"],
                     body=options["body"], method=options["method"], executor=client,
                     workers=options["workers"], starts=options["starts"],
                     noise=options["noise"], tolerance=options["tolerance"], _options=text,
                     _origins=origins)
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
        # The module's own errors end in the reason already.
        reason = os.strerror(error.errno) if error.errno else ""
        if reason and (error.strerror or "").endswith(": " + reason):
            reason = ""
        print("chamber-fit: %s" % ": ".join(t for t in (error.strerror, reason) if t),
              file=sys.stderr)
        return 2
    except ValueError as error:
        print("chamber-fit: %s" % str(error).splitlines()[0], file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()

    for line in result.lines():
        print(line)
    if options["report"]:
        try:
            result.report(options["report"])
        except (OSError, ValueError) as error:
            print("chamber-fit: cannot write the report '%s': %s" % (options["report"], error),
                  file=sys.stderr)
            return 2
    if result.verdict != "reproduced":
        print("chamber-fit: %s" % result.verdict_line(), file=sys.stderr)
        return 1
    return 0
