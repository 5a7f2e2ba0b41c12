// The physics of one chamber as a Python module sees it: a world that owns
// its rooms and its bodies, with the bodies kept at fixed addresses so that
// arrays can view them in place; its state as bytes; and chamber-sim's run
// collected into rows instead of printed.
//
// Nothing here knows Python: the bindings (module.cpp) translate errors and
// arrays. Every failure is a WorldError with the message the user sees.
#pragma once

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "physics/physics.h"
#include "tools/chamber-sim/options.h"

namespace chamber_python {

// What went wrong, and which Python exception says it.
struct WorldError : std::runtime_error {
  enum Kind { kValue, kOs, kIndex };
  Kind kind;
  int osError = 0;  // errno, for kOs
  std::string filename;
  WorldError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
};

// The OSError for a file at path that cannot be opened or read, with the
// errno code that says why: Python picks the subclass by the code
// (IsADirectoryError for EISDIR). The message ends in the reason, as
// chamber-sim words it ("cannot open container file 'x.ctr': No such file
// or directory"). A named pipe, a device or a socket, for which the system
// has no code, is EINVAL.
WorldError FileError(const std::string& message, int code, const std::string& path);

// Bytes of one body's place in the storage: a ball or a box fits, and every
// field of PhysicsObject lies at the same offset from the start of either.
constexpr std::size_t kBodySlotBytes =
    (std::max(sizeof(Veruruve::Physics::CollisionSphere), sizeof(Veruruve::Physics::CollisionBox)) +
     alignof(std::max_align_t) - 1) /
    alignof(std::max_align_t) * alignof(std::max_align_t);

// The most bodies a world holds: its body storage is reserved once, so that
// bodies never move (kBodySlotBytes each: a few hundred MB of address space,
// of which only the pages in use take memory).
constexpr std::size_t kMaxBodies = std::size_t(1) << 20;

// Bodies at fixed addresses, one after the other: body i, a ball
// (CollisionSphere) or a box (CollisionBox), lives at base + i *
// kBodySlotBytes for as long as the storage lives, even after it is dropped
// (its memory then keeps its last values). Pages are committed as the count
// grows and given back only when the storage goes.
class BodyStorage {
 public:
  BodyStorage();
  ~BodyStorage();
  BodyStorage(const BodyStorage&) = delete;
  BodyStorage& operator=(const BodyStorage&) = delete;

  std::size_t size() const { return count_; }
  Veruruve::Physics::Volume* at(std::size_t i) const {
    return reinterpret_cast<Veruruve::Physics::Volume*>(base_ + i * kBodySlotBytes);
  }
  // The index of a body of this storage; size() for anything else.
  std::size_t indexOf(const void* body) const;
  // Appends a copy of body (a ball or a box); throws WorldError past
  // kMaxBodies.
  Veruruve::Physics::Volume* append(const Veruruve::Physics::Volume& body);
  // Body i becomes a copy of body: assigned in place when it is of the same
  // class, else made anew in its place.
  void replace(std::size_t i, const Veruruve::Physics::Volume& body);
  // Drops the bodies from count on.
  void shrink(std::size_t count);

 private:
  char* base_ = nullptr;
  std::size_t reservedBytes_ = 0;
  std::size_t committedBytes_ = 0;
  std::size_t count_ = 0;
};

// The rooms of a world, from the bytes of a container file.
struct Chamber {
  std::string bytes;  // the container file, for copies and pickles
  std::string name;   // its path, or a stand-in, for messages
};

// Reads a container file whole. Throws WorldError: kOs with errno when it
// cannot be opened or read.
std::string ReadContainerFile(const std::string& path, const std::string& where);
// The container file chamber-build makes from a description, checked as
// chamber-build checks it; throws WorldError (kValue) with its messages.
std::string BuildContainerBytes(const std::string& description);

class World {
 public:
  // Loads the rooms and makes the ball as the program does. A damaged
  // container file (one that ends inside its room count or a record, or has
  // faces of fewer than three vertices) is refused with chamber-sim's words
  // as the message; one with no rooms, or data after its last, is used and
  // loadWarning() holds chamber-sim's warning.
  World(std::shared_ptr<const Chamber> chamber, const vec3f& start, const vec3f& velocity);
  // A world of the same rooms in the state of other.
  World(const World& other);
  ~World();
  World& operator=(const World&) = delete;

  const std::shared_ptr<const Chamber>& chamber() const { return chamber_; }
  std::size_t bodyCount() const { return bodies_.size(); }
  std::size_t roomCount() const { return physics_.containers.size(); }
  std::uint64_t steps() const { return steps_; }
  // chamber-sim's warning about the container file the rooms came from
  // ("container file '/dev/null' holds no rooms: the file is empty"); empty
  // when it holds rooms and nothing more.
  const std::string& loadWarning() const { return loadWarning_; }
  const Veruruve::Physics::Volume& body(std::size_t i) const { return *bodies_.at(i); }
  // The first body, for arrays over all of them (kBodySlotBytes apart).
  Veruruve::Physics::Volume* firstBody() const { return bodies_.at(0); }
  // The index of a body of this world; bodyCount() for anything else.
  std::size_t indexOf(const void* body) const { return bodies_.indexOf(body); }

  // A ball made like the program's ball; its index.
  std::size_t addBall(const vec3f& position, const vec3f& velocity);
  // A box as chamber-sim's --box makes it, with the mass and radius in
  // force; its index.
  std::size_t addBox(const vec3f& position, const vec3f& velocity,
                     const quatf& orientation = quatf(1, 0, 0, 0));
  // kBoxContactsRigid or kBoxContactsEarly, for the boxes of every step
  // from the next on.
  void setBoxContacts(int model) { physics_.settings.boxContacts = model; }
  // Adds to body's force for the next step (body 0, the ball: as a push does);
  // throws WorldError (kValue) for a non-finite force, (kIndex) for a body the
  // world does not have.
  void push(const vec3f& force, std::uint64_t body = 0);
  // Puts one setting in force from the next step as chamber-sim's --set
  // does (applySettings: a new mass or radius goes to every ball).
  void set(const Veruruve::Tuning::Change& change);
  const Veruruve::Tuning::Settings& settings() const { return physics_.settings; }
  // Refuses (WorldError) a body whose position or velocity is not finite.
  void checkFinite() const;
  // n steps; call checkFinite first.
  void step(std::uint64_t n);

  // The bodies that left the chamber or broke in this world's steps (and in
  // the steps of the world it was copied from), each once per cause.
  const std::vector<Veruruve::Physics::BreakageNote>& broken() const { return broken_; }

  // The rooms body i reached into in the last step.
  const std::vector<std::uint32_t>& rooms(std::size_t i) const;
  const Veruruve::Physics::PhysicsWorld& physics() const { return physics_; }

  // The whole state: bytes that restore() puts back bit for bit into a world
  // of the same rooms.
  std::string state() const;
  void restore(const std::string& bytes);

  // Held by whoever steps or changes the world, so that two threads never do
  // at once.
  std::mutex mutex;
  // Callers blocked on the mutex. A long run lets them in between its
  // batches of steps: a mutex is not fair, and the run would take it back
  // at once.
  std::atomic<int> waiting{0};

 private:
  void load();
  void rebuildObjects();

  std::shared_ptr<const Chamber> chamber_;
  std::uint64_t chamberHash_ = 0;
  std::string loadWarning_;
  Veruruve::Physics::PhysicsWorld physics_;
  BodyStorage bodies_;
  std::uint64_t steps_ = 0;
  Veruruve::Physics::BreakageWatch breakage_;
  std::vector<Veruruve::Physics::BreakageNote> broken_;
};

// A contact with its parties as indices.
struct ContactRow {
  vec3f point, correction;
  std::uint32_t body = 0;
  std::uint32_t other = 0;
  bool otherIsRoom = false;
};
// Contacts of the world with their parties as indices; contacts whose
// parties are gone are left out.
std::vector<ContactRow> ContactRows(const World& world,
                                    const std::vector<Veruruve::Physics::Contact>& contacts);

// "NAME=VALUE" read as --set reads it; throws WorldError (kValue) with its
// message.
Veruruve::Tuning::Change ParseSetting(const std::string& assignment);

// ---- chamber-sim's run ----------------------------------------------------

// One printed row: a body after a step.
struct SimRow {
  std::uint64_t step;
  std::uint32_t body;
  float x, y, z, vx, vy, vz, gx, gy, gz;
};
struct SimRun {
  std::vector<SimRow> rows;
  std::vector<std::vector<std::uint32_t>> rooms;  // per row
  std::string warning;                            // chamber-sim's warning about a damaged file
  std::vector<std::string> broken;  // chamber-sim's warnings of bodies that left or broke
};
// Parses chamber-sim's arguments (without the program name) as chamber-sim
// does, on top of options; throws WorldError with its message.
SimOptions ParseSimArguments(const std::vector<std::string>& arguments, SimOptions options);
// Reads an options file (--args) as chamber-sim does; throws WorldError
// (kOs when it cannot be read).
SimOptions ParseSimFile(const std::string& path);
// Thrown by RunSimulation when interrupted() says to stop.
struct Interrupted {};
// Steps between two calls of a run's interrupted().
constexpr std::uint64_t kStepsBetweenLooks = std::uint64_t(1) << 16;
// Runs them as chamber-sim does, collecting the rows it would print; asks
// interrupted() (when given) every kStepsBetweenLooks steps whether to stop.
SimRun RunSimulation(const SimOptions& options, const std::function<bool()>& interrupted = {});
// The container file options name, read whole and checked against their
// --ctr-sha256; throws WorldError.
std::string ReadCheckedContainer(const SimOptions& options);
// Called after each step of a run with the step's number (from 1).
using AfterStep =
    std::function<void(std::uint64_t step, const Veruruve::Physics::PhysicsWorld& world)>;
// chamber-sim's run of options on the rooms of a container file's bytes:
// the ball, the bodies that join and the pushes fed before each step, then
// the step and afterStep. A damaged file's warning goes to warning, and
// chamber-sim's line for each body that left the chamber or broke to broken
// (each when given; a fit's rollouts ask for neither); interrupted() as for
// RunSimulation.
void SimulateSteps(const SimOptions& options, const std::string& bytes, std::string* warning,
                   std::vector<std::string>* broken, const std::function<bool()>& interrupted,
                   const AfterStep& afterStep);

// ---- A fit's rollouts -----------------------------------------------------

// Runs of one session that differ in a few options (settings tried, the
// ball's start), of which only one body's positions at some steps matter.
struct RolloutBatch {
  // The options file's options (or none), read once for the batch.
  SimOptions base;
  // Per rollout: chamber-sim's arguments parsed on top of base, as
  // simulate() parses its keywords. Every rollout names the same --ctr.
  std::vector<std::vector<std::string>> arguments;
  std::uint32_t body = 0;
  // The steps whose positions are wanted, in any order; step 0 is the
  // ball's start.
  std::vector<std::uint64_t> needed;
  // Each needed step also gives the body's orientation (a box's, whose
  // recording has it): x, y, z, qw, qx, qy, qz.
  bool orientation = false;
  std::size_t columns() const { return orientation ? 7 : 3; }
};
// Runs every rollout of batch on threads threads (the calling thread among
// them) and writes body's position (and orientation) at each needed step
// into out, as doubles: rollout r, needed step k, column a at
// out[(r * needed + k) * batch.columns() + a].
// The results do not depend on the number of threads. Throws the WorldError
// of the first rollout (in the batch's order) that fails; a body that is
// not in the world at a needed step is such a failure. interrupted() is
// asked by the calling thread alone, between its rollouts, every
// kStepsBetweenLooks steps of them and while it waits for the others; when
// it says to stop, every thread stops and Interrupted is thrown.
void RunRollouts(const RolloutBatch& batch, std::size_t threads, double* out,
                 const std::function<bool()>& interrupted = {});

// A recording's points, each between two needed steps (or at one): what a
// fit compares its rollouts with.
struct RolloutPoints {
  // Per point: the indices in needed of the steps below and above it, and
  // its share of the way from the one to the other.
  std::vector<std::size_t> lower, upper;
  std::vector<double> share;
  // Per point: the recorded x, y, z (units), and qw, qx, qy, qz after
  // them with orientation.
  std::vector<double> recorded;
};
// The positions of body at each point, linearly between its two steps
// (lower + (upper - lower) * share, in doubles), into at, and at minus the
// recorded position into residual: point p, axis a of rollout r at
// [(r * points + p) * columns + a] of either (columns: 3, or 7 with the
// orientation). positions are RunRollouts' out.
void RolloutResiduals(const RolloutPoints& points, std::size_t rollouts, std::size_t needed,
                      std::size_t columns, const double* positions, double* at,
                      double* residual);

// ---- A session's options, kept line by line -------------------------------

// chamber-sim's arguments (without the program name, --args files read)
// and an options file's text, parsed as chamber-sim parses them with every
// option kept in lines, without SimOptions_Check (the caller decides the
// steps first); throw WorldError with chamber-sim's message.
SimOptions ReadSessionArguments(const std::vector<std::string>& arguments);
SimOptions ReadSessionText(const std::string& text, const std::string& name);
// The options of kept lines, applied again in order (and kept again).
SimOptions SessionFromLines(const std::vector<SimOptionLine>& lines, bool keepLines);
// The last step at which a setting changes, a body joins or a --force
// starts (1 when none does): chamber-sim runs a session at least that far.
std::uint64_t LastSessionEvent(const SimOptions& options);
// The session run to lastStep alone: what would happen after it dropped.
void CutSession(SimOptions* options, std::uint64_t lastStep);

// ---- A fit's recording ----------------------------------------------------

// The program's step time, seconds: a track's time t falls at step t / it.
constexpr double kStepSeconds = 0.016;

// One body's points of a recording, those up to the last step asked for.
struct RecordedPoints {
  bool track = false;             // a t,x,y,z track, not chamber-sim's CSV
  std::vector<double> steps;      // per point kept: its step (any, for a track)
  std::vector<double> positions;  // per point kept: x, y, z (units)
  // Per point kept: qw, qx, qy, qz, when the header has them (chamber-sim's
  // --orientation); else empty.
  bool hasOrientation = false;
  std::vector<double> orientations;
  std::uint64_t points = 0;       // the body's points in the whole recording
  double lastStep = 0;            // the step of the last of them
};

// Reads a recording as its bytes come, keeping only the body's points at
// or before lastStep (a point between two steps needs the one above), so
// that memory grows with the points kept, not with the file. Every fault
// throws WorldError (kValue) naming the file and line: a header without
// step,body,x,y,z or t,x,y,z (or with a column named twice), a row of
// another number of columns, a number that is not decimal text (blanks,
// digit separators, hexadecimal, inf, nan) or not finite, a position beyond
// a float, a time or step beyond the last step a session runs (10^9), a
// step or time that does not increase, and a file with no point of the body.
class RecordingReader {
 public:
  RecordingReader(std::string name, std::uint32_t body, std::uint64_t lastStep);
  void Feed(const char* data, std::size_t size);
  RecordedPoints Finish();

 private:
  struct Cell {
    const char* begin;
    const char* end;
  };
  [[noreturn]] void fail(const std::string& why) const;
  [[noreturn]] void tooLong() const;
  double number(const Cell& cell, const char* column) const;
  std::uint64_t whole(const Cell& cell) const;
  void header(const std::vector<Cell>& cells);
  void row(const std::vector<Cell>& cells);
  void lineDone(const char* begin, const char* end);

  std::string name_;
  std::uint32_t body_;
  std::uint64_t lastStep_;
  std::uint64_t line_ = 0, lastLine_ = 0;
  bool haveHeader_ = false;
  std::size_t columnCount_ = 0;
  int column_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // t, step, body, x, y, z, qw..qz
  std::string pending_;  // a line not ended yet
  std::vector<Cell> cells_;
  RecordedPoints points_;
};

// The recording at path through RecordingReader, read without waiting on
// it (a named pipe or a device is refused); throws WorldError (kOs when it
// cannot be opened or read).
RecordedPoints ReadRecordingFile(const std::string& path, std::uint32_t body,
                                 std::uint64_t lastStep);

}  // namespace chamber_python
