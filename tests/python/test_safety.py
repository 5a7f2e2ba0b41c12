"""What a hostile or unlucky caller does to the module: signal handlers that
use the world being stepped, integers of any size, file names that are not
UTF-8, and states whose numbers the step cannot take."""
import os
import pickle
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import chamber
from conftest import BUILD, CTR, chamber_sim_error

# Steps between two looks for signals.
BATCH = 1 << 16


# Shared by the scripts: a world is consistent when it is the world made the
# same way stepped as many whole steps as it says it has taken.
CONSISTENT = """
def consistent(world, made):
    fresh = made()
    fresh.step(world.steps)
    return fresh.state() == world.state()
"""


def run_script(body, timeout=90):
    """Runs a script in a fresh interpreter with the module and CTR; a script
    that hangs (a deadlock) fails the test instead of hanging it."""
    script = "import os, pickle, signal, sys, threading, time\nimport chamber\n" \
             "CTR = %r\nBATCH = %d\n" % (str(CTR), BATCH) + CONSISTENT + textwrap.dedent(body)
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
    try:
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        pytest.fail("the script hung (a deadlock?)")
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout




def test_a_handler_may_use_the_world_a_long_step_is_stepping():
    out = run_script("""
    made = lambda: chamber.World(CTR, velocity=(0.01, 0, 0))
    world = made()
    seen = []
    def handler(signum, frame):
        seen.append((world.steps, world.state(), pickle.dumps(world), world.positions.copy()))
    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.01, 0.01)
    world.step(3 * BATCH)
    signal.setitimer(signal.ITIMER_REAL, 0)
    assert world.steps == 3 * BATCH
    # (A signal of the last batch is handled once the step has returned.)
    during = [seen_then for seen_then in seen if seen_then[0] < 3 * BATCH]
    assert during, "no signal arrived during the step"
    for steps, state, pickled, positions in during:
        # Seen between batches: whole steps, a state and a pickle of them.
        assert steps % BATCH == 0 and steps > 0, steps
        twin = pickle.loads(pickled)
        assert twin.state() == state and twin.steps == steps
        assert (twin.positions == positions).all()
    # The last one seen during the step goes on to the same end.
    twin = pickle.loads(during[-1][2])
    twin.step(3 * BATCH - twin.steps)
    assert twin.state() == world.state()
    print(len(during))
    """)
    assert int(out) >= 1


@pytest.mark.parametrize("call", ["step", "run_many", "simulate", "rollouts"])
def test_an_interrupt_ends_a_long_run_after_whole_steps(call):
    """A SIGINT handler that reads the world and then raises: the run stops
    within a batch, and every world stands after a whole number of steps."""
    run_script("""
    CALL = %r
    made = lambda: chamber.World(CTR, velocity=(0.01, 0, 0.003))
    worlds = [made(), made()]
    read = []
    def handler(signum, frame):
        read.append([w.state() for w in worlds])
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, handler)
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    started = time.monotonic()
    try:
        if CALL == "step":
            worlds[0].step(10 ** 12)
        elif CALL == "run_many":
            chamber.run_many(worlds, 10 ** 12, threads=2)
        elif CALL == "simulate":
            chamber.simulate(ctr=CTR, steps=10 ** 9, every=10 ** 9)
        else:
            # A fit's batch of rollouts, on more threads than rollouts.
            chamber.chamber._rollouts(ctr=CTR, args=None, steps=10 ** 9, start=None,
                                      velocity=None, pushes=(), bodies=(), settings=(), body=0,
                                      needed=[10 ** 9], changes=[{}] * 3, threads=4)
    except KeyboardInterrupt:
        pass
    else:
        raise AssertionError("not interrupted")
    assert time.monotonic() - started < 30
    assert len(read) == 1
    for world in worlds:
        assert world.steps < 10 ** 9 and consistent(world, made), world.steps
        world.step(3)  # and goes on
    """ % call)


BIG = [2 ** 63, 2 ** 64, 10 ** 30, -2 ** 63 - 1, -10 ** 30]


@pytest.mark.parametrize("value", BIG)
def test_integers_of_any_size_get_a_plain_message(value, ctr):
    world = chamber.World(ctr)
    calls = [
        (lambda: world.step(value), "step count"),
        (lambda: chamber.run_many([world], value), "step count"),
        (lambda: chamber.run_many([world], 1, threads=value), "threads"),
        (lambda: chamber.simulate(ctr=ctr, steps=value), "steps"),
        (lambda: chamber.simulate(ctr=ctr, every=value), "every"),
        (lambda: chamber.simulate(ctr=ctr, pushes=[((0, 0, 0), 1, value)]), "push"),
        (lambda: chamber.simulate(ctr=ctr, bodies=[((0, 0.5, 0), (0, 0, 0), value)]), "body"),
        (lambda: chamber.simulate(ctr=ctr, settings=[("spin", 2, value)]), "set"),
    ]
    for call, name in calls:
        with pytest.raises((OverflowError, ValueError)) as error:
            call()
        assert name in str(error.value) and "Unable to cast" not in str(error.value)
    with pytest.raises(IndexError, match="out of range"):
        world.rooms(value)
    assert world.steps == 0
    # A setting's value has no digit limit of its own, only Python's.
    for name in ("passes", "mass"):
        with pytest.raises((OverflowError, ValueError), match=name):
            world.set(name, value ** 500)


@pytest.mark.parametrize("args,kwargs", [
    (["--steps", str(2 ** 63)], dict(steps=2 ** 63)),
    (["--every", str(2 ** 64 - 1)], dict(every=2 ** 64 - 1)),
    (["--push", "0,0,0@1:%d" % 2 ** 63], dict(pushes=[((0, 0, 0), 1, 2 ** 63)])),
])
def test_integers_up_to_64_bits_get_chamber_sims_message(args, kwargs, ctr):
    with pytest.raises(ValueError) as error:
        chamber.simulate(ctr=ctr, **kwargs)
    assert str(error.value) == chamber_sim_error(["--ctr", ctr, *args])


def test_the_largest_counts_are_taken(ctr):
    """At most 2**63 - 1 steps: refused only when too large, never cut."""
    world = chamber.World(ctr)
    world.step(0)
    chamber.run_many([world], 0, threads=2 ** 63 - 1)
    assert world.steps == 0


def test_file_names_that_are_not_utf8(tmp_path):
    folder = os.fsencode(tmp_path)
    name = folder + b"/\xff\xfe.ctr"
    with open(name, "wb") as out:
        out.write(CTR.read_bytes())
    reference = chamber.World(str(CTR))
    reference.step(30)
    for path in (name, os.fsdecode(name), type(tmp_path)(os.fsdecode(name))):
        world = chamber.World(path)
        world.step(30)
        assert world.state() == reference.state()
        assert "\\xff\\xfe.ctr" in repr(world)
        twin = pickle.loads(pickle.dumps(world))
        assert twin.state() == world.state() and repr(twin) == repr(world)
        rows, _ = chamber.simulate(ctr=path, steps=5)
        assert len(rows) == 5
    options = folder + b"/\xfe options.txt"
    with open(options, "wb") as out:
        out.write(b"--ctr " + name + b"\n--steps 7\n")
    assert len(chamber.simulate(args=options)[0]) == 7
    missing = folder + b"/\xff gone.ctr"
    with pytest.raises(FileNotFoundError) as error:
        chamber.World(missing)
    assert error.value.filename == os.fsdecode(missing)
    assert "\\xff gone.ctr" in str(error.value)
    with pytest.raises(FileNotFoundError, match="cannot open container file"):
        chamber.simulate(ctr=missing)
    with pytest.raises(TypeError):
        chamber.World(3)


def test_pickles_of_earlier_versions_name_the_file_as_text(ctr):
    world = chamber.World(ctr)
    world.step(10)
    twin = chamber._world_from_pickle(CTR.read_bytes(), str(ctr), world.state())
    assert twin.state() == world.state() and str(ctr) in repr(twin)


# Where the fields of the first body are in a state: after the mark, the
# rooms' hash and count, the step count, ten settings and the body count.
BODY = 8 + 8 + 4 + 8 + 10 * 4 + 4
FIELDS = {"position": 0, "orientation": 12, "matrix": 28, "transform": 92, "velocity": 156,
          "spin": 168, "momentum": 180, "inertia": 192, "force": 256, "torque": 268,
          "gravity": 280, "mass": 292, "radius": 296}
NAN, INF = float("nan"), float("inf")
BAD_NUMBERS = [
    ("position", 4, NAN, "number that is not finite"),
    ("orientation", 0, INF, "number that is not finite"),
    ("matrix", 60, NAN, "number that is not finite"),
    ("transform", 48, -INF, "number that is not finite"),
    ("velocity", 8, INF, "number that is not finite"),
    ("spin", 0, NAN, "number that is not finite"),
    ("momentum", 4, INF, "number that is not finite"),
    ("inertia", 0, NAN, "number that is not finite"),
    ("force", 0, INF, "number that is not finite"),
    ("torque", 8, NAN, "number that is not finite"),
    ("gravity", 4, NAN, "number that is not finite"),
    ("mass", 0, NAN, "number that is not finite"),
    ("mass", 0, 0.0, "mass out of range"),
    ("mass", 0, -10.0, "mass out of range"),
    ("mass", 0, 1e-40, "mass out of range"),
    ("mass", 0, 2e6, "mass out of range"),
    ("radius", 0, NAN, "number that is not finite"),
    ("radius", 0, -0.02, "radius out of range"),
    ("radius", 0, 1e-40, "radius out of range"),
    ("radius", 0, 0.0, "radius out of range"),
]


@pytest.fixture
def resting(ctr):
    """A world of two balls with contacts in its last step."""
    world = chamber.World(ctr, velocity=(0.003, 0, 0))
    world.step(100)
    world.add_ball((0, 0.3, 0))
    world.step(3)
    assert len(world.contacts) > 0
    return world


def refused(world, state, message):
    before = world.state()
    with pytest.raises(ValueError, match="not a state of this world: .*" + message):
        world.restore(state)
    assert world.state() == before
    with pytest.raises(ValueError, match=message):
        chamber._world_from_pickle(CTR.read_bytes(), b"x", state)


@pytest.mark.parametrize("field,offset,value,message", BAD_NUMBERS)
def test_states_the_step_cannot_take_are_refused(resting, field, offset, value, message):
    saved = resting.state()
    # The second body follows the first's list of rooms.
    starts = (BODY, BODY + FIELDS["radius"] + 4 + 4 + 4 * len(resting.rooms(0)))
    for body, start in enumerate(starts):
        at = start + FIELDS[field] + offset
        damaged = saved[:at] + struct.pack("<f", value) + saved[at + 4:]
        refused(resting, damaged, "body %d has a " % body + message)


def test_contacts_and_counts_that_disagree_are_refused(resting):
    saved = resting.state()
    # The last contact of the last step closes the state: point, correction,
    # body, other, other_is_room.
    for at, value in [(-33, NAN), (-21, INF)]:
        at += len(saved)
        refused(resting, saved[:at] + struct.pack("<f", value) + saved[at + 4:],
                "contact has a number that is not finite")
    count = struct.unpack_from("<I", saved, BODY - 4)[0]
    assert count == 2
    for wrong in (0, 1, 3, 2 ** 32 - 1):
        damaged = saved[:BODY - 4] + struct.pack("<I", wrong) + saved[BODY:]
        refused(resting, damaged, "")
    rooms_at = BODY + FIELDS["radius"] + 4
    listed = struct.unpack_from("<I", saved, rooms_at)[0]
    for wrong in (listed + 1, listed - 1 if listed else 5, 2 ** 31):
        damaged = saved[:rooms_at] + struct.pack("<I", wrong) + saved[rooms_at + 4:]
        refused(resting, damaged, "")


def test_rooms_too_large_for_floats_are_refused_by_name():
    text = "room huge\n gravity 0 -1 0\n box -1e38 -1e38 -1e38 1e38 1e38 1e38\nend\n"
    with pytest.raises(ValueError, match="^description:3: error: face 1 of room 'huge' is too "
                                         "large for single precision: its area is not finite$"):
        chamber.World.from_description(text)


@pytest.mark.parametrize("name,value", [("mass", 1e-40), ("radius", 1e-40), ("mass", 0.001)])
def test_subnormal_and_tiny_settings_are_refused(name, value, ctr):
    world = chamber.World(ctr)
    with pytest.raises(ValueError, match="bad value .* for %s \\(a number from " % name):
        world.set(name, value)
    world.set(name, {"mass": 0.0025, "radius": np.float32(2.0 ** -126)}[name])
    world.step(2000)
    assert np.isfinite(world.positions).all() and np.isfinite(world.velocities).all()
