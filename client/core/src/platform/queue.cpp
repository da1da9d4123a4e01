/*
 * Maps queue send and receive errors to short display texts.
 */
#include "platform/queue.hpp"

namespace hollesmirn::platform {

std::string_view display_text(QueueError error) {
  switch (error) {
    case QueueError::full:
      return "no available capacity";
    case QueueError::closed:
      return "channel closed";
  }
  // Reached only for a value outside the enumerators, which gets the closed text.
  return "channel closed";
}

std::string_view display_text(ReceiveError error) {
  switch (error) {
    case ReceiveError::empty:
      return "receiving on an empty channel";
    case ReceiveError::ended:
      return "receiving on a closed channel";
  }
  return "receiving on a closed channel";
}

}  // namespace hollesmirn::platform
