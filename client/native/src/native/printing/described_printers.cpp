/*
 * Builds the description kept for one destination from its `lpoptions`, chooses which of lpstat's
 * names get described, and holds the descriptions taken so far behind one mutex. The chooser
 * filters names before counting them, so the limit applies only to names the workspace can take,
 * and the store's three methods each lock for their whole body.
 */
#include "native/printing/described_printers.hpp"

#include <algorithm>
#include <utility>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::native {

PrinterDescription describe_printer(std::string_view name, const LpOptions& options) {
  PrinterDescription printer;
  // When "printer-info" is absent the destination name stands in, and either text is cut to one
  // display line before it is kept.
  printer.description = text::one_line_for_display(option_or(options, "printer-info", name));
  // Make and model falls back to the name as well, not to an empty text.
  printer.make_model =
      text::one_line_for_display(option_or(options, "printer-make-and-model", name));
  printer.duplex = duplex_capable(options);
  printer.color = prints_in_colour(options);
  // A present "document-format-supported" is filtered and kept as it comes back, even with no
  // entry left; only an absent key defaults to PDF alone.
  if (const auto formats = options.find("document-format-supported"); formats != options.end()) {
    printer.mime_supported = pick_document_format(formats->second);
  } else {
    printer.mime_supported = {"application/pdf"};
  }
  return printer;
}

std::vector<std::string> choose_destinations(const std::vector<std::string>& names,
                                             const std::optional<std::string>& default_name) {
  std::vector<std::string> usable;
  for (const std::string& name : names) {
    // Empty names and names over the printer id limit are dropped before the count check.
    if (!name.empty() && name.size() <= core::wire::MAX_PRINTER_ID_BYTES) usable.push_back(name);
  }
  if (usable.size() <= kMaxDescribedPrinters) return usable;
  std::vector<std::string> chosen;
  chosen.reserve(kMaxDescribedPrinters);
  // The default goes first only if it survived the filtering; e.g. with a limit of 2, names A, B,
  // C and default C, the result is C, A.
  if (default_name && std::find(usable.begin(), usable.end(), *default_name) != usable.end()) {
    chosen.push_back(*default_name);
  }
  for (std::string& name : usable) {
    if (chosen.size() == kMaxDescribedPrinters) break;
    // Comparing a string with the optional is equal only when it holds that name, so the default
    // is never added twice.
    if (name != default_name) chosen.push_back(std::move(name));
  }
  return chosen;
}

std::optional<PrinterDescription> PrinterDescriptions::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = descriptions_.find(name);
  if (found == descriptions_.end()) return std::nullopt;
  return found->second;
}

void PrinterDescriptions::keep(const std::string& name, PrinterDescription description) {
  std::lock_guard lock(mutex_);
  descriptions_.insert_or_assign(name, std::move(description));
}

void PrinterDescriptions::keep_only(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  // Each entry is searched for in `names` linearly, so the cost is entries times names.
  std::erase_if(descriptions_, [&names](const auto& entry) {
    return std::find(names.begin(), names.end(), entry.first) == names.end();
  });
}

}  // namespace hollesmirn::native
