/*
 * Turns match results into score samples (unit count, mean and per-unit population variance) and
 * derives from them the logistic Elo difference with a normal 95 % interval and the SPRT
 * log-likelihood ratio. Both sample builders feed one weighted-mean routine, and the Elo, interval
 * and SPRT functions read only the resulting sample. Likelihood of superiority works straight from
 * wins and losses.
 */
#include "statistics.h"

#include <cmath>
#include <limits>

namespace tarvelo::match {

namespace {

constexpr double Z_95 = 1.959963984540054;  // two-sided 95 % quantile of the normal law

// Weighted mean and population variance, divided by the count rather than count - 1. For 3 wins, 2
// draws and 1 loss the count is 6, the mean 4/6 ≈ 0.667 and the variance ≈ 0.139. With no units
// the mean and variance stay 0.
ScoreSample sampleOf(const double* values, const int64_t* counts, int kinds) {
  ScoreSample sample;
  for (int i = 0; i < kinds; ++i) sample.count += counts[i];
  if (sample.count == 0) return sample;
  for (int i = 0; i < kinds; ++i) sample.mean += values[i] * double(counts[i]);
  sample.mean /= double(sample.count);
  for (int i = 0; i < kinds; ++i) sample.variance += double(counts[i]) * std::pow(values[i] - sample.mean, 2);
  sample.variance /= double(sample.count);
  return sample;
}

}  // namespace

ScoreSample trinomialSample(int64_t wins, int64_t draws, int64_t losses) {
  const double values[] = {1, 0.5, 0};
  const int64_t counts[] = {wins, draws, losses};
  return sampleOf(values, counts, 3);
}

ScoreSample pentanomialSample(const std::array<int64_t, 5>& pairsScoring) {
  const double values[] = {0, 0.25, 0.5, 0.75, 1};
  return sampleOf(values, pairsScoring.data(), 5);
}

double eloFromScore(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  // Inverse of scoreFromElo: a score of 0.75 gives -400 * log10(1/3) ≈ 190.8.
  return -400 * std::log10(1 / score - 1);
}

double scoreFromElo(double elo) { return 1 / (1 + std::pow(10, -elo / 400)); }

EloEstimate estimateElo(const ScoreSample& sample) {
  // The interval is built on the score scale and then mapped through eloFromScore, so a bound past
  // 0 or 1 becomes an infinite Elo. An empty sample has mean 0 and so an estimate of minus
  // infinity.
  const double half = sample.count > 0 ? Z_95 * std::sqrt(sample.variance / double(sample.count)) : 0;
  return {eloFromScore(sample.mean), eloFromScore(sample.mean - half), eloFromScore(sample.mean + half)};
}

double likelihoodOfSuperiority(int64_t wins, int64_t losses) {
  if (wins + losses == 0) return 0.5;
  // Normal approximation of the sign test: 10 wins and 4 losses give erf(6 / sqrt(28)) ≈ 0.89, so
  // about 0.95.
  return 0.5 * (1 + std::erf(double(wins - losses) / std::sqrt(2.0 * double(wins + losses))));
}

double sprtLogLikelihoodRatio(const ScoreSample& sample, double elo0, double elo1) {
  if (sample.count == 0 || sample.variance <= 0) return 0;
  const double s0 = scoreFromElo(elo0), s1 = scoreFromElo(elo1);
  return double(sample.count) * (s1 - s0) * (2 * sample.mean - s0 - s1) / (2 * sample.variance);
}

SprtBounds sprtBounds(double alpha, double beta) {
  // With alpha = beta = 0.05 the bounds are about -2.944 and +2.944.
  return {std::log(beta / (1 - alpha)), std::log((1 - beta) / alpha)};
}

SprtDecision sprtDecision(double llr, const SprtBounds& bounds) {
  if (llr >= bounds.upper) return SprtDecision::ACCEPT_H1;
  if (llr <= bounds.lower) return SprtDecision::ACCEPT_H0;
  return SprtDecision::CONTINUE;
}

}  // namespace tarvelo::match
