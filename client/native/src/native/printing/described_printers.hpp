#pragma once
// Which local destinations are described and offered, and what is kept of each description.
// A company print server gives thousands of queues, and with that many each `lpoptions` run
// takes a quarter of a second: only as many as one announce holds are described, each at most
// once a session, and their texts are bounded as they are kept.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/printer_frame.hpp"
#include "native/printing/cups_output.hpp"

namespace hollesmirn::native {

// Destinations described and offered at most: as many as the workspace takes in one announce.
inline constexpr std::size_t kMaxDescribedPrinters = core::wire::MAX_PRINTERS_PER_ANNOUNCE;

// What is kept of one destination's `lpoptions`: the description (its "printer-info", else the
// name) and make and model as one short line each, the capabilities, the allowed formats.
struct PrinterDescription {
  std::string description;
  std::string make_model;
  bool duplex = false;
  bool color = false;
  std::vector<std::string> mime_supported;
  bool operator==(const PrinterDescription&) const = default;
};

[[nodiscard]] PrinterDescription describe_printer(std::string_view name, const LpOptions& options);

// The destinations to describe, from lpstat's sorted names: all of them when they fit in
// kMaxDescribedPrinters; else the default first, then the first others by name. A name the
// workspace could not take as a printer id (over MAX_PRINTER_ID_BYTES) is left out: it cannot
// be cut, since `lp` is given it.
[[nodiscard]] std::vector<std::string> choose_destinations(
    const std::vector<std::string>& names, const std::optional<std::string>& default_name);

// The descriptions taken in this session, shared by the announce and every job's printer list,
// so a destination's `lpoptions` runs once. Holds only the last chosen destinations' ones.
class PrinterDescriptions {
 public:
  [[nodiscard]] std::optional<PrinterDescription> find(const std::string& name) const;
  void keep(const std::string& name, PrinterDescription description);
  // Forgets every description but those of `names`.
  void keep_only(const std::vector<std::string>& names);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PrinterDescription, std::less<>> descriptions_;
};

}  // namespace hollesmirn::native
