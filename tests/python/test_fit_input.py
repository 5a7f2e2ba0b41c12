"""chamber-fit's readers: recordings held to the decimal text chamber-sim
writes by the module's own reader, sessions read by chamber-sim's own parser
(every option, late joins, boxes, the user's own file and line in every
message), --steps against the recording, and the program's files: no
blocking on a pipe, the report only at the path given, nothing left behind
when it is ended, one line for every failure."""
import os
import signal
import subprocess

import numpy as np
import pytest

import chamber
from conftest import CHAMBER_SIM
from test_fit import CHAMBER_FIT, THROW, box, record, relative, run_fit  # noqa: F401

LAUNCH = ["--start", "0,1.5,0", "--velocity", "0.03,0.02,-0.02", "--push", "0.05,0,0.03@5:15"]


def one_line_refusal(done, message):
    assert done.returncode == 2, (done.stdout, done.stderr)
    assert done.stdout == ""
    assert done.stderr.count("\n") == 1, done.stderr
    assert done.stderr.startswith("chamber-fit: " + message), done.stderr


def write_rows(path, rows):
    with open(path, "w") as file:
        file.write("step,body,x,y,z\n")
        for row in rows:
            file.write("%d,%d,%.9g,%.9g,%.9g\n" % (row["step"], row["body"], row["x"], row["y"],
                                                   row["z"]))


@pytest.mark.parametrize("text, message", [
    # A time or a step no session reaches (the time once overflowed).
    ("t,x,y,z\n0,0,0.5,0\n1e307,0,0.5,0\n",
     "t.csv:3: t '1e307' is beyond the last step a session runs"),
    ("t,x,y,z\n0,0,0.5,0\n1e305,0,0.5,0\n",
     "t.csv:3: t '1e305' is beyond the last step a session runs"),
    ("step,body,x,y,z\n1,0,0,0.5,0\n2000000000,0,0,0.5,0\n",
     "t.csv:3: step 2000000000 is beyond the last step a session runs (1000000000)"),
    # What float() takes and chamber-sim never writes.
    ("t,x,y,z\n0,1_0,0.5,0\n", "t.csv:2: x '1_0' is not a number"),
    ("t,x,y,z\n0,\u0663,0.5,0\n", "t.csv:2: x '\u0663' is not a number"),
    ("t,x,y,z\n0,\u00a00.5,0.5,0\n", "t.csv:2: x '\u00a00.5' is not a number"),
    ("t,x,y,z\n0, 0.5,0.5,0\n", "t.csv:2: x ' 0.5' is not a number"),
    ("t,x,y,z\n0,0x1p-2,0.5,0\n", "t.csv:2: x '0x1p-2' is not a number"),
    ("t,x,y,z\n0,inf,0.5,0\n", "t.csv:2: x 'inf' is not a finite number"),
    ("t,x,y,z\n0,0,1e400,0\n", "t.csv:2: y '1e400' is not a finite number"),
    # Finite, but no float: rms came out inf.
    ("t,x,y,z\n0,1e300,0.5,0\n", "t.csv:2: x '1e300' is beyond the float range"),
    ("t,x,y,z,x\n0,0,0.5,0,1\n", "t.csv:1: column 'x' is named twice (columns 2 and 5)"),
    ("\ufefft,x,y,z\n0,0,0.5,0\n", "t.csv:1: a byte-order mark before the header"),
    ("t,x,y,z\n0,0,0.5\n", "t.csv:2: 3 columns where the header names 4"),
    ("t,x,y,z\n0,0,0.5,0,7\n", "t.csv:2: 5 columns where the header names 4"),
])
def test_a_recording_holds_to_chamber_sims_decimal_text(box, tmp_path, text, message):
    (tmp_path / "t.csv").write_text(text, encoding="utf-8")
    one_line_refusal(run_fit(["t.csv", "--ctr", box, "--fit", "restitution"], tmp_path), message)


@pytest.mark.parametrize("array, message", [
    (np.array([[0, 0, 0.5, 0], [1e307, 0, 0.5, 0]]),
     "the recording, row 2: t '1e+307' is beyond the last step a session runs"),
    (np.array([[0, 1e300, 0.5, 0], [1, 0, 0.5, 0]]),
     "the recording, row 1: x '1e+300' is beyond the float range"),
    (np.zeros((0, 4)), "the recording: no points"),
])
def test_an_array_holds_to_the_same_grammar(box, array, message):
    with pytest.raises(ValueError) as error:
        chamber.fit(array, ["restitution"], ctr=box)
    assert str(error.value).startswith(message), str(error.value)


def test_a_recording_is_kept_only_as_far_as_asked(box, tmp_path):
    from chamber.recording import read_recording
    rows = record(box, [("restitution", 0.7)], steps=90, **THROW)
    write_rows(tmp_path / "r.csv", rows)
    rec = read_recording(tmp_path / "r.csv", 0, 40)
    assert list(rec.steps) == list(range(1, 41))
    assert rec.positions.tolist() == [[float("%.9g" % r[c]) for c in "xyz"] for r in rows[:40]]
    assert (rec.recorded_points, rec.last_recorded_step) == (90, 90.0)


@pytest.mark.parametrize("where", ["recording", "--args", "--settings", "--ctr"])
def test_a_named_pipe_is_refused_not_waited_on(box, tmp_path, where):
    os.mkfifo(tmp_path / "pipe")
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    args = {"recording": ["pipe", "--ctr", box], "--args": ["r.csv", "--args", "pipe"],
            "--settings": ["r.csv", "--ctr", box, "--settings", "pipe"],
            "--ctr": ["r.csv", "--ctr", "pipe"]}[where]
    done = run_fit(args + ["--fit", "restitution"], tmp_path)
    one_line_refusal(done, "")
    assert "'pipe': Is a named pipe\n" in done.stderr


@pytest.mark.parametrize("report, make, message", [
    # Once written elsewhere: NAME.png beside a directory or a bare name,
    # nothing at all for ''.
    ("adir", "dir", "bad value 'adir' for --report (a file name ending in .png"),
    ("out", None, "bad value 'out' for --report"),
    ("", None, "bad value '' for --report"),
    ("/dev/full", None, "bad value '/dev/full' for --report"),
    ("dir.png", "dir", "cannot write the report 'dir.png': it is a directory"),
    ("link.png", "link", "cannot write the report 'link.png': it is a symbolic link"),
    ("gone/r.png", None, "cannot write the report 'gone/r.png': no folder 'gone'"),
])
def test_the_report_goes_to_the_path_given_or_nowhere(box, tmp_path, report, make, message):
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    if make == "dir":
        (tmp_path / report).mkdir()
    elif make == "link":
        (tmp_path / "kept.png").write_bytes(b"kept")
        (tmp_path / report).symlink_to("kept.png")
    before = sorted(os.listdir(tmp_path))
    done = run_fit(["r.csv", "--ctr", box, "--fit", "restitution", "--report", report], tmp_path)
    one_line_refusal(done, message)
    assert sorted(os.listdir(tmp_path)) == before
    assert not os.path.exists("/dev/full.png") or report != "/dev/full"
    if make == "link":
        assert (tmp_path / "kept.png").read_bytes() == b"kept"


def test_steps_shorter_fits_the_first_steps_and_says_so(box, tmp_path):
    rows = record(box, [("restitution", 0.7)], steps=120, **THROW)
    write_rows(tmp_path / "r.csv", rows)
    (tmp_path / "old.svg").write_text("an older report")
    done = run_fit(["r.csv", "--ctr", box, *LAUNCH, "--fit", "restitution", "--steps", "70",
                    "--report", "old.svg"], tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ("chamber-fit: fitting the first 70 steps of the recording only "
                           "(--steps 70): 70 of the 120 points of r.csv\n")
    assert " units over 70 points after " in done.stdout
    assert (tmp_path / "old.svg").read_text().startswith("<?xml")
    # The report was drawn beside it and put in its place: nothing else left.
    assert sorted(os.listdir(tmp_path)) == ["old.svg", "r.csv"]


@pytest.mark.parametrize("steps, args_line, message", [
    ("61", None, "--steps 61 goes past the recording, which ends at step 60 (r.csv)"),
    # Once ran and kept every row of a billion steps.
    ("1000000000", None, "--steps 1000000000 goes past the recording"),
    (None, "--steps 500", "opts.txt:1: --steps 500 goes past the recording"),
    ("10", None, "r.csv: no points at or before step 10 (--steps)"),
])
def test_steps_past_the_recording_is_bad_input(box, tmp_path, steps, args_line, message):
    rows = record(box, [], steps=60, **THROW)
    write_rows(tmp_path / "r.csv", rows[rows["step"] > (10 if steps == "10" else 0)])
    args = ["r.csv", "--ctr", box, "--fit", "restitution"]
    if steps:
        args += ["--steps", steps]
    if args_line:
        (tmp_path / "opts.txt").write_text(args_line + "\n")
        args += ["--args", "opts.txt"]
    one_line_refusal(run_fit(args, tmp_path), message)


# A saved replay's kinds of lines: a box and a ball joining, a force on the
# box, settings changing, what the window showed; some after the steps
# fitted (late joins), which chamber-sim would refuse past --steps.
REPLAY = """--ctr {ctr}
--steps 200
--start 0,1.5,0
--velocity 0.03,0.02,-0.02
--box 0.5,1.0,0.3,-0.02,0.03,0.01@5
--force 1:0,0.02,0@20:30
--body -0.5,1.0,0@150
--set restitution=0.5@180
--view-angles 10,20,0@0:100
--view-outside 2@0:200
--orientation
"""


@pytest.mark.parametrize("turned", [0, 0.1])
def test_a_replays_box_is_fitted_through_chamber_sims_parser(box, tmp_path, turned):
    # The replay's --orientation wrote each box's qw,qx,qy,qz: they count in
    # the residual beside its position (qw turned by 0.1: an rms of 0.1).
    (tmp_path / "replay.txt").write_text(REPLAY.format(ctr=box))
    recorded = subprocess.run([str(CHAMBER_SIM), "--args", "replay.txt", "--set",
                               "gravity=0.02"], capture_output=True, text=True, cwd=tmp_path,
                              check=True).stdout.splitlines()
    rows = [line.split(",") for line in recorded[1:] if int(line.split(",")[0]) <= 90]
    for row in rows:
        if row[1] == "1":
            row[12] = repr(float(row[12]) + turned)
    (tmp_path / "r.csv").write_text("\n".join([recorded[0]] + [",".join(r) for r in rows]))
    done = run_fit(["r.csv", "--args", "replay.txt", "--steps", "90", "--body", "1",
                    "--fit", "gravity"], tmp_path)
    if turned:
        # A recording no settings explain (its box turned by hand): refused,
        # with the best values found.
        assert done.returncode == 1, done.stderr
        assert "do not explain the recording" in done.stderr
    else:
        assert done.returncode == 0, done.stderr
        assert done.stderr == ""
    value, rms = float(done.stdout.split()[1]), float(done.stdout.splitlines()[1].split()[1])
    assert relative(value, 0.02) < 1e-3
    assert " units over 86 points after " in done.stdout
    assert abs(rms - turned) < 1e-3 * (1 + 100 * turned), rms


@pytest.mark.parametrize("line, message", [
    ("--box nope", "bad.txt:2: bad value 'nope' for --box"),
    ("--force 2:0,1,0@10:20", "bad.txt:2: --force '2:0,1,0@10:20': no body 2 at step 10"),
    ("--set restitution=abc", "bad.txt:2: --set: bad value 'abc' for restitution"),
    ("--view-frame 1,2@0:5", "bad.txt:2: bad value '1,2@0:5' for --view-frame"),
    ("--args other.txt", "bad.txt:2: --args cannot be used inside an options file"),
])
def test_a_session_error_names_the_users_own_file_and_line(box, tmp_path, line, message):
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    (tmp_path / "bad.txt").write_text("--box 0,0.5,0@30\n%s\n" % line)
    one_line_refusal(run_fit(["r.csv", "--ctr", box, "--args", "bad.txt", "--fit",
                              "restitution"], tmp_path), message)


@pytest.mark.parametrize("args, message", [
    # chamber-sim's own words (once Python's float() said "could not convert").
    (["--set", "restitution=abc"], "--set: bad value 'abc' for restitution (a number from 0"),
    (["--set", "restitution=0x1p-2"], "--set: bad value '0x1p-2' for restitution"),
    (["--box", "1,2"], "bad value '1,2' for --box"),
])
def test_session_options_get_chamber_sims_own_message(box, tmp_path, args, message):
    from conftest import chamber_sim_error
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    done = run_fit(["r.csv", "--ctr", box, "--fit", "restitution", *args], tmp_path)
    one_line_refusal(done, message)
    assert done.stderr == "chamber-fit: %s\n" % chamber_sim_error(["--ctr", box, *args])


@pytest.mark.parametrize("args, message", [
    (["--body", "99999999999"], "bad value '99999999999' for --body (the fitted body's number"),
    (["--frob\x1b[2J"], "unknown option '--frob\\x1b[2J' (see --help)"),
])
def test_chamber_fits_own_options_are_told_plainly(tmp_path, args, message):
    one_line_refusal(run_fit(["r.csv", "--fit", "restitution", *args], tmp_path), message)


def test_fit_takes_every_keyword_of_simulate(box):
    session = dict(THROW, boxes=[((0.5, 1.0, 0.3), (-0.02, 0.03, 0.01), 5)],
                   forces=[(1, (0, 0.02, 0), 20, 30)], every=7)
    rows, _ = chamber.simulate(ctr=box, steps=90, settings=[("gravity", 0.02)], **session)
    result = chamber.fit(rows[rows["step"] % 7 == 0], ["gravity"], ctr=box, body=1, **session)
    assert relative(result.settings["gravity"], 0.02) < 1e-3


def test_bounds_must_be_finite(box):
    track = np.array([[0.1 * k, 0, 1, 0] for k in range(1, 10)])
    with pytest.raises(ValueError, match=r"bounds: \(-inf, inf\) for start.x is not an "
                                         r"interval of finite numbers"):
        chamber.fit(track, ["restitution"], ctr=box, fit_start=True,
                    bounds={"start.x": (-np.inf, np.inf)})


def test_read_session_gives_what_chamber_sims_parser_read(tmp_path):
    (tmp_path / "replay.txt").write_text(REPLAY.format(ctr="x.ctr"))
    session = chamber.read_session(str(tmp_path / "replay.txt"))
    where = str(tmp_path / "replay.txt")
    assert session.lines[4] == ("--box", "0.5,1.0,0.3,-0.02,0.03,0.01@5", where + ":5")
    assert session.lines[-1] == ("--orientation", "", where + ":11")
    assert [b[0] for b in session.bodies] == ["box", "ball"]
    assert session.settings == [("restitution", 0.5, 180, where + ":8")]
    assert (session.steps, session.steps_given, session.last_event) == (200, True, 180)
    assert session.start_settings() == {}
    # Text, and chamber-sim's arguments; chamber-sim's check of the whole.
    text = chamber.read_session("--set gravity=0.02\n--body 0,1,0@700\n", check=False)
    assert text.start_settings() == {"gravity": np.float32(0.02)}
    assert text.lines[1][2] == "options:2"
    with pytest.raises(ValueError, match="options:2: --body joins before step 700, beyond "
                                         "--steps 600"):
        chamber.read_session("--set gravity=0.02\n--body 0,1,0@700\n")
    assert chamber.read_session(["--steps", "5"]).lines == [("--steps", "5", "")]
    # Its lines, applied again (as a rollout elsewhere does), read the same.
    from chamber import chamber as compiled
    again = compiled._read_session(lines=session.lines)
    assert again == vars(session)


def test_a_failing_cluster_mid_fit_is_one_plain_line(monkeypatch, capsys, tmp_path):
    from chamber import fit_program, fitting

    class Client:
        def close(self):
            pass

    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    monkeypatch.setattr(fit_program, "_client", lambda address: Client())
    for failure, said in [(OSError(), "OSError"), (RuntimeError("worker lost"), "worker lost")]:
        def failing(*args, **keywords):
            raise failure
        monkeypatch.setattr(fitting, "fit", failing)
        status = fit_program.main([str(tmp_path / "r.csv"), "--fit", "restitution",
                                   "--scheduler", "tcp://127.0.0.1:1"])
        out, err = capsys.readouterr()
        assert (status, out) == (2, "")
        assert err == ("chamber-fit: the rollouts on the scheduler at 'tcp://127.0.0.1:1' "
                       "failed: %s\n" % said)


def test_a_scheduler_without_workers_is_told(box, tmp_path):
    distributed = pytest.importorskip("distributed")
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    with distributed.LocalCluster(n_workers=0, host="127.0.0.1", dashboard_address=None) as c:
        done = run_fit(["r.csv", "--ctr", box, "--fit", "restitution", "--scheduler",
                        c.scheduler_address], tmp_path, env={"CHAMBER_FIT_SCHEDULER_WAIT": "1"})
    one_line_refusal(done, "the scheduler at '%s' has no workers after 1 s" % c.scheduler_address)


def test_sigterm_leaves_no_temporary_folder(box, tmp_path):
    rows = record(box, [("restitution", 0.7), ("tangential", 0.8)], steps=600, **THROW)
    write_rows(tmp_path / "r.csv", rows)
    scratch = tmp_path / "tmp"
    scratch.mkdir()
    fit = subprocess.Popen([str(CHAMBER_FIT), "r.csv", "--ctr", box, *LAUNCH, "--method",
                            "cmaes", "--fit", "restitution,tangential,gravity,damping"],
                           cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, env=dict(os.environ, TMPDIR=str(scratch)))
    # The rollouts' folder is made with the first batch: then the fit runs.
    while not os.listdir(scratch):
        assert fit.poll() is None, fit.communicate()
        os.sched_yield()
    fit.send_signal(signal.SIGTERM)
    out, err = fit.communicate(timeout=120)
    assert fit.returncode == 128 + signal.SIGTERM, err
    assert err.endswith("chamber-fit: terminated\n"), err
    assert os.listdir(scratch) == []
