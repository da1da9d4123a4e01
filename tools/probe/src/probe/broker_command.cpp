// hollesmirn-probe broker [--ca FILE] OP SERVER ARGS…
// Makes one broker call and prints "OK " with the result as compact JSON, or "ERR " with
// the error's display text. --ca adds a trust anchor (PEM file) for a test broker.

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/broker/broker_client.hpp"
#include "core/broker/broker_json.hpp"
#include "core/platform/runtime.hpp"
#include "probe/commands.hpp"

namespace hollesmirn::probe {
namespace {

using core::broker::BrokerClient;
using core::broker::BrokerError;

// The printed outcome of one call: "OK {json}" or "ERR {text}".
using Outcome = Expected<std::string, BrokerError>;

// Turns a typed broker result into an Outcome: an error passes through unchanged, and a value goes
// through encode to become its JSON text.
template <typename T, typename Encode>
Outcome encoded(Expected<T, BrokerError> result, Encode encode) {
  if (!result) return unexpected(result.error());
  return encode(*result);
}

// arguments is the exact count for each operation and the minimum for reset-verify; run indexes
// the vector unchecked, so run_broker must check the count first.
struct Operation {
  std::size_t arguments;  // after SERVER
  std::function<asio::awaitable<Outcome>(BrokerClient&, const std::vector<std::string>&)> run;
};

asio::awaitable<Outcome> run_login(BrokerClient& client, const std::vector<std::string>& a) {
  co_return encoded(co_await client.login(a[0], a[1]), core::broker::encode_login_success);
}
asio::awaitable<Outcome> run_totp(BrokerClient& client, const std::vector<std::string>& a) {
  co_return encoded(co_await client.login_totp(a[0], a[1]), core::broker::encode_login_success);
}
asio::awaitable<Outcome> run_recovery(BrokerClient& client, const std::vector<std::string>& a) {
  co_return encoded(co_await client.login_recovery(a[0], a[1]), core::broker::encode_login_success);
}
asio::awaitable<Outcome> run_create_session(BrokerClient& client,
                                            const std::vector<std::string>& a) {
  co_return encoded(co_await client.create_session(a[0]), core::broker::encode_session_response);
}
asio::awaitable<Outcome> run_refresh(BrokerClient& client, const std::vector<std::string>& a) {
  co_return encoded(co_await client.refresh_session(a[0], a[1]),
                    core::broker::encode_session_response);
}
asio::awaitable<Outcome> run_recommended_version(BrokerClient& client,
                                                 const std::vector<std::string>&) {
  co_return encoded(co_await client.fetch_recommended_version(),
                    core::broker::encode_recommended_version_response);
}
asio::awaitable<Outcome> run_reset_questions(BrokerClient& client,
                                             const std::vector<std::string>& a) {
  co_return encoded(co_await client.password_reset_questions(a[0]),
                    core::broker::encode_password_reset_questions_response);
}
asio::awaitable<Outcome> run_reset_verify(BrokerClient& client, const std::vector<std::string>& a) {
  core::broker::ResetAnswers answers;
  // Each argument after CHALLENGE is split at its first '=': "3=blue=green" gives id "3" and
  // answer "blue=green", and "3" alone gives an empty answer.
  for (std::size_t i = 1; i < a.size(); ++i) {
    const auto equals = a[i].find('=');
    if (equals == std::string::npos) {
      answers.emplace_back(a[i], "");
    } else {
      answers.emplace_back(a[i].substr(0, equals), a[i].substr(equals + 1));
    }
  }
  co_return encoded(co_await client.password_reset_verify(a[0], std::move(answers)),
                    core::broker::encode_password_reset_verify_response);
}
// Success carries no value here, so the printed result is the JSON literal null.
asio::awaitable<Outcome> run_reset_complete(BrokerClient& client,
                                            const std::vector<std::string>& a) {
  auto done = co_await client.password_reset_complete(a[0], a[1]);
  if (!done) co_return unexpected(done.error());
  co_return std::string("null");
}

const std::map<std::string_view, Operation>& operations() {
  // Built once on first use; the keys are string literals, so the string_view keys never dangle.
  static const std::map<std::string_view, Operation> table = {
      {"login", {2, run_login}},
      {"totp", {2, run_totp}},
      {"recovery", {2, run_recovery}},
      {"create-session", {1, run_create_session}},
      {"refresh", {2, run_refresh}},
      {"recommended-version", {0, run_recommended_version}},
      {"reset-questions", {1, run_reset_questions}},
      {"reset-verify", {1, run_reset_verify}},  // CHALLENGE then any number of ID=ANSWER
      {"reset-complete", {2, run_reset_complete}},
  };
  return table;
}

int usage() {
  std::fputs(
      "usage: hollesmirn-probe broker [--ca FILE] OP SERVER ARGS...\n"
      "  login USER PASS | totp CHALLENGE CODE | recovery CHALLENGE CODE |\n"
      "  create-session BEARER | refresh BEARER SESSION_ID | recommended-version |\n"
      "  reset-questions USER | reset-verify CHALLENGE ID=ANSWER... |\n"
      "  reset-complete TOKEN PASSWORD\n",
      stderr);
  return 2;
}

// Parameters are taken by value so they live in the coroutine frame until it finishes; operation
// refers into the static table. A failure to build the client becomes the outcome's error.
asio::awaitable<Outcome> call(asio::thread_pool& pool, std::string server,
                              core::broker::BrokerClientConfig config, const Operation& operation,
                              std::vector<std::string> arguments) {
  auto client = core::broker::new_broker_http_client(pool, server, config);
  if (!client) co_return unexpected(client.error());
  co_return co_await operation.run(*client, arguments);
}

}  // namespace

int run_broker(Args args) {
  core::broker::BrokerClientConfig config;
  std::vector<std::string> positional;
  // --ca may appear anywhere, and a later --ca replaces the trust PEM of an earlier one; every
  // other argument is positional: OP, SERVER, then the operation's arguments.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ca") {
      if (i + 1 >= args.size()) return usage();
      std::ifstream file{std::string(args[++i])};
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", std::string(args[i]).c_str());
        return 2;
      }
      std::ostringstream pem;
      pem << file.rdbuf();
      config.extra_trust_pem = pem.str();
    } else {
      positional.emplace_back(args[i]);
    }
  }
  // For example "login host u p" gives OP "login", SERVER "host" and arguments {u, p}, whose size
  // 2 matches the table.
  if (positional.size() < 2) return usage();
  const auto found = operations().find(positional[0]);
  if (found == operations().end()) return usage();
  const Operation& operation = found->second;
  std::vector<std::string> arguments(positional.begin() + 2, positional.end());
  // "reset-verify host C 1=a 2=b" gives three arguments, which passes the at-least-one check.
  const bool variadic = positional[0] == "reset-verify";
  if (variadic ? arguments.size() < operation.arguments : arguments.size() != operation.arguments) {
    return usage();
  }

  auto runtime = core::platform::Runtime::create();
  if (!runtime) {
    std::fprintf(stderr, "%s\n", runtime.error().c_str());
    return 2;
  }
  // use_future lets this thread wait on the coroutine running on the runtime's executor; an
  // exception thrown inside it is rethrown by future.get().
  auto future = asio::co_spawn(
      (*runtime)->executor(),
      call((*runtime)->blocking_pool(), positional[1], config, operation, std::move(arguments)),
      asio::use_future);
  const Outcome outcome = future.get();
  (*runtime)->stop();
  // Exit status 0 means OK, 1 means the broker call failed, and 2 means a usage or setup error.
  if (outcome) {
    std::cout << "OK " << *outcome << std::endl;
    return 0;
  }
  std::cout << "ERR " << outcome.error().display() << std::endl;
  return 1;
}

}  // namespace hollesmirn::probe
