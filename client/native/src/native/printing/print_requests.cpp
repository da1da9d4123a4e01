#include "native/printing/print_requests.hpp"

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
  return "";
}

}  // namespace hollesmirn::native
