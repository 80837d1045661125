// tarvelo-tools tbcompress <in> <out>: a plain table file written in the compressed format.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tablegen/table_compression.h"
#include "tablegen/table_files.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

// Compresses one plain table file. runTbcompress reads the whole input, compresses it, and writes
// the output only when decompressTable gives back exactly the input bytes; it then prints both
// sizes and their ratio. A missing or empty input, a failed read-back or a write error gives
// status 1. The output is written with writeFileAtomically.
struct TbcompressOptions {
  std::string input, output;
};

int runTbcompress(const TbcompressOptions& options) {
  std::ifstream in(options.input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tbcompress: cannot open %s\n", options.input.c_str());
    return 1;
  }
  // The whole file is read as raw bytes through a stream buffer iterator.
  const std::vector<uint8_t> table((std::istreambuf_iterator<char>(in)), {});
  // Rejecting an empty file also keeps the size ratio printed below from dividing by zero.
  if (table.empty()) {
    std::fprintf(stderr, "tbcompress: %s is empty\n", options.input.c_str());
    return 1;
  }
  const std::vector<uint8_t> file = compressTable(table);
  // The engine's reader must give back every byte before the file is written.
  if (decompressTable(file) != table) {
    std::fprintf(stderr, "tbcompress: %s does not read back as it was written\n", options.output.c_str());
    return 1;
  }
  try {
    writeFileAtomically(options.output, file);
  } catch (const TableError& error) {
    std::fprintf(stderr, "tbcompress: %s\n", error.what());
    return 1;
  }
  // The ratio is compressed size over plain size: 4096 bytes written as 1024 print 25.0%.
  std::printf("%s: %zu bytes, %s: %zu bytes (%.1f%%)\n", options.input.c_str(), table.size(), options.output.c_str(),
              file.size(), 100.0 * double(file.size()) / double(table.size()));
  return 0;
}

void addTbcompress(CLI::App& app) {
  // Shared ownership keeps the options alive for the callback, which runs after parsing.
  auto options = std::make_shared<TbcompressOptions>();
  CLI::App* command = app.add_subcommand(
      "tbcompress",
      "Write a plain table file (such as krk.nbw) in the engine's compressed format (such as krk.nbw.emd), "
      "checked by reading it back");
  command->add_option("in", options->input, "Plain table file")->required();
  command->add_option("out", options->output, "Compressed file to write")->required();
  command->callback([options] { toolExitStatus() = runTbcompress(*options); });
}

RegisterTool registration("tbcompress", addTbcompress);

}  // namespace
}  // namespace tarvelo::tools
