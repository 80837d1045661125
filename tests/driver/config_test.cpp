/*
 * Tests for reading the configuration file, the command line, table directory lists and the
 * start-up sequence. `configFrom` feeds text straight to `readConfig` through a string stream, so
 * the key parsing is tested without files. The `StartUp` fixture writes real files into a scratch
 * directory and captures every printed line. It then runs `parseCommandLine` with options
 * collected the same way the program collects them. The fixture's `engine`, `game` and `config`
 * persist between `start` calls within one test, so later calls see what earlier ones set.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "board/game.h"
#include "driver/banner.h"
#include "driver/output.h"
#include "driver/startup.h"
#include "hash/transposition.h"
#include "search/search_control.h"
#include "search/threads.h"

namespace tarvelo {
namespace {

// Starts from a default `EngineConfig`, so keys absent from the text leave their defaults: the
// cases expect 0, 0, 0 and an empty path, and one thread.
EngineConfig configFrom(const std::string& text) {
  std::istringstream in(text);
  EngineConfig config;
  readConfig(in, config);
  return config;
}

TEST(Config, FileLines) {
  struct Case {
    const char* text;
    int hashBits, drawScore, cacheBytes;
    const char* path;
  };
  // NULLEVAL is expected at 400 per pawn (0.25 gives 100, -0.1 gives -40). TB_CACHE_SIZE is taken
  // as megabytes: 16 gives 16 * 1048576 = 16777216, and 4096 would need 2^32, so it stops at
  // INT_MAX.
  const Case cases[] = {
      {"HASHTABLE=22\n", 22, 0, 0, ""},
      {"; HASHTABLE=24\n", 0, 0, 0, ""},               // comment
      {"   \thashtable = 22\n", 22, 0, 0, ""},         // blanks before the key, any case
      {"HASHTABLESIZE=23\n", 23, 0, 0, ""},            // the key is a prefix test
      {"HASHTABLE 22\n", 0, 0, 0, ""},                 // no '=': ignored
      {"HASHTABLE=20\nHASHTABLE=23\n", 23, 0, 0, ""},  // the later line wins
      {"NULLEVAL=0.25\n", 0, 100, 0, ""},
      {"NULLEVAL=-0.1\n", 0, -40, 0, ""},
      {"NULLEVAL=100\n", 0, 31999, 0, ""},  // kept inside the 16-bit score range
      {"NULLEVAL=-1e300\n", 0, -31999, 0, ""},
      {"TB_CACHE_SIZE=16\n", 0, 0, 16777216, ""},
      {"TB_CACHE_SIZE=4096\n", 0, 0, INT_MAX, ""},  // saturates instead of wrapping
      {"HASHTABLE=99999999999999\n", INT_MAX, 0, 0, ""},
      {"TABLEBASE=  \t/tb/a;/tb/b\n", 0, 0, 0, "/tb/a;/tb/b"},
      {"TABLEBASE=/tb\r\n", 0, 0, 0, "/tb\r"},  // a carriage return stays
      {"tablebase=/x=y\n", 0, 0, 0, "/x=y"},    // the value starts after the first '='
      {"UNKNOWN=5\n\n=\n", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const EngineConfig config = configFrom(c.text);
    EXPECT_EQ(config.hashBits, c.hashBits) << c.text;
    EXPECT_EQ(config.drawScore, c.drawScore) << c.text;
    EXPECT_EQ(config.tablebaseCacheBytes, c.cacheBytes) << c.text;
    EXPECT_EQ(config.tablebasePath, c.path) << c.text;
  }
}

TEST(Config, ThreadsKey) {
  EXPECT_EQ(configFrom("").threads, 1);
  EXPECT_EQ(configFrom("THREADS=2\n").threads, 2);
  EXPECT_EQ(configFrom("threads = 4\nHASHTABLE=20\n").threads, 4);
  EXPECT_EQ(configFrom("THREADS 2\n").threads, 1);  // no '=': ignored
}

TEST(Config, LongLinesAreReadWhole) {
  // A 1000-character value and 300 leading blanks check that a line is read whole rather than cut
  // at some fixed length.
  const std::string path(1000, 'p');
  EXPECT_EQ(configFrom("TABLEBASE=" + path + "\nHASHTABLE=20\n").tablebasePath, path);
  EXPECT_EQ(configFrom(std::string(300, ' ') + "HASHTABLE=20\n").hashBits, 20);
}

// A configuration found beside the program names its relative table directories from there.
TEST(Config, TablePathFromTheConfigurationsDirectory) {
  struct Case {
    const char* base;
    const char* list;
    const char* joined;
  };
  // ':' and ',' also split the list, and the result is always joined with ';'. An empty base
  // returns the list unchanged.
  const Case cases[] = {
      {"", "tb;/abs", "tb;/abs"},  // the working directory's own: as written
      {"/opt/tarvelo", "tb", "/opt/tarvelo/tb"},
      {"/opt/tarvelo", "tb:/abs,more", "/opt/tarvelo/tb;/abs;/opt/tarvelo/more"},
      {"/opt/tarvelo", "a;;b", "/opt/tarvelo/a;/opt/tarvelo;/opt/tarvelo/b"},  // an empty entry is that directory
      {"build", "../tables", "build/../tables"},
  };
  for (const Case& c : cases) EXPECT_EQ(tablePathFrom(c.base, c.list), c.joined) << c.base << " " << c.list;
}

TEST(Config, MissingTableDirectoriesAreNamed) {
  const std::filesystem::path here = std::filesystem::temp_directory_path();
  const std::string missing = (here / "tarvelo-no-such-tables").string();
  // An empty list means only the working directory, which always exists, so nothing is reported.
  EXPECT_EQ(missingTableDirectories(""), std::vector<std::string>{});  // the working directory
  EXPECT_EQ(missingTableDirectories(here.string()), std::vector<std::string>{});
  EXPECT_EQ(missingTableDirectories(here.string() + ";" + missing),
            std::vector<std::string>{"endgame table directory " + missing + " does not exist"});
}

TEST(Banner, UnscramblesToTheEngineName) {
  const unsigned char sample[] = {0x54, 0x64, 0xff, 0};
  EXPECT_EQ(unscrambleBanner(sample), "Ta\x02");  // the sum wraps in 8 bits
  const std::string banner = unscrambleBanner(ScrambledBanner);
  EXPECT_EQ(banner.substr(0, ENGINE_NAME_LENGTH), ENGINE_NAME);
  for (char c : banner) EXPECT_TRUE(c >= ' ' && c <= '~') << int(c);
}

TEST(CommandLine, OptionsAndSettings) {
  // Of the ten arguments after the program name, "plain" and "-" are expected to yield no option,
  // leaving eight. -v0.5 becomes -200, which is 0.5 at 400 per pawn with the sign reversed.
  const char* argv[] = {"tarvelo", "-h22", "-d/tables", "plain", "-", "-v0.5", "-l12", "-g", "-0", "-xgames.pgn", "-q"};
  const std::vector<Option> options = collectOptions(int(std::size(argv)), argv);
  ASSERT_EQ(options.size(), 8u);
  EngineConfig config;
  for (const Option& o : options) applySettingOption(o, config);
  EXPECT_EQ(config.hashBits, 22);
  EXPECT_EQ(config.tablebasePath, "/tables");
  EXPECT_EQ(config.badMoveThreshold, -200);
  EXPECT_EQ(config.bookPlyLimit, 12);
  EXPECT_TRUE(config.bookFromPgn);
  EXPECT_TRUE(config.bookCreate);
  EXPECT_TRUE(config.bookBuild);
  EXPECT_EQ(config.bookInput, "games.pgn");
  // 'q' is not a setting option, so `applySettingOption` reports false for it.
  EXPECT_FALSE(applySettingOption({'q', ""}, config));
}

// Start-up against files in a scratch directory, with the printed lines captured.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at once from sharing one directory.
    dir = std::filesystem::temp_directory_path() / ("tarvelo-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write("tarvelo.cfg", "HASHTABLE=19\nNULLEVAL=0.5\n");
    write("game.txt", "1. e2e4 e7e5\n");
    write("mate.pos", "b\nrg1\nta1\nn\nrg8\npf7\npg7\nph7\n");
    setOutputCapture([this](const std::string& line) { printed.push_back(line); });
  }
  void TearDown() override {
    // The capture is removed first, since its callback refers to `printed`, which dies with the
    // fixture.
    setOutputCapture(nullptr);
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  StartMode start(std::vector<std::string> args) {
    std::vector<const char*> argv{"tarvelo"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The configuration path is passed explicitly, so the fixture's file is read wherever the
    // tests run.
    return parseCommandLine(engine, game, collectOptions(int(argv.size()), argv.data()), (dir / "tarvelo.cfg").string(),
                            config);
  }
  std::string path(const char* name) { return (dir / name).string(); }

  std::filesystem::path dir;
  std::vector<std::string> printed;
  Engine engine;
  Game game;
  EngineConfig config;
};

TEST_F(StartUp, PlainStartReadsTheConfiguration) {
  EXPECT_EQ(start({}), StartMode::PLAY);
  EXPECT_EQ(engine.table.bits, 19);
  // NULLEVAL=0.5 in the fixture's file gives 0.5 * 400 = 200.
  EXPECT_EQ(engine.drawScore.load(), 200);
  EXPECT_TRUE(printed.empty());
}

// The configured thread count is held to what the engine can run; the default is one thread.
TEST_F(StartUp, ThreadCountFromTheConfiguration) {
  for (const auto& [line, threads] : {std::pair{"", 1}, std::pair{"THREADS=2\n", 2}, std::pair{"THREADS=0\n", 1},
                                      std::pair{"THREADS=1000\n", MAX_SEARCH_THREADS}}) {
    write("tarvelo.cfg", std::string("HASHTABLE=19\n") + line);
    // The fixture's config outlives each `start`, so it is reset here. Otherwise the case without
    // a THREADS line would keep the previous case's count instead of the default.
    config = EngineConfig{};
    EXPECT_EQ(start({}), StartMode::PLAY) << line;
    EXPECT_EQ(engine.threads.count(), threads) << line;
  }
}

TEST_F(StartUp, HashSizeBeforeTheGameFileIsUsedForIt) {
  // The table is sized while the options are walked. A -h given before -f is in force when the
  // game file is loaded.
  EXPECT_EQ(start({"-h20", "-f" + path("game.txt")}), StartMode::ANALYSE);
  EXPECT_EQ(engine.table.bits, 20);
  EXPECT_EQ(game.halfMoveIndex, 1);
}

TEST_F(StartUp, HashSizeAfterTheGameFileComesTooLate) {
  EXPECT_EQ(start({"-f" + path("game.txt"), "-h20"}), StartMode::ANALYSE);
  // The -h20 after -f did not take effect: the table still has the 19 bits from the configuration
  // file.
  EXPECT_EQ(engine.table.bits, 19);
}

TEST_F(StartUp, MoveTime) {
  EXPECT_EQ(start({"-t7"}), StartMode::PLAY);
  EXPECT_EQ(config.checkSeconds, 7);
  EXPECT_EQ(config.analysisMs, 7000);
  EXPECT_TRUE(printed.empty());
  for (const char* bad : {"-t", "-t0", "-t-3"}) {
    printed.clear();
    EXPECT_EQ(start({bad}), StartMode::PLAY);
    EXPECT_EQ(printed, std::vector<std::string>{"temps??"}) << bad;
    EXPECT_EQ(config.checkSeconds, 7);
  }
}

TEST_F(StartUp, UnusableFilesEndTheProgram) {
  for (const std::string& arg : {"-p" + path("missing.pos"), "-f" + path("missing.txt")}) {
    printed.clear();
    EXPECT_EQ(start({arg}), StartMode::FAIL) << arg;
    EXPECT_EQ(printed, std::vector<std::string>{"fichier??"}) << arg;
  }
}

TEST_F(StartUp, AnalysisWinsOverABookBuild) {
  // A position file turns the start into analysis even when -x asks for a book build. Without it,
  // the same -x gives BUILD_BOOK.
  EXPECT_EQ(start({"-xgames.pgn", "-p" + path("mate.pos")}), StartMode::ANALYSE);
  EXPECT_EQ(game.sideToMove, WHITE);
  EXPECT_EQ(start({"-xgames.pgn"}), StartMode::BUILD_BOOK);
}

}  // namespace
}  // namespace tarvelo
