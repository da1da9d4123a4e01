#pragma once
// Where events go: the standard-output subscriber of the program, and an in-memory capture
// for tests.

#include <mutex>
#include <string>
#include <vector>

#include "base/log/log.hpp"
#include "base/log/log_filter.hpp"
#include "base/util/expected.hpp"

namespace hollesmirn::log {

struct SubscriberOptions {
  Filter filter = Filter::built_in_default();
  bool colour = true;
};

// Colour unless NO_COLOR is non-empty; whether stdout is a terminal is not considered.
bool colour_from_environment();

// Installs the process-wide standard-output subscriber. Fails with
// "Unable to install global subscriber" when one is installed already.
[[nodiscard]] Expected<void, std::string> install_subscriber(SubscriberOptions options);

// Formats one event as a log line (without the newline).
std::string format_line(const Event& event, bool colour);

struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // name, rendered value

  // The rendered value of a field, or nullptr.
  const std::string* field(std::string_view name) const;
};

// Records every event passing `filter` while it lives (alongside any installed subscriber).
class CaptureSink {
 public:
  explicit CaptureSink(Filter filter = Filter(Level::Trace));
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<CapturedEvent> events() const;
  std::vector<CapturedEvent> with_message(std::string_view message) const;
  void clear();

  void record(const Event& event);
  const Filter& filter() const { return filter_; }

 private:
  Filter filter_;
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

}  // namespace hollesmirn::log
