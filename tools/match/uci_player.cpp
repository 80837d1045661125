/*
 * Drives one UCI engine process through its handshake, new games and searches, timing each search
 * and reading its info lines into a report. Each exchange reads lines until an expected first word
 * arrives or a deadline passes. When the engine closes its output or stays silent, lost() ends the
 * process and records how it ended, and the next ensureStarted starts it again. ensureStarted must
 * succeed before newGame and search, and the destructor calls quit.
 */
#include "uci_player.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tarvelo::match {

namespace {

using std::chrono::milliseconds;

// An engine told to quit gets this long to end by itself; one whose output has closed, this long to
// give its exit status.
constexpr milliseconds QUIT_GRACE{3000};
constexpr milliseconds EXIT_GRACE{1000};

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Accepts only a whole decimal string within [-MATE_SCORE_CP, MATE_SCORE_CP]. This bounds depth as
// well as scores, and a refused value leaves its key unread.
bool parseInt(const std::string& text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || parsed < -MATE_SCORE_CP || parsed > MATE_SCORE_CP) return false;
  value = int(parsed);
  return true;
}

}  // namespace

// Everything before the first '=' is the name and everything after it the value. "Hash=64" gives
// ("Hash", "64"), "Clear Hash" gives an empty value, and a name made only of spaces is refused.
std::optional<std::pair<std::string, std::string>> parseOptionSetting(const std::string& text) {
  const size_t equals = text.find('=');
  std::string name = text.substr(0, equals);
  if (name.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  return std::make_pair(name, equals == std::string::npos ? std::string() : text.substr(equals + 1));
}

void readInfoLine(const std::string& line, SearchReport& report) {
  const std::vector<std::string> words = wordsOf(line);
  if (words.empty() || words[0] != "info") return;
  // Each key needs a following word, so a trailing key is ignored. Later keys on the line, and
  // later lines, overwrite what the report already holds.
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    const std::string& key = words[i];
    if (key == "string" || key == "pv") return;  // free text and moves follow
    int value = 0;
    if (key == "depth" && parseInt(words[i + 1], value)) {
      report.depth = value;
      ++i;
    } else if (key == "score" && i + 2 < words.size() && parseInt(words[i + 2], value)) {
      if (words[i + 1] == "cp")
        report.scoreCp = value;
      else if (words[i + 1] == "mate")
        report.scoreCp = value > 0 ? MATE_SCORE_CP - value : -MATE_SCORE_CP - value;
      i += 2;
    }
  }
}

std::string UciPlayer::ensureStarted() {
  // A running engine returns empty at once, so this can be called before every game.
  if (process.running()) return "";
  const std::vector<std::string> words = splitCommandLine(spec.command);
  if (std::string error = process.start(words, spec.directory); !error.empty()) return error;
  // One answerTimeout covers the whole exchange up to uciok; readyok gets a fresh deadline.
  const auto deadline = Clock::now() + answerTimeout;
  std::string line;
  process.writeLine("uci");
  for (;;) {
    const auto status = process.readLine(line, deadline);
    if (status != ChildProcess::ReadStatus::LINE) {
      lost();
      return status == ChildProcess::ReadStatus::CLOSED ? "it ended before uciok" : "no uciok in time";
    }
    // Any "id name" seen before uciok is kept; without one, the program's file name is used once
    // the engine is ready.
    if (line.rfind("id name ", 0) == 0) idName = line.substr(8);
    const std::vector<std::string> lineWords = wordsOf(line);
    if (!lineWords.empty() && lineWords[0] == "uciok") break;
  }
  for (const auto& [name, value] : spec.options)
    process.writeLine("setoption name " + name + (value.empty() ? "" : " value " + value));
  process.writeLine("isready");
  switch (waitFor("readyok", Clock::now() + answerTimeout)) {
    case Status::CRASHED: return "it ended before readyok";
    case Status::NO_ANSWER: return "no readyok in time";
    case Status::OK: break;
  }
  if (idName.empty()) idName = std::filesystem::path(words[0]).filename().string();
  return "";
}

UciPlayer::Status UciPlayer::newGame() {
  if (!process.writeLine("ucinewgame") || !process.writeLine("isready")) {
    lost();
    return Status::CRASHED;
  }
  return waitFor("readyok", Clock::now() + answerTimeout);
}

UciPlayer::Reply UciPlayer::search(const std::string& positionLine, const std::string& goLine,
                                   std::optional<milliseconds> flagAfter) {
  Reply reply;
  const bool positionSent = process.writeLine(positionLine);
  // Timing starts once the position line is written, just before go is sent.
  const auto start = Clock::now();
  if (!positionSent || !process.writeLine(goLine)) {
    lost();
    reply.status = Status::CRASHED;
    return reply;
  }
  // Without a flag the engine has answerTimeout from go; with one, it has flagAfter.
  auto deadline = start + flagAfter.value_or(answerTimeout);
  std::string line;
  for (;;) {
    const auto status = process.readLine(line, deadline);
    const auto now = Clock::now();
    // Updated on every read, so a returned reply holds the time up to its last line.
    reply.elapsedMs = std::chrono::duration_cast<milliseconds>(now - start).count();
    if (status == ChildProcess::ReadStatus::CLOSED) {
      // An engine whose output closed gets EXIT_GRACE to report its exit status.
      lost(EXIT_GRACE);
      reply.status = Status::CRASHED;
      return reply;
    }
    if (status == ChildProcess::ReadStatus::TIMEOUT) {
      // The first timeout under a flag sends stop and grants answerTimeout more. A second timeout,
      // or any timeout without a flag, counts as no answer.
      if (flagAfter && !reply.late) {
        reply.late = true;
        process.writeLine("stop");
        deadline = now + answerTimeout;
        continue;
      }
      lost();
      reply.status = Status::NO_ANSWER;
      return reply;
    }
    const std::vector<std::string> words = wordsOf(line);
    if (!words.empty() && words[0] == "bestmove") {
      // A bestmove without a move gives an empty move. A bestmove after stop still has status OK,
      // with late set.
      reply.move = words.size() > 1 ? words[1] : "";
      return reply;
    }
    readInfoLine(line, reply.report);
  }
}

void UciPlayer::quit() {
  if (!process.running()) return;
  process.writeLine("quit");
  process.finish(Clock::now() + QUIT_GRACE);
}

UciPlayer::Status UciPlayer::waitFor(const std::string& word, Clock::time_point deadline) {
  std::string line;
  for (;;) {
    const auto status = process.readLine(line, deadline);
    if (status != ChildProcess::ReadStatus::LINE) {
      const bool closed = status == ChildProcess::ReadStatus::CLOSED;
      lost(closed ? EXIT_GRACE : milliseconds(0));
      return closed ? Status::CRASHED : Status::NO_ANSWER;
    }
    const std::vector<std::string> words = wordsOf(line);
    if (!words.empty() && words[0] == word) return Status::OK;
  }
}

// The described result of finish becomes howItEnded; silent engines get a grace of 0.
void UciPlayer::lost(milliseconds grace) { ending = describeEnd(process.finish(Clock::now() + grace)); }

}  // namespace tarvelo::match
