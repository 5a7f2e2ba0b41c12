"""chamber-fit: the settings that reproduce a recorded trajectory, from the
command line (chamber.fit underneath). Exit 0 when the fit converged, 1 when
it did not (the best values found are printed), 2 on bad input."""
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
one line NAME VALUE +- ERROR per fitted quantity ("+- unknown" for one the
recording cannot pin down, left as given), then "rms R units over N points
after K rollouts", then the --set NAME=VALUE options to paste into
chamber-sim.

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
  --workers N           threads running the rollouts (default: every core)
  --scheduler ADDRESS   run the rollouts on the Dask cluster of that scheduler
                        (host:port); its workers need the chamber module
  --report FILE.png     draw the recorded and the fitted trajectory and the
                        residual over time
  --help                this text
  --version             the version

Exit status: 0 when the fit converged, 1 when it did not (the best values
found are printed), 2 on bad input.
"""

# chamber-sim's options with a value, passed on to the session.
_SIM_OPTIONS = ("--ctr", "--steps", "--start", "--velocity", "--push", "--force", "--body",
                "--set", "--settings", "--every", "--ctr-sha256", "--compare")
# Seconds to wait for a scheduler before giving up.
SCHEDULER_WAIT = float(os.environ.get("CHAMBER_FIT_SCHEDULER_WAIT", "10"))


class BadInput(Exception):
    pass


def parse(argv):
    """chamber-fit's own options, and chamber-sim's as an options file's
    text with the origin of each line."""
    options = dict(recording=None, fit=[], fit_start=False, body=0, method="least-squares",
                   workers=None, scheduler=None, report=None, help=False, version=False)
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


def _number(value):
    return "%.6g" % value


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

    client = None
    try:
        if options["scheduler"] is not None:
            client = _client(options["scheduler"])
        result = fit(options["recording"], options["fit"], fit_start=options["fit_start"],
                     body=options["body"], method=options["method"], executor=client,
                     workers=options["workers"], _options=text, _origins=origins)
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

    for name, error in result.errors.items():
        value = result.settings.get(name)
        if value is None:
            axis = "xyz".index(name[-1])
            value = (result.start if name.startswith("start.") else result.velocity)[axis]
        print("%s %s ± %s" % (name, _number(value), "unknown" if error is None
                              else _number(error)))
    for name in result.unknown:
        print("%s: the recording does not pin it down; left as given" % name)
    print("rms %s units over %d points after %d rollouts"
          % (_number(result.rms), result.points, result.rollouts))
    print(" ".join(result.set_options()))
    if options["report"]:
        try:
            result.report(options["report"])
        except (OSError, ValueError) as error:
            print("chamber-fit: cannot write the report '%s': %s" % (options["report"], error),
                  file=sys.stderr)
            return 2
    if not result.converged:
        print("chamber-fit: the fit did not converge; the best values found are above",
              file=sys.stderr)
        return 1
    return 0
