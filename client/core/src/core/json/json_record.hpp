/*
 * Maps C++ types to JSON and back through compile-time descriptions, choosing a branch per type
 * with if constexpr in read_value and write_value. A record is read straight from the text through
 * LiveObject or LiveArray. A tagged message is read in two phases instead. First, scan_tagged
 * checks the whole text and keeps the non-tag members as raw slices. Then the chosen alternative
 * is read from those slices through HeldObject or HeldArray. The object sources share one
 * interface and the array sources another, so read_members and read_elements serve both phases.
 * Writing follows field table order and each field's output mark.
 */
#pragma once
// Field-table JSON mapping: every record and tagged message is described once, as a table of
// fields, and read and written by the generic code below.
//
// A record (a JSON object, also accepted as an array of its field values):
//
//   struct PrintOptions {
//     bool duplex = false;
//     std::uint32_t copies = 0;
//     std::string media_size;                    // defaults come from the member initialisers
//   };
//   template <>
//   struct json::Record<PrintOptions> {
//     static constexpr std::string_view text = "struct PrintOptions";
//     static constexpr auto fields = std::tuple{
//         json::field<&PrintOptions::duplex>("duplex").with_default(),
//         json::field<&PrintOptions::copies>("copies").with_default(),
//         json::field<&PrintOptions::media_size>("media_size").with_default().omit_when_empty(),
//     };
//   };
//
// A tagged message is a std::variant of records; the tag member goes first on output:
//
//   struct Accept { std::string transfer_id; };
//   struct Reject { std::string transfer_id; std::string reason; };
//   using FileMsg = std::variant<Accept, Reject>;
//   template <> struct json::Record<Accept> {
//     static constexpr std::string_view text = "struct variant FileMsg::Accept";
//     static constexpr auto fields = std::tuple{json::field<&Accept::transfer_id>("transfer_id")};
//   };
//   ... Record<Reject> likewise ...
//   template <> struct json::Tagged<FileMsg> {
//     static constexpr std::string_view tag_key = "kind";
//     static constexpr std::string_view text = "internally tagged enum FileMsg";
//     static constexpr std::array<std::string_view, 2> names = {"accept", "reject"};
//   };
//
//   std::vector<std::uint8_t> bytes = json::encode(FileMsg{Accept{"t1"}});
//   JsonResult<FileMsg> msg = json::decode<FileMsg>(bytes);
//
// Field attributes: required unless `.with_default()` (absent: the member keeps its
// initialiser). A std::optional member is absent when missing or null; without
// `.with_default()` its array-form member is still needed. Writer marks: always written
// unless `.omit_when_absent()` (optional), `.omit_when_empty()` (text or list) or
// `.omit_when_default()`; an absent optional without a mark is written as null.
// `.alias("otherName")` adds an input spelling (up to three).
//
// Value kinds: bool, unsigned and signed integers ("u8", "u32", "u64", "i64"),
// std::string, std::filesystem::path ("path string"), std::optional, std::vector (a byte
// array for std::vector<std::uint8_t>), std::pair ("a tuple of size 2"), name
// enumerations (json::Names<E>: enum values 0..N-1 in declaration order), records, and any
// type with a `json::Codec<T>` holding static `read(Scanner&, T&)` and
// `write(JsonWriter&, const T&)`.
//
// Sections: descriptions; kind detection; member sources; records; reading and writing one value;
// whole texts.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json_error.hpp"
#include "core/json/json_scanner.hpp"
#include "core/json/json_writer.hpp"

namespace hollesmirn::core::json {

// ---- descriptions -------------------------------------------------------------------------------

// Specialised by message code.

template <typename T>
struct Record {};
template <typename E>
struct Names {};
template <typename V>
struct Tagged {};
template <typename T>
struct Codec {};

// Input decides whether a member missing from the text is an error; Output decides whether
// write_fields writes a member at all.
enum class Input : std::uint8_t { Required, Default };
enum class Output : std::uint8_t { Always, OmitWhenAbsent, OmitWhenEmpty, OmitWhenDefault };

// Splits a pointer-to-member type into its class and member type, so a Field can be built from the
// member pointer alone; the primary template is left undefined, so any other argument fails to
// compile.
template <typename>
struct MemberPointer;
template <typename C, typename M>
struct MemberPointer<M C::*> {
  using Class = C;
  using Type = M;
};

// One row of a record's field table. The member pointer is a template argument, so every field has
// its own type and a table has to be a std::tuple. Each builder method returns a changed copy, so
// a whole table can be a constexpr initialiser.
template <auto Member>
struct Field {
  using Class = typename MemberPointer<decltype(Member)>::Class;
  using Type = typename MemberPointer<decltype(Member)>::Type;
  static constexpr auto member = Member;
  static constexpr std::size_t kMaxAliases = 3;

  std::string_view key;
  Input input = Input::Required;
  Output output = Output::Always;
  // Only the first alias_count entries are in use.
  std::array<std::string_view, kMaxAliases> aliases{};
  std::size_t alias_count = 0;

  [[nodiscard]] constexpr Field with_default() const {
    Field f = *this;
    f.input = Input::Default;
    return f;
  }
  [[nodiscard]] constexpr Field omit_when_absent() const {
    return with_output(Output::OmitWhenAbsent);
  }
  [[nodiscard]] constexpr Field omit_when_empty() const {
    return with_output(Output::OmitWhenEmpty);
  }
  [[nodiscard]] constexpr Field omit_when_default() const {
    return with_output(Output::OmitWhenDefault);
  }
  [[nodiscard]] constexpr Field alias(std::string_view name) const {
    Field f = *this;
    f.aliases[f.alias_count++] = name;  // more than kMaxAliases does not compile
    return f;
  }
  // Matches the primary key or any alias; only reading uses this, and writing always uses key.
  [[nodiscard]] constexpr bool named(std::string_view name) const {
    if (name == key) return true;
    for (std::size_t i = 0; i < alias_count; ++i) {
      if (aliases[i] == name) return true;
    }
    return false;
  }

 private:
  [[nodiscard]] constexpr Field with_output(Output o) const {
    Field f = *this;
    f.output = o;
    return f;
  }
};

// A fresh field starts required, always written and without aliases.
template <auto Member>
[[nodiscard]] constexpr Field<Member> field(std::string_view key) {
  Field<Member> f;
  f.key = key;
  return f;
}

// ---- kind detection -----------------------------------------------------------------------------

template <typename T>
concept RecordType = requires {
  Record<T>::text;
  Record<T>::fields;
};
template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires {
  Names<T>::names;
};
template <typename T>
concept TaggedMessage = requires {
  Tagged<T>::tag_key;
  Tagged<T>::text;
  Tagged<T>::names;
};
// Both read_value and write_value test this first, so a Codec specialisation overrides every
// built-in branch for its type.
template <typename T>
concept CustomCodec = requires(Scanner& s, T& v, JsonWriter& w, const T& cv) {
  Codec<T>::read(s, v);
  Codec<T>::write(w, cv);
};

namespace detail {

// These variable templates detect std::optional, std::vector and std::pair through partial
// specialisation.
template <typename T>
inline constexpr bool kIsOptional = false;
template <typename U>
inline constexpr bool kIsOptional<std::optional<U>> = true;
template <typename T>
inline constexpr bool kIsVector = false;
template <typename U, typename A>
inline constexpr bool kIsVector<std::vector<U, A>> = true;
template <typename T>
inline constexpr bool kIsPair = false;
template <typename A, typename B>
inline constexpr bool kIsPair<std::pair<A, B>> = true;
// Depends on the type, so a static_assert that uses it fires only when a type with no mapping is
// instantiated.
template <typename>
inline constexpr bool kAlwaysFalse = false;

// Names an integer type for error messages by signedness and size; e.g. std::uint32_t gives "u32"
// and std::int64_t gives "i64".
template <typename T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    if constexpr (sizeof(T) == 2) return "u16";
    if constexpr (sizeof(T) == 4) return "u32";
    if constexpr (sizeof(T) == 8) return "u64";
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    if constexpr (sizeof(T) == 2) return "i16";
    if constexpr (sizeof(T) == 4) return "i32";
    if constexpr (sizeof(T) == 8) return "i64";
  }
}

inline unexpected<JsonError> fail(JsonError error) { return unexpected(std::move(error)); }

// Non-template steps (json_record.cpp).
[[nodiscard]] JsonResult<std::size_t> read_enum_name(Scanner& s,
                                                     std::span<const std::string_view> names);

// Result of phase one: the tag's index into the variant, whether the text was an array, and the
// other members as raw slices in document order.
struct TaggedScan {
  std::size_t variant = 0;
  bool array_form = false;
  std::vector<HeldMember> members;
};
// Phase one of a tagged message and the check for trailing text.
[[nodiscard]] JsonResult<TaggedScan> scan_tagged(Bytes input, std::string_view tag_key,
                                                 std::string_view text,
                                                 std::span<const std::string_view> names);

template <typename T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

}  // namespace detail

template <typename T>
[[nodiscard]] JsonResult<void> read_value(Scanner& s, T& out);
template <typename T>
void write_value(JsonWriter& w, const T& value);

// ---- member sources -----------------------------------------------------------------------------

// For reading a record: live text, or the members held by phase one.

namespace detail {

// Object source reading straight from the scanner. first_ tells next_key whether a comma must come
// before the next member. scratch_ receives unescaped keys, so a returned key is only good until
// the next call. read and skip consume the colon themselves because next_key stops right after the
// key.
class LiveObject {
 public:
  explicit LiveObject(Scanner& s) : s_(s) {}
  [[nodiscard]] JsonResult<std::optional<std::string_view>> next_key() {
    return s_.next_key(first_, scratch_);
  }
  template <typename V>
  [[nodiscard]] JsonResult<void> read(V& value) {
    if (auto colon = s_.expect_colon(); !colon) return colon;
    return read_value(s_, value);
  }
  [[nodiscard]] JsonResult<void> skip() {
    if (auto colon = s_.expect_colon(); !colon) return colon;
    return s_.skip_value(false);
  }
  [[nodiscard]] JsonError error(std::string message) {
    return s_.container_error(std::move(message), '}');
  }

 private:
  Scanner& s_;
  bool first_ = true;
  std::string scratch_;
};

// Array source reading straight from the scanner; first_ plays the same comma role as in
// LiveObject.
class LiveArray {
 public:
  explicit LiveArray(Scanner& s) : s_(s) {}
  [[nodiscard]] JsonResult<bool> next() { return s_.next_element(first_); }
  template <typename V>
  [[nodiscard]] JsonResult<void> read(V& value) {
    return read_value(s_, value);
  }
  // Called only when every field was read, so end_fixed_array is left to deal with any elements
  // beyond the table.
  [[nodiscard]] JsonResult<void> finish(std::size_t fields) { return s_.end_fixed_array(fields); }
  [[nodiscard]] JsonError error(std::string message) {
    return s_.container_error(std::move(message), ']');
  }

 private:
  Scanner& s_;
  bool first_ = true;
};

// Object source replaying phase-one members. read uses the member last returned by next_key, so it
// must follow a next_key call. skip has nothing to do because held values are separate slices and
// no colon remains. Errors carry no position.
class HeldObject {
 public:
  explicit HeldObject(std::span<const HeldMember> members) : members_(members) {}
  [[nodiscard]] JsonResult<std::optional<std::string_view>> next_key() {
    if (next_ == members_.size()) return std::optional<std::string_view>{};
    return std::optional<std::string_view>{held_key(members_[next_++], scratch_)};
  }
  template <typename V>
  [[nodiscard]] JsonResult<void> read(V& value) {
    Scanner sub(members_[next_ - 1].value, Scanner::Mode::Held);
    return read_value(sub, value);
  }
  [[nodiscard]] JsonResult<void> skip() { return {}; }
  [[nodiscard]] JsonError error(std::string message) { return JsonError{std::move(message)}; }

 private:
  std::span<const HeldMember> members_;
  std::size_t next_ = 0;
  std::string scratch_;
};

// Array source replaying phase-one elements; next only counts, and read uses the element that next
// last admitted.
class HeldArray {
 public:
  explicit HeldArray(std::span<const HeldMember> members) : members_(members) {}
  [[nodiscard]] JsonResult<bool> next() {
    if (next_ == members_.size()) return false;
    ++next_;
    return true;
  }
  template <typename V>
  [[nodiscard]] JsonResult<void> read(V& value) {
    Scanner sub(members_[next_ - 1].value, Scanner::Mode::Held);
    return read_value(sub, value);
  }
  // More held elements than fields is an error; e.g. 4 members for a 3-field record give
  // invalid_length(4, "3 elements in sequence").
  [[nodiscard]] JsonResult<void> finish(std::size_t fields) {
    if (members_.size() <= fields) return {};
    return fail(JsonError{invalid_length(members_.size(), elements_in_sequence(fields))});
  }
  [[nodiscard]] JsonError error(std::string message) { return JsonError{std::move(message)}; }

 private:
  std::span<const HeldMember> members_;
  std::size_t next_ = 0;
};

// ---- records ------------------------------------------------------------------------------------

template <typename T>
std::size_t field_index(std::string_view key) {
  // Turns a key into a table position. The fold stops at the first field whose key or alias
  // matches, and n means no field has that name. With duplex, copies and media_size, "copies"
  // gives 1 and "pages" gives 3.
  constexpr std::size_t n = field_count<T>();
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t index = n;
    (void)((std::get<I>(Record<T>::fields).named(key) ? (index = I, true) : false) || ...);
    return index;
  }
  (std::make_index_sequence<n>{});
}

// Primary keys in table order. Error messages use these, so a duplicate or missing field is named
// by its key even when an alias was in the text.
template <typename T>
constexpr std::array<std::string_view, field_count<T>()> field_keys() {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(Record<T>::fields).key...};
  }
  (std::make_index_sequence<field_count<T>()>{});
}

// Missing from an object: an error (required), or the initialiser / absent.
template <typename F>
constexpr bool missing_is_error(const F& f) {
  // A std::optional member counts as merely absent when missing, even without with_default.
  return f.input == Input::Required && !kIsOptional<typename F::Type>;
}
// Missing from the end of an array form: only fields with a default may be.
template <typename F>
constexpr bool short_array_is_error(const F& f) {
  // Unlike the object form, a required std::optional member still needs its array element.
  return f.input == Input::Required;
}

// Turns a runtime index into a compile-time member: only the field whose position equals index
// reads, and the fold stops there. Callers pass only index < n, so result is always set by one
// read.
template <typename T, typename Source>
JsonResult<void> read_field_at(Source& src, std::size_t index, T& out) {
  JsonResult<void> result;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((index == I
                ? (result = src.read(
                       out.*
                       (std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>::member)),
                   true)
                : false) ||
           ...);
  }
  (std::make_index_sequence<field_count<T>()>{});
  return result;
}

// Reads an object's members in any order. Unknown keys are skipped. Fields absent from the text
// keep whatever out already held, which is the member initialisers when the caller passes a
// default-constructed value.
template <typename T, typename Source>
JsonResult<void> read_members(Source& src, T& out) {
  constexpr std::size_t n = field_count<T>();
  constexpr auto keys = field_keys<T>();
  std::array<bool, n> seen{};
  for (;;) {
    auto key = src.next_key();
    if (!key) return fail(std::move(key).error());
    if (!*key) break;
    const std::size_t index = field_index<T>(**key);
    if (index == n) {
      if (auto skipped = src.skip(); !skipped) return skipped;
      continue;
    }
    // A key and its alias map to the same index, so giving both counts as a duplicate, as does
    // {"copies":1,"copies":2}.
    if (seen[index]) return fail(src.error(duplicate_field(keys[index])));
    seen[index] = true;
    if (auto read = read_field_at(src, index, out); !read) return read;
  }
  // After the whole object is read, the first required field in table order that never appeared is
  // reported.
  std::optional<std::size_t> missing;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((!seen[I] && missing_is_error(std::get<I>(Record<T>::fields)) ? (missing = I, true)
                                                                         : false) ||
           ...);
  }
  (std::make_index_sequence<n>{});
  if (missing) return fail(src.error(missing_field(keys[*missing])));
  return {};
}

// Reads the positional array form, matching elements to fields in table order.
template <typename T, typename Source>
JsonResult<void> read_elements(Source& src, T& out) {
  constexpr std::size_t n = field_count<T>();
  std::size_t given = 0;
  JsonResult<void> result;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    auto one = [&](const auto& f) -> bool {  // false stops the walk
      auto more = src.next();
      if (!more) {
        result = fail(std::move(more).error());
        return false;
      }
      // Once the array has ended, each later field calls next again and sees the end again.
      // Defaulted fields pass; the first required one fails. For fields (a with default, b
      // required) and [], a passes and b gives invalid_length(0, "... with 2 elements").
      if (!*more) {
        if (short_array_is_error(f)) {
          result = fail(src.error(invalid_length(given, with_elements(Record<T>::text, n))));
          return false;
        }
        return true;
      }
      result = src.read(out.*(std::remove_cvref_t<decltype(f)>::member));
      if (!result) return false;
      ++given;
      return true;
    };
    (void)(one(std::get<I>(Record<T>::fields)) && ...);
  }
  (std::make_index_sequence<n>{});
  if (!result) return result;
  // Only an array that filled every field can have extra elements; a shorter one has already
  // reached its end.
  if (given == n) return src.finish(n);
  return {};
}

// A record is accepted as an object or as an array of its field values; anything else is a type
// error naming Record<T>::text.
template <typename T>
JsonResult<void> read_record(Scanner& s, T& out) {
  const int c = s.peek_non_ws();
  if (c == '{' || c == '[') {
    if (auto entered = s.enter(); !entered) return entered;
    s.bump();
    JsonResult<void> result;
    if (c == '{') {
      LiveObject src(s);
      result = read_members(src, out);
    } else {
      LiveArray src(s);
      result = read_elements(src, out);
    }
    if (!result) return result;
    s.bump();  // the closing bracket, already seen
    s.leave();
    return {};
  }
  return fail(s.invalid_type_here(Record<T>::text));
}

// out is cleared first, so the result holds only the text's elements, each read into a fresh
// default-constructed value.
template <typename T>
JsonResult<void> read_sequence(Scanner& s, std::vector<T>& out) {
  if (s.peek_non_ws() != '[') return fail(s.invalid_type_here("a sequence"));
  if (auto entered = s.enter(); !entered) return entered;
  s.bump();
  out.clear();
  bool first = true;
  for (;;) {
    auto more = s.next_element(first);
    if (!more) return fail(std::move(more).error());
    if (!*more) break;
    T element{};
    if (auto read = read_value(s, element); !read) return read;
    out.push_back(std::move(element));
  }
  s.bump();
  s.leave();
  return {};
}

// Exactly two elements: [1] gives invalid_length(1, "a tuple of size 2"), and a third element is
// rejected by end_fixed_array(2).
template <typename A, typename B>
JsonResult<void> read_pair(Scanner& s, std::pair<A, B>& out) {
  constexpr std::string_view kText = "a tuple of size 2";
  if (s.peek_non_ws() != '[') return fail(s.invalid_type_here(kText));
  if (auto entered = s.enter(); !entered) return entered;
  s.bump();
  bool first = true;
  for (std::size_t index = 0; index < 2; ++index) {
    auto more = s.next_element(first);
    if (!more) return fail(std::move(more).error());
    if (!*more) return fail(s.container_error(invalid_length(index, kText), ']'));
    auto read = index == 0 ? read_value(s, out.first) : read_value(s, out.second);
    if (!read) return read;
  }
  if (auto end = s.end_fixed_array(2); !end) return end;
  s.bump();
  s.leave();
  return {};
}

// A mark that does not fit the member's type is ignored and the member is written. OmitWhenDefault
// compares with the same member of a default-constructed record.
template <typename T>
bool should_write(Output output, const T& value, const T& default_value) {
  switch (output) {
    case Output::Always:
      return true;
    case Output::OmitWhenAbsent:
      if constexpr (kIsOptional<T>) return value.has_value();
      return true;
    case Output::OmitWhenEmpty:
      if constexpr (requires { value.empty(); }) return !value.empty();
      return true;
    case Output::OmitWhenDefault:
      if constexpr (std::equality_comparable<T>) return !(value == default_value);
      return true;
  }
  return true;
}

template <typename T>
void write_fields(JsonWriter& w, const T& value) {
  // Built once per record type on first use; its members hold the member initialisers that
  // OmitWhenDefault compares against.
  static const T defaults{};
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          constexpr auto member = std::remove_cvref_t<decltype(fd)>::member;
          if (!should_write(fd.output, value.*member, defaults.*member)) return;
          w.key(fd.key);
          write_value(w, value.*member);
        };
        (one(f), ...);
      },
      Record<T>::fields);
}

}  // namespace detail

// ---- reading and writing one value --------------------------------------------------------------

template <typename T>
JsonResult<void> read_value(Scanner& s, T& out) {
  using detail::fail;
  // Branch order matters. A Codec overrides everything. bool is tested before the integer branches
  // because it is integral. The byte vector comes before the general vector. There is no branch
  // for tagged messages; only decode reads those, as whole texts.
  if constexpr (CustomCodec<T>) {
    return Codec<T>::read(s, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    const int c = s.peek_non_ws();
    if (c != 't' && c != 'f') return fail(s.invalid_type_here("a boolean"));
    auto b = s.read_boolean();
    if (!b) return fail(std::move(b).error());
    out = *b;
    return {};
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    // The type's maximum and name go to the scanner as the bound and the wording of its error; the
    // cast happens only after a successful read.
    auto read = s.read_unsigned(std::numeric_limits<T>::max(), detail::integer_name<T>());
    if (!read) return fail(std::move(read).error());
    out = static_cast<T>(*read);
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    auto read = s.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                              detail::integer_name<T>());
    if (!read) return fail(std::move(read).error());
    out = static_cast<T>(*read);
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (s.peek_non_ws() != '"') return fail(s.invalid_type_here("a string"));
    return s.read_string_into(out);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    // out is assigned only after a successful read, so a failure leaves the previous path in
    // place.
    if (s.peek_non_ws() != '"') return fail(s.invalid_type_here("path string"));
    std::string text;
    auto read = s.read_string_into(text);
    if (read) out = std::filesystem::path(std::move(text));
    return read;
  } else if constexpr (detail::kIsOptional<T>) {
    // null resets the optional. Any other value is read into a fresh inner value and assigned only
    // on success, so a failed read leaves out unchanged.
    if (s.peek_non_ws() == 'n') {
      auto null = s.read_null();
      if (null) out.reset();
      return null;
    }
    typename T::value_type inner{};
    auto read = read_value(s, inner);
    if (read) out = std::move(inner);
    return read;
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return s.read_byte_array(out);
  } else if constexpr (detail::kIsVector<T>) {
    return detail::read_sequence(s, out);
  } else if constexpr (detail::kIsPair<T>) {
    return detail::read_pair(s, out);
  } else if constexpr (NamedEnum<T>) {
    // The cast relies on Names listing the enumerators 0..N-1 in declaration order, so a name's
    // position is its value.
    auto index = detail::read_enum_name(s, Names<T>::names);
    if (!index) return fail(std::move(index).error());
    out = static_cast<T>(*index);
    return {};
  } else if constexpr (RecordType<T>) {
    return detail::read_record(s, out);
  } else {
    static_assert(detail::kAlwaysFalse<T>, "no JSON mapping for this type");
  }
}

template <typename T>
void write_value(JsonWriter& w, const T& value) {
  if constexpr (CustomCodec<T>) {
    Codec<T>::write(w, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    // Every unsigned width is written through u64, and every signed width through i64.
    w.u64(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.i64(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    w.string(value.native());
  } else if constexpr (detail::kIsOptional<T>) {
    if (value) {
      write_value(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    w.byte_array(value);
  } else if constexpr (detail::kIsVector<T>) {
    w.begin_array();
    for (const auto& element : value) write_value(w, element);
    w.end_array();
  } else if constexpr (detail::kIsPair<T>) {
    w.begin_array();
    write_value(w, value.first);
    write_value(w, value.second);
    w.end_array();
  } else if constexpr (NamedEnum<T>) {
    w.string(Names<T>::names[static_cast<std::size_t>(value)]);
  } else if constexpr (RecordType<T>) {
    w.begin_object();
    detail::write_fields(w, value);
    w.end_object();
  } else if constexpr (TaggedMessage<T>) {
    // The tag member goes first, its name chosen by the variant's active index; then come the
    // active alternative's own fields in table order.
    w.begin_object();
    w.key(Tagged<T>::tag_key);
    w.string(Tagged<T>::names[value.index()]);
    std::visit([&](const auto& alternative) { detail::write_fields(w, alternative); }, value);
    w.end_object();
  } else {
    static_assert(detail::kAlwaysFalse<T>, "no JSON mapping for this type");
  }
}

// An object member: "," when needed, the key, ":" and the value.
template <typename T>
void write_field(JsonWriter& w, std::string_view key, const T& value) {
  w.key(key);
  write_value(w, value);
}

// ---- whole texts --------------------------------------------------------------------------------

namespace detail {

template <typename V>
JsonResult<V> decode_tagged(Bytes input) {
  // Phase two of a tagged message: the alternative chosen by the tag is default-constructed and
  // filled from the held members, so fields absent from the text keep their initialisers.
  static_assert(Tagged<V>::names.size() == std::variant_size_v<V>, "one wire name per variant");
  auto scan = scan_tagged(input, Tagged<V>::tag_key, Tagged<V>::text, Tagged<V>::names);
  if (!scan) return fail(std::move(scan).error());
  std::optional<V> built;
  JsonResult<void> result;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Called only for the K equal to the tag's index; the fold turns that runtime index into the
    // compile-time alternative to build.
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
      std::variant_alternative_t<K, V> alternative{};
      if (scan->array_form) {
        HeldArray src(scan->members);
        result = read_elements(src, alternative);
      } else {
        HeldObject src(scan->members);
        result = read_members(src, alternative);
      }
      // The variant is filled only if the whole alternative was read.
      if (result) built.emplace(std::in_place_index<K>, std::move(alternative));
    };
    (void)((scan->variant == I ? (one(std::integral_constant<std::size_t, I>{}), true) : false) ||
           ...);
  }
  (std::make_index_sequence<std::variant_size_v<V>>{});
  if (!result) return fail(std::move(result).error());
  // built is always set here: the tag's index is below names.size(), which the static_assert ties
  // to the variant's size, so one alternative was read successfully.
  return std::move(*built);
}

}  // namespace detail

// Reads one whole JSON text: a tagged message (two phases), or any other value read
// straight from the text.
template <typename T>
[[nodiscard]] JsonResult<T> decode(Bytes input) {
  // Tagged messages go through the two phases; any other value is read in one pass, and finish
  // then rejects trailing text.
  if constexpr (TaggedMessage<T>) {
    return detail::decode_tagged<T>(input);
  } else {
    Scanner s(input, Scanner::Mode::Text);
    T value{};
    if (auto read = read_value(s, value); !read) return detail::fail(std::move(read).error());
    if (auto end = s.finish(); !end) return detail::fail(std::move(end).error());
    return value;
  }
}
template <typename T>
[[nodiscard]] JsonResult<T> decode(std::string_view text) {
  // Passes the same characters on as bytes.
  return decode<T>(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads a value the way phase two of a tagged message does: errors carry no position.
template <typename T>
[[nodiscard]] JsonResult<T> decode_held(Bytes value) {
  // Unlike decode, finish is never called, so text after the value is not checked.
  Scanner s(value, Scanner::Mode::Held);
  T out{};
  if (auto read = read_value(s, out); !read) return detail::fail(std::move(read).error());
  return out;
}

// Compact text.
template <typename T>
[[nodiscard]] std::vector<std::uint8_t> encode(const T& value) {
  // Compact output, written in one pass and handed over as bytes.
  JsonWriter w;
  write_value(w, value);
  return w.take_bytes();
}

// One member per line, two blanks per level.
template <typename T>
[[nodiscard]] std::string encode_indented(const T& value) {
  JsonWriter w(JsonWriter::Layout::Indented);
  write_value(w, value);
  return w.take_string();
}

}  // namespace hollesmirn::core::json
