// A peer's text as it is kept and as it is shown: cut at a character, one line, end kept.

#include "base/text/bounded_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/text/utf8.hpp"

namespace hollesmirn::text {
namespace {

TEST(BoundedText, CutWithEllipsisKeepsWholeCharacters) {
  const struct {
    std::string text;
    std::size_t max_bytes;
    std::string kept;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"eleven byte", 10, "eleven byt\u2026"},
      {"ab\u20ACcd", 3, "ab\u2026"},  // the euro sign would straddle the cut
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cut_with_ellipsis(c.text, c.max_bytes), c.kept);
  }
}

TEST(BoundedText, OneLineCollapsesWhatHidesOrBreaksTheLine) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "Workspace stopped", "Workspace stopped"},
      {"new lines and tabs", "9.0.0\n\nSECURITY\tALERT", "9.0.0 SECURITY ALERT"},
      {"run of spaces", "invoice.pdf" + std::string(180, ' ') + ".desktop", "invoice.pdf .desktop"},
      {"ends trimmed", "  \u200Bname\uFEFF \u2028", "name"},
      {"zero-width inside", "Hollesmirn Support\u200B", "Hollesmirn Support"},
      {"bidirectional override", "abc\u202Efdp.exe", "abc fdp.exe"},
      {"C0 and C1 controls",
       "a\x01\x1B[2Jb\xC2\x85"
       "c",
       "a [2Jb c"},
      {"malformed bytes",
       "a\xFF"
       "b",
       "a\uFFFD"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(one_line_for_display(c.text), c.shown);
  }
}

TEST(BoundedText, OneLineCutsLongTextAtItsCharacterLimit) {
  const std::string huge(12 * 1024 * 1024, 'x');
  const std::string shown = one_line_for_display(huge, 300);
  EXPECT_EQ(utf8_character_count(shown), 300u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  EXPECT_EQ(one_line_for_display("abcdef", 4), "abc\u2026");
  EXPECT_EQ(one_line_for_display("ab  cdef", 4), "ab\u2026");  // no blank before the mark
  EXPECT_EQ(one_line_for_display("\u00E9\u00E9\u00E9\u00E9\u00E9", 3), "\u00E9\u00E9\u2026");
  EXPECT_EQ(one_line_for_display("anything", 0), "");
}

TEST(BoundedText, KeepingTheEndShowsAFileNamesType) {
  const std::string disguised = "invoice-2026.pdf" + std::string(180, ' ') + ".desktop";
  EXPECT_EQ(one_line_keeping_end(disguised, 300), "invoice-2026.pdf .desktop");

  const std::string long_name = std::string(5000, 'a') + "-report.desktop";
  const std::string shown = one_line_keeping_end(long_name, 41);
  EXPECT_EQ(utf8_character_count(shown), 41u);
  EXPECT_EQ(shown.substr(0, 20), std::string(20, 'a'));
  EXPECT_NE(shown.find("\u2026"), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 15), "-report.desktop");

  EXPECT_EQ(one_line_keeping_end("short.txt", 41), "short.txt");
  EXPECT_EQ(
      one_line_keeping_end("abcd" + std::string(50, ' ') + std::string(50, 'e'), 11),
      "abcd\u2026eeeee");  // the blank at the cut is dropped  // blanks at the cut are dropped
}

}  // namespace
}  // namespace hollesmirn::text
