// UCI transcripts with the real engine program over pipes. Expected lines are patterns (below);
// the search's "info depth" lines may come at any moment and are checked for their form, and
// skipped unless the expectation itself is such a line.
#include <gtest/gtest.h>

#include <thread>

#include "driver/pipe_transcript.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;

// Gives the length of the move at the start of `text`. It is 0 when the first four characters are
// not two squares as isSquare judges them, 5 when a promotion letter q, r, b or n follows, and 4
// otherwise. For "e7e8q ponder h8h7" it gives 5; for "e2e4 ponder" the fifth character is a blank,
// so it gives 4.
size_t moveLength(std::string_view text) {
  if (text.size() < 4 || !isSquare(text.substr(0, 2)) || !isSquare(text.substr(2, 2))) return 0;
  return text.size() > 4 && std::string_view("qrbn").find(text[4]) != std::string_view::npos ? 5 : 4;
}

// Whether `text` is `pattern`: its text as written, except for <move> (a move), <number> (an
// integer), <file> (a file letter), <any> (any text), <ponder> (nothing or " ponder <move>"),
// <moves> (one or more " <move>") and {a|b|...} (one of the alternatives, each a pattern).
bool matches(std::string_view text, std::string_view pattern) {
  // True when the pattern begins with the token `name`. Each branch below then drops that many
  // characters of the pattern before it matches the rest.
  const auto token = [&](std::string_view name) { return pattern.substr(0, name.size()) == name; };
  // An empty pattern accepts only empty text, so leftover characters fail the match. The trailing
  // blanks of "bestmove e2e4  " are one such case.
  if (pattern.empty()) return text.empty();
  if (token("<any>")) {
    // Tries every split, from the empty prefix up to the whole text (hence <=), so <any> can
    // swallow nothing or everything. "<any>" alone against "anything at all" succeeds at i = 15,
    // where both rests are empty.
    for (size_t i = 0; i <= text.size(); ++i)
      if (matches(text.substr(i), pattern.substr(5))) return true;
    return false;
  }
  if (token("<move>")) {
    const size_t n = moveLength(text);
    // When a promotion letter follows, this also tries the four-character move and leaves the
    // letter to the rest of the pattern. "e2e4b" against "<move>b" succeeds only this second way.
    return n > 0 &&
           (matches(text.substr(n), pattern.substr(6)) || (n == 5 && matches(text.substr(4), pattern.substr(6))));
  }
  if (token("<number>")) {
    // Allows an optional leading minus. `digits` keeps its length, so the check below needs at
    // least one digit after it: "-2" passes with n = 2 > 1, while "-" or "x" stop with n equal to
    // digits. A digit run ends at the first other character, so "1e3" leaves "e3" for the rest of
    // the pattern.
    size_t n = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = n;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n > digits && matches(text.substr(n), pattern.substr(8));
  }
  // Only the letters a to h count as a file.
  if (token("<file>"))
    return !text.empty() && text[0] >= 'a' && text[0] <= 'h' && matches(text.substr(1), pattern.substr(6));
  // <ponder> is rewritten into a group whose second alternative is empty. So "bestmove e2e4"
  // passes, while "bestmove e2e4 ponder" fails because " ponder " must be followed by a move.
  if (token("<ponder>")) return matches(text, "{ ponder <move>|}" + std::string(pattern.substr(8)));
  // <moves> expands into one " <move>" and a group that either repeats <moves> or ends, so at
  // least one move is needed. "hashfull 0 pv" against INFO thus fails, as the empty alternative
  // leaves " pv" unmatched.
  if (token("<moves>")) return matches(text, " <move>{<moves>|}" + std::string(pattern.substr(7)));
  if (pattern[0] == '{') {
    // The first '}' closes the group, so an alternative may hold tokens but no braces of its own.
    const size_t close = pattern.find('}');
    const std::string_view options = pattern.substr(1, close - 1), rest = pattern.substr(close + 1);
    for (size_t start = 0;;) {
      // The last alternative has no '|' after it; find returns npos, which min turns into the end
      // of the options.
      const size_t bar = std::min(options.find('|', start), options.size());
      // Each alternative is joined to everything after the group and matched as a whole, so a
      // choice is tested against the rest of the line too. "bestmove a7a6" against "bestmove
      // a7a{5|6}<ponder>" fails with "5" and succeeds with "6".
      if (matches(text, std::string(options.substr(start, bar - start)) + std::string(rest))) return true;
      if (bar == options.size()) return false;
      start = bar + 1;
    }
  }
  // Plain text up to the next place where a pattern may start.
  size_t n = 1;
  while (n < pattern.size() && pattern[n] != '<' && pattern[n] != '{') ++n;
  // n starts at 1, so a '<' or '{' that opens no token is still taken as plain text; "option name
  // <x> [y]" matches itself, "<x>" being no token. When the text runs out first, its prefix is
  // shorter than n and compares unequal.
  return text.substr(0, n) == pattern.substr(0, n) && matches(text.substr(n), pattern.substr(n));
}

// A best move with an optional ponder move and nothing after it.
const std::string BESTMOVE = "bestmove <move><ponder>";
// Every thinking line must have this form. The fields come in this fixed order, with seldepth,
// multipv and pv optional and nps required; a pv, when present, holds at least one move.
const std::string INFO =
    "info depth <number>{ seldepth <number>|}{ multipv <number>|} score {cp|mate} <number> nodes <number> nps "
    "<number> time <number> "
    "hashfull <number>{ pv<moves>|}";

// The full answer to "uci" with default options. "<empty>" is no token of matches, so the
// NalimovPath line must carry that text literally.
const std::vector<std::string> HANDSHAKE = {
    "id name Tarvelo 1.00",
    "id author <any>",
    "option name Hash type spin default 32 min 8 max 256",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name NalimovPath type string default <empty>",
    "option name NalimovCache type spin default 1 min 1 max 64",
    "option name Draw Score type spin default 0 min -7999 max 7999",
    "option name Threads type spin default 1 min 1 max 64",
    "option name Move Overhead type spin default 30 min 0 max 5000",
    "option name MultiPV type spin default 1 min 1 max 16",
    "option name UCI_AnalyseMode type check default false",
    "option name Clear Hash type button",
    "uciok",
};

// Started where it finds no configuration and no book, the engine says so once, after its first
// handshake.
std::vector<std::string> firstHandshake(bool bookThere = false) {
  std::vector<std::string> lines = HANDSHAKE;
  // The configuration notice is added in every case, the book notice only when bookThere is false.
  // The "<any>" in parentheses accepts whatever the engine prints there.
  lines.push_back("info string no configuration file tarvelo.cfg in the working directory (<any>): the defaults are used");
  if (!bookThere)
    lines.push_back(
        "info string no opening book Tarvelo.bo2 or Mini.bo2 in the working directory (<any>): playing without a book");
  return lines;
}

// A line sent, after an optional pause, and the lines it must produce.
struct Step {
  // The command written to the engine.
  std::string send;
  // Lines that must follow, in order; thinking lines between them are checked and skipped. An
  // empty list reads nothing, so any stray output turns up at the next step that reads.
  std::vector<std::string> expect;
  // Slept before sending, letting a search run or a time budget pass first.
  std::chrono::milliseconds pauseBefore{0};
};

struct Transcript {
  // Shown with each failure through SCOPED_TRACE in play.
  std::string name;
  std::vector<Step> steps;
};

// A prefix test: rfind from position 0 can match only at the start. "info string" lines are not
// thinking lines, so they must be expected explicitly.
bool isInfoLine(const std::string& line) { return line.rfind("info depth ", 0) == 0; }

// The next line that is not a thinking line (or, when `expected` is one, the next that matches
// it); every thinking line passed over must have the protocol's form.
std::optional<std::string> nextLine(EngineProcess& engine, const std::string& expected) {
  // Decided once, since the expectation stays the same while thinking lines are skipped.
  const bool wantInfo = isInfoLine(expected);
  for (;;) {
    // Each read is given 20s; an empty optional goes straight back to the caller.
    std::optional<std::string> line = engine.readLine(20s);
    // Any non-thinking line is handed back as it is, and converse then checks it against the
    // expectation.
    if (!line || !isInfoLine(*line)) return line;
    // Every thinking line is checked for form, even one that ends up returned.
    EXPECT_TRUE(matches(*line, INFO)) << *line;
    // A thinking line that does not fit the expected one is passed over, for example a depth 3
    // line while "info depth 4 <any>" is awaited.
    if (wantInfo && matches(*line, expected)) return line;
  }
}

void converse(EngineProcess& engine, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    // The pause comes before sending, so it counts from the moment the previous step's expected
    // lines were read.
    std::this_thread::sleep_for(step.pauseBefore);
    engine.send(step.send);
    for (const std::string& expected : step.expect) {
      const auto line = nextLine(engine, expected);
      // ASSERT_TRUE ends only this converse call when no line comes; the caller then goes on with
      // its own checks.
      ASSERT_TRUE(line) << "after \"" << step.send << "\" expected \"" << expected << "\"";
      EXPECT_TRUE(matches(*line, expected))
          << "after \"" << step.send << "\": \"" << *line << "\" is not \"" << expected << "\"";
    }
  }
}

void play(const Transcript& t) {
  // Labels every failure below with the transcript's name.
  SCOPED_TRACE(t.name);
  // Each transcript gets a fresh directory and engine, so options and positions never carry over
  // between transcripts. The engine finds neither configuration nor book there, which gives the
  // notices of firstHandshake().
  ScratchDir dir("uci");
  EngineProcess engine(dir.path.string(), "tarvelo");
  ASSERT_TRUE(engine.started());
  expectBanner(engine);
  converse(engine, {{"uci", firstHandshake()}});
  converse(engine, t.steps);
  // Nothing else may have been written: the answer to isready is the next line.
  converse(engine, {{"isready", {"readyok"}}});
  engine.send("quit");
  // After quit the engine must write nothing more, not even a late best move.
  EXPECT_EQ(engine.readToEnd(), std::vector<std::string>{});
  EXPECT_EQ(engine.waitExit(), 0);
}

// Checks matches on its own, against lines whose verdict is known, before the patterns are used on
// the engine.
TEST(UciProtocol, PatternsOfTheTranscripts) {
  struct Case {
    const char* text;
    std::string pattern;
    bool match;
  };
  const Case cases[] = {
      {"bestmove e2e4", BESTMOVE, true},
      {"bestmove e7e8q ponder h8h7", BESTMOVE, true},
      {"bestmove e2e4 ponder", BESTMOVE, false},
      {"bestmove e2e9", BESTMOVE, false},
      {"bestmove e2e4  ", BESTMOVE, false},
      {"info depth 3 seldepth 9 score mate -2 nodes 5 nps 9 time 0 hashfull 0 pv a1a8 h7h6q", INFO, true},
      {"info depth 2 score cp 0 nodes 0 nps 0 time 0 hashfull 0", INFO, true},
      {"info depth 2 score cp 0 nodes 0 time 0 hashfull 0 pv e2e4", INFO, false},
      {"info depth 2 score cp 0 nodes 0 nps 0 time 0 hashfull 0 pv", INFO, false},
      {"info depth x score cp 0 nodes 0 nps 0 time 0 hashfull 0", INFO, false},
      {"bestmove a7a6", "bestmove a7a{5|6}<ponder>", true},
      {"bestmove a7a4", "bestmove a7a{5|6}<ponder>", false},
      {"option name <x> [y]", "option name <x> [y]", true},
      {"anything at all", "<any>", true},
  };
  // Prints the text and the pattern with a failure.
  for (const Case& c : cases) EXPECT_EQ(matches(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(UciProtocol, HandshakeAndSearches) {
  // Each transcript is played by play in its own engine process.
  const std::vector<Transcript> transcripts = {
      {"handshake again, new game, debug", {{"uci", HANDSHAKE}, {"debug on", {}}, {"ucinewgame", {}}}},
      {"isready during a search",
       {{"go infinite", {}}, {"isready", {"readyok"}}, {"isready", {"readyok"}}, {"stop", {BESTMOVE}}}},
      {"go depth",
       {{"position startpos moves e2e4 e7e5", {}}, {"go depth 4", {"info depth 4 <any> pv <any>", BESTMOVE}}}},
      {"go movetime", {{"position startpos", {}}, {"go movetime 200", {BESTMOVE}}}},
      {"go searchmoves",
       {{"position startpos", {}}, {"go depth 3 searchmoves a2a3 h2h4", {"bestmove {a2a3|h2h4}<ponder>"}}}},
      {"go nodes", {{"position startpos", {}}, {"go nodes 3000", {BESTMOVE}}}},
      {"go with the clock",
       {{"position startpos moves d2d4", {}},
        {"go wtime 2000 btime 2000 winc 100 binc 100", {BESTMOVE}},
        {"go wtime 3000 btime 3000 movestogo 5", {BESTMOVE}},
        {"go btime -20 wtime 5", {BESTMOVE}}}},  // a clock run out still gets a move
      {"go mate: mating and mated",
       {{"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}},
        {"go mate 1", {"info depth 1 <any>score mate 1 <any> pv a1a8", "bestmove a1a8"}},
        {"position fen 7k/p7/6QK/8/8/8/8/8 b - - 0 1", {}},
        {"go depth 3", {"info depth 2 <any>score mate -1 <any>", "bestmove a7a{5|6}{ ponder g6g7| ponder g6h7|}"}}}},
      {"infinite: the move waits for stop even when the search has ended",
       {{"position fen 8/8/8/8/8/2k5/8/K6r w - - 0 1", {}},  // a1a2 is the only move
        {"go infinite", {"info depth 2 <any>"}},
        {"isready", {"readyok"}, 300ms},
        {"stop", {"bestmove a1a2<ponder>"}}}},
      {"ponder, then ponderhit",
       {{"position startpos moves e2e4 e7e5", {}},
        {"go ponder wtime 2000 btime 2000", {}},
        {"isready", {"readyok"}, 300ms},  // the budget has passed, but the opponent has not moved
        {"ponderhit", {BESTMOVE}}}},
      {"ponder, then stop",
       {{"position startpos moves e2e4", {}}, {"go ponder wtime 60000 btime 60000", {}}, {"stop", {BESTMOVE}}}},
      {"stop and ponderhit with nothing to stop",
       {{"stop", {}}, {"ponderhit", {"info string ponderhit: the engine is not pondering"}}}},
      {"go during a search",
       {{"go infinite", {}},
        {"go depth 1", {"info string go: a search is running; stop it first"}},
        {"stop", {BESTMOVE}}}},
      {"nothing to search",
       {{"position fen 4k3/8/8/8/8/8/8/4K2r b - - 0 1",
         {"info string position: the side not to move is in check; "
          "there is nothing to search"}},
        {"go depth 2", {"info string no legal move in this position", "bestmove 0000"}},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}},  // stalemate
        {"go", {"info string no legal move in this position", "bestmove 0000"}}}},
  };
  for (const Transcript& t : transcripts) play(t);
}

// With two threads every kind of search runs and ends as with one: the helper stops with the
// search that reports, whatever ends it.
TEST(UciProtocol, SearchesWithTwoThreads) {
  // Sent first in each transcript below, since each one starts a new engine whose Threads default
  // is 1.
  const Step twoThreads{"setoption name Threads value 2", {}};
  const std::vector<Transcript> transcripts = {
      {"depth, nodes and time",
       {twoThreads,
        {"position startpos moves e2e4 e7e5", {}},
        {"go depth 6", {"info depth 6 <any> pv <any>", BESTMOVE}},
        {"go nodes 20000", {BESTMOVE}},
        {"go movetime 300", {BESTMOVE}},
        {"go wtime 2000 btime 2000 winc 100 binc 100", {BESTMOVE}}}},
      {"infinite and ponder, stopped",
       {twoThreads,
        {"go infinite", {}},
        {"isready", {"readyok"}, 300ms},
        {"stop", {BESTMOVE}},
        {"position startpos moves d2d4", {}},
        {"go ponder wtime 60000 btime 60000", {}},
        {"isready", {"readyok"}, 300ms},
        {"ponderhit", {}},
        {"stop", {BESTMOVE}}}},
      {"mate found with two threads",
       {twoThreads,
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}},
        {"go mate 1", {"info depth 1 <any>score mate 1 <any> pv a1a8", "bestmove a1a8"}}}},
  };
  for (const Transcript& t : transcripts) play(t);
}

// Each position is checked by moves that are legal only if it was set up right, then searched.
TEST(UciProtocol, Positions) {
  // The two halves of the message for an illegal move, joined around the move itself.
  const std::string illegal = "info string position: illegal move ";
  const std::string notPlayed = "; it and the moves after it are not played";
  // A "go" after the position lines shows which moves were played: the rank of the best move's
  // first square tells the side to move.
  const std::vector<Transcript> transcripts = {
      {"castling on both wings",
       {{"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 f1e1 e8g8 g1h1 f8e8", {}},
        {"position fen r3k3/3p4/8/8/8/8/3P4/R3K3 w Qq - 0 1 moves e1c1 e8c8 d1e1 d8e8", {}},
        {"go depth 2", {BESTMOVE}}}},
      {"en passant",
       {{"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 a2a3 d6d5", {}}, {"go depth 2", {BESTMOVE}}}},
      {"promotions",
       {{"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8q h8h7 e8e1", {}},
        {"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8n h8h7 e8f6", {}},
        {"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8n h8h7 e8e1", {illegal + "e8e1" + notPlayed}},
        {"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8", {illegal + "e7e8" + notPlayed}}}},
      {"moves given one at a time, as interfaces do",
       {{"position startpos", {}},
        {"position startpos moves e2e4", {}},
        {"position startpos moves e2e4 e7e5", {}},
        {"position startpos moves e2e4 e7e5 g1f3", {}},
        {"position startpos moves e2e4 c7c5", {}},  // another line of the same game
        {"position startpos moves e2e4 c7c5 g1f3 d7d6 f1b5", {}},
        {"go depth 2", {"bestmove {c8d7|b8c6|b8d7|d8d7}<ponder>"}}}},  // Black answers the check
      {"an illegal move stops the list there",
       {{"position startpos moves e2e4 e2e4 e7e5", {illegal + "e2e4" + notPlayed}},
        {"go depth 1", {"bestmove <file>{7|8}<any>"}},  // Black to move: e7e5 was not played
        {"position startpos moves e2e5 e2e4", {illegal + "e2e5" + notPlayed}},
        {"go depth 1", {"bestmove <file>{1|2}<any>"}}}},  // White to move
      {"carriage returns and extra blanks",
       {{"  position   startpos  moves e2e4\r", {}}, {"go depth 1\r", {"bestmove <file>{7|8}<any>"}}}},
  };
  for (const Transcript& t : transcripts) play(t);
}

TEST(UciProtocol, Options) {
  // The Hash lines here give 2^16 entries per megabyte: 8 MB is 2^19, 16 MB 2^20, 64 MB 2^22 and
  // 256 MB 2^24. A second uci lists the values just set as defaults. An out-of-range value is
  // reported with the bound used, before the Hash size line.
  const std::vector<Transcript> transcripts = {
      {"values in range, then shown as the defaults",
       {{"setoption name Hash value 64", {"info string Hash: 2^22 entries, 64 MB"}},
        {"setoption name ponder value true", {}},
        {"setoption name OwnBook value false", {}},
        {"setoption name NalimovPath value /tables/five men",
         {"info string endgame table directory /tables/five men does not exist",
          "info string endgame tables: 0 table files registered"}},
        {"setoption name NalimovCache value 16",
         {"info string endgame table directory /tables/five men does not exist",
          "info string endgame tables: 0 table files registered"}},
        {"setoption name Draw Score value 25", {}},
        {"setoption name Threads value 2", {}},
        {"setoption name Move Overhead value 100", {}},
        {"setoption name MultiPV value 3", {}},
        {"setoption name UCI_AnalyseMode value true", {}},
        {"setoption name Clear Hash", {}},
        {"uci",
         {"id name Tarvelo 1.00", "id author <any>", "option name Hash type spin default 64 min 8 max 256",
          "option name Ponder type check default true", "option name OwnBook type check default false",
          "option name NalimovPath type string default /tables/five men",
          "option name NalimovCache type spin default 16 min 1 max 64",
          "option name Draw Score type spin default 25 min -7999 max 7999",
          "option name Threads type spin default 2 min 1 max 64",
          "option name Move Overhead type spin default 100 min 0 max 5000",
          "option name MultiPV type spin default 3 min 1 max 16",
          "option name UCI_AnalyseMode type check default true", "option name Clear Hash type button", "uciok"}},
        {"setoption name NalimovPath value <empty>", {"info string endgame tables: 0 table files registered"}},
        {"setoption name NalimovPath", {"info string endgame tables: 0 table files registered"}},
        {"go depth 1", {BESTMOVE}}}},
      {"out of range: clamped and said",
       {{"setoption name Hash value 4",
         {"info string setoption: Hash 4 is out of range, 8 used", "info string Hash: 2^19 entries, 8 MB"}},
        {"setoption name Hash value 99999",
         {"info string setoption: Hash 99999 is out of range, 256 used", "info string Hash: 2^24 entries, 256 MB"}},
        {"setoption name NalimovCache value 0",
         {"info string setoption: NalimovCache 0 is out of range, 1 used",
          "info string endgame tables: 0 table files registered"}},
        {"setoption name Draw Score value -10000",
         {"info string setoption: Draw Score -10000 is out of range, -7999 used"}},
        {"setoption name Threads value 0", {"info string setoption: Threads 0 is out of range, 1 used"}},
        {"go depth 1", {BESTMOVE}}}},
      {"malformed: nothing changes",
       {{"setoption name Hash value lots", {"info string setoption: Hash needs a whole number, not \"lots\""}},
        {"setoption name Hash", {"info string setoption: Hash needs a whole number, not \"\""}},
        {"setoption name Ponder value maybe", {"info string setoption: Ponder needs true or false, not \"maybe\""}},
        {"setoption name Contempt value 3", {"info string setoption: no option named \"Contempt\""}},
        {"setoption", {"info string setoption: expected \"name <option> [value <value>]\""}},
        {"setoption name", {"info string setoption: expected \"name <option> [value <value>]\""}},
        {"setoption value 3", {"info string setoption: expected \"name <option> [value <value>]\""}},
        {"uci", HANDSHAKE}}},
      {"a new hash table keeps the position",
       {{"position startpos moves e2e4 e7e5 g1f3", {}},
        {"setoption name Hash value 16", {"info string Hash: 2^20 entries, 16 MB"}},
        {"go depth 1", {"bestmove <file>{7|8}<any>"}}}},  // still Black to move
  };
  for (const Transcript& t : transcripts) play(t);
}

TEST(UciProtocol, MalformedLines) {
  // A byte string that is not plain text, expected back unchanged in the unknown-command message.
  const std::string binary = "\x80\xff\xe9t\xc3";
  // "foo bar isready" expects the leading words reported and then readyok, so isready found later
  // in a line is still acted on.
  const std::vector<Transcript> transcripts = {
      {"unknown commands",
       {{"foo", {"info string unknown command: foo"}},
        {"foo bar isready", {"info string unknown command: foo bar", "readyok"}},
        {"", {}},
        {"   ", {}},
        {"UCI", {"info string unknown command: UCI"}},
        {"protover 2", {"info string unknown command: protover 2"}},
        {"new", {"info string unknown command: new"}},
        {"help", {"info string unknown command: help"}},
        {binary, {"info string unknown command: " + binary}},
        {std::string(10000, 'q'), {"info string unknown command: " + std::string(10000, 'q')}}}},
      {"position lines",
       {{"position", {"info string position: expected startpos or fen"}},
        {"position somewhere", {"info string position: expected startpos or fen"}},
        {"position fen", {"info string position: fen needs a position text"}},
        {"position fen moves e2e4", {"info string position: fen needs a position text"}},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", {"info string position: not a position: 8/8/8/8/8/8/8/8 w - - 0 1"}},
        {"position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"info string position: not a position: <any>"}},
        {"position startpos e2e4", {"info string position: unexpected \"e2e4\""}},
        {"position startpos moves " + std::string(3000, 'x'),
         {"info string position: illegal move " + std::string(3000, 'x') + "; <any>"}},
        {"go depth 1", {"bestmove <file>{1|2}<any>"}}}},  // the start position stands
      {"go lines",
       {{"go depth", {"info string go: depth needs a whole number"}},
        {"go depth x", {"info string go: depth needs a whole number"}},
        {"go wtime 1e3", {"info string go: wtime needs a whole number"}},
        {"go movetime -5", {"info string go: movetime cannot be negative"}},
        {"go sideways", {"info string go: unknown parameter sideways"}},
        {"go depth 2 nodes 99999999999999999999", {BESTMOVE}}}},  // saturated: more than depth 2 takes
  };
  for (const Transcript& t : transcripts) play(t);
}

// The book is the xboard side's, switched by OwnBook, and UCI mode never writes into it.
TEST(UciProtocol, OwnBookAndNoLearning) {
  // The build directory macro and the file name join as adjacent string literals.
  const std::string book = TARVELO_BINARY_DIR "/Tarvelo.bo2";
  ASSERT_TRUE(std::filesystem::exists(book)) << "the build makes the default book";
  ScratchDir dir("uci-book");
  // Copied into the scratch directory, so the engine starts with a book there and
  // firstHandshake(true) leaves out the no-book notice.
  std::filesystem::copy_file(book, dir.path / "Tarvelo.bo2");
  // The book's bytes before the games, compared after the engine has exited.
  const std::string before = dir.read("Tarvelo.bo2");
  {
    EngineProcess engine(dir.path.string(), "tarvelo");
    expectBanner(engine);
    // The form a book move is reported in: depth 2, score 0 and no nodes, with a single move as
    // the pv.
    const std::string bookMove = "info depth 2 score cp 0 nodes 0 nps 0 time <number> hashfull <number> pv <move>";
    // With OwnBook off, a depth 1 line with seldepth must come, which the book form lacks. Once
    // the book is turned back on and a new game begins, the answer to 1. e2e4 is again a book
    // move.
    converse(engine, {{"uci", firstHandshake(true)},
                      {"ucinewgame", {}},
                      {"position startpos", {}},
                      {"go depth 3", {bookMove, BESTMOVE}},
                      {"setoption name OwnBook value false", {}},
                      {"go depth 3", {"info depth 1 seldepth <any>", BESTMOVE}},
                      {"setoption name OwnBook value true", {}},
                      {"ucinewgame", {}},
                      {"position startpos moves e2e4", {}},
                      {"go depth 3", {bookMove, BESTMOVE}},
                      {"isready", {"readyok"}}});
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
  }
  // The book file must be byte for byte what was copied in; the engine has already exited within
  // the block above.
  EXPECT_TRUE(dir.read("Tarvelo.bo2") == before);
}

// The node count of every line stays within the limit, and the search ends by itself there.
TEST(UciProtocol, NodeLimit) {
  ScratchDir dir("uci-nodes");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // The book is turned off, so the node counts below come from a search.
  converse(engine, {{"uci", firstHandshake()}, {"setoption name OwnBook value false", {}}, {"position startpos", {}}});
  engine.send("go nodes 20000");
  // The largest node count seen on any thinking line.
  uint64_t most = 0;
  for (;;) {
    const auto line = engine.readLine(20s);
    ASSERT_TRUE(line);
    // The first other line must be the best move, and it ends the loop.
    if (!isInfoLine(*line)) {
      EXPECT_TRUE(matches(*line, BESTMOVE)) << *line;
      break;
    }
    const std::vector<std::string> w = words(*line);
    const auto nodes = std::find(w.begin(), w.end(), "nodes");
    ASSERT_NE(nodes, w.end());
    // The word after "nodes" is the count.
    most = std::max(most, uint64_t(std::stoull(*(nodes + 1))));
  }
  // At most 20000, so the limit is kept.
  EXPECT_LE(most, 20000u);
  // Above 2000, so the search did not stop far short of the limit.
  EXPECT_GT(most, 2000u);
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(), 0);
}

TEST(UciProtocol, EndOfInputAndQuitDuringASearch) {
  // Two runs: one ends the input right after go infinite, the other sends quit first and then ends
  // it.
  for (const char* last : {"", "quit"}) {
    ScratchDir dir("uci-end");
    EngineProcess engine(dir.path.string(), "tarvelo");
    expectBanner(engine);
    // These are sent without reading answers; everything the engine writes is collected by
    // readToEnd below.
    for (const char* line : {"uci", "position startpos", "go infinite"}) engine.send(line);
    // The empty string sends no quit.
    if (*last) engine.send(last);
    // In the first run, the end of input is all that tells the engine to stop.
    engine.closeInput();
    const std::vector<std::string> rest = engine.readToEnd();
    // Both runs must end with exit code 0, the value of `last` naming the failing run.
    EXPECT_EQ(engine.waitExit(), 0) << last;
    ASSERT_FALSE(rest.empty());
    // The running search still ends with a best move, and it is the last line written.
    EXPECT_TRUE(matches(rest.back(), BESTMOVE)) << rest.back();
  }
}

}  // namespace
}  // namespace tarvelo
