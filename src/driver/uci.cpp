#include "driver/uci.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "board/movegen.h"
#include "board/setup.h"
#include "driver/output.h"
#include "driver/uci_go.h"
#include "driver/uci_text.h"
#include "search/game_changes.h"
#include "search/pv.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/time.h"

namespace tarvelo {

namespace {

// The search time of a "go" that has to run without its own thread, when it asked for none.
constexpr int64_t FALLBACK_MS = 6000;

void say(const std::string& text) { writeUciLine("info string " + text); }

}  // namespace

bool isUciCommand(std::string_view line) {
  const std::vector<std::string_view> words = splitWords(line);
  return words.size() == 1 && words[0] == "uci";
}

UciDriver::UciDriver(Engine& engine, Game& game, EngineConfig& config, SearchBackend backend)
    : options(engine, config), engine(engine), game(game), backend(std::move(backend)) {
  // The game may come newly made or set up: the search's state follows it before the first command.
  followGameChanges(engine, game);
  setUciMode(true);
  thinkingOutputWas = engine.control.setThinkingOutput(writeUciThinkingLine);
  postWas = engine.control.post.exchange(1);
}

UciDriver::~UciDriver() {
  stopSearch();
  engine.time.suspend(false);
  engine.control.setThinkingOutput(thinkingOutputWas);
  engine.control.post = postWas;
  setUciMode(false);
}

void UciDriver::run(std::istream& in) {
  if (!readCommands(in, [this](const std::string& line) { return handleLine(line); })) stopSearch();
}

bool UciDriver::handleLine(std::string_view line) {
  const std::vector<std::string_view> all = splitWords(line);
  // The protocol passes over unknown words at the start of a line and reads on from the first
  // command it knows.
  static constexpr std::string_view COMMANDS[] = {"uci",  "isready",   "ucinewgame", "position", "go",
                                                  "stop", "ponderhit", "setoption",  "debug",    "quit"};
  size_t first = 0;
  while (first < all.size() && std::find(std::begin(COMMANDS), std::end(COMMANDS), all[first]) == std::end(COMMANDS))
    ++first;
  if (first > 0) say("unknown command: " + std::string(wordsSpan(all[0], all[first - 1])));
  if (first == all.size()) return true;
  const std::vector<std::string_view> words(all.begin() + long(first), all.end());

  const std::string_view command = words[0];
  if (command == "uci") {
    identify();
  } else if (command == "isready") {
    writeUciLine("readyok");
  } else if (command == "ucinewgame") {
    newGame();
  } else if (command == "position") {
    setPosition(words);
  } else if (command == "go") {
    go(words);
  } else if (command == "stop") {
    stopSearch();
  } else if (command == "ponderhit") {
    ponderHit();
  } else if (command == "setoption") {
    setOption(words.size() > 1 ? wordsSpan(words[1], words.back()) : "");
  } else if (command == "quit") {
    stopSearch();
    return false;
  }
  // "debug": this engine has nothing more to say in debug mode.
  return true;
}

void UciDriver::identify() {
  writeUciLine("id name " + engineName);
  writeUciLine("id author The Tarvelo developers");
  for (const std::string& option : options.declarations()) writeUciLine(option);
  writeUciLine("uciok");
  // What start-up could not find, once, where the interface shows it.
  for (const std::string& note : startupNotes) say(note);
  startupNotes.clear();
}

void UciDriver::newGame() {
  stopSearch();
  game.newGame();
  game.buildStartMoves();
  followGameChanges(engine, game);
  startText.clear();
  playedMoves.clear();
}

void UciDriver::setPosition(const std::vector<std::string_view>& words) {
  stopSearch();
  size_t i = 1;
  std::string text;
  if (i < words.size() && words[i] == "startpos") {
    ++i;
  } else if (i < words.size() && words[i] == "fen") {
    for (++i; i < words.size() && words[i] != "moves"; ++i) {
      if (!text.empty()) text += ' ';
      text += words[i];
    }
    if (text.empty()) {
      say("position: fen needs a position text");
      return;
    }
  } else {
    say("position: expected startpos or fen");
    return;
  }
  std::vector<std::string> moves;
  if (i < words.size()) {
    if (words[i] != "moves") {
      say("position: unexpected \"" + std::string(words[i]) + "\"");
      return;
    }
    moves.assign(words.begin() + long(i) + 1, words.end());
  }

  // The usual case: the game so far and the moves played since. Anything else is set up anew.
  const bool continues = text == startText && moves.size() >= playedMoves.size() &&
                         std::equal(playedMoves.begin(), playedMoves.end(), moves.begin());
  if (continues) {
    playMoves(moves, playedMoves.size());
    return;
  }
  if (text.empty()) {
    // Another line of the same game keeps what the table knows; only "ucinewgame" empties it.
    game.newGame(false);
    game.buildStartMoves();
  } else {
    const int result = setPositionFromText(game, text);
    if (result == SETUP_REJECTED) {
      say("position: not a position: " + text);
      return;
    }
    if (result == SETUP_IN_CHECK) say("position: the side not to move is in check; there is nothing to search");
  }
  followGameChanges(engine, game);
  startText = text;
  playedMoves.clear();
  playMoves(moves, 0);
}

void UciDriver::playMoves(const std::vector<std::string>& moves, size_t from) {
  for (size_t i = from; i < moves.size(); ++i) {
    const Move move = parseUciMove(moves[i]);
    const int code = move ? game.playMove(move) : PLAY_NOT_FOUND;
    if (code < PLAY_OK || code == PLAY_NEEDS_PROMOTION) {
      say("position: illegal move " + moves[i] + "; it and the moves after it are not played");
      return;
    }
    playedMoves.push_back(moves[i]);
  }
}

void UciDriver::go(const std::vector<std::string_view>& words) {
  // The interface's clock runs from now: the time to set the search up counts too.
  const int64_t asked = engine.control.elapsedMs();
  if (isSearching()) {
    say("go: a search is running; stop it first");
    return;
  }
  GoRequest request;
  if (const std::string error = parseGo({words.begin() + 1, words.end()}, request); !error.empty()) {
    say(error);
    return;
  }
  if (thread.joinable()) thread.join();
  limits = searchLimits(request, game.sideToMove, options.goSettings());
  limits.startMs = asked;
  engine.control.stop = 0;
  infiniteSearch = request.infinite;
  ponderSearch = request.ponder;
  engine.time.suspend(ponderSearch);
  {
    std::lock_guard lock(resultMutex);
    holdResult = infiniteSearch || ponderSearch;
  }
  searching.store(true, std::memory_order_release);
  try {
    thread = std::thread([this] { searchMain(); });
  } catch (const std::system_error&) {
    // No thread: the search runs here, so nothing could stop it; it gets a time of its own.
    say("go: no thread for the search; searching without waiting for stop");
    engine.time.suspend(false);
    if (limits.hardMs == UNLIMITED_MS) limits.softMs = limits.hardMs = FALLBACK_MS;
    releaseResult();
    searchMain();
  }
}

void UciDriver::ponderHit() {
  if (!isSearching() || !ponderSearch) {
    say("ponderhit: the engine is not pondering");
    return;
  }
  // The limits now count, from the start of the search: pondering used the budget as it went.
  ponderSearch = false;
  engine.time.suspend(false);
  if (!infiniteSearch) releaseResult();
}

void UciDriver::setOption(std::string_view text) {
  stopSearch();
  const OptionChange change = options.set(text);
  for (const std::string& note : change.notes) say(note);
  if (!change.tablesReallocated) return;
  if (!engine.table.slots) {
    say("setoption: no memory for the hash tables");
    std::exit(1);
  }
}

void UciDriver::stopSearch() {
  if (!thread.joinable()) return;
  engine.control.requestStop();
  releaseResult();
  thread.join();
}

void UciDriver::releaseResult() {
  {
    std::lock_guard lock(resultMutex);
    holdResult = false;
  }
  resultReleased.notify_all();
}

void UciDriver::searchMain() {
  std::srand(unsigned(std::time(nullptr)));
  const ScoredMove result = backend.think(game, limits);
  {
    std::unique_lock lock(resultMutex);
    resultReleased.wait(lock, [this] { return !holdResult; });
  }
  const std::string answer = bestMoveText(result);
  // Done before the answer goes out: the interface may send its next "go" as soon as it has it.
  searching.store(false, std::memory_order_release);
  if (!isUsable(result)) say("no legal move in this position");
  writeUciLine(answer);
}

std::string UciDriver::bestMoveText(ScoredMove result) const {
  if (!isUsable(result)) return "bestmove 0000";
  const Move best = moveOf(result);
  std::string text = "bestmove " + uciMoveText(best);
  // The reply the search expects, when it is legal after the move: the interface may ponder on it.
  const bool bestInList = std::any_of(game.rootMoves, game.rootMoves + countMoves(game.rootMoves),
                                      [best](ScoredMove w) { return isUsable(w) && moveOf(w) == best; });
  if (const Move reply = moveOf(engine.play.ponder.expectedReply); reply && bestInList) {
    Position position = game.current;
    game.positionFromGame(position);
    ScoredMove replies[MOVE_LIST_CAPACITY];
    replies[0] = 0;
    if (!(makeMoveFor(game.sideToMove, replies, best, false, position) & ILLEGAL_MARK))
      for (const ScoredMove* w = replies; *w; ++w)
        if (isUsable(*w) && moveOf(*w) == reply) return text + " ponder " + uciMoveText(reply);
  }
  return text;
}

}  // namespace tarvelo
