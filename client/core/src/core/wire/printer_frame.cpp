/*
 * Implements the printer channel's codec: JSON descriptions of every record, the limit checks, the
 * two entry points and a log rendering. Decoding reads the "op"-tagged variant, wraps it in a
 * PrinterFrame and then runs validate_printer_frame. Encoding runs the same check first and writes
 * JSON only if it passes, so both directions apply one set of rules. Parse failures and check
 * failures come back as the two kinds of PrinterCodecError. The debug rendering walks the same
 * Record field tables the codec uses, so a field added to a table shows up in log lines without
 * further work.
 */
#include "core/wire/printer_frame.hpp"

// Sections: field tables; limits; entry points; debug rendering.

#include <algorithm>

#include "base/text/bounded_text.hpp"
#include "base/text/utf8.hpp"
#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {

// ---- field tables -------------------------------------------------------------------------------

template <>
struct Record<wire::PrinterDescriptor> {
  using T = wire::PrinterDescriptor;
  static constexpr std::string_view text = "struct PrinterDescriptor";
  static constexpr auto fields = std::tuple{
      field<&T::id>("id"),
      field<&T::display_name>("display_name"),
      field<&T::make_model>("make_model"),
      field<&T::color>("color"),
      field<&T::duplex>("duplex"),
      field<&T::mime_supported>("mime_supported"),
  };
};

template <>
struct Record<wire::PrintOptions> {
  using T = wire::PrintOptions;
  static constexpr std::string_view text = "struct PrintOptions";
  // Every option may be missing, and an empty media_size writes no key.
  static constexpr auto fields = std::tuple{
      field<&T::duplex>("duplex").with_default(),
      field<&T::color>("color").with_default(),
      field<&T::copies>("copies").with_default(),
      field<&T::media_size>("media_size").with_default().omit_when_empty(),
  };
};

template <>
struct Record<wire::PrinterFrame::Announce> {
  using T = wire::PrinterFrame::Announce;
  static constexpr std::string_view text = "struct variant PrinterFrame::Announce";
  static constexpr auto fields = std::tuple{
      field<&T::seq>("seq"),
      field<&T::printers>("printers"),
  };
};

template <>
struct Record<wire::PrinterFrame::JobRequest> {
  using T = wire::PrinterFrame::JobRequest;
  static constexpr std::string_view text = "struct variant PrinterFrame::JobRequest";
  // total_bytes is left out when unknown and title when empty. options has no default, so a
  // request must carry it.
  static constexpr auto fields = std::tuple{
      field<&T::job_id>("job_id"),
      field<&T::printer_id>("printer_id"),
      field<&T::mime_type>("mime_type"),
      field<&T::total_bytes>("total_bytes").omit_when_absent(),
      field<&T::title>("title").with_default().omit_when_empty(),
      field<&T::options>("options"),
  };
};

template <>
struct Record<wire::PrinterFrame::JobChunk> {
  using T = wire::PrinterFrame::JobChunk;
  static constexpr std::string_view text = "struct variant PrinterFrame::JobChunk";
  static constexpr auto fields = std::tuple{
      field<&T::job_id>("job_id"),
      field<&T::seq>("seq"),
      field<&T::data_b64>("data_b64"),
      field<&T::last>("last").with_default(),
  };
};

template <>
struct Record<wire::PrinterFrame::JobAccepted> {
  using T = wire::PrinterFrame::JobAccepted;
  static constexpr std::string_view text = "struct variant PrinterFrame::JobAccepted";
  static constexpr auto fields = std::tuple{field<&T::job_id>("job_id")};
};

template <>
struct Record<wire::PrinterFrame::JobDone> {
  using T = wire::PrinterFrame::JobDone;
  static constexpr std::string_view text = "struct variant PrinterFrame::JobDone";
  static constexpr auto fields = std::tuple{
      field<&T::job_id>("job_id"),
      field<&T::pages>("pages").omit_when_absent(),
      field<&T::bytes>("bytes").omit_when_absent(),
  };
};

template <>
struct Record<wire::PrinterFrame::JobError> {
  using T = wire::PrinterFrame::JobError;
  static constexpr std::string_view text = "struct variant PrinterFrame::JobError";
  static constexpr auto fields = std::tuple{
      field<&T::job_id>("job_id"),
      field<&T::message>("message"),
  };
};

template <>
struct Tagged<wire::PrinterFrame::Op> {
  static constexpr std::string_view tag_key = "op";
  static constexpr std::string_view text = "internally tagged enum PrinterFrame";
  // Listed in variant order, from "announce" for Announce to "job-error" for JobError.
  static constexpr std::array<std::string_view, 6> names = {
      "announce", "job-request", "job-chunk", "job-accepted", "job-done", "job-error",
  };
};

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::wire {

// ---- limits -------------------------------------------------------------------------------------

namespace {

// Matches exactly against the six allowed types, so "application/PDF" or "application/pdf; q=1" is
// refused.
bool mime_allowed(std::string_view mime) {
  return std::find(PRINT_MIME_ALLOW_LIST.begin(), PRINT_MIME_ALLOW_LIST.end(), mime) !=
         PRINT_MIME_ALLOW_LIST.end();
}

// Returns the first failure found. The count is checked before any printer, then each printer's id
// and types in list order, so 65 printers fail on count even when every id is valid.
Expected<void, std::string_view> check_announce(const PrinterFrame::Announce& announce) {
  if (announce.printers.size() > MAX_PRINTERS_PER_ANNOUNCE) {
    return unexpected(std::string_view("printer: too many printers in one announce"));
  }
  for (const auto& printer : announce.printers) {
    // The length is counted in bytes: an id of 1 to 128 bytes passes, while 0 or 129 bytes fails.
    if (printer.id.empty() || printer.id.size() > MAX_PRINTER_ID_BYTES) {
      return unexpected(std::string_view("printer: id missing or too long"));
    }
    // A printer that lists no types passes, because all_of over an empty range is true.
    if (!std::all_of(printer.mime_supported.begin(), printer.mime_supported.end(), mime_allowed)) {
      return unexpected(std::string_view("printer: unsupported mime in announce"));
    }
  }
  return {};
}

}  // namespace

// The variant holds one alternative, so at most one branch below applies. JobAccepted, JobDone and
// JobError reach the final return and always pass.
Expected<void, std::string_view> validate_printer_frame(const PrinterFrame& frame) {
  if (const auto* announce = std::get_if<PrinterFrame::Announce>(&frame.value)) {
    return check_announce(*announce);
  }
  if (const auto* request = std::get_if<PrinterFrame::JobRequest>(&frame.value)) {
    if (!mime_allowed(request->mime_type)) {
      return unexpected(std::string_view("printer: job requests unsupported mime"));
    }
  }
  if (const auto* chunk = std::get_if<PrinterFrame::JobChunk>(&frame.value)) {
    // The limit counts Base64 text, not decoded bytes. 16777216 characters of Base64 decode to at
    // most 12582912 bytes, which is 12 MiB.
    if (chunk->data_b64.size() > MAX_JOB_CHUNK_B64_BYTES) {
      return unexpected(std::string_view("printer: chunk too large"));
    }
  }
  return {};
}

// ---- entry points -------------------------------------------------------------------------------

std::string PrinterCodecError::display() const {
  // Both Kind values return inside the switch, so the last return is reached only for a kind_
  // outside the enum.
  switch (kind_) {
    case Kind::Parse:
      return "printer parse: " + text_;
    case Kind::Rejected:
      return "printer rejected: " + text_;
  }
  return text_;
}

Expected<PrinterFrame, PrinterCodecError> decode_printer_frame(
    std::span<const std::uint8_t> payload) {
  auto op = json::decode<PrinterFrame::Op>(payload);
  if (!op) {
    // The reader's own display text becomes the stored text, so display() gives "printer parse: "
    // followed by it.
    return unexpected(PrinterCodecError::parse(op.error().display()));
  }
  PrinterFrame frame{std::move(*op)};
  // Only a frame that parsed is checked. A rejection copies the fixed check text into an owned
  // string.
  if (auto checked = validate_printer_frame(frame); !checked) {
    return unexpected(PrinterCodecError::rejected(std::string(checked.error())));
  }
  return frame;
}

Expected<std::vector<std::uint8_t>, PrinterCodecError> encode_printer_frame(
    const PrinterFrame& frame) {
  // Checking first means a frame over the limits produces no bytes at all.
  if (auto checked = validate_printer_frame(frame); !checked) {
    return unexpected(PrinterCodecError::rejected(std::string(checked.error())));
  }
  return json::encode(frame.value);
}

// ---- debug rendering ----------------------------------------------------------------------------

namespace {

// A chunk's Base64 text may be 16 MiB; a log line shows its start and its length.
constexpr std::size_t kDebugTextLimit = 96;

void append_debug_text(std::string& out, std::string_view text) {
  const std::string_view shown = text::shorten_utf8(text, kDebugTextLimit);
  // Writes the kept part through a JsonWriter, so it appears as a quoted JSON string, in the same
  // form as on the wire.
  json::JsonWriter quoted;
  quoted.string(shown);
  out += quoted.view();
  // A shorter view means the text was cut. A 200-byte text that gets cut shows its start, the
  // ellipsis and " (200 bytes)".
  if (shown.size() < text.size()) {
    out += std::string(text::kEllipsis) + " (" + std::to_string(text.size()) + " bytes)";
  }
}

// "struct variant PrinterFrame::JobRequest" -> "JobRequest", "struct PrintOptions" ->
// "PrintOptions".
constexpr std::string_view debug_name(std::string_view record_text) {
  // find_last_of treats ": " as a set of two characters and finds the last colon or space. For
  // "struct PrintOptions" that is the space at index 6, which leaves "PrintOptions". If neither
  // character is found, npos + 1 wraps to 0 and the whole text is kept.
  const auto cut = record_text.find_last_of(": ");
  return record_text.substr(cut + 1);
}

// Declared ahead because records and vectors call back into it for their elements and members.
template <typename T>
void append_debug(std::string& out, const T& value);

template <typename T>
void append_debug_record(std::string& out, const T& record) {
  // The name comes from the record's text, so any type that reaches here needs a Record
  // specialization. Every type not matched by the branches of append_debug ends up here.
  out += debug_name(json::Record<T>::text);
  out += " { ";
  bool first = true;
  std::apply(
      [&](const auto&... fields) {
        const auto one = [&](const auto& field) {
          if (!first) {
            out += ", ";
          }
          first = false;
          out += field.key;
          out += ": ";
          // Reads each member through the field's static member pointer, so the order and keys in
          // the output follow the codec's table.
          append_debug(out, record.*(std::remove_cvref_t<decltype(field)>::member));
        };
        (one(fields), ...);
      },
      json::Record<T>::fields);
  out += " }";
}

template <typename T>
void append_debug(std::string& out, const T& value) {
  // bool is tested before is_integral because bool is an integral type and would otherwise print
  // as 1 or 0.
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    append_debug_text(out, value);
  } else if constexpr (json::detail::kIsOptional<T>) {
    if (value) {
      append_debug(out, *value);
    } else {
      out += "none";
    }
  } else if constexpr (json::detail::kIsVector<T>) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) {
        out += ", ";
      }
      append_debug(out, value[i]);
    }
    out += ']';
  } else {
    append_debug_record(out, value);
  }
}

}  // namespace

std::string to_debug_string(const PrinterFrame& frame) {
  std::string out;
  // visit hands the active alternative to append_debug, which renders it as its own record, for
  // example JobAccepted { job_id: "j1" }.
  std::visit([&](const auto& op) { append_debug(out, op); }, frame.value);
  return out;
}

std::string to_debug_string(const PrinterDescriptor& printer) {
  std::string out;
  append_debug(out, printer);
  return out;
}

std::string to_debug_string(const PrintOptions& options) {
  std::string out;
  append_debug(out, options);
  return out;
}

}  // namespace hollesmirn::core::wire
