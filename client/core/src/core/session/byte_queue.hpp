#pragma once
// The queue of whole side-channel payloads (clipboard, file, chat, audio) between the session
// core and the program's tasks.

#include <cstdint>
#include <vector>

#include "core/platform/queue.hpp"

namespace hollesmirn::core::session {

using ByteBuffer = std::vector<std::uint8_t>;
using ByteQueue = platform::Queue<ByteBuffer>;

}  // namespace hollesmirn::core::session
