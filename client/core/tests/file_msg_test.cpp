/*
 * Tests decode_file_msg and encode_file_msg on the file-transfer messages tagged by "kind":
 * offer-upload, offer-download, accept, reject, chunk, ack and complete. outcome() decodes and
 * then re-encodes, so each case reads "OK" plus the canonical text or "ERR" plus the error's
 * display text, and the Case tables go through expect_outcomes. The tests pin exact round trips,
 * the layouts the reader accepts and exact error texts with and without positions. They also check
 * that the fast path for long chunks agrees with the exact reader. A heap bound on decoding a 16
 * MiB chunk is measured through the global operator new and delete replaced at the end of the
 * file.
 */
#include "core/wire/file_msg.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire_test_support.hpp"

namespace hollesmirn::core::wire {
namespace {

// "OK <re-encoded text>" or "ERR <error display>": one line per decode, easy to tabulate.
std::string outcome(std::string_view input) {
  const auto decoded = decode_file_msg(as_bytes_of(input));
  if (!decoded) {
    return "ERR " + decoded.error().display();
  }
  // Re-encoding shows the encoder's canonical layout, whatever layout the input used.
  return "OK " + text_of(encode_file_msg(*decoded));
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

// Each failing case prints its input, so one bad row is easy to find in a long table.
void expect_outcomes(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(FileMsg, EveryKindRoundTripsByteForByte) {
  // These texts are already canonical, so re-encoding must give them back byte for byte. They
  // include escapes, control characters, the maximum u64 size and u32 seq, chunk data at every
  // digit count, and complete with its reason absent, empty or set.
  const std::string_view texts[] = {
      R"({"kind":"offer-upload","transfer_id":"t-1","filename":"a \"b\"\\c\n.txt","size":18446744073709551615,"sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})",
      R"({"kind":"offer-download","transfer_id":"","filename":"é/ü\u0001\u001f","size":0,"sha256":""})",
      R"({"kind":"accept","transfer_id":"t"})",
      R"({"kind":"reject","transfer_id":"t","reason":"no-ability"})",
      R"({"kind":"chunk","transfer_id":"t","seq":4294967295,"data":[0,1,9,10,99,100,199,200,255]})",
      R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[]})",
      R"({"kind":"ack","transfer_id":"t","seq":7})",
      R"({"kind":"complete","transfer_id":"t","success":false})",
      R"({"kind":"complete","transfer_id":"t","success":true,"reason":""})",
      R"({"kind":"complete","transfer_id":"t","success":false,"reason":"sha256-mismatch"})",
  };
  for (const auto text : texts) {
    EXPECT_EQ(outcome(text), "OK " + std::string(text));
  }
}

TEST(FileMsg, ValuesEncodeToTheirWireForm) {
  EXPECT_EQ(text_of(encode_file_msg(FileMsg{FileMsg::Ack{"t", 3}})),
            R"({"kind":"ack","transfer_id":"t","seq":3})");
  // A reason of nullopt leaves the member out, while an empty reason writes "reason":"".
  EXPECT_EQ(text_of(encode_file_msg(FileMsg{FileMsg::Complete{"t", false, std::nullopt}})),
            R"({"kind":"complete","transfer_id":"t","success":false})");
  EXPECT_EQ(text_of(encode_file_msg(FileMsg{FileMsg::Complete{"t", false, ""}})),
            R"({"kind":"complete","transfer_id":"t","success":false,"reason":""})");
  EXPECT_EQ(text_of(encode_file_msg(FileMsg{FileMsg::Chunk{"t", 1, {}}})),
            R"({"kind":"chunk","transfer_id":"t","seq":1,"data":[]})");

  // The array form gives the tag and then the fields in declaration order.
  const auto decoded = decode_file_msg(as_bytes_of(R"(["chunk","x",2,[255,0,7]])"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, (FileMsg{FileMsg::Chunk{"x", 2, {255, 0, 7}}}));
}

TEST(FileMsg, ReaderAcceptsEveryLayoutOfTheSameMessage) {
  // Whitespace including CR and LF, any member order, repeated unknown keys and a null reason
  // (read as absent) all decode to the same message.
  expect_outcomes({
      {R"({"transfer_id":"t","seq":3,"kind":"ack"})",
       R"(OK {"kind":"ack","transfer_id":"t","seq":3})"},
      {" {\"kind\" : \"accept\" ,\r\n \"transfer_id\" : \"t\" } \t\n",
       R"(OK {"kind":"accept","transfer_id":"t"})"},
      // Members of other kinds and unknown keys (even repeated) are skipped.
      {R"({"kind":"accept","seq":1,"data":[1],"x":{"y":[null,{}]},"x":2,"transfer_id":"t"})",
       R"(OK {"kind":"accept","transfer_id":"t"})"},
      {R"({"kind":"complete","transfer_id":"t","success":true,"reason":null})",
       R"(OK {"kind":"complete","transfer_id":"t","success":true})"},
      {R"(["ack","t",5])", R"(OK {"kind":"ack","transfer_id":"t","seq":5})"},
      {R"(["complete","t",true])", R"(OK {"kind":"complete","transfer_id":"t","success":true})"},
      {R"(["complete","t",true,null])",
       R"(OK {"kind":"complete","transfer_id":"t","success":true})"},
      {R"(["complete","t",false,"r"])",
       R"(OK {"kind":"complete","transfer_id":"t","success":false,"reason":"r"})"},
      {R"(["offer-download","id","f",18446744073709551615,"h"])",
       R"(OK {"kind":"offer-download","transfer_id":"id","filename":"f","size":18446744073709551615,"sha256":"h"})"},
      {"{\"kind\":\"chunk\",\"transfer_id\":\"t\",\"seq\":0,\"data\":[ 1 ,\t2\n,3 ]}",
       R"(OK {"kind":"chunk","transfer_id":"t","seq":0,"data":[1,2,3]})"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[0,255,17]})",
       R"(OK {"kind":"chunk","transfer_id":"t","seq":0,"data":[0,255,17]})"},
  });
}

TEST(FileMsg, MalformedMessagesFailWithTheReadersText) {
  // Columns count from 1, and empty input reports column 0. The chunk prefix up to '[' is 50
  // characters, so in [1,,2] the second comma sits at column 53. In [1,2,] the trailing comma is
  // reported at the ']' in column 55, and in [1,2 the EOF is reported at the '2' in column 53.
  expect_outcomes({
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"5",
       "ERR invalid type: integer `5`, expected internally tagged enum FileMsg at line 1 column 1"},
      {"[]", "ERR missing field `kind` at line 1 column 2"},
      {R"({"transfer_id":"t"})", "ERR missing field `kind` at line 1 column 19"},
      {R"({"kind":"ack","kind":"ack"})", "ERR duplicate field `kind` at line 1 column 20"},
      {R"({"kind":5})",
       "ERR invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"kind":"cancel"})",
       "ERR unknown variant `cancel`, expected one of `offer-upload`, `offer-download`, `accept`, "
       "`reject`, `chunk`, `ack`, `complete` at line 1 column 16"},
      {R"({"kind":"Accept","transfer_id":"t"})",
       "ERR unknown variant `Accept`, expected one of `offer-upload`, `offer-download`, `accept`, "
       "`reject`, `chunk`, `ack`, `complete` at line 1 column 16"},
      {"{\"kind\":\"ack\",\"transfer_id\":\"t\",\"seq\":1}\nx",
       "ERR trailing characters at line 2 column 1"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1,,2]})",
       "ERR expected value at line 1 column 53"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1,2,]})",
       "ERR trailing comma at line 1 column 55"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1,2)",
       "ERR EOF while parsing a list at line 1 column 53"},
  });
}

// Errors about a field's presence, type or range carry no position, unlike syntax errors. Exponent
// forms and -0 count as floating point and are refused for integer fields, while 4294967295 is
// still accepted as a u32.
TEST(FileMsg, FieldErrorsCarryNoPosition) {
  expect_outcomes({
      {R"({"kind":"ack"})", "ERR missing field `transfer_id`"},
      {R"({"kind":"reject","transfer_id":"t"})", "ERR missing field `reason`"},
      {R"({"kind":"complete","transfer_id":"t"})", "ERR missing field `success`"},
      {R"({"kind":"ack","transfer_id":"t","transfer_id":"u","seq":1})",
       "ERR duplicate field `transfer_id`"},
      {R"({"kind":"accept","transfer_id":null})", "ERR invalid type: null, expected a string"},
      {R"({"kind":"complete","transfer_id":"t","success":"true"})",
       R"(ERR invalid type: string "true", expected a boolean)"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":"AAEC"})",
       R"(ERR invalid type: string "AAEC", expected a sequence)"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1,256]})",
       "ERR invalid value: integer `256`, expected u8"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[-1]})",
       "ERR invalid value: integer `-1`, expected u8"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1.5]})",
       "ERR invalid type: floating point `1.5`, expected u8"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[1e0]})",
       "ERR invalid type: floating point `1.0`, expected u8"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[7,"1"]})",
       R"(ERR invalid type: string "1", expected u8)"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[null]})",
       "ERR invalid type: null, expected u8"},
      {R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[[1]]})",
       "ERR invalid type: sequence, expected u8"},
      {R"({"kind":"ack","transfer_id":"t","seq":4294967296})",
       "ERR invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"ack","transfer_id":"t","seq":-1})",
       "ERR invalid value: integer `-1`, expected u32"},
      {R"({"kind":"ack","transfer_id":"t","seq":4294967295})",
       R"(OK {"kind":"ack","transfer_id":"t","seq":4294967295})"},
      {R"({"kind":"offer-upload","transfer_id":"t","filename":"f","size":1.0,"sha256":""})",
       "ERR invalid type: floating point `1.0`, expected u64"},
      {R"({"kind":"offer-upload","transfer_id":"t","filename":"f","size":-0,"sha256":""})",
       "ERR invalid type: floating point `-0.0`, expected u64"},
      {R"({"kind":"offer-upload","transfer_id":"t","filename":"f","size":-5,"sha256":""})",
       "ERR invalid value: integer `-5`, expected u64"},
      {R"(["ack","t"])",
       "ERR invalid length 1, expected struct variant FileMsg::Ack with 2 elements"},
      {R"(["complete","t"])",
       "ERR invalid length 1, expected struct variant FileMsg::Complete with 3 elements"},
      {R"(["accept","t","x"])", "ERR invalid length 2, expected 1 element in sequence"},
      {R"(["complete","t",true,null,1])", "ERR invalid length 4, expected 3 elements in sequence"},
  });
}

// A long chunk takes the reader's fast path; a fault anywhere in it must still give the
// exact reader's text, and a valid but unusual layout the same bytes.
TEST(FileMsg, LongChunksKeepTheExactErrorTexts) {
  // 400 members, each followed by a comma, with values i*37%256. The text is long enough for the
  // fast path and uses numbers of one, two and three digits.
  std::string members;
  for (int i = 0; i < 400; ++i) {
    members += std::to_string(i * 37 % 256) + ",";
  }
  // `inserted` goes in before member number `at`.
  const auto chunk_with = [&](std::size_t at, std::string_view inserted) {
    std::string data = members;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < at; ++i) {
      // Skips past `at` commas; with `at` 0 the insertion goes at the very start of the data.
      offset = data.find(',', offset) + 1;
    }
    data.insert(offset, inserted);
    return R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[)" + data + "7]}";
  };
  const struct {
    std::size_t at;
    std::string_view inserted;
    std::string_view expected;
  } cases[] = {
      {0, "256,", "ERR invalid value: integer `256`, expected u8"},
      {200, "300,", "ERR invalid value: integer `300`, expected u8"},
      {333, "1000,", "ERR invalid value: integer `1000`, expected u8"},
      {17, "-1,", "ERR invalid value: integer `-1`, expected u8"},
      {250, "2.5,", "ERR invalid type: floating point `2.5`, expected u8"},
      {99, "\"x\",", R"(ERR invalid type: string "x", expected u8)"},
      {399, "01,", "ERR invalid number at line 1 column 1472"},
      {300, ",", "ERR expected value at line 1 column 1117"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(chunk_with(c.at, c.inserted)), c.expected) << c.at;
  }
  EXPECT_EQ(outcome(R"({"kind":"chunk","transfer_id":"t","seq":0,"data":[)" + members + "]}"),
            "ERR trailing comma at line 1 column 1475");
  const auto plain = outcome(chunk_with(0, ""));
  ASSERT_EQ(plain.rfind("OK ", 0), 0u) << plain;
  // Spaces and a newline around a member can send the reader down a different path, but the
  // decoded result must be identical.
  EXPECT_EQ(outcome(chunk_with(180, " 1 ,\n")), outcome(chunk_with(180, "1,")));
}

// Counts live heap bytes so the test can bound what one decode holds at its peak.
std::atomic<std::size_t> live_bytes{0};
// Atomic because allocations may happen on any thread while the counters are updated.
std::atomic<std::size_t> peak_bytes{0};

TEST(FileMsg, LargestChunkDecodesInASmallMultipleOfItsSize) {
  // 16 MiB, the largest chunk size this test uses.
  constexpr std::size_t kChunkBytes = 16 * 1024 * 1024;
  std::vector<std::uint8_t> data(kChunkBytes);
  std::uint32_t state = 12345;
  for (auto& b : data) {
    // A linear congruential step; the top byte is used, so the data is not a simple repeating
    // pattern.
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  const auto text = encode_file_msg(FileMsg{FileMsg::Chunk{"big", 9, data}});

  // Resetting the peak to the current live count makes peak_extra measure only the growth during
  // this one decode, since the encoded text is already allocated.
  const std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  const auto decoded = decode_file_msg(text);
  const std::size_t peak_extra = peak_bytes.load() - before;

  ASSERT_TRUE(decoded.has_value());
  const auto* chunk = std::get_if<FileMsg::Chunk>(&decoded->value);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->data, data);
  // The decoded bytes themselves plus bookkeeping; never a node per number.
  EXPECT_LE(peak_extra, 2 * kChunkBytes) << "text is " << text.size() << " bytes";
}

}  // namespace
}  // namespace hollesmirn::core::wire

// Global allocation hooks feeding the counters above; malloc_usable_size gives the size back
// on release, so unsized deletes are counted too.
namespace {
// Counts malloc_usable_size, which can exceed the requested size. Release subtracts the same
// figure, so the totals balance.
void note_allocated(void* p) {
  const std::size_t now =
      hollesmirn::core::wire::live_bytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = hollesmirn::core::wire::peak_bytes.load();
  // compare_exchange_weak reloads peak when it fails. The loop ends once the stored peak is at
  // least now, so concurrent allocations can only raise it.
  while (now > peak && !hollesmirn::core::wire::peak_bytes.compare_exchange_weak(peak, now)) {
  }
}
void* counted_allocate(std::size_t size) {
  // A zero-size request still gets a distinct non-null pointer, as operator new requires.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    // operator new reports failure by throwing, never by returning null.
    throw std::bad_alloc();
  }
  note_allocated(p);
  return p;
}
void counted_release(void* p) noexcept {
  if (p != nullptr) {
    hollesmirn::core::wire::live_bytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
  }
}
}  // namespace

// The plain, array and sized forms all route to the same counters; the sized deletes ignore the
// size and rely on malloc_usable_size instead.
void* operator new(std::size_t size) { return counted_allocate(size); }
void* operator new[](std::size_t size) { return counted_allocate(size); }
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, std::size_t) noexcept { counted_release(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_release(p); }
