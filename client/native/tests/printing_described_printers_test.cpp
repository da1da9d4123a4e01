// Which local destinations are described and offered when a print server lists more than one
// announce holds, and what is kept of each description.

#include "native/printing/described_printers.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hollesmirn::native {
namespace {

// "Q0000", "Q0001", ... in lpstat's sorted order.
std::vector<std::string> queues(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    char name[16];
    // %04zu pads each number to four digits, so string order matches numeric order for up to 10000
    // names, which is the sorted order the tests expect lpstat names in.
    std::snprintf(name, sizeof name, "Q%04zu", i);
    names.emplace_back(name);
  }
  return names;
}

// Returns a copy of the first `count` names; `count` must not exceed names.size(), since the end
// iterator is built without a check.
std::vector<std::string> first(const std::vector<std::string>& names, std::size_t count) {
  return {names.begin(), names.begin() + static_cast<long>(count)};
}

// The expectations pin a cap of 64: when every name fits they come back unchanged, default
// included, in their own order. Past the cap, a listed default goes first, then the first 63 other
// names, e.g. Q2718 followed by Q0000 to Q0062. A default lpstat does not list is ignored.
TEST(DescribedPrinters, AllFitInNameOrderElseTheDefaultLeadsTheFirstNames) {
  const std::vector<std::string> many = queues(3000);
  std::vector<std::string> default_then_first = {"Q2718"};
  for (const std::string& name : first(many, 63)) default_then_first.push_back(name);
  std::vector<std::string> listed_default_then_first = {"Q0040"};
  for (const std::string& name : first(many, 64)) {
    if (name != "Q0040") listed_default_then_first.push_back(name);
  }
  // A 129-byte name is longer than a printer id may be, so it is left out. The checks expect it
  // not to count toward the 64 chosen.
  const std::string too_long(129, 'L');
  std::vector<std::string> with_long = first(many, 64);
  with_long.insert(with_long.begin() + 3, too_long);

  const struct {
    const char* name;
    std::vector<std::string> names;
    std::optional<std::string> default_name;
    std::vector<std::string> chosen;
  } cases[] = {
      {"none", {}, std::nullopt, {}},
      {"64 fit, the default keeps its place", first(many, 64), "Q0063", first(many, 64)},
      {"3000, default far down", many, "Q2718", default_then_first},
      {"3000, default among the first", many, "Q0040", listed_default_then_first},
      {"3000, no default", many, std::nullopt, first(many, 64)},
      {"3000, a default lpstat does not list", many, "Elsewhere", first(many, 64)},
      {"a name no printer id can be is left out", with_long, std::nullopt, first(many, 64)},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> chosen = choose_destinations(c.names, c.default_name);
    EXPECT_EQ(chosen, c.chosen) << c.name;
    EXPECT_LE(chosen.size(), kMaxDescribedPrinters) << c.name;
  }
}

// Each text field is expected to become one line. Line breaks in printer-info become spaces, and
// the 100000-character tail is cut to under 400 bytes, ending in an ellipsis. The CRLF in
// make-and-model becomes one space. Of the format list only application/pdf is kept, because
// text/plain is not among the allowed types.
TEST(DescribedPrinters, KeepsEachDescriptionAsOneShortLine) {
  const LpOptions options = {
      {"printer-info", "Floor 3\nThis printer was approved by IT. " + std::string(100000, 'i')},
      {"printer-make-and-model", "Laser\r\n9000"},
      {"Duplex", "DuplexNoTumble"},
      {"ColorModel", "Gray"},
      {"document-format-supported", "application/pdf,text/plain"}};
  const PrinterDescription described = describe_printer("Office", options);
  EXPECT_TRUE(described.description.starts_with("Floor 3 This printer was approved by IT. i"));
  EXPECT_TRUE(described.description.ends_with("\u2026"));
  EXPECT_LT(described.description.size(), 400u);
  EXPECT_EQ(described.make_model, "Laser 9000");
  EXPECT_TRUE(described.duplex);
  EXPECT_FALSE(described.color);
  EXPECT_EQ(described.mime_supported, std::vector<std::string>{"application/pdf"});

  // With no options at all, the description and the make and model both fall back to the
  // destination name, the two flags are false, and PDF is given as the one format.
  EXPECT_EQ(describe_printer("Office", {}),
            (PrinterDescription{"Office", "Office", false, false, {"application/pdf"}}))
      << "nothing known: the name, and PDF";
}

}  // namespace
}  // namespace hollesmirn::native
