/*
 * Keeps generated tables on disk and in memory. Paths join the directory, the registry's file name
 * for a table and side, and ".emd" in the compressed format. complete and read check a file
 * against the registry's entry count. load and keep fill one in-memory slot per table id and side.
 * outcomeOf turns a board into material and square lists, locates its entry and reads the byte
 * from those slots, so a table must be loaded or kept before a position can reach it. Every write
 * goes through writeFileAtomically: a temporary file is written, synced and closed, then renamed
 * over the target, and on any failure the temporary file is removed.
 */
#include "table_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "table_compression.h"
#include "tablebase/compressed_file.h"

namespace tarvelo::tablegen {
namespace {

// Material slot of a man kind (pawn, knight, bishop, rook, queen).
constexpr int MaterialSlot[6] = {0, 0, 1, 2, 3, 4};

// Reads errno when called, so callers build the message before any other call that could change
// errno, as the close and rename paths below do before unlink.
std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes everything or reports the error (a full disk shows here or at fsync/close).
void writeAll(int fd, std::span<const uint8_t> bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) throw TableError(systemError("cannot write", path));
    done += size_t(n);
  }
  // The data is synced before the caller renames the file, so the rename never puts an unsynced
  // file under the table's name.
  if (::fsync(fd) != 0) throw TableError(systemError("cannot write", path));
}

}  // namespace

// Kings go to KING_SLOT. Every other man adds one to material[MaterialSlot[kind] + 5 * colour] and
// takes the next free square slot from FirstSlot[kind] on, in board order. A second knight of one
// colour, for example, lands at FirstSlot[kind] + 1. Unused slots stay -1.
void describeBoard(const EndgameBoard& board, Material& material, int32_t (&squares)[2][SQUARE_LIST_SIZE]) {
  material.fill(0);
  for (auto& list : squares) std::fill(std::begin(list), std::end(list), -1);
  int used[2][6] = {};
  for (int i = 0; i < board.count; ++i) {
    const Man& man = board.men[i];
    if (man.kind == KING) {
      squares[man.color][KING_SLOT] = man.square;
      continue;
    }
    ++material[size_t(MaterialSlot[man.kind] + 5 * man.color)];
    squares[man.color][FirstSlot[man.kind] + used[man.color][man.kind]++] = man.square;
  }
}

std::string TableFiles::path(int id, int side) const {
  return directory_ + "/" + tableFileName(tablebaseRegistry()[size_t(id)], side) +
         (format_ == TableFormat::COMPRESSED ? ".emd" : "");
}

bool TableFiles::complete(int id) const {
  for (int side = 0; side < 2; ++side) {
    const uint32_t entries = tablebaseRegistry()[size_t(id)].entryCount[side];
    const int fd = ::open(path(id, side).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool whole = ::fstat(fd, &info) == 0;
    // A plain file holds one byte per entry, so its size alone must equal the entry count.
    if (whole && format_ == TableFormat::PLAIN) {
      whole = uint64_t(info.st_size) == entries;
    } else if (whole) {
      // A compressed file is judged only by its header's entry count; its blocks are not decoded
      // here.
      const HeaderResult header = readCompressedHeader(fd, uint64_t(info.st_size));
      whole = header.error == HEADER_OK && header.info->entryCount() == entries;
    }
    ::close(fd);
    // The descriptor is closed before either early return, so no file stays open.
    if (!whole) return false;
  }
  return true;
}

std::vector<int8_t> TableFiles::read(int id, int side) const {
  const std::string name = path(id, side);
  std::ifstream in(name, std::ios::binary);
  if (!in) throw TableError(systemError("cannot open", name));
  // The whole file is read into memory; a compressed file is then replaced by its decoded bytes,
  // so the size check below applies to both formats.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  if (format_ == TableFormat::COMPRESSED) {
    std::optional<std::vector<uint8_t>> table = decompressTable(file);
    if (!table) throw TableError(name + " is not a compressed table file");
    file = std::move(*table);
  }
  const uint32_t entries = tablebaseRegistry()[size_t(id)].entryCount[side];
  if (file.size() != entries) throw TableError(name + " does not hold " + std::to_string(entries) + " entries");
  return std::vector<int8_t>(file.begin(), file.end());
}

// Only empty slots are read from disk, so bytes given through keep are not replaced. An empty
// table would be read again on each call.
void TableFiles::load(int id) {
  for (int side = 0; side < 2; ++side)
    if (loaded_[size_t(id)][size_t(side)].empty()) loaded_[size_t(id)][size_t(side)] = read(id, side);
}

void TableFiles::keep(int id, int side, std::vector<int8_t> bytes) {
  loaded_[size_t(id)][size_t(side)] = std::move(bytes);
}

// Ids run from 1 to TABLE_COUNT, so slot 0 is never touched. Swapping with an empty vector frees
// the memory, which clear would keep.
void TableFiles::keepOnly(const std::vector<int>& ids) {
  for (int id = 1; id <= TABLE_COUNT; ++id)
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      for (auto& side : loaded_[size_t(id)]) std::vector<int8_t>().swap(side);
}

Outcome TableFiles::outcomeOf(const EndgameBoard& board) const {
  // Two men means bare kings, a draw, and no table covers them.
  if (board.count == 2) return Outcome{};
  Material material;
  int32_t squares[2][SQUARE_LIST_SIZE];
  describeBoard(board, material, squares);
  const std::optional<TableEntry> entry = locateTableEntry(material, squares, board.side, -1);
  if (!entry) throw TableError("a position reached by a capture or promotion has no table entry");
  const std::vector<int8_t>& bytes = loaded_[size_t(entry->id)][size_t(entry->side)];
  if (bytes.empty()) throw TableError("table " + tablebaseRegistry()[size_t(entry->id)].name + " is not loaded");
  const std::optional<Outcome> outcome = decodeTableByte(bytes[entry->index]);
  if (!outcome)
    throw TableError(tableFileName(tablebaseRegistry()[size_t(entry->id)], entry->side) + " has no value at index " +
                     std::to_string(entry->index));
  return *outcome;
}

void TableFiles::write(int id, int side, const std::vector<int8_t>& bytes) const {
  // The signed bytes are written with the same bits as unsigned.
  const std::span<const uint8_t> table(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (format_ == TableFormat::COMPRESSED)
    writeFileAtomically(path(id, side), compressTable(table));
  else
    writeFileAtomically(path(id, side), table);
}

void TableFiles::checkWritable() const {
  // The process id in the name and O_EXCL keep two runs from sharing the probe file. A missing or
  // read-only directory fails here, before any work is done.
  const std::string probe = directory_ + "/.tbgen-write-test" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) throw TableError(systemError("cannot write into", directory_));
  ::close(fd);
  ::unlink(probe.c_str());
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  // The temporary name carries the process id and sits in the target's directory, so the rename
  // stays on one filesystem.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw TableError(systemError("cannot create", temporary));
  try {
    writeAll(fd, bytes, temporary);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    // The temporary file is closed and removed before the original exception goes on.
    throw;
  }
  // Close can report write errors that were delayed until then, so it is checked too.
  if (::close(fd) != 0) {
    const std::string message = systemError("cannot write", temporary);
    ::unlink(temporary.c_str());
    throw TableError(message);
  }
  // rename replaces an existing file of that name in one step, so readers see either the old file
  // or the whole new one.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string message = systemError("cannot rename", temporary);
    ::unlink(temporary.c_str());
    throw TableError(message);
  }
}

}  // namespace tarvelo::tablegen
