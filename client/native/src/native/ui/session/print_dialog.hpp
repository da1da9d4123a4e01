#pragma once
// The print dialog: a document sent from the workspace is printed only after the user has
// chosen printer, copies, two-sided printing and paper here, or cancelled it. One request is
// shown at a time, the oldest unanswered one; the answer goes to the printing task on the
// session's decision queue.

#include <memory>
#include <optional>

#include "native/printing/print_requests.hpp"
#include "native/ui/kit/screen_frame.hpp"

namespace hollesmirn::native::ui {

inline constexpr const char* kPrintDialogTitle = "Print to your printer";
inline constexpr std::uint32_t kMaxCopies = 99;

// The dialog's contents for `request`, whose settings it edits in place. On the user's answer
// it fills `decision` and marks the request answered. After Print it tells where the document
// goes until the print service answers, and then, if it did not print, why, until Close.
void draw_print_dialog(std::optional<LogoHandle> logo, PendingPrintRequest& request,
                       std::optional<PrintDecision>& decision);

// The frame loop's print step, after the remote view: shows the oldest request of the
// session's print slot that still needs it (none while there is none) in the dialog window and
// sends the decision it produces.
void run_print_step(const std::shared_ptr<PrintSlot>& slot, std::optional<LogoHandle> logo);

}  // namespace hollesmirn::native::ui
