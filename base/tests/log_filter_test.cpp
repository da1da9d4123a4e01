/*
 * Exercises the log filter's parsing and its per-target level lookup, the HOLLESMIRN_LOG and
 * NO_COLOR environment switches, line formatting, and a CaptureSink that records the events its
 * filter lets through. Tests that set an environment variable unset it at the end, so later tests
 * start from the unset state.
 */
#include "base/log/log_filter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/log/log.hpp"
#include "base/log/log_sink.hpp"

namespace hollesmirn::log {
namespace {

struct FilterCase {
  const char* text;
  const char* target;
  Level expected;
};

// A directive covers its target and anything below it after "::", so "a" covers "a::b" but not
// "ab". The longest matching directive wins. A target no directive covers falls to the bare level,
// or to Error when there is none. Spaces and the case of level names are ignored.
TEST(LogFilter, DirectivesCoverSubTargetsAndLongestMatchWins) {
  const FilterCase cases[] = {
      {"debug", "anything", Level::Debug},
      {"warn,a=trace", "a", Level::Trace},
      {"warn,a=trace", "a::b", Level::Trace},
      {"warn,a=trace", "ab", Level::Warn},
      {"a=trace,a::b=error", "a::b::c", Level::Error},
      {"a=trace,a::b=error", "a::c", Level::Trace},
      {"a=debug", "other", Level::Error},
      {" INFO , hollesmirn::file_xfer = Trace ", "hollesmirn::file_xfer", Level::Trace},
      {"off", "x", Level::Off},
  };
  for (const auto& c : cases) {
    const auto filter = Filter::parse(c.text);
    ASSERT_TRUE(filter.has_value()) << c.text;
    EXPECT_EQ(filter->level_for(c.target), c.expected) << c.text << " / " << c.target;
  }
}

TEST(LogFilter, MalformedTextIsRefused) {
  // Each is refused: no directive, an unknown level, an empty target or level, a space inside a
  // target, or two '='.
  for (const char* text : {"", ",", "loud", "a=loud", "=info", "a b=info", "info=", "a=b=c"}) {
    EXPECT_FALSE(Filter::parse(text).has_value()) << text;
  }
}

// An unset variable, an unparsable one, and one with a byte that is not UTF-8 in a target all give
// the same default levels; a valid "trace" replaces them.
TEST(LogFilter, EnvironmentFallsBackToExactlyTheDefault) {
  const auto expect_default = [](const Filter& f) {
    EXPECT_EQ(f.level_for("hollesmirn"), Level::Info);
    EXPECT_EQ(f.level_for("sdl"), Level::Warn);
    EXPECT_EQ(f.level_for("gl::shader"), Level::Warn);
    EXPECT_EQ(f.level_for("hollesmirn_client_core::rfb_session"), Level::Info);
  };
  unsetenv("HOLLESMIRN_LOG");
  expect_default(Filter::from_environment());
  setenv("HOLLESMIRN_LOG", "not a filter!", 1);
  expect_default(Filter::from_environment());
  setenv("HOLLESMIRN_LOG", "info,\xff=trace", 1);
  expect_default(Filter::from_environment());
  setenv("HOLLESMIRN_LOG", "trace", 1);
  EXPECT_EQ(Filter::from_environment().level_for("sdl"), Level::Trace);
  unsetenv("HOLLESMIRN_LOG");
}

TEST(LogLine, FieldsAreNamedAndTextIsQuotedAndEscaped) {
  // Unsigned, signed, boolean and text fields; the text is quoted, with its quotes and line break
  // escaped.
  const Field fields[] = {{"rtt_us", 1234u}, {"delta", -5}, {"ok", true}, {"reason", "a \"b\"\nc"}};
  const std::string line =
      format_line(Event{Level::Warn, "hollesmirn::x", "fixed message", fields}, false);
  EXPECT_NE(line.find(" WARN hollesmirn::x: fixed message rtt_us=1234 delta=-5 ok=true "
                      "reason=\"a \\\"b\\\"\\nc\""),
            std::string::npos)
      << line;
  // No ESC byte without colour, and at least one with it.
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  const std::string coloured =
      format_line(Event{Level::Warn, "hollesmirn::x", "fixed message", fields}, true);
  EXPECT_NE(coloured.find('\x1b'), std::string::npos);
}

// A set but empty NO_COLOR still allows colour; only a non-empty value turns it off.
TEST(LogLine, ColourFollowsNoColorOnlyWhenNonEmpty) {
  unsetenv("NO_COLOR");
  EXPECT_TRUE(colour_from_environment());
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(colour_from_environment());
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(colour_from_environment());
  unsetenv("NO_COLOR");
}

TEST(LogCapture, RecordsOnlyWhatItsFilterAllows) {
  // While the sink lives it records: "a::b" at debug passes "a=debug", "c" at debug falls under
  // warn, and "c" at error passes. Fields come back as text, so 1 reads as "1".
  CaptureSink capture(*Filter::parse("warn,a=debug"));
  log::debug("a::b", "kept", {{"n", 1}});
  log::debug("c", "dropped");
  log::error("c", "kept too");
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "kept");
  ASSERT_NE(events[0].field("n"), nullptr);
  EXPECT_EQ(*events[0].field("n"), "1");
  EXPECT_EQ(events[1].level, Level::Error);
}

}  // namespace
}  // namespace hollesmirn::log
