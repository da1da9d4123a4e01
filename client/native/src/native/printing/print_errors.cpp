/*
 * Builds the display text of each error kind as a fixed prefix plus the error's own text.
 */
#include "native/printing/print_errors.hpp"

namespace hollesmirn::native {

std::string PrintError::display() const {
  switch (kind) {
    case Kind::SpoolerUnavailable:
      return "spooler not available: " + text;
    case Kind::Decode:
      return "decode: " + text;
    case Kind::TooLarge:
      return "print job too large: " + text;
    case Kind::Io:
      return "io: " + text;
    case Kind::TooManyJobs:
      return "too many print jobs: " + text;
    case Kind::Stalled:
      return "print job stalled: " + text;
  }
  // A kind value outside the listed enumerators falls through to the bare text.
  return text;
}

std::string LocalPrintError::display() const {
  switch (kind) {
    case Kind::NoPrintService:
      return "no local print service: " + text;
    case Kind::PrinterFailed:
      return "printer error: " + text;
    case Kind::Io:
      return "print I/O error: " + text;
  }
  return text;
}

}  // namespace hollesmirn::native
