// Test helpers for conversations with the real engine program over pipes: a scratch working
// directory, the banner, and the shapes of moves and numbers in its replies.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/banner.h"
#include "driver/engine_process.h"

namespace tarvelo {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) {
    path = std::filesystem::temp_directory_path() / ("tarvelo-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path path;
};

inline bool isSquare(std::string_view text) {
  return text.size() == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

inline bool isMoveText(std::string_view text) {
  return (text.size() == 4 || (text.size() == 5 && std::string_view("QRBN").find(text[4]) != std::string_view::npos)) &&
         isSquare(text.substr(0, 2)) && isSquare(text.substr(2, 2));
}

inline bool isNumber(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Blank-separated words; runs of blanks count as one separator.
inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The banner comes first and begins with the engine's name.
inline void expectBanner(EngineProcess& engine) {
  const auto banner = engine.readLine();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->substr(0, ENGINE_NAME_LENGTH), ENGINE_NAME);
}

}  // namespace tarvelo
