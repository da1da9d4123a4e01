#pragma once
// What the local printing task and the print dialog share: the completely received jobs
// waiting for the user (PendingPrintRequest, in a list behind one mutex) and the user's answers
// (PrintDecision, on an unbounded queue). The session keeps both in its print slot.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/platform/queue.hpp"
#include "native/printing/cups_backend.hpp"

namespace hollesmirn::native {

enum class PaperChoice : std::uint8_t { PrinterDefault = 0, A4 = 1, Letter = 2, Legal = 3 };

// "A4"/"iso_a4_210x297mm", "Letter"/"na_letter_8.5x11in", "Legal"/"na_legal_8.5x14in";
// anything else is the printer's default.
[[nodiscard]] PaperChoice paper_for_media(std::string_view media_size);
// The `lp` media name: empty for the printer's default, else "A4", "Letter" or "Legal".
[[nodiscard]] std::string_view media_for_paper(PaperChoice paper);

struct PendingPrintRequest {
  std::string job_id;
  std::string title;  // one short line, cut when the job was requested
  std::string mime_type;
  std::vector<LocalPrinter> printers;  // the dialog list when the job completed
  std::size_t selected_printer = 0;    // index into `printers`
  std::uint32_t copies = 1;
  bool two_sided = false;
  bool answered = false;  // set by the dialog once it has produced a decision
  PaperChoice paper = PaperChoice::PrinterDefault;
  // Print was chosen and the print service has not answered yet: the dialog stays, so it
  // does not read as printed before it is.
  bool submitting = false;
  // Why a chosen print did not happen, one line; the dialog shows it until the user closes it.
  std::string failure;
  bool operator==(const PendingPrintRequest&) const = default;

  // Still the dialog's: waiting for an answer, for the print service, or for the user to read
  // why it was not printed.
  [[nodiscard]] bool needs_dialog() const { return !answered || submitting || !failure.empty(); }
};

struct PrintDecision {
  struct Print {
    std::string job_id;
    std::string printer;  // the chosen destination's name
    std::string title;
    std::string media;  // empty: the printer's default paper
    std::uint32_t copies = 1;
    bool two_sided = false;
    bool operator==(const Print&) const = default;
  };
  struct Cancel {
    std::string job_id;
    bool operator==(const Cancel&) const = default;
  };

  std::variant<Print, Cancel> value;

  [[nodiscard]] const std::string& job_id() const {
    return std::visit([](const auto& decision) -> const std::string& { return decision.job_id; },
                      value);
  }
  bool operator==(const PrintDecision&) const = default;
};

using PrintDecisionQueue = core::platform::Queue<PrintDecision>;

// Appended by the printing task, read and marked answered by the print dialog; the task also
// writes what became of a request the user chose to print (print_outcome).
struct PendingPrintRequests {
  std::mutex mutex;
  std::vector<PendingPrintRequest> requests;
};

// The print service has answered the Print chosen for `job_id`: no `failure` means printed.
// The oldest request of that id still submitting takes it. Takes the list's mutex.
void print_outcome(PendingPrintRequests& pending, std::string_view job_id,
                   std::optional<std::string> failure);

// The content of the session's print slot.
struct PrintSlot {
  PrintDecisionQueue::Sender decisions;
  std::shared_ptr<PendingPrintRequests> pending;
};

}  // namespace hollesmirn::native
