// Match arithmetic: score, Elo difference with its 95 % interval, likelihood of superiority, and the
// sequential probability ratio test, from the first engine's results.
#pragma once

#include <array>
#include <cstdint>

namespace tarvelo::match {

// Scores of independent units (games, or pairs of games from one start position), each in [0, 1]:
// their number, mean and variance (of one unit, not of the mean).
struct ScoreSample {
  int64_t count = 0;
  double mean = 0;
  double variance = 0;
};

// Games won, drawn and lost: units of 1, 1/2 and 0.
ScoreSample trinomialSample(int64_t wins, int64_t draws, int64_t losses);
// pairsScoring[k]: pairs in which the first engine scored k half points (0 to 4); units of k/4.
ScoreSample pentanomialSample(const std::array<int64_t, 5>& pairsScoring);

// The logistic Elo difference of a score (minus and plus infinity at 0 and 1), and back.
double eloFromScore(double score);
double scoreFromElo(double elo);

struct EloEstimate {
  double elo = 0, low = 0, high = 0;  // the 95 % interval [low, high]
};
EloEstimate estimateElo(const ScoreSample& sample);

// The probability that the first engine is the stronger, from wins and losses (draws say nothing).
double likelihoodOfSuperiority(int64_t wins, int64_t losses);

// The log-likelihood ratio of H1 (Elo difference elo1) against H0 (elo0), in the normal
// approximation of the generalised SPRT; 0 while the sample has no variance.
double sprtLogLikelihoodRatio(const ScoreSample& sample, double elo0, double elo1);

enum class SprtDecision { CONTINUE, ACCEPT_H0, ACCEPT_H1 };

struct SprtBounds {
  double lower, upper;
};
// log(beta / (1 - alpha)) and log((1 - beta) / alpha).
SprtBounds sprtBounds(double alpha, double beta);
SprtDecision sprtDecision(double llr, const SprtBounds& bounds);

}  // namespace tarvelo::match
