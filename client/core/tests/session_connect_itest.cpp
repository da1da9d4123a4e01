#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <thread>

#include "platform/runtime.hpp"
#include "session/multiplex_connection.hpp"
#include "session_test_peer.hpp"

namespace hollesmirn::core {
namespace {

using namespace std::chrono_literals;

// The connect's result with the runtime its socket lives on (declared first, so it goes
// last).
struct Connected {
  std::shared_ptr<platform::Runtime> runtime;
  Expected<MultiplexConnection, SessionError> result;

  explicit operator bool() const { return result.has_value(); }
  const MultiplexConnection* operator->() const { return &*result; }
  const SessionError& error() const { return result.error(); }
};

// Runs one connect on a fresh runtime while `serve` plays the peer.
template <typename Serve>
Connected connect_with(ConnectParams params, ConnectOptions options, session_test::Peer& peer,
                       Serve serve) {
  auto runtime = *platform::Runtime::create();
  auto outcome = asio::co_spawn(runtime->executor(),
                                connect_multiplex(std::move(params), std::move(options)),
                                asio::use_future);
  serve(peer);
  return Connected{runtime, outcome.get()};
}

ConnectOptions short_limits() {
  ConnectOptions options;
  options.limits.tls_handshake = 100ms;
  options.limits.welcome = 100ms;
  return options;
}

TEST(MultiplexConnect, KeepsWhatTheWelcomeSaysAndDropsIceServers) {
  session_test::Peer peer;
  auto result = connect_with(ConnectParams{peer.address(), "sid-1", "cap-1", false}, {}, peer,
                             [](session_test::Peer& p) {
                               p.accept();
                               ASSERT_TRUE(p.read_frame());
                               p.send_frame(0, R"({"type":"welcome","geometry":[7,9],)"
                                               R"("channels":[200],"abilities":{"chat":true},)"
                                               R"("ice_servers":[{"urls":["stun:x"]}]})");
                             });
  ASSERT_TRUE(result) << result.error().display();
  const SessionWelcome& welcome = result->welcome;
  EXPECT_EQ(welcome.geometry, (std::pair<std::uint32_t, std::uint32_t>{7, 9}));
  EXPECT_EQ(welcome.channels, std::vector<std::uint8_t>{200});
  EXPECT_TRUE(welcome.abilities.chat);
  EXPECT_FALSE(welcome.abilities.print);
  EXPECT_FALSE(result->transport.is_tls());
}

TEST(MultiplexConnect, EachWaitHasItsTimeLimit) {
  {
    session_test::Peer peer;
    auto result = connect_with(ConnectParams{peer.address(), "s", "c", false}, short_limits(),
                               peer, [](session_test::Peer& p) {
                                 p.accept();
                                 ASSERT_TRUE(p.read_frame());
                                 std::this_thread::sleep_for(300ms);
                               });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "multiplex: I/O: timed out waiting for welcome");
  }
  {
    session_test::Peer peer;
    const std::string address =
        "localhost:" + peer.address().substr(peer.address().rfind(':') + 1);
    auto result = connect_with(ConnectParams{address, "s", "c", true}, short_limits(), peer,
                               [](session_test::Peer& p) {
                                 p.accept();
                                 std::this_thread::sleep_for(300ms);
                               });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "I/O: tls handshake timed out");
  }
}

TEST(MultiplexConnect, AddressesThatAreNoHostAndPortFailTheDial) {
  for (const char* address : {"no-port", "127.0.0.1:http", "127.0.0.1:70000"}) {
    session_test::Peer peer;
    auto result =
        connect_with(ConnectParams{address, "s", "c", true}, {}, peer, [](session_test::Peer&) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SessionError::Kind::Dial);
    EXPECT_EQ(result.error().display(), std::string("dial multiplex ") + address);
  }
}

TEST(MultiplexConnect, CloneCopiesTheFourConnectFields) {
  const SessionResponseBody body{"sid-9", "cap-9", "host:1", true, 42};
  EXPECT_EQ(clone_connect_params(body), (ConnectParams{"host:1", "sid-9", "cap-9", true}));
}

}  // namespace
}  // namespace hollesmirn::core
