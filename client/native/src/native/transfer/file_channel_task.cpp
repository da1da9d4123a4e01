#include "native/transfer/file_channel_task.hpp"

// Sections: the peer's texts; the download desk (one handler per message kind); saving a
// finished download; the task's loop.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/log/log.hpp"
#include "base/text/bounded_text.hpp"
#include "base/text/saved_name.hpp"
#include "base/text/utf8.hpp"
#include "core/wire/file_msg.hpp"
#include "native/log_targets.hpp"
#include "native/transfer/download_save.hpp"
#include "native/transfer/sha256.hpp"
#include "native/transfer/upload_confirmation.hpp"
#include "native/transfer/upload_pacing.hpp"

namespace hollesmirn::native {
namespace {

using core::wire::FileMsg;

std::string_view transfer_id_of(const FileMsg& message) {
  return std::visit([](const auto& kind) -> std::string_view { return kind.transfer_id; },
                    message.value);
}

// ---- the peer's texts ---------------------------------------------------------------------------

// Each text of a message bounded once, as it is read: a reason becomes the line that the row,
// its breadcrumb and its notice show; an offered digest longer than a SHA-256 text can match
// none, and only its start is kept (the "…" keeps it from matching). The offered name is
// mapped to its saved name when the offer is taken.
void bound_peer_texts(FileMsg& message) {
  if (auto* reject = std::get_if<FileMsg::Reject>(&message.value)) {
    reject->reason = text::one_line_for_display(reject->reason);
  } else if (auto* complete = std::get_if<FileMsg::Complete>(&message.value)) {
    if (complete->reason) complete->reason = text::one_line_for_display(*complete->reason);
  } else if (auto* offer = std::get_if<FileMsg::OfferDownload>(&message.value)) {
    if (offer->sha256.size() > text::kMaxIdBytes) {
      offer->sha256 = text::cut_with_ellipsis(offer->sha256, text::kMaxIdBytes);
    }
  }
}

struct PendingDownload {
  std::string filename;                // the name it is saved under (text::saved_file_name)
  std::size_t offered_characters = 0;  // of the name as offered
  std::uint64_t size = 0;
  std::string sha256;
  std::uint64_t received = 0;  // bytes written so far
  // Made with the first bytes (or at the end of an empty download), in the downloads folder
  // of that moment; each chunk is written there before it is acknowledged.
  std::optional<DownloadFile> file;
  // Fed with each chunk as it is stored, so a completed download is not read once more.
  Sha256 digest;
};

// ---- the download desk --------------------------------------------------------------------------

class FileChannelDesk {
 public:
  FileChannelDesk(std::shared_ptr<TransferState> state, core::wire::Abilities abilities)
      : state_(std::move(state)), abilities_(abilities) {}

  void handle(FileMsg message) {
    std::visit([this](auto& kind) { on(kind); }, message.value);
  }

  // The encoded replies of the messages handled since the last call, in order.
  [[nodiscard]] std::vector<std::vector<std::uint8_t>> take_replies() {
    return std::exchange(replies_, {});
  }

 private:
  void reply(FileMsg::Kind message) {
    replies_.push_back(core::wire::encode_file_msg(FileMsg{std::move(message)}));
  }

  [[nodiscard]] bool has_row(const std::string& transfer_id) {
    std::lock_guard lock(state_->mutex);
    return find_transfer_row(state_->rows, transfer_id) != nullptr;
  }

  template <typename Change>
  void update_row(const std::string& transfer_id, Change change) {
    std::lock_guard lock(state_->mutex);
    if (TransferRecord* row = find_transfer_row(state_->rows, transfer_id)) change(*row);
  }

  void on(FileMsg::OfferUpload& offer) {
    reply(FileMsg::Reject{offer.transfer_id, "wrong-direction"});
  }

  void on(FileMsg::OfferDownload& offer) {
    // The row and every notice name the file as it is saved, never more than the disk holds.
    std::string saved_name = text::saved_file_name(offer.filename);
    std::string shown = text::shown_name(saved_name);
    if (!abilities_.file_download) {
      reply(FileMsg::Reject{offer.transfer_id, "no-ability"});
      push_notice(*state_, "download " + shown + " denied — no ability");
      return;
    }
    if (offer.size > kTransferSizeCap) {
      const std::string size = std::to_string(offer.size);
      const std::string cap = std::to_string(kTransferSizeCap);
      reply(FileMsg::Reject{offer.transfer_id, "over-ui-cap:" + size + ">" + cap});
      push_notice(*state_, "download " + shown + " rejected — " + size + " bytes over " + cap +
                               "-byte UI cap");
      return;
    }
    const auto replaced = pending_.find(offer.transfer_id);
    if (replaced != pending_.end()) {
      // The older offer will never complete; its row must not stay live for good.
      fail_transfer(*state_, offer.transfer_id, "duplicate-transfer-id");
      pending_bytes_ -= replaced->second.size;
      pending_.erase(replaced);
    }
    if (pending_.size() >= kMaxPendingDownloads ||
        pending_bytes_ + offer.size > kMaxPendingDownloadBytes) {
      reply(FileMsg::Reject{offer.transfer_id, "too-many-active"});
      push_notice(*state_, "download " + shown + " rejected — too many downloads in progress");
      return;
    }
    PendingDownload pending{
        saved_name, text::utf8_character_count(offer.filename), offer.size, offer.sha256, 0, {},
        {}};
    pending_bytes_ += offer.size;
    pending_.insert_or_assign(offer.transfer_id, std::move(pending));
    {
      std::lock_guard lock(state_->mutex);
      insert_transfer_row(
          *state_,
          TransferRecord{offer.transfer_id, std::move(saved_name), offer.sha256, std::nullopt,
                         TransferStatus::queued(), std::chrono::steady_clock::now(), offer.size, 0,
                         TransferDirection::Download, std::move(shown)});
    }
    push_diag_line(*state_, "download: PASS offer accepted id=" + offer.transfer_id +
                                " size=" + std::to_string(offer.size));
    reply(FileMsg::Accept{offer.transfer_id});
  }

  void on(FileMsg::Accept& accept) {
    push_diag_line(*state_, "channel4: PASS accept received id=" + accept.transfer_id);
    record_upload_accept(*state_, accept.transfer_id);
  }

  void on(FileMsg::Reject& reject) {
    // An answer about no transfer of ours leaves no trace: a peer could send any number.
    if (!has_row(reject.transfer_id)) return;
    push_diag_line(*state_, "channel4: FAIL reject received id=" + reject.transfer_id +
                                " reason=" + reject.reason);
    fail_transfer(*state_, reject.transfer_id, reject.reason);
  }

  void on(FileMsg::Ack& ack) {
    if (!has_row(ack.transfer_id)) return;
    note_upload_ack(*state_, ack.transfer_id, ack.seq);
    record_upload_ack(*state_, ack.transfer_id, ack.seq);
    push_diag_line(*state_, "channel4: PASS ack received id=" + ack.transfer_id +
                                " seq=" + std::to_string(ack.seq));
  }

  void on(FileMsg::Chunk& chunk) {
    const auto found = pending_.find(chunk.transfer_id);
    if (found == pending_.end()) return;
    PendingDownload& pending = found->second;
    if (pending.received + chunk.data.size() > pending.size) {
      reply(FileMsg::Complete{chunk.transfer_id, false, "over-declared-size"});
      fail_transfer(*state_, chunk.transfer_id, "over-declared-size");
      forget(found);
      return;
    }
    // Acknowledged only once it is on the disk: a chunk that cannot be kept ends the download,
    // and the workspace hears so rather than count it delivered.
    if (auto stored = store(pending, chunk.data); !stored) {
      fail_save(chunk.transfer_id, stored.error());
      forget(found);
      return;
    }
    update_row(chunk.transfer_id, [received = pending.received](TransferRecord& row) {
      row.bytes_done = received;
      if (row.status.kind == TransferStatus::Kind::Queued) row.status = TransferStatus::streaming();
    });
    reply(FileMsg::Ack{chunk.transfer_id, chunk.seq});
    push_diag_line(*state_, "download: PASS ack sent id=" + chunk.transfer_id +
                                " seq=" + std::to_string(chunk.seq));
  }

  void on(FileMsg::Complete& complete) {
    const auto found = pending_.find(complete.transfer_id);
    if (found == pending_.end()) {
      // The server's verdict on an upload. Like a Reject, an answer about no transfer of ours
      // leaves no trace.
      if (!has_row(complete.transfer_id)) return;
      if (complete.success) {
        record_upload_verdict_success(*state_, complete.transfer_id);
      } else {
        fail_transfer(*state_, complete.transfer_id, complete.reason.value_or("server-aborted"));
      }
      return;
    }
    PendingDownload pending = std::move(found->second);
    forget(found);
    if (!complete.success) {
      fail_transfer(*state_, complete.transfer_id, complete.reason.value_or("server-aborted"));
      return;
    }
    save(complete.transfer_id, pending);
  }

  void forget(std::map<std::string, PendingDownload>::iterator entry) {
    pending_bytes_ -= entry->second.size;
    pending_.erase(entry);
  }

  // ---- saving a finished download ---------------------------------------------------------------

  // Writes the chunk's bytes into the download's partial file, made with the first of them.
  [[nodiscard]] Expected<void, std::string> store(PendingDownload& pending,
                                                  std::span<const std::uint8_t> bytes) {
    if (!pending.file) {
      std::optional<std::filesystem::path> chosen;
      {
        std::lock_guard lock(state_->mutex);
        chosen = state_->downloads_dir;
      }
      auto made = DownloadFile::create(downloads_folder(chosen), pending.filename);
      if (!made) return unexpected(std::move(made.error()));
      pending.file.emplace(std::move(*made));
    }
    if (auto written = pending.file->write(bytes); !written) return written;
    pending.digest.update(bytes);
    pending.received += bytes.size();
    return {};
  }

  // A download that could not be kept on this computer: the user and the workspace are told.
  void fail_save(const std::string& transfer_id, const std::string& reason) {
    log::warn(kFileTransferLogTarget, "download save failed",
              {{"id", transfer_id}, {"reason", reason}});
    reply(FileMsg::Complete{transfer_id, false, std::string(kSaveFailedReason) + reason});
    fail_transfer(*state_, transfer_id, reason);
  }

  void save(const std::string& transfer_id, PendingDownload& pending) {
    if (hex_digest(pending.digest.finish()) != pending.sha256) {
      // The workspace counted the file delivered: it hears that this computer threw it away.
      reply(FileMsg::Complete{transfer_id, false, "sha256-mismatch"});
      fail_transfer(*state_, transfer_id, "sha256 mismatch");
      return;
    }
    if (auto stored = store(pending, {}); !stored) {
      fail_save(transfer_id, stored.error());
      return;
    }
    auto saved = pending.file->keep();
    if (!saved) {
      fail_save(transfer_id, saved.error());
      return;
    }
    // What is on disk is what the row and the notice name, " (2)" and all.
    std::string saved_name = text::utf8_lossy(saved->filename().native());
    std::string shown = text::shown_name(saved_name);
    update_row(transfer_id, [&](TransferRecord& row) {
      row.bytes_done = row.size;
      row.status = TransferStatus::done();
      row.local_path = *saved;
      row.file_name = saved_name;
      row.shown_name = shown;
    });
    push_diag_line(*state_, "download: PASS saved id=" + transfer_id +
                                " bytes=" + std::to_string(pending.received) + " filename_len=" +
                                std::to_string(pending.offered_characters) + " path=redacted");
    push_notice(*state_, "downloaded " + shown);
  }

  std::shared_ptr<TransferState> state_;
  core::wire::Abilities abilities_;
  std::vector<std::vector<std::uint8_t>> replies_;
  std::map<std::string, PendingDownload> pending_;
  std::uint64_t pending_bytes_ = 0;  // declared sizes of everything in `pending_`
};

}  // namespace

// ---- the task's loop ----------------------------------------------------------------------------

asio::awaitable<void> file_channel_task(std::shared_ptr<TransferState> state,
                                        core::session::ByteQueue::Sender replies,
                                        core::wire::Abilities abilities,
                                        core::session::ByteQueue::Receiver inbound) {
  FileChannelDesk desk(std::move(state), abilities);
  while (auto payload = co_await inbound.receive()) {
    auto message = core::wire::decode_file_msg(*payload);
    if (!message) {
      log::debug(kFileTransferLogTarget, "file: bad inbound envelope",
                 {{"error", message.error().display()}});
      continue;
    }
    if (const std::size_t id_bytes = transfer_id_of(*message).size();
        id_bytes > text::kMaxIdBytes) {
      log::debug(kFileTransferLogTarget, "file: transfer id too long",
                 {{"bytes", std::to_string(id_bytes)}});
      continue;
    }
    bound_peer_texts(*message);
    desk.handle(std::move(*message));
    for (auto& encoded : desk.take_replies()) {
      // Waits for room rather than drop an answer the server is waiting for; fails only
      // once the connection is gone, and then nobody hears the rest either.
      (void)co_await replies.send(std::move(encoded));
    }
  }
}

}  // namespace hollesmirn::native
