// Sign-in and session hand-off against a loopback broker, with a fake session start-up.

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>

#include <future>
#include <mutex>
#include <thread>

#include "base/log/log_sink.hpp"
#include "broker_test_server.hpp"
#include "core/broker/broker_client.hpp"
#include "core/broker/service_addresses.hpp"
#include "core/sign_in/broker_request_poller.hpp"
#include "core/sign_in/connect_task.hpp"
#include "support/runtime_fixture.hpp"

namespace hollesmirn::core::sign_in {
namespace {

using testing::TestBrokerServer;
using testing::TestReply;

constexpr const char* kSessionBody =
    R"({"session_id":"s-1","capability":"cap","multiplex":"mux.example:443","multiplex_tls":true,"expires_at":1700000000})";

// Records each start-up call and answers with a scripted result after a delay.
struct FakeStartUp {
  struct Call {
    broker::SessionResponseBody session;
    std::optional<broker::ManualUpdateHint> hint;
    std::shared_ptr<broker::SessionControl> control;
    bool all_screens = false;
  };

  std::mutex mutex;
  std::vector<Call> calls;
  Expected<void, std::string> result = unexpected(std::string("multiplex: refused"));
  std::chrono::milliseconds delay{0};

  static asio::awaitable<Expected<void, std::string>> run(
      FakeStartUp* self, broker::SessionResponseBody session,
      std::optional<broker::ManualUpdateHint> hint, std::shared_ptr<broker::SessionControl> control,
      bool all_screens) {
    {
      std::lock_guard lock(self->mutex);
      self->calls.push_back({std::move(session), std::move(hint), std::move(control), all_screens});
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, self->delay);
    co_await timer.async_wait(asio::use_awaitable);
    co_return self->result;
  }

  StartSession function() {
    return [this](std::shared_ptr<platform::Runtime>, broker::SessionResponseBody session,
                  std::optional<broker::ManualUpdateHint> hint, ui_state::SharedUiState,
                  std::shared_ptr<broker::SessionControl> control, bool all_screens) {
      return run(this, std::move(session), std::move(hint), std::move(control), all_screens);
    };
  }

  std::vector<Call> taken() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

template <typename Phase>
void expect_phase(const ui_state::UiPhase& shown, const Phase& expected) {
  ASSERT_TRUE(shown.is<Phase>()) << "variant " << shown.value.index();
  if constexpr (std::equality_comparable<Phase>) {
    EXPECT_TRUE(std::get<Phase>(shown.value) == expected);
  }
}

class ConnectFlow : public test_support::RuntimeTest {
 protected:
  SignInRequest request(std::string server) const {
    return SignInRequest{std::move(server), "alice", "s3cret", std::nullopt, false, true};
  }

  void connect(SignInRequest sign_in) {
    testing::run_to_end(runtime_->executor(),
                        connect_task(std::move(sign_in), runtime_, ui_, start_up_.function()));
  }

  void wait_until_signed_out() const {
    for (int i = 0; i < 300 && !ui_.snapshot().is<ui_state::UiPhase::SignedOut>(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void script_happy_path() {
    broker_.script("/v1/auth/login", {{200, R"({"bearer":"B1","user_id":"u-1","roles":["r"]})"}});
    broker_.script("/v1/sessions", {{200, kSessionBody}});
    broker_.script("/v1/release/recommended-version",
                   {{200, R"({"recommended_version":"1.0.3"})"}});
  }

  TestBrokerServer broker_;
  ui_state::SharedUiState ui_;
  FakeStartUp start_up_;
};

TEST_F(ConnectFlow, WatcherStartsOneSignInPerConnectingAndRequestsComeInOrder) {
  script_happy_path();
  start_up_.delay = std::chrono::milliseconds(600);  // several watcher looks while Connecting
  std::jthread watcher([this](std::stop_token stop) {
    broker_request_poller(runtime_, ui_, start_up_.function(), stop);
  });
  ui_.replace(ui_state::UiPhase::Connecting{broker_.url() + "/", "alice", "s3cret", std::nullopt,
                                            false, true});

  wait_until_signed_out();
  expect_phase(ui_.snapshot(), ui_state::UiPhase::SignedOut{"multiplex: refused"});

  const auto requests = broker_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/auth/login");
  EXPECT_EQ(requests[0].body,
            R"({"username":"alice","password":"s3cret","client_id":"hollesmirn-native"})");
  EXPECT_EQ(requests[0].authorization, "");
  EXPECT_EQ(requests[1].path, "/v1/sessions");
  EXPECT_EQ(requests[1].authorization, "Bearer B1");
  EXPECT_EQ(
      requests[1].body,
      R"({"client_id":"hollesmirn-workspace-client","client_role":"workspace-client","session_role":"workspace_user"})");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/v1/release/recommended-version");
  EXPECT_EQ(requests[2].authorization, "");

  const auto calls = start_up_.taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].session,
            (broker::SessionResponseBody{"s-1", "cap", "mux.example:443", true, 1700000000}));
  ASSERT_TRUE(calls[0].hint);
  EXPECT_EQ(calls[0].hint->recommended_version, "1.0.3");
  EXPECT_EQ(calls[0].hint->current_version, "1.0.2");
  EXPECT_TRUE(calls[0].all_screens);
  EXPECT_EQ(calls[0].control->server, broker_.url() + "/");  // slashes kept
  EXPECT_EQ(calls[0].control->bearer, "B1");
  EXPECT_EQ(calls[0].control->credentials(), calls[0].session);
  EXPECT_FALSE(calls[0].control->stop->load());
  EXPECT_FALSE(calls[0].control->closing->load());
  EXPECT_TRUE(calls[0].control->clipboard_sync->load());
  EXPECT_FALSE(calls[0].control->take_paste_request());

  // Entering Connecting again, once the watcher has seen it left, starts a new sign-in.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ui_.replace(
      ui_state::UiPhase::Connecting{broker_.url(), "alice", "s3cret", std::nullopt, false, false});
  ASSERT_TRUE(broker_.wait_for_requests(6));
  wait_until_signed_out();
}

TEST_F(ConnectFlow, TokenFromTwoFactorSkipsThePasswordSignIn) {
  script_happy_path();
  auto sign_in = request(broker_.url());
  sign_in.token = "T-from-2fa";
  connect(sign_in);
  const auto requests = broker_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v1/sessions");
  EXPECT_EQ(requests[0].authorization, "Bearer T-from-2fa");
  ASSERT_EQ(start_up_.taken().size(), 1u);
  EXPECT_EQ(start_up_.taken()[0].control->bearer, "T-from-2fa");
}

TEST_F(ConnectFlow, EachOutcomeShowsItsPhase) {
  const std::string server = broker_.url();
  struct Case {
    TestReply login;
    TestReply session;
    ui_state::UiPhase expected;
  };
  ui_state::UiPhase::Login wrong_password{
      server, "alice", "", "Username or password is incorrect", std::nullopt, false, true};
  ui_state::UiPhase::TwoFactor two_factor;
  two_factor.server = server;
  two_factor.username = "alice";
  two_factor.challenge = "ch-9";
  two_factor.all_screens = true;
  ui_state::UiPhase::TwoFactor two_factor_no_challenge = two_factor;
  two_factor_no_challenge.challenge = "";
  const ui_state::UiPhase::AdminPasskey use_passkey{server, "alice", broker::admin_console_url(),
                                                    std::nullopt, false};
  const ui_state::UiPhase::AdminPasskey register_passkey{
      server, "alice", broker::admin_console_url(), std::nullopt, true};
  const TestReply session_ok{200, kSessionBody};
  const Case cases[] = {
      {{401, "nope"}, session_ok, wrong_password},
      {{200, R"({"stage":"totp-required","challenge":"ch-9"})"}, session_ok, two_factor},
      {{200, R"({"stage":"totp-required","bearer":"unused"})"},
       session_ok,
       two_factor_no_challenge},
      {{200, R"({"stage":"admin-passkey-required"})"}, session_ok, use_passkey},
      {{200, R"({"stage":"admin-passkey-registration-required"})"}, session_ok, register_passkey},
      {{500, "boom"},
       session_ok,
       ui_state::UiPhase::SignedOut{"login: broker rejected request: login http 500: boom"}},
      {{200, "{}"},
       session_ok,
       ui_state::UiPhase::SignedOut{"login: broker error: login OK but no bearer in response"}},
      {{200, "not json"},
       session_ok,
       ui_state::UiPhase::SignedOut{
           "login: broker error: decode login: error decoding response body"}},
      {{502, "<html><title>502 Bad Gateway</title></html>"},
       session_ok,
       ui_state::UiPhase::SignedOut{
           "login: broker rejected request: login http 502: the broker answered with an error "
           "page"}},
      {{200, R"({"bearer":"B"})"},
       {401, ""},
       ui_state::UiPhase::SignedOut{"session: invalid credentials"}},
      {{200, R"({"bearer":"B"})"},
       {403, "quota"},
       ui_state::UiPhase::SignedOut{"session: broker rejected request: session http 403: quota"}},
  };
  for (const auto& c : cases) {
    broker_.script("/v1/auth/login", {c.login});
    broker_.script("/v1/sessions", {c.session});
    ui_.replace(ui_state::UiPhase::Connecting{});
    connect(request(server));
    SCOPED_TRACE(c.login.body + " / " + c.session.body);
    std::visit([this](const auto& expected) { expect_phase(ui_.snapshot(), expected); },
               c.expected.value);
  }
  EXPECT_TRUE(start_up_.taken().empty());
}

// A bearer token travels in a header: the longest the sign-in takes is sent whole, a longer
// one is refused where it arrives, never sent (libcurl would fail it as "Out of memory").
TEST_F(ConnectFlow, TheLongestBearerIsSentAndALongerOneIsRefusedAtSignIn) {
  script_happy_path();
  const std::string longest(broker::kMaxBearerBytes, 'b');
  broker_.script("/v1/auth/login", {{200, R"({"bearer":")" + longest + R"("})"}});
  connect(request(broker_.url()));
  auto requests = broker_.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/v1/sessions");
  EXPECT_EQ(requests[1].authorization, "Bearer " + longest);
  ASSERT_EQ(start_up_.taken().size(), 1u);

  const std::string eight_mib(8 * 1024 * 1024, 'b');
  broker_.script("/v1/auth/login", {{200, R"({"bearer":")" + eight_mib + R"("})"}});
  connect(request(broker_.url()));
  expect_phase(ui_.snapshot(),
               ui_state::UiPhase::SignedOut{"login: broker error: login OK but the bearer is too "
                                            "long (8388608 bytes, at most 65536)"});
  requests = broker_.requests();
  EXPECT_EQ(requests.back().path, "/v1/auth/login");
  EXPECT_EQ(start_up_.taken().size(), 1u);
}

TEST_F(ConnectFlow, UnreachableBrokerEndsSignedOutWithTheChain) {
  int closed_port = 0;
  {
    TestBrokerServer gone;
    closed_port = std::stoi(gone.url().substr(gone.url().rfind(':') + 1));
  }
  const std::string server = "http://127.0.0.1:" + std::to_string(closed_port);
  connect(request(server));
  const ui_state::UiPhase shown = ui_.snapshot();
  ASSERT_TRUE(shown.is<ui_state::UiPhase::SignedOut>());
  const std::string& reason = std::get<ui_state::UiPhase::SignedOut>(shown.value).reason;
  const std::string expected_start =
      "login: broker unreachable: error sending request for url (" + server + "/v1/auth/login)";
  EXPECT_EQ(reason.rfind(expected_start, 0), 0u) << reason;

  // The same address typed with a user and a password: neither is ever quoted or logged.
  log::CaptureSink capture;
  const std::string with_user_info =
      "http://someone:s3cret-pw@127.0.0.1:" + std::to_string(closed_port);
  connect(request(with_user_info));
  const ui_state::UiPhase quoted = ui_.snapshot();
  ASSERT_TRUE(quoted.is<ui_state::UiPhase::SignedOut>());
  const std::string& quoted_reason = std::get<ui_state::UiPhase::SignedOut>(quoted.value).reason;
  EXPECT_EQ(quoted_reason.rfind(expected_start, 0), 0u) << quoted_reason;
  EXPECT_EQ(quoted_reason.find("someone"), std::string::npos) << quoted_reason;
  EXPECT_EQ(quoted_reason.find("s3cret-pw"), std::string::npos) << quoted_reason;
  for (const auto& event : capture.events()) {
    for (const auto& [name, value] : event.fields) {
      EXPECT_EQ(value.find("s3cret-pw"), std::string::npos) << event.message << " " << name;
    }
  }
}

TEST_F(ConnectFlow, SlowBrokerNeverStallsTheRuntimeWorkers) {
  // More stalled sign-ins than the runtime has workers.
  broker_.script("/v1/auth/login", {{401, "", std::chrono::milliseconds(1500)}});
  std::vector<std::future<void>> sign_ins;
  for (int i = 0; i < 2 * platform::Runtime::kWorkerThreads + 1; ++i) {
    sign_ins.push_back(
        asio::co_spawn(runtime_->executor(),
                       connect_task(request(broker_.url()), runtime_, ui_, start_up_.function()),
                       asio::use_future));
  }
  ASSERT_TRUE(broker_.wait_for_requests(sign_ins.size()));
  auto other_work = asio::co_spawn(
      runtime_->executor(), []() -> asio::awaitable<void> { co_return; }, asio::use_future);
  EXPECT_EQ(other_work.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
  for (auto& sign_in : sign_ins) sign_in.get();
}

TEST_F(ConnectFlow, RememberDeviceOnlyWarnsAndAFailedVersionCheckOnlyLogs) {
  log::CaptureSink capture;
  broker_.script("/v1/auth/login", {{200, R"({"bearer":"B1"})"}});
  broker_.script("/v1/sessions", {{200, kSessionBody}});
  broker_.script("/v1/release/recommended-version", {{500, "down"}});
  start_up_.result = {};
  auto sign_in = request(broker_.url());
  sign_in.remember_device = true;
  ui_.replace(ui_state::UiPhase::Connecting{});
  connect(sign_in);

  const auto warnings = capture.with_message("failed to save login token");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_EQ(warnings[0].target, "hollesmirn");
  EXPECT_EQ(*warnings[0].field("error"), "\"saved login is mobile-only\"");
  const auto hint_failures = capture.with_message("manual update hint unavailable");
  ASSERT_EQ(hint_failures.size(), 1u);
  EXPECT_EQ(hint_failures[0].level, log::Level::Debug);
  EXPECT_EQ(*hint_failures[0].field("error"),
            "\"broker rejected request: recommended-version http 500: down\"");

  const auto calls = start_up_.taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].hint);
  // A successful start-up leaves the phase to the start-up itself.
  EXPECT_TRUE(ui_.snapshot().is<ui_state::UiPhase::Connecting>());
  for (const auto& event : capture.events()) {
    for (const auto& [name, value] : event.fields) {
      EXPECT_EQ(value.find("B1"), std::string::npos) << event.message;
      EXPECT_EQ(value.find("s3cret"), std::string::npos) << event.message;
    }
  }
}

}  // namespace
}  // namespace hollesmirn::core::sign_in
