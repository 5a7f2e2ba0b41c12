// A session's options as chamber-sim reads them, kept line by line with
// where each came from, so that a fit can run the session again anywhere
// (threads, processes, other machines) with chamber-sim's own parser and
// chamber-sim's own messages naming the user's files.
#include <algorithm>

#include "python/world.h"

namespace chamber_python {

SimOptions ReadSessionArguments(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"chamber-sim"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  SimOptions options;
  options.keepLines = true;
  std::string error;
  if (!SimOptions_ParseArguments(static_cast<int>(argv.size()), argv.data(), &options, &error))
    throw WorldError(WorldError::kValue, error);
  return options;
}

SimOptions ReadSessionText(const std::string& text, const std::string& name) {
  SimOptions options;
  options.keepLines = true;
  std::string error;
  if (!SimOptions_ParseText(text, name, &options, &error))
    throw WorldError(WorldError::kValue, error);
  return options;
}

SimOptions SessionFromLines(const std::vector<SimOptionLine>& lines, bool keepLines) {
  SimOptions options;
  options.keepLines = keepLines;
  std::string error;
  for (const SimOptionLine& line : lines)
    if (!SimOptions_Apply(line, &options, &error)) throw WorldError(WorldError::kValue, error);
  return options;
}

std::uint64_t LastSessionEvent(const SimOptions& options) {
  std::uint64_t last = 1;
  for (const SimSetting& setting : options.settings) last = std::max(last, setting.step);
  for (const SimBody& body : options.extraBodies) last = std::max(last, body.step);
  for (const SimPush& push : options.pushes)
    if (!push.text.empty()) last = std::max(last, push.from);
  return last;
}

void CutSession(SimOptions* options, std::uint64_t lastStep) {
  // Bodies join, settings change and forces start after lastStep only
  // after every step run: they change nothing in it. Bodies are numbered in
  // the order they join, so those left keep their numbers.
  auto& settings = options->settings;
  settings.erase(std::remove_if(settings.begin(), settings.end(),
                                [&](const SimSetting& s) { return s.step > lastStep; }),
                 settings.end());
  auto& bodies = options->extraBodies;
  bodies.erase(std::remove_if(bodies.begin(), bodies.end(),
                              [&](const SimBody& b) { return b.step > lastStep; }),
               bodies.end());
  auto& pushes = options->pushes;
  pushes.erase(std::remove_if(pushes.begin(), pushes.end(),
                              [&](const SimPush& p) { return p.from > lastStep; }),
               pushes.end());
  for (auto& runs : options->view)
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [&](const SimViewRun& r) { return r.from > lastStep; }),
               runs.end());
  options->steps = lastStep;
  options->keepLines = false;
  options->lines.clear();
}

}  // namespace chamber_python
