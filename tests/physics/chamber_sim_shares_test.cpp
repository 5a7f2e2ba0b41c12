// chamber-sim on the shipped chamber: the ball dropped in the hall with a
// bouncier reflection stays below its drop, and the restitution that pumps
// it out of the chamber is said on stderr, the rows and exit code as ever.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/physics/sim_run.h"

namespace {

// Runs chamber-sim on SHIPPED_CTR with the given options; the stderr file is named by process id
// under the test temp directory and is removed once RunCommand returns.
SimRun runSim(const std::string& args) {
  const std::string errPath =
      ::testing::TempDir() + "simshares_" + std::to_string(getpid()) + ".err";
  SimRun r = RunCommand(std::string(CHAMBER_SIM) + " --ctr " + SHIPPED_CTR + " " + args, errPath);
  std::remove(errPath.c_str());
  return r;
}

// step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers
std::vector<std::string> fields(const std::string& row) {
  // std::getline yields no field after a final comma, so a row ending in ',' (a body in no room)
  // gets its empty containers field pushed back, keeping all 12 columns.
  std::vector<std::string> out;
  std::istringstream in(row);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  if (!row.empty() && row.back() == ',') out.push_back("");
  return out;
}

// One body, so 3000 steps give the header and 3000 rows. The height only counts once vy first
// exceeds 0.005, so the fall before the first bounce never sets highest.
TEST(ChamberSimShares, ReflectionUpTo09NeverLiftsTheBallAboveItsDrop) {
  for (const char* reflection : {"0.5", "0.8", "0.9"}) {
    const SimRun r = runSim(std::string("--steps 3000 --set reflection=") + reflection);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "") << reflection;
    ASSERT_EQ(r.lines.size(), 3001u);
    float highest = 0;
    bool bounced = false;
    for (std::size_t i = 1; i < r.lines.size(); ++i) {
      const std::vector<std::string> f = fields(r.lines[i]);
      ASSERT_EQ(f.size(), 12u) << r.lines[i];
      const float y = std::strtof(f[3].c_str(), nullptr);
      if (std::strtof(f[6].c_str(), nullptr) > 0.005f) bounced = true;
      if (bounced && y > highest) highest = y;
      ASSERT_LE(y, 0.5f) << reflection << " at " << r.lines[i];
      ASSERT_NE(f[11], "") << reflection << ": in no room at " << r.lines[i];
    }
    EXPECT_GT(highest, 0.1f) << reflection << ": the ball bounced";
  }
}

// With one body, row i is step i: row 817 still names a room, and row 818, the step the warning
// names, names none.
TEST(ChamberSimShares, ABallPumpedOutOfTheChamberIsSaidOnce) {
  const SimRun r = runSim("--steps 2000 --set restitution=0.8");
  EXPECT_EQ(r.status, 0) << "the exit code stays";
  EXPECT_EQ(r.errors,
            "chamber-sim: warning: body 0 left the chamber at step 818, at 13.5 units per step\n");
  ASSERT_EQ(r.lines.size(), 2001u) << "every row still printed";
  EXPECT_EQ(fields(r.lines[818]).back(), "") << r.lines[818];
  EXPECT_NE(fields(r.lines[817]).back(), "") << r.lines[817];
}

TEST(ChamberSimShares, ABallThatOverflowsIsSaidToBreak) {
  // The position grows by about 3e38 a step, past the largest float (about 3.4e38) by step 2.
  const SimRun r = runSim("--steps 5 --velocity 3e38,0,0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors,
            "chamber-sim: warning: body 0 broke at step 2: its position or velocity is no longer "
            "finite\n");
}

}  // namespace
