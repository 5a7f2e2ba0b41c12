// What chamber-sim, the Python module and the window share of a session: the
// history of the last physics states, to step back and forth through; the
// record of a session (pushes, bodies that joined, the trajectory) and the
// text of the two files it is saved as; and the schedule that feeds a saved
// session back into a world.
//
// Everything here works without a window. States are copied whole, field by
// field, so that restoring one gives back the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/physics.h"
#include "tools/chamber-sim/options.h"

// ---- History ---------------------------------------------------------------

// States kept: a minute of steps at the scene's cadence.
constexpr std::size_t kHistoryCapacity = 3600;

// A contact of the last step, with its parties as indices, so that it can be
// put back into a world whose bodies were re-made.
struct SavedContact {
  vec3f point;
  vec3f correction;
  std::uint32_t body = 0;   // index into the world's objects
  std::uint32_t other = 0;  // index into containers (otherIsRoom) or objects
  bool otherIsRoom = false;
  int pass = 0;  // the contact pass that found it, from 0
  vec3f impulse = vec3f();  // a rigid box contact's normal impulse
};

// The world's state after one step: every body whole (the object list itself,
// in order) and the contacts the step left (its last pass's, and all of its
// passes'). Rooms never change and are not kept.
struct WorldState {
  // One entry per body. A box body (shapes[i] == Box) is kept as its motion
  // (the entry's PhysicsObject part) and its half-size (the entry's radius):
  // the rest of a box follows from its size.
  std::vector<Veruruve::Physics::CollisionSphere> bodies;
  std::vector<std::int32_t> shapes;
  // The settings in force for the step after this state.
  Veruruve::Tuning::Settings settings;
  std::vector<SavedContact> contacts;
  std::vector<SavedContact> stepContacts;
};

// A ring of the last kHistoryCapacity states, numbered by step (0: the state
// before the first step).
struct History {
  std::vector<WorldState> slots;  // grows to capacity, then reused in turn
  std::size_t capacity = kHistoryCapacity;
  std::uint64_t count = 0;    // states held
  std::uint64_t newest = 0;   // step of the newest state held
  std::uint64_t current = 0;  // step of the state the world shows
};

// Forgets every state (the slots keep their memory for reuse).
void History_Clear(History& history);
// Records the world as the state after the next step (step 0 when empty),
// which becomes newest and current; the oldest state goes when the ring is
// full. Every body must be a CollisionSphere or a box made by
// Sandbox_MakeBox; false (nothing recorded) if one is not.
bool History_Record(History& history, const Veruruve::Physics::PhysicsWorld& world);
// Step of the oldest state held.
std::uint64_t History_Oldest(const History& history);
// Moves the view by delta steps (negative: back), stopping at the oldest and
// newest states, and restores that state into the world: bodies are assigned
// in place, deleted (with delete) when the state has fewer, made with new when
// it has more. Returns the steps actually moved.
std::int64_t History_Move(History& history, Veruruve::Physics::PhysicsWorld& world,
                          std::int64_t delta);
// The world's settings were changed at the state in view (and with them,
// maybe, its balls' mass and radius): the state is kept as the world is now,
// so that going back to it later shows them.
void History_NoteSettings(History& history, const Veruruve::Physics::PhysicsWorld& world);
// Drops the states after the current one, as taking a step from a rewound
// view must.
void History_DiscardFuture(History& history);
// Heap and slot memory the history holds now, in bytes.
std::size_t History_Bytes(const History& history);

// ---- The record of a session ----------------------------------------------

// One body after one step, as the CSV shows it.
struct BodyRow {
  vec3f position, velocity, gravity;
  std::uint64_t containersEnd = 0;  // end of its indices in SessionLog::containers
};

// Rows a session keeps at most: about 200 MB of rows, 18 hours of the ball
// alone or 17 minutes with 64 shot balls. A session that reaches it stops
// being recorded there (replays then end at that step) rather than letting a
// long run exhaust the machine's memory.
constexpr std::size_t kMaxSessionRows = std::size_t(1) << 22;

// What the window showed of one state of the world: the eye's angles
// (pitch, yaw, roll in degrees), the camera frame that turns with gravity
// (its three columns: right, up, back), the view from outside with its
// distance in units, and the three key-adjustable debug values (the second
// and third move the eye). Compared bit for bit.
struct ViewSample {
  vec3f angles;
  float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool outside = false;
  float outsideDistance = 0;  // meaningful while outside
  float debug[3] = {};
};
bool ViewSample_Same(const ViewSample& a, const ViewSample& b);

// Consecutive steps that showed the same view (steps from..to, inclusive; 0
// is the state before the first step).
struct ViewRun {
  ViewSample view;
  std::uint64_t from = 0, to = 0;
};

// Everything a replay file needs, since the session began: unlike the history
// it is not limited to a minute, and it is compact (no whole states).
struct SessionLog {
  std::size_t maxRows = kMaxSessionRows;
  // Set when a step would have gone beyond maxRows: from then on nothing is
  // recorded, until a rewind to a recorded step truncates the log.
  bool full = false;
  vec3f start, velocity;  // the ball before the first step
  // The forces added to bodies (the arrow keys' pushes to the ball, body 0,
  // and a grab's pull), in the order they were added, each with its body;
  // per step the end of that step's pushes.
  std::vector<vec3f> pushes;
  std::vector<std::uint32_t> pushBodies;
  std::vector<std::uint64_t> pushesEnd;
  // Per step one row per body; per step the end of that step's rows.
  std::vector<BodyRow> rows;
  std::vector<std::uint64_t> rowsEnd;
  std::vector<std::uint32_t> containers;
  // Bodies that joined the world, with the step they joined before.
  std::vector<SimBody> joined;
  // Pushes added since the last step, with their bodies: they belong to the
  // next one.
  std::vector<vec3f> pending;
  std::vector<std::uint32_t> pendingBodies;
  // A played-back replay's pushes (set by its player, which keeps them for
  // longer than the log), and the first steps that took exactly what its
  // schedule fed them. Those steps keep no pushes of their own: a replay of
  // 10^5 forces over 5,000 steps is recorded in memory of its own size, not
  // of 5 * 10^8 pushes.
  const std::vector<SimPush>* replayedPushes = nullptr;
  std::uint64_t replayedSteps = 0;
  // The pending pushes are all the schedule fed, and the coming step joins
  // the replayed ones.
  bool pendingReplayed = false;
  // The settings at the start, each later change with the step it applied
  // from, and the settings in force after those changes.
  Veruruve::Tuning::Settings startSettings;
  std::vector<SimSetting> settingChanges;
  Veruruve::Tuning::Settings settings;
  // SHA-256 of the container file the session runs on, as 64 hex digits;
  // empty when unknown (no --ctr-sha256 line is written then).
  std::string ctrSha256;
  // What the window showed at each step, as runs in step order: the last
  // view a step was shown with. Empty outside the window (chamber-sim, the
  // Python module), and then no view line is written.
  std::vector<ViewRun> views;
};

// Starts a session on the world as it is (its ball, entry 0); keeps maxRows.
void SessionLog_Begin(SessionLog& log, const Veruruve::Physics::PhysicsWorld& world);
// A push added to a body's force for the coming step (body 0: the ball).
void SessionLog_NotePush(SessionLog& log, const vec3f& force, std::uint32_t body = 0);
// The pushes (with their bodies) a replay's schedule of log.replayedPushes
// fed the world for the coming step. As long as every step from the first
// took only such pushes, they are kept as that step range; otherwise one by
// one, as SessionLog_NotePush keeps them.
void SessionLog_NoteReplayedPushes(SessionLog& log, const std::vector<vec3f>& pushes,
                                   const std::vector<std::uint32_t>& bodies);
// Forgets the pushes noted for the coming step.
void SessionLog_ClearPending(SessionLog& log);
// Just before a step: settings that differ from those in force were changed
// now, and bodies beyond those of the last step joined now.
void SessionLog_BeforeStep(SessionLog& log, const Veruruve::Physics::PhysicsWorld& world);
// Just after a step: its rows and its pushes.
void SessionLog_AfterStep(SessionLog& log, const Veruruve::Physics::PhysicsWorld& world);
// Keeps only the first steps, and records again if the log was full. Pending
// pushes stay: they belong to the step about to be taken.
void SessionLog_Truncate(SessionLog& log, std::uint64_t steps);
std::uint64_t SessionLog_Steps(const SessionLog& log);
// The view the window shows the state after step with (0: the start). A
// step shown again (paused, rewound) keeps the view it was shown with last.
// Steps beyond the log's (a full log) are not kept; a truncation forgets the
// views of the steps it drops.
void SessionLog_NoteView(SessionLog& log, std::uint64_t step, const ViewSample& view);

// The pushes of the first steps of the session as runs: consecutive steps
// with bit-for-bit the same push on the same body in the same place form one
// run. Added in the
// order returned (every first push of a step, then every second, ...), they
// give each step its pushes in the order the session added them.
std::vector<SimPush> Replay_PushRuns(const SessionLog& log, std::uint64_t steps);

// ---- Replay files -----------------------------------------------------------

// chamber-sim's CSV: the header line and one body's row, each with its "\n".
std::string Replay_CsvHeader();
std::string Replay_CsvRow(std::uint64_t step, std::size_t body, const vec3f& position,
                          const vec3f& velocity, const vec3f& gravity,
                          const std::uint32_t* containers, std::size_t containerCount);

// With chamber-sim's --orientation: the same header and row, each ending
// with the body's orientation w, x, y, z after the containers.
std::string Replay_CsvHeaderWithOrientation();
std::string Replay_CsvRowWithOrientation(std::string row, const quatf& orientation);

// The options file that reproduces the first steps of the session with
// chamber-sim on the container file ctrPath; every number in "%.9g". The
// view lines (--view-angles, --view-frame, --view-outside, --view-debug)
// follow the others, each part of the view in runs of equal values.
std::string Replay_OptionsText(const SessionLog& log, std::uint64_t steps,
                               const std::string& ctrPath);
// The CSV of those steps as the session computed them, header included.
std::string Replay_CsvText(const SessionLog& log, std::uint64_t steps);

// The first number from 1 for which neither "replay-NNNN.txt" nor
// "replay-NNNN.csv" exists in directory.
unsigned Replay_FreeNumber(const std::string& directory);
// "replay-NNNN" for a number.
std::string Replay_BaseName(unsigned number);

// A replay file's view at step, one part (SimViewPart) at a time: the values
// of the last line covering the step; false when no line does (for the view
// from outside: it is off there, if the file has any such line).
bool Replay_ViewAt(const SimOptions& options, std::uint64_t step, int part, float* values);

// True unless options name the SHA-256 of the container file they were
// recorded on (--ctr-sha256) and the file at ctrPath has another one; then
// error is one line saying so. A file that cannot be read passes: loading it
// reports that.
bool Replay_CheckContainer(const SimOptions& options, std::string* error);

// ---- Feeding a replay back --------------------------------------------------

// Walks the pushes and bodies of a set of options step by step. Steps must be
// asked for in increasing order, each at most once.
struct ReplaySchedule {
  std::vector<SimPush> pushes;          // as given
  std::vector<std::size_t> pushOrder;   // indices by first step
  std::size_t nextPush = 0;             // into pushOrder
  std::vector<std::size_t> active;      // indices of the pushes in range, ascending
  std::vector<SimBody> bodies;          // by step, then as given
  std::size_t nextBody = 0;
  std::vector<SimSetting> settings;     // by step, then as given
  std::size_t nextSetting = 0;
  // The box model of the options (SimOptions_BoxContacts), put into the
  // world's settings at the first feed.
  int boxContacts = Veruruve::Tuning::kBoxContactsRigid;
  bool boxContactsFed = false;
};

void ReplaySchedule_Start(ReplaySchedule& schedule, const SimOptions& options);
// The pushes to add before step, in the order given; bodies, when given,
// receives the body of each (0: the ball).
void ReplaySchedule_Pushes(ReplaySchedule& schedule, std::uint64_t step, std::vector<vec3f>* out,
                           std::vector<std::uint32_t>* bodies = nullptr);
// The bodies that join just before step, in the order they join.
void ReplaySchedule_Bodies(ReplaySchedule& schedule, std::uint64_t step,
                           std::vector<SimBody>* out);
// Everything the schedule gives the world just before step, as chamber-sim
// and the window's playback both feed it: the settings from that step, in
// the order given (applySettings, one after the other), the bodies that join (balls made
// like the ball, or boxes, with their velocity, appended to world.objects in
// the order they join, with the mass and radius in force; the caller deletes
// them with the world's other bodies), then the
// pushes, added one after the other to the force of their body (the ball,
// entry 0, for --push). pushes (and bodies, when given) receive the pushes
// added, for a caller that records them. A push on a body the world does not
// have is skipped (the options' check refuses such a file).
void ReplaySchedule_Feed(ReplaySchedule& schedule, std::uint64_t step,
                         Veruruve::Physics::PhysicsWorld& world, std::vector<vec3f>* pushes,
                         std::vector<std::uint32_t>* bodies = nullptr);
