/*
 * Opens a connection to the session multiplexer one step at a time. The address is resolved and
 * each endpoint is tried in turn. TLS is added only when the broker asked for it. Then the Hello
 * goes out on the control channel, and frames are read until a Welcome, a refusal or bad JSON
 * arrives. Each step runs under a StepDeadline whose expiry cancels or closes that step's I/O, so
 * the pending await ends with an error, and the step reports a timeout when expired() is set.
 * connect_multiplex runs the whole chain on a new strand, so timer handlers and socket operations
 * never run at the same time.
 */
#include "core/session/multiplex_connection.hpp"

// Sections: step deadlines; dialling; TLS; Hello and Welcome; the entry point.

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>

#include "core/platform/strand.hpp"
#include "core/session/control_channel.hpp"
#include "core/session/socket_tuning.hpp"
#include "core/session/tls_server_name.hpp"
#include "core/tls/client_context.hpp"
#include "vnc_multiplex/mux_channel.hpp"
#include "vnc_multiplex/mux_stream.hpp"

namespace hollesmirn::core::session {

namespace {

// With as_tuple, awaited operations hand back their error code instead of throwing, so each step
// can map it to its own SessionError.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

// ---- step deadlines -----------------------------------------------------------------------------

// Runs `on_expiry` (on the strand) when the step takes longer than its limit.
class StepDeadline {
 public:
  // The timer starts here, so the limit counts from when the deadline is built and not from the
  // first await.
  StepDeadline(const asio::any_io_executor& executor, std::chrono::steady_clock::duration limit,
               std::function<void()> on_expiry)
      : timer_(executor, limit) {
    // The handler captures a shared copy of the flag instead of this, so it never touches a
    // StepDeadline that has already been destroyed.
    timer_.async_wait([expired = expired_, action = std::move(on_expiry)](asio::error_code ec) {
      // A wait cancelled by the destructor arrives with an error code, so on_expiry only runs on a
      // real expiry.
      if (ec) return;
      *expired = true;
      action();
    });
  }
  // Cancelling when the step ends stops a late expiry from closing a stream that a later step is
  // still using.
  ~StepDeadline() { timer_.cancel(); }
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

  // An expiry closes the socket, so the awaited operation fails with some error; this flag is what
  // tells a timeout apart from a real failure.
  [[nodiscard]] bool expired() const { return *expired_; }

 private:
  std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
  asio::steady_timer timer_;
};

// ---- dialling -----------------------------------------------------------------------------------

struct HostPort {
  std::string host;  // as written, brackets included
  std::string port;
};

// The split is at the last colon, so "[::1]:443" gives host "[::1]" and port "443"; an address
// with no colon is rejected.
std::optional<HostPort> split_host_port(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return HostPort{std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
}

// from_chars must use up the whole string, so "80x" and "" fail; values above 65535 are rejected,
// and unsigned overflow fails through ec.
bool valid_port(std::string_view port) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value <= 65535;
}

asio::awaitable<Expected<std::shared_ptr<TcpStream>, SessionError>> dial(
    const std::string& address, std::chrono::steady_clock::duration limit) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto failed = [&address](std::string cause) {
    return unexpected(SessionError::dial("dial multiplex " + address, std::move(cause)));
  };
  auto parts = split_host_port(address);
  if (!parts) co_return failed("invalid socket address");
  if (!valid_port(parts->port)) co_return failed("invalid port value");
  std::string lookup = parts->host;
  // The brackets are removed only for the resolver, which takes a bare IPv6 literal.
  if (lookup.size() >= 2 && lookup.front() == '[' && lookup.back() == ']') {
    lookup = lookup.substr(1, lookup.size() - 2);
  }

  // Both are held by shared_ptr so the deadline's action can keep them alive and cancel or close
  // them.
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(executor);
  auto socket = std::make_shared<TcpStream>(executor);
  StepDeadline deadline(executor, limit, [resolver, socket] {
    resolver->cancel();
    asio::error_code ignored;
    socket->close(ignored);
  });
  auto [resolve_error, endpoints] = co_await resolver->async_resolve(lookup, parts->port, kAsTuple);
  // The deadline is checked before the error, because a timed-out resolve only shows up as a
  // cancellation error.
  if (deadline.expired()) co_return failed("connect timed out");
  if (resolve_error) co_return failed(resolve_error.message());
  if (endpoints.empty()) co_return failed("could not resolve to any address");

  std::string last_failure;
  // Endpoints are tried in resolver order. A socket closed after a failure is opened again by the
  // next async_connect.
  for (const auto& entry : endpoints) {
    auto [connect_error] = co_await socket->async_connect(entry.endpoint(), kAsTuple);
    if (deadline.expired()) co_return failed("connect timed out");
    if (!connect_error) {
      tune_multiplex_socket(*socket);
      co_return socket;
    }
    last_failure = connect_error.message();
    asio::error_code ignored;
    socket->close(ignored);
  }
  // When every endpoint fails, only the last endpoint's error is reported.
  co_return failed(last_failure);
}

// ---- TLS ----------------------------------------------------------------------------------------

std::string handshake_failure_text(TlsStream& stream, const asio::error_code& ec) {
  // When the peer closes during the handshake, this gives a plain eof text instead of the TLS
  // library's description.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
    return "tls handshake eof";
  }
  return tls::describe_handshake_failure(stream, ec);
}

asio::awaitable<Expected<std::shared_ptr<TlsStream>, SessionError>> secure(
    std::shared_ptr<TcpStream> socket, const TlsServerName& name, asio::ssl::context& config,
    std::chrono::steady_clock::duration limit) {
  // The executor is taken before the socket is moved into the TLS stream, which leaves the TCP
  // object empty.
  const asio::any_io_executor executor = socket->get_executor();
  auto stream = std::make_shared<TlsStream>(std::move(*socket), config);
  // SNI and the certificate name check (DNS name), or the address check (IP literal).
  if (auto ready = tls::prepare_connection(*stream, name.text); !ready) {
    co_return unexpected(
        SessionError::protocol("invalid SNI host " + name.text + ": " + ready.error()));
  }
  // The limit covers only the handshake; preparing SNI does no I/O.
  StepDeadline deadline(executor, limit, [stream] { close_stream(*stream); });
  auto [ec] = co_await stream->async_handshake(asio::ssl::stream_base::client, kAsTuple);
  if (deadline.expired()) co_return unexpected(SessionError::io("tls handshake timed out"));
  if (ec) co_return unexpected(SessionError::io(handshake_failure_text(*stream, ec)));
  co_return stream;
}

// ---- Hello and Welcome --------------------------------------------------------------------------

template <typename Stream>
asio::awaitable<Expected<SessionWelcome, SessionError>> exchange_hello(
    Stream& stream, const ConnectParams& params) {
  vnc_multiplex::MuxFrame hello{encode_hello(params.session_id, params.capability),
                                vnc_multiplex::kMuxVersion,
                                vnc_multiplex::channel_number(vnc_multiplex::MuxChannel::Control)};
  auto written = co_await vnc_multiplex::write_mux_frame(stream, std::move(hello));
  if (!written) co_return unexpected(SessionError::multiplex(written.error().display()));
  // Ignored control messages just lead to another read; only a Welcome, a refusal, bad JSON or a
  // read failure ends the loop.
  for (;;) {
    auto read = co_await vnc_multiplex::read_mux_frame(stream);
    if (!read) co_return unexpected(SessionError::multiplex(read.error().display()));
    // A read that succeeds but holds no frame means the server closed the stream.
    if (!*read) co_return unexpected(SessionError::protocol("multiplex closed before welcome"));
    const vnc_multiplex::MuxFrame& frame = **read;
    // A frame on any channel other than control, before the Welcome, ends the exchange as a
    // protocol error.
    if (vnc_multiplex::mux_channel_role(frame.channel) != vnc_multiplex::MuxChannel::Control) {
      co_return unexpected(SessionError::protocol("first frame from server was on channel " +
                                                  std::to_string(frame.channel) +
                                                  ", expected control"));
    }
    WelcomeStep step = read_welcome_step(frame.payload);
    switch (step.kind) {
      case WelcomeStep::Kind::Welcome:
        co_return std::move(step.welcome);
      case WelcomeStep::Kind::Disconnect:
        co_return unexpected(SessionError::auth("server refused: " + step.text));
      case WelcomeStep::Kind::Invalid:
        co_return unexpected(SessionError::protocol("welcome JSON: " + step.text));
      case WelcomeStep::Kind::Ignored:
        break;
    }
  }
}

// One deadline covers both writing the Hello and every read up to the Welcome.
template <typename Stream>
asio::awaitable<Expected<SessionWelcome, SessionError>> await_welcome(
    std::shared_ptr<Stream> stream, const ConnectParams& params,
    std::chrono::steady_clock::duration limit) {
  StepDeadline deadline(stream->get_executor(), limit, [stream] { close_stream(*stream); });
  auto welcome = co_await exchange_hello(*stream, params);
  // A failure after expiry is reported as the timeout, replacing the I/O error that the close
  // caused.
  if (!welcome && deadline.expired()) {
    co_return unexpected(SessionError::multiplex("I/O: timed out waiting for welcome"));
  }
  co_return welcome;
}

// ---- the entry point ----------------------------------------------------------------------------

asio::awaitable<Expected<MultiplexConnection, SessionError>> connect_on_strand(
    ConnectParams params, ConnectOptions options) {
  auto socket = co_await dial(params.multiplex, options.limits.dial);
  if (!socket) co_return unexpected(std::move(socket).error());

  // Plain TCP skips SNI and the handshake, and the transport holds no TLS configuration.
  if (!params.multiplex_tls) {
    auto welcome = co_await await_welcome(*socket, params, options.limits.welcome);
    if (!welcome) co_return unexpected(std::move(welcome).error());
    co_return MultiplexConnection{MultiplexTransport{*socket, nullptr}, std::move(*welcome)};
  }

  // The address is split again to get its host, brackets included, for the TLS server name.
  auto parts = split_host_port(params.multiplex);
  if (!parts) co_return unexpected(SessionError::protocol("multiplex must be host:port"));
  // A configuration is built for each connection unless the options supply a factory.
  std::shared_ptr<asio::ssl::context> config =
      options.tls_config ? options.tls_config() : build_tls_client_config();
  auto name = map_sni_error(parse_tls_server_name(parts->host), parts->host);
  if (!name) co_return unexpected(std::move(name).error());
  auto tls = co_await secure(*socket, *name, *config, options.limits.tls_handshake);
  if (!tls) co_return unexpected(std::move(tls).error());
  auto welcome = co_await await_welcome(*tls, params, options.limits.welcome);
  if (!welcome) co_return unexpected(std::move(welcome).error());
  // The configuration is stored in the transport, so it lives as long as the stream that uses it.
  co_return MultiplexConnection{MultiplexTransport{*tls, config}, std::move(*welcome)};
}

}  // namespace

asio::awaitable<Expected<MultiplexConnection, SessionError>> connect_multiplex(
    ConnectParams params, ConnectOptions options) {
  // co_spawn with use_awaitable hands the strand's result back to the caller's coroutine.
  auto strand = platform::make_session_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(
      strand, connect_on_strand(std::move(params), std::move(options)), asio::use_awaitable);
}

}  // namespace hollesmirn::core::session
