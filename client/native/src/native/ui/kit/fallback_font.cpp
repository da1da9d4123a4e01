#include "native/ui/kit/fallback_font.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  std::optional<FoundFile> found;
  for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch) continue;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    const std::string path(reinterpret_cast<const char*>(file));
    if (FcCharSetIsSubset(wanted, has) == FcTrue && truetype_file(path)) {
      found = FoundFile{path, index};
    }
  }
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(wanted);
  FcConfigDestroy(config);
  return found;
}

}  // namespace

FallbackFont read_fallback_font() {
  static const std::optional<FoundFile> found = [] {
    std::optional<FoundFile> file = find_fallback_file();
    if (!file) log::warn(kFontsLogTarget, "no installed font covers CJK text");
    return file;
  }();
  if (!found) return {};
  // Sized first: a font file of megabytes, read in one piece into a buffer of its size.
  std::ifstream in(found->path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  FallbackFont loaded{{}, found->face_index};
  if (size > 0) {
    loaded.data.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(loaded.data.data()), size)) loaded.data.clear();
  }
  if (loaded.data.empty()) {
    log::warn(kFontsLogTarget, "fallback font unreadable", {{"path", found->path}});
  }
  return loaded;
}

}  // namespace hollesmirn::native::ui
