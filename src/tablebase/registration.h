// The table files found in the configured directories: which side of which table has a file,
// under what name, plain or compressed, and reading one block of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablebase/compressed_file.h"
#include "tablebase/registry.h"

namespace tarvelo {

// The directories of a list such as "a;b:c" or "a,b", in order. An empty list is the working
// directory, written as an empty directory.
std::vector<std::string> splitDirectoryList(std::string_view list);

class RegisteredTables {
 public:
  RegisteredTables() = default;
  RegisteredTables(const RegisteredTables&) = delete;
  RegisteredTables& operator=(const RegisteredTables&) = delete;
  ~RegisteredTables() { closeFiles(); }

  // Forgets every file, then registers the files found in the directories of the list, each
  // side from the first directory that has it. Returns the message of a file that must end the
  // program (one of the "*** ..." texts), or an empty text.
  std::string registerTablebases(std::string_view directories);
  // Registers one side's file from `directory`: "<name>.nbw" (or ".nbb") when it exists, else
  // the compressed "<name>.nbw.emd", else "<name>nbw.emd". True when the side is registered (now
  // or before); false when no file was found or, with `fatal` set, when the file must end the
  // program.
  bool registerTableFile(const std::string& directory, int id, int side, std::string& fatal);

  bool registered(int id, int side) const { return !sides_[id][side].fileName.empty(); }
  int registeredCount() const { return registeredCount_; }
  const std::string& fileName(int id, int side) const { return sides_[id][side].fileName; }
  bool compressed(int id, int side) const { return sides_[id][side].compressed != nullptr; }

  // Reads the block that starts at entry `blockStart` into `out` (room for a block and the
  // decoder's margin): the table's bytes, and 127 behind the table's last entry. False when the
  // file cannot be opened or read or the block cannot be decoded.
  bool readBlock(int id, int side, uint32_t blockStart, uint8_t* out);
  // The side has no file any more until the next registration.
  void unregister(int id, int side);
  void closeFiles();

 private:
  struct TableSide {
    std::string fileName;  // empty while unregistered
    int fd = -1;           // opened by the first read
    std::unique_ptr<CompressedTableInfo> compressed;
  };
  // One block's compressed bytes on their way to the decoder.
  struct DecodeWorkArea {
    uint8_t input[TABLE_BLOCK_SIZE];
  };

  bool openFile(TableSide& side);

  TableSide sides_[TABLE_COUNT + 1][2];
  int registeredCount_ = 0;
  std::unique_ptr<DecodeWorkArea> workArea_;
};

}  // namespace tarvelo
