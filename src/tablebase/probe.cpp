/*
 * Answers table probes for the search. probe holds the one mutex while it finds the table entry of
 * a position and hands it to probeEntry, which turns one byte of a table into a score on the
 * probe's scale. readTableByte serves that byte from the block cache, or first reads its block
 * from the file into a claimed slot; a failed read unregisters that table side. The setup calls
 * keep cache and files in step, emptying the cache when the files change.
 */
#include "tablebase/probe.h"

#include <algorithm>
#include <cstdio>

namespace tarvelo {

namespace {

constexpr int KPPKP = 36;
// Entries of kppkp, with the side of the lone pawn to move, whose positions are lost in 127
// moves, longer than a table byte tells: they are answered without reading the table.
constexpr uint32_t KppkpLongestLosses[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
// tablebaseLostIn(127) = 127 - 32766 = -32639, one above the -32640 that byte -127 gives for a
// loss in 126.
constexpr int LOST_IN_127 = tablebaseLostIn(127);

}  // namespace

// Examples: byte 1 scores 32641 (mate in 126), byte -1 scores -32641 (mated in 125), byte -128
// scores 32640 (mate in 127).
int scoreOfTableByte(int8_t byte) {
  if (byte == TABLE_BYTE_NO_VALUE) return TABLEBASE_NO_VALUE;
  if (byte == 0) return 0;
  if (byte == -128) return TABLEBASE_SCORE_BASE;
  if (byte == -127) return -TABLEBASE_SCORE_BASE;
  return byte > 0 ? TABLEBASE_SCORE_BASE + byte : byte - TABLEBASE_SCORE_BASE;
}

std::string Tablebases::init(std::string_view directories, int64_t cacheBytes) {
  const std::string fatal = registerTablebases(directories);
  if (!fatal.empty()) return fatal;
  const int64_t bytes = std::clamp(cacheBytes, MIN_TABLEBASE_CACHE, MAX_TABLEBASE_CACHE);
  // A failed cache is reported but not fatal: init still returns an empty text.
  if (!setupBlockCache(size_t(bytes)))
    std::fprintf(stderr, "tablebases: no memory for a block cache of %lld bytes; the tables are not probed\n",
                 static_cast<long long>(bytes));
  return "";
}

std::string Tablebases::registerTablebases(std::string_view directories) {
  // Cached blocks belong to the files registered before.
  cache_.clear();
  return files_.registerTablebases(directories);
}

bool Tablebases::setupBlockCache(size_t bytes) {
  files_.closeFiles();
  return cache_.setup(bytes);
}

void Tablebases::shutdown() {
  files_.closeFiles();
  // A zero-byte setup leaves no slots, so readTableByte then answers 127 at once.
  cache_.setup(0);
}

int Tablebases::probe(MaterialCounts material, const int32_t (&squares)[2][SQUARE_LIST_SIZE], int side, int epSquare) {
  const std::lock_guard lock(probing_);
  if (files_.registeredCount() == 0) return TABLEBASE_NO_VALUE;
  const std::optional<TableEntry> entry = locateTableEntry(material, squares, side, epSquare);
  return entry ? probeEntry(*entry) : TABLEBASE_NO_VALUE;
}

int Tablebases::probeEntry(const TableEntry& entry) {
  if (!files_.registered(entry.id, entry.side)) return TABLEBASE_NO_VALUE;
  // Tested after registration, so this answer too needs the side registered.
  if (entry.id == KPPKP && entry.side == 1 &&
      std::find(std::begin(KppkpLongestLosses), std::end(KppkpLongestLosses), entry.index) !=
          std::end(KppkpLongestLosses))
    return LOST_IN_127;
  return scoreOfTableByte(readTableByte(entry.id, entry.side, entry.index));
}

int8_t Tablebases::readTableByte(int id, int side, uint32_t index) {
  if (cache_.slotCount() == 0 || !files_.registered(id, side) ||
      index >= tablebaseRegistry()[size_t(id)].entryCount[side])
    return TABLE_BYTE_NO_VALUE;
  const uint32_t offset = index - BlockCache::blockStartOf(index);
  if (const uint8_t* block = cache_.find(id, side, index)) return int8_t(block[offset]);
  // A slot is committed only after its block was read; on failure it is released and the side
  // unregistered, so later reads answer 127 without touching the file.
  const int slot = cache_.claim(id, side, index);
  if (!files_.readBlock(id, side, BlockCache::blockStartOf(index), cache_.data(slot))) {
    cache_.release(slot);
    files_.unregister(id, side);
    return TABLE_BYTE_NO_VALUE;
  }
  cache_.commit(slot);
  return int8_t(cache_.data(slot)[offset]);
}

}  // namespace tarvelo
