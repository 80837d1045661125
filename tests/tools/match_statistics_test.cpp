// The match runner's arithmetic against values worked out by hand (the working is in the comments).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "match/statistics.h"

namespace tarvelo::match {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

void expectNear(double actual, double expected, double tolerance, const char* what) {
  if (std::isinf(expected))
    EXPECT_EQ(actual, expected) << what;
  else
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST(MatchStatistics, EloAndIntervalGameByGame) {
  struct Case {
    int64_t wins, draws, losses;
    double mean, variance, elo, low, high;
  };
  // mean = (W + D/2) / N; variance = (W (1 - mean)^2 + D (1/2 - mean)^2 + L mean^2) / N;
  // interval = Elo(mean -+ 1.96 sqrt(variance / N)), Elo(s) = -400 log10(1/s - 1).
  const Case cases[] = {
      // 0.5, (10/4 + 10/4) / 40 = 0.125; half width 1.96 * 0.0559 = 0.1096: Elo(0.6096) = 77.39.
      {10, 20, 10, 0.5, 0.125, 0, -77.389, 77.389},
      // 0.7, (30 * 0.09 + 10 * 0.04 + 10 * 0.49) / 50 = 0.16; 0.7 -+ 0.1109: [0.5891, 0.8109].
      {30, 10, 10, 0.7, 0.16, 147.191, 62.601, 252.879},
      // 0.25, (5 * 0.5625 + 15 * 0.0625) / 20 = 0.1875; 0.25 -+ 0.1898.
      {5, 0, 15, 0.25, 0.1875, -190.849, -477.292, -42.054},
      // 0.875, (3 / 64 + 9 / 64) / 4 = 0.046875; 0.875 + 0.2122 passes 1: no upper bound.
      {3, 1, 0, 0.875, 0.046875, 338.039, 117.419, INF},
      // Every game drawn: no spread, the interval closes on the estimate.
      {0, 6, 0, 0.5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ScoreSample sample = trinomialSample(c.wins, c.draws, c.losses);
    EXPECT_EQ(sample.count, c.wins + c.draws + c.losses);
    EXPECT_DOUBLE_EQ(sample.mean, c.mean) << c.wins << "/" << c.draws << "/" << c.losses;
    EXPECT_NEAR(sample.variance, c.variance, 1e-12) << c.wins << "/" << c.draws << "/" << c.losses;
    const EloEstimate elo = estimateElo(sample);
    expectNear(elo.elo, c.elo, 0.001, "elo");
    expectNear(elo.low, c.low, 0.001, "low");
    expectNear(elo.high, c.high, 0.001, "high");
  }
}

TEST(MatchStatistics, EloAndIntervalByGamePairs) {
  struct Case {
    std::array<int64_t, 5> pairs;  // by the first engine's points: 0, 0.5, 1, 1.5, 2
    double mean, variance, low, high;
  };
  // Pair scores 0, 1/4, 1/2, 3/4, 1; the variance is that of one pair's score.
  const Case cases[] = {
      // 0.5; (2 * 1/4 + 4 * 1/16) / 10 = 0.075; 0.5 -+ 1.96 sqrt(0.0075) = 0.5 -+ 0.1697.
      {{1, 2, 4, 2, 1}, 0.5, 0.075, -122.818, 122.818},
      // (0.25 + 1.5 + 3.75 + 1) / 10 = 0.65; (0.16 + 3 * 0.0225 + 5 * 0.01 + 0.1225) / 10 = 0.04.
      {{0, 1, 3, 5, 1}, 0.65, 0.04, 18.112, 213.812},
  };
  for (const Case& c : cases) {
    const ScoreSample sample = pentanomialSample(c.pairs);
    EXPECT_EQ(sample.count, 10);
    EXPECT_DOUBLE_EQ(sample.mean, c.mean);
    EXPECT_NEAR(sample.variance, c.variance, 1e-12);
    const EloEstimate elo = estimateElo(sample);
    EXPECT_NEAR(elo.elo, eloFromScore(c.mean), 1e-9);
    EXPECT_NEAR(elo.low, c.low, 0.001);
    EXPECT_NEAR(elo.high, c.high, 0.001);
  }
}

TEST(MatchStatistics, EloOfAScoreAndBack) {
  // 10^(100/400) = 1.7783: 1.7783 / 2.7783 = 0.64006; a score of 3/4 is 400 log10(3) = 190.85.
  EXPECT_NEAR(scoreFromElo(100), 0.640065, 1e-6);
  EXPECT_NEAR(scoreFromElo(-100), 0.359935, 1e-6);
  EXPECT_NEAR(eloFromScore(0.75), 190.849, 0.001);
  EXPECT_EQ(eloFromScore(0), -INF);
  EXPECT_EQ(eloFromScore(1), INF);
  EXPECT_NEAR(eloFromScore(scoreFromElo(-250)), -250, 1e-9);
}

TEST(MatchStatistics, LikelihoodOfSuperiority) {
  struct Case {
    int64_t wins, losses;
    double los;
  };
  // LOS = (1 + erf((W - L) / sqrt(2 (W + L)))) / 2.
  const Case cases[] = {
      {30, 10, 0.999217},                     // erf(20 / sqrt(80)) = erf(2.2361)
      {10, 10, 0.5},      {5, 15, 0.012674},  // erf(-10 / sqrt(40))
      {3, 0, 0.958368},                       // erf(3 / sqrt(6))
      {0, 0, 0.5},                            // nothing but draws: no evidence either way
  };
  for (const Case& c : cases)
    EXPECT_NEAR(likelihoodOfSuperiority(c.wins, c.losses), c.los, 1e-6) << c.wins << " " << c.losses;
}

TEST(MatchStatistics, SequentialProbabilityRatioTest) {
  // Bounds: log(0.05 / 0.95) = -2.9444 and log(0.95 / 0.05) = +2.9444.
  const SprtBounds bounds = sprtBounds(0.05, 0.05);
  EXPECT_NEAR(bounds.lower, -2.944439, 1e-6);
  EXPECT_NEAR(bounds.upper, 2.944439, 1e-6);

  struct Case {
    int64_t wins, draws, losses;
    double llr;
    SprtDecision decision;
  };
  // H0: 0 Elo (s0 = 0.5), H1: 10 Elo (s1 = 0.514387); LLR = N (s1 - s0) (2 mean - s0 - s1) / (2 variance).
  const Case cases[] = {
      // 50 (0.014387) (1.4 - 1.014387) / 0.32 = 0.8669.
      {30, 10, 10, 0.866857, SprtDecision::CONTINUE},
      // mean 0.5: the evidence leans a little to H0.
      {10, 20, 10, -0.033119, SprtDecision::CONTINUE},
      {170, 200, 100, 3.294731, SprtDecision::ACCEPT_H1},
      {160, 200, 100, 2.801931, SprtDecision::CONTINUE},
      {100, 200, 150, -2.991496, SprtDecision::ACCEPT_H0},
      {100, 200, 148, -2.889978, SprtDecision::CONTINUE},
  };
  for (const Case& c : cases) {
    const double llr = sprtLogLikelihoodRatio(trinomialSample(c.wins, c.draws, c.losses), 0, 10);
    EXPECT_NEAR(llr, c.llr, 1e-5) << c.wins << "/" << c.draws << "/" << c.losses;
    EXPECT_EQ(sprtDecision(llr, bounds), c.decision) << c.wins << "/" << c.draws << "/" << c.losses;
  }
  // By pairs: mean 0.65, variance 0.04 over 10 pairs: 10 (0.014387) (1.3 - 1.014387) / 0.08 = 0.5136.
  EXPECT_NEAR(sprtLogLikelihoodRatio(pentanomialSample({0, 1, 3, 5, 1}), 0, 10), 0.513646, 1e-5);
  // No spread yet (every pair drawn alike): no evidence.
  EXPECT_EQ(sprtLogLikelihoodRatio(pentanomialSample({0, 0, 4, 0, 0}), 0, 10), 0);
}

}  // namespace
}  // namespace tarvelo::match
