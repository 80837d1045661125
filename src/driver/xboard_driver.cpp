/*
 * Reads xboard command lines, upper-cases them, and runs the matching action on the game, the
 * search engine's state, the clock settings or the log; text that matches no command is tried as
 * the opponent's move. Commands that change the game record first stop the thinking thread, then
 * call followGameChanges so the search's state matches the game again. A handler can answer
 * Next::GO, which handleLine turns into a second dispatch of "GO" to start the engine's search, or
 * Next::QUIT, which ends the loop. Free helpers turn play codes into announcements and result
 * texts into learning outcomes.
 */
#include "driver/xboard_driver.h"

#include <fstream>

#include "board/notation.h"
#include "board/setup.h"
#include "driver/clock_commands.h"
#include "driver/numbers.h"
#include "driver/output.h"
#include "search/game_changes.h"
#include "search/search_control.h"

namespace tarvelo {

namespace {

// For a person at a terminal; interfaces never send "help".
constexpr std::string_view HELP_TEXT =
    "Commands of the xboard protocol (version 2):\n"
    "  xboard, protover 2, accepted, new, force, go, ?, white, black, level MOVES MINUTES INCREMENT,\n"
    "  st SECONDS, sd DEPTH, time T, otim T, post, nopost, hard, easy, analyze, exit, ., undo, remove,\n"
    "  setboard FEN, ping N, name NAME, result RESULT, quit; moves in coordinate notation (e2e4, e7e8q)\n"
    "Console commands:\n"
    "  print (the board), edit (the board editor), position FILE (a position file),\n"
    "  partie FILE (a game file), help\n"
    "With \"uci\" as its first command the engine speaks the UCI protocol instead.";

// substr clamps to the line's length, so a line shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Lines are upper-cased before matching, except the position text after "SETBOARD".
std::string normalise(const std::string& raw) {
  std::string line = raw;
  // On a line shorter than 8 characters this is the whole line, which then cannot equal
  // "SETBOARD".
  std::string head = line.substr(0, 8);
  toUpperAscii(head);
  if (head == "SETBOARD") {
    // Only the command word is upper-cased, because FEN tells White's men from Black's by letter
    // case.
    line.replace(0, 8, head);
    return line;
  }
  // Every other line, move text included, is matched in upper case.
  toUpperAscii(line);
  return line;
}

// File names keep the case they were typed in; the upper-cased name is tried when that one
// cannot be opened.
std::string fileNameFrom(const std::string& raw, size_t prefix) {
  // `prefix` is the length of the command word and its blank, so this is the name as it was typed.
  const std::string name = raw.substr(prefix);
  // The stream is opened only to test the name and closes at the end of the statement.
  if (std::ifstream(name).is_open()) return name;
  std::string upper = name;
  toUpperAscii(upper);
  // Returned even when it cannot be opened either; the loader then reports the failure.
  return upper;
}

}  // namespace

std::string gameEndText(int code, std::string_view moveText, Color sideToMove) {
  const std::string move(moveText);
  switch (code) {
    case PLAY_REJECTED: return "Illegal move (error): " + move;
    case PLAY_NOT_FOUND: return "Illegal move: " + move;
    case PLAY_NEEDS_PROMOTION: return "Illegal move (promote?): " + move;
    // `sideToMove` is the side after the move, so Black to move and mated gives "1-0".
    case PLAY_MATE: return sideToMove == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}";
    case PLAY_STALEMATE: return "1/2-1/2 {Stalemate}";
    case PLAY_REPETITION: return "1/2-1/2 {Triple repetition}";
    case PLAY_FIFTY_MOVES: return "1/2-1/2 {50 moves rule}";
    case PLAY_DEAD_DRAW: return "1/2-1/2 {Insufficient material}";
    case RESIGNS: return "resign";
    // PLAY_OK and every code without a text give an empty string, which callers test before
    // writing.
    default: return {};
  }
}

int resultOutcome(std::string_view result, Color engineSide) {
  // Only the beginning of the text is compared, so "1-0 {White mates}" counts; with engineSide
  // BLACK, "0-1" gives 2.
  if (startsWith(result, "1/2-1/2")) return 1;
  if (startsWith(result, "1-0")) return engineSide == WHITE ? 2 : 0;
  if (startsWith(result, "0-1")) return engineSide == BLACK ? 2 : 0;
  return -1;
}

XboardDriver::XboardDriver(Engine& engine, Game& game, GameLog& log, SearchBackend backend)
    : engine(engine), game(game), log(log), backend(std::move(backend)) {
  // The game may come newly made or set up: the search's state follows it before the first command.
  followGameChanges(engine, game);
}

// Stops and joins the thread, so it never runs on after the members it uses are gone.
XboardDriver::~XboardDriver() { stopThinking(); }

bool readCommands(std::istream& in, const std::function<bool(const std::string&)>& handle) {
  std::string line;
  for (;;) {
    if (!std::getline(in, line)) {
      // A failure with neither end-of-file nor a bad stream only set failbit; it is cleared and
      // reading goes on.
      if (in.eof() || in.bad()) return false;
      in.clear();
      continue;
    }
    if (!handle(line)) return true;
  }
}

void XboardDriver::run(std::istream& in) {
  // True means "QUIT" was handled, and it has already stopped the thread and closed the log.
  if (readCommands(in, [&](const std::string& raw) { return handleLine(raw, in); })) return;
  // The end of the input ends the engine as "QUIT" does, so that no search outlives the game.
  stopThinking();
  log.close();
}

bool XboardDriver::handleLine(const std::string& raw, std::istream& in) {
  const std::string line = normalise(raw);
  // The raw line goes along because file names keep the case they were typed in.
  Next next = dispatch(line, raw, in);
  // GO comes from ANALYZE, from NEW or UNDO in analysis, and from an opponent's move outside force
  // mode.
  if (next == Next::GO) next = dispatch("GO", "GO", in);
  return next != Next::QUIT;
}

void XboardDriver::flushPendingPong() {
  if (pendingPong.empty()) return;
  writeLine(pendingPong);
  pendingPong.clear();
}

XboardDriver::Next XboardDriver::dispatch(const std::string& line, const std::string& raw, std::istream& in) {
  // Tested first: any line beginning with these two letters starts thinking.
  if (startsWith(line, "GO")) {
    startThinking();
  } else if (line == "FORCE") {
    stopThinking();
    // In force mode playOpponentMove answers DONE, so moves are entered without a reply.
    forceMode = true;
  } else if (line == "?") {
    stopThinking();
  } else if (line == "UNDO") {
    stopThinking();
    const int undone = game.takeBack();
    followGameChanges(engine, game);
    // A nonzero result from takeBack means nothing could be taken back.
    if (undone != 0) {
      writeLine("Error (command not legal now): undo");
    } else if (analyzeMode.load()) {
      // Analysis goes on with the shortened game.
      return Next::GO;
    }
  } else if (line == "REMOVE") {
    stopThinking();
    // Two half-moves go back; only the second call's result decides the error.
    game.takeBack();
    const int removed = game.takeBack();
    followGameChanges(engine, game);
    if (removed != 0) writeLine("Error (command not legal now): remove");
  } else if (startsWith(line, "LEVEL")) {
    // Clears the "st" time, so that the clock settings decide again.
    fixedMoveSeconds = 0;
    if (!parseLevel(std::string_view(line).substr(5), timeControl)) writeLine("Error (command not legal)");
  } else if (startsWith(line, "ST ")) {
    setMoveTime(std::string_view(line).substr(3), line);
  } else if (startsWith(line, "SD ")) {
    setDepthLimit(std::string_view(line).substr(3), line);
  } else if (startsWith(line, "TIME")) {
    setClock(std::string_view(line).substr(4), timeControl.ownClock);
  } else if (startsWith(line, "OTIM")) {
    setClock(std::string_view(line).substr(4), timeControl.opponentClock);
  } else if (line == "EXIT") {
    stopThinking();
    // Leaves analysis without starting a search.
    analyzeMode = 0;
  } else if (line == "WHITE") {
    // The engine takes the colour other than the one named.
    engineSide = BLACK;
  } else if (line == "BLACK") {
    engineSide = WHITE;
  } else if (line == ".") {
    backend.status();
  } else if (line == "POST") {
    engine.control.post = 1;
  } else if (line == "NOPOST") {
    engine.control.post = 0;
  } else if (line == "HARD") {
    // The thinking thread reads this after its move to decide whether to ponder.
    ponderEnabled = 1;
  } else if (line == "EASY") {
    ponderEnabled = 0;
  } else if (line == "QUIT") {
    // Stopped before the log closes, because the thread writes its moves to the log.
    stopThinking();
    log.close();
    return Next::QUIT;
  } else if (line == "NEW") {
    newGame();
    // analyzeMode survives "NEW", so analysis starts again from the new game's position.
    if (analyzeMode.load()) return Next::GO;
  } else if (line == "ANALYZE") {
    stopThinking();
    analyzeMode = 1;
    return Next::GO;
  } else if (line == "EDIT") {
    stopThinking();
    // The editor reads its own lines from `in`, which is why dispatch carries the stream.
    editMode(game, game.sideToMove, in);
    followGameChanges(engine, game);
  } else if (startsWith(line, "SETBOARD")) {
    setBoard(std::string_view(line).substr(8));
  } else if (startsWith(line, "POSITION ")) {
    // 9 is the length of "POSITION "; the raw line keeps the file name's case.
    loadPosition(raw, 9);
  } else if (line == "PRINT") {
    stopThinking();
    std::string diagram = boardDiagram(game);
    if (!diagram.empty() && diagram.back() == '\n') diagram.pop_back();
    writeLine(diagram);
  } else if (startsWith(line, "PARTIE ")) {
    // 7 is the length of "PARTIE ".
    loadGame(raw, 7);
  } else if (startsWith(line, "XBOARD") || startsWith(line, "RESET") || startsWith(line, "ACCEPTED")) {
    // Nothing to do.
  } else if (startsWith(line, "PROTOVER 2")) {
    // done=1 ends the feature list for the interface.
    writeLine("feature myname=\"" + engineName + "\" name=1 ping=1 analyze=1 setboard=1 done=1");
  } else if (startsWith(line, "NAME")) {
    // When the upper-cased name contains any of the four listed names, the draw score becomes 100;
    // the loop stops at the first match.
    const std::string name = line.substr(4);
    for (const char* strong : {"CRAFTY", "ANMON", "YACE", "RUFFIAN"})
      if (name.find(strong) != std::string::npos) {
        engine.setDrawScore(100);
        break;
      }
  } else if (startsWith(line, "RESULT")) {
    takeResult(line);
  } else if (startsWith(line, "PING")) {
    // "PING 7" gives "pong 7": the blank and number are kept as sent.
    pendingPong = "pong" + line.substr(4);
    flushPendingPong();
  } else if (line == "HELP") {
    writeLine(HELP_TEXT);
  } else {
    // The handler's Next is passed on, so a legal move can start the engine's reply.
    return playOpponentMove(line);
  }
  return Next::DONE;
}

XboardDriver::Next XboardDriver::playOpponentMove(const std::string& line) {
  // Whether the text is a move does not depend on the side; the side (for castling) is read
  // only once the thread, which changes it, has stopped.
  if (parseCoordinateMove(line, WHITE) == NO_MOVE) {
    writeLine("Error (unknown command): " + line);
    return Next::DONE;
  }
  // The thread may be playing on the game, so it is stopped before sideToMove is read and the move
  // is made.
  stopThinking();
  const Move move = parseCoordinateMove(line, game.sideToMove);
  // Formatted before playMove, because it describes the move from the position it is played in.
  const std::string logLine = formatMoveLine(game, move, "");
  const int code = game.playMove(move);
  // Codes from PLAY_MATE upward are logged along with PLAY_OK; the other codes are not.
  if (code == PLAY_OK || code >= PLAY_MATE) {
    log.write(logLine);
    log.flush();
  }
  if (code != PLAY_OK) writeLine(gameEndText(code, line, game.sideToMove));
  // The reply is asked for after PLAY_OK or a code above PLAY_STALEMATE, outside force mode;
  // startThinking still declines when the game is no longer IN_PROGRESS.
  return (code == PLAY_OK || code > PLAY_STALEMATE) && !forceMode ? Next::GO : Next::DONE;
}

void XboardDriver::setBoard(std::string_view text) {
  stopThinking();
  const int result = setPositionFromText(game, text);
  // Done even after a rejection, so the search's state matches whatever the game now holds.
  followGameChanges(engine, game);
  // Rejected, or set up with the side not to move in check: there is no game to play either way.
  if (result == SETUP_REJECTED || result == SETUP_IN_CHECK) writeLine("tellusererror Illegal position");
}

void XboardDriver::loadPosition(const std::string& raw, size_t prefix) {
  stopThinking();
  const PositionFileResult result = loadPositionFile(game, fileNameFrom(raw, prefix));
  // Followed on every outcome, failures included.
  followGameChanges(engine, game);
  if (result == PositionFileResult::CANNOT_OPEN) writeLine("Quel Fichier?!");
  if (result == PositionFileResult::REJECTED) writeLine("Erreur");
}

void XboardDriver::loadGame(const std::string& raw, size_t prefix) {
  stopThinking();
  loadGameFile(game, fileNameFrom(raw, prefix));
  // Resignation counting starts afresh for the loaded game.
  resignCount = lastScore = 0;  // another game
  followGameChanges(engine, game);
}

void XboardDriver::takeResult(const std::string& line) {
  stopThinking();
  // "RESULT 1-0 {White mates}" gives "1-0 {White mates}"; a line without a blank returns without
  // learning or logging.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return;
  const std::string result = line.substr(blank + 1);
  const int outcome = resultOutcome(result, engineSide);
  // Outcome -1, as for "*", teaches nothing, and the learn hook may be empty.
  if (outcome >= 0 && backend.learn) backend.learn(game, outcome, engineSide);
  log.writeResult(result);
}

void XboardDriver::setMoveTime(std::string_view text, const std::string& line) {
  const double seconds = readDouble(text);
  // "ST 5" keeps 5 seconds, which searchLimits turns into 5000 ms for both the soft and hard
  // limits.
  if (seconds <= 0 || seconds > double(UNLIMITED_MS) / 1000) {
    writeLine("Error (bad argument): " + line);
    return;
  }
  fixedMoveSeconds = seconds;
}

void XboardDriver::setDepthLimit(std::string_view text, const std::string& line) {
  size_t used = 0;
  const int depth = readInt(text, &used);
  // `used` 0 means no number was read; "SD 0" is rejected like text.
  if (used == 0 || depth < 1) {
    writeLine("Error (bad argument): " + line);
    return;
  }
  depthLimit = depth;
}

void XboardDriver::newGame() {
  stopThinking();
  // analyzeMode and timeControl are kept across a new game; the per-game settings are reset.
  engineSide = WHITE;
  forceMode = false;
  fixedMoveSeconds = 0;
  depthLimit = NO_DEPTH_LIMIT;
  resignCount = lastScore = 0;
  game.newGame();
  // The starting moves are built after the game is reset, on its fresh record.
  game.buildStartMoves();
  followGameChanges(engine, game);
  log.writeHeader();
}

}  // namespace tarvelo
