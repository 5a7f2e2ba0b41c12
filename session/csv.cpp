// chamber-sim's CSV, shared by the tool and the replay files the window saves.
#include <cstdio>

#include "session/session.h"

std::string Replay_CsvHeader() { return "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers\n"; }

std::string Replay_CsvHeaderWithOrientation() {
  return "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers,qw,qx,qy,qz\n";
}

// Expects a row from Replay_CsvRow and puts the orientation columns before its final "\n", keeping
// one line per body.
std::string Replay_CsvRowWithOrientation(std::string row, const quatf& q) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, ",%.9g,%.9g,%.9g,%.9g\n", q.w, q.x, q.y, q.z);
  // The newline is stripped so the four values continue the same line; a row without one still
  // ends with "\n" afterwards.
  if (!row.empty() && row.back() == '\n') row.pop_back();
  row += buffer;
  return row;
}

std::string Replay_CsvRow(std::uint64_t step, std::size_t body, const vec3f& position,
                          const vec3f& velocity, const vec3f& gravity,
                          const std::uint32_t* containers, std::size_t containerCount) {
  // %.9g: every float reads back as the same bits.
  char buffer[512];
  // The trailing comma opens the containers column, which stays empty when containerCount is 0.
  std::snprintf(buffer, sizeof buffer, "%llu,%zu,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,",
                static_cast<unsigned long long>(step), body, position.x, position.y, position.z,
                velocity.x, velocity.y, velocity.z, gravity.x, gravity.y, gravity.z);
  std::string row = buffer;
  for (std::size_t i = 0; i < containerCount; ++i) {
    // Spaces, not commas, keep all indices in the single containers column: indices 3 and 7 give
    // "3 7".
    if (i > 0) row += ' ';
    row += std::to_string(containers[i]);
  }
  row += '\n';
  return row;
}
