#pragma once
// A loopback HTTP/1.1 broker for the sign-in task tests: plain sockets, written apart from
// the client's HTTP and JSON code. Each path answers with its scripted replies in order (the
// last one repeats); every request is recorded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hollesmirn::testing {

// Runs one task on the runtime and waits for its end.
template <typename Executor>
void run_to_end(const Executor& executor, asio::awaitable<void> task) {
  asio::co_spawn(executor, std::move(task), asio::use_future).get();
}

struct TestReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
};

struct TestRequest {
  std::string method;
  std::string path;
  std::string authorization;  // the Authorization header, empty when absent
  std::string body;
};

class TestBrokerServer {
 public:
  TestBrokerServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~TestBrokerServer() {
    stopping_ = true;
    accept_thread_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
  }

  TestBrokerServer(const TestBrokerServer&) = delete;
  TestBrokerServer& operator=(const TestBrokerServer&) = delete;

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void script(const std::string& path, std::vector<TestReply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::deque<TestReply>(replies.begin(), replies.end());
  }

  [[nodiscard]] std::vector<TestRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Waits until `count` requests have arrived; false on timeout.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, connection] { serve(connection); });
    }
  }

  static bool read_more(int connection, std::string& buffer) {
    char chunk[4096];
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  static std::string header_value(const std::string& head, const std::string& name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const std::size_t colon = head.find(':', at);
      const std::size_t end = head.find("\r\n", at);
      if (colon == std::string::npos || colon > end) continue;
      std::string key = head.substr(at, colon - at);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key == name) {
        std::size_t start = colon + 1;
        while (start < end && head[start] == ' ') ++start;
        return head.substr(start, end - start);
      }
    }
    return {};
  }

  void serve(int connection) {
    std::string buffer;
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(connection, buffer)) {
        ::close(connection);
        return;
      }
    }
    const std::string head = buffer.substr(0, head_end);
    const std::string length_text = header_value(head, "content-length");
    const std::size_t length = length_text.empty() ? 0 : std::stoul(length_text);
    while (buffer.size() < head_end + 4 + length) {
      if (!read_more(connection, buffer)) break;
    }
    TestRequest request;
    const std::size_t first_space = head.find(' ');
    const std::size_t second_space = head.find(' ', first_space + 1);
    request.method = head.substr(0, first_space);
    request.path = head.substr(first_space + 1, second_space - first_space - 1);
    request.authorization = header_value(head, "authorization");
    request.body = buffer.substr(head_end + 4, length);

    TestReply reply{404, "no script", {}};
    {
      std::lock_guard lock(mutex_);
      auto found = scripts_.find(request.path);
      if (found != scripts_.end() && !found->second.empty()) {
        reply = found->second.front();
        if (found->second.size() > 1) found->second.pop_front();
      }
      requests_.push_back(request);
    }
    arrived_.notify_all();
    std::this_thread::sleep_for(reply.delay);
    const std::string answer =
        "HTTP/1.1 " + std::to_string(reply.status) +
        " Scripted\r\nConnection: close\r\nContent-Length: " + std::to_string(reply.body.size()) +
        "\r\n\r\n" + reply.body;
    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::thread> workers_;
  std::map<std::string, std::deque<TestReply>> scripts_;
  std::vector<TestRequest> requests_;
};

}  // namespace hollesmirn::testing
