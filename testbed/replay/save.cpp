// Saving a session as its two replay files, each replaced whole.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/core.h"
#include "testbed/replay/replay_window.h"

bool Replay_Save(const SessionLog& log, std::uint64_t steps, const std::string& ctrPath,
                 const std::string& directory, std::vector<std::string>* names,
                 std::string* error) {
  const std::string base = Replay_BaseName(Replay_FreeNumber(directory));
  const std::string txt = base + ".txt", csv = base + ".csv";
  const std::string txtPath = directory + "/" + txt, csvPath = directory + "/" + csv;
  // Both files are written whole before either takes its name; then the
  // trajectory is renamed into place first and the options file last. The
  // options file is what a replay opens, so its presence says that the pair
  // is complete, and a ".csv" without its ".txt" is a save cut short: the
  // next start-up removes it together with the ".txt"'s temporary file
  // (Core_RemoveLeftovers).
  std::string csvTemporary, csvTarget, txtTemporary, txtTarget;
  if (!Core_WriteReplacement(csvPath.c_str(), Replay_CsvText(log, steps), &csvTemporary,
                             &csvTarget)) {
    *error = csv;
    return false;
  }
  if (!Core_WriteReplacement(txtPath.c_str(), Replay_OptionsText(log, steps, ctrPath),
                             &txtTemporary, &txtTarget)) {
    const int reason = errno;
    unlink(csvTemporary.c_str());
    errno = reason;
    *error = txt;
    return false;
  }
  if (rename(csvTemporary.c_str(), csvTarget.c_str()) != 0) {
    const int reason = errno;
    unlink(csvTemporary.c_str());
    unlink(txtTemporary.c_str());
    errno = reason;
    *error = csv;
    return false;
  }
  if (rename(txtTemporary.c_str(), txtTarget.c_str()) != 0) {
    const int reason = errno;
    unlink(txtTemporary.c_str());
    unlink(csvTarget.c_str());
    errno = reason;
    *error = txt;
    return false;
  }
  *names = {txt, csv};
  return true;
}
