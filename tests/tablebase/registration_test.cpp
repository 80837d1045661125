/*
 * Tests tablebase registration: how a directory list string is split, which broken files make
 * registration return a message and with what text, and which file wins when a table side is found
 * under several names or in several directories. The registration tests write files into a fresh
 * TableDirectory, register a list built from its path with a RegisteredTables, and compare the
 * returned message (empty on success) or the recorded names, compression flags and counts. The
 * last test registers twice on one object to show that each call replaces the earlier result.
 */
#include "tablebase/registration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tablebase/table_directory.h"

namespace tarvelo {
namespace {

const int KPK = tableIdOfName("kpk"), KRK = tableIdOfName("krk"), KQKR = tableIdOfName("kqkr");

TEST(DirectoryList, SplitOnCommasSemicolonsAndColons) {
  using List = std::vector<std::string>;
  EXPECT_EQ(splitDirectoryList("a;b:c"), (List{"a", "b", "c"}));
  EXPECT_EQ(splitDirectoryList("/t/one,/t/two"), (List{"/t/one", "/t/two"}));
  EXPECT_EQ(splitDirectoryList(""), (List{""}));  // the working directory
  // A trailing separator adds no entry, but a leading one keeps an empty first entry, which stands
  // for the working directory.
  EXPECT_EQ(splitDirectoryList("a;"), (List{"a"}));
  EXPECT_EQ(splitDirectoryList(";a"), (List{"", "a"}));
}

// Each case writes files into a fresh directory and registers the list it gives; `tables` is
// the directory's path, used in the expected texts.
struct RegistrationCase {
  const char* what;
  std::function<void(const TableDirectory&)> write;
  std::function<std::string(const std::string& tables)> list;
  std::function<std::string(const std::string& tables)> message;  // empty: registration succeeds
};

// `only` lists just the fresh directory; `none` expects an empty message, meaning registration
// succeeds.
std::string only(const std::string& tables) { return tables; }
std::string none(const std::string&) { return ""; }

TEST(Registration, BrokenFilesEndTheProgramWithTheirMessage) {
  // A table of 81663 entries, used plain and compressed as a kpk side whose entry count does not
  // match, so both forms are reported corrupted.
  const std::vector<uint8_t> shortTable = TableDirectory::madeUpTable(81663);
  std::vector<uint8_t> compressed = tablegen::compressTable(TableDirectory::madeUpTable("kpk", 0));
  // Three damaged copies of one compressed file: one byte changed, and two prefixes of 100 and 79
  // bytes; each expects its own "Unable to read" reason.
  std::vector<uint8_t> byte71 = compressed;
  byte71[71] = 23;
  const std::vector<uint8_t> headerCut(compressed.begin(), compressed.begin() + 100);
  const std::vector<uint8_t> under80(compressed.begin(), compressed.begin() + 79);
  const RegistrationCase cases[] = {
      {"a plain file one byte short", [&](const TableDirectory& d) { d.write("kpk.nbw", shortTable); }, only,
       [](const std::string& t) { return "*** " + t + "/kpk.nbw corrupted"; }},
      {"a compressed file of one entry too few",
       [&](const TableDirectory& d) { d.write("kpk.nbw.emd", tablegen::compressTable(shortTable)); }, only,
       [](const std::string& t) { return "*** " + t + "/kpk.nbw.emd corrupted"; }},
      {"blocks of 4096 entries",
       [](const TableDirectory& d) {
         // The name without a dot before "nbw" is still found, and the block exponent 12 gives
         // 2^12 = 4096 entries a block, which the message reports as unsupported.
         d.write("kpknbw.emd", tablegen::compressTable(TableDirectory::madeUpTable("kpk", 0), 12));
       },
       only, [](const std::string& t) { return "*** " + t + "/kpknbw.emd: Unsupported block size 4096"; }},
      {"byte 71 is 23", [&](const TableDirectory& d) { d.write("kpk.nbb.emd", byte71); }, only,
       [](const std::string& t) { return "*** Unable to read " + t + "/kpk.nbb.emd - file broken"; }},
      {"a file under 80 bytes", [&](const TableDirectory& d) { d.write("krk.nbw.emd", under80); }, only,
       [](const std::string& t) { return "*** Unable to read " + t + "/krk.nbw.emd - read error"; }},
      {"a file that ends inside its header", [&](const TableDirectory& d) { d.write("kqk.nbw.emd", headerCut); }, only,
       [](const std::string& t) { return "*** Unable to read " + t + "/kqk.nbw.emd - out of memory"; }},
      {"a broken file in a directory not listed", [&](const TableDirectory& d) { d.write("b/kpk.nbw", shortTable); },
       [](const std::string& t) { return t + "/a"; }, none},
      {"a broken file behind a good one is never opened",
       [&](const TableDirectory& d) {
         // Directory a is listed first and holds a good kpk.nbw, so the short file in b is never
         // read and the message stays empty.
         d.writePlain("kpk", 0, "a");
         d.write("b/kpk.nbw", shortTable);
       },
       [](const std::string& t) { return t + "/a;" + t + "/b"; }, none},
  };
  // A new directory and a new RegisteredTables per case, so no file or registration carries over
  // between cases.
  for (const RegistrationCase& c : cases) {
    TableDirectory directory;
    c.write(directory);
    const std::string tables = directory.path.string();
    RegisteredTables registered;
    EXPECT_EQ(registered.registerTablebases(c.list(tables)), c.message(tables)) << c.what;
  }
}

TEST(Registration, TheMessageNamesTheFileAsFound) {
  TableDirectory directory;
  directory.write("kpk.nbw", TableDirectory::madeUpTable(81663));
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  // Registering "." and "" from inside the directory shows the message names the file with the
  // list entry exactly as given: "./" for ".", and no prefix for the empty entry.
  ASSERT_EQ(chdir(directory.path.c_str()), 0);
  RegisteredTables registered;
  const std::string withDot = registered.registerTablebases(".");
  const std::string working = registered.registerTablebases("");
  // The working directory is restored before the expectations, so later tests run from the
  // original directory even when these fail.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(withDot, "*** ./kpk.nbw corrupted");
  EXPECT_EQ(working, "*** kpk.nbw corrupted");
}

TEST(Registration, NameFormsAndDirectoryOrder) {
  TableDirectory directory;
  directory.writeCompressed("kpk", 0, "a/kpk.nbw.emd");
  directory.writePlain("kpk", 0, "a");  // the plain file wins over the compressed one
  directory.writeCompressed("kpk", 1, "b/kpknbb.emd");
  directory.writePlain("kpk", 1, "c");  // b comes first
  directory.writeCompressed("krk", 0, "c/krk.nbw.emd");
  directory.writePlain("kqkr", 1, "b");  // one side alone
  const std::string a = directory.file("a"), b = directory.file("b"), c = directory.file("c");
  RegisteredTables registered;
  // Semicolons and colons mixed in one list; the directory order a, b, c decides which file each
  // side takes.
  ASSERT_EQ(registered.registerTablebases(a + ";" + b + ":" + c), "");
  EXPECT_EQ(registered.fileName(KPK, 0), a + "/kpk.nbw");
  EXPECT_FALSE(registered.compressed(KPK, 0));
  EXPECT_EQ(registered.fileName(KPK, 1), b + "/kpknbb.emd");
  EXPECT_TRUE(registered.compressed(KPK, 1));
  EXPECT_EQ(registered.fileName(KRK, 0), c + "/krk.nbw.emd");
  EXPECT_FALSE(registered.registered(KRK, 1));
  EXPECT_FALSE(registered.registered(KQKR, 0));
  EXPECT_EQ(registered.fileName(KQKR, 1), b + "/kqkr.nbb");
  // Four sides: both of kpk, White's krk and Black's kqkr.
  EXPECT_EQ(registered.registeredCount(), 4);

  // Registering again forgets what the other list found.
  ASSERT_EQ(registered.registerTablebases(c + "," + a), "");
  // With c listed before a, Black's kpk now comes from c, White's kpk is still a's plain file, and
  // Black's kqkr, found only in b, is gone, leaving three sides.
  EXPECT_EQ(registered.fileName(KPK, 0), a + "/kpk.nbw");
  EXPECT_EQ(registered.fileName(KPK, 1), c + "/kpk.nbb");
  EXPECT_FALSE(registered.registered(KQKR, 1));
  EXPECT_EQ(registered.registeredCount(), 3);
}

}  // namespace
}  // namespace tarvelo
