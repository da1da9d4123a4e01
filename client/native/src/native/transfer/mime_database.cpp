/*
 * Reads the freedesktop shared MIME-info files of each data folder (globs2, magic, subclasses,
 * aliases) into one database. It answers a file's types by name through fnmatch globs, by content
 * through nested magic rules, and by ancestry through the parent and alias maps. `load` feeds
 * every folder's four files through the readers in turn, each appending to the same tables, so
 * entries from earlier folders come first. `desktop` builds the folder list from the XDG variables
 * once, on first use, and keeps that database for the rest of the program.
 */
#include "native/transfer/mime_database.hpp"

// Sections: reading the files; globs; magic; types and their parents; the desktop's database.

#include <fnmatch.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "core/platform/environment.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

// ---- reading the files --------------------------------------------------------------------------

std::string read_capped(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // At most kMaxDatabaseFileBytes are read and a longer file is cut there; a missing or unreadable
  // file gives an empty string.
  std::string bytes(MimeDatabase::kMaxDatabaseFileBytes, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A read that fills the buffer leaves the stream good and the full size is kept; otherwise
  // gcount is what arrived.
  bytes.resize(file ? bytes.size() : static_cast<std::size_t>(file.gcount()));
  return bytes;
}

template <typename Line>
void for_each_line(std::string_view text, Line line) {
  while (!text.empty()) {
    // npos is clamped to the size, so a last line without '\n' still counts: "a\nb" gives "a" then
    // "b", and "a\n" gives only "a".
    const std::size_t end = std::min(text.find('\n'), text.size());
    line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  // At least one field always comes back, an empty one for empty text; "a::b" gives "a", "", "b".
  for (;;) {
    const std::size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

// A rule file's numbers are small; anything past this is no rule to follow.
constexpr std::size_t kMaxMagicNumber = 1u << 24;
// Also the indent an unreadable indent stands as, a depth at which no rule is kept.
constexpr std::size_t kMaxMagicDepth = 32;
// Counted per magic file read.
constexpr std::size_t kMaxMagicRules = 100'000;

// Reads decimal digits at `at`; none when there are none or too many.
std::optional<std::size_t> read_number(std::string_view bytes, std::size_t& at) {
  std::size_t value = 0;
  const std::size_t start = at;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    value = value * 10 + static_cast<std::size_t>(bytes[at] - '0');
    // Checked after each digit, so the value cannot overflow.
    if (value > kMaxMagicNumber) return std::nullopt;
    ++at;
  }
  if (at == start) return std::nullopt;
  return value;
}

// Magic values of a word size above 1 are written big-endian, and compared in host order.
void to_host_order(std::string& bytes, std::size_t word) {
  if (word <= 1 || std::endian::native == std::endian::big) return;
  // A tail shorter than a word stays as it is; with word 2 on a little-endian host, bytes 12 34 56
  // become 34 12 56.
  for (std::size_t at = 0; at + word <= bytes.size(); at += word) {
    std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + word));
  }
}

}  // namespace

// ---- globs --------------------------------------------------------------------------------------

void MimeDatabase::read_globs(std::string_view text) {
  // "weight:type:glob[:flags]", flags holding "cs" for a case-sensitive glob.
  for_each_line(text, [this](std::string_view line) {
    // The weight field is not kept: `types_by_name` reports every match in the order read.
    if (line.empty() || line.front() == '#') return;
    const std::vector<std::string_view> fields = split(line, ':');
    if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) return;
    if (fields[1] == "__NOGLOBS__") return;
    const bool case_sensitive = fields.size() > 3 && fields[3].find("cs") != std::string_view::npos;
    globs_.push_back(Glob{std::string(fields[2]), std::string(fields[1]), case_sensitive});
  });
}

std::vector<std::string> MimeDatabase::types_by_name(std::string_view file_name) const {
  const std::string name(file_name);
  std::vector<std::string> types;
  for (const Glob& glob : globs_) {
    // Each glob is tried against the whole name, so one type can be listed more than once, from
    // several globs or folders.
    const int flags = glob.case_sensitive ? 0 : FNM_CASEFOLD;
    if (::fnmatch(glob.pattern.c_str(), name.c_str(), flags) == 0) types.push_back(glob.type);
  }
  return types;
}

// ---- magic --------------------------------------------------------------------------------------

void MimeDatabase::read_magic(std::string_view bytes) {
  // The header holds a NUL, so its length is given explicitly; a file without this header adds
  // nothing.
  constexpr std::string_view kHeader("MIME-Magic\0\n", 12);
  if (!bytes.starts_with(kHeader)) return;
  std::size_t at = kHeader.size();
  std::size_t rules = 0;
  // The rule lists new rules go into, by indent: a section's own, then each rule's children.
  std::vector<std::vector<MagicRule>*> open;
  // Stops at the first thing it cannot read: binary values may hold any byte, so nothing after
  // a broken line can be trusted to start a line.
  while (at < bytes.size() && rules < kMaxMagicRules) {
    // A section line "[priority:type]" starts a type; only its type is kept, and `open` restarts
    // at that type's top-level list.
    if (bytes[at] == '[') {
      const std::size_t close = bytes.find("]\n", at);
      if (close == std::string_view::npos) return;
      const std::vector<std::string_view> header = split(bytes.substr(at + 1, close - at - 1), ':');
      if (header.size() < 2) return;
      magic_.push_back(MagicType{std::string(header[1]), {}});
      open.assign(1, &magic_.back().rules);
      at = close + 2;
      continue;
    }
    // Rule lines before any section stop the reading.
    if (open.empty()) return;
    // A rule line starts with its indent digits, or directly with '>' for indent 0.
    const std::size_t indent =
        bytes[at] == '>' ? 0 : read_number(bytes, at).value_or(kMaxMagicDepth);
    if (at >= bytes.size() || bytes[at] != '>') return;
    ++at;
    const auto offset = read_number(bytes, at);
    if (!offset || at + 3 > bytes.size() || bytes[at] != '=') return;
    // The value's length is the two big-endian bytes after '=', e.g. 0x01 0x02 gives 258.
    const std::size_t length = static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + 1]))
                                   << 8 |
                               static_cast<std::uint8_t>(bytes[at + 2]);
    at += 3;
    if (at + length > bytes.size()) return;
    MagicRule rule;
    rule.offset = *offset;
    rule.value = std::string(bytes.substr(at, length));
    at += length;
    // A mask, when present, is as long as the value.
    if (at < bytes.size() && bytes[at] == '&') {
      if (at + 1 + length > bytes.size()) return;
      rule.mask = std::string(bytes.substr(at + 1, length));
      at += 1 + length;
    }
    std::size_t word = 1;
    if (at < bytes.size() && bytes[at] == '~') {
      ++at;
      const auto size = read_number(bytes, at);
      if (!size) return;
      word = *size;
    }
    if (at < bytes.size() && bytes[at] == '+') {
      ++at;
      const auto range = read_number(bytes, at);
      if (!range) return;
      // A range of 0 is taken as 1, so the value is still tried at its offset; without '+',
      // `rule.range` keeps its initial value.
      rule.range = std::max<std::size_t>(*range, 1);
    }
    // A line with more than this is of a later format: it is left out, and reading goes on
    // after it.
    const bool understood = at < bytes.size() && bytes[at] == '\n';
    const std::size_t line_end = bytes.find('\n', at);
    if (line_end == std::string_view::npos) return;
    at = line_end + 1;
    // An indent with no parent open, e.g. 3 right after an indent-1 rule (`open` size 3), is
    // dropped, as is any rule at kMaxMagicDepth or deeper.
    if (!understood || indent >= open.size() || indent >= kMaxMagicDepth) continue;
    to_host_order(rule.value, word);
    to_host_order(rule.mask, word);
    // Grows to the furthest byte any kept rule can reach, capped at kMaxMagicBytes; offset 8,
    // range 4 and length 2 give 8 + 4 - 1 + 2 = 13.
    content_bytes_wanted_ = std::min(
        std::max(content_bytes_wanted_, rule.offset + rule.range - 1 + length), kMaxMagicBytes);
    std::vector<MagicRule>& siblings = *open[indent];
    siblings.push_back(std::move(rule));
    ++rules;
    // The deeper entries of `open`, which may point into storage the push just moved, are dropped
    // before any is used. The new rule's children list then goes on top, so a following line with
    // the same indent adds a sibling and one more adds a child.
    open.resize(indent + 1);
    open.push_back(&siblings.back().children);
  }
}

bool MimeDatabase::matches(const MagicRule& rule, std::span<const std::uint8_t> head) {
  const std::size_t length = rule.value.size();
  // Each start from offset to offset + range - 1 is tried while the value still fits in `head`. A
  // start matches when every byte agrees under the mask, or under all bits when there is no mask.
  for (std::size_t start = rule.offset;
       start < rule.offset + rule.range && start + length <= head.size(); ++start) {
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) {
      const auto mask =
          rule.mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(rule.mask[i]);
      same = (head[start + i] & mask) == (static_cast<std::uint8_t>(rule.value[i]) & mask);
    }
    if (!same) continue;
    // A rule with children matches only when some child does. Children keep their own offsets from
    // the file's start, not from the parent's matching start.
    if (rule.children.empty()) return true;
    for (const MagicRule& child : rule.children) {
      if (matches(child, head)) return true;
    }
  }
  return false;
}

// A type is listed when any of its top-level rules matches, in section order, so a type with two
// sections can appear twice.
std::vector<std::string> MimeDatabase::types_by_content(std::span<const std::uint8_t> head) const {
  std::vector<std::string> types;
  for (const MagicType& magic : magic_) {
    if (std::any_of(magic.rules.begin(), magic.rules.end(),
                    [&](const MagicRule& rule) { return matches(rule, head); })) {
      types.push_back(magic.type);
    }
  }
  return types;
}

// ---- types and their parents --------------------------------------------------------------------

void MimeDatabase::read_pairs(std::string_view text,
                              std::multimap<std::string, std::string>& into) {
  for_each_line(text, [&into](std::string_view line) {
    // The line splits at its first space, so "a b c" maps "a" to "b c"; lines with no space are
    // skipped, and keys may repeat.
    const std::size_t blank = line.find(' ');
    if (line.empty() || line.front() == '#' || blank == std::string_view::npos) return;
    into.emplace(std::string(line.substr(0, blank)), std::string(line.substr(blank + 1)));
  });
}

// Only one step is taken: an alias of an alias is not resolved further.
std::string MimeDatabase::canonical(std::string_view type) const {
  const auto found = aliases_.find(std::string(type));
  return found == aliases_.end() ? std::string(type) : found->second;
}

// The search goes depth first over parents, each resolved through `canonical`, and a type counts
// as its own ancestor, so is_a(t, t) is true.
bool MimeDatabase::is_a(std::string_view type, std::string_view ancestor) const {
  const std::string wanted = canonical(ancestor);
  std::vector<std::string> pending{canonical(type)};
  std::set<std::string> seen;
  // Each type is looked at once, so a loop in a broken database ends.
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    if (current == wanted) return true;
    if (!seen.insert(current).second) continue;
    const auto [first, last] = parents_.equal_range(current);
    for (auto parent = first; parent != last; ++parent)
      pending.push_back(canonical(parent->second));
  }
  return false;
}

MimeDatabase MimeDatabase::load(const std::vector<fs::path>& data_folders) {
  MimeDatabase database;
  // A folder with no mime files adds nothing, since each missing file reads as empty.
  for (const fs::path& folder : data_folders) {
    const fs::path mime = folder / "mime";
    database.read_globs(read_capped(mime / "globs2"));
    database.read_magic(read_capped(mime / "magic"));
    database.read_pairs(read_capped(mime / "subclasses"), database.parents_);
    database.read_pairs(read_capped(mime / "aliases"), database.aliases_);
  }
  return database;
}

// ---- the desktop's database ---------------------------------------------------------------------

const MimeDatabase& MimeDatabase::desktop() {
  // Built once, on the first call; later changes to the environment are not seen.
  static const MimeDatabase database = [] {
    std::vector<fs::path> folders;
    // XDG_DATA_HOME comes first, or HOME/.local/share when it is unset or empty, ahead of the
    // system folders.
    if (auto home = core::platform::environment_text("XDG_DATA_HOME"); home && !home->empty()) {
      folders.emplace_back(*home);
    } else if (auto user = core::platform::environment_text("HOME"); user && !user->empty()) {
      folders.push_back(fs::path(*user) / ".local" / "share");
    }
    std::string dirs = core::platform::environment_text("XDG_DATA_DIRS").value_or("");
    // An unset or empty XDG_DATA_DIRS falls back to these two; empty entries, as in "a::b", are
    // skipped.
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const std::string_view dir : split(dirs, ':')) {
      if (!dir.empty()) folders.emplace_back(dir);
    }
    return load(folders);
  }();
  return database;
}

}  // namespace hollesmirn::native
