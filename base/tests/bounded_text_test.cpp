// A peer's text as it is kept and as it is shown: cut at a character, one line, end kept, a
// quoted value and a first word; the one check for invisible characters, and names with them
// written out.

#include "base/text/bounded_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/text/utf8.hpp"

namespace hollesmirn::text {
namespace {

// max_bytes bounds the kept text before the mark, which comes on top: "eleven byte" at 10 keeps 10
// bytes plus "…". Text of exactly max_bytes is returned without a mark. "ab€cd" at 3 keeps only
// "ab", since the euro sign occupies bytes 2..4.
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
    // Names the failing case in the failure output.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cut_with_ellipsis(c.text, c.max_bytes), c.kept);
  }
}

// Runs of line breaks, tabs, controls, zero-width and bidirectional characters collapse to one
// space, and the ends are trimmed. Only the ESC byte goes from an escape sequence, so "[2J" stays.
// A malformed byte shows as U+FFFD.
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
      {"word joiner and soft hyphen", "pay\u2060pal\u00ADcom", "pay pal com"},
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
  // A 12 MiB input is still cut to the limit. The 300 characters include the final "…".
  const std::string huge(12 * 1024 * 1024, 'x');
  const std::string shown = one_line_for_display(huge, 300);
  EXPECT_EQ(utf8_character_count(shown), 300u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  EXPECT_EQ(one_line_for_display("abcdef", 4), "abc\u2026");
  // The run of spaces collapses first to give "ab cdef"; the first three characters "ab " lose
  // their trailing blank before the mark.
  EXPECT_EQ(one_line_for_display("ab  cdef", 4), "ab\u2026");  // no blank before the mark
  // The limit counts characters, not bytes: five two-byte "é" at 3 keep two of them plus the mark.
  EXPECT_EQ(one_line_for_display("\u00E9\u00E9\u00E9\u00E9\u00E9", 3), "\u00E9\u00E9\u2026");
  EXPECT_EQ(one_line_for_display("anything", 0), "");
}

TEST(BoundedText, KeepingTheEndShowsAFileNamesType) {
  // With the run of spaces collapsed, the real type ".desktop" stays visible next to the decoy
  // ".pdf".
  const std::string disguised = "invoice-2026.pdf" + std::string(180, ' ') + ".desktop";
  EXPECT_EQ(one_line_keeping_end(disguised, 300), "invoice-2026.pdf .desktop");

  const std::string long_name = std::string(5000, 'a') + "-report.desktop";
  // The 41 characters are 20 from the start, the mark, and 20 from the end, which still hold all
  // 15 bytes of "-report.desktop".
  const std::string shown = one_line_keeping_end(long_name, 41);
  EXPECT_EQ(utf8_character_count(shown), 41u);
  EXPECT_EQ(shown.substr(0, 20), std::string(20, 'a'));
  EXPECT_NE(shown.find("\u2026"), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 15), "-report.desktop");

  EXPECT_EQ(one_line_keeping_end("short.txt", 41), "short.txt");
  // The spaces at the cut are dropped, so the result has 10 characters, one under the limit.
  EXPECT_EQ(one_line_keeping_end("abcd" + std::string(50, ' ') + std::string(50, 'e'), 11),
            "abcd\u2026eeeee");  // blanks at the cut are dropped
  // shown_name is one_line_keeping_end at kShownNameCharacters (80).
  EXPECT_EQ(shown_name(std::string(5000, 'a') + ".pdf"),
            one_line_keeping_end(std::string(5000, 'a') + ".pdf", kShownNameCharacters));
}

// Controls, format characters, fillers and tag characters are hidden. Ordinary letters, variation
// selectors, U+FFFD and white space such as U+0020, U+00A0 and U+3000 are not.
TEST(BoundedText, OneCheckTellsWhatAReaderCannotSee) {
  const struct {
    char32_t code_point;
    bool hidden;
  } cases[] = {
      {U'\0', true},   {U'\n', true},    {0x7F, true},     {0x85, true},    {0x9F, true},
      {0x00AD, true},  {0x034F, true},   {0x061C, true},   {0x115F, true},  {0x180E, true},
      {0x200B, true},  {0x200D, true},   {0x200F, true},   {0x2028, true},  {0x202E, true},
      {0x2060, true},  {0x2064, true},   {0x2066, true},   {0x206F, true},  {0x3164, true},
      {0xFEFF, true},  {0xFFA0, true},   {0xFFF9, true},   {0x1D173, true}, {0xE0001, true},
      {0xE007F, true}, {U' ', false},    {U'a', false},    {0x00A0, false}, {0x00E9, false},
      {0x05D0, false}, {0x0627, false},  {0x2010, false},  {0x3000, false}, {0xFE0F, false},
      {0xFFFD, false}, {0x1F600, false}, {0xE0100, false},
  };
  for (const auto& c : cases) {
    // Prints the failing code point in hex.
    EXPECT_EQ(is_control_or_invisible(c.code_point), c.hidden)
        << std::hex << static_cast<std::uint32_t>(c.code_point);
  }
}

TEST(BoundedText, AQuotedValueIsWholeUpToItsBoundThenCut) {
  // kQuotedValueCharacters (40) includes the mark: 41 characters become 39 plus "…".
  const std::string forty(kQuotedValueCharacters, 'v');
  EXPECT_EQ(quoted_value(forty), forty);
  EXPECT_EQ(quoted_value(forty + "w"), std::string(kQuotedValueCharacters - 1, 'v') + "\u2026");
  const std::string forty_accents = [] {
    std::string out;
    for (std::size_t i = 0; i < kQuotedValueCharacters; ++i) out += "\u00E9";
    return out;
  }();
  EXPECT_EQ(quoted_value(forty_accents), forty_accents) << "characters, not bytes";
  // A 16 MiB input is cut to exactly 40 characters.
  EXPECT_EQ(utf8_character_count(quoted_value(std::string(16 << 20, 'x'))), kQuotedValueCharacters);
  // Unlike one_line_for_display, quoted_value leaves line breaks in place.
  EXPECT_EQ(quoted_value("a\nb"), "a\nb") << "nothing but the length changes";
}

// Leading white space and invisibles are skipped, and the word ends at the next one. A malformed
// byte reads as U+FFFD. A long word is cut to 40 characters including the mark: "9", 38 ones and
// "…".
TEST(BoundedText, TheFirstWordIsTheLeadingTokenAsSent) {
  const struct {
    std::string text;
    std::string word;
  } cases[] = {
      {"1.2.0", "1.2.0"},
      {"v1.2.10-rc3", "v1.2.10-rc3"},
      {"2.0.0-beta", "2.0.0-beta"},
      {"9.0.0\n\nSECURITY ALERT \u2026 Call +1 555 0100", "9.0.0"},
      {"  \t 1.4.0 (stable)", "1.4.0"},
      {"1.4.0\u2028second line", "1.4.0"},
      {"\u200B\u202E1.5.0\u200Bx", "1.5.0"},
      {"1.6.0\r\n", "1.6.0"},
      {"1.7\xFF", "1.7\uFFFD"},
      {"", ""},
      {"\n\n", ""},
      {"9" + std::string(100, '1') + " tail", "9" + std::string(38, '1') + "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(first_word_quoted(c.text), c.word);
  }
}

// Each invisible or control character is spelt as <U+XXXX> with at least four upper-case hex
// digits. U+00A0 and U+3000, which is_control_or_invisible passes, are spelt out here too. A
// malformed byte becomes U+FFFD rather than being spelt out, and a visible accented letter stays
// as it is.
TEST(BoundedText, InvisibleAndControlCharactersAreWrittenOut) {
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"Hollesmirn Support", "Hollesmirn Support"},
      {"Hollesmirn Support\u200B", "Hollesmirn Support<U+200B>"},
      {"Holles\u200Dmirn\uFEFF", "Holles<U+200D>mirn<U+FEFF>"},
      {"a\nb\tc\x7f", "a<U+000A>b<U+0009>c<U+007F>"},
      {"\u202Etroppus", "<U+202E>troppus"},
      {"wide\u3000space\u00A0nb", "wide<U+3000>space<U+00A0>nb"},
      {"soft\u00ADhyphen\u2060joined", "soft<U+00AD>hyphen<U+2060>joined"},
      {"tag\U000E0041", "tag<U+E0041>"},
      {"bad\xff", "bad\uFFFD"},
      {"Zo\u00eb", "Zo\u00eb"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_invisibles_written_out(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace hollesmirn::text
