/*
 * Maps each queue error to the fixed text shown for it.
 */
#include "core/platform/queue.hpp"

namespace hollesmirn::core::platform {

std::string_view display_text(QueueError error) {
  switch (error) {
    case QueueError::Full:
      return "no available capacity";
    case QueueError::Closed:
      return "channel closed";
  }
  // Reached only for a value outside the named enumerators, which falls back to the closed text.
  return "channel closed";
}

std::string_view display_text(ReceiveError error) {
  switch (error) {
    case ReceiveError::Empty:
      return "receiving on an empty channel";
    case ReceiveError::Ended:
      return "receiving on a closed channel";
  }
  return "receiving on a closed channel";
}

}  // namespace hollesmirn::core::platform
