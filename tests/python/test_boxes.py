"""Box bodies in Python: add_box and simulate(boxes=...) bit for bit as
chamber-sim's --box runs them; the orientations and angular momenta as views;
states, pickles, copies and run_many carrying boxes, with older states still
read; and the errors."""
import copy
import pathlib
import pickle
import random

import numpy as np
import pytest

import chamber
from conftest import CTR, chamber_sim, chamber_sim_error, csv_text, g9, restore_damaged_states


def exact(rng, scale, centre=(0, 0, 0)):
    """A vector of floats that %.9g writes exactly."""
    return tuple(float("%.9g" % (c + rng.uniform(-scale, scale))) for c in centre)


def box_session(seed, steps=300):
    """Balls and boxes joining at random steps, thrown toward the walls, with
    a setting or two changed on the way: (chamber-sim arguments, joins in
    order, settings)."""
    rng = random.Random(seed)
    joins = []
    for _ in range(rng.randrange(2, 8)):
        joins.append(("--box" if rng.random() < 0.7 else "--body", exact(rng, 0.3, (0, 0.4, 0)),
                      exact(rng, 0.04), rng.randrange(1, steps + 1)))
    joins.sort(key=lambda join: join[3])
    settings = [("mass", float("%.9g" % rng.uniform(2, 20)), rng.randrange(1, steps + 1)),
                ("radius", float("%.9g" % rng.uniform(0.012, 0.04)), rng.randrange(1, steps + 1))]
    args = ["--steps", str(steps)]
    for name, value, step in settings:
        args += ["--set", "%s=%s@%d" % (name, g9([value]), step)]
    for option, position, velocity, step in joins:
        args += [option, g9(position + velocity) + "@%d" % step]
    return args, joins, settings


def world_rows(world, step, orientation=False):
    out = []
    for i in range(len(world)):
        p, v, g = (a[i].tolist() for a in (world.positions, world.velocities, world.gravity))
        row = "%d,%d,%s,%s" % (step, i, g9(p + v + g), " ".join(map(str, world.rooms(i))))
        if orientation:
            row += "," + g9(world.orientations[i].tolist())
        out.append(row + "\n")
    return "".join(out)


def play(world, joins, settings, steps, orientation=False):
    """The session through add_box, add_ball and set, as chamber-sim's
    schedule feeds it: a step's settings, then its bodies in order."""
    header = "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers"
    out = [header + (",qw,qx,qy,qz" if orientation else "") + "\n"]
    for step in range(1, steps + 1):
        for name, value, at in settings:
            if at == step:
                world.set(name, value)
        for option, position, velocity, at in joins:
            if at == step:
                (world.add_box if option == "--box" else world.add_ball)(position, velocity)
        world.step()
        out.append(world_rows(world, step, orientation))
    return "".join(out)


@pytest.mark.parametrize("seed", range(4))
def test_boxes_match_chamber_sim(seed, ctr):
    args, joins, settings = box_session(300 + seed)
    expected = chamber_sim(["--ctr", ctr, "--orientation", *args])
    world = chamber.World(ctr)
    assert play(world, joins, settings, 300, orientation=True) == expected
    # simulate() takes the boxes too; with one kind of body per step its
    # numbering is the command line's.
    balls = [(p, v, s) for option, p, v, s in joins if option == "--body"]
    boxes = [(p, v, s) for option, p, v, s in joins if option == "--box"]
    rows, rooms = chamber.simulate(ctr=ctr, steps=300, bodies=balls, boxes=boxes,
                                   settings=settings)
    ordered = ["--ctr", ctr, "--steps", "300"]
    for name, value, step in settings:
        ordered += ["--set", "%s=%s@%d" % (name, g9([value]), step)]
    for option, items in (("--body", balls), ("--box", boxes)):
        for p, v, s in items:
            ordered += [option, g9(p + v) + "@%d" % s]
    assert csv_text(rows, rooms) == chamber_sim(ordered)


def test_orientations_and_angular_momenta_view_the_bodies(ctr):
    # The early response: its corner contacts are the step's room contacts.
    world = chamber.World(ctr, box_contacts="early")
    index = world.add_box((0.1, 0.3, 0), (0.03, -0.01, 0.02))
    turned, momenta = world.orientations, world.angular_momenta
    assert turned.shape == (2, 4) and turned.dtype == np.float32
    assert momenta.shape == (2, 3) and momenta.dtype == np.float32
    assert turned.tolist() == [[1, 0, 0, 0], [1, 0, 0, 0]]
    for _ in range(120):
        world.step()
        # A box's corner contacts name it and the room it struck.
        for contact in world.contacts[world.contacts["body"] == index]:
            assert contact["other_is_room"] and contact["other"] in world.rooms(index)
    # The views follow the world: the box has turned and spins, the ball not.
    assert turned[index, 0] < 0.9999 and np.any(momenta[index] != 0)
    assert turned[0].tolist() == [1, 0, 0, 0] and momenta[0].tolist() == [0, 0, 0]
    assert abs(float(np.linalg.norm(turned[index])) - 1) < 1e-5
    # Written, they are what the next step starts from, transform included:
    # a box put into a corner turned by 45 degrees touches the walls there.
    state = world.state()
    world.restore(state)
    world.orientations[index] = (0.9238795, 0, 0.3826834, 0)
    world.angular_momenta[index] = (0, 0, 0)
    assert world.orientations[index].tolist() == pytest.approx([0.9238795, 0, 0.3826834, 0])
    world.step()
    assert turned[index].tolist() != [0.9238795, 0, 0.3826834, 0]


@pytest.mark.parametrize("array", ["orientations", "angular_momenta"])
def test_non_finite_turns_are_refused_before_a_step(ctr, array):
    world = chamber.World(ctr)
    world.add_box((0, 0.3, 0))
    getattr(world, array)[1, 1] = np.nan
    with pytest.raises(ValueError, match="body 1 has an orientation or angular momentum"):
        world.step()


def lowest_corner(position, orientation, half):
    """The height of a cube's lowest corner, turned by the quaternion w, x, y, z."""
    w, x, y, z = (float(c) for c in orientation)
    rotation = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                         [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                         [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])
    corners = [rotation @ np.array([a, b, c]) * half for a in (-1, 1) for b in (-1, 1) for c in (-1, 1)]
    return min(float(position[1]) + corner[1] for corner in corners)


def test_mass_reaches_boxes_and_radius_only_those_made_after(ctr):
    world = chamber.World(ctr)
    world.add_box((0, 0.3, 0.05))
    world.set("radius", 0.04)
    world.set("mass", 3)
    world.add_box((0, 0.3, -0.1))
    world.step(400)
    # Each rests on the floor (where the ball's lowest point is) with a
    # corner of its own size.
    floor = float(world.positions[0, 1]) - 0.04
    for index, half in ((1, 0.02), (2, 0.04)):
        corner = lowest_corner(world.positions[index], world.orientations[index], half)
        assert corner - floor == pytest.approx(0, abs=0.005)
    # A box with the old half-size would hang in the air or sink.
    assert lowest_corner(world.positions[2], world.orientations[2], 0.02) - floor > 0.01


def boxes_world(ctr):
    world = chamber.World(ctr, velocity=(0.01, 0, 0.004))
    world.add_box((0.1, 0.3, 0), (0.02, 0, -0.01))
    world.step(80)
    world.set("radius", 0.03)
    world.add_ball((0, 0.3, 0.1), (0, 0, -0.01))
    world.add_box((-0.1, 0.3, 0), (0, 0.01, 0.02))
    world.step(40)
    return world


def restored_into_a_new_world(world):
    other = chamber.World(str(CTR))
    other.restore(world.state())
    return other


@pytest.mark.parametrize("duplicate", [
    lambda w: pickle.loads(pickle.dumps(w)),
    lambda w: pickle.loads(pickle.dumps(w, protocol=0)),
    copy.copy,
    copy.deepcopy,
    lambda w: restored_into_a_new_world(w),
])
def test_states_pickles_and_copies_carry_boxes(ctr, duplicate):
    world = boxes_world(ctr)
    twin = duplicate(world)
    assert twin.state() == world.state()
    assert twin.orientations.tolist() == world.orientations.tolist()
    world.step(300)
    twin.step(300)
    assert twin.state() == world.state()
    # And back into a world whose bodies are others: balls become boxes.
    saved = world.state()
    other = chamber.World(ctr)
    for _ in range(3):
        other.add_ball((0, 0.3, 0))
    other.restore(saved)
    assert other.state() == saved


def test_a_world_of_balls_writes_the_states_it_always_wrote(ctr):
    world = chamber.World(ctr)
    world.add_ball((0, 0.3, 0))
    world.step(20)
    assert world.state()[:8] == b"CHMSTAT2"
    world.add_box((0, 0.3, 0))
    assert world.state()[:8] == b"CHMSTAT5"


STATE_BEFORE_MODEL = pathlib.Path(__file__).parent / "data" / "boxes-before-model.state"


def test_a_state_saved_before_the_model_replays_with_the_early_response(ctr):
    # Saved by the build before boxes had a model (layout 4): the ball and
    # two boxes after 50 steps; then 100 more steps gave these rows.
    expected = [
        "0.534695148,0.0199999996,0.21387817,1.61754528e-07,0.000259292952,6.47018652e-08,1,0,0,0",
        "0.596981406,0.0203919411,-0.128109515,-0.00010547405,-0.000877947372,0.000116570824,"
        "0.999462366,0.0153987175,-0.0248743389,0.0148050319",
        "0.0793386325,0.0204405636,0.913888335,5.77797473e-05,-0.000939765945,-5.0575869e-05,"
        "0.999374449,-0.0298141725,0.0187217202,-0.00337749673"]
    world = chamber.World(ctr)
    world.restore(STATE_BEFORE_MODEL.read_bytes())
    world.step(100)
    rows = [g9(world.positions[i].tolist() + world.velocities[i].tolist() +
               world.orientations[i].tolist()) for i in range(3)]
    assert rows == expected
    # Saved again, it names the model it runs with.
    again = chamber.World(ctr)
    again.restore(world.state())
    world.step(10)
    again.step(10)
    assert again.state() == world.state()


@pytest.mark.parametrize("model", ["rigid", "early"])
def test_the_box_model_is_chamber_sims(ctr, model):
    args, joins, settings = box_session(310)
    expected = chamber_sim(["--ctr", ctr, "--orientation", "--box-contacts", model, *args])
    world = chamber.World(ctr, box_contacts=model)
    assert play(world, joins, settings, 300, orientation=True) == expected
    boxes = [(p, v, s) for option, p, v, s in joins if option == "--box"]
    rows, rooms = chamber.simulate(ctr=ctr, steps=300, boxes=boxes, box_contacts=model)
    ordered = ["--ctr", ctr, "--steps", "300", "--box-contacts", model]
    for p, v, s in boxes:
        ordered += ["--box", g9(p + v) + "@%d" % s]
    assert csv_text(rows, rooms) == chamber_sim(ordered)


def test_bad_box_models_are_chamber_sims_message(ctr):
    message = chamber_sim_error(["--ctr", ctr, "--box-contacts", "soft"])
    with pytest.raises(ValueError) as error:
        chamber.World(ctr, box_contacts="soft")
    assert str(error.value) == message
    with pytest.raises(ValueError) as error:
        chamber.simulate(ctr=ctr, box_contacts="soft")
    assert str(error.value) == message


def test_boxes_start_turned_by_their_quaternion(ctr):
    world = chamber.World(ctr)
    world.add_box((0, 0.3, 0), orientation=(3, 4, 0, 0))
    world.add_box((0.2, 0.3, 0), (0.01, 0, 0), (0.6, 0.8, 0, 0))
    assert world.orientations[1].tolist() == world.orientations[2].tolist()
    assert world.orientations[1].tolist() == pytest.approx([0.6, 0.8, 0, 0])
    expected = chamber_sim(["--ctr", ctr, "--steps", "40", "--orientation",
                            "--box", "0,0.3,0,0,0,0,0.6,0.8,0,0",
                            "--box", "0.2,0.3,0,0.01,0,0,0.6,0.8,0,0"])
    out = ["step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers,qw,qx,qy,qz\n"]
    for step in range(1, 41):
        world.step()
        out.append(world_rows(world, step, orientation=True))
    assert "".join(out) == expected


@pytest.mark.parametrize("orientation", [(0, 0, 0, 0), (1, float("nan"), 0, 0), (1, 0, 0),
                                         (float("inf"), 0, 0, 0)])
def test_bad_quaternions_are_refused(ctr, orientation):
    world = chamber.World(ctr)
    with pytest.raises(ValueError):
        world.add_box((0, 0.3, 0), orientation=orientation)
    assert len(world) == 1


def test_broken_states_with_boxes_are_refused_whole(ctr):
    world = boxes_world(ctr)
    saved = world.state()
    for end in range(0, len(saved), 7):
        with pytest.raises(ValueError, match="not a state of this world"):
            world.restore(saved[:end])
    restore_damaged_states(world, saved, seed=2, rounds=1500)


@pytest.mark.parametrize("threads", [1, 3])
def test_run_many_steps_boxes_as_one_by_one(ctr, threads):
    def worlds():
        made = []
        for i in range(6):
            world = chamber.World(ctr, start=(0.05 * i, 0.5, 0))
            for k in range(i % 3 + 1):
                world.add_box((0.1 * k - 0.1, 0.3, 0.05 * i), (0.01 * k, 0, 0.02))
            made.append(world)
        return made
    one_by_one, at_once = worlds(), worlds()
    for world in one_by_one:
        world.step(200)
    chamber.run_many(at_once, 200, threads=threads)
    assert [w.state() for w in at_once] == [w.state() for w in one_by_one]


@pytest.mark.parametrize("value", [(1, 2), (1, 2, 3, 4), (float("nan"), 0, 0), (0, float("inf"), 0)])
def test_bad_boxes_are_refused(ctr, value):
    world = chamber.World(ctr)
    with pytest.raises(ValueError):
        world.add_box(value)
    with pytest.raises(ValueError):
        world.add_box((0, 0.3, 0), value)
    assert len(world) == 1


@pytest.mark.parametrize("box, option", [
    (((0, 0.5, 0), (0, 0, 0), 0), "0,0.5,0,0,0,0@0"),
    (((0, 0.5, 0), (0, 0, 0), 601), "0,0.5,0,0,0,0@601"),
])
def test_simulate_refuses_boxes_as_chamber_sim_does(ctr, box, option):
    message = chamber_sim_error(["--ctr", ctr, "--box", option])
    with pytest.raises(ValueError) as error:
        chamber.simulate(ctr=ctr, boxes=[box])
    assert str(error.value) == message
