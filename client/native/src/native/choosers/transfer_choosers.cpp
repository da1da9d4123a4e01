/*
 * Runs a desktop chooser on a detached thread and hands on its choice. Picked upload paths go to
 * upload_picked_path one by one; a picked downloads folder is checked, written to the transfer
 * state under its mutex, then saved to the settings. Each body returns without a word when nothing
 * was chosen, and a thread that cannot start is reported as a notice instead of an exception.
 */
#include "native/choosers/transfer_choosers.hpp"

#include <pthread.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log/log.hpp"
#include "native/choosers/native_picker.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/transfer/folder_upload.hpp"
#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

void start_detached(void (*body)(TransferContext), TransferContext context) {
  // Keep a share of the table: the context moves into the thread.
  const std::shared_ptr<TransferState> state = context.state;
  try {
    std::thread([body, context = std::move(context)]() mutable {
      // Names the thread so tools that list threads show it as the chooser's.
      pthread_setname_np(pthread_self(), "file-chooser");
      body(std::move(context));
    }).detach();
  } catch (const std::system_error& error) {
    log::warn("choosers", "file chooser thread could not start", {{"error", error.what()}});
    if (state) push_notice(*state, std::string("could not open the file chooser: ") + error.what());
  }
}

}  // namespace

void pick_upload_folder(TransferContext context) {
  const std::vector<std::string> chosen = run_native_picker(PickerMode::Folder, kUploadFolderTitle);
  if (chosen.empty()) return;
  // In folder mode only the first printed path is used.
  upload_picked_path(context, fs::path(chosen.front()));
}

void pick_upload_files(TransferContext context) {
  const std::vector<std::string> chosen = run_native_picker(PickerMode::Files, kUploadFilesTitle);
  if (chosen.empty()) return;
  // Each file is handed on separately, in the order the chooser printed them.
  for (const std::string& path : chosen) upload_picked_path(context, fs::path(path));
  // Three chosen files give "ui-picker: queued 3 selected file(s)".
  push_diag_line(*context.state,
                 "ui-picker: queued " + std::to_string(chosen.size()) + " selected file(s)");
}

void pick_downloads_dir(TransferContext context) {
  const std::vector<std::string> chosen = run_native_picker(PickerMode::Folder, kDownloadsDirTitle);
  if (chosen.empty()) return;
  const std::string& folder = chosen.front();
  TransferState& state = *context.state;

  std::error_code error;
  // The error_code overload reports a failure here instead of throwing.
  const fs::file_status status = fs::status(folder, error);
  if (error) {
    push_notice(state, "could not set downloads dir: " + error.message());
    return;
  }
  if (!fs::is_directory(status)) {
    push_notice(state, "not a directory; downloads dir unchanged");
    return;
  }
  {
    // The lock covers only the write; notices are pushed after it is released.
    std::lock_guard lock(state.mutex);
    state.downloads_dir = fs::path(folder);
  }
  push_notice(state, "downloads \u2192 " + folder);

  // The saved settings are loaded first so that only downloads_dir changes in what is written
  // back.
  PersistedSettings settings = load_settings();
  settings.downloads_dir = fs::path(folder);
  // On a failed save the new folder still applies, but only for this run.
  if (auto saved = save_settings(settings); !saved) {
    push_notice(state, "downloads dir set but not saved across launches: " + saved.error().text);
  }
}

void upload_folder_picker_thread_start(TransferContext context) {
  // Each starter moves the context into the new thread along with its body.
  start_detached(&pick_upload_folder, std::move(context));
}

void upload_files_picker_thread_start(TransferContext context) {
  start_detached(&pick_upload_files, std::move(context));
}

void downloads_dir_picker_thread_start(TransferContext context) {
  start_detached(&pick_downloads_dir, std::move(context));
}

}  // namespace hollesmirn::native
