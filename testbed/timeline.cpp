// The timeline's actions on the kept states: seeking, stepping, playing
// through them at the play speed, and seeking into a replay's later steps.
#include <algorithm>

#include "testbed/timeline.h"

#include <vector>

#include "core/core.h"
#include "sandbox/notices.h"
#include "sandbox/sandbox.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"

namespace {

// Steps of a replay's file played in one frame while seeking ahead: about
// four seconds of the chamber at the normal rate, a few milliseconds of
// work for the ball alone.
constexpr int kSeekStepsPerFrame = 250;

// Every action of the timeline stops what runs: the physics, a play
// through the kept states, a seek.
void stopRunning() {
  if (!Instruments_Paused()) Instruments_SetPaused(true);
  replay.timelinePlaying = false;
  replay.seeking = false;
}

std::int64_t stepsBetween(std::uint64_t from, std::uint64_t to) {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

// Each body that left the chamber or broke after this step, told once.
void noteBreakage() {
  static std::vector<Veruruve::Physics::BreakageNote> notes;
  notes.clear();
  Veruruve::Physics::watchBreakage(instruments.breakage, sandbox.world, replay.history.current,
                                   &notes);
  for (const Veruruve::Physics::BreakageNote& note : notes)
    Notices_Add(Veruruve::Physics::breakageText(note));
}

}  // namespace

void Timeline_TakeStep() {
  Replay_BeforeStep();
  Instruments_TakeStep();
  const bool replayEnded = Replay_AfterStep();
  noteBreakage();
  if (replayEnded) Instruments_SetPaused(true);
}

bool Timeline_Shown() {
  if (instruments.timeline) return true;
  if (instruments.timelineClosed) return false;
  const bool otherWindow = instruments.help || instruments.plots || Tuning_PanelShown();
  return otherWindow && (instruments.paused || Replay_Playing());
}

void Timeline_Toggle() {
  const bool shown = Timeline_Shown();
  instruments.timeline = !shown;
  instruments.timelineClosed = shown;
}

void Timeline_Seek(std::uint64_t step) {
  stopRunning();
  const History& history = replay.history;
  if (step > history.newest && Replay_Playing()) {
    // The file has the steps: played up to the one asked for.
    replay.seeking = true;
    replay.seekTarget = std::min<std::uint64_t>(step, replay.playback.steps);
    Replay_MoveView(stepsBetween(history.current, history.newest));
    return;
  }
  const std::uint64_t kept = std::min(std::max(step, History_Oldest(history)), history.newest);
  Replay_MoveView(stepsBetween(history.current, kept));
}

void Timeline_StepBack() {
  stopRunning();
  Replay_MoveView(-1);
}

void Timeline_StepForward() {
  stopRunning();
  if (replay.history.current < replay.history.newest)
    Replay_MoveView(1);
  else
    Instruments_RequestStep();
}

void Timeline_PlayPause() {
  if (Timeline_Running()) {
    stopRunning();
    return;
  }
  replay.seeking = false;
  if (replay.history.current < replay.history.newest) {
    replay.timelinePlaying = true;
    replay.timelineNextMove = 0;  // the first move in the next frame
  } else {
    Instruments_SetPaused(false);
  }
}

bool Timeline_Running() { return !Instruments_Paused() || replay.timelinePlaying; }

void Timeline_Update() {
  History& history = replay.history;
  if (replay.seeking) {
    for (int i = 0; i < kSeekStepsPerFrame && history.current < replay.seekTarget &&
                    Replay_Playing() && Instruments_Paused();
         ++i) {
      if (i > 0) Replay_NoteUndrawnView();
      Instruments_RequestStep();
      Timeline_TakeStep();
    }
    if (history.current >= replay.seekTarget || !Replay_Playing() || !Instruments_Paused())
      replay.seeking = false;
  }
  if (!replay.timelinePlaying) return;
  if (!Instruments_Paused()) {
    replay.timelinePlaying = false;
    return;
  }
  if (core.frameTimer.total < replay.timelineNextMove) return;
  if (history.current < history.newest) {
    Replay_MoveView(Instruments_StepsPerFrame());
    replay.timelineNextMove = core.frameTimer.total + Instruments_StepInterval();
  }
  // The newest state reached: the chamber goes on from it, unless that is
  // the end of a replay, where everything stops to be looked at.
  if (history.current == history.newest) {
    replay.timelinePlaying = false;
    if (!(Replay_Playing() && history.current >= replay.playback.steps))
      Instruments_SetPaused(false);
  }
}
