#pragma once
// The installed font that draws what the built-in DejaVu faces lack (CJK above all), found
// through fontconfig once.

#include <cstddef>
#include <cstdint>
#include <span>

namespace hollesmirn::native::ui {

// The file mapped read-only: the rasteriser touches only the tables and outlines of the glyphs
// it draws, pages the system shares with its file cache and takes back when short of memory,
// where a copy of the whole file (megabytes) would stay in the heap of the thread that read it.
class FallbackFont {
 public:
  FallbackFont() = default;
  FallbackFont(const FallbackFont&) = delete;
  FallbackFont& operator=(const FallbackFont&) = delete;
  FallbackFont(FallbackFont&& other) noexcept;
  FallbackFont& operator=(FallbackFont&& other) noexcept;
  ~FallbackFont();

  [[nodiscard]] std::span<const std::uint8_t> data() const { return {bytes_, size_}; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] int face_index() const { return face_index_; }  // the face within a collection

 private:
  friend FallbackFont read_fallback_font();
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  int face_index_ = 0;
};

// A font covering Chinese, Japanese and Korean text, mapped from its file at each call (the
// file is looked up through fontconfig once); empty when fontconfig knows none or it cannot be
// read. The glyphs are drawn from the bytes, which are then let go. Any thread.
[[nodiscard]] FallbackFont read_fallback_font();

}  // namespace hollesmirn::native::ui
