// A program in a child process, talked to over pipes: lines written to its standard input, lines
// read from its standard output by polling the raw descriptor with a deadline (never a buffered
// stream), and an end that leaves no zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::match {

// The words of a command line: blanks separate them, and single or double quotes keep blanks in
// one ("a b" 'c d'); a backslash outside single quotes takes the next character as it is.
std::vector<std::string> splitCommandLine(const std::string& text);

// "exit status N" or "killed by signal N", from a wait status.
std::string describeEnd(int waitStatus);

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ChildProcess() = default;
  ~ChildProcess() { terminate(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `words` (the program found on PATH when its name has no slash) in `directory` (the
  // current one when empty); standard error is shared with this process. Empty when started,
  // else why not.
  std::string start(const std::vector<std::string>& words, const std::string& directory);

  bool running() const { return pid > 0; }

  // False when the line could not be written (the child has closed its input, or ended).
  bool writeLine(const std::string& line);

  enum class ReadStatus { LINE, TIMEOUT, CLOSED };
  // The next line of output (without its end of line) by `deadline`; CLOSED once the output has
  // ended and every whole line has been read.
  ReadStatus readLine(std::string& line, Clock::time_point deadline);

  // Waits until `deadline` for the child to end by itself, then kills it; either way it is
  // reaped. Returns its wait status (as waitpid gives it), -1 when no child ran.
  int finish(Clock::time_point deadline);
  // Kills the child unless it has ended already, and reaps it.
  int terminate() { return finish(Clock::now()); }

 private:
  void closeDescriptors();

  pid_t pid = -1;
  int input = -1, output = -1;
  std::string buffer;
};

}  // namespace tarvelo::match
