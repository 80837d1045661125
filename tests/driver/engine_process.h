// Test helper: the real engine program in a child process, talked to over pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo {

class EngineProcess {
 public:
  // Starts the engine in `workDir` with `argv0` as its invocation name and the given options.
  EngineProcess(const std::string& workDir, const std::string& argv0, const std::vector<std::string>& options = {}) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[0]);
      close(toChild[1]);
      close(fromChild[0]);
      close(fromChild[1]);
      if (chdir(workDir.c_str()) != 0) _exit(127);
      std::vector<char*> argv{const_cast<char*>(argv0.c_str())};
      for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
      argv.push_back(nullptr);
      execv(TARVELO_BINARY_DIR "/tarvelo", argv.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~EngineProcess() {
    closeInput();
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
  }
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return pid > 0; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (input >= 0 && write(input, text.data(), text.size()) != ssize_t(text.size())) closeInput();
  }
  void closeInput() {
    if (input >= 0) close(input);
    input = -1;
  }

  // The next line without its newline; nothing when none comes in time or the output has ended.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const size_t end = buffer.find('\n'); end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output < 0) return std::nullopt;
      pollfd p{output, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(output, chunk, sizeof chunk);
      if (n <= 0) {
        close(output);
        output = -1;
        continue;
      }
      buffer.append(chunk, size_t(n));
    }
  }

  // Everything the engine still writes until its output ends.
  std::vector<std::string> readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::vector<std::string> lines;
    while (auto line = readLine(limit)) lines.push_back(*line);
    return lines;
  }

  // The exit status, or -1 when the process has not ended in time (or ended by a signal).
  int waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(2000);
    }
    return -1;
  }

 private:
  pid_t pid = -1;
  int input = -1, output = -1;
  bool exited = false;
  std::string buffer;
};

}  // namespace tarvelo
