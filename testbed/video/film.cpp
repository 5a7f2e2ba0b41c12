// Films of the window (F10) and of a replay drawn off-screen (--video).
#include "testbed/video/film.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "sandbox/sandbox.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "video/video.h"

namespace {

// The off-screen clock's frame: 17/1024 s, a little more than a step's
// 16 ms and exact in binary, so that every frame is due a step and the sum
// of the frames' times is exact for hours.
constexpr double kOffscreenFrameSeconds = 17.0 / 1024.0;

struct FilmState {
  VideoFile file;
  bool recording = false;
  bool stepTaken = false;  // a physics step was taken in this frame
  std::vector<unsigned char> pixels;
  std::vector<int> keysDown;  // F10 held in the previous frame
  // chamber --replay FILE --video OUT.
  bool replayFilm = false;
  VideoOptions options;
  bool failed = false;
  std::chrono::steady_clock::time_point started, lastProgress;
  bool viewSet = false;  // Film_ApplyView has set the eye once
  double encodingSeconds = 0;  // reading frames back and encoding them
  double encodingCpu = 0;      // the same in CPU seconds of this thread
  double cpuAtStart = 0;       // the whole program's CPU seconds at the start
  bool saved = false;          // the replay film is complete, under its name
};

FilmState film;

// CPU seconds of the whole program (all its threads, Mesa's included), or
// of the calling thread.
double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point then) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}

// Says why a film could not be made, and stops making it.
void failed(const std::string& why) {
  if (film.replayFilm) {
    fprintf(stderr, "chamber: video not saved: %s\n", why.c_str());
    film.failed = true;
    core.quitRequested = true;
  } else {
    printf("Video not saved: %s\n", why.c_str());
  }
  film.recording = false;
}

bool start(const std::string& path) {
  std::string error;
  if (!VideoFile_Open(film.file, path, core.width, core.height, &error)) {
    failed(error);
    return false;
  }
  film.recording = true;
  film.started = film.lastProgress = std::chrono::steady_clock::now();
  film.cpuAtStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  return true;
}

void finish() {
  if (!film.recording) return;
  film.recording = false;
  std::string error;
  const std::uint64_t frames = film.file.framesWritten;
  const auto finishing = std::chrono::steady_clock::now();
  const double finishingCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  if (!VideoFile_Finish(film.file, &error)) {
    failed(error);
    return;
  }
  film.encodingSeconds += secondsSince(finishing);
  film.encodingCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - finishingCpu;
  film.saved = true;
  printf("Video saved: %s (%llu frames, %dx%d)\n", film.file.path.c_str(),
         static_cast<unsigned long long>(frames), film.file.width & ~1, film.file.height & ~1);
  // Where a replay film's time went, for whoever wants it faster: in real
  // time, and in CPU time of every thread (what one core has to give).
  if (film.replayFilm) {
    const double seconds = secondsSince(film.started);
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - film.cpuAtStart;
    printf("Video took %.2f s: drawing %.2f s, encoding %.2f s; CPU %.2f s: drawing %.2f s, "
           "encoding %.2f s\n",
           seconds, seconds - film.encodingSeconds, film.encodingSeconds, cpu,
           cpu - film.encodingCpu, film.encodingCpu);
  }
}

bool addFrame() {
  // The drawing is done by the time glReadPixels returns: finished first,
  // so that the time below is the film's own.
  glFinish();
  const auto begin = std::chrono::steady_clock::now();
  const double beginCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const int width = film.file.width, height = film.file.height;
  film.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Mesa's own order of the bytes: read back twice as fast as RGBA.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, film.pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  std::string error;
  const bool added = VideoFile_Add(film.file, film.pixels.data(), &error);
  film.encodingSeconds += secondsSince(begin);
  film.encodingCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - beginCpu;
  if (!added) failed(error);
  return added;
}

// One line a second while a replay film is made, in the film's own frames
// (a GIF's are half the steps), as the last line counts them.
void progress(std::uint64_t totalSteps) {
  if (secondsSince(film.lastProgress) < 1.0) return;
  film.lastProgress = std::chrono::steady_clock::now();
  const double seconds = secondsSince(film.started);
  const double rate = seconds > 0 ? static_cast<double>(film.file.framesWritten) / seconds : 0;
  printf("Video: %llu of %llu frames, %.1f frames a second\n",
         static_cast<unsigned long long>(film.file.framesWritten),
         static_cast<unsigned long long>(Video_FramesKept(film.file.gif, totalSteps)), rate);
}

// A replay film's frame: the steps 1 to the last, one frame each (a replay
// of no step: its start, once); the film ends with the replay.
void replayFilmFrame() {
  // No off-screen context (the platform has said why): nothing to film.
  if (glfwGetWindowParam(GLFW_OPENED) == 0) {
    VideoFile_Abandon(film.file);
    film.recording = false;
    film.failed = true;
    core.quitRequested = true;
    return;
  }
  const std::uint64_t step = replay.history.current, last = replay.playback.steps;
  if (!film.recording && !film.failed && film.file.framesGiven == 0 && !film.file.encoding) {
    if (!start(film.options.path)) return;
  }
  if (!film.recording) return;
  if (film.stepTaken || (last == 0 && film.file.framesGiven == 0)) {
    if (!addFrame()) return;
    progress(last == 0 ? 1 : last);
  }
  if (step >= last && Instruments_Paused()) {
    finish();
    core.quitRequested = true;
  }
}

// The angle in degrees nearest to reference that is angle plus whole turns.
float nearestTurn(float angle, float reference) {
  return reference + static_cast<float>(std::remainder(angle - reference, 360.0));
}

}  // namespace

std::string Film_Name(int number) {
  char name[32];
  snprintf(name, sizeof name, "video-%04d.mp4", number);
  return name;
}

std::string Film_FirstFreeName() {
  for (int number = 1; number <= kMaxFilms; ++number) {
    const std::string name = Film_Name(number);
    struct stat entry;
    if (lstat(name.c_str(), &entry) != 0) return name;
  }
  return "";
}

void Film_PrepareReplayFilm(const VideoOptions& options) {
  film.replayFilm = true;
  film.options = options;
  // A film's writer killed before its end leaves "OUT.PID.tmp" beside OUT,
  // which may lie outside the chamber's directory that start-up sweeps:
  // the next film made there sweeps it.
  const std::size_t slash = options.path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : options.path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? options.path : options.path.substr(slash + 1);
  for (const std::string& removed : Core_RemoveFilmLeftovers(directory, name))
    printf("Removed %s, left by an interrupted save\n",
           (directory == "." ? removed : directory + removed).c_str());
  Platform_UseOffscreen(kOffscreenFrameSeconds);
}

void Film_WindowSize(int* width, int* height) {
  if (!film.replayFilm || film.options.width <= 0) return;
  *width = film.options.width;
  *height = film.options.height;
}

void Film_SceneStarted() {
  film.viewSet = false;
  if (!film.replayFilm) return;
  // The timeline, which shows by itself while a replay plays beside another
  // window, is not in the film unless asked for (it cannot be).
  instruments.timelineClosed = true;
  for (const std::string& name : film.options.show) {
    if (name == "rooms") instruments.rooms = RoomDrawing::Rooms;
    if (name == "ball-rooms") instruments.rooms = RoomDrawing::RoomsAndBallRooms;
    if (name == "contacts") instruments.contacts = true;
    if (name == "plots") instruments.plots = true;
    if (name == "help") instruments.help = true;
  }
}

bool Film_OwnView() { return film.replayFilm && film.options.view != VideoView::Recorded; }

void Film_ApplyView() {
  if (!Film_OwnView()) return;
  instruments.outsideView = film.options.view == VideoView::Outside;
  instruments.outsideDistance = film.options.outsideDistance;
  const Veruruve::Physics::Volume* ball = Sandbox_Ball();
  if (!ball) return;
  // The velocity in the camera's frame (the basis is a rotation: its
  // transpose turns world directions into the frame's), then the angles
  // that look along it: forward is (-cos p sin y, sin p, -cos p cos y).
  const vec3f v = ball->velocity;
  const float speed = length(v);
  if (!(speed > 1e-7f)) return;
  const mat4f& b = sandbox.cameraBasis;
  const vec3f local(dot(v, vec3f(b[0], b[1], b[2])), dot(v, vec3f(b[4], b[5], b[6])),
                    dot(v, vec3f(b[8], b[9], b[10])));
  const double up = std::max(-1.0, std::min(1.0, static_cast<double>(local.y / speed)));
  const float pitch = static_cast<float>(std::asin(up) * 180.0 / M_PI);
  const float yaw = static_cast<float>(
      std::atan2(-static_cast<double>(local.x), -static_cast<double>(local.z)) * 180.0 / M_PI);
  Camera& camera = sandbox.camera;
  // The view turns smoothly towards the velocity, as the mouse's turns do.
  camera.targetAngles = vec3f(pitch, nearestTurn(yaw, camera.cameraAngles.y), 0);
  if (!film.viewSet) camera.cameraAngles = camera.targetAngles;
  film.viewSet = true;
}

void Film_Update() {
  if (film.replayFilm) return;
  const bool down = glfwGetKey(GLFW_KEY_F10) == GLFW_PRESS;
  const bool wasDown = !film.keysDown.empty();
  film.keysDown.clear();
  if (down) film.keysDown.push_back(GLFW_KEY_F10);
  if (!down || wasDown) return;
  if (film.recording) {
    finish();
    return;
  }
  const std::string name = Film_FirstFreeName();
  if (name.empty()) {
    printf("Video not started: video-0001.mp4 to video-%04d.mp4 all exist\n", kMaxFilms);
    return;
  }
  if (start(name)) printf("Recording %s (F10 ends it)\n", name.c_str());
}

void Film_NoteStep() { film.stepTaken = true; }

void Film_EndFrame() {
  if (film.replayFilm) {
    replayFilmFrame();
  } else if (film.recording) {
    // The window changed size (full screen, a resize): the film has one
    // size, and ends here.
    if (core.width != film.file.width || core.height != film.file.height)
      finish();
    else if (film.stepTaken)
      addFrame();
  }
  film.stepTaken = false;
}

void Film_Shutdown() {
  // A replay film ends with its replay; one cut short is no film. Without
  // an off-screen context the platform has already said why.
  if (film.replayFilm && !film.saved && !film.failed) {
    VideoFile_Abandon(film.file);
    film.recording = false;
    film.failed = true;
    if (Platform_DisplayFailuresReported() == 0)
      fprintf(stderr, "chamber: video not saved: the program ended before the replay's last step\n");
  }
  finish();
}

int Film_ExitCode() { return film.failed ? 1 : 0; }

bool Film_Drawing() { return film.replayFilm; }
