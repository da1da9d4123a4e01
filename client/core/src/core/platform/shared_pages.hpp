#pragma once
// Zero-filled pages that another process of this machine may map as well: a System V segment,
// the kind an X server's MIT-SHM extension reads pixels from, so that the framebuffer reaches
// the window without a copy of ours. The segment is marked for removal at once, so it goes with
// the last process that has it mapped, however the program ends. Where the system gives no
// segment, the pages are private and nothing but this process sees them.

#include <cstddef>
#include <cstdint>

namespace hollesmirn::core::platform {

class SharedPages {
 public:
  SharedPages() = default;
  // `bytes` zero bytes; none for 0. Throws std::bad_alloc when no pages can be had at all.
  explicit SharedPages(std::size_t bytes);
  ~SharedPages();
  SharedPages(SharedPages&& other) noexcept;
  SharedPages& operator=(SharedPages&& other) noexcept;
  SharedPages(const SharedPages&) = delete;
  SharedPages& operator=(const SharedPages&) = delete;

  [[nodiscard]] std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::uint8_t* begin() const { return data_; }
  [[nodiscard]] std::uint8_t* end() const { return data_ + size_; }
  [[nodiscard]] std::uint8_t& operator[](std::size_t at) const { return data_[at]; }

  // The System V segment's id for another process to attach, or -1 for private pages.
  [[nodiscard]] int segment_id() const { return segment_; }

 private:
  void release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // private pages: the length mapped
  int segment_ = -1;
};

}  // namespace hollesmirn::core::platform
