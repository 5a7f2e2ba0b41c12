// Rewind and replay in the window: recording every step of the scene,
// stepping back and forth while paused, saving with F8, and playing a saved
// session back (chamber --replay).
//
// The testbed enters here through a few calls; with none of the rewind keys
// pressed and no --replay, nothing here changes a step, a frame or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/session.h"
#include "tools/chamber-sim/options.h"

// Writes the two files of the first steps of the session into directory
// under the first free number, each through a temporary file renamed into
// place, the ".txt" last: a ".csv" without its ".txt" is never a whole
// session. On success names holds the two file names; on failure error says
// which file could not be written, errno says why, and none of the two is
// left behind.
bool Replay_Save(const SessionLog& log, std::uint64_t steps, const std::string& ctrPath,
                 const std::string& directory, std::vector<std::string>* names,
                 std::string* error);

// Most balls a played-back file may add (--body), as many as B can shoot,
// and most boxes (--box), as many as Shift+B can shoot.
constexpr std::size_t kMaxReplayBodies = 64;
constexpr std::size_t kMaxReplayBoxes = 64;

struct ReplayWindowState {
  History history;
  SessionLog log;
  bool playing = false;  // chamber --replay: the session comes from a file
  // The user took the played-back session over (T, or a step beyond the
  // file's last): from then on it goes on live, until a reset plays the
  // file again.
  bool takenOver = false;
  std::string playbackPath;
  SimOptions playback;   // the file's options
  ReplaySchedule schedule;
  std::uint64_t scheduledStep = 0;  // last step fed from the file
  std::vector<int> keysDown;        // rewind keys down in the previous frame
  std::uint64_t takenOverAt = 0;  // the step in view when it was taken over
  // The timeline's play through the kept states while paused, and the
  // next move of it (frameTimer.total, seconds).
  bool timelinePlaying = false;
  double timelineNextMove = 0;
  // The timeline dragged beyond the newest state of a replay: its steps are
  // played from the file up to seekTarget, a batch a frame.
  bool seeking = false;
  std::uint64_t seekTarget = 0;
  // SHA-256 of the container file the scene's rooms were read from; every
  // new session takes it.
  std::string ctrSha256;
  // A played-back file's view: shown until the mouse turns the view, which
  // takes the view over (the file's steps go on). lastShownAngles is what
  // the view was set to in the last frame.
  bool viewTakenOver = false;
  bool viewShown = false;
  vec3f lastShownAngles;
};

extern ReplayWindowState replay;

// Reads and checks a replay file for chamber --replay, before any window
// opens: options, step ranges, bodies, and the container file it names. On
// success the program plays it; on failure error is one line naming the file
// and line.
bool Replay_LoadPlayback(const std::string& path, std::string* error);
bool Replay_Playing();
// The container file the scene loads: "0.ctr", or the one a replay names.
const char* Replay_ContainerPath();

// At the end of every start-up of the scene: a new session, recorded from
// the world as it is (a played-back file first sets the ball's start). True
// when the physics is to stand paused: a played-back file of no steps ends
// where it starts.
bool Replay_BeginSession();
// A force added to a body's accumulator for the coming step: the arrow
// keys' pushes to the ball (body 0), a grab's pull on any body.
void Replay_NotePush(const vec3f& force, std::uint32_t body = 0);
// Around every physics step of the scene. In playback, the file's bodies
// and pushes for the step go into the world just before it.
void Replay_BeforeStep();
// True when the step just taken was a replay's last: the physics is to stand
// paused there to be looked at.
bool Replay_AfterStep();
// Per frame, after the instrument keys and before the camera's pushes: ","
// and "." (with Shift, 10 steps) while paused, T while paused in a replay,
// F8; and a step due beyond a replay's last takes the session over. paused:
// the physics stands paused; stepDue: a step runs in this frame.
void Replay_Update(bool paused, bool stepDue);
// Moves the view through the kept states by steps (negative: back), as ","
// and "." do.
void Replay_MoveView(std::int64_t steps);
// The settings were changed at the state in view: when that state is a
// rewound one, the later states and their record are forgotten, as a step
// from there forgets them, so that the change applies from the next step and
// a replay saved after it holds it.
void Replay_SettingsChanged();
// First thing of the view transform, every frame: in playback the file's
// view for the step in view is put in place (unless the mouse has turned the
// view since the last frame, which takes the view over for good); then the
// view about to be drawn is noted for that step, for F8.
void Replay_ApplyView();
void Replay_NoteView();
// Notes the view of the state in view when the next step follows in the
// same frame (the timeline seeking into a replay, a play speed above 1), so
// that no frame draws it: a playback's file gives its view, as a frame
// would have shown it; a live session's is the view in force.
void Replay_NoteUndrawnView();
// The view the window shows now.
ViewSample Replay_CurrentView();
// The step line shown outside the debug panel; none while the physics runs
// at the newest step of a live session.
std::vector<std::string> Replay_StatusLines(bool paused);
// Writes the session up to the step in view as "replay-NNNN.txt" and
// "replay-NNNN.csv" in the working directory, with one console line.
void Replay_SaveSession();
