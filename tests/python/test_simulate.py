"""chamber.simulate against chamber-sim itself: the same options give the
same text, digit for digit, and the same errors."""
import shutil
import subprocess
import warnings

import pytest

import chamber
from conftest import CHAMBER_SIM, CTR, chamber_sim, chamber_sim_error, csv_text, g9, random_session


@pytest.mark.parametrize("seed", range(6))
def test_random_sessions_match_chamber_sim(seed, ctr):
    args, kwargs = random_session(seed)
    rows, rooms = chamber.simulate(ctr=ctr, **kwargs)
    assert csv_text(rows, rooms) == chamber_sim(["--ctr", ctr, *args])


def test_defaults_and_every_match_chamber_sim(tmp_path, monkeypatch):
    shutil.copy(CTR, tmp_path / "0.ctr")
    monkeypatch.chdir(tmp_path)  # "0.ctr" in the working directory, as chamber-sim reads it
    rows, rooms = chamber.simulate(every=7)
    assert csv_text(rows, rooms) == chamber_sim(["--every", "7"], cwd=tmp_path)
    assert rows["step"][-1] == 600 and rows.dtype.names[:3] == ("step", "body", "x")


def test_options_file_with_keywords_after_it(tmp_path, ctr):
    """args= is read first, the keywords apply on top, as options after
    --args do on chamber-sim's command line."""
    args, _ = random_session(11, steps=200)
    options = tmp_path / "replay-0001.txt"
    options.write_text("# a saved session\n--ctr %s\n" % ctr +
                       "".join("%s %s\n" % pair for pair in zip(args[::2], args[1::2])))
    rows, rooms = chamber.simulate(args=options, steps=150, pushes=[((0, 0, 0.01), 3, 9)])
    expected = chamber_sim(["--args", str(options), "--steps", "150", "--push", "0,0,0.01@3:9"])
    assert csv_text(rows, rooms) == expected


def test_damaged_file_warns_and_runs_as_chamber_sim_does(tmp_path, ctr):
    damaged = tmp_path / "damaged.ctr"
    damaged.write_bytes(CTR.read_bytes()[:-7])
    with pytest.warns(RuntimeWarning, match="is damaged"):
        rows, rooms = chamber.simulate(ctr=damaged, steps=50)
    assert csv_text(rows, rooms) == chamber_sim(["--ctr", str(damaged), "--steps", "50"])


# Keyword arguments and the chamber-sim arguments that must fail the same way.
BAD_OPTIONS = [
    (dict(steps=-1), ["--steps", "-1"]),
    (dict(steps=10 ** 10), ["--steps", str(10 ** 10)]),
    (dict(start=(0, float("nan"), 0)), ["--start", "0,nan,0"]),
    (dict(velocity=(1e39, 0, 0)), ["--velocity", "inf,0,0"]),
    (dict(pushes=[((0, 0, 1), 5, 2)]), ["--push", "0,0,1@5:2"]),
    (dict(pushes=[((0, 0, 1), 0, 2)]), ["--push", "0,0,1@0:2"]),
    (dict(bodies=[((0, 0.5, 0), (0, 0, 0), 0)]), ["--body", "0,0.5,0,0,0,0@0"]),
    (dict(steps=10, bodies=[((0, 0.5, 0), (0, 0, 0), 11)]),
     ["--steps", "10", "--body", "0,0.5,0,0,0,0@11"]),
    (dict(every=0), ["--every", "0"]),
    (dict(forces=[(0, (0, 0), None, None)]), None),
    (dict(forces=[(0, (0, 0, float("nan")), None, None)]), ["--force", "0:0,0,nan"]),
    (dict(forces=[(-1, (0, 0, 1), None, None)]), ["--force", "-1:0,0,1"]),
    (dict(steps=10, forces=[(1, (0, 0, 1), 3, 3)]), ["--steps", "10", "--force", "1:0,0,1@3:3"]),
    (dict(steps=10, bodies=[((0, 0.5, 0), (0, 0, 0), 4)], forces=[(1, (0, 0, 1), 3, 5)]),
     ["--steps", "10", "--body", "0,0.5,0,0,0,0@4", "--force", "1:0,0,1@3:5"]),
    (dict(steps=10, forces=[(0, (0, 0, 1), 11, 12)]), ["--steps", "10", "--force", "0:0,0,1@11:12"]),
]


@pytest.mark.parametrize("kwargs,args", BAD_OPTIONS)
def test_bad_options_give_chamber_sims_message(kwargs, args, ctr):
    with pytest.raises(ValueError) as error:
        chamber.simulate(ctr=ctr, **kwargs)
    if args is not None:  # None: refused before any option is written
        assert str(error.value) == chamber_sim_error(["--ctr", ctr, *args])


def test_forces_on_two_bodies_match_chamber_sim_and_world_push(ctr):
    """simulate(forces=...), chamber-sim's --force and World.push(body=...)
    give the same bits."""
    bodies = [((0.1, 0.4, 0.05), (0, 0, 0), 1), ((-0.1, 0.45, 0), (0.01, 0, 0), 20)]
    forces = [(1, (0.02, 0.01, 0), 5, 60), (2, (0, 0, -0.03), 20, 20),
              (0, (0.01, 0, 0.002), None, None), (1, (-0.01, 0, 0.005), 30, 90)]
    rows, rooms = chamber.simulate(ctr=ctr, steps=150, bodies=bodies, forces=forces)
    args = ["--ctr", ctr, "--steps", "150"]
    for position, velocity, step in bodies:
        args += ["--body", "%s,%s@%d" % (g9(position), g9(velocity), step)]
    for body, force, first, last in forces:
        args += ["--force", "%d:%s%s" % (body, g9(force),
                                         "" if first is None else "@%d:%d" % (first, last))]
    expected = chamber_sim(args)
    assert csv_text(rows, rooms) == expected

    world = chamber.World(ctr)
    out = ["step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers\n"]
    for step in range(1, 151):
        for position, velocity, joins in bodies:
            if joins == step:
                world.add_ball(position, velocity)
        for body, force, first, last in forces:
            if first is None or first <= step <= last:
                world.push(force, body=body)
        world.step()
        for i in range(len(world)):
            p, v, g = world.positions[i], world.velocities[i], world.gravity[i]
            out.append("%d,%d,%s,%s\n" % (step, i, g9(list(p) + list(v) + list(g)),
                                          " ".join(map(str, world.rooms(i)))))
    assert "".join(out) == expected


@pytest.mark.parametrize("text,line", [
    ("--steps 10\n--bogus 1\n", 2),
    ("--steps 10\n--push 1,2\n", 2),
    ("--args other.txt\n", 1),
    ("--steps\n", 1),
])
def test_bad_options_file_names_the_line(tmp_path, text, line):
    options = tmp_path / "bad.txt"
    options.write_text(text)
    with pytest.raises(ValueError, match="^%s:%d: " % (options, line)) as error:
        chamber.simulate(args=options)
    assert str(error.value) == chamber_sim_error(["--args", str(options)])


def test_missing_files_and_wrong_types(tmp_path, ctr):
    with pytest.raises(FileNotFoundError, match="cannot open container file"):
        chamber.simulate(ctr=tmp_path / "none.ctr")
    with pytest.raises(FileNotFoundError, match="cannot open options file"):
        chamber.simulate(args=tmp_path / "none.txt")
    named = tmp_path / "names-missing.txt"
    named.write_text("--ctr %s\n" % (tmp_path / "gone.ctr"))
    with pytest.raises(FileNotFoundError, match="^.*names-missing.txt:1: cannot open"):
        chamber.simulate(args=named)
    with pytest.raises(IsADirectoryError):
        chamber.simulate(ctr=tmp_path)
    for kwargs in [dict(steps="10"), dict(steps=2.5), dict(pushes=[((0, 0, 0), 1.0, 2)])]:
        with pytest.raises(TypeError):
            chamber.simulate(ctr=ctr, **kwargs)
    for kwargs in [dict(start=(0, 1)), dict(start="abc"), dict(pushes=[((0, 0, 0), 1, None)]),
                   dict(pushes=[(0, 0, 0)]), dict(bodies=[((0, 0, 0),)])]:
        with pytest.raises(ValueError):
            chamber.simulate(ctr=ctr, **kwargs)


def test_a_body_that_leaves_the_chamber_warns_as_chamber_sim_says(ctr):
    """restitution 0.8 pumps the resting ball through the gallery's ceiling:
    one warning, in chamber-sim's words, and the rows as they were."""
    with pytest.warns(RuntimeWarning) as caught:
        rows, rooms = chamber.simulate(ctr=ctr, steps=2000, settings=[("restitution", 0.8)])
    done = subprocess.run([str(CHAMBER_SIM), "--ctr", ctr, "--steps", "2000", "--set",
                           "restitution=0.8"], capture_output=True, text=True, timeout=120)
    assert [str(w.message) for w in caught] == [
        "body 0 left the chamber at step 818, at 13.5 units per step"]
    assert done.stderr == "chamber-sim: warning: %s\n" % caught[0].message
    assert csv_text(rows, rooms) == done.stdout


def test_a_run_that_stays_in_the_chamber_warns_of_nothing(ctr):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        chamber.simulate(ctr=ctr, steps=1500, settings=[("reflection", 0.9)])
        chamber.simulate(ctr=ctr, steps=50, start=(0, 40, 0))  # never in a room
