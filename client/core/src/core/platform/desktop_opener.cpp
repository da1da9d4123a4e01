#include "core/platform/desktop_opener.hpp"

#include <pthread.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/platform/process.hpp"

namespace hollesmirn::core::platform {
namespace {

const std::string kOpenerName = kDesktopOpener;

Expected<void, std::string> outcome_of(const Expected<ExitStatus, std::error_code>& ended) {
  if (!ended)
    return unexpected(kOpenerName + " could not be waited for: " + ended.error().message());
  if (!ended->success()) return unexpected(kOpenerName + " failed (" + ended->text() + ")");
  return {};
}

}  // namespace

Expected<void, std::string> start_desktop_opener(const OpenerRequest& request, OpenerEnded ended) {
  ProcessSpec invocation;
  invocation.arguments = {kOpenerName, request.target};
  const OutputMode output = request.inherit_streams ? OutputMode::Inherit : OutputMode::Discard;
  invocation.standard_output = output;
  invocation.standard_error = output;
  auto child = ChildProcess::spawn(invocation,
                                   request.inherit_streams ? InputMode::Inherit : InputMode::Null);
  if (!child) {
    if (child.error() == std::errc::no_such_file_or_directory) {
      return unexpected(kOpenerName + " not found");
    }
    return unexpected(kOpenerName + " could not start: " + child.error().message());
  }
  // The reaper reports only once the caller has its answer, so `ended` never runs inside this
  // call (where the caller may hold a lock the report needs).
  auto started = std::make_shared<std::mutex>();
  std::unique_lock hold(*started);
  try {
    std::thread([opener = std::move(*child), ended = std::move(ended), started]() mutable {
      pthread_setname_np(pthread_self(), "opener-reaper");
      const Expected<void, std::string> outcome = outcome_of(opener.wait());
      { std::lock_guard wait_for_the_start(*started); }
      if (ended) ended(outcome);
    }).detach();
  } catch (const std::system_error& refused) {
    // Without a reaper the opener is ended with its owner.
    return unexpected(kOpenerName + " could not start: " + refused.code().message());
  }
  return {};
}

}  // namespace hollesmirn::core::platform
