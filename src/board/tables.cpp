/*
 * Builds the shared lookup tables: step lists per piece kind, pawn colour and square, direction
 * and distance for every pair of squares, a score for each pair of pawn-file masks, and the
 * hash-key words drawn from a fixed-seed generator. initTables runs the three builders under
 * std::call_once.
 */
#include "board/tables.h"

#include <bit>
#include <cstdlib>
#include <mutex>

#include "board/bitboards.h"

namespace tarvelo {

// Static storage: every entry reads zero until initTables fills it.
BoardTables Tables;

namespace {

// A file change above 2 means the step wrapped round an edge: h1 (7) plus 1 is 8, a2, a change of
// 7. Knight jumps change up to 2, ray steps 1.
bool onBoardStep(int from, int to) { return to >= 0 && to <= 63 && std::abs(fileOf(to) - fileOf(from)) <= 2; }

void buildJumpList(Step* list, int square, const int (&offsets)[8]) {
  int n = 0;
  for (int offset : offsets) {
    int target = square + offset;
    if (onBoardStep(square, target)) list[n++] = {int8_t(target), 1};
  }
  list[n] = {-1, 0};
}

template <int N>
void buildRayList(Step* list, int square, const int (&rays)[N]) {
  int n = 0;
  for (int step : rays) {
    int first = n;
    for (int previous = square, target = square + step; onBoardStep(previous, target);
         previous = target, target += step)
      list[n++] = {int8_t(target), 0};
    // Skip counts to the first entry after this ray: a rook on a1 has 7 squares upward, so a2 gets
    // 7 and a8 gets 1.
    for (int i = first; i < n; ++i) list[i].skip = uint8_t(n - i);
  }
  list[n] = {-1, 0};
}

// Counts runs of set files: 0b00111011 (files a, b, d, e, f) keeps bits 0 and 3, so 2.
int islands(int mask) {
  return std::popcount(unsigned(mask & ~(mask << 1)));  // count the first file of every run
}

int singleFileIslands(int mask) {
  int count = 0;
  for (int f = 0; f < 8; ++f) {
    bool set = mask >> f & 1, left = f > 0 && (mask >> (f - 1) & 1), right = f < 7 && (mask >> (f + 1) & 1);
    count += set && !left && !right;
  }
  return count;
}

// Unit step from s towards t along a line or diagonal, a knight offset, or 0.
int stepBetween(int s, int t, int dr, int df) {
  // s == t must return first, or dr = df = 0 would divide by zero below. For a1 to d4, dr = df =
  // 3, so 27 / 3 = 9.
  if (s == t) return 0;
  if (df == 0) return (t - s) / dr;
  if (dr == 0 || dr == df) return (t - s) / (dr == 0 ? df : dr);
  if ((dr == 1 && df == 2) || (dr == 2 && df == 1)) return t - s;
  return 0;
}

void buildPawnList(PawnStep* list, Color c, int square) {
  int rank = rankOf(square), file = fileOf(square);
  int forward = c == WHITE ? 8 : -8;
  int startRank = c == WHITE ? 1 : 6, lastBeforePromotion = c == WHITE ? 6 : 1;
  uint8_t promotes = rank == lastBeforePromotion ? PAWN_PROMOTES : 0;
  int n = 0;
  auto add = [&](int target, int skip, uint8_t flags) {
    if (target >= 0 && target <= 63) list[n++] = {int8_t(target), uint8_t(skip), flags};
  };
  // On the start rank a blocked single step also skips the double step.
  add(square + forward, rank == startRank ? 2 : 1, PAWN_PUSH | promotes);
  if (rank == startRank) add(square + 2 * forward, 1, PAWN_PUSH);
  // Captures towards file a first, then towards file h.
  if (file > 0) add(square + forward - 1, 1, promotes);
  if (file < 7) add(square + forward + 1, 1, promotes);
  list[n] = {-1, 0, 0};
}

}  // namespace

void buildBoardTables() {
  static const int kingOffsets[8] = {8, -8, 1, -1, 7, -7, 9, -9};
  static const int knightOffsets[8] = {10, -10, 17, -17, 15, -15, 6, -6};
  static const int queenRays[8] = {8, -8, 1, -1, 7, -7, 9, -9};
  static const int rookRays[4] = {8, -8, 1, -1};
  static const int bishopRays[4] = {7, -7, 9, -9};

  for (int s = 0; s < 64; ++s) {
    buildJumpList(Tables.pieceSteps[KING][s], s, kingOffsets);
    buildRayList(Tables.pieceSteps[QUEEN][s], s, queenRays);
    buildRayList(Tables.pieceSteps[ROOK][s], s, rookRays);
    buildRayList(Tables.pieceSteps[BISHOP][s], s, bishopRays);
    buildJumpList(Tables.pieceSteps[KNIGHT][s], s, knightOffsets);
    buildPawnList(Tables.pawnSteps[WHITE][s], WHITE, s);
    buildPawnList(Tables.pawnSteps[BLACK][s], BLACK, s);
  }

  for (int s = 0; s < 64; ++s)
    for (int t = 0; t < 64; ++t) {
      int dr = std::abs(rankOf(s) - rankOf(t)), df = std::abs(fileOf(s) - fileOf(t));
      int d = stepBetween(s, t, dr, df);
      Tables.direction[s][t] = int8_t(d);
      Tables.distance[s][t] = int8_t(dr > df ? dr : df);
    }

  // Black's islands and isolated files (weighted 2) raise the value, as do files only White holds:
  // White a, b, c against Black a, c gives 1 + 2 * 2 + 1 = 6.
  for (int w = 0; w < 256; ++w)
    for (int b = 0; b < 256; ++b)
      Tables.pawnFileTable[w][b] =
          int8_t((islands(b) - islands(w)) + 2 * (singleFileIslands(b) - singleFileIslands(w)) +
                 (std::popcount(unsigned(w & ~b)) - std::popcount(unsigned(b & ~w))));
}

LaggedFibonacci::LaggedFibonacci()
    : state_{0x5414d5f4, 0xb3935330, 0xd0773e27, 0xac62a182, 0x5db20c92, 0xc1e618ac, 0xd003926a, 0x171fa3b3,
             0x9ad12101, 0x762172c1, 0xbc5d9dc3, 0x07b72a70, 0x6e5ac890, 0xf7be54d1, 0x0d6332fa, 0x56ba8fbe,
             0xeba585ec, 0x571421c5, 0x96b3c079, 0x12eb9b92, 0xc07c0978, 0x0700c5bd, 0x31a43513, 0x74eba4aa,
             0x4ec55db5, 0x2c91c2e9, 0x208771f6, 0x304ee204, 0x1e004673, 0xf3ac22f9, 0xa8561feb, 0xded13435,
             0xd03e7513, 0xdae66bc2, 0x01c20be1, 0x46638997, 0xfb26ce62, 0x01f87fc3, 0xc0016099, 0x44429270,
             0xb04f4481, 0xf31b8ad7, 0x86dd7a46, 0x03e72091, 0x96a22589, 0x74dcb7d4, 0x12d0fc03, 0x474a16e8,
             0x2ff5717c, 0x54bded92, 0x783a9487, 0xe767978c, 0x3052d5cd, 0x16eca191, 0x8eaf6d15} {}

uint32_t LaggedFibonacci::next() {
  // j_ and k_ step down together, so they stay 31 slots apart in the circle of 55.
  uint32_t x = state_[j_] + state_[k_];
  state_[k_] = x;
  if (--j_ < 0) j_ = 54;
  if (--k_ < 0) k_ = 54;
  return x;
}

void initZobrist() {
  LaggedFibonacci generator;
  for (uint32_t& word : Tables.zobrist32) word = generator.next();
  for (uint64_t& word : Tables.zobrist64) {
    // Drawn in its own statement, so the high half is always the first draw; both calls in one
    // expression would leave their order unspecified.
    uint64_t high = generator.next();
    word = high << 32 | generator.next();
  }
}

void initTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    buildBoardTables();
    initZobrist();
    initAttackTables();
  });
}

}  // namespace tarvelo
