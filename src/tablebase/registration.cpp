/*
 * Finds the table files for every row and side, records their names and compressed headers, and
 * serves reads of single blocks from them. registerTablebases resets every side and walks the
 * directory list through registerTableFile. readBlock later opens a side's file on first use
 * through openFile, then either reads the bytes straight from it or hands one compressed block to
 * expandBlock. Compressed reads go through the shared workArea_, which registerTablebases
 * allocates only when at least one registered side is compressed.
 */
#include "tablebase/registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "tablebase/decompress.h"
#include "tablebase/file_io.h"

namespace tarvelo {

namespace {

// Code of the message when the decoder's work area cannot be had.
constexpr int DECODE_AREA_ERROR_CODE = 210693;
// Table bytes of entries no position has.
constexpr uint8_t NO_ENTRY = 127;

int openForReading(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

// Turns a readCompressedHeader error into the tail of the fatal message. An unknown code is shown
// as its number, e.g. "error 7".
std::string headerFailure(int error) {
  switch (error) {
    case HEADER_OUT_OF_MEMORY: return "out of memory";
    case HEADER_READ_ERROR: return "read error";
    case HEADER_BROKEN: return "file broken";
    default: return "error " + std::to_string(error);
  }
}

}  // namespace

// Splits at any of ',', ';' or ':' and keeps empty pieces between separators, but drops one after
// a trailing separator. For example, "a;;b" gives "a", "", "b", while "a;" gives only "a".
std::vector<std::string> splitDirectoryList(std::string_view list) {
  if (list.empty()) return {""};
  std::vector<std::string> directories;
  for (size_t start = 0; start < list.size();) {
    // find_first_of gives npos when no separator is left, and min turns that into the list's end,
    // so the last piece runs to the end.
    const size_t end = std::min(list.find_first_of(",;:", start), list.size());
    directories.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return directories;
}

// A side is taken from the first directory that holds it, because registerTableFile returns early
// for a side that already has a name.
std::string RegisteredTables::registerTablebases(std::string_view directories) {
  closeFiles();
  buildIndexTables();
  for (auto& row : sides_)
    for (TableSide& side : row) {
      side.fileName.clear();
      side.compressed.reset();
    }
  registeredCount_ = 0;
  workArea_.reset();

  std::string fatal;
  for (const std::string& directory : splitDirectoryList(directories))
    for (int id = 1; id <= TABLE_COUNT; ++id)
      for (int side = 0; side < 2; ++side)
        if (!registerTableFile(directory, id, side, fatal) && !fatal.empty()) return fatal;

  // One work area serves all compressed sides, so it is allocated once, after every file is known.
  const bool anyCompressed = std::any_of(std::begin(sides_), std::end(sides_), [](const TableSide(&row)[2]) {
    return row[0].compressed != nullptr || row[1].compressed != nullptr;
  });
  if (anyCompressed) {
    workArea_.reset(new (std::nothrow) DecodeWorkArea);
    if (!workArea_) return "*** Cannot allocate decode block: error code " + std::to_string(DECODE_AREA_ERROR_CODE);
  }
  return "";
}

// Whether the file is plain is decided by the first name alone; a file found under either later
// name is read as compressed.
bool RegisteredTables::registerTableFile(const std::string& directory, int id, int side, std::string& fatal) {
  TableSide& entry = sides_[id][side];
  if (!entry.fileName.empty()) return true;
  const TablebaseDescriptor& row = tablebaseRegistry()[size_t(id)];
  const std::string base = (directory.empty() ? "" : directory + "/") + row.name;
  const std::string letters = side == 0 ? "nbw" : "nbb";

  std::string name = base + "." + letters;
  int fd = openForReading(name);
  const bool plain = fd >= 0;
  if (!plain) {
    name = base + "." + letters + ".emd";
    fd = openForReading(name);
  }
  if (fd < 0) {
    name = base + letters + ".emd";
    fd = openForReading(name);
  }
  if (fd < 0) return false;

  // For a plain file the length is its entry count, since readBlock reads entry n at byte n.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    ::close(fd);
    fatal = "*** Seek in " + name + " failed";
    return false;
  }
  uint64_t size = uint64_t(end);
  std::unique_ptr<CompressedTableInfo> info;
  if (!plain) {
    HeaderResult header = readCompressedHeader(fd, size);
    if (header.error != HEADER_OK) {
      ::close(fd);
      fatal = "*** Unable to read " + name + " - " + headerFailure(header.error);
      return false;
    }
    if (header.info->blockSize != TABLE_BLOCK_SIZE) {
      ::close(fd);
      fatal = "*** " + name + ": Unsupported block size " + std::to_string(header.info->blockSize);
      return false;
    }
    info = std::move(header.info);
    // For a compressed file, the header's entry count replaces the byte length in the check below.
    size = info->entryCount();
  }
  ::close(fd);
  // Either kind must hold exactly the row's entry count for this side; otherwise the file ends the
  // program.
  if (size != row.entryCount[side]) {
    fatal = "*** " + name + " corrupted";
    return false;
  }
  entry.fileName = name;
  entry.compressed = std::move(info);
  ++registeredCount_;
  return true;
}

// Opens lazily. On failure every descriptor of this object is closed, including ones other sides
// will reopen later, and the open is tried a second time.
bool RegisteredTables::openFile(TableSide& side) {
  if (side.fd >= 0) return true;
  side.fd = openForReading(side.fileName);
  if (side.fd >= 0) return true;
  // Perhaps out of file handles: give back all of ours and try once more.
  closeFiles();
  side.fd = openForReading(side.fileName);
  return side.fd >= 0;
}

bool RegisteredTables::readBlock(int id, int side, uint32_t blockStart, uint8_t* out) {
  TableSide& entry = sides_[id][side];
  const uint32_t entries = tablebaseRegistry()[size_t(id)].entryCount[side];
  if (entry.fileName.empty() || blockStart >= entries || !openFile(entry)) return false;
  // The table's last block can be short: with 10 entries left, only 10 bytes come from the file.
  const uint32_t size = std::min(TABLE_BLOCK_SIZE, entries - blockStart);
  if (!entry.compressed) {
    // The file had the table's size when it was registered; a shorter read means it changed.
    if (readAt(entry.fd, out, size, blockStart) != size) return false;
  } else {
    const CompressedTableInfo& info = *entry.compressed;
    // The block's compressed bytes run from its own offset up to the next block's offset.
    const uint32_t block = blockStart / TABLE_BLOCK_SIZE;
    const uint64_t offset = info.blockOffsets[block], length = info.blockOffsets[block + 1] - offset;
    if (length > sizeof workArea_->input) return false;
    if (readAt(entry.fd, workArea_->input, length, offset) != length) return false;
    if (!expandBlock(info, block, std::span<const uint8_t>(workArea_->input, length), out)) return false;
  }
  // The bytes past the table's end are filled, so the caller always gets a whole block.
  std::fill(out + size, out + TABLE_BLOCK_SIZE, NO_ENTRY);
  return true;
}

// Returns early for an unregistered side, so the count is never decremented twice.
void RegisteredTables::unregister(int id, int side) {
  TableSide& entry = sides_[id][side];
  if (entry.fileName.empty()) return;
  if (entry.fd >= 0) ::close(entry.fd);
  entry.fd = -1;
  entry.fileName.clear();
  entry.compressed.reset();
  --registeredCount_;
}

// Only descriptors are closed; names and headers stay, so the next readBlock reopens the file.
void RegisteredTables::closeFiles() {
  for (auto& row : sides_)
    for (TableSide& side : row) {
      if (side.fd >= 0) ::close(side.fd);
      side.fd = -1;
    }
}

}  // namespace tarvelo
