#pragma once
// Owns one file descriptor and closes it when dropped; -1 is the empty value.

namespace hollesmirn::core::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release();
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, ignoring the close's error.
  void reset();
  // Closes now and returns the close's errno, 0 when it succeeded.
  [[nodiscard]] int close();

 private:
  int fd_ = -1;
};

}  // namespace hollesmirn::core::platform
