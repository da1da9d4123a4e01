/*
 * Gives a session start-up function that refuses every session: the coroutine ignores all its
 * arguments and finishes at once with an error text.
 */
#include "app/placeholder_session_start.hpp"

#include <string>

namespace hollesmirn::native {
namespace {

asio::awaitable<Expected<void, std::string>> refuse_session(
    std::shared_ptr<platform::Runtime>, core::SessionResponseBody,
    std::optional<core::ManualUpdateHint>, core::SharedUiState,
    std::shared_ptr<core::SessionControl>, bool) {
  co_return unexpected(std::string("multiplex: session start-up is not available yet"));
}

}  // namespace

core::StartSession placeholder_start_session() { return refuse_session; }

}  // namespace hollesmirn::native
