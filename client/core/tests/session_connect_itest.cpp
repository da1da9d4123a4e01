/*
 * Integration tests for connect_multiplex against a scripted session_test::Peer. Each test spawns
 * the connect on a fresh runtime, lets a serve callback play the server on the test thread, then
 * checks the result or the error. They cover what is kept from the welcome frame, the TCP options
 * set on the socket, the separate time limits for dial, TLS handshake and welcome, malformed
 * addresses, and clone_connect_params. A connect that must hang at the dial goes to
 * UnansweredListener, a loopback listener whose accept queue is full.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/platform/runtime.hpp"
#include "core/session/multiplex_connection.hpp"
#include "core/session/socket_tuning.hpp"
#include "session_test_peer.hpp"

namespace hollesmirn::core::session {
namespace {

using namespace std::chrono_literals;

// The connect's result with the runtime its socket lives on (declared first, so it goes
// last).
struct Connected {
  std::shared_ptr<platform::Runtime> runtime;
  Expected<MultiplexConnection, SessionError> result;

  explicit operator bool() const { return result.has_value(); }
  // Both dereference result without checking, so callers assert that the connect succeeded first.
  const MultiplexConnection* operator->() const { return &*result; }
  const SessionError& error() const { return result.error(); }
};

// Runs one connect on a fresh runtime while `serve` plays the peer.
template <typename Serve>
Connected connect_with(ConnectParams params, ConnectOptions options, session_test::Peer& peer,
                       Serve serve) {
  auto runtime = *platform::Runtime::create();
  auto outcome =
      asio::co_spawn(runtime->executor(), connect_multiplex(std::move(params), std::move(options)),
                     asio::use_future);
  // serve runs on the test thread while the connect runs on the runtime; if serve returns early,
  // for example through a failed ASSERT inside it, get() still waits for the connect to end on its
  // own.
  serve(peer);
  return Connected{runtime, outcome.get()};
}

// A loopback listener that never accepts, with its accept queue already full: the kernel
// drops every further SYN, so a connect to it neither succeeds nor fails.
class UnansweredListener {
 public:
  // If bind, listen or getsockname fails, the constructor returns with full() false, which the
  // test asserts against.
  UnansweredListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Fill the queue: connect until one connect is left hanging.
    for (int i = 0; i < 8; ++i) {
      // Each filler is non-blocking, so connect returns at once and poll tells whether the
      // handshake finished; at most eight are tried, and if every one completes, full() stays
      // false.
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      fillers_.push_back(filler);
      (void)connect(filler, reinterpret_cast<sockaddr*>(&address), length);
      pollfd wait{filler, POLLOUT, 0};
      if (poll(&wait, 1, 200) == 0) {
        full_ = true;
        return;
      }
    }
  }
  ~UnansweredListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;

  [[nodiscard]] bool full() const { return full_; }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  unsigned port_ = 0;
  bool full_ = false;
};

// Each limit is 100 ms, so the tests' 300 ms sleeps are sure to overrun whichever wait is under
// test.
ConnectOptions short_limits() {
  ConnectOptions options;
  options.limits.dial = 100ms;
  options.limits.tls_handshake = 100ms;
  options.limits.welcome = 100ms;
  return options;
}

// The fourth ConnectParams field chooses TLS, so false gives a plain transport; abilities absent
// from the welcome, such as print, are expected to read false.
TEST(MultiplexConnect, KeepsWhatTheWelcomeSaysAndDropsIceServers) {
  session_test::Peer peer;
  auto result = connect_with(ConnectParams{peer.address(), "sid-1", "cap-1", false}, {}, peer,
                             [](session_test::Peer& p) {
                               p.accept();
                               // The client's first frame must be consumed before the welcome goes
                               // out on channel 0.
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

int socket_option(const MultiplexConnection& connection, int level, int name) {
  // std::get throws if the transport is not a plain TCP stream; a failed getsockopt returns -1,
  // which matches no expected value in the table.
  const auto& socket = std::get<std::shared_ptr<TcpStream>>(connection.transport.stream);
  int value = -1;
  socklen_t length = sizeof value;
  if (getsockopt(socket->native_handle(), level, name, &value, &length) != 0) return -1;
  return value;
}

TEST(MultiplexConnect, TheSocketKeepsLittleUnsentAndGivesUpOnADeadLinkWithinAMinute) {
  session_test::Peer peer;
  auto result = connect_with(ConnectParams{peer.address(), "sid-1", "cap-1", false}, {}, peer,
                             [](session_test::Peer& p) {
                               p.accept();
                               ASSERT_TRUE(p.read_frame());
                               p.send_frame(0, session_test::kWelcome);
                             });
  ASSERT_TRUE(result) << result.error().display();
  // Keep-alive gives up after 10 s idle plus 4 probes 5 s apart, 30 s in all, and TCP_USER_TIMEOUT
  // gives up on unacknowledged data after 45 s; both are within a minute.
  const struct {
    const char* name;
    int level;
    int option;
    int want;
  } options[] = {
      {"no delay", IPPROTO_TCP, TCP_NODELAY, 1},
      {"unsent backlog", IPPROTO_TCP, TCP_NOTSENT_LOWAT, kUnsentBacklogBytes},
      {"keep-alive", SOL_SOCKET, SO_KEEPALIVE, 1},
      {"keep-alive idle", IPPROTO_TCP, TCP_KEEPIDLE, 10},
      {"keep-alive interval", IPPROTO_TCP, TCP_KEEPINTVL, 5},
      {"keep-alive probes", IPPROTO_TCP, TCP_KEEPCNT, 4},
      {"user timeout (ms)", IPPROTO_TCP, TCP_USER_TIMEOUT, 45'000},
  };
  for (const auto& o : options) {
    EXPECT_EQ(socket_option(*result.result, o.level, o.option), o.want) << o.name;
  }
}

TEST(MultiplexConnect, EachWaitHasItsTimeLimit) {
  {
    session_test::Peer peer;
    // Welcome wait: the peer reads the hello and then stays silent past the 100 ms welcome limit.
    auto result = connect_with(ConnectParams{peer.address(), "s", "c", false}, short_limits(), peer,
                               [](session_test::Peer& p) {
                                 p.accept();
                                 ASSERT_TRUE(p.read_frame());
                                 std::this_thread::sleep_for(300ms);
                               });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "multiplex: I/O: timed out waiting for welcome");
  }
  {
    session_test::Peer peer;
    // TLS wait: the peer's port is kept but the host becomes the name localhost, and the peer
    // accepts yet never answers the handshake.
    const std::string address = "localhost:" + peer.address().substr(peer.address().rfind(':') + 1);
    auto result = connect_with(ConnectParams{address, "s", "c", true}, short_limits(), peer,
                               [](session_test::Peer& p) {
                                 p.accept();
                                 std::this_thread::sleep_for(300ms);
                               });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "I/O: tls handshake timed out");
  }
  {
    // Dial wait: the connect to the full listener neither completes nor fails, so only the dial
    // limit can end it; the peer here is never used.
    UnansweredListener listener;
    ASSERT_TRUE(listener.full()) << "the listener's accept queue did not fill";
    session_test::Peer unused;
    auto result = connect_with(ConnectParams{listener.address(), "s", "c", false}, short_limits(),
                               unused, [](session_test::Peer&) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SessionError::Kind::Dial);
    EXPECT_EQ(result.error().display(), "dial multiplex " + listener.address());
    // The cause is kept apart from the displayed text, which names only the stage and the address.
    EXPECT_EQ(result.error().cause, "connect timed out");
  }
}

TEST(MultiplexConnect, AddressesThatAreNoHostAndPortFailTheDial) {
  // A missing port, a non-numeric port and a port above 65535 must each be refused as a Dial
  // error, while the peer does nothing.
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
  // The body's fifth field, 42, has no place in ConnectParams, and the address moves from third
  // place to first.
  const broker::SessionResponseBody body{"sid-9", "cap-9", "host:1", true, 42};
  EXPECT_EQ(clone_connect_params(body), (ConnectParams{"host:1", "sid-9", "cap-9", true}));
}

}  // namespace
}  // namespace hollesmirn::core::session
