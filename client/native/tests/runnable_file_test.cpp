// Which downloaded files the Open button asks about first: by the desktop's MIME database (the
// types it gives the name and the first bytes, as the opener reads them), the name's type, an
// execute permission and the first bytes; and the database's own reading.

#include "native/transfer/runnable_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/transfer/mime_database.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when this statement ends, before the
// permissions are set; the default 0644 has no execute bit.
void write(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, perms);
}

// Each case varies one signal at a time (the name, the content, the execute bit) against
// may_run_when_opened; for example "data.csv" holds harmless text and is runnable only because it
// is written 0755.
TEST(RunnableFile, WhatLaunchesExecutesInstallsOrIsAScriptAsksFirst) {
  testing::ScratchFolder scratch{"hollesmirn-runnable"};
  // The length is passed because the bytes hold NULs that would otherwise end the string; the same
  // bytes are not runnable as "report.docx" but are runnable as "addon.xpi", so content alone does
  // not decide.
  const std::string zip("PK\x03\x04\x14\0\0\0", 8);
  const struct {
    const char* name;
    std::string content;
    bool executable;
    bool runnable;
  } cases[] = {
      {"invoice.pdf", "%PDF-1.4", false, false},
      {"photo.png", std::string("\x89PNG\r\n\x1a\n", 8), false, false},
      {"notes.txt", "plain words", false, false},
      {"readme", "plain words", false, false},
      {"page.html", "<html><body>hi</body></html>", false, false},
      {"report.docx", zip, false, false},
      {"invoice.pdf            .desktop", "[Desktop Entry]", false, true},
      {"notes.DESKTOP", "", false, true},
      {"old-launcher.kdelnk", "[KDE Desktop Entry]\nExec=xterm", false, true},
      {"app.jnlp", "<?xml version=\"1.0\"?><jnlp/>", false, true},
      {"app.flatpak", "", false, true},
      {"remote.flatpakrepo", "[Flatpak Repo]", false, true},
      {"setup", std::string("MZ\x90\0\x03\0\0\0", 8), false, true},
      {"setup.dat", std::string("MZ\x90\0", 4), false, true},
      {"setup.sh", "echo", false, true},
      {"tool.AppImage", "", false, true},
      {"report.txt", "#!/bin/sh\necho", false, true},
      {"photo.jpg", "\177ELF\x02", false, true},
      {"data.csv", "a,b", true, true},
      {"notes", "[Desktop Entry]\nType=Application\nExec=sh", false, true},
      // Known to the desktop's database only: an add-on, an extension, an Android package.
      {"addon.xpi", zip, false, true},
      {"macros.oxt", zip, false, true},
      {"game.apk", zip, false, true},
  };
  for (const auto& c : cases) {
    const fs::path path = scratch / c.name;
    write(path, c.content, c.executable ? fs::perms(0755) : fs::perms(0644));
    // Streaming the name makes a failing expectation report which case broke.
    EXPECT_EQ(may_run_when_opened(path), c.runnable) << c.name;
  }
  // A path that does not exist answers false and does not throw.
  EXPECT_FALSE(may_run_when_opened(scratch / "missing.txt"));
}

// One line of a magic file: "[indent]>offset=", the value's length in two bytes, the value,
// then `rest` ("&" and a mask, "~2", "+4") and the line's end.
std::string magic_line(std::string_view indent, int offset, std::string_view value,
                       std::string_view rest = "") {
  // The offset is written as decimal text.
  std::string line = std::string(indent) + ">" + std::to_string(offset) + "=";
  // The value's length goes out as two bytes, high byte first, so "AB" gives a 0 then a 2.
  line += static_cast<char>(value.size() >> 8);
  line += static_cast<char>(value.size() & 0xFF);
  return line + std::string(value) + std::string(rest) + "\n";
}

// A small database of the shared-mime-info form: the globs, a magic section with a mask, a
// range, a word size and a nested rule, a sub-class chain and an alias.
class SmallMimeDatabase : public ::testing::Test {
 protected:
  // Builds a "mime" folder under the scratch root and loads with that root as the only data
  // directory, so each test sees only these rules.
  void SetUp() override {
    fs::create_directories(scratch_ / "mime");
    // Each globs2 line is weight, type and pattern; the ":cs" flag makes "*.TSC" match only in
    // that case, while "*.tlnk" matches in any case.
    write(scratch_ / "mime" / "globs2",
          "# comment\n50:application/x-test-launcher:*.tlnk\n"
          "50:text/x-test-script:*.TSC:cs\n50:application/x-test-plain:README\n");
    // The header holds a NUL, so its twelve bytes are given explicitly.
    std::string magic("MIME-Magic\0\n", 12);
    magic += "[50:application/x-test-masked]\n";
    // The first mask byte keeps every bit; the second drops the bit that separates ASCII upper and
    // lower case, which is why "aB" fails while "Ab" matches.
    magic += magic_line("", 0, "AB", "&\xff\xdf");  // "AB" or "Ab"
    magic += "[50:application/x-test-ranged]\n";
    magic += magic_line("", 2, "XYZ", "+4");  // "XYZ" at 2..5
    magic += "[50:application/x-test-nested]\n";
    magic += magic_line("", 0, "NN");
    // An indent of 1 makes this rule a child of the one above, so both must match.
    magic += magic_line("1", 4, "!");  // "NN" and, at 4, "!"
    magic += "[50:application/x-test-word]\n";
    // The bytes are compared as a host-order word, so the test's swapped input "\x34\x12" assumes
    // a little-endian host.
    magic += magic_line("", 0, "\x12\x34", "~2");  // 0x1234 as a 16-bit word
    write(scratch_ / "mime" / "magic", magic);
    // The script type reaches application/x-executable only through two steps, so is_a has to
    // follow the chain rather than one link.
    write(scratch_ / "mime" / "subclasses",
          "application/x-test-launcher application/x-desktop\n"
          "text/x-test-script application/x-test-interpreted\n"
          "application/x-test-interpreted application/x-executable\n");
    // The old name stands for the launcher type, and through it for application/x-desktop.
    write(scratch_ / "mime" / "aliases", "application/x-test-old application/x-test-launcher\n");
    database_ = MimeDatabase::load({scratch_.path()});
  }

  std::vector<std::string> by_content(const std::string& head) const {
    return database_.types_by_content(
        {reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});
  }

  testing::ScratchFolder scratch_{"hollesmirn-mime"};
  MimeDatabase database_;
};

TEST_F(SmallMimeDatabase, NamesMatchTheirGlobsAsTheDatabaseCasesThem) {
  using Types = std::vector<std::string>;
  EXPECT_EQ(database_.types_by_name("start.tlnk"), Types{"application/x-test-launcher"});
  EXPECT_EQ(database_.types_by_name("START.TLNK"), Types{"application/x-test-launcher"});
  EXPECT_EQ(database_.types_by_name("run.TSC"), Types{"text/x-test-script"});
  EXPECT_EQ(database_.types_by_name("run.tsc"), Types{}) << "a case-sensitive glob";
  EXPECT_EQ(database_.types_by_name("README"), Types{"application/x-test-plain"});
  EXPECT_EQ(database_.types_by_name("other.txt"), Types{});
}

TEST_F(SmallMimeDatabase, ContentMatchesItsMagicWithMasksRangesNestingAndWords) {
  using Types = std::vector<std::string>;
  EXPECT_EQ(by_content("ABcd"), Types{"application/x-test-masked"});
  EXPECT_EQ(by_content("Abcd"), Types{"application/x-test-masked"});
  EXPECT_EQ(by_content("aBcd"), Types{});
  EXPECT_EQ(by_content("..XYZ"), Types{"application/x-test-ranged"});
  // The value may start anywhere from 2 to 5: at 5 it matches, at 6 it falls past the range.
  EXPECT_EQ(by_content(".....XYZ"), Types{"application/x-test-ranged"});
  EXPECT_EQ(by_content("......XYZ"), Types{}) << "past the range";
  EXPECT_EQ(by_content("NN..!"), Types{"application/x-test-nested"});
  EXPECT_EQ(by_content("NN..?"), Types{}) << "the nested rule must match as well";
  EXPECT_EQ(by_content("\x34\x12"), Types{"application/x-test-word"}) << "host order";
  // The farthest byte any rule can need: the ranged value may start at 5 and is 3 long, giving 5 +
  // 3 = 8.
  EXPECT_EQ(database_.content_bytes_wanted(), 8u);
}

TEST_F(SmallMimeDatabase, ATypeIsWhatItIsASubClassOfOrAnAliasFor) {
  EXPECT_TRUE(database_.is_a("text/x-test-script", "application/x-executable"));
  EXPECT_TRUE(database_.is_a("application/x-test-old", "application/x-desktop"));
  EXPECT_FALSE(database_.is_a("application/x-test-plain", "application/x-executable"));
  EXPECT_TRUE(is_runnable_mime_type(database_, "text/x-test-script"));
  const fs::path launcher = scratch_ / "start.tlnk";
  write(launcher, "plain");
  // The content is plain, so the launcher's glob and its sub-class link to application/x-desktop
  // are what make it runnable.
  EXPECT_TRUE(may_run_when_opened(launcher, database_));
  const fs::path named_plainly = scratch_ / "data";
  write(named_plainly, "NN..!");
  // The content matches only the nested test type, which is no runnable type, and the name matches
  // no glob.
  EXPECT_FALSE(may_run_when_opened(named_plainly, database_));
}

TEST_F(SmallMimeDatabase, ABrokenMagicFileKeepsWhatCameBeforeTheBreak) {
  std::string magic("MIME-Magic\0\n", 12);
  magic += "[50:application/x-desktop]\n";
  magic += magic_line("", 0, "LL");
  magic += "[50:application/x-test-broken]\n>0=\xff";  // a length past the end
  write(scratch_ / "mime" / "magic", magic);
  // Loading does not fail on the broken section; the section read before it survives.
  const MimeDatabase database = MimeDatabase::load({scratch_.path()});
  const std::string head = "LL";
  EXPECT_EQ(database.types_by_content({reinterpret_cast<const std::uint8_t*>(head.data()), 2}),
            std::vector<std::string>{"application/x-desktop"});
  // A folder with no "mime" data loads as an empty database.
  EXPECT_TRUE(MimeDatabase::load({scratch_ / "nothing"}).empty());
}

}  // namespace
}  // namespace hollesmirn::native
