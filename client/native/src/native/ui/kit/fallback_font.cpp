/*
 * Finds, once per process, an installed TrueType font covering a Chinese, a Japanese and a Korean
 * character, and maps its file read-only at each call. find_fallback_file asks fontconfig for
 * sans-serif fonts sorted by match and takes the first whose character set holds all three and
 * whose file ends in .ttf or .ttc. read_fallback_font keeps that path and face index in a static
 * and maps the file into a FallbackFont, which owns the mapping and unmaps it when destroyed or
 * overwritten.
 */
#include "native/ui/kit/fallback_font.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native::ui {
namespace {

// U+4E2D, U+3042 and U+D55C: a Chinese ideograph, a kana and a Hangul syllable.
constexpr FcChar32 kWantedCharacters[] = {0x4E2D, 0x3042, 0xD55C};

struct FoundFile {
  std::string path;
  int face_index = 0;
};

// TrueType outlines only: the atlas's rasteriser reads no other kind well.
bool truetype_file(const std::string& path) {
  // Only the extension is checked, all lower or all upper case; a mixed-case name such as .Ttf is
  // refused.
  return path.ends_with(".ttf") || path.ends_with(".ttc") || path.ends_with(".TTF") ||
         path.ends_with(".TTC");
}

// A configuration of our own, destroyed after the one look-up: the library's global one would
// stay for the life of the process, held by nothing of ours.
std::optional<FoundFile> find_fallback_file() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::nullopt;
  FcCharSet* wanted = FcCharSetCreate();
  for (FcChar32 character : kWantedCharacters) FcCharSetAddChar(wanted, character);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  // Both substitutions must run before sorting: they apply the configuration's rules and fill in
  // unset properties such as weight and slant.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // With trimming off, fonts that add no coverage stay in the list, so each one is tested for all
  // three characters below.
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  std::optional<FoundFile> found;
  for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch) continue;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    // A font that gives no index is taken as face 0, the first in a collection.
    if (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    const std::string path(reinterpret_cast<const char*>(file));
    if (FcCharSetIsSubset(wanted, has) == FcTrue && truetype_file(path)) {
      found = FoundFile{path, index};
    }
  }
  // Each fontconfig object made here is destroyed before returning; only the copied path survives.
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(wanted);
  FcConfigDestroy(config);
  return found;
}

}  // namespace

FallbackFont::FallbackFont(FallbackFont&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      face_index_(other.face_index_) {}

FallbackFont& FallbackFont::operator=(FallbackFont&& other) noexcept {
  if (this != &other) {
    // The old mapping moves into a local, which unmaps it at the end of this block, after the new
    // one has been taken.
    FallbackFont old(std::move(*this));
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    face_index_ = other.face_index_;
  }
  return *this;
}

FallbackFont::~FallbackFont() {
  if (bytes_ != nullptr) munmap(const_cast<std::uint8_t*>(bytes_), size_);
}

FallbackFont read_fallback_font() {
  // Fontconfig is asked only on the first call; concurrent first calls wait for that one to finish
  // initialising the static.
  static const std::optional<FoundFile> found = [] {
    std::optional<FoundFile> file = find_fallback_file();
    if (!file) log::warn(kFontsLogTarget, "no installed font covers CJK text");
    return file;
  }();
  FallbackFont mapped;
  if (!found) return mapped;
  const int fd = open(found->path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat about {};
  // A failed open or stat, or an empty file, leaves the result empty and brings the warning below.
  if (fd >= 0 && fstat(fd, &about) == 0 && about.st_size > 0) {
    const auto size = static_cast<std::size_t>(about.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes != MAP_FAILED) {
      mapped.bytes_ = static_cast<const std::uint8_t*>(bytes);
      mapped.size_ = size;
      mapped.face_index_ = found->face_index;
    }
  }
  // The descriptor can be closed at once, because a mapping stays valid after its file is closed.
  if (fd >= 0) close(fd);
  if (mapped.empty()) {
    log::warn(kFontsLogTarget, "fallback font unreadable", {{"path", found->path}});
  }
  return mapped;
}

}  // namespace hollesmirn::native::ui
