/*
 * Checks the printer wire codec by sending JSON text through decode_printer_frame and, when that
 * succeeds, back through encode_printer_frame, then comparing one result string that starts with
 * OK or ERR. Helpers build descriptors and call validate_printer_frame directly, so the per-frame
 * checks (printer count, id length, MIME allow list, chunk size) are tested apart from parsing.
 * The cases cover the object and array forms of every variant, defaults that are dropped or filled
 * in on the way back, the reader's error messages, and the debug rendering used in logs.
 */
#include "core/wire/printer_frame.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire_test_support.hpp"

namespace hollesmirn::core::wire {
namespace {

// Turns a decode-then-encode round trip into one string, so a table can list each input beside its
// expected output; decode and encode failures get different prefixes, which shows which half
// refused the frame.
std::string outcome(std::string_view input) {
  const auto decoded = decode_printer_frame(as_bytes_of(input));
  if (!decoded) {
    return "ERR " + decoded.error().display();
  }
  const auto encoded = encode_printer_frame(*decoded);
  if (!encoded) {
    return "ERR on encode " + encoded.error().display();
  }
  return "OK " + text_of(*encoded);
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

// Each case is its own EXPECT, so one mismatch does not hide the others, and the input is streamed
// into the failure message.
void expect_outcomes(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
  }
}

// Only the id and the MIME list vary; the other fields are fixed values, so only the id and MIME
// checks can make a descriptor fail.
PrinterDescriptor printer(std::string id, std::vector<std::string> mimes = {"application/pdf"}) {
  return PrinterDescriptor{std::move(id), "Office", "Acme 9000", true, false, std::move(mimes)};
}

// Gives an empty string for a frame that passes validation and the rejection text otherwise, so
// passing and failing cases compare with one EXPECT_EQ.
std::string rejection_of(const PrinterFrame& frame) {
  const auto checked = validate_printer_frame(frame);
  return checked ? "" : std::string(checked.error());
}

// Each text is already in the encoder's canonical form, so decoding and re-encoding must return it
// unchanged. The cases cover the u64 and u32 maxima, escaped quotes and tabs, a non-ASCII title,
// empty strings and lists, and job-done with each optional field present or absent.
TEST(PrinterFrame, EveryVariantRoundTripsByteForByte) {
  const std::string_view texts[] = {
      R"({"op":"announce","seq":1,"printers":[]})",
      R"({"op":"announce","seq":18446744073709551615,"printers":[{"id":"p1","display_name":"Office \"A\"","make_model":"Acme\t9000","color":true,"duplex":false,"mime_supported":["application/pdf","image/urf"]},{"id":"p2","display_name":"","make_model":"","color":false,"duplex":true,"mime_supported":[]}]})",
      R"({"op":"job-request","job_id":"j","printer_id":"p1","mime_type":"application/pdf","total_bytes":0,"title":"Report é","options":{"duplex":true,"color":false,"copies":2,"media_size":"A4"}})",
      R"({"op":"job-request","job_id":"j","printer_id":"p1","mime_type":"image/png","options":{"duplex":false,"color":true,"copies":4294967295}})",
      R"({"op":"job-chunk","job_id":"j","seq":4294967295,"data_b64":"QUJD","last":true})",
      R"({"op":"job-chunk","job_id":"j","seq":0,"data_b64":"","last":false})",
      R"({"op":"job-accepted","job_id":"j"})",
      R"({"op":"job-done","job_id":"j","pages":3,"bytes":18446744073709551615})",
      R"({"op":"job-done","job_id":"j","bytes":0})",
      R"({"op":"job-done","job_id":"j"})",
      R"({"op":"job-error","job_id":"j","message":"out of paper"})",
  };
  for (const auto text : texts) {
    EXPECT_EQ(outcome(text), "OK " + std::string(text));
  }
}

// These inputs are valid but not canonical: members in another order, null or empty optionals,
// unknown members, the positional array form and a trailing newline. The output is canonical: last
// is written even when false, options always carries duplex, color and copies, and a null
// total_bytes, an empty title or media_size, and null pages or bytes are left out.
TEST(PrinterFrame, DefaultsAndOmissionsNormaliseOnTheWayBack) {
  expect_outcomes({
      {R"({"job_id":"j","seq":1,"data_b64":"QQ==","op":"job-chunk"})",
       R"(OK {"op":"job-chunk","job_id":"j","seq":1,"data_b64":"QQ==","last":false})"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/jpeg","total_bytes":null,"title":"","options":{}})",
       R"(OK {"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/jpeg","options":{"duplex":false,"color":false,"copies":0}})"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/jpeg","options":{"media_size":""}})",
       R"(OK {"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/jpeg","options":{"duplex":false,"color":false,"copies":0}})"},
      {R"({"op":"job-done","job_id":"j","pages":null,"bytes":null})",
       R"(OK {"op":"job-done","job_id":"j"})"},
      // Unknown members are skipped at every level.
      {R"({"x":1,"op":"announce","seq":2,"printers":[{"id":"p","display_name":"d","make_model":"m","color":false,"duplex":false,"mime_supported":[],"location":"hall"}]})",
       R"(OK {"op":"announce","seq":2,"printers":[{"id":"p","display_name":"d","make_model":"m","color":false,"duplex":false,"mime_supported":[]}]})"},
      {R"(["job-request","j","p","application/postscript",null,"T",{"copies":1,"tray":"2"}])",
       R"(OK {"op":"job-request","job_id":"j","printer_id":"p","mime_type":"application/postscript","title":"T","options":{"duplex":false,"color":false,"copies":1}})"},
      {R"(["job-request","j","p","application/pdf",5,"",[true,true,1,"Letter"]])",
       R"(OK {"op":"job-request","job_id":"j","printer_id":"p","mime_type":"application/pdf","total_bytes":5,"options":{"duplex":true,"color":true,"copies":1,"media_size":"Letter"}})"},
      {R"(["announce",3,[["p","d","m",true,false,["image/png"]]]])",
       R"(OK {"op":"announce","seq":3,"printers":[{"id":"p","display_name":"d","make_model":"m","color":true,"duplex":false,"mime_supported":["image/png"]}]})"},
      {R"(["job-chunk","j",1,"QQ=="])",
       R"(OK {"op":"job-chunk","job_id":"j","seq":1,"data_b64":"QQ==","last":false})"},
      {"{\"op\":\"job-accepted\",\"job_id\":\"j\"}\n", R"(OK {"op":"job-accepted","job_id":"j"})"},
  });
}

// The reader's messages are wrapped with the printer parse prefix and otherwise kept as they are,
// including a line and column for some errors. title and media_size may be omitted but not null,
// unlike total_bytes. copies of -1 fails as an out-of-range u32, and the array form is checked for
// element count, both too short and too long.
TEST(PrinterFrame, ReaderErrorsBecomeParseErrors) {
  expect_outcomes({
      {R"({"op":"job-accepted"})", "ERR printer parse: missing field `job_id`"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/png"})",
       "ERR printer parse: missing field `options`"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/png","title":null,"options":{}})",
       "ERR printer parse: invalid type: null, expected a string"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/png","options":{"media_size":null}})",
       "ERR printer parse: invalid type: null, expected a string"},
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"image/png","options":{"copies":-1}})",
       "ERR printer parse: invalid value: integer `-1`, expected u32"},
      {R"({"op":"Announce","seq":1,"printers":[]})",
       "ERR printer parse: unknown variant `Announce`, expected one of `announce`, `job-request`, "
       "`job-chunk`, `job-accepted`, `job-done`, `job-error` at line 1 column 16"},
      {R"({"op":"job-accepted","job_id":"j"} x)",
       "ERR printer parse: trailing characters at line 1 column 36"},
      {R"(["announce",1,[["p","d","m",true,false]]])",
       "ERR printer parse: invalid length 5, expected struct PrinterDescriptor with 6 elements"},
      {R"(["announce",1,[["p","d","m",true,false,[],7]]])",
       "ERR printer parse: invalid length 7, expected 6 elements in sequence"},
      {R"(["job-done","j",1,2,3])",
       "ERR printer parse: invalid length 4, expected 3 elements in sequence"},
      {R"(["job-error","j"])",
       "ERR printer parse: invalid length 1, expected struct variant PrinterFrame::JobError with 2 "
       "elements"},
  });
}

// With 64 valid printers the frame passes; adding a 65th printer with an empty id gives the count
// error, not the id error, so the count limit is checked before any single printer.
TEST(PrinterFrame, AnnounceChecksRunPrinterByPrinterInListOrder) {
  std::vector<PrinterDescriptor> sixty_four(64, printer("p"));
  EXPECT_EQ(rejection_of(PrinterFrame{PrinterFrame::Announce{1, sixty_four}}), "");

  auto sixty_five = sixty_four;
  sixty_five.push_back(printer(""));
  EXPECT_EQ(rejection_of(PrinterFrame{PrinterFrame::Announce{1, sixty_five}}),
            "printer: too many printers in one announce");

  // The first printer has a bad MIME type and the second a bad id, and the MIME error is reported,
  // so the printers are checked in list order and the first failure wins.
  EXPECT_EQ(rejection_of(PrinterFrame{
                PrinterFrame::Announce{1, {printer("a", {"text/plain"}), printer("")}}}),
            "printer: unsupported mime in announce");
  // One printer with both an empty id and a bad MIME type gives the id error, so within a printer
  // the id is checked before its MIME list.
  EXPECT_EQ(rejection_of(PrinterFrame{PrinterFrame::Announce{1, {printer("", {"text/plain"})}}}),
            "printer: id missing or too long");

  // Each three-byte UTF-8 character adds 3 bytes, so 43 of them make 129 bytes but only 43
  // characters; the rejection below shows that the 128 limit counts bytes.
  std::string euro_43;
  for (int i = 0; i < 43; ++i) {
    euro_43 += "\xe2\x82\xac";
  }
  const struct {
    std::string id;
    const char* expected;
  } ids[] = {
      {"", "printer: id missing or too long"},
      {"x", ""},
      {std::string(128, 'x'), ""},
      {std::string(129, 'x'), "printer: id missing or too long"},
      {euro_43, "printer: id missing or too long"},
  };
  for (const auto& c : ids) {
    EXPECT_EQ(rejection_of(PrinterFrame{PrinterFrame::Announce{1, {printer(c.id)}}}), c.expected)
        << c.id.size() << " bytes";
  }
}

// The same MIME type goes into a job request and into an announce next to an allowed type, so both
// checks must use the same allow list. The refused cases show the match is exact: no case folding,
// no trimming and no stripping of parameters.
TEST(PrinterFrame, MimeTypesMustMatchTheAllowListExactly) {
  const struct {
    const char* mime;
    bool allowed;
  } cases[] = {
      {"application/pdf", true},
      {"application/postscript", true},
      {"application/vnd.cups-raw", true},
      {"image/png", true},
      {"image/jpeg", true},
      {"image/urf", true},
      {"Application/pdf", false},
      {" application/pdf", false},
      {"application/pdf ", false},
      {"application/pdf; version=1.7", false},
      {"", false},
      {"text/plain", false},
  };
  for (const auto& c : cases) {
    const PrinterFrame request{
        PrinterFrame::JobRequest{"j", "p", c.mime, std::nullopt, "", PrintOptions{}}};
    EXPECT_EQ(rejection_of(request), c.allowed ? "" : "printer: job requests unsupported mime")
        << c.mime;
    const PrinterFrame announce{PrinterFrame::Announce{1, {printer("p", {"image/png", c.mime})}}};
    EXPECT_EQ(rejection_of(announce), c.allowed ? "" : "printer: unsupported mime in announce")
        << c.mime;
  }
}

// MAX_JOB_CHUNK_B64_BYTES is inclusive. A chunk of exactly that many base64 bytes decodes with its
// full length kept, while one more byte is refused at decode as a rejection rather than a parse
// error.
TEST(PrinterFrame, BothDirectionsEnforceTheChunkLimit) {
  const std::string at_limit(MAX_JOB_CHUNK_B64_BYTES, 'A');
  const std::string over_limit(MAX_JOB_CHUNK_B64_BYTES + 1, 'A');
  const auto chunk_text = [](const std::string& b64) {
    return R"({"op":"job-chunk","job_id":"j","seq":0,"data_b64":")" + b64 + R"(","last":true})";
  };

  const auto decoded = decode_printer_frame(as_bytes_of(chunk_text(at_limit)));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::get<PrinterFrame::JobChunk>(decoded->value).data_b64.size(),
            MAX_JOB_CHUNK_B64_BYTES);
  EXPECT_EQ(decode_printer_frame(as_bytes_of(chunk_text(over_limit))).error().display(),
            "printer rejected: printer: chunk too large");

  // The frame is built directly, without decode, to show that the encoder runs its own size check.
  const PrinterFrame too_big{PrinterFrame::JobChunk{"j", 0, over_limit, true}};
  const auto encoded = encode_printer_frame(too_big);
  ASSERT_FALSE(encoded.has_value());
  // The structured error is compared first, then its display form, which adds the printer rejected
  // prefix.
  EXPECT_EQ(encoded.error(), PrinterCodecError::rejected("printer: chunk too large"));
  EXPECT_EQ(encoded.error().display(), "printer rejected: printer: chunk too large");
}

// Frames that parse but fail validation come back from decode with the printer rejected prefix.
// Encoding a hand-built bad frame fails the same way; application/PDF differs from an allowed type
// only in case.
TEST(PrinterFrame, RejectedFramesAreRefusedOnBothEntryPoints) {
  expect_outcomes({
      {R"({"op":"job-request","job_id":"j","printer_id":"p","mime_type":"text/plain","options":{}})",
       "ERR printer rejected: printer: job requests unsupported mime"},
      {R"({"op":"announce","seq":1,"printers":[{"id":"","display_name":"","make_model":"","color":false,"duplex":false,"mime_supported":[]}]})",
       "ERR printer rejected: printer: id missing or too long"},
  });
  const PrinterFrame bad{PrinterFrame::Announce{1, {printer("p", {"application/PDF"})}}};
  EXPECT_EQ(encode_printer_frame(bad).error().display(),
            "printer rejected: printer: unsupported mime in announce");
}

// to_debug_string writes the variant name and every field in braces, with strings quoted, nested
// structs and lists expanded, and an absent optional shown as none.
TEST(PrinterFrame, DebugRenderingNamesEveryField) {
  const PrinterFrame request{
      PrinterFrame::JobRequest{"j", "p", "image/png", 5, "T", PrintOptions{true, false, 2, "A4"}}};
  EXPECT_EQ(
      to_debug_string(request),
      R"(JobRequest { job_id: "j", printer_id: "p", mime_type: "image/png", total_bytes: 5, )"
      R"(title: "T", options: PrintOptions { duplex: true, color: false, copies: 2, media_size: "A4" } })");
  EXPECT_EQ(
      to_debug_string(PrinterFrame{PrinterFrame::Announce{1, {printer("p")}}}),
      R"(Announce { seq: 1, printers: [PrinterDescriptor { id: "p", display_name: "Office", )"
      R"(make_model: "Acme 9000", color: true, duplex: false, mime_supported: ["application/pdf"] }] })");
  EXPECT_EQ(to_debug_string(PrinterFrame{PrinterFrame::JobDone{"j", std::nullopt, 7}}),
            R"(JobDone { job_id: "j", pages: none, bytes: 7 })");
  // A chunk's text may be 16 MiB: a log line shows its start and its length only.
  const std::string b64 = std::string(95, 'Q') + "\xc3\xa9" + std::string(100, 'A');
  // 95 Q bytes, a two-byte character and 100 A bytes make 197 bytes. The expected text keeps the
  // 95 Q bytes, then an ellipsis, then the full byte length, with no byte of the two-byte
  // character shown.
  EXPECT_EQ(to_debug_string(PrinterFrame{PrinterFrame::JobChunk{"j", 2, b64, true}}),
            R"(JobChunk { job_id: "j", seq: 2, data_b64: ")" + std::string(95, 'Q') +
                R"("… (197 bytes), last: true })");
}

}  // namespace
}  // namespace hollesmirn::core::wire
