/*
 * Owns the program's event loop and its helper threads. create() starts worker threads that run
 * the io_context and a pool for blocking jobs, and returns only after every pool thread has taken
 * its name. The work guard keeps run() from returning while the context is idle. Teardown goes in
 * one order: drop the guard, stop the context, join the workers, then stop the pool.
 * log_task_failure recovers a readable message from any exception.
 */
#include "core/platform/runtime.hpp"

#include <pthread.h>

#include <latch>
#include <memory>
#include <system_error>

#include "base/log/log.hpp"
#include "core/util/log_targets.hpp"

namespace hollesmirn::core::platform {

Runtime::Runtime(int blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(static_cast<std::size_t>(blocking_threads)) {}

Expected<std::shared_ptr<Runtime>, std::string> Runtime::create(int worker_threads,
                                                                int blocking_threads) {
  try {
    // A plain new is used because the constructor is private, so make_shared cannot reach it.
    std::shared_ptr<Runtime> runtime(new Runtime(blocking_threads));
    for (int i = 0; i < worker_threads; ++i) {
      runtime->workers_.emplace_back([io = &runtime->io_] {
        pthread_setname_np(pthread_self(), "runtime-worker");
        io->run();
      });
    }
    // One naming job per pool thread: each waits until all have started, so none takes two.
    auto named = std::make_shared<std::latch>(blocking_threads);
    for (int i = 0; i < blocking_threads; ++i) {
      asio::post(runtime->blocking_, [named] {
        pthread_setname_np(pthread_self(), "blocking-pool");
        named->arrive_and_wait();
      });
    }
    // Blocks until every naming job has arrived. With zero pool threads the latch starts at zero
    // and this returns at once.
    named->wait();
    return runtime;
  } catch (const std::system_error& failure) {
    return unexpected(std::string(failure.what()));
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  // Once stop_for_exit has run, stop (and so the destructor) returns without joining the pool.
  if (stopped_) return;
  stop_for_exit();
  blocking_.join();
}

void Runtime::stop_for_exit() {
  if (stopped_) return;
  stopped_ = true;
  // Dropping the guard alone would let run() return only once the queue drains. io_.stop() ends it
  // at once, even with handlers still queued.
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  blocking_.stop();
}

void log_task_failure(std::string_view task_name, std::exception_ptr failure) {
  try {
    // The exception is rethrown so its type can be matched to read what().
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    log::error(util::kProgramLogTarget, "task ended with an exception",
               {{"task", task_name}, {"error", std::string_view(error.what())}});
  } catch (...) {
    log::error(util::kProgramLogTarget, "task ended with an exception",
               {{"task", task_name}, {"error", "unknown"}});
  }
}

}  // namespace hollesmirn::core::platform
