#include "table_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvelo::tablegen {
namespace {

// Material slot of a man kind (pawn, knight, bishop, rook, queen).
constexpr int MaterialSlot[6] = {0, 0, 1, 2, 3, 4};

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes everything or reports the error (a full disk shows here or at fsync/close).
void writeAll(int fd, const std::vector<int8_t>& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw TableError(systemError("cannot write", path));
    done += size_t(n);
  }
  if (::fsync(fd) != 0) throw TableError(systemError("cannot write", path));
}

}  // namespace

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
  return directory_ + "/" + tableFileName(tablebaseRegistry()[size_t(id)], side);
}

bool TableFiles::complete(int id) const {
  for (int side = 0; side < 2; ++side) {
    struct stat info;
    if (::stat(path(id, side).c_str(), &info) != 0) return false;
    if (uint64_t(info.st_size) != tablebaseRegistry()[size_t(id)].entryCount[side]) return false;
  }
  return true;
}

void TableFiles::load(int id) {
  for (int side = 0; side < 2; ++side) {
    if (!loaded_[size_t(id)][size_t(side)].empty()) continue;
    const std::string name = path(id, side);
    std::vector<int8_t> bytes(tablebaseRegistry()[size_t(id)].entryCount[side]);
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) throw TableError(systemError("cannot open", name));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (got != bytes.size() || longer)
      throw TableError(name + " does not have " + std::to_string(bytes.size()) + " bytes");
    loaded_[size_t(id)][size_t(side)] = std::move(bytes);
  }
}

void TableFiles::keep(int id, int side, std::vector<int8_t> bytes) {
  loaded_[size_t(id)][size_t(side)] = std::move(bytes);
}

void TableFiles::keepOnly(const std::vector<int>& ids) {
  for (int id = 1; id <= TABLE_COUNT; ++id)
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      for (auto& side : loaded_[size_t(id)]) std::vector<int8_t>().swap(side);
}

Outcome TableFiles::outcomeOf(const EndgameBoard& board) const {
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
  const std::string final = path(id, side);
  const std::string temporary = final + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw TableError(systemError("cannot create", temporary));
  try {
    writeAll(fd, bytes, temporary);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const std::string message = systemError("cannot write", temporary);
    ::unlink(temporary.c_str());
    throw TableError(message);
  }
  if (std::rename(temporary.c_str(), final.c_str()) != 0) {
    const std::string message = systemError("cannot rename", temporary);
    ::unlink(temporary.c_str());
    throw TableError(message);
  }
}

void TableFiles::checkWritable() const {
  const std::string probe = directory_ + "/.tbgen-write-test" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) throw TableError(systemError("cannot write into", directory_));
  ::close(fd);
  ::unlink(probe.c_str());
}

std::optional<int8_t> readTableByte(const std::string& path, uint32_t index) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  int8_t byte;
  const ssize_t n = ::pread(fd, &byte, 1, off_t(index));
  ::close(fd);
  if (n != 1) return std::nullopt;
  return byte;
}

}  // namespace tarvelo::tablegen
