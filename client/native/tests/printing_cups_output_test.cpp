// Reading the CUPS tools' output and building `lp`'s command line.

#include "native/printing/cups_output.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/printing/cups_backend.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::native {
namespace {

using Names = std::vector<std::string>;

TEST(LpstatOutput, YieldsSortedDistinctDestinationNames) {
  constexpr auto kNames = LpstatListing::Names;
  constexpr auto kPrinters = LpstatListing::Printers;
  const struct {
    LpstatListing listing;
    const char* output;
    Names names;
  } cases[] = {
      {kNames, "Office\nPDF\nOffice\n", {"Office", "PDF"}},
      {kPrinters,
       "printer Office is idle.  enabled since Monday\r\nprinter PDF disabled since Tuesday",
       {"Office", "PDF"}},
      {kNames, "Office accepting requests\n", {}},           // a space and no "printer " prefix
      {kNames, "  Zeta\t\n\n Alpha \n", {"Alpha", "Zeta"}},  // trimmed, blank lines skipped
      {kPrinters, "printer    Far away\n", {"Far"}},         // blanks before the name
      {kPrinters, "Printer Office is idle\n", {}},           // the prefix is case-sensitive
      {kNames, "Tab\tName\n", {"Tab\tName"}},                // only a space makes a line prose
      {kNames, "", {}},
      {kPrinters, "", {}},
      // A paused queue's state lines name no printer.
      {kPrinters,
       "printer Office disabled since Thu 17 Dec 2026 01:00:00 -\n\tPaused\n"
       "printer PDF is idle.  enabled since Thu 17 Dec 2026 01:00:00\n",
       {"Office", "PDF"}},
      {kPrinters,
       "printer Lab disabled since Mon -\n\treason-unknown\n\tRejecting\nprinter Desk now printing "
       "Desk-7.  enabled since Mon\n",
       {"Desk", "Lab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_lpstat_printers(c.output, c.listing), c.names);
  }
}

TEST(LpstatOutput, DefaultDestinationIsTheTextAfterTheFirstColon) {
  const struct {
    const char* output;
    std::optional<std::string> name;
  } cases[] = {
      {"system default destination: Office\n", "Office"},
      {"no system default destination\n", std::nullopt},
      {"label:   \nsystem default destination: PDF", "PDF"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto found = parse_lpstat_default(c.output);
    EXPECT_EQ(found, c.name);
  }
}

TEST(LpoptionsOutput, ReadsKeysValuesAndQuotes) {
  const struct {
    const char* output;
    LpOptions options;
  } cases[] = {
      {"printer-info='Front desk laser' Duplex=DuplexNoTumble ColorModel=Gray",
       {{"printer-info", "Front desk laser"},
        {"Duplex", "DuplexNoTumble"},
        {"ColorModel", "Gray"}}},
      {"a=\"it's got spaces\" b=x", {{"a", "it's got spaces"}, {"b", "x"}}},
      {"a=1 a=2", {{"a", "2"}}},                  // the last value wins
      {"a=x'y b=c", {{"a", "x'y"}, {"b", "c"}}},  // a quote inside a value is plain
      {"a='unterminated value", {{"a", "unterminated value"}}},
      {"a= b=c", {{"a", ""}, {"b", "c"}}},
      {"a=back\\slash", {{"a", "back\\slash"}}},
      {"='orphan' b=c", {{"", "orphan"}, {"b", "c"}}},  // a quoted value closes even without key
      {"=x b=c", {{"b", "c"}}},
      {"a=x\u00a0b=y", {{"a", "x"}, {"b", "y"}}},  // Unicode white space separates too
      {"trailing=", {{"trailing", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_lpoptions_output(c.output), c.options);
  }
}

// lpoptions prints an option without a value as a bare word (printer-location when none is
// set); it must not swallow the option after it.
TEST(LpoptionsOutput, ABareWordIsAnOptionWithoutValue) {
  const LpOptions options = parse_lpoptions_output(
      "printer-info='Front desk' printer-location printer-make-and-model='Local Raw Printer'");
  EXPECT_EQ(options.at("printer-location"), "");
  EXPECT_EQ(options.at("printer-make-and-model"), "Local Raw Printer");
  EXPECT_EQ(option_or(options, "printer-info", "x"), "Front desk");
  EXPECT_EQ(option_or(options, "missing", "x"), "x");
}

TEST(PrinterCapabilities, DuplexAndColourRules) {
  const struct {
    LpOptions options;
    bool duplex;
    bool colour;
  } cases[] = {
      {{{"Duplex", "DuplexNoTumble"}, {"ColorModel", "Gray"}}, true, false},
      {{{"Duplex", "NONE"}, {"ColorModel", "KGray"}}, false, false},
      {{{"Duplex", "none"}, {"ColorModel", "gray"}}, false, false},
      {{{"ColorModel", "RGB"}}, false, true},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(duplex_capable(c.options), c.duplex);
    EXPECT_EQ(prints_in_colour(c.options), c.colour);
  }
}

TEST(DocumentFormats, KeepsOnlyTheAllowedTypesInOrder) {
  const struct {
    const char* value;
    Names formats;
  } cases[] = {
      {"application/octet-stream,\"application/pdf\",\"image/png\", image/urf",
       {"application/pdf", "image/png", "image/urf"}},
      {"application/octet-stream", {}},
      {" \"\"image/jpeg\"\" ,,Application/PDF", {"image/jpeg"}},  // exact, case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(pick_document_format(c.value), c.formats);
  }
}

TEST(LpCommandLine, CarriesOnlyWhatWasAskedFor) {
  using Args = std::vector<std::string>;
  const struct {
    LpJob job;
    Args arguments;
  } cases[] = {
      {{"Office", "", "", 0, false}, {"-d", "Office", "-o", "sides=one-sided"}},
      {{"Office", "", "", 1, false}, {"-d", "Office", "-o", "sides=one-sided"}},
      {{"Office", "Report", "A4", 150, true},
       {"-d", "Office", "-t", "Report", "-n", "99", "-o", "sides=two-sided-long-edge", "-o",
        "media=A4"}},
      {{"Office", "-x", "Letter", 3, false},
       {"-d", "Office", "-t", "-x", "-n", "3", "-o", "sides=one-sided", "-o", "media=Letter"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lp_arguments(c.job), c.arguments);
  }
}

TEST(LpCommandLine, ATitleIsCutToWhatCupsKeeps) {
  const struct {
    std::string title;
    std::string given;
  } cases[] = {
      {std::string(text::kMaxNameBytes, 't'), std::string(text::kMaxNameBytes, 't')},
      {std::string(128 * 1024, 't'), std::string(text::kMaxNameBytes, 't')},
      // Whole characters only: "é" is two bytes and would straddle the limit.
      {std::string(text::kMaxNameBytes - 1, 't') + "\u00e9",
       std::string(text::kMaxNameBytes - 1, 't')},
  };
  for (const auto& c : cases) {
    const auto arguments = lp_arguments({"Office", c.title, "", 1, false});
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[2], "-t");
    EXPECT_EQ(arguments[3], c.given);
  }
}

class ExecutableLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "usr-bin");
    std::filesystem::create_directories(root_ / "path-a");
  }

  void make_file(const std::filesystem::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  }

  test_support::ScratchFolder scratch_{"lookup"};
  const std::filesystem::path& root_ = scratch_.path();
};

TEST_F(ExecutableLookup, PrefersTheUsrBinFolderOnlyWhenItsFileIsExecutable) {
  const auto preferred = root_ / "usr-bin";
  const std::string path = (root_ / "path-a").string();
  make_file(root_ / "usr-bin" / "lp", 0644);
  make_file(root_ / "path-a" / "lp", 0755);
  EXPECT_EQ(find_executable_in("lp", preferred, path), root_ / "path-a" / "lp");
  ::chmod((root_ / "usr-bin" / "lp").c_str(), 0744);
  EXPECT_EQ(find_executable_in("lp", preferred, path), root_ / "usr-bin" / "lp");
  EXPECT_EQ(find_executable_in("lpstat", preferred, path), std::nullopt);
  EXPECT_EQ(find_executable_in("lpstat", preferred, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace hollesmirn::native
