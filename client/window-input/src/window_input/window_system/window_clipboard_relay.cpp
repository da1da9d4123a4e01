/*
 * Lets any thread read or write clipboard text through the UI thread. read_text and write_text
 * build a shared Request and hand it to ask, which queues it and waits on its promise. The UI
 * thread's serve drains the queue and answers each request nobody abandoned from the store, and
 * close fails whatever is still queued. One mutex guards the queue and the closed flag; a second
 * guards the published relay.
 */
#include "window_input/window_system/window_clipboard_relay.hpp"

#include <atomic>
#include <future>
#include <utility>

namespace hollesmirn::window_input {

struct WindowClipboardRelay::Request {
  enum class Kind { Read, Write };
  Kind kind = Kind::Read;
  std::string text;  // what a write puts on the clipboard
  std::promise<Expected<std::string, std::string>> answer;
  // The asker stopped waiting: a late write must not land after all.
  std::atomic<bool> abandoned{false};
};

Expected<std::string, std::string> WindowClipboardRelay::read_text(
    std::chrono::milliseconds limit) {
  auto request = std::make_shared<Request>();
  request->kind = Request::Kind::Read;
  return ask(std::move(request), limit);
}

Expected<void, std::string> WindowClipboardRelay::write_text(std::string text,
                                                             std::chrono::milliseconds limit) {
  auto request = std::make_shared<Request>();
  request->kind = Request::Kind::Write;
  request->text = std::move(text);
  auto written = ask(std::move(request), limit);
  if (!written) return unexpected(std::move(written.error()));
  return {};
}

// The closed check and the push share one lock with close. So a request is either refused here or
// swapped out and failed by close, never left unanswered in the queue.
Expected<std::string, std::string> WindowClipboardRelay::ask(std::shared_ptr<Request> request,
                                                             std::chrono::milliseconds limit) {
  auto answer = request->answer.get_future();
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return unexpected(std::string("the window is gone"));
    waiting_.push_back(request);
  }
  if (answer.wait_for(limit) != std::future_status::ready) {
    // Marks the request so serve skips it. The shared pointer keeps the request alive while serve
    // still holds its copy.
    request->abandoned = true;
    return unexpected(std::string("the window did not answer in time"));
  }
  return answer.get();
}

void WindowClipboardRelay::serve(ClipboardStore& store) {
  std::deque<std::shared_ptr<Request>> requests;
  {
    const std::lock_guard lock(mutex_);
    requests.swap(waiting_);
  }
  for (const auto& request : requests) {
    if (request->abandoned) continue;
    if (request->kind == Request::Kind::Read) {
      request->answer.set_value(store.get_text());
      continue;
    }
    auto written = store.set_text(request->text);
    // A successful write answers with an empty string, which write_text drops, so both kinds share
    // one promise type.
    request->answer.set_value(written ? Expected<std::string, std::string>(std::string())
                                      : unexpected(std::move(written.error())));
  }
}

void WindowClipboardRelay::close() {
  std::deque<std::shared_ptr<Request>> requests;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    requests.swap(waiting_);
  }
  for (const auto& request : requests) {
    request->answer.set_value(unexpected(std::string("the window is gone")));
  }
}

namespace {

std::mutex g_relay_mutex;
std::shared_ptr<WindowClipboardRelay> g_relay;

}  // namespace

std::shared_ptr<WindowClipboardRelay> window_clipboard_relay() {
  const std::lock_guard lock(g_relay_mutex);
  return g_relay;
}

void publish_window_clipboard_relay(std::shared_ptr<WindowClipboardRelay> relay) {
  const std::lock_guard lock(g_relay_mutex);
  g_relay = std::move(relay);
}

}  // namespace hollesmirn::window_input
