// The two files of a saved session: the chamber-sim options that reproduce
// it and the trajectory the session computed.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "session/session.h"

namespace {

std::string number(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

std::string vector(const vec3f& v) { return number(v.x) + "," + number(v.y) + "," + number(v.z); }
std::string quaternion(const quatf& q) {
  return number(q.w) + "," + number(q.x) + "," + number(q.y) + "," + number(q.z);
}
bool unturned(const quatf& q) { return q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0; }

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The settings that differ from the defaults at the start, then every later
// change with its step.
std::string settingLines(const SessionLog& log, std::uint64_t steps) {
  using namespace Veruruve::Tuning;
  std::string text;
  for (int s : changedSettings(kDefaultSettings, log.startSettings))
    text += std::string("--set ") + settingInfo(s).name + "=" +
            formatExact(s, settingValue(log.startSettings, s)) + "\n";
  for (const SimSetting& change : log.settingChanges)
    if (change.step <= steps)
      text += std::string("--set ") + settingInfo(change.change.setting).name + "=" +
              formatExact(change.change.setting, change.change.value) + "@" +
              std::to_string(change.step) + "\n";
  return text;
}

// One part of the view over the steps 0..steps as runs of equal text, each
// written "OPTION TEXT@FROM:TO"; steps whose part is "" (the view from
// outside while it is off) have no line.
template <class Part>
std::string viewPartLines(const SessionLog& log, std::uint64_t steps, const char* option,
                          Part part) {
  std::string text, runText;
  std::uint64_t from = 0, to = 0;
  bool open = false;
  auto close = [&] {
    if (open && !runText.empty())
      text += std::string(option) + " " + runText + "@" + std::to_string(from) + ":" +
              std::to_string(to) + "\n";
    open = false;
  };
  for (const ViewRun& run : log.views) {
    if (run.from > steps) break;
    const std::uint64_t end = run.to < steps ? run.to : steps;
    const std::string value = part(run.view);
    if (open && value == runText && to + 1 == run.from) {
      to = end;
      continue;
    }
    close();
    runText = value;
    from = run.from;
    to = end;
    open = true;
  }
  close();
  return text;
}

std::string numbers(const float* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + number(values[i]);
  return text;
}

std::string viewLines(const SessionLog& log, std::uint64_t steps) {
  return viewPartLines(log, steps, "--view-angles",
                       [](const ViewSample& v) { return vector(v.angles); }) +
         viewPartLines(log, steps, "--view-frame",
                       [](const ViewSample& v) { return numbers(v.frame, 9); }) +
         viewPartLines(log, steps, "--view-outside",
                       [](const ViewSample& v) {
                         return v.outside ? number(v.outsideDistance) : std::string();
                       }) +
         viewPartLines(log, steps, "--view-debug",
                       [](const ViewSample& v) { return numbers(v.debug, 3); });
}

}  // namespace

std::string Replay_OptionsText(const SessionLog& log, std::uint64_t steps,
                               const std::string& ctrPath) {
  if (steps > SessionLog_Steps(log)) steps = SessionLog_Steps(log);
  std::string text =
      "# A session of the chamber, " + std::to_string(steps) + " physics steps.\n"
      "# chamber-sim --args THIS_FILE prints the trajectory saved beside it;\n"
      "# chamber --replay THIS_FILE plays it in the window.\n";
  text += "--ctr " + ctrPath + "\n";
  if (!log.ctrSha256.empty()) text += "--ctr-sha256 " + log.ctrSha256 + "\n";
  text += "--steps " + std::to_string(steps) + "\n";
  text += "--start " + vector(log.start) + "\n";
  text += "--velocity " + vector(log.velocity) + "\n";
  text += settingLines(log, steps);
  // The ball's pushes as --push, other bodies' as --force, all in one list:
  // their order is the order in which a step adds them.
  for (const SimPush& push : Replay_PushRuns(log, steps))
    text += (push.body == 0 ? std::string("--push ")
                            : "--force " + std::to_string(push.body) + ":") +
            vector(push.force) + "@" + std::to_string(push.from) + ":" +
            std::to_string(push.to) + "\n";
  bool boxes = false;
  for (const SimBody& body : log.joined) {
    if (body.step > steps) continue;
    boxes |= body.box;
    text += (body.box ? "--box " : "--body ") + vector(body.position) + "," + vector(body.velocity);
    if (body.box && !unturned(body.orientation)) text += "," + quaternion(body.orientation);
    text += "@" + std::to_string(body.step) + "\n";
  }
  // A replay without this line and with boxes was saved before the rigid
  // model and replays with the early response.
  if (boxes)
    text += std::string("--box-contacts ") +
            (log.startSettings.boxContacts == Veruruve::Tuning::kBoxContactsEarly ? "early"
                                                                                      : "rigid") +
            "\n";
  text += viewLines(log, steps);
  return text;
}

std::string Replay_CsvText(const SessionLog& log, std::uint64_t steps) {
  if (steps > SessionLog_Steps(log)) steps = SessionLog_Steps(log);
  std::string text = Replay_CsvHeader();
  std::uint64_t row = 0;
  std::uint64_t containersBegin = 0;
  for (std::uint64_t step = 1; step <= steps; ++step) {
    for (std::size_t body = 0; row < log.rowsEnd[step - 1]; ++row, ++body) {
      const BodyRow& r = log.rows[row];
      text += Replay_CsvRow(step, body, r.position, r.velocity, r.gravity,
                            log.containers.data() + containersBegin,
                            static_cast<std::size_t>(r.containersEnd - containersBegin));
      containersBegin = r.containersEnd;
    }
  }
  return text;
}

std::string Replay_BaseName(unsigned number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "replay-%04u", number);
  return buffer;
}

unsigned Replay_FreeNumber(const std::string& directory) {
  for (unsigned n = 1;; ++n) {
    const std::string base = directory + "/" + Replay_BaseName(n);
    if (!exists(base + ".txt") && !exists(base + ".csv")) return n;
  }
}

bool Replay_ViewAt(const SimOptions& options, std::uint64_t step, int part, float* values) {
  // The last line that covers the step wins, as with the other options.
  const std::vector<SimViewRun>& runs = options.view[part];
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->from <= step && step <= run->to) {
      std::copy(run->values, run->values + kViewPartValues[part], values);
      return true;
    }
  }
  return false;
}
