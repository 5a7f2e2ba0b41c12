// Running chamber-sim (or any command) from a test: its exit status, its
// standard output line by line and its standard error, which goes through
// errPath (a file the caller names and removes).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct SimRun {
  int status = -1;
  std::vector<std::string> lines;  // standard output, the CSV's header first
  std::string errors;
};

inline SimRun RunCommand(const std::string& commandLine, const std::string& errPath) {
  SimRun r;
  const std::string command = commandLine + " 2>" + errPath;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return r;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  const int status = pclose(out);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
  if (FILE* err = std::fopen(errPath.c_str(), "r")) {
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) r.errors.append(buffer, n);
    std::fclose(err);
  }
  return r;
}
