// Start-up removes what killed writers left: this program's temporary files
// whose process is gone, and a replay's trajectory whose options file never
// took its name. Nothing else is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/core_fixture.h"

namespace {

// The id of a process that has ended (until the system hands it out again,
// which takes a full turn of the ids).
pid_t deadProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class Leftovers : public CoreTest {};

TEST_F(Leftovers, OnlyTemporaryFilesOfDeadWritersGo) {
  const std::string dead = std::to_string(deadProcess());
  const std::string live = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  const std::vector<std::string> removed = {
      "config.dat." + dead + ".tmp",       "messages.txt." + dead + ".tmp",
      "physics.txt." + dead + ".tmp",      "replay-0001.csv." + dead + ".tmp",
      "replay-12345.txt." + dead + ".tmp", "screenshot-0007.png." + dead + ".tmp",
      "video-0003.mp4." + dead + ".tmp",   "tour.gif." + dead + ".tmp",
  };
  const std::vector<std::string> kept = {
      "config.dat." + live + ".tmp",          // its writer is alive
      "config.dat." + self + ".tmp",          // this process's own
      "config.dat.0" + dead + ".tmp",         // not how an id is written
      "config.dat." + dead + ".tmp.bak",      // does not end the pattern
      "config.dat." + dead + ".temp",
      "config.dat.x" + dead + ".tmp",
      "config.dat..tmp",
      "notes.txt." + dead + ".tmp",           // not a file of this program's
      "replay-001.csv." + dead + ".tmp",      // fewer digits than its names have
      "replay-0001.json." + dead + ".tmp",
      "screenshot-0001.png",                  // finished files
      "replay-0002.csv",
      "0.ctr." + dead + ".tmp",               // chamber-build's, not this program's
      "video-0003.mp4." + live + ".tmp",      // a film being written
      ".mp4." + dead + ".tmp",                // no film's name
  };
  for (const std::string& name : removed) writeFile(name, "x");
  for (const std::string& name : kept) writeFile(name, "x");
  const std::string directory = "physics.txt.1" + dead + ".tmp";  // no regular file
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);

  std::vector<std::string> said = Core_RemoveLeftovers(".");
  std::sort(said.begin(), said.end());
  std::vector<std::string> expected = removed;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(said, expected);
  for (const std::string& name : removed) EXPECT_FALSE(exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(exists(name)) << name;
  EXPECT_TRUE(exists(directory));
}

// A film's writer killed outside the chamber's directory leaves its
// temporary file beside the film: the next film made there sweeps the
// temporary files of films, the one it is about to make included, whatever
// its name ends in, and nothing else.
TEST_F(Leftovers, AFilmsDirectoryLosesOnlyFilmLeftovers) {
  const std::string dead = std::to_string(deadProcess());
  const std::string live = std::to_string(getppid());
  ASSERT_EQ(mkdir("films", 0700), 0);
  const std::vector<std::string> removed = {"out.avi." + dead + ".tmp", "clip.mp4." + dead + ".tmp",
                                            "clip.gif." + dead + ".tmp"};
  const std::vector<std::string> kept = {
      "out.avi." + live + ".tmp",      // its writer is alive
      "other.avi." + dead + ".tmp",    // neither a film's name nor the film's
      "config.dat." + dead + ".tmp",   // the chamber's own files are not swept here
      "replay-0001.csv." + dead + ".tmp",
      "clip.mp4",
  };
  for (const std::string& name : removed) writeFile("films/" + name, "x");
  for (const std::string& name : kept) writeFile("films/" + name, "x");

  std::vector<std::string> said = Core_RemoveFilmLeftovers("films/", "out.avi");
  std::sort(said.begin(), said.end());
  std::vector<std::string> expected = removed;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(said, expected);
  for (const std::string& name : removed) EXPECT_FALSE(exists("films/" + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(exists("films/" + name)) << name;
}

// A kill between a save's two renames leaves the ".csv" in place and the
// ".txt" as its temporary file: the pair goes. A ".csv" beside its ".txt",
// or whose ".txt" a live writer is still saving, stays.
TEST_F(Leftovers, AReplaySaveCutBetweenItsRenamesGoesWhole) {
  const std::string dead = std::to_string(deadProcess());
  const std::string live = std::to_string(getppid());
  writeFile("replay-0001.csv", "rows");
  writeFile("replay-0001.txt." + dead + ".tmp", "options");
  writeFile("replay-0002.csv", "rows");
  writeFile("replay-0002.txt", "options");
  writeFile("replay-0002.txt." + dead + ".tmp", "options of a later save");
  writeFile("replay-0003.csv", "rows");
  writeFile("replay-0003.txt." + live + ".tmp", "options");
  writeFile("replay-0004.csv", "rows");  // no temporary file: nothing says it is cut short

  std::vector<std::string> said = Core_RemoveLeftovers(".");
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (std::vector<std::string>{"replay-0001.csv", "replay-0001.txt." + dead + ".tmp",
                                            "replay-0002.txt." + dead + ".tmp"}));
  EXPECT_FALSE(exists("replay-0001.csv"));
  EXPECT_TRUE(exists("replay-0002.csv") && exists("replay-0002.txt"));
  EXPECT_TRUE(exists("replay-0003.csv") && exists("replay-0003.txt." + live + ".tmp"));
  EXPECT_TRUE(exists("replay-0004.csv"));
}

}  // namespace
