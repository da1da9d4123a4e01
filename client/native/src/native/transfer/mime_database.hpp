#pragma once
// The desktop's shared MIME database (shared-mime-info: mime/globs2, magic, subclasses and
// aliases under the XDG data folders), read as the desktop's opener reads it to choose a
// program: the types a file's name matches and the types its first bytes match. Only the
// lookups a question about a file needs; bounded in what it reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

class MimeDatabase {
 public:
  // The database under `data_folders` (each holding "mime/..."), the first folder first. A
  // missing or unreadable file adds nothing.
  [[nodiscard]] static MimeDatabase load(const std::vector<std::filesystem::path>& data_folders);

  // This desktop's database: $XDG_DATA_HOME (else ~/.local/share), then each folder of
  // $XDG_DATA_DIRS (else /usr/local/share and /usr/share). Read once, on first use.
  [[nodiscard]] static const MimeDatabase& desktop();

  // Every type whose glob matches `file_name` ("*.kdelnk", "Makefile"), at any weight.
  [[nodiscard]] std::vector<std::string> types_by_name(std::string_view file_name) const;
  // Every type whose magic matches `head`, the first bytes of a file, at any priority.
  [[nodiscard]] std::vector<std::string> types_by_content(std::span<const std::uint8_t> head) const;
  // How many first bytes the magic rules look at, at most kMaxMagicBytes.
  [[nodiscard]] std::size_t content_bytes_wanted() const { return content_bytes_wanted_; }

  // Whether `type` is `ancestor`, or an alias of it, or a sub-class of it through any chain.
  [[nodiscard]] bool is_a(std::string_view type, std::string_view ancestor) const;

  [[nodiscard]] bool empty() const { return globs_.empty() && magic_.empty(); }

  // Bounds on what is read: each database file, the bytes of a file the magic looks at.
  static constexpr std::size_t kMaxDatabaseFileBytes = 8u << 20;
  static constexpr std::size_t kMaxMagicBytes = 64u * 1024;

 private:
  struct Glob {
    std::string pattern;
    std::string type;
    bool case_sensitive = false;
  };
  // One test of a magic section; `children` are tried only when it matches, and one of them
  // must match as well.
  struct MagicRule {
    std::size_t offset = 0;
    std::size_t range = 1;
    std::string value;
    std::string mask;  // empty: all bits
    std::vector<MagicRule> children;
  };
  struct MagicType {
    std::string type;
    std::vector<MagicRule> rules;
  };

  void read_globs(std::string_view text);
  void read_magic(std::string_view bytes);
  void read_pairs(std::string_view text, std::multimap<std::string, std::string>& into);
  [[nodiscard]] std::string canonical(std::string_view type) const;
  [[nodiscard]] static bool matches(const MagicRule& rule, std::span<const std::uint8_t> head);

  std::vector<Glob> globs_;
  std::vector<MagicType> magic_;
  std::multimap<std::string, std::string> parents_;  // sub-class -> parent
  std::multimap<std::string, std::string> aliases_;  // alias -> canonical type
  std::size_t content_bytes_wanted_ = 0;
};

}  // namespace hollesmirn::native
