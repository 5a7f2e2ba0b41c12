"""A fit's rollouts run as one batch in C++: the same bits as the plain way
(simulate() of each rollout's session, the fitted body's rows picked out),
on any number of threads, with the same errors."""
import multiprocessing
import random
import threading

import numpy as np
import pytest

import chamber
from chamber.recording import Recording
from chamber.session import (ChangeTable, Session, positions_of, rollouts, session_start,
                             simulate_keywords)
from conftest import CTR


def reference_rollout(session, changes):
    """The plain way: chamber-sim's whole run of the session with changes
    as simulate() gives it, the fitted body's positions taken from its
    rows."""
    rows, _ = chamber.simulate(**simulate_keywords(session, changes))
    return positions_of(session, rows, changes.get("start", session_start(session)))


def vector(rng, low, high):
    return tuple(rng.uniform(low, high) for _ in range(3))


def random_session(rng, folder):
    """A session in the shipped chamber with a random throw, pushes, bodies
    joining, settings (some from a later step), now and then an options
    file under the keywords; the fitted body and the needed steps."""
    steps = rng.randint(1, 120)
    keywords = dict(start=(rng.uniform(-0.3, 0.3), rng.uniform(0.3, 1.0), rng.uniform(-0.3, 0.3)),
                    velocity=vector(rng, -0.05, 0.05))
    pushes = []
    for _ in range(rng.randint(0, 2)):
        first = rng.randint(1, steps)
        pushes.append((vector(rng, -0.2, 0.2), first, rng.randint(first, steps)))
    if rng.random() < 0.3:
        pushes.append((vector(rng, -0.01, 0.01), None, None))
    keywords["pushes"] = pushes
    keywords["bodies"] = [(vector(rng, -0.3, 0.3), vector(rng, -0.02, 0.02),
                           rng.randint(1, steps)) for _ in range(rng.randint(0, 2))]
    settings = [("damping", rng.uniform(0, 0.01))]
    if rng.random() < 0.5:
        settings.append(("restitution", rng.uniform(0.2, 0.9), rng.randint(1, steps)))
    keywords["settings"] = settings
    options = ""
    if rng.random() < 0.5:
        options = "# an options file under the keywords\n--set tangential=%.6g\n--push 0,0.01,0@1:%d\n" \
                  % (rng.uniform(0.3, 1), steps)
        if rng.random() < 0.5:
            options += "--start 0.1,0.75,-0.05\n"
            del keywords["start"]
    # Body 0, or a body joining at step 1 (so it has a position at step 1 on).
    body = 0
    if rng.random() < 0.3:
        keywords["bodies"].insert(0, (vector(rng, -0.3, 0.3), (0, 0, 0), 1))
        body = 1
    needed = set(rng.sample(range(1, steps + 1), rng.randint(1, min(steps, 12))))
    if body == 0 and rng.random() < 0.6:
        needed.add(0)  # the start, before any step
    needed = sorted(needed)
    session = Session(options, [], keywords, str(CTR), CTR.read_bytes(), steps, body,
                      np.array(needed, dtype=np.int64))
    return session


def random_changes(rng, count, fit_start):
    changes = []
    for _ in range(count):
        change = {"settings": [("restitution", float(np.float32(rng.uniform(0.1, 1)))),
                               ("gravity", float(np.float32(rng.uniform(0.005, 0.03))))]}
        if fit_start:
            change["start"] = tuple(float(np.float32(v)) for v in
                                    (rng.uniform(-0.2, 0.2), rng.uniform(0.4, 0.9), 0.0))
            change["velocity"] = tuple(float(np.float32(v)) for v in vector(rng, -0.04, 0.04))
        changes.append(change)
    return changes


@pytest.mark.parametrize("seed", range(18))
def test_a_batch_gives_the_plain_way_s_bits_on_any_number_of_threads(seed, tmp_path):
    rng = random.Random(seed)
    session = random_session(rng, tmp_path)
    changes = random_changes(rng, rng.randint(1, 7), fit_start=rng.random() < 0.4)
    expected = np.array([reference_rollout(session, c) for c in changes])
    for threads in (1, 2, 5):
        got = rollouts(session, changes, threads)
        assert got.dtype == np.float64 and got.shape == expected.shape
        assert got.tobytes() == expected.tobytes(), (seed, threads)


def as_table(changes):
    """The changes (of random_changes) as one table, a column per name."""
    names = ["restitution", "gravity"]
    if "start" in changes[0]:
        names += ["start.x", "start.y", "start.z", "velocity.x", "velocity.y", "velocity.z"]
    rows = [[v for _, v in c["settings"]] + list(c.get("start", ())) + list(c.get("velocity", ()))
            for c in changes]
    return ChangeTable(names, np.array(rows, dtype=np.float64))


def with_recording(rng, session):
    """The session with a recording of random points between its steps
    (whole steps and fractions of one): its needed steps are those the
    points need, and its rollouts give the residuals at them."""
    first = 1 if session.body != 0 else 0
    steps = sorted(set(rng.choice([float(rng.randint(first, session.steps)),
                                   rng.uniform(first, session.steps)])
                       for _ in range(rng.randint(1, 15))))
    rec = Recording(np.array(steps), np.array([vector(rng, -1, 1) for _ in steps]), "r")
    needed = rec.needed_steps()
    lower, upper, share = rec.between(needed)
    session.needed = needed
    session.points = (lower, upper, share[:, 0], rec.positions)
    return rec


@pytest.mark.parametrize("seed", range(12))
def test_a_table_of_changes_and_the_residuals_give_the_plain_way_s_bits(seed, tmp_path):
    rng = random.Random(100 + seed)
    session = random_session(rng, tmp_path)
    rec = with_recording(rng, session)
    changes = random_changes(rng, rng.randint(1, 7), fit_start=rng.random() < 0.4)
    positions = np.array([reference_rollout(session, c) for c in changes])
    # The straightforward way: interpolated in numpy, the recording taken off.
    expected_at = rec.at(session.needed, positions)
    expected_residual = expected_at - rec.positions
    for threads in (1, 2, 5):
        for given in (changes, as_table(changes)):
            at, residual = rollouts(session, given, threads)
            assert at.tobytes() == expected_at.tobytes(), (seed, threads)
            assert residual.tobytes() == expected_residual.tobytes(), (seed, threads)


def _batch_in_a_child(session, changes):
    return rollouts(session, changes, 2).tobytes()


def test_batches_at_once_from_two_threads_and_in_a_forked_child_give_the_same_bits(tmp_path):
    rng = random.Random(7)
    sessions = [random_session(rng, tmp_path) for _ in range(2)]
    changes = [random_changes(rng, 5, fit_start=False) for _ in range(2)]
    expected = [rollouts(s, c, 1).tobytes() for s, c in zip(sessions, changes)]
    got = [[], []]

    def run(k):
        for _ in range(30):
            got[k].append(rollouts(sessions[k], changes[k], 2).tobytes())

    threads = [threading.Thread(target=run, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [[expected[0]] * 30, [expected[1]] * 30]
    # The parent's helper threads are not in a child of fork: it makes its own.
    with multiprocessing.get_context("fork").Pool(1) as pool:
        # Waiting for helpers that are not there would never end.
        child = pool.apply_async(_batch_in_a_child, (sessions[0], changes[0]))
        assert child.get(timeout=60) == expected[0]


def test_an_empty_batch_gives_an_empty_array():
    session = Session("", [], {}, str(CTR), CTR.read_bytes(), 5, 0, np.array([1, 5]))
    assert rollouts(session, [], 2).shape == (0, 2, 3)


def test_a_body_not_yet_in_the_world_is_refused_as_the_plain_way_refuses_it():
    session = Session("", [], {"bodies": [((0, 0.5, 0), (0, 0, 0), 10)]}, str(CTR),
                      CTR.read_bytes(), 20, 1, np.array([0, 4, 12, 20]))
    with pytest.raises(ValueError) as plain:
        reference_rollout(session, {})
    for threads in (1, 3):
        with pytest.raises(ValueError) as batch:
            rollouts(session, [{}, {}], threads)
        assert str(batch.value) == str(plain.value)
    assert str(plain.value) == ("body 1 has no position at step 0 (it is not in the world "
                                "before it joins)")


@pytest.mark.parametrize("threads", [1, 2, 4])
def test_the_first_failing_rollout_of_the_batch_is_the_one_reported(threads):
    session = Session("", [], {}, str(CTR), CTR.read_bytes(), 30, 0, np.array([30]))
    good = {"settings": [("restitution", 0.5)]}
    changes = [good] * 5 + [{"settings": [("restitution", 7.0)]}, good,
                            {"settings": [("mass", -1.0)]}] + [good] * 4
    with pytest.raises(ValueError) as plain:
        reference_rollout(session, changes[5])
    with pytest.raises(ValueError) as batch:
        rollouts(session, changes, threads)
    assert str(batch.value) == str(plain.value)
    assert "restitution" in str(batch.value)


@pytest.mark.parametrize("call, message", [
    (dict(body=-1), "body must be 0 or more"),
    (dict(needed=[3, -1]), "a needed step must be 0 or more"),
    (dict(changes=[["restitution", 0.5]]), "a change is a dict"),
    (dict(threads=0), "threads must be 1 or more"),
    (dict(changes=[], names=["restitution"]), "names and values go together"),
    (dict(names=["restitution"], values=[[0.5]]), "names and values go together"),
    (dict(changes=[], names=["restitution"], values=[0.5]), "a table of one column per name"),
    (dict(changes=[], names=["start.x", "start.y", "start.z"], values=[[0, 1, 0]]),
     "all six of start.x"),
    (dict(changes=[], names=["restitution"], values=[[7.0]]), "restitution"),
    (dict(points=([0], [2], [0.5], [[0, 0, 0]])), "a step index is outside needed"),
    (dict(points=([0], [1], [0.5, 0.5], [[0, 0, 0]])), "lower, upper and share of N points"),
    (dict(points=([0], [1], [0.5], [0, 0, 0])), "recorded \\(N, 3\\)"),
    (dict(points=([0], [1], [0.5])), "points are \\(lower, upper, share, recorded\\)"),
])
def test_bad_arguments_are_refused(call, message):
    arguments = dict(ctr=str(CTR), args=None, steps=10, start=None, velocity=None, pushes=(),
                     bodies=(), settings=(), body=0, needed=[1, 10], changes=[{}], threads=1)
    arguments.update(call)
    with pytest.raises((ValueError, TypeError), match=message):
        chamber.chamber._rollouts(**arguments)


def test_needed_steps_at_an_odd_address_as_a_pickle_leaves_them():
    # An array that came through a pickle (to a Dask worker) may not sit at
    # an address of a multiple of 8.
    steps = [0, 3, 17, 40]
    memory = np.zeros(8 * len(steps) + 1, dtype=np.uint8)
    needed = memory[1:].view(np.int64)
    needed[:] = steps
    assert not needed.flags.aligned
    odd = Session("", [], {"velocity": (0.02, 0, 0.01)}, str(CTR), CTR.read_bytes(), 40, 0,
                  needed)
    plain = Session("", [], {"velocity": (0.02, 0, 0.01)}, str(CTR), CTR.read_bytes(), 40, 0,
                    np.array(steps, dtype=np.int64))
    changes = [{"settings": [("restitution", 0.5)]}, {}]
    assert rollouts(odd, changes, 2).tobytes() == rollouts(plain, changes, 1).tobytes()
