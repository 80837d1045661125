/*
 * Runs a program as a child process over two pipes, one to its standard input and one from its
 * standard output, and splits command text into words. start spawns the child with its pipe ends
 * on descriptors 0 and 1. writeLine and readLine then exchange newline-ended lines, with readLine
 * keeping unread bytes in buffer between calls and using poll to honour a deadline. finish, which
 * terminate also uses, closes both pipes, waits up to a deadline, kills a child still running and
 * reaps it, and describeEnd turns the resulting status into text.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace tarvelo::match {

// Example: engine -x "a b" 'c\d' gives engine, -x, a b and c\d. A backslash escapes inside double
// quotes but not inside single ones, and "" gives an empty word.
std::vector<std::string> splitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      inWord = true;
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string ChildProcess::start(const std::vector<std::string>& words, const std::string& directory) {
  if (words.empty()) return "no command";
  // A child that ends must not end this process through a write to its pipe.
  signal(SIGPIPE, SIG_IGN);
  // The program is found before the change of directory, so a relative path means what it
  // means here.
  std::string program = words[0];
  if (program.find('/') != std::string::npos) program = std::filesystem::absolute(program).string();

  int toChild[2], fromChild[2];
  // Close-on-exec keeps the child from inheriting these ends; the dup2 copies on 0 and 1 do not
  // carry the flag, so only they survive the exec.
  if (pipe2(toChild, O_CLOEXEC) != 0) return std::strerror(errno);
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    // errno is saved first because the close calls can change it.
    const int error = errno;
    close(toChild[0]);
    close(toChild[1]);
    return std::strerror(error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv{program.data()};
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
  argv.push_back(nullptr);
  const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so once the child ends, reading output sees end of file.
  close(toChild[0]);
  close(fromChild[1]);
  if (error != 0) {
    pid = -1;
    close(toChild[1]);
    close(fromChild[0]);
    return program + ": " + std::strerror(error);
  }
  input = toChild[1];
  output = fromChild[0];
  buffer.clear();
  return "";
}

bool ChildProcess::writeLine(const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  while (input >= 0 && done < text.size()) {
    const ssize_t n = write(input, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return input >= 0;
}

ChildProcess::ReadStatus ChildProcess::readLine(std::string& line, Clock::time_point deadline) {
  for (;;) {
    if (const size_t end = buffer.find('\n'); end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::LINE;
    }
    if (output < 0) {
      if (buffer.empty()) return ReadStatus::CLOSED;
      // Text after the last newline is returned once as a line; the next call then returns CLOSED.
      line.swap(buffer);  // the last line, without its end of line
      buffer.clear();
      return ReadStatus::LINE;
    }
    // Rounded up so a remainder under a millisecond is still waited for instead of being read as
    // 0; the cap keeps the value within poll's int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadStatus::TIMEOUT;
    pollfd p{output, POLLIN, 0};
    const int ready = poll(&p, 1, int(std::min<int64_t>(left, 1 << 30)));
    if (ready <= 0) continue;  // the deadline is checked again; EINTR lands here too
    char chunk[4096];
    const ssize_t n = read(output, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error closes the output; the loop then returns whatever is left in
    // buffer.
    if (n <= 0) {
      close(output);
      output = -1;
      continue;
    }
    buffer.append(chunk, size_t(n));
  }
}

int ChildProcess::finish(Clock::time_point deadline) {
  if (pid <= 0) return -1;
  // The child's input is closed first, so it sees end of file and can end by itself before the
  // deadline.
  closeDescriptors();
  int status = -1;
  // Checks every 2 ms; terminate passes the current time, so it checks once and then kills.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pid = -1;
  return status;
}

std::string describeEnd(int waitStatus) {
  if (waitStatus >= 0 && WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (waitStatus >= 0 && WIFSIGNALED(waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
  return "end unknown";
}

void ChildProcess::closeDescriptors() {
  if (input >= 0) close(input);
  if (output >= 0) close(output);
  input = output = -1;
}

}  // namespace tarvelo::match
