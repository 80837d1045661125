// tarvelo-tools order-lines <in> <out>: reorders a builder input of coordinate lines so that, in
// every position, the continuations given most often across the whole file come first. The
// builder keeps the first five distinct moves it meets per position, so this ordering makes a
// book of the main lines rather than of whatever the file happened to list first.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/notation.h"
#include "book/book_file.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

// A line of moves with the comment lines that stood before it.
struct InputLine {
  std::vector<std::string> comments;
  std::string moves;
  std::vector<int> steps;  // one (position, move) pair per ply, as ids
};

// Every (position, move) pair of the file gets an id; positions are book keys, so lines that
// transpose meet in one position.
struct PairTable {
  std::map<std::pair<std::string, Move>, int> ids;
  std::vector<int> count;     // lines giving the move in the position
  std::vector<int> position;  // position id of the pair
  std::map<std::string, int> positionIds;
  std::vector<std::vector<int>> movesOf;  // pairs of each position, most given first

  int intern(const std::string& key, Move move) {
    const auto [it, added] = ids.try_emplace({key, move}, int(count.size()));
    if (added) {
      count.push_back(0);
      const auto [pit, newPosition] = positionIds.try_emplace(key, int(movesOf.size()));
      if (newPosition) movesOf.emplace_back();
      position.push_back(pit->second);
      movesOf[size_t(pit->second)].push_back(it->second);
    }
    ++count[size_t(it->second)];
    return it->second;
  }
  void rankMoves() {
    for (auto& moves : movesOf)
      std::stable_sort(moves.begin(), moves.end(), [&](int a, int b) { return count[size_t(a)] > count[size_t(b)]; });
  }
  // Pairs of the same position given strictly more often than `pair`.
  std::vector<int> moreFrequent(int pair) const {
    std::vector<int> result;
    for (int other : movesOf[size_t(position[size_t(pair)])])
      if (count[size_t(other)] > count[size_t(pair)]) result.push_back(other);
    return result;
  }
};

bool replay(Game& game, InputLine& line, PairTable& pairs) {
  game.newGame();
  game.buildStartMoves();
  std::istringstream tokens(line.moves);
  for (std::string token; tokens >> token;) {
    const std::string key = bookKey(game);
    if (game.playMove(parseCoordinateMove(token, game.sideToMove)) != PLAY_OK) return false;
    line.steps.push_back(pairs.intern(key, moveOf(game.lastPlayedMove)));
  }
  return true;
}

// A line may come next when every pair it introduces is preceded, in its position, by all the
// pairs given more often there.
bool isReady(const InputLine& line, const PairTable& pairs, const std::vector<char>& seen) {
  for (int pair : line.steps) {
    if (seen[size_t(pair)]) continue;
    for (int other : pairs.moreFrequent(pair))
      if (!seen[size_t(other)]) return false;
  }
  return true;
}

struct OrderOptions {
  std::string input, output;
};

int runOrderLines(const OrderOptions& options) {
  std::ifstream in(options.input);
  if (!in) {
    std::fprintf(stderr, "order-lines: cannot read %s\n", options.input.c_str());
    return 1;
  }
  std::vector<std::string> header;
  std::vector<InputLine> lines;
  std::vector<std::string> comments;
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') {
      comments.push_back(text);
      continue;
    }
    // The comments above the first line are the file's header, but for the one naming that line.
    if (lines.empty() && comments.size() > 1) header.assign(comments.begin(), comments.end() - 1);
    if (lines.empty() && !comments.empty()) comments.erase(comments.begin(), comments.end() - 1);
    lines.push_back({comments, text, {}});
    comments.clear();
  }

  Game game;
  PairTable pairs;
  for (InputLine& line : lines)
    if (!replay(game, line, pairs)) {
      std::fprintf(stderr, "order-lines: illegal move in the line \"%s\"\n", line.moves.c_str());
      return 1;
    }
  pairs.rankMoves();

  // Main lines first: ply by ply the move given most often in its position, ties by move code.
  std::vector<size_t> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto &x = lines[a].steps, &y = lines[b].steps;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      if (x[i] == y[i]) continue;
      if (pairs.count[size_t(x[i])] != pairs.count[size_t(y[i])])
        return pairs.count[size_t(x[i])] > pairs.count[size_t(y[i])];
      return x[i] < y[i];
    }
    return x.size() < y.size();
  });

  // Lines that transpose into a position can still meet a rarer move there first: hold such a
  // line back until the more frequent moves of its positions have appeared.
  std::vector<char> seen(pairs.count.size(), 0);
  std::vector<size_t> result;
  std::vector<size_t> waiting(order);
  int forced = 0;
  while (!waiting.empty()) {
    auto next = std::find_if(waiting.begin(), waiting.end(), [&](size_t i) { return isReady(lines[i], pairs, seen); });
    if (next == waiting.end()) {
      next = waiting.begin();
      ++forced;
    }
    for (int pair : lines[*next].steps) seen[size_t(pair)] = 1;
    result.push_back(*next);
    waiting.erase(next);
  }

  std::ofstream out(options.output);
  for (const std::string& text : header) out << text << '\n';
  out << "# Ordered so that in every position the moves given most often in the whole file come first\n"
         "# (tarvelo-tools order-lines).\n";
  for (size_t i : result) {
    for (const std::string& text : lines[i].comments) out << text << '\n';
    out << lines[i].moves << '\n';
  }
  if (!out.flush()) {
    std::fprintf(stderr, "order-lines: cannot write %s\n", options.output.c_str());
    return 1;
  }
  std::fprintf(stderr, "%zu lines, %zu positions, %zu position-move pairs; %d lines placed out of order\n",
               lines.size(), pairs.movesOf.size(), pairs.count.size(), forced);
  return 0;
}

void addOrderLines(CLI::App& app) {
  auto options = std::make_shared<OrderOptions>();
  CLI::App* command =
      app.add_subcommand("order-lines", "Order builder lines so that the most frequent moves of a position come first");
  command->add_option("input", options->input, "Lines of coordinate moves, '#' comments")->required();
  command->add_option("output", options->output, "The ordered lines")->required();
  command->callback([options] { toolExitStatus() = runOrderLines(*options); });
}

RegisterTool registration("order-lines", addOrderLines);

}  // namespace

}  // namespace tarvelo::tools
