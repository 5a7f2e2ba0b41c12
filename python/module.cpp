// The Python module `chamber`: worlds whose state numpy arrays view in
// place, chamber-sim's run as a function, and many worlds stepped at once.
//
// The interpreter lock is released while the physics runs. A world is
// changed by one thread at a time: every call that steps, changes or reads
// it holds its mutex, waiting for it with the lock released, and calls no
// Python while it holds it (Python code run then, a destructor say, could
// ask for the same world again). Long runs look for signals between batches
// of steps with no world's mutex held, so a signal handler may use any
// world, the one being stepped among them.
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "geometry/echo_text.h"
#include "python/world.h"

namespace py = pybind11;
using chamber_python::ContactRow;
using chamber_python::SimRow;
using chamber_python::World;
using chamber_python::WorldError;
using Veruruve::Physics::CollisionSphere;

namespace {

// Steps run between two looks for signals in a long step(n).
constexpr std::uint64_t kStepsBetweenSignals = chamber_python::kStepsBetweenLooks;
// How often run_many and a batch of rollouts look for signals while their
// threads step.
constexpr std::chrono::milliseconds kSignalLookInterval(20);

std::unique_lock<std::mutex> lockWorld(World& world) {
  std::unique_lock<std::mutex> lock(world.mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    py::gil_scoped_release release;
    ++world.waiting;
    lock.lock();
    --world.waiting;  // before the interpreter lock: its holder may wait for this
  }
  return lock;
}

// Between two batches of a long run, with the world's mutex free: the
// callers that wait for it go first.
void letWaitersIn(World& world) {
  while (world.waiting.load() > 0) std::this_thread::yield();
}

// Three numbers from any sequence (tuple, list, numpy array).
vec3f toVector(py::handle value, const char* what) {
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) || py::len(value) != 3)
    throw py::value_error(std::string(what) + " must be three numbers (x, y, z)");
  const py::sequence s = py::reinterpret_borrow<py::sequence>(value);
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = py::cast<double>(py::float_(s[static_cast<std::size_t>(i)]));
  return vec3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

void requireInteger(py::handle value, const char* what) {
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error(std::string(what) + " must be an integer");
}

// A whole number from a Python integer (not a bool, not a float) of any
// size: ValueError below lowest, OverflowError beyond what 64 bits hold.
std::int64_t toInteger(py::handle value, const char* what, std::int64_t lowest) {
  requireInteger(value, what);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow > 0) {
    PyErr_SetString(PyExc_OverflowError,
                    (std::string(what) + " must be at most " + std::to_string(LLONG_MAX)).c_str());
    throw py::error_already_set();
  }
  if (overflow < 0 || v < lowest)
    throw py::value_error(std::string(what) + " must be " + std::to_string(lowest) + " or more");
  return v;
}

// A whole number as chamber-sim's arguments write it, for chamber-sim's
// parser to judge (and name the option in its message). Integers too long
// for any option are refused here, before their digits are written out.
std::string integerText(py::handle value, const char* what) {
  requireInteger(value, what);
  const auto bits = py::cast<std::size_t>(value.attr("bit_length")());
  if (bits > 64) {
    PyErr_SetString(PyExc_OverflowError,
                    (std::string(what) + " is out of range (a number of " + std::to_string(bits) +
                     " bits)")
                        .c_str());
    throw py::error_already_set();
  }
  return py::str(value).cast<std::string>();
}

// A file name as the system takes it: str, bytes or os.PathLike, as
// os.fsencode turns them into bytes (a name that is not UTF-8 included).
std::string toPath(py::handle value) {
  return py::module_::import("os").attr("fsencode")(value).cast<py::bytes>();
}

// Text for people from bytes that may not be UTF-8 (a file name in a
// message): bytes that are not UTF-8 shown as \xNN.
py::str displayText(const std::string& text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                     "backslashreplace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Member offset within a body, for arrays over every body: the same from
// the start of a ball's slot as of a box's.
std::size_t offsetIn(const Veruruve::Physics::Volume& body, const void* field) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(field) -
                                  reinterpret_cast<const char*>(&body));
}

// A (bodies, columns) float32 array over `columns` floats of every body,
// the first at field, in the world's own memory. The array keeps the world
// (its base) alive; bodies never move, so the memory stays valid whatever
// the world does next.
py::array bodyArray(py::object self, World& world,
                    const float* (*field)(const Veruruve::Physics::PhysicsObject&), py::ssize_t columns,
                    bool writable) {
  const Veruruve::Physics::Volume& first = *world.firstBody();
  const std::size_t offset = offsetIn(first, field(first));
  auto* data = reinterpret_cast<float*>(reinterpret_cast<char*>(world.firstBody()) + offset);
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(world.bodyCount()), columns};
  const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(chamber_python::kBodySlotBytes),
                                         static_cast<py::ssize_t>(sizeof(float))};
  py::array array(py::dtype::of<float>(), shape, strides, data, self);
  if (!writable) array.attr("setflags")(py::arg("write") = false);
  return array;
}

// The World of a Python object, refusing anything else, and a World whose
// construction never ran (World.__new__(World)).
World& worldOf(py::handle object) {
  const auto* type = py::detail::get_type_info(typeid(World));
  if (!py::isinstance(object, py::handle(reinterpret_cast<PyObject*>(type->type))))
    throw py::type_error("expected a chamber.World, got " +
                         py::cast<std::string>(py::repr(py::type::of(object))));
  auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
  py::detail::value_and_holder v = instance->get_value_and_holder(type);
  if (!v.holder_constructed())
    throw py::type_error("this World was never made: call chamber.World()");
  return *static_cast<World*>(v.value_ptr());
}

py::object numpy() { return py::module_::import("numpy"); }

// The last step's contacts as a structured array.
py::array contactArray(const std::vector<ContactRow>& rows) {
  py::list fields;
  fields.append(py::make_tuple("point", "<f4", py::make_tuple(3)));
  fields.append(py::make_tuple("correction", "<f4", py::make_tuple(3)));
  fields.append(py::make_tuple("body", "<u4"));
  fields.append(py::make_tuple("other", "<u4"));
  fields.append(py::make_tuple("other_is_room", "?"));
  py::array array = numpy().attr("zeros")(rows.size(), numpy().attr("dtype")(fields));
  auto* out = static_cast<char*>(array.mutable_data());
  for (const ContactRow& row : rows) {
    const float floats[6] = {row.point.x,      row.point.y,      row.point.z,
                             row.correction.x, row.correction.y, row.correction.z};
    std::memcpy(out, floats, sizeof floats);
    std::memcpy(out + 24, &row.body, 4);
    std::memcpy(out + 28, &row.other, 4);
    out[32] = row.otherIsRoom ? 1 : 0;
    out += 33;
  }
  return array;
}

static_assert(sizeof(SimRow) == 48, "a row is packed as the array's fields");

// The rows of a run as a structured array with the CSV's columns.
py::array rowArray(const std::vector<SimRow>& rows) {
  py::list fields;
  fields.append(py::make_tuple("step", "<u8"));
  fields.append(py::make_tuple("body", "<u4"));
  for (const char* name : {"x", "y", "z", "vx", "vy", "vz", "gx", "gy", "gz"})
    fields.append(py::make_tuple(name, "<f4"));
  py::array array = numpy().attr("empty")(rows.size(), numpy().attr("dtype")(fields));
  if (!rows.empty()) std::memcpy(array.mutable_data(), rows.data(), rows.size() * sizeof(SimRow));
  return array;
}

// "1 body", "2 bodies".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::shared_ptr<const chamber_python::Chamber> chamberFrom(std::string bytes, std::string name) {
  auto chamber = std::make_shared<chamber_python::Chamber>();
  chamber->bytes = std::move(bytes);
  chamber->name = std::move(name);
  return chamber;
}

// "X,Y,Z" with every float read back as the same bits.
std::string vectorText(const vec3f& v) {
  char text[96];
  std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", v.x, v.y, v.z);
  return text;
}

// "rigid" or "early", read by chamber-sim's --box-contacts: another word
// is a ValueError in chamber-sim's words.
int boxContactsModel(const std::string& word) {
  return chamber_python::ParseSimArguments({"--box-contacts", word}, SimOptions()).boxContacts;
}

// A quaternion (w, x, y, z) as --box's last four numbers, each the nearest
// float; the grammar then refuses what is not finite or zero.
std::string quaternionText(py::handle orientation) {
  if (!py::isinstance<py::sequence>(orientation) || py::len(orientation) != 4)
    throw py::value_error("an orientation is a quaternion (w, x, y, z)");
  const py::sequence q = py::reinterpret_borrow<py::sequence>(orientation);
  std::string text;
  for (std::size_t i = 0; i < 4; ++i) {
    char number[48];
    std::snprintf(number, sizeof number, "%s%.9g", i ? "," : "",
                  static_cast<float>(py::cast<double>(py::float_(q[i]))));
    text += number;
  }
  return text;
}

// Bits of the largest integer a setting's value is written out from (about
// 3,700 digits).
constexpr std::size_t kMostSettingBits = 12288;

// A setting's value as --set's text: Python text as it stands; a number as
// the nearest float, written so that it reads back as that float (passes:
// an int as a whole number; anything else is refused by --set's rules).
std::string settingValueText(const std::string& name, py::handle value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::bool_>(value) ||
      (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value) &&
       !py::hasattr(value, "__float__")))
    throw py::value_error("a setting's value is a number or text");
  // Digits are written out below for --set's message; Python refuses to
  // write those of an integer of more than 4300 digits.
  if (py::isinstance<py::int_>(value) &&
      py::cast<std::size_t>(value.attr("bit_length")()) > kMostSettingBits) {
    PyErr_SetString(PyExc_OverflowError, ("the value for " + name + " is out of range").c_str());
    throw py::error_already_set();
  }
  const int setting = Veruruve::Tuning::findSetting(name);
  if (setting >= 0 && Veruruve::Tuning::settingInfo(setting).integer &&
      py::isinstance<py::int_>(value))
    return py::str(value).cast<std::string>();
  double exact = 0;
  try {
    exact = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  } catch (const py::error_already_set&) {
    // Beyond a double: its digits, which --set's rules refuse by name.
    return py::str(value).cast<std::string>();
  }
  char text[64];
  if (setting >= 0 && Veruruve::Tuning::settingInfo(setting).integer)
    std::snprintf(text, sizeof text, "%.17g", exact);
  else
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(exact)));
  return text;
}

// chamber-sim's arguments for simulate()'s keywords, option by option in
// the order simulate() gives them, so that a rollout can put its own start,
// velocity and settings in their places.
struct SimArgumentParts {
  std::vector<std::string> ctr, steps, start, velocity, pushes, forces, bodies, boxes, settings,
      every;

  std::vector<std::string> joined() const {
    std::vector<std::string> a;
    for (const auto* part :
         {&ctr, &steps, &start, &velocity, &pushes, &forces, &bodies, &boxes, &settings, &every})
      a.insert(a.end(), part->begin(), part->end());
    return a;
  }
};

std::vector<std::string> startArguments(py::handle start) {
  return {"--start", vectorText(toVector(start, "start"))};
}

std::vector<std::string> velocityArguments(py::handle velocity) {
  return {"--velocity", vectorText(toVector(velocity, "velocity"))};
}

// --set's arguments for each of settings: ("name", value) or ("name",
// value, step).
std::vector<std::string> settingArguments(py::iterable settings) {
  std::vector<std::string> a;
  for (py::handle setting : settings) {
    if (!py::isinstance<py::sequence>(setting) || py::isinstance<py::str>(setting) ||
        py::len(setting) < 2 || py::len(setting) > 3 ||
        !py::isinstance<py::str>(py::reinterpret_borrow<py::sequence>(setting)[0]))
      throw py::value_error("a setting is (\"name\", value) or (\"name\", value, step)");
    const py::sequence s = py::reinterpret_borrow<py::sequence>(setting);
    const std::string name = s[0].cast<std::string>();
    std::string text = name + "=" + settingValueText(name, s[1]);
    if (py::len(s) == 3 && !s[2].is_none())
      text += "@" + integerText(s[2], "a setting's step");
    a.insert(a.end(), {"--set", text});
  }
  return a;
}

SimArgumentParts simArgumentParts(py::object ctr, py::object steps, py::object start,
                                  py::object velocity, py::iterable pushes, py::iterable forces,
                                  py::iterable bodies, py::iterable boxes, py::iterable settings,
                                  py::object every) {
  SimArgumentParts a;
  if (!ctr.is_none()) a.ctr = {"--ctr", toPath(ctr)};
  if (!steps.is_none()) a.steps = {"--steps", integerText(steps, "steps")};
  if (!start.is_none()) a.start = startArguments(start);
  if (!velocity.is_none()) a.velocity = velocityArguments(velocity);
  for (py::handle push : pushes) {
    if (!py::isinstance<py::sequence>(push) || py::len(push) != 3)
      throw py::value_error("a push is ((x, y, z), first, last)");
    const py::sequence p = py::reinterpret_borrow<py::sequence>(push);
    std::string text = vectorText(toVector(p[0], "a push's force"));
    if (p[1].is_none() != p[2].is_none())
      throw py::value_error("a push's first and last steps are both given or both None");
    if (!p[1].is_none())
      text += "@" + integerText(p[1], "a push's first step") + ":" +
              integerText(p[2], "a push's last step");
    a.pushes.insert(a.pushes.end(), {"--push", text});
  }
  for (py::handle force : forces) {
    if (!py::isinstance<py::sequence>(force) || py::len(force) != 4)
      throw py::value_error("a force is (body, (x, y, z), first, last)");
    const py::sequence f = py::reinterpret_borrow<py::sequence>(force);
    std::string text = integerText(f[0], "a force's body") + ":" +
                       vectorText(toVector(f[1], "a force's force"));
    if (f[2].is_none() != f[3].is_none())
      throw py::value_error("a force's first and last steps are both given or both None");
    if (!f[2].is_none())
      text += "@" + integerText(f[2], "a force's first step") + ":" +
              integerText(f[3], "a force's last step");
    a.forces.insert(a.forces.end(), {"--force", text});
  }
  const auto joining = [](py::iterable list, const char* option, const std::string& kind,
                          std::vector<std::string>* arguments) {
    for (py::handle body : list) {
      if (!py::isinstance<py::sequence>(body) || py::len(body) < 2 || py::len(body) > 3)
        throw py::value_error("a " + kind + " is ((x, y, z), (vx, vy, vz), step)");
      const py::sequence b = py::reinterpret_borrow<py::sequence>(body);
      std::string text = vectorText(toVector(b[0], ("a " + kind + "'s position").c_str())) + "," +
                         vectorText(toVector(b[1], ("a " + kind + "'s velocity").c_str()));
      if (py::len(b) == 3 && !b[2].is_none())
        text += "@" + integerText(b[2], ("a " + kind + "'s step").c_str());
      arguments->insert(arguments->end(), {option, text});
    }
  };
  joining(bodies, "--body", "body", &a.bodies);
  joining(boxes, "--box", "box", &a.boxes);
  a.settings = settingArguments(settings);
  if (!every.is_none()) a.every = {"--every", integerText(every, "every")};
  return a;
}

py::tuple simulate(py::object ctr, py::object steps, py::object start, py::object velocity,
                   py::iterable pushes, py::iterable bodies, py::iterable settings, py::object every,
                   py::object args, py::iterable boxes, py::iterable forces,
                   py::object boxContacts) {
  SimOptions options;
  if (!args.is_none()) options = chamber_python::ParseSimFile(toPath(args));
  std::vector<std::string> arguments =
      simArgumentParts(ctr, steps, start, velocity, pushes, forces, bodies, boxes, settings, every)
          .joined();
  if (!boxContacts.is_none())
    arguments.insert(arguments.end(), {"--box-contacts", py::cast<std::string>(boxContacts)});
  options = chamber_python::ParseSimArguments(arguments, options);
  chamber_python::SimRun run;
  try {
    py::gil_scoped_release release;
    run = chamber_python::RunSimulation(options, [] {
      // A handler that raises leaves its exception set for this thread.
      py::gil_scoped_acquire acquire;
      return PyErr_CheckSignals() != 0;
    });
  } catch (const chamber_python::Interrupted&) {
    throw py::error_already_set();
  }
  if (!run.warning.empty())
    if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%U", displayText(run.warning).ptr()) != 0)
      throw py::error_already_set();
  for (const std::string& line : run.broken)
    if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%U", displayText(line).ptr()) != 0)
      throw py::error_already_set();
  py::list rooms;
  for (const std::vector<std::uint32_t>& list : run.rooms) {
    py::tuple t(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) t[i] = py::int_(list[i]);
    rooms.append(t);
  }
  return py::make_tuple(rowArray(run.rows), rooms);
}

// Kept option lines from (name, value, where) tuples.
std::vector<SimOptionLine> optionLines(py::handle lines) {
  std::vector<SimOptionLine> out;
  for (py::handle line : lines.cast<py::iterable>()) {
    const auto t = line.cast<py::tuple>();
    if (py::len(t) != 3) throw py::value_error("an option line is (name, value, where)");
    out.push_back({toPath(t[0]), toPath(t[1]), toPath(t[2])});
  }
  return out;
}

py::tuple vectorTuple(const vec3f& v) { return py::make_tuple(v.x, v.y, v.z); }

// Bytes of an option's text (a file name, say) as os.fsdecode gives them,
// so that os.fsencode gives the same bytes back whatever they are.
py::str fsText(const std::string& text) {
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A place in the options: "FILE:LINE", or None for the command line.
py::object origin(const std::string& where) {
  if (where.empty()) return py::none();
  return displayText(where);
}

// The session read by chamber-sim's parser as plain Python data: every
// option line kept (name, value, where), and what a fit reads from them.
py::dict sessionData(const SimOptions& options) {
  py::dict d;
  py::list lines;
  for (const SimOptionLine& line : options.lines)
    lines.append(py::make_tuple(fsText(line.name), fsText(line.value), fsText(line.where)));
  d["lines"] = lines;
  d["ctr"] = fsText(options.ctrPath);
  d["ctr_origin"] = origin(options.ctrWhere);
  // --steps: None when no line gives it (chamber-sim then runs 600).
  py::object stepsOrigin = py::none();
  bool stepsGiven = false;
  for (const SimOptionLine& line : options.lines)
    if (line.name == "--steps") {
      stepsGiven = true;
      stepsOrigin = origin(line.where);
    }
  d["steps"] = options.steps;
  d["steps_given"] = stepsGiven;
  d["steps_origin"] = stepsOrigin;
  d["start"] = vectorTuple(options.start);
  d["velocity"] = vectorTuple(options.velocity);
  py::list pushes;
  for (const SimPush& push : options.pushes)
    pushes.append(py::make_tuple(push.body, vectorTuple(push.force), push.from, push.to,
                                 origin(push.where)));
  d["pushes"] = pushes;
  py::list bodies;
  for (const SimBody& body : options.extraBodies)
    bodies.append(py::make_tuple(body.box ? "box" : "ball", vectorTuple(body.position),
                                 vectorTuple(body.velocity), body.step, origin(body.where)));
  d["bodies"] = bodies;
  py::list settings;
  for (const SimSetting& setting : options.settings)
    settings.append(py::make_tuple(Veruruve::Tuning::settingInfo(setting.change.setting).name,
                                   setting.change.value, setting.step, origin(setting.where)));
  d["settings"] = settings;
  d["every"] = options.every;
  d["orientation"] = options.orientation;
  d["last_event"] = chamber_python::LastSessionEvent(options);
  return d;
}

// chamber-sim's arguments (with --args files) or an options file's text,
// read by chamber-sim's parser; check: also what only the whole session
// tells (as chamber-sim checks it before running).
py::dict readSession(py::object arguments, py::object text, py::object name, bool check,
                     py::object lines) {
  SimOptions options;
  if (!lines.is_none()) {
    options = chamber_python::SessionFromLines(optionLines(lines), true);
  } else if (!text.is_none()) {
    options = chamber_python::ReadSessionText(toPath(text), toPath(name));
  } else {
    std::vector<std::string> argv;
    for (py::handle argument : arguments.cast<py::iterable>()) argv.push_back(toPath(argument));
    options = chamber_python::ReadSessionArguments(argv);
  }
  std::string error;
  if (check && !SimOptions_Check(options, &error)) throw WorldError(WorldError::kValue, error);
  return sessionData(options);
}

// simulate()'s keywords as chamber-sim's arguments, --args first.
py::list simulateArguments(py::object ctr, py::object steps, py::object start, py::object velocity,
                           py::iterable pushes, py::iterable bodies, py::iterable settings,
                           py::object every, py::object args, py::iterable boxes,
                           py::iterable forces) {
  py::list out;
  if (!args.is_none()) {
    out.append(py::str("--args"));
    out.append(py::bytes(toPath(args)));
  }
  for (const std::string& a :
       simArgumentParts(ctr, steps, start, velocity, pushes, forces, bodies, boxes, settings, every)
           .joined())
    out.append(py::bytes(a));
  return out;
}

// A vector's numbers as an array of that shape, without a copy: the array
// owns the vector (a recording's points are most of a fit's memory).
py::array_t<double> ownedArray(std::vector<double>&& values, std::vector<py::ssize_t> shape) {
  auto* held = new std::vector<double>(std::move(values));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(shape, held->data(), owner);
}

// A recording's points as (track, steps, positions, points in the file,
// step of the last of them, orientations or None).
py::tuple recordingData(chamber_python::RecordedPoints points) {
  const auto n = static_cast<py::ssize_t>(points.steps.size());
  py::object orientations = py::none();
  if (!points.orientations.empty() || (n == 0 && points.hasOrientation))
    orientations = ownedArray(std::move(points.orientations), {n, 4});
  return py::make_tuple(points.track, ownedArray(std::move(points.steps), {n}),
                        ownedArray(std::move(points.positions), {n, 3}), points.points,
                        points.lastStep, orientations);
}

std::uint32_t recordedBody(py::handle body) {
  const std::int64_t index = toInteger(body, "body", 0);
  if (index > static_cast<std::int64_t>(chamber_python::kMaxBodies))
    throw py::value_error("body must be at most " + std::to_string(chamber_python::kMaxBodies));
  return static_cast<std::uint32_t>(index);
}

py::tuple readRecording(py::object path, py::handle body, py::handle lastStep) {
  const std::string file = toPath(path);
  const std::uint32_t index = recordedBody(body);
  const auto last = static_cast<std::uint64_t>(toInteger(lastStep, "last_step", 0));
  chamber_python::RecordedPoints points;
  {
    py::gil_scoped_release release;
    points = chamber_python::ReadRecordingFile(file, index, last);
  }
  return recordingData(std::move(points));
}

py::tuple readRecordingText(py::bytes text, py::object name, py::handle body, py::handle lastStep) {
  chamber_python::RecordingReader reader(toPath(name), recordedBody(body),
                                         static_cast<std::uint64_t>(toInteger(lastStep, "last_step", 0)));
  const std::string bytes = text;
  reader.Feed(bytes.data(), bytes.size());
  return recordingData(reader.Finish());
}

// The numbers of an array (any sequence numpy takes) as T, with its
// shape; read byte by byte, since an array that came through a pickle (a
// Dask worker's) may sit at an address no 8-byte number can be read from.
template <typename T>
std::vector<T> arrayValues(py::handle value, const char* what, std::vector<py::ssize_t>* shape) {
  const auto a = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
  if (!a) throw py::value_error(std::string(what) + " must be an array of numbers");
  shape->assign(a.shape(), a.shape() + a.ndim());
  std::vector<T> out(static_cast<std::size_t>(a.size()));
  if (!out.empty()) std::memcpy(out.data(), a.data(), out.size() * sizeof(T));
  return out;
}

// A fit's points (lower, upper, share, recorded), checked against needed.
chamber_python::RolloutPoints rolloutPoints(py::handle points, std::size_t needed,
                                           std::size_t columns) {
  if (!py::isinstance<py::sequence>(points) || py::len(points) != 4)
    throw py::value_error("points are (lower, upper, share, recorded)");
  const py::sequence p = py::reinterpret_borrow<py::sequence>(points);
  std::vector<py::ssize_t> lowerShape, upperShape, shareShape, recordedShape;
  const std::vector<std::int64_t> lower = arrayValues<std::int64_t>(p[0], "lower", &lowerShape);
  const std::vector<std::int64_t> upper = arrayValues<std::int64_t>(p[1], "upper", &upperShape);
  chamber_python::RolloutPoints out;
  out.share = arrayValues<double>(p[2], "share", &shareShape);
  out.recorded = arrayValues<double>(p[3], "recorded", &recordedShape);
  const auto count = static_cast<py::ssize_t>(out.share.size());
  if (shareShape.size() != 1 || lowerShape != shareShape || upperShape != shareShape ||
      recordedShape != std::vector<py::ssize_t>{count, static_cast<py::ssize_t>(columns)})
    throw py::value_error("points: lower, upper and share of N points, recorded (N, " +
                          std::to_string(columns) + ")");
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (lower[k] < 0 || upper[k] < 0 || static_cast<std::uint64_t>(lower[k]) >= needed ||
        static_cast<std::uint64_t>(upper[k]) >= needed)
      throw py::value_error("points: a step index is outside needed");
    out.lower.push_back(static_cast<std::size_t>(lower[k]));
    out.upper.push_back(static_cast<std::size_t>(upper[k]));
  }
  return out;
}

// Signals are handled on the main thread alone: a batch run from any other
// thread never needs the interpreter lock to look for them.
bool onMainThread() {
  const py::module_ threading = py::module_::import("threading");
  return threading.attr("get_ident")().equal(threading.attr("main_thread")().attr("ident"));
}

// A fit's rollouts: simulate()'s session (every keyword as simulate() takes
// it, but every) run once per change, each change a dict of "settings"
// added after the session's and "start" and "velocity" in place of its
// own (or the changes as a table of values, a column per name); body's
// positions at the needed steps, as a (changes, needed, 3) float64 array,
// or with a recording's points the positions at them and their residuals.
// The runs go on threads threads with the interpreter lock released; the
// main thread looks for signals between its rollouts.
py::object rollouts(py::object ctr, py::object args, py::object steps, py::object start,
                    py::object velocity, py::iterable pushes, py::iterable bodies,
                    py::iterable settings, py::handle body, py::handle needed,
                    py::iterable changes, py::object threads, py::object names,
                    py::object values, py::object points, py::object lines,
                    bool orientation) {
  chamber_python::RolloutBatch batch;
  batch.orientation = orientation;
  if (!args.is_none()) batch.base = chamber_python::ParseSimFile(toPath(args));
  if (!lines.is_none()) {
    // A session kept line by line, run only as far as these rollouts go.
    batch.base = chamber_python::SessionFromLines(optionLines(lines), false);
    if (!steps.is_none())
      chamber_python::CutSession(&batch.base,
                                 static_cast<std::uint64_t>(toInteger(steps, "steps", 0)));
  }
  const SimArgumentParts parts =
      simArgumentParts(ctr, steps, start, velocity, pushes, py::list(), bodies, py::list(),
                       settings, py::none());
  const std::int64_t bodyIndex = toInteger(body, "body", 0);
  if (bodyIndex > static_cast<std::int64_t>(chamber_python::kMaxBodies))
    throw py::value_error("body must be at most " + std::to_string(chamber_python::kMaxBodies));
  batch.body = static_cast<std::uint32_t>(bodyIndex);
  const auto steps64 = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(
      needed);
  if (!steps64 || steps64.ndim() != 1)
    throw py::value_error("needed must be a sequence of whole numbers");
  // Read byte by byte: an array that came through a pickle (a Dask
  // worker's) may sit at an address no 8-byte number can be read from.
  const auto* stepBytes = reinterpret_cast<const char*>(steps64.data());
  for (py::ssize_t k = 0; k < steps64.shape(0); ++k) {
    std::int64_t step = 0;
    std::memcpy(&step, stepBytes + k * static_cast<py::ssize_t>(sizeof step), sizeof step);
    if (step < 0) throw py::value_error("a needed step must be 0 or more");
    batch.needed.push_back(static_cast<std::uint64_t>(step));
  }
  if (!names.is_none() || !values.is_none()) {
    // The changes as a table: one row per rollout, one column per name (a
    // setting, or a coordinate start.x ... velocity.z).
    if (names.is_none() || values.is_none() || py::len(changes) != 0)
      throw py::value_error("names and values go together, in place of changes");
    std::vector<std::string> columns;
    for (py::handle name : names.cast<py::iterable>())
      columns.push_back(py::cast<std::string>(name));
    std::vector<py::ssize_t> shape;
    const std::vector<double> table = arrayValues<double>(values, "values", &shape);
    if (shape.size() != 2 || shape[1] != static_cast<py::ssize_t>(columns.size()))
      throw py::value_error("values must be a table of one column per name");
    static const char* const kCoordinates[] = {"start.x",    "start.y",    "start.z",
                                               "velocity.x", "velocity.y", "velocity.z"};
    std::vector<int> coordinate(columns.size(), -1);
    int coordinates = 0;
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (int k = 0; k < 6; ++k)
        if (columns[c] == kCoordinates[k]) {
          coordinate[c] = k;
          ++coordinates;
        }
    // The start and the velocity replace the session's whole.
    if (coordinates != 0 && coordinates != 6)
      throw py::value_error("names give all six of start.x ... velocity.z or none");
    for (py::ssize_t r = 0; r < shape[0]; ++r) {
      SimArgumentParts mine = parts;
      const double* row = table.data() + r * shape[1];
      bool moved = false;
      float launch[6] = {};
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (coordinate[c] >= 0) {
          launch[coordinate[c]] = static_cast<float>(row[c]);
          moved = true;
        } else {
          mine.settings.insert(mine.settings.end(),
                               {"--set", columns[c] + "=" + settingValueText(columns[c],
                                                                             py::float_(row[c]))});
        }
      }
      if (moved) {
        mine.start = {"--start", vectorText(vec3f(launch[0], launch[1], launch[2]))};
        mine.velocity = {"--velocity", vectorText(vec3f(launch[3], launch[4], launch[5]))};
      }
      batch.arguments.push_back(mine.joined());
    }
  }
  for (py::handle change : changes) {
    if (!py::isinstance<py::dict>(change))
      throw py::type_error("a change is a dict of settings, start and velocity");
    const py::dict c = py::reinterpret_borrow<py::dict>(change);
    SimArgumentParts mine = parts;
    if (c.contains("settings")) {
      const std::vector<std::string> more = settingArguments(c["settings"]);
      mine.settings.insert(mine.settings.end(), more.begin(), more.end());
    }
    if (c.contains("start")) mine.start = startArguments(c["start"]);
    if (c.contains("velocity")) mine.velocity = velocityArguments(c["velocity"]);
    batch.arguments.push_back(mine.joined());
  }
  std::size_t threadCount = std::max(1u, std::thread::hardware_concurrency());
  if (!threads.is_none()) threadCount = static_cast<std::size_t>(toInteger(threads, "threads", 1));
  const bool havePoints = !points.is_none();
  const chamber_python::RolloutPoints fitPoints =
      havePoints ? rolloutPoints(points, batch.needed.size(), batch.columns())
                 : chamber_python::RolloutPoints();
  const auto columns = static_cast<py::ssize_t>(batch.columns());
  py::array_t<double> out(std::vector<py::ssize_t>{static_cast<py::ssize_t>(batch.arguments.size()),
                                                   static_cast<py::ssize_t>(batch.needed.size()),
                                                   columns});
  double* data = out.mutable_data();
  const bool lookForSignals = onMainThread();
  auto lastLook = std::chrono::steady_clock::now();
  try {
    py::gil_scoped_release release;
    chamber_python::RunRollouts(batch, threadCount, data, [&] {
      if (!lookForSignals) return false;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastLook < kSignalLookInterval) return false;
      lastLook = now;
      // A handler that raises leaves its exception set for this thread.
      py::gil_scoped_acquire acquire;
      return PyErr_CheckSignals() != 0;
    });
  } catch (const chamber_python::Interrupted&) {
    throw py::error_already_set();
  }
  if (!havePoints) return std::move(out);
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(batch.arguments.size()),
                                       static_cast<py::ssize_t>(fitPoints.share.size()), columns};
  py::array_t<double> at(shape), residual(shape);
  chamber_python::RolloutResiduals(fitPoints, batch.arguments.size(), batch.needed.size(),
                                   batch.columns(), data, at.mutable_data(),
                                   residual.mutable_data());
  return py::make_tuple(at, residual);
}

// Steps in batches; between two, with the world's mutex free, a look for
// signals. A handler may use the world (its state, a pickle, a restore):
// the steps go on from whatever state it leaves, and an exception it raises
// ends the run after a whole number of steps.
void stepWorld(World& world, py::handle count) {
  auto left = static_cast<std::uint64_t>(toInteger(count, "step count", 0));
  for (;;) {
    auto lock = lockWorld(world);
    // Again after every look: a handler may have written the arrays.
    world.checkFinite();
    const std::uint64_t now = std::min(left, kStepsBetweenSignals);
    {
      py::gil_scoped_release release;
      world.step(now);
      lock.unlock();
    }
    left -= now;
    if (left == 0) return;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    letWaitersIn(world);
  }
}

void runMany(py::iterable worlds, py::handle stepCount, py::object threads) {
  const auto steps = static_cast<std::uint64_t>(toInteger(stepCount, "step count", 0));
  // The list is held, so its worlds live until every thread is done.
  std::vector<py::object> held;
  std::vector<World*> list;
  for (py::handle item : worlds) {
    held.push_back(py::reinterpret_borrow<py::object>(item));
    list.push_back(&worldOf(item));
  }
  std::size_t threadCount = std::max(1u, std::thread::hardware_concurrency());
  if (!threads.is_none()) {
    threadCount = static_cast<std::size_t>(toInteger(threads, "threads", 1));
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto lock = lockWorld(*list[i]);
    try {
      list[i]->checkFinite();
    } catch (const WorldError& e) {
      throw WorldError(e.kind, "world " + std::to_string(i) + ": " + e.what());
    }
  }
  threadCount = std::min(threadCount, list.size());

  // The pool steps each world in batches, holding its mutex for one batch
  // at a time; this thread holds none and looks for signals meanwhile. An
  // exception from a handler stops the pool at the end of its batches:
  // every world is then a whole number of steps on (its steps say how many).
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex mutex;  // guards failure and running
  std::condition_variable finished;
  std::size_t running = 0;
  const auto work = [&] {
    for (std::size_t i; !stop && (i = next.fetch_add(1)) < list.size();) {
      try {
        for (std::uint64_t left = steps; left > 0 && !stop;) {
          const std::uint64_t now = std::min(left, kStepsBetweenSignals);
          {
            std::lock_guard<std::mutex> lock(list[i]->mutex);
            list[i]->step(now);
          }
          left -= now;
          letWaitersIn(*list[i]);
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };
  std::vector<std::thread> pool;
  const auto joinAll = [&] {
    py::gil_scoped_release release;
    for (std::thread& t : pool) t.join();
  };
  try {
    for (std::size_t t = 0; t < threadCount; ++t) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        pool.emplace_back(work);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        throw;
      }
    }
    for (;;) {
      bool done = false;
      {
        py::gil_scoped_release release;
        std::unique_lock<std::mutex> lock(mutex);
        done = finished.wait_for(lock, kSignalLookInterval, [&] { return running == 0; });
      }
      if (done) break;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  } catch (...) {
    stop = true;
    joinAll();
    throw;
  }
  joinAll();
  if (failure) std::rethrow_exception(failure);
}

using Veruruve::Physics::PhysicsObject;
const float* positionOf(const PhysicsObject& b) { return &b.position.x; }
const float* velocityOf(const PhysicsObject& b) { return &b.velocity.x; }
const float* gravityOf(const PhysicsObject& b) { return &b.gravity.x; }
const float* orientationOf(const PhysicsObject& b) { return &b.orientation.w; }
const float* angularMomentumOf(const PhysicsObject& b) { return &b.angularMomentum.x; }
static_assert(offsetof(quatf, x) == offsetof(quatf, w) + sizeof(float) &&
                  offsetof(quatf, y) == offsetof(quatf, w) + 2 * sizeof(float) &&
                  offsetof(quatf, z) == offsetof(quatf, w) + 3 * sizeof(float),
              "the orientations array reads w, x, y, z one after the other");
static_assert(sizeof(vec3f) == 3 * sizeof(float), "the arrays read x, y, z one after the other");

}  // namespace

PYBIND11_MODULE(chamber, m) {
  m.doc() =
      "The chamber's physics: worlds stepped from Python, their state as "
      "numpy arrays, "
      "and chamber-sim's runs, bit for bit the same as chamber-sim.";

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const WorldError& e) {
      if (e.kind == WorldError::kOs) {
        // OSError(errno, message, filename) becomes FileNotFoundError and
        // its kin by the error number; the filename as os.fsdecode gives
        // it, so that it names the same file again.
        py::object filename = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeFSDefaultAndSize(e.filename.data(),
                                             static_cast<Py_ssize_t>(e.filename.size())));
        if (!filename) throw py::error_already_set();
        PyErr_SetObject(PyExc_OSError,
                        py::make_tuple(e.osError, displayText(e.what()), filename).ptr());
      } else {
        PyErr_SetObject(e.kind == WorldError::kIndex ? PyExc_IndexError : PyExc_ValueError,
                        displayText(e.what()).ptr());
      }
    }
  });

  m.attr("MAX_BODIES") = chamber_python::kMaxBodies;

  // numpy's interface is found once, on first use, behind a function-local
  // static; found then, its import runs Python code, and a signal handler
  // run there that takes an array would start the same static again (an
  // abort). So it is found now, while the module is imported.
  try {
    py::dtype::of<float>();
  } catch (const py::error_already_set&) {
    // No numpy: the arrays say so when they are asked for.
  }

  py::class_<World>(m, "World",
                    R"(A chamber's rooms with the ball, and any balls and boxes added.

World(ctr="0.ctr", start=(0, 0.5, 0), velocity=(0, 0, 0), box_contacts="rigid")
loads a container file and makes the ball as the program does (box_contacts:
"rigid", or "early" for the early box response, as chamber-sim's
--box-contacts); World.from_description(text)
builds the rooms from a chamber description as chamber-build does.)")
      .def(py::init([](py::object ctr, py::object start, py::object velocity,
                       const std::string& boxContacts) {
             const std::string path = toPath(ctr);
             const int model = boxContactsModel(boxContacts);
             auto world = std::make_unique<World>(
                 chamberFrom(chamber_python::ReadContainerFile(path, ""), path), toVector(start, "start"),
                 toVector(velocity, "velocity"));
             world->setBoxContacts(model);
             // A file with no rooms is warned of as chamber-sim warns of it.
             if (!world->loadWarning().empty() &&
                 PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%U", displayText(world->loadWarning()).ptr()) != 0)
               throw py::error_already_set();
             return world.release();
           }),
           py::arg("ctr") = "0.ctr", py::arg("start") = py::make_tuple(0, 0.5, 0),
           py::arg("velocity") = py::make_tuple(0, 0, 0), py::arg("box_contacts") = "rigid")
      .def_static(
          "from_description",
          [](const std::string& text, py::object start, py::object velocity) {
            return new World(chamberFrom(chamber_python::BuildContainerBytes(text), "description"),
                             toVector(start, "start"), toVector(velocity, "velocity"));
          },
          py::arg("text"), py::arg("start") = py::make_tuple(0, 0.5, 0),
          py::arg("velocity") = py::make_tuple(0, 0, 0),
          "A world of the rooms a chamber description describes (checked as "
          "chamber-build "
          "checks it; nothing is written).")
      .def(
          "add_ball",
          [](py::handle self, py::object position, py::object velocity) {
            World& w = worldOf(self);
            const vec3f p = toVector(position, "position");
            const vec3f v = toVector(velocity, "velocity");
            auto lock = lockWorld(w);
            return w.addBall(p, v);
          },
          py::arg("position"), py::arg("velocity") = py::make_tuple(0, 0, 0),
          "Adds a ball made like the ball, with the mass and radius in force; "
          "returns its index.")
      .def(
          "add_box",
          [](py::handle self, py::object position, py::object velocity, py::object orientation) {
            World& w = worldOf(self);
            const vec3f p = toVector(position, "position");
            const vec3f v = velocity.is_none() ? vec3f() : toVector(velocity, "velocity");
            // Read by chamber-sim's own --box grammar: the same normalising
            // and the same refusals (zero or non-finite quaternions).
            quatf q(1, 0, 0, 0);
            if (!orientation.is_none()) {
              const SimOptions o = chamber_python::ParseSimArguments(
                  {"--box", vectorText(p) + "," + vectorText(v) + "," + quaternionText(orientation)},
                  SimOptions());
              q = o.extraBodies.at(0).orientation;
            }
            auto lock = lockWorld(w);
            return w.addBox(p, v, q);
          },
          py::arg("position"), py::arg("velocity") = py::none(), py::arg("orientation") = py::none(),
          "Adds a box as chamber-sim's --box makes it: a cube of half-size the "
          "radius in force, with the mass in force, turned by orientation (a "
          "quaternion (w, x, y, z), made of unit length; not turned by "
          "default). Returns its index.")
      .def(
          "set",
          [](py::handle self, const std::string& name, py::handle value) {
            World& w = worldOf(self);
            const Veruruve::Tuning::Change change =
                chamber_python::ParseSetting(name + "=" + settingValueText(name, value));
            auto lock = lockWorld(w);
            w.set(change);
          },
          py::arg("name"), py::arg("value"),
          "Puts a setting in force from the next step, as chamber-sim's --set "
          "NAME=VALUE does: the same names and ranges; a number is taken as "
          "the nearest float (passes: an int); a new mass or radius goes to "
          "every ball.")
      .def_property_readonly(
          "settings",
          [](py::handle self) {
            World& w = worldOf(self);
            Veruruve::Tuning::Settings settings;
            {
              auto lock = lockWorld(w);
              settings = w.settings();
            }
            py::dict d;
            for (int s = 0; s < Veruruve::Tuning::kSettingCount; ++s) {
              const Veruruve::Tuning::SettingInfo& info = Veruruve::Tuning::settingInfo(s);
              const float v = Veruruve::Tuning::settingValue(settings, s);
              if (info.integer)
                d[info.name] = py::int_(static_cast<int>(v));
              else
                d[info.name] = py::float_(static_cast<double>(v));
            }
            return d;
          },
          "The settings in force, restitution and its three shares among them "
          "(a new dict; change them with set()).")
      .def(
          "push",
          [](py::handle self, py::object force, py::handle body) {
            World& w = worldOf(self);
            const vec3f f = toVector(force, "force");
            const auto index = static_cast<std::uint64_t>(toInteger(body, "body", 0));
            auto lock = lockWorld(w);
            w.push(f, index);
          },
          py::arg("force"), py::arg("body") = 0,
          "Adds to a body's force for the next step (body 0, the ball: as a push does; "
          "others as --force does).")
      .def(
          "step", [](py::handle self, py::handle n) { stepWorld(worldOf(self), n); },
          py::arg("n") = 1,
          "Takes n steps with the interpreter lock released; signal handlers run "
          "between batches of steps and may use the world.")
      .def_property_readonly(
          "positions",
          [](py::object self) { return bodyArray(self, worldOf(self), positionOf, 3, true); },
          "(bodies, 3) float32 view of the positions; writable.")
      .def_property_readonly(
          "velocities",
          [](py::object self) { return bodyArray(self, worldOf(self), velocityOf, 3, true); },
          "(bodies, 3) float32 view of the velocities (units per step); "
          "writable.")
      .def_property_readonly(
          "gravity",
          [](py::object self) { return bodyArray(self, worldOf(self), gravityOf, 3, false); },
          "(bodies, 3) float32 view of each body's blended gravity direction; "
          "read-only.")
      .def_property_readonly(
          "orientations",
          [](py::object self) { return bodyArray(self, worldOf(self), orientationOf, 4, true); },
          "(bodies, 4) float32 view of the orientations as quaternions w, x, y, z "
          "(a ball's stays 1, 0, 0, 0); writable.")
      .def_property_readonly(
          "angular_momenta",
          [](py::object self) {
            return bodyArray(self, worldOf(self), angularMomentumOf, 3, true);
          },
          "(bodies, 3) float32 view of the angular momenta (a box's turns it; a "
          "ball's stays 0); writable.")
      .def(
          "rooms",
          [](py::handle self, py::handle index) {
            World& w = worldOf(self);
            requireInteger(index, "a body index");
            int overflow = 0;
            std::int64_t i = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
            if (overflow != 0) throw py::index_error("body index out of range");
            std::vector<std::uint32_t> rooms;
            {
              auto lock = lockWorld(w);
              // Bodies are numbered from 0 as chamber-sim numbers them; a
              // negative number names none (push(body=-1) is refused too).
              if (i < 0) throw py::index_error("body index out of range");
              rooms = w.rooms(static_cast<std::size_t>(i));
            }
            py::tuple t(rooms.size());
            for (std::size_t k = 0; k < rooms.size(); ++k) t[k] = py::int_(rooms[k]);
            return t;
          },
          py::arg("i"), "The rooms body i reached into in the last step.")
      .def_property_readonly(
          "contacts",
          [](py::handle self) {
            World& w = worldOf(self);
            std::vector<ContactRow> rows;
            {
              auto lock = lockWorld(w);
              rows = chamber_python::ContactRows(w, w.physics().stepContacts);
            }
            return contactArray(rows);
          },
          "Every contact of the last step: point, correction, body, other, "
          "other_is_room.")
      .def_property_readonly(
          "broken",
          [](py::handle self) {
            World& w = worldOf(self);
            std::vector<Veruruve::Physics::BreakageNote> notes;
            {
              auto lock = lockWorld(w);
              notes = w.broken();
            }
            py::list list;
            for (const Veruruve::Physics::BreakageNote& note : notes)
              list.append(py::make_tuple(note.body, note.step,
                                         Veruruve::Physics::breakageCause(note.cause)));
            return list;
          },
          "The bodies that left the chamber or broke, each once per cause, as a "
          "new list of (body, step, cause): cause is \"left the chamber\" (it "
          "reached into a room and then into none), \"not finite\" (a number "
          "the step writes: position, velocity, orientation, spin, force, "
          "gravity) or \"orientation lost\" (fallen to the zero quaternion).")
      .def_property_readonly("bodies",
                             [](py::handle self) {
                               World& w = worldOf(self);
                               return w.bodyCount();
                             })
      .def("__len__",
           [](py::handle self) {
             World& w = worldOf(self);
             return w.bodyCount();
           })
      .def_property_readonly("room_count",
                             [](py::handle self) {
                               World& w = worldOf(self);
                               return w.roomCount();
                             })
      .def_property_readonly(
          "steps",
          [](py::handle self) {
            World& w = worldOf(self);
            return w.steps();
          },
          "Steps taken since the world was made (kept by state()).")
      .def(
          "state",
          [](py::handle self) {
            World& w = worldOf(self);
            std::string state;
            {
              auto lock = lockWorld(w);
              state = w.state();
            }
            return py::bytes(state);
          },
          "The whole state as bytes; restore() puts it back bit for bit.")
      .def(
          "restore",
          [](py::handle self, const py::bytes& bytes) {
            World& w = worldOf(self);
            std::string s = bytes;
            auto lock = lockWorld(w);
            w.restore(s);
          },
          py::arg("state"))
      .def("__copy__",
           [](py::handle self) {
             World& w = worldOf(self);
             auto lock = lockWorld(w);
             return new World(w);
           })
      .def(
          "__deepcopy__",
          [](py::handle self, py::object) {
            World& w = worldOf(self);
            auto lock = lockWorld(w);
            return new World(w);
          },
          py::arg("memo"))
      // By __reduce__, which every pickle protocol uses: the container file
      // and the state.
      .def("__reduce__",
           [](py::object self) {
             World& w = worldOf(self);
             std::string state;
             {
               auto lock = lockWorld(w);
               state = w.state();
             }
             // The name as bytes: a file name need not be UTF-8.
             return py::make_tuple(py::module_::import("chamber").attr("_world_from_pickle"),
                                   py::make_tuple(py::bytes(w.chamber()->bytes),
                                                  py::bytes(w.chamber()->name), py::bytes(state)));
           })
      .def_static("_from_pickle",
                  [](const py::bytes& bytes, py::handle name, const py::bytes& state) {
                    // Pickles of earlier versions hold the name as str.
                    auto world = std::make_unique<World>(chamberFrom(bytes, toPath(name)),
                                                         vec3f(0, 0.5f, 0), vec3f());
                    world->restore(state);
                    return world.release();
                  })
      .def("__repr__", [](py::handle self) {
        World& w = worldOf(self);
        return displayText("<chamber.World '" + w.chamber()->name + "': " +
                           counted(w.bodyCount(), "body", "bodies") + ", " +
                           counted(w.roomCount(), "room", "rooms") + ", step " +
                           std::to_string(w.steps()) + ">");
      });

  // Pickles name their maker by module and name; a function written in C++
  // cannot be found that way, so the maker is a Python function.
  py::exec(R"(
def _world_from_pickle(container, name, state):
    return World._from_pickle(container, name, state)
)",
           m.attr("__dict__"));

  m.def("simulate", &simulate, py::arg("ctr") = py::none(), py::arg("steps") = py::none(),
        py::arg("start") = py::none(), py::arg("velocity") = py::none(),
        py::arg("pushes") = py::tuple(), py::arg("bodies") = py::tuple(),
        py::arg("settings") = py::tuple(), py::arg("every") = py::none(), py::arg("args") = py::none(),
        py::arg("boxes") = py::tuple(),
        py::arg("forces") = py::tuple(), py::arg("box_contacts") = py::none(),
        R"(Runs chamber-sim's options; returns (rows, rooms).

rows: a structured array with the CSV's columns (step, body, x, y, z, vx, vy,
vz, gx, gy, gz); rooms: per row a tuple of the rooms the body reached into.
ctr defaults to "0.ctr" and steps to 600; a push is ((x, y, z), first, last)
or ((x, y, z), None, None) for every step; a body is ((x, y, z), (vx, vy, vz),
step), a ball as --body makes it; boxes are the same for --box (a step's bodies
join before its boxes, each list in its order); a setting is ("name", value) or ("name", value, step), as --set
name=value@step; a force is (body, (x, y, z), first, last) or (body, (x, y, z),
None, None), as --force, added after the pushes. args: an options file (such as a replay) read first, as --args.
box_contacts: "rigid" or "early", as --box-contacts.)");

  m.def("_rollouts", &rollouts, py::arg("ctr"), py::arg("args"), py::arg("steps"),
        py::arg("start"), py::arg("velocity"), py::arg("pushes"), py::arg("bodies"),
        py::arg("settings"), py::arg("body"), py::arg("needed"), py::arg("changes"),
        py::arg("threads") = py::none(), py::arg("names") = py::none(),
        py::arg("values") = py::none(), py::arg("points") = py::none(),
        py::arg("lines") = py::none(), py::arg("orientation") = false,
        "A fit's rollouts: simulate()'s session run once per change (a dict of "
        "settings added, start and velocity replaced; or one row of values, "
        "a column per name of a setting or start.x ... velocity.z) on threads "
        "threads; body's positions at the needed steps as a (changes, needed, 3) "
        "float64 array. With points (lower, upper, share, recorded): the "
        "positions at the points and their residuals, two (changes, points, 3) "
        "arrays. lines: the session as _read_session keeps it, in place of args, "
        "run only as far as steps. orientation: seven columns, x, y, z, qw, qx, qy, "
        "qz, in place of three.");

  m.def("_read_session", &readSession, py::arg("arguments") = py::tuple(),
        py::arg("text") = py::none(), py::arg("name") = "options", py::arg("check") = true,
        py::arg("lines") = py::none(),
        "chamber-sim's arguments (--args files read), an options file's text, or "
        "the lines of one read before, read "
        "by chamber-sim's parser, as a dict: lines (name, value, where) of every "
        "option in order, and ctr, steps, start, velocity, pushes, bodies, settings, "
        "every, orientation, last_event.");
  m.def("_simulate_arguments", &simulateArguments, py::arg("ctr") = py::none(),
        py::arg("steps") = py::none(), py::arg("start") = py::none(),
        py::arg("velocity") = py::none(), py::arg("pushes") = py::tuple(),
        py::arg("bodies") = py::tuple(), py::arg("settings") = py::tuple(),
        py::arg("every") = py::none(), py::arg("args") = py::none(),
        py::arg("boxes") = py::tuple(), py::arg("forces") = py::tuple(),
        "simulate()'s keywords as chamber-sim's arguments (bytes), --args first.");
  m.def(
      "_read_container",
      [](py::object path) {
        const std::string file = toPath(path);
        std::string bytes;
        {
          py::gil_scoped_release release;
          bytes = chamber_python::ReadContainerFile(file, "");
        }
        return py::bytes(bytes);
      },
      py::arg("path"), "A container file's bytes, read as chamber-sim reads it.");
  m.def(
      "_quoted", [](py::object text) { return displayText(EchoQuoted(toPath(text))); },
      py::arg("text"), "Text quoted for a message as chamber-sim quotes it: 'text', "
      "control characters escaped, cut when long.");
  m.def("_sim_option_values", &SimOptions_ValueCount, py::arg("name"),
        "How many values chamber-sim's option takes (1 or 0), -1 for no option of its.");
  m.def("_read_recording", &readRecording, py::arg("path"), py::arg("body"),
        py::arg("last_step"),
        "A fit's recording (chamber-sim's CSV or a t,x,y,z track) read strictly, "
        "keeping body's points up to last_step: (track, steps, positions, points "
        "in the file, step of the last).");
  m.def("_read_recording_text", &readRecordingText, py::arg("text"), py::arg("name"),
        py::arg("body"), py::arg("last_step"), "The same from the text of one.");

  m.def("run_many", &runMany, py::arg("worlds"), py::arg("steps"), py::arg("threads") = py::none(),
        "Steps every world by steps on a pool of threads (every core by "
        "default), each world "
        "on one thread at a time.");
}
