// Capability refresh timing (fake clock), outcomes against a loopback broker, and the stop flag.

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <mutex>

#include "base/log/log_sink.hpp"
#include "broker_test_server.hpp"
#include "core/sign_in/cap_refresh.hpp"
#include "support/runtime_fixture.hpp"

namespace hollesmirn::core::sign_in {
namespace {

using testing::TestBrokerServer;

TEST(RefreshWait, DueOneMinuteBeforeExpiryButNeverSoonerThanAMinute) {
  constexpr std::int64_t now = 1'000'000;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t expires_at;
    std::int64_t now;
    std::uint64_t wait;
  };
  const Case cases[] = {
      {now + 3600, now, 3540},
      {now + 121, now, 61},
      {now + 120, now, 60},
      {now + 100, now, 60},
      {now + 60, now, 60},
      {now - 500, now, 60},
      {0, now, 60},
      {1000, 0, 940},
      {kMax, 0, static_cast<std::uint64_t>(kMax - 60)},
      {kMax, -10, static_cast<std::uint64_t>(kMax - 60)},  // saturates, no wrap to a short wait
      {kMin, kMax, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refresh_wait_seconds(c.expires_at, c.now), c.wait) << c.expires_at << " " << c.now;
  }
}

// Wall clock that only moves when the task sleeps; records every sleep with the number of
// requests the broker had seen by then.
struct FakeClock {
  std::mutex mutex;
  std::int64_t now = 1'000'000;
  std::vector<std::pair<std::int64_t, std::size_t>> sleeps;
  std::function<void(std::size_t)> after_sleep;  // given the number of sleeps so far
  std::function<std::size_t()> requests_so_far = [] { return std::size_t{0}; };

  static asio::awaitable<void> sleep(FakeClock* self, std::chrono::seconds duration) {
    std::function<void(std::size_t)> hook;
    std::size_t count = 0;
    {
      std::lock_guard lock(self->mutex);
      self->now += duration.count();
      self->sleeps.emplace_back(duration.count(), self->requests_so_far());
      count = self->sleeps.size();
      hook = self->after_sleep;
    }
    if (hook) hook(count);
    co_return;
  }

  RefreshClock clock() {
    return RefreshClock{[this] {
                          std::lock_guard lock(mutex);
                          return now;
                        },
                        [this](std::chrono::seconds d) { return sleep(this, d); }};
  }

  struct Run {
    std::int64_t seconds;
    std::size_t requests_before;
    std::size_t repeats;
    bool operator==(const Run&) const = default;
  };
  // Sleeps as runs of equal length between two requests.
  std::vector<Run> runs() {
    std::lock_guard lock(mutex);
    std::vector<Run> out;
    for (const auto& [seconds, requests] : sleeps) {
      if (!out.empty() && out.back().seconds == seconds && out.back().requests_before == requests) {
        ++out.back().repeats;
      } else {
        out.push_back({seconds, requests, 1});
      }
    }
    return out;
  }
};

class CapRefresh : public test_support::RuntimeTest {
 protected:
  std::shared_ptr<broker::SessionControl> control(std::int64_t expires_at) {
    return broker::SessionControl::create(broker_.url() + "//", "BEARER",
                                          {"s1", "cap-1", "mux:1", false, expires_at});
  }

  TestBrokerServer broker_;
  ui_state::SharedUiState ui_{ui_state::UiPhase::SignedOut{"Your workspace session has ended."}};
  FakeClock clock_;
};

TEST_F(CapRefresh, RotatesRetriesAfterAFailureAndEndsTheSessionOn401) {
  log::CaptureSink capture;
  const std::int64_t start = clock_.now;
  // First refresh lands at start+3540 and moves the expiry to 121 s after that.
  broker_.script(
      "/v1/sessions/s1/refresh",
      {{200, R"({"session_id":"s2","capability":"cap-2","multiplex":"mux:2","expires_at":)" +
                 std::to_string(start + 3540 + 121) + "}"}});
  broker_.script("/v1/sessions/s2/refresh", {{500, "down"}, {401, ""}});
  auto session = control(start + 3600);
  clock_.requests_so_far = [this] { return broker_.requests().size(); };

  testing::run_to_end(runtime_->executor(),
                      cap_refresh_task(runtime_, session, ui_, clock_.clock()));

  using Run = FakeClock::Run;
  // 3540 s to the first refresh, 61 s to the second, a 60 s pause after its failure, then
  // a 60 s wait because the expiry has passed.
  EXPECT_EQ(clock_.runs(), (std::vector<Run>{{1, 0, 3540}, {1, 1, 61}, {60, 2, 1}, {1, 2, 60}}));
  const auto requests = broker_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/sessions/s1/refresh");
  EXPECT_EQ(requests[0].authorization, "Bearer BEARER");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[1].path, "/v1/sessions/s2/refresh");
  EXPECT_EQ(requests[2].path, "/v1/sessions/s2/refresh");

  EXPECT_EQ(session->credentials(),
            (broker::SessionResponseBody{"s2", "cap-2", "mux:2", false, start + 3540 + 121}));
  EXPECT_EQ(capture.with_message("cap-refresh: rotated cap").size(), 1u);
  const auto transient = capture.with_message("cap-refresh: transient failure");
  ASSERT_EQ(transient.size(), 1u);
  EXPECT_EQ(transient[0].level, log::Level::Warn);
  EXPECT_EQ(*transient[0].field("error"), "\"broker rejected request: refresh http 500: down\"");
  const auto expired = capture.with_message("cap-refresh: 401 \xE2\x80\x94 session expired");
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].level, log::Level::Info);
  EXPECT_EQ(expired[0].target, "hollesmirn");

  EXPECT_TRUE(session->stop->load());
  EXPECT_FALSE(session->closing->load());  // not the user's doing: the end counts as a drop
  const ui_state::UiPhase after = ui_.snapshot();
  ASSERT_TRUE(after.is<ui_state::UiPhase::Login>());
  EXPECT_TRUE(std::get<ui_state::UiPhase::Login>(after.value) ==
              (ui_state::UiPhase::Login{broker_.url() + "//", "", "",
                                        "session expired; please log in again", std::nullopt, false,
                                        false}));
}

TEST_F(CapRefresh, StopDuringTheWaitEndsWithoutARequest) {
  auto session = control(clock_.now + 3600);
  clock_.after_sleep = [&session](std::size_t count) {
    if (count == 10) session->request_stop();
  };
  testing::run_to_end(runtime_->executor(),
                      cap_refresh_task(runtime_, session, ui_, clock_.clock()));
  EXPECT_EQ(clock_.sleeps.size(), 10u);
  EXPECT_TRUE(broker_.requests().empty());
  EXPECT_TRUE(ui_.snapshot().is<ui_state::UiPhase::SignedOut>());
}

TEST_F(CapRefresh, A401ForASessionThatEndedMeanwhileLeavesTheScreenAlone) {
  broker_.script("/v1/sessions/s1/refresh", {{401, "", std::chrono::milliseconds(300)}});
  auto session = control(0);
  auto done =
      asio::co_spawn(runtime_->executor(), cap_refresh_task(runtime_, session, ui_, clock_.clock()),
                     asio::use_future);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (broker_.requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(broker_.requests().size(), 1u);
  // While the request is out the user disconnects and signs in again.
  session->closing->store(true);
  session->request_stop();
  ui_state::UiPhase::Connecting newer;
  newer.server = "https://broker.test";
  newer.username = "bob";
  ui_.replace(newer);
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(ui_.snapshot().is<ui_state::UiPhase::Connecting>());
}

TEST_F(CapRefresh, StopIsNoticedWithinAboutASecondOnTheRealClock) {
  auto session = control(0);
  auto done = asio::co_spawn(runtime_->executor(), cap_refresh_task(runtime_, session, ui_),
                             asio::use_future);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session->request_stop();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_TRUE(broker_.requests().empty());
}

}  // namespace
}  // namespace hollesmirn::core::sign_in
