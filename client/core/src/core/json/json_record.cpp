/*
 * Holds the non-template steps of record decoding: phase one of a tagged message and the reading
 * of name enumerations. scan_tagged walks the whole text once. It finds the tag, either as a
 * member or as the first array element, and turns its string into a variant index. Every other
 * member is kept as a raw slice of the input, in document order, so the templated second phase can
 * read those members into the chosen alternative. read_enum_name accepts either a bare name string
 * or a one-member object whose value is null or an empty object.
 */
#include "core/json/json_record.hpp"

#include <algorithm>

namespace hollesmirn::core::json::detail {

namespace {

// Linear search where the first equal name wins, so its position is the variant or enum index;
// e.g. names {"accept", "reject"} with "reject" gives 1.
std::optional<std::size_t> find_name(std::span<const std::string_view> names,
                                     std::string_view name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

// The tag's value: a text naming one of the variants.
JsonResult<std::size_t> read_tag(Scanner& s, std::span<const std::string_view> names) {
  // Only a string can name a variant; any other value is reported as the wrong type before
  // anything is consumed.
  if (s.peek_non_ws() != '"') return fail(s.invalid_type_here("variant identifier"));
  std::string scratch;
  auto name = s.read_string(scratch);
  if (!name) return fail(std::move(name).error());
  if (auto index = find_name(names, *name)) return *index;
  return fail(s.error_consumed(unknown_variant(*name, names)));
}

// Keeps a member's value as raw bytes for phase two. Skipping whitespace first makes offset()
// point at the value's first byte, and skip_value both checks the value and moves past it, so the
// slice covers exactly the value's text.
JsonResult<HeldMember> hold_value(Scanner& s) {
  HeldMember member;
  (void)s.peek_non_ws();
  const std::size_t begin = s.offset();
  if (auto skipped = s.skip_value(true); !skipped) return fail(std::move(skipped).error());
  member.value = s.slice(begin, s.offset());
  return member;
}

// Reads the object form. The tag member may sit anywhere: it is consumed here and not stored,
// while every other member, known to the record or not, is held with its key in document order. A
// second tag, or no tag at all, is reported at the closing brace.
JsonResult<void> scan_tagged_object(Scanner& s, std::string_view tag_key,
                                    std::span<const std::string_view> names, TaggedScan& scan) {
  bool first = true;
  bool tagged = false;
  std::string scratch;
  for (;;) {
    auto key = s.next_key(first, scratch);
    if (!key) return fail(std::move(key).error());
    if (!*key) break;
    if (**key == tag_key) {
      if (tagged) return fail(s.container_error(duplicate_field(tag_key), '}'));
      if (auto colon = s.expect_colon(); !colon) return colon;
      auto variant = read_tag(s, names);
      if (!variant) return fail(std::move(variant).error());
      scan.variant = *variant;
      tagged = true;
      continue;
    }
    // After next_key the offset sits just past the key's closing quote, so these bounds enclose
    // the raw key text between the quotes; they must be taken before expect_colon moves the
    // offset.
    const std::size_t key_begin = s.last_string_start() + 1;
    const std::size_t key_end = s.offset() - 1;
    // A key without escapes is viewed in place; an escaped one was unescaped elsewhere.
    const bool escaped =
        (*key)->data() != reinterpret_cast<const char*>(s.slice(key_begin, key_end).data());
    if (auto colon = s.expect_colon(); !colon) return colon;
    auto member = hold_value(s);
    if (!member) return fail(std::move(member).error());
    // The key is stored in its raw form together with the escaped flag, so the key text can be
    // recovered later when the held members are replayed.
    member->key = s.slice(key_begin, key_end);
    member->key_escaped = escaped;
    scan.members.push_back(*member);
  }
  if (!tagged) return fail(s.container_error(missing_field(tag_key), '}'));
  return {};
}

// Reads the array form: the first element must be the tag string, and the remaining elements are
// held in order as positional field values. An empty array reports the tag as a missing field.
JsonResult<void> scan_tagged_array(Scanner& s, std::string_view tag_key,
                                   std::span<const std::string_view> names, TaggedScan& scan) {
  bool first = true;
  auto more = s.next_element(first);
  if (!more) return fail(std::move(more).error());
  if (!*more) return fail(s.container_error(missing_field(tag_key), ']'));
  auto variant = read_tag(s, names);
  if (!variant) return fail(std::move(variant).error());
  scan.variant = *variant;
  for (;;) {
    more = s.next_element(first);
    if (!more) return fail(std::move(more).error());
    if (!*more) break;
    auto member = hold_value(s);
    if (!member) return fail(std::move(member).error());
    scan.members.push_back(*member);
  }
  return {};
}

}  // namespace

// Entry point of phase one: enter is paired with leave, and the first bump consumes the opening
// bracket that the peek only looked at.
JsonResult<TaggedScan> scan_tagged(Bytes input, std::string_view tag_key, std::string_view text,
                                   std::span<const std::string_view> names) {
  Scanner s(input, Scanner::Mode::Text);
  TaggedScan scan;
  scan.members.reserve(8);
  const int c = s.peek_non_ws();
  if (c != '{' && c != '[') return fail(s.invalid_type_here(text));
  if (auto entered = s.enter(); !entered) return fail(std::move(entered).error());
  s.bump();
  scan.array_form = c == '[';
  auto scanned = scan.array_form ? scan_tagged_array(s, tag_key, names, scan)
                                 : scan_tagged_object(s, tag_key, names, scan);
  if (!scanned) return fail(std::move(scanned).error());
  // The scan loops stop at the closing bracket without consuming it, so this bump takes it before
  // leave balances the enter.
  s.bump();
  s.leave();
  // The whole text is checked before any field is looked at.
  if (auto end = s.finish(); !end) return fail(std::move(end).error());
  return scan;
}

// Reads a name enumeration either as "name" or as {"name": null} / {"name": {}}, and returns the
// name's position in names.
JsonResult<std::size_t> read_enum_name(Scanner& s, std::span<const std::string_view> names) {
  const int c = s.peek_non_ws();
  std::string scratch;
  if (c == '"') {
    auto name = s.read_string(scratch);
    if (!name) return fail(std::move(name).error());
    if (auto index = find_name(names, *name)) return *index;
    return fail(s.error_consumed(unknown_variant(*name, names)));
  }
  if (c != '{') return fail(s.invalid_type_here("string or map"));
  // The one-member object form {"name": null} (or {"name": {}}).
  if (auto entered = s.enter(); !entered) return fail(std::move(entered).error());
  s.bump();
  bool first = true;
  auto key = s.next_key(first, scratch);
  if (!key) return fail(std::move(key).error());
  const std::string single_key_text = "map with a single key";
  if (!*key) return fail(s.container_error(invalid_value(Found::map(), single_key_text), '}'));
  // The key is copied because the second next_key below reuses scratch, which may hold this key's
  // unescaped text.
  const std::string name(**key);
  if (auto colon = s.expect_colon(); !colon) return fail(std::move(colon).error());
  (void)s.peek_non_ws();
  const std::size_t value_begin = s.offset();
  if (auto skipped = s.skip_value(false); !skipped) return fail(std::move(skipped).error());
  // Only null or an empty object may stand beside the name.
  std::optional<std::string> unit_error;
  // The value's own bytes are re-read in Held mode only to classify it. A '{' must be followed
  // directly by '}'. A value starting with 'n' is taken as null, since skip_value has already
  // checked it. Anything else is described through read_found for the error.
  Scanner value(s.slice(value_begin, s.offset()), Scanner::Mode::Held);
  const int v = value.peek_non_ws();
  if (v == '{') {
    value.bump();
    if (value.peek_non_ws() != '}') unit_error = invalid_type(Found::map(), "unit");
  } else if (v != 'n') {
    std::string text;
    auto found = value.read_found(text);
    if (!found) return fail(std::move(found).error());
    unit_error = invalid_type(*found, "unit");
  }
  // The unit error is kept and not returned yet, so the object is first checked for a second key
  // and a known name; e.g. {"a":1,"b":2} reports "map with a single key" rather than the value's
  // type.
  auto second = s.next_key(first, scratch);
  if (!second) return fail(std::move(second).error());
  if (*second) return fail(s.container_error(invalid_value(Found::map(), single_key_text), '}'));
  const auto index = find_name(names, name);
  if (!index) return fail(s.container_error(unknown_variant(name, names), '}'));
  if (unit_error) return fail(s.container_error(std::move(*unit_error), '}'));
  s.bump();
  s.leave();
  return *index;
}

}  // namespace hollesmirn::core::json::detail
