// The one mapping from an offered name to a saved one: the final component, every control or
// invisible character marked, the file system's length, numbered alternatives.

#include "base/text/saved_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::text {
namespace {

TEST(SavedName, KeepsOnlyASafeFinalComponent) {
  const struct {
    std::string_view offered;
    std::string_view on_disk;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../x", "x"},
      {"a/b", "b"},
      {"/etc/passwd", "passwd"},
      {"dir/", "dir"},
      {"a/./.", "a"},
      {"x/..", "download"},
      {"..", "download"},
      {"", "download"},
      {"/", "download"},
      // Dots alone would be saved as a hidden file.
      {"...", "download"},
      {"a/....", "download"},
      {" . . ", ". ."},
      {std::string_view("nul\0byte", 8), "nul_byte"},
      {"tab\there\x7f", "tab_here_"},
      {"c1\xc2\x85mark", "c1_mark"},
      {"café.txt", "café.txt"},
      {"back\\slash", "back\\slash"},
      // Bidirectional controls: overrides, embeddings, isolates and marks.
      {"report\u202Efdp.exe", "report_fdp.exe"},
      {"\u202A\u202B\u202C\u202Dx", "____x"},
      {"a\u2066b\u2067c\u2068d\u2069e", "a_b_c_d_e"},
      {"\u200Eleft\u200Fright\u061Carabic", "_left_right_arabic"},
      {"dir\u202E/name.txt", "name.txt"},
      // Their neighbours stay: a no-break space, Hebrew and Arabic letters; a joiner and the
      // other characters that draw nothing do not.
      {"\u200D\u00A0\u05D0\u0627\u2065\u206A", "_\u00A0\u05D0\u0627__"},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_file_name(c.offered), c.on_disk) << c.offered;
}

TEST(SavedName, NumbersTakenNamesBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
  EXPECT_EQ(numbered_file_name("README", 1023), "README (1023)");
}

TEST(SavedName, HidesNothingAndFitsTheFileSystem) {
  const std::string stem300(300, 's');
  const struct {
    std::string offered;
    std::string on_disk;
  } cases[] = {
      // Zero-width characters and line separators read as nothing in the row.
      {"pay\u200Bpal\u200C.\u200Dpdf", "pay_pal_._pdf"},
      {"\uFEFFbom.txt", "_bom.txt"},
      {"line\u2028para\u2029.txt", "line_para_.txt"},
      // What the row shows as a space (it reads them as invisible) is marked on disk too.
      {"pay\u2060pal.pdf", "pay_pal.pdf"},
      {"in\u00ADvoice.pdf", "in_voice.pdf"},
      {"\u3164\u115F.desktop", "__.desktop"},
      // White space at the ends goes; inside, it stays on disk (the row collapses it).
      {"  report.pdf \u3000\n", "report.pdf"},
      {"invoice-2026.pdf" + std::string(180, ' ') + ".desktop",
       "invoice-2026.pdf" + std::string(180, ' ') + ".desktop"},
      {"   ", "download"},
      {"\u2028", "download"},
      // Longer than a file system takes: the end of the stem goes, the extension stays.
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      {stem300 + ".pdf", std::string(248, 's') + "\u2026.pdf"},
      {stem300, std::string(252, 's') + "\u2026"},
      // An "extension" of hundreds of bytes is no type to keep.
      {"a." + stem300, "a." + std::string(250, 's') + "\u2026"},
      {std::string(254, 'a') + "\u00e9.txt", std::string(248, 'a') + "\u2026.txt"},
  };
  for (const auto& c : cases) {
    const std::string name = saved_file_name(c.offered);
    EXPECT_EQ(name, c.on_disk) << c.offered.substr(0, 40);
    EXPECT_LE(name.size(), kMaxNameBytes);
  }
  const std::string full = std::string(251, 'a') + ".pdf";
  EXPECT_EQ(numbered_file_name(full, 7), std::string(244, 'a') + "\u2026 (7).pdf");
  EXPECT_EQ(numbered_file_name(full, 1023).size(), kMaxNameBytes);
}

TEST(SavedName, TheRowShowsWhatTheDiskHolds) {
  // Every character the shown line collapses into a blank is one the saved name marks, so the
  // two never name different files.
  for (const std::string offered : {"a\u2060b", "a\u00ADb", "a\u200Bb", "a\u202Eb", "a\001b",
                                    "a\u0085b", "a\u2028b", "a\uFEFFb", "a\U000E0020b"}) {
    SCOPED_TRACE(offered);
    EXPECT_EQ(saved_file_name(offered), "a_b");
    EXPECT_EQ(one_line_for_display(saved_file_name(offered)), "a_b");
  }
}

}  // namespace
}  // namespace hollesmirn::text
