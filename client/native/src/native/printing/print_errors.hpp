#pragma once
// The two error kinds of local printing, with their display texts in print_errors.cpp:
// PrintError for discovering printers and reassembling jobs, LocalPrintError for one
// submission to `lp`.

#include <string>

namespace hollesmirn::native {

struct PrintError {
  enum class Kind {
    SpoolerUnavailable,  // "spooler not available: {}"
    Decode,              // "decode: {}"
    TooLarge,            // "print job too large: {}"
    Io,                  // "io: {}"
    TooManyJobs,         // "too many print jobs: {}"
    Stalled,             // "print job stalled: {}"
  };

  Kind kind = Kind::Io;
  std::string text;

  [[nodiscard]] std::string display() const;
  bool operator==(const PrintError&) const = default;
};

struct LocalPrintError {
  enum class Kind {
    NoPrintService,  // "no local print service: {}"
    PrinterFailed,   // "printer error: {}"
    Io,              // "print I/O error: {}"
  };

  Kind kind = Kind::Io;
  std::string text;

  [[nodiscard]] std::string display() const;
  bool operator==(const LocalPrintError&) const = default;
};

}  // namespace hollesmirn::native
