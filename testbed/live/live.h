// Following the chamber's files while the program runs: the container file,
// the drawn OBJ file and the MTL files it names. When one of them is saved,
// or changes on disk and has settled, the chamber is read again whole and,
// if every file is usable, replaces the running one: new rooms with their
// index, the scenery compiled again, and the physics started again from the
// ball's start. The window, the camera's angles, the debug values and the
// instruments stay.
//
// A file that cannot be used (unreadable, a container file that ends inside
// a record, an OBJ without triangles) never replaces a working chamber: the
// old one keeps running and one line, on the console and in the status overlay at
// the window's top left, says which file and what is wrong until a good one
// arrives. Files missing at start-up are no problem while they stay missing.
//
// With no file changing, nothing here prints, draws or changes a step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/model.h"
#include "physics/physics.h"
#include "watch/file_watch.h"

// What a reload reads, and which of those files the running chamber did
// without (missing then, so missing now is what start-up does too).
struct ChamberFiles {
  std::string ctrPath;  // "0.ctr", or the container file a replay names
  std::string objPath;  // the drawn OBJ file; empty when there is none
  bool ctrWasMissing = false;
  bool objWasMissing = false;
  std::vector<std::string> librariesMissing;  // MTL files named but missing
};

// A chamber read from disk and not yet in use. The rooms are owned:
// Live_InstallChamber moves them into the scene, or destroyContainers frees
// them.
struct LoadedChamber {
  Veruruve::Physics::PhysicsWorld rooms;  // rooms and their index, no bodies
  bool ctrPresent = false;
  std::string ctrSha256;  // of the bytes the rooms were read from; empty without a file
  bool hasModel = false;
  Model model;
  std::vector<std::string> librariesMissing;
};

// Reads the chamber's files. False, with problem naming the file and what is
// wrong ("0.ctr ends inside a record"), when one of them cannot be used.
bool Live_LoadChamber(const ChamberFiles& files, LoadedChamber* loaded, std::string* problem);

// A reload read on a worker thread (see follow.cpp).
struct ReloadJob;

struct LiveState {
  bool following = false;  // false while a replay plays: its chamber is fixed
  ChamberFiles files;      // as the running chamber was read
  watch::FileWatch ctr;
  bool objFollowed = false;
  watch::FileWatch obj;
  std::vector<watch::FileWatch> libraries;
  bool librariesKnown = false;  // the libraries of the drawn model are followed
  double nextListing = 0;  // without an OBJ: when to look for one again, seconds
  std::string problem;     // why the last change was not taken; empty when none
  // The reload being read on a worker thread; null when none is.
  std::shared_ptr<ReloadJob> reload;
  // Files that changed while it was read: read again once it is in.
  std::vector<std::string> changedMeanwhile;
};

extern LiveState live;

// First thing of every start-up of the scene, before it reads its files:
// follows them as they are now (a change during the start-up is then
// noticed) and gives the session the container file's SHA-256.
void Live_Start();
// Per frame, before the physics step: takes what the kernel's notifications
// say of the files (a save is read in the frames right after it), looks at
// them on disk at most twice a second all the same, and reloads the chamber
// once one has changed and settled. The files
// are read and the rooms built on a worker thread, so that no frame waits
// for a large chamber: a frame gives the worker at most kReloadWait, and the
// first frame that finds it done puts the new chamber in, before its step.
// A small chamber is thus in use in the frame that noticed the change, as
// if it had been read there. True when a new chamber was put in this frame
// (the bodies and the session begin again).
bool Live_Update();
// The longest a frame waits for a reload's worker, seconds.
constexpr double kReloadWait = 0.001;
// Puts a loaded chamber into the scene and starts the physics again.
void Live_InstallChamber(LoadedChamber& loaded);
// The problem lines the status overlay shows: a reload not taken, then a
// bad "physics.txt"; empty when none.
std::vector<std::string> Live_StatusLines();
