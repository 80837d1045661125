// A match between two UCI engines: games from a list of start positions, each played twice with
// the colours exchanged, several at once, reported game by game and summed up (score, Elo with its
// interval, LOS, faults, and the SPRT when one is asked for).
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "match_game.h"
#include "uci_player.h"

namespace tarvelo::match {

struct SprtSettings {
  double elo0 = 0, elo1 = 0;
  double alpha = 0.05, beta = 0.05;
};

struct MatchSettings {
  EngineSpec engines[2];              // the first and the second engine
  std::vector<std::string> openings;  // six-field FENs the referee accepts
  int games = 0;
  int concurrency = 1;
  MoveLimits limits;
  Adjudication adjudication;
  std::chrono::milliseconds answerTimeout{30000};
  std::string pgnFile;  // empty: no PGN
  std::optional<SprtSettings> sprt;
};

// Reads start positions, one FEN or EPD record a line (blank lines and lines starting with '#'
// skipped), as six-field FENs the referee accepts. Empty `error` when every line was accepted.
std::vector<std::string> readOpenings(const std::string& path, std::string& error);

// Plays the match, the game lines and the summary going to `out`, problems to standard error.
// Returns 0 after a completed match, 1 when an engine made an illegal move, crashed, did not
// answer or could not be started (or the PGN file could not be written).
int runMatch(const MatchSettings& settings, std::FILE* out);

}  // namespace tarvelo::match
