/*
 * Writes a match game as PGN. The tag section is built from the header and the record, with values
 * escaped. Moves then pass through `Wrapper`, which packs words into lines of up to 80 characters.
 * Each move is followed by a comment with its score, depth and time. The reason for the ending is
 * added as a final comment before the result token.
 */
#include "pgn.h"

#include <cstdio>
#include <cstdlib>

namespace tarvelo::match {

namespace {

// The Termination tag's standard words.
const char* terminationTag(Termination termination) {
  // Crash and no answer both map to "abandoned"; the three adjudication kinds share
  // "adjudication".
  switch (termination) {
    case Termination::TIME_FORFEIT: return "time forfeit";
    case Termination::DRAW_ADJUDICATION:
    case Termination::RESIGN_ADJUDICATION:
    case Termination::MAXIMUM_LENGTH: return "adjudication";
    case Termination::ILLEGAL_MOVE: return "illegal move";
    case Termination::CRASH:
    case Termination::NO_ANSWER: return "abandoned";
    default: return "normal";
  }
}

std::string quotedTag(const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // A quote or backslash in a value is escaped with a backslash so it cannot end the tag early.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return std::string("[") + name + " \"" + escaped + "\"]\n";
}

// Appends words to lines of at most 80 characters.
class Wrapper {
 public:
  void add(const std::string& word) {
    // A word is never split, so a single word longer than 80 characters gets a line of its own
    // that exceeds the limit.
    if (!line.empty() && line.size() + 1 + word.size() > 80) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  std::string finish() { return text + line + "\n"; }

 private:
  std::string text, line;
};

}  // namespace

std::string scoreText(int scoreCp) {
  // Scores within 1000 of `MATE_SCORE_CP` are treated as mate, and the distance from
  // `MATE_SCORE_CP` is the count shown. For example, `MATE_SCORE_CP` minus 3 prints "+M3".
  if (std::abs(scoreCp) > MATE_SCORE_CP - 1000) {
    const int moves = MATE_SCORE_CP - std::abs(scoreCp);
    return (scoreCp > 0 ? "+M" : "-M") + std::to_string(moves);
  }
  char text[32];
  // Centipawns are shown as pawns with a sign. For example, 35 gives "+0.35" and 0 gives "+0.00".
  std::snprintf(text, sizeof text, "%+.2f", scoreCp / 100.0);
  return text;
}

std::string pgnText(const PgnHeader& header, const GameRecord& record) {
  std::string text = quotedTag("Event", header.event) + quotedTag("Site", "?") + quotedTag("Date", header.date) +
                     quotedTag("Round", std::to_string(header.round)) + quotedTag("White", header.white) +
                     quotedTag("Black", header.black) + quotedTag("Result", resultText(record.result)) +
                     quotedTag("SetUp", "1") + quotedTag("FEN", record.fen) +
                     quotedTag("PlyCount", std::to_string(record.moves.size())) +
                     quotedTag("TimeControl", header.timeControl) +
                     quotedTag("Termination", terminationTag(record.termination)) + "\n";
  Wrapper moves;
  int number = record.firstMoveNumber;
  Color side = record.firstMover;
  // A game that starts with Black opens with "N...", so Black's first move is still numbered.
  if (side == BLACK && !record.moves.empty()) moves.add(std::to_string(number) + "...");
  for (const PlayedMove& move : record.moves) {
    if (side == WHITE) moves.add(std::to_string(number) + ".");
    moves.add(move.san);
    std::string comment = "{";
    if (move.scoreCp)
      comment.append(scoreText(*move.scoreCp)).append("/").append(std::to_string(move.depth)).append(" ");
    char timeText[32];
    // For example, 1234 ms gives "1.234s}", which closes the comment.
    std::snprintf(timeText, sizeof timeText, "%.3fs}", double(move.elapsedMs) / 1000);
    moves.add(comment.append(timeText));
    // The move number advances after Black's move, as in PGN.
    if (side == BLACK) ++number;
    side = ~side;
  }
  moves.add(std::string("{").append(reasonText(record)).append("}"));
  moves.add(resultText(record.result));
  return text + moves.finish() + "\n";
}

}  // namespace tarvelo::match
