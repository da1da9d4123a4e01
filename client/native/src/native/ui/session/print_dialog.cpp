/*
 * Shows the first print request that still needs an answer as a centred dialog each frame, and
 * sends the user's choice to the print service. run_print_step holds the pending list's mutex
 * while the dialog edits that request in place. Print or Cancel builds a PrintDecision, marks the
 * request answered, and is offered to the slot's decision channel. While submitting, the dialog
 * shows where the job is going; after a refusal it shows the failure text. Answered requests are
 * trimmed to the newest 32.
 */
#include "native/ui/session/print_dialog.hpp"

// Sections: the decision; the dialog's widgets; the window and the print step.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "base/log/log.hpp"
#include "base/text/bounded_text.hpp"
#include "native/log_targets.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kDialogWidth = 400.0f;
constexpr float kPrinterBoxWidth = 260.0f;
constexpr float kPaperBoxWidth = 160.0f;
constexpr float kLogoSide = 28.0f;
// Answered requests stay in the list, the newest this many; older ones are never shown again.
constexpr std::size_t kKeptAnsweredRequests = 32;
// The dialog grows past its default width for a long printer name, up to this much of the
// main window.
constexpr float kWidestShare = 0.9f;
constexpr const char* kNotPrinted = "This document was not printed.";
constexpr std::array<std::string_view, 4> kPaperNames = {"Printer default", "A4", "Letter",
                                                         "Legal"};

const TextLook kOnBrand = strong(kBodyTextSize, colours::light);

// ---- the decision -------------------------------------------------------------------------------

const LocalPrinter* selected(const PendingPrintRequest& request) {
  // An index past the list, as with an empty list, means no printer; callers draw "No printer
  // found" or skip printing.
  if (request.selected_printer >= request.printers.size()) return nullptr;
  return &request.printers[request.selected_printer];
}

std::uint32_t bounded_copies(std::uint32_t copies) {
  // For example, 0 becomes 1, and anything above kMaxCopies becomes kMaxCopies.
  return std::clamp<std::uint32_t>(copies, 1, kMaxCopies);
}

PrintDecision print_decision(const PendingPrintRequest& request, const LocalPrinter& printer) {
  PrintDecision::Print print;
  print.job_id = request.job_id;
  print.printer = printer.name;
  print.title = request.title;
  print.media = std::string(media_for_paper(request.paper));
  print.copies = bounded_copies(request.copies);
  // Two-sided is sent only when asked for and the printer supports duplex; a request for two-sided
  // on a simplex printer prints one-sided.
  print.two_sided = request.two_sided && printer.duplex;
  return PrintDecision{std::move(print)};
}

void answer(PendingPrintRequest& request, std::optional<PrintDecision>& decision,
            PrintDecision chosen) {
  // Only a Print answer sets submitting, which turns the dialog into the "Sending to" view; a
  // Cancel leaves it false.
  request.submitting = std::holds_alternative<PrintDecision::Print>(chosen.value);
  decision = std::move(chosen);
  request.answered = true;
}

void cancel(PendingPrintRequest& request, std::optional<PrintDecision>& decision) {
  answer(request, decision, PrintDecision{PrintDecision::Cancel{request.job_id}});
}

// ---- the dialog's widgets -----------------------------------------------------------------------

std::string printer_face(const LocalPrinter& printer) {
  return printer.is_default ? printer.description + " (default)" : printer.description;
}

// Wide enough for the longest printer's face, so the name is read whole, within the window.
float printer_box_width(const PendingPrintRequest& request) {
  // The widest face is measured, then padding on both sides and the square arrow button are added.
  float widest = 0.0f;
  for (const LocalPrinter& printer : request.printers) {
    widest = std::max(widest, text_size(printer_face(printer), TextLook{}).x);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float needed = widest + 2.0f * style.FramePadding.x + ImGui::GetFrameHeight();
  // The room is 90% of the main window's work width, less the "Printer" label, the window padding
  // on both sides and one item gap.
  const float room = ImGui::GetMainViewport()->WorkSize.x * kWidestShare -
                     text_size("Printer", TextLook{}).x - 2.0f * style.WindowPadding.x -
                     style.ItemSpacing.x;
  // The minimum is taken first, then the maximum, so a narrow main window still gets a 260-pixel
  // box.
  return std::max(kPrinterBoxWidth, std::min(needed, room));
}

// The printer drop-down; unlike the plain choice box it keeps an index that points nowhere,
// showing "No printer found" for it.
void printer_box(PendingPrintRequest& request) {
  const LocalPrinter* current = selected(request);
  const std::string face = current ? printer_face(*current) : std::string("No printer found");
  note_shown_text(face);
  const ImVec2 face_min = ImGui::GetCursorScreenPos();
  const float box_width = printer_box_width(request);
  ImGui::SetNextItemWidth(box_width);
  ImGui::PushStyleColor(ImGuiCol_Text, colours::ink);
  // EndCombo is only called when BeginCombo reported the list open.
  const bool open = ImGui::BeginCombo("##printer", face.c_str());
  // The box and its face text are recorded with the same rectangle: the box width, one frame
  // height tall, from the cursor position taken before BeginCombo.
  DrawnItemRecorder::record(
      DrawnItem{ItemKind::Combo, "Printer", face_min,
                ImVec2(face_min.x + box_width, face_min.y + ImGui::GetFrameHeight())});
  DrawnItemRecorder::record(
      DrawnItem{ItemKind::Text, face, face_min,
                ImVec2(face_min.x + box_width, face_min.y + ImGui::GetFrameHeight()), colours::ink,
                kBodyTextSize});
  if (open) {
    for (std::size_t i = 0; i < request.printers.size(); ++i) {
      const std::string shown = printer_face(request.printers[i]);
      note_shown_text(shown);
      // The index scopes each entry's ID, so two printers with the same face stay distinct.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(shown.c_str(), i == request.selected_printer)) {
        request.selected_printer = i;
      }
      ImGui::PopID();
      record_last_item(ItemKind::Button, shown, colours::ink, kBodyTextSize);
    }
    ImGui::EndCombo();
  }
  ImGui::PopStyleColor();
  ImGui::SameLine();
  label("Printer");
}

void copies_and_sides_row(PendingPrintRequest& request) {
  label("Copies");
  ImGui::SameLine();
  // The count is clamped before the drag and again after it, so the stored count is within
  // 1..kMaxCopies whether it arrived out of range or the widget changed it.
  request.copies = bounded_copies(request.copies);
  constexpr std::uint32_t kMin = 1;
  constexpr std::uint32_t kMax = kMaxCopies;
  ImGui::SetNextItemWidth(60.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, colours::ink);
  // A speed of 0.25 moves the count one step per four pixels dragged.
  ImGui::DragScalar("##copies", ImGuiDataType_U32, &request.copies, 0.25f, &kMin, &kMax, "%u",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleColor();
  record_last_item(ItemKind::TextField, "Copies");
  request.copies = bounded_copies(request.copies);

  ImGui::SameLine(0.0f, 16.0f);
  const LocalPrinter* printer = selected(request);
  const bool duplex = printer != nullptr && printer->duplex;
  // With no printer or a simplex one, two-sided is forced off, so switching printers clears a
  // stale tick, and the box is disabled.
  if (!duplex) request.two_sided = false;
  ImGui::BeginDisabled(!duplex);
  check_box("Two-sided", request.two_sided);
  ImGui::EndDisabled();
}

void paper_box(PendingPrintRequest& request) {
  // The cast both ways ties PaperChoice's values to kPaperNames' order, 0 to 3.
  std::size_t paper = static_cast<std::size_t>(request.paper);
  if (choice_box("Paper", kPaperNames, paper, kPaperBoxWidth)) {
    request.paper = static_cast<PaperChoice>(paper);
  }
  ImGui::SameLine();
  label("Paper");
}

// Brand-coloured text on no fill.
bool quiet_button(std::string_view text) {
  // The button fill is made fully transparent; the single pop undoes it.
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  const bool clicked =
      plain_button(text, TextLook{kBodyTextSize, FontFace::Regular, colours::brand});
  ImGui::PopStyleColor();
  return clicked;
}

void header(std::optional<LogoHandle> logo, const PendingPrintRequest& request) {
  if (logo) {
    image_fitted(logo->texture, logo->size, ImVec2(kLogoSide, kLogoSide));
    ImGui::SameLine(0.0f, 6.0f);
  }
  label("Hollesmirn", strong(kBodyTextSize, colours::brand));
  space(8.0f);
  label("A document was sent from your workspace:");
  // The title sits in curly quotes and wraps at the width left in the dialog.
  label("\u201c" + request.title + "\u201d",
        TextLook{kBodyTextSize, FontFace::Oblique, colours::ink}, ImGui::GetContentRegionAvail().x);
  space(10.0f);
}

// Print was chosen: where it is going, until the print service answers.
void sending(const PendingPrintRequest& request) {
  const LocalPrinter* printer = selected(request);
  // The description was made one short line when the printer was listed.
  std::string text =
      printer ? "Sending to " + printer->description : std::string("Sending to the printer");
  text += text::kEllipsis;
  label(text, TextLook{}, ImGui::GetContentRegionAvail().x);
}

// The print service refused it: the user reads why, then closes the dialog.
void not_printed(PendingPrintRequest& request) {
  label(kNotPrinted, strong(kBodyTextSize, colours::danger));
  label(request.failure, TextLook{}, ImGui::GetContentRegionAvail().x);
  space(12.0f);
  // Close only empties the failure text; no decision is sent from here.
  if (primary_button("Close", kOnBrand, ImVec2(0.0f, 0.0f))) request.failure.clear();
}

}  // namespace

void draw_print_dialog(std::optional<LogoHandle> logo, PendingPrintRequest& request,
                       std::optional<PrintDecision>& decision) {
  header(logo, request);
  // The views are checked in order: sending, then failure, then no printers, then the form.
  if (request.submitting) {
    sending(request);
    return;
  }
  if (!request.failure.empty()) {
    not_printed(request);
    return;
  }
  if (request.printers.empty()) {
    label("No local printers are set up on this computer.",
          TextLook{13.0f, FontFace::Regular, colours::danger});
    space(12.0f);
    // With no printers, closing still answers the service, with a Cancel for this job id.
    if (primary_button("Close", kOnBrand, ImVec2(0.0f, 0.0f))) cancel(request, decision);
    return;
  }
  printer_box(request);
  space(8.0f);
  copies_and_sides_row(request);
  space(6.0f);
  paper_box(request);
  space(14.0f);
  const bool print = primary_button("Print", kOnBrand, ImVec2(0.0f, 0.0f));
  ImGui::SameLine(0.0f, 8.0f);
  const bool cancelled = quiet_button("Cancel");
  // Both buttons are drawn before either is acted on. Print with no valid selection does nothing.
  if (print) {
    if (const LocalPrinter* printer = selected(request)) {
      answer(request, decision, print_decision(request, *printer));
    }
  } else if (cancelled) {
    cancel(request, decision);
  }
}

// ---- the window and the print step --------------------------------------------------------------

namespace {

// Every unanswered request is kept, in its order. Answered ones are dropped from the front until
// 32 remain; for example, 35 answered lose their first three.
void forget_oldest_answered(std::vector<PendingPrintRequest>& requests) {
  const auto finished = [](const PendingPrintRequest& r) { return !r.needs_dialog(); };
  std::size_t answered =
      static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), finished));
  std::vector<PendingPrintRequest> kept;
  kept.reserve(requests.size());
  for (PendingPrintRequest& request : requests) {
    // The count falls with each drop, so once it reaches 32 the later answered requests are kept.
    if (finished(request) && answered > kKeptAnsweredRequests) {
      --answered;
      continue;
    }
    kept.push_back(std::move(request));
  }
  requests = std::move(kept);
}

void print_dialog_window(std::optional<LogoHandle> logo, PendingPrintRequest& request,
                         std::optional<PrintDecision>& decision) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The width is held between 400 and the larger of 400 and 90% of the work width; the height is
  // unbounded, and auto-resize picks within those limits.
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(kDialogWidth, 0.0f),
      ImVec2(std::max(kDialogWidth, viewport->WorkSize.x * kWidestShare), FLT_MAX));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colours::light);
  ImGui::PushStyleColor(ImGuiCol_Border, colours::amber);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // The toolkit draws its own title bar in the font of the window that was current before
  // Begin, and a font pushed across Begin breaks its draw lists; the strong brand-coloured
  // title is therefore the window's first row.
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(kPrintDialogTitle, nullptr, kFlags)) {
    // The title is drawn as the first row, standing in for the title bar the flags remove.
    label(kPrintDialogTitle, strong(kBodyTextSize, colours::brand));
    ImGui::Separator();
    draw_print_dialog(logo, request, decision);
  }
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

}  // namespace

void run_print_step(const std::shared_ptr<PrintSlot>& slot, std::optional<LogoHandle> logo) {
  // With no slot or no pending store, the step draws nothing.
  if (!slot || !slot->pending) return;
  std::optional<PrintDecision> decision;
  {
    // The lock is held through drawing and sending, so the request the dialog edits cannot change
    // meanwhile.
    std::lock_guard lock(slot->pending->mutex);
    auto& requests = slot->pending->requests;
    // Only the first request needing a dialog is shown; later ones wait their turn.
    const auto shown = std::find_if(requests.begin(), requests.end(),
                                    [](const PendingPrintRequest& r) { return r.needs_dialog(); });
    if (shown == requests.end()) return;
    print_dialog_window(logo, *shown, decision);
    // All use of `shown` comes before the trim below, which rebuilds the vector and so invalidates
    // that iterator.
    if (decision) {
      auto sent = slot->decisions.try_send(std::move(*decision));
      if (!sent) {
        // No print service to wait for: the dialog goes.
        shown->submitting = false;
        log::warn(kPrintLogTarget, "print decision channel closed; dropping user choice");
      }
      // Answered requests stay, never shown again; only the newest of them are kept.
      forget_oldest_answered(requests);
    }
  }
}

}  // namespace hollesmirn::native::ui
