#include "core/platform/thread_wake.hpp"

#include <sys/eventfd.h>

namespace hollesmirn::core::platform {

ThreadWake::ThreadWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void ThreadWake::wake() {
  // Fails only when the counter is full, and then the descriptor is readable already.
  if (fd_) (void)eventfd_write(fd_.get(), 1);
}

void ThreadWake::clear() {
  eventfd_t count = 0;
  if (fd_) (void)eventfd_read(fd_.get(), &count);  // non-blocking: empties it, if set
}

}  // namespace hollesmirn::core::platform
