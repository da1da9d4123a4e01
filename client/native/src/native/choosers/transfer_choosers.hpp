#pragma once
// The three choosers the user starts from the session: upload files, upload a folder, and
// where downloads are saved. Each runs on a detached thread of its own that owns its copy of
// the session's TransferContext, so the user interface keeps drawing while a dialog is open;
// results reach the rest of the client only through the transfer table and the upload path.

#include <string_view>

#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native {

inline constexpr std::string_view kUploadFolderTitle =
    "Choose a folder to upload to your Hollesmirn session";
inline constexpr std::string_view kUploadFilesTitle =
    "Choose files to upload to your Hollesmirn session";
inline constexpr std::string_view kDownloadsDirTitle =
    "Choose where Hollesmirn should save downloads";

// Thread bodies; they block until the dialog closes and its choice is handed on.
void pick_upload_folder(TransferContext context);
void pick_upload_files(TransferContext context);
void pick_downloads_dir(TransferContext context);

// Start the body on a new detached thread and return at once.
void upload_folder_picker_thread_start(TransferContext context);
void upload_files_picker_thread_start(TransferContext context);
void downloads_dir_picker_thread_start(TransferContext context);

}  // namespace hollesmirn::native
