// The one wording of a container file's problems, shared by the window,
// chamber-sim and chamber-build --describe, so that each names a file's
// trouble in the same words.
#include "geometry/read_file.h"
#include "sandbox/containers.h"

namespace {

// Joins a number to its singular or plural wording: count(3, "face has", "faces have") gives "3
// faces have".
std::string count(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Containers_Problem(const ContainerLoadReport& report, const std::string& path) {
  const std::string file = "container file '" + path + "'";
  // Open and read failures take precedence over any damage, and a systemError of 0 gives "unknown
  // error" as the reason.
  if (!report.opened || report.readError) {
    const std::string reason =
        report.systemError != 0 ? FileErrorText(report.systemError) : "unknown error";
    return std::string(report.opened ? "cannot read " : "cannot open ") + file + ": " + reason;
  }
  // Both of these end the message early, because nothing past them was read.
  if (report.empty) return file + " holds no rooms: the file is empty";
  if (!report.countRead) return file + " is damaged: it ends inside its room count, so it holds no rooms";

  std::string damage;
  // Each kind of damage is added after "; ", so truncation, skipped faces and trailing data can
  // share one message.
  auto add = [&damage](const std::string& part) { damage += (damage.empty() ? "" : "; ") + part; };
  if (report.truncated)
    add("it ends after " + count(report.wholeRooms, "whole room", "whole rooms") + " of the " +
        std::to_string(report.roomsListed) + " it lists");
  if (report.facesSkipped > 0)
    add(count(report.facesSkipped, "face has", "faces have") + " fewer than 3 corners and " +
        (report.facesSkipped == 1 ? "is" : "are") + " left out");
  if (report.trailingData)
    add("data follows its last room (it lists " + count(report.roomsListed, "room)", "rooms)"));
  if (!damage.empty()) return file + " is damaged: " + damage;
  // Zero listed rooms is a problem only when nothing is damaged; the empty string means no
  // problem.
  if (report.roomsListed == 0) return file + " holds no rooms";
  return "";
}
