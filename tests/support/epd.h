// Reading the perft position file of the test data.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvelo::testing {

// A position as FEN text with the expected leaf count at each listed depth.
struct PerftCase {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;  // depth, leaf count
};

// Each line holds a FEN, then ';'-separated fields such as " D3 8902": the first token loses its
// first character and gives the depth, the second the count, here (3, 8902). Empty lines and lines
// starting with '#' are skipped, a file that cannot be opened gives an empty list, and a depth
// token without digits makes std::stoi throw.
inline std::vector<PerftCase> loadPerftCases(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    PerftCase c;
    std::stringstream fields(line);
    std::string field;
    std::getline(fields, c.fen, ';');
    while (c.fen.ends_with(' ')) c.fen.pop_back();
    while (std::getline(fields, field, ';')) {
      std::stringstream depthCount(field);
      std::string depth;
      uint64_t count;
      depthCount >> depth >> count;
      c.counts.emplace_back(std::stoi(depth.substr(1)), count);
    }
    cases.push_back(c);
  }
  return cases;
}

// TARVELO_TEST_DATA must be defined at build time as a string naming the data directory.
inline std::string dataPath(const std::string& name) { return std::string(TARVELO_TEST_DATA) + "/" + name; }

}  // namespace tarvelo::testing
