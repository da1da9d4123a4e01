// The process-wide log state: the installed standard-output subscriber and any test captures.
//
// Sections: the registry; line text; fields and filtering; emitting;
// the standard-output subscriber; test captures.

#include "base/log/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "base/log/log_sink.hpp"

namespace hollesmirn::log {

namespace {

// ---- the registry -------------------------------------------------------------------------------

struct Subscriber {
  SubscriberOptions options;
  std::shared_ptr<spdlog::logger> logger;
};

// All mutable log state sits behind one mutex; only `threshold` is read without it, by `enabled`
// before it locks.
struct Registry {
  std::mutex mutex;
  std::unique_ptr<Subscriber> subscriber;
  // Raw pointers: each CaptureSink adds itself in its constructor and removes itself in its
  // destructor, so an entry lasts exactly as long as its sink.
  std::vector<CaptureSink*> captures;
  // The most verbose level anyone listens at; the fast path for `enabled`.
  std::atomic<Level> threshold{Level::Off};

  // Runs with the mutex held after every change to the subscriber or captures. It starts at Off
  // and takes the minimum, so with no listeners the threshold stays Off and `enabled` rejects
  // everything without locking. Example: a subscriber whose most verbose level is Info plus a
  // capture at Trace gives Trace.
  void recompute_threshold() {
    Level level = Level::Off;
    if (subscriber) level = std::min(level, subscriber->options.filter.most_verbose());
    for (const auto* capture : captures) level = std::min(level, capture->filter().most_verbose());
    // Release pairs with the acquire load in `enabled`.
    threshold.store(level, std::memory_order_release);
  }
};

Registry& registry() {
  // Never destroyed: detached threads may still log while the process leaves.
  static auto* instance = new Registry();
  return *instance;
}

// ---- line text ----------------------------------------------------------------------------------

// Control characters and the backslash escaped; the double quote too when `in_quotes`.
void append_escaped(std::string& out, std::string_view text, bool in_quotes) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Outside quotes a double quote is copied bare; inside quotes it falls through to the switch
    // and becomes \".
    if (c == '"' && !in_quotes) {
      out.push_back(c);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out.push_back(c);
        }
    }
  }
}

// ANSI colour escapes, one per level; Off, or any value outside the enum, gets an empty string.
std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace:
      return "\x1b[35m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Error:
      return "\x1b[31m";
    case Level::Off:
      break;
  }
  return "";
}

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // Seconds and the microsecond remainder both come from one clock reading, so the fraction always
  // belongs to the seconds shown.
  const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     micros % 1'000'000);
}

}  // namespace

// ---- fields and filtering -----------------------------------------------------------------------

std::string quoted_text(std::string_view text) {
  std::string out;
  out.push_back('"');
  append_escaped(out, text, true);
  out.push_back('"');
  return out;
}

std::string escaped_text(std::string_view text) {
  std::string out;
  append_escaped(out, text, false);
  return out;
}

std::string Field::rendered() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // Text goes through quoted_text, bool prints as true or false, and integers and doubles
        // use fmt's default formatting.
        if constexpr (std::is_same_v<V, Text>) {
          return quoted_text(v.value);
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "true" : "false";
        } else {
          return fmt::format("{}", v);
        }
      },
      value_);
}

// Works in two stages. First comes a lock-free reject against the threshold, then an exact
// per-target check under the mutex. The threshold only says that some listener might want the
// level: a capture filtering `net=debug` lowers it to Debug, so a Debug event on `ui` still locks
// and then returns false.
bool enabled(Level level, std::string_view target) {
  auto& reg = registry();
  if (level == Level::Off || level < reg.threshold.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(reg.mutex);
  if (reg.subscriber && reg.subscriber->options.filter.allows(level, target)) return true;
  return std::any_of(reg.captures.begin(), reg.captures.end(),
                     [&](const CaptureSink* c) { return c->filter().allows(level, target); });
}

// ---- emitting -----------------------------------------------------------------------------------

void emit(const Event& event) {
  auto& reg = registry();
  // Each listener applies its own filter. Holding the registry mutex across the write and every
  // record keeps each output line whole and means no capture can be destroyed mid-call.
  std::lock_guard lock(reg.mutex);
  if (reg.subscriber && reg.subscriber->options.filter.allows(event.level, event.target)) {
    // Always written at spdlog's info level; the real level is already in the formatted text.
    reg.subscriber->logger->info(format_line(event, reg.subscriber->options.colour));
  }
  for (auto* capture : reg.captures) {
    if (capture->filter().allows(event.level, event.target)) capture->record(event);
  }
}

void flush() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (reg.subscriber) reg.subscriber->logger->flush();
}

// ---- the standard-output subscriber -------------------------------------------------------------

std::string format_line(const Event& event, bool colour) {
  std::string line = timestamp();
  line.push_back(' ');
  const std::string_view level = level_name(event.level);
  if (colour) line += level_colour(event.level);
  // Right-aligns the level name in five columns, so INFO gets one leading space and ERROR none;
  // `min` keeps the subtraction from wrapping for a longer name.
  line.append(5 - std::min<std::size_t>(5, level.size()), ' ');
  line += level;
  if (colour) line += "\x1b[0m";
  line.push_back(' ');
  // Dims the target; the escape at 249 italicises field names, and each is followed by a reset.
  if (colour) line += "\x1b[2m";
  line += event.target;
  line.push_back(':');
  if (colour) line += "\x1b[0m";
  line.push_back(' ');
  line += event.message;
  for (const auto& field : event.fields) {
    line.push_back(' ');
    if (colour) line += "\x1b[3m";
    line += field.name();
    if (colour) line += "\x1b[0m";
    line.push_back('=');
    line += field.rendered();
  }
  return line;
}

bool colour_from_environment() {
  const char* no_colour = std::getenv("NO_COLOR");
  // Colour is off only when NO_COLOR holds a non-empty value; an empty value counts as unset.
  return no_colour == nullptr || *no_colour == '\0';
}

Expected<void, std::string> install_subscriber(SubscriberOptions options) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // There is one subscriber per process; a second call leaves the first one in place.
  if (reg.subscriber) return unexpected(std::string("Unable to install global subscriber"));
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("hollesmirn", std::move(sink));
  // `%v` prints only the message, so the format_line text is the whole line; the trace level and
  // flush_on(trace) pass every line through and flush each one at once.
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  reg.subscriber = std::make_unique<Subscriber>(Subscriber{std::move(options), std::move(logger)});
  reg.recompute_threshold();
  return {};
}

// ---- test captures ------------------------------------------------------------------------------

const std::string* CapturedEvent::field(std::string_view name) const {
  // Returns the first field with the name, so a later duplicate is never found; the pointer is
  // valid only while `fields` is unchanged.
  for (const auto& [key, value] : fields) {
    if (key == name) return &value;
  }
  return nullptr;
}

CaptureSink::CaptureSink(Filter filter) : filter_(std::move(filter)) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // From here on the capture receives events; deleted copying keeps this registered pointer the
  // only one.
  reg.captures.push_back(this);
  reg.recompute_threshold();
}

CaptureSink::~CaptureSink() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // Removing under the registry mutex, which emit also holds, means no event is being recorded
  // into this sink while it is destroyed.
  std::erase(reg.captures, this);
  reg.recompute_threshold();
}

void CaptureSink::record(const Event& event) {
  // Copies into owned strings because the Event holds views into the caller's data that end with
  // the log call; rendering happens before the sink mutex is taken, which is held only for the
  // push.
  CapturedEvent captured{event.level, std::string(event.target), std::string(event.message), {}};
  for (const auto& field : event.fields) {
    captured.fields.emplace_back(std::string(field.name()), field.rendered());
  }
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(captured));
}

std::vector<CapturedEvent> CaptureSink::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while other threads keep recording.
  return events_;
}

std::vector<CapturedEvent> CaptureSink::with_message(std::string_view message) const {
  std::lock_guard lock(mutex_);
  std::vector<CapturedEvent> out;
  for (const auto& e : events_) {
    // Exact, case-sensitive match on the message text.
    if (e.message == message) out.push_back(e);
  }
  return out;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace hollesmirn::log
