/*
 * Implements both ends of an in-memory pipe as two directions held in one mutex-guarded core, each
 * with a fixed ring of bytes, at most one parked read and at most one parked write. A side writes
 * into direction `index` and reads from direction 1 - index. start_read and start_write either
 * finish at once from the ring or park the transfer until the peer's opposite call serves it. Each
 * call that can finish a transfer collects outcomes while locked and runs them afterwards.
 * Closing, half-closing and cancelling settle parked transfers with eof, broken_pipe or
 * operation_aborted.
 */
#include "core/platform/duplex_pipe.hpp"

// Sections: the byte ring; pending transfers and their outcomes; the shared core; the two sides;
// creating a pipe.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace hollesmirn::core::platform {

namespace detail {
namespace {

// ---- the byte ring ------------------------------------------------------------------------------

// Fixed-size ring of bytes.
class ByteRing {
 public:
  // Capacity must be non-zero, because put and take work modulo storage_.size(); create turns a
  // requested 0 into 1.
  explicit ByteRing(std::size_t capacity) : storage_(capacity) {}

  std::size_t size() const { return size_; }
  std::size_t space() const { return storage_.size() - size_; }
  bool empty() const { return size_ == 0; }

  // Copies as much of the buffers as fits, in order, wrapping at the end of storage, and returns
  // the count copied. Example: capacity 8, head_ 6, size_ 1 and a 4-byte buffer: tail is 7, so run
  // 1 goes to index 7, then run 3 goes to index 0, and size_ becomes 5.
  std::size_t put(const std::vector<asio::const_buffer>& buffers) {
    std::size_t total = 0;
    for (const auto& buffer : buffers) {
      const auto* from = static_cast<const std::uint8_t*>(buffer.data());
      std::size_t left = std::min(buffer.size(), space());
      total += left;
      while (left > 0) {
        const std::size_t tail = (head_ + size_) % storage_.size();
        const std::size_t run = std::min(left, storage_.size() - tail);
        std::memcpy(storage_.data() + tail, from, run);
        from += run;
        left -= run;
        size_ += run;
      }
      // Once full, later buffers would copy nothing.
      if (space() == 0) break;
    }
    return total;
  }

  // Fills each buffer in turn from head_, crossing the wrap, while bytes remain; returns the count
  // copied.
  std::size_t take(const std::vector<asio::mutable_buffer>& buffers) {
    std::size_t total = 0;
    for (const auto& buffer : buffers) {
      auto* to = static_cast<std::uint8_t*>(buffer.data());
      std::size_t left = std::min(buffer.size(), size_);
      total += left;
      while (left > 0) {
        const std::size_t run = std::min(left, storage_.size() - head_);
        std::memcpy(to, storage_.data() + head_, run);
        to += run;
        left -= run;
        head_ = (head_ + run) % storage_.size();
        size_ -= run;
      }
      if (size_ == 0) break;
    }
    // An emptied ring starts again at index 0, so the next put is one contiguous run.
    if (size_ == 0) head_ = 0;
    return total;
  }

  // Drops buffered bytes; close uses it when the reading side goes.
  void clear() {
    head_ = 0;
    size_ = 0;
  }

 private:
  std::vector<std::uint8_t> storage_;
  // Index of the oldest buffered byte; size_ counts the bytes buffered from there.
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// ---- pending transfers and their outcomes -------------------------------------------------------

std::size_t total_size(const std::vector<asio::mutable_buffer>& buffers) {
  std::size_t total = 0;
  for (const auto& buffer : buffers) total += buffer.size();
  return total;
}

// Both overloads sum the requested lengths, so an all-empty request finishes at once with 0 bytes
// instead of parking.
std::size_t total_size(const std::vector<asio::const_buffer>& buffers) {
  std::size_t total = 0;
  for (const auto& buffer : buffers) total += buffer.size();
  return total;
}

template <typename Buffers>
struct PendingTransfer {
  std::uint64_t id = 0;
  Buffers buffers;
  std::shared_ptr<PipeCompletion> completion;
};

// Bytes travelling from one side to the other.
struct Direction {
  explicit Direction(std::size_t capacity) : bytes(capacity) {}

  ByteRing bytes;
  // writer_gone is set by shutdown_write or close of the writing side. reader_gone is set by close
  // of the reading side.
  bool writer_gone = false;
  bool reader_gone = false;
  // A read parks only while the ring is empty and a write only while it is full, so at most one of
  // them is parked at any time.
  std::optional<PendingTransfer<std::vector<asio::mutable_buffer>>> read;
  std::optional<PendingTransfer<std::vector<asio::const_buffer>>> write;
};

struct Outcome {
  std::shared_ptr<PipeCompletion> completion;
  asio::error_code error;
  std::size_t bytes = 0;
};

// Completions are delivered after the core's lock is released.
class Outcomes {
 public:
  void add(std::shared_ptr<PipeCompletion> completion, asio::error_code error, std::size_t bytes) {
    // A null completion (already moved out) is skipped.
    if (completion) list_.push_back(Outcome{std::move(completion), error, bytes});
  }
  void deliver() {
    for (auto& outcome : list_) outcome.completion->complete(outcome.error, outcome.bytes);
    list_.clear();
  }

 private:
  std::vector<Outcome> list_;
};

}  // namespace

// ---- the shared core ----------------------------------------------------------------------------

class PipeCore {
 public:
  // directions_[i] carries the bytes written by side i; both directions get the same capacity.
  explicit PipeCore(std::size_t capacity) : directions_{Direction(capacity), Direction(capacity)} {}

  // Ids start at 1 and are unique across the pipe's two sides, so cancel can search both
  // directions.
  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    return ++last_id_;
  }

  // Side `index` reads from direction 1 - index and writes into direction `index`.
  void start_read(int index, std::vector<asio::mutable_buffer> buffers,
                  std::shared_ptr<PipeCompletion> completion, std::uint64_t id) {
    Outcomes outcomes;
    {
      std::lock_guard lock(mutex_);
      auto& from = directions_[1 - index];
      // This side has closed itself.
      if (from.reader_gone) {
        outcomes.add(std::move(completion), asio::error::operation_aborted, 0);
      } else if (from.read) {
        outcomes.add(std::move(completion), asio::error::in_progress, 0);
      } else if (total_size(buffers) == 0) {
        outcomes.add(std::move(completion), {}, 0);
      } else if (!from.bytes.empty()) {
        outcomes.add(std::move(completion), {}, from.bytes.take(buffers));
        // Freed room lets a parked write finish short. Example: capacity 4, ring full, 6-byte
        // write parked; a read takes 3, so put stores 3 and the write completes with 3.
        refill_from_pending_write(from, outcomes);
      } else if (from.writer_gone) {
        outcomes.add(std::move(completion), asio::error::eof, 0);
      } else {
        // Settled later by the peer's start_write, by finish_writing, by close or by cancel.
        from.read.emplace(PendingTransfer<std::vector<asio::mutable_buffer>>{
            id, std::move(buffers), std::move(completion)});
      }
    }
    outcomes.deliver();
  }

  void start_write(int index, std::vector<asio::const_buffer> buffers,
                   std::shared_ptr<PipeCompletion> completion, std::uint64_t id) {
    Outcomes outcomes;
    {
      std::lock_guard lock(mutex_);
      auto& to = directions_[index];
      // This side already shut down or closed its writing.
      if (to.writer_gone) {
        outcomes.add(std::move(completion), asio::error::operation_aborted, 0);
      } else if (to.reader_gone) {
        outcomes.add(std::move(completion), asio::error::broken_pipe, 0);
      } else if (to.write) {
        outcomes.add(std::move(completion), asio::error::in_progress, 0);
      } else if (total_size(buffers) == 0) {
        outcomes.add(std::move(completion), {}, 0);
      } else if (to.bytes.space() > 0) {
        outcomes.add(std::move(completion), {}, to.bytes.put(buffers));
        // A read can be parked here only while the ring was empty, so it is served from the new
        // bytes.
        serve_pending_read(to, outcomes);
      } else {
        to.write.emplace(PendingTransfer<std::vector<asio::const_buffer>>{id, std::move(buffers),
                                                                          std::move(completion)});
      }
    }
    outcomes.deliver();
  }

  void shutdown_write(int index) {
    Outcomes outcomes;
    {
      std::lock_guard lock(mutex_);
      finish_writing(directions_[index], outcomes);
    }
    outcomes.deliver();
  }

  void close(int index) {
    Outcomes outcomes;
    {
      std::lock_guard lock(mutex_);
      // A second close (explicit, then from the destructor) finds the flags set and nothing
      // parked, so it changes nothing.
      finish_writing(directions_[index], outcomes);
      auto& incoming = directions_[1 - index];
      // Nothing more will be read from the peer: buffered bytes are dropped, and the peer's parked
      // write fails with broken_pipe.
      incoming.reader_gone = true;
      incoming.bytes.clear();
      if (incoming.read) {
        outcomes.add(std::move(incoming.read->completion), asio::error::operation_aborted, 0);
        incoming.read.reset();
      }
      if (incoming.write) {
        outcomes.add(std::move(incoming.write->completion), asio::error::broken_pipe, 0);
        incoming.write.reset();
      }
    }
    outcomes.deliver();
  }

  // An id that already finished matches nothing, so a late cancellation signal is harmless.
  void cancel(std::uint64_t id) {
    Outcomes outcomes;
    {
      std::lock_guard lock(mutex_);
      for (auto& direction : directions_) {
        if (direction.read && direction.read->id == id) {
          outcomes.add(std::move(direction.read->completion), asio::error::operation_aborted, 0);
          direction.read.reset();
        }
        if (direction.write && direction.write->id == id) {
          outcomes.add(std::move(direction.write->completion), asio::error::operation_aborted, 0);
          direction.write.reset();
        }
      }
    }
    outcomes.deliver();
  }

 private:
  // The writer of `direction` is done: the reader drains, then sees end of file.
  static void finish_writing(Direction& direction, Outcomes& outcomes) {
    direction.writer_gone = true;
    // No more writing here, so a parked write aborts.
    if (direction.write) {
      outcomes.add(std::move(direction.write->completion), asio::error::operation_aborted, 0);
      direction.write.reset();
    }
    // With bytes still buffered, the reader drains them on later reads and only then gets eof.
    if (direction.read && direction.bytes.empty()) {
      outcomes.add(std::move(direction.read->completion), asio::error::eof, 0);
      direction.read.reset();
    }
  }

  static void refill_from_pending_write(Direction& direction, Outcomes& outcomes) {
    if (!direction.write) return;
    outcomes.add(std::move(direction.write->completion), {},
                 direction.bytes.put(direction.write->buffers));
    direction.write.reset();
  }

  static void serve_pending_read(Direction& direction, Outcomes& outcomes) {
    if (!direction.read) return;
    outcomes.add(std::move(direction.read->completion), {},
                 direction.bytes.take(direction.read->buffers));
    direction.read.reset();
  }

  std::mutex mutex_;
  Direction directions_[2];
  std::uint64_t last_id_ = 0;
};

// ---- the two sides ------------------------------------------------------------------------------

PipeSide::PipeSide(std::shared_ptr<PipeCore> core, int index, asio::any_io_executor executor)
    : core_(std::move(core)), index_(index), executor_(std::move(executor)) {}

PipeSide::~PipeSide() { close(); }

void PipeSide::close() { core_->close(index_); }

void PipeSide::shutdown_write() { core_->shutdown_write(index_); }

std::uint64_t PipeSide::next_id() { return core_->next_id(); }

void PipeSide::start_read(std::vector<asio::mutable_buffer> buffers,
                          std::shared_ptr<PipeCompletion> completion, std::uint64_t id) {
  core_->start_read(index_, std::move(buffers), std::move(completion), id);
}

void PipeSide::start_write(std::vector<asio::const_buffer> buffers,
                           std::shared_ptr<PipeCompletion> completion, std::uint64_t id) {
  core_->start_write(index_, std::move(buffers), std::move(completion), id);
}

// The cancellation slot may outlive the pipe; once the core is gone there is nothing to cancel.
void cancel_pipe_operation(const std::weak_ptr<PipeCore>& core, std::uint64_t id) {
  if (auto live = core.lock()) live->cancel(id);
}

}  // namespace detail

// ---- creating a pipe ----------------------------------------------------------------------------

DuplexPipe DuplexPipe::create(asio::any_io_executor executor, std::size_t capacity_each_way) {
  // A capacity of 0 would make the ring's modulo divide by zero.
  auto core = std::make_shared<detail::PipeCore>(capacity_each_way == 0 ? 1 : capacity_each_way);
  // Both sides share one core; `first` is side 0 and `second` is side 1.
  return DuplexPipe{
      PipeEnd(std::make_shared<detail::PipeSide>(core, 0, executor)),
      PipeEnd(std::make_shared<detail::PipeSide>(core, 1, std::move(executor))),
  };
}

}  // namespace hollesmirn::core::platform
