// Distance-to-mate tables by retrograde analysis: mates first, then pass by pass the positions
// won or lost one half-move later, until nothing changes; what is left is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "table_files.h"
#include "work_layout.h"

namespace tarvelo::tablegen {

using ProgressReport = std::function<void(const std::string&)>;

struct SideSummary {
  uint64_t won = 0, drawn = 0, lost = 0;
  int longestWinMoves = 0;
  uint64_t longestWinNumber = 0;  // work number of one position with the longest win
};

class TableGenerator {
 public:
  // The tables that captures and promotions lead into must be loaded in `files`.
  TableGenerator(int id, const TableFiles& files, int threads, ProgressReport progress = {});

  void solve();
  // The file of one side to move: the registry's entry count of bytes.
  std::vector<int8_t> fileBytes(int side) const;
  SideSummary summary(int side) const;
  const WorkLayout& layout() const { return layout_; }
  // The value of a work-numbered position for its side to move (for the summary's position).
  Outcome outcome(int side, uint64_t number) const;

 private:
  struct Side {
    std::vector<uint8_t> state;     // 0 open, plies + 1 once decided, STALEMATE, NOT_A_POSITION
    std::vector<uint8_t> counter;   // moves not yet known to lose for the mover, or CHECKED_EACH_PASS
    std::vector<uint8_t> exitPass;  // pass at which captures and promotions decide, see generator.cpp
    std::vector<uint64_t> checkedEachPass;
  };

  // Passes a line to the progress report: always, or at most once a second from any thread.
  void report(const std::string& text, bool always);
  void initialise(int side);
  uint64_t winPass(int side, int pass);
  uint64_t lossPass(int side, int pass);
  uint64_t checkEnPassantPositions(int side, int pass);
  bool decidedAt(int side, uint64_t number, int pass) const;
  template <typename Visit>
  void forEachNewlyDecided(int side, int pass, Visit visit);

  int id_;
  const TableFiles& files_;
  int threads_;
  ProgressReport progress_;
  std::mutex reportMutex_;
  std::chrono::steady_clock::time_point lastReport_;
  WorkLayout layout_;
  Side sides_[2];
  int lastExitPass_ = 0;
};

}  // namespace tarvelo::tablegen
