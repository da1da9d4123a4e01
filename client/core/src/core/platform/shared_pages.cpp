#include "core/platform/shared_pages.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <new>
#include <utility>

#include "core/util/huge_pages.hpp"

namespace hollesmirn::core::platform {

SharedPages::SharedPages(std::size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  // Readable and writable by this user alone, as the X server checks.
  const int segment = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment >= 0) {
    void* at = shmat(segment, nullptr, 0);
    // Linux keeps a removed segment for as long as a process has it attached, and lets an X
    // server attach it by its id until then.
    shmctl(segment, IPC_RMID, nullptr);
    if (at != reinterpret_cast<void*>(-1)) {
      data_ = static_cast<std::uint8_t*>(at);
      segment_ = segment;
      return;
    }
  }
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  util::advise_huge_pages(at, bytes);
  data_ = static_cast<std::uint8_t*>(at);
  mapped_ = bytes;
}

SharedPages::~SharedPages() { release(); }

SharedPages::SharedPages(SharedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      segment_(std::exchange(other.segment_, -1)) {}

SharedPages& SharedPages::operator=(SharedPages&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    segment_ = std::exchange(other.segment_, -1);
  }
  return *this;
}

void SharedPages::release() noexcept {
  if (data_ == nullptr) return;
  if (segment_ >= 0) {
    shmdt(data_);
  } else {
    munmap(data_, mapped_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
  segment_ = -1;
}

}  // namespace hollesmirn::core::platform
