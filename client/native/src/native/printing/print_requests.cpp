/*
 * Translates between the workspace's media names and the dialog's paper choices, and records the
 * print service's answer on the shared pending list. "iso_a4_210x297mm" reads as A4 but is written
 * back as "A4".
 */
#include "native/printing/print_requests.hpp"

#include <algorithm>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::native {

PaperChoice paper_for_media(std::string_view media_size) {
  if (media_size == "A4" || media_size == "iso_a4_210x297mm") return PaperChoice::A4;
  if (media_size == "Letter" || media_size == "na_letter_8.5x11in") return PaperChoice::Letter;
  if (media_size == "Legal" || media_size == "na_legal_8.5x14in") return PaperChoice::Legal;
  return PaperChoice::PrinterDefault;
}

std::string_view media_for_paper(PaperChoice paper) {
  switch (paper) {
    case PaperChoice::A4:
      return "A4";
    case PaperChoice::Letter:
      return "Letter";
    case PaperChoice::Legal:
      return "Legal";
    case PaperChoice::PrinterDefault:
      break;
  }
  // PrinterDefault ends up here, so the job carries no media name and the printer picks its own
  // paper.
  return "";
}

void print_outcome(PendingPrintRequests& pending, std::string_view job_id,
                   std::optional<std::string> failure) {
  std::lock_guard lock(pending.mutex);
  // Only a request still submitting can take an outcome, and find_if stops at the first match in
  // list order.
  const auto request = std::find_if(
      pending.requests.begin(), pending.requests.end(),
      [job_id](const PendingPrintRequest& r) { return r.submitting && r.job_id == job_id; });
  if (request == pending.requests.end()) return;
  // With no failure, this lets needs_dialog turn false for an answered request.
  request->submitting = false;
  // A spooler's error can run over lines; the dialog shows one.
  if (failure) request->failure = text::one_line_for_display(*failure);
}

}  // namespace hollesmirn::native
