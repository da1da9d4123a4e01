#pragma once
// The session's floating file-transfer panel: upload buttons, a progress row for each of the
// newest transfers with the actions that fit its state, the latest notice, an optional audit
// section and, in download-only sessions, the choice of the local downloads folder.
// UI thread only, inside the frame's screen-state lock.

#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native::ui {

// The drawer in a floating area at the window's bottom-right corner.
void show_transfer_drawer(bool& transfer_drawer_open, bool& transfer_drawer_flag,
                          const TransferContext& context);

// The drawer's content at its fixed width.
void draw_transfer_drawer_wrapper(bool& transfer_drawer_open, const TransferContext& context,
                                  bool& transfer_drawer_flag);

// Header, panel, then the requests the panel collected (retry, dismiss the notice).
void draw_transfer_drawer(bool& transfer_drawer_open, const TransferContext& context,
                          bool& transfer_drawer_flag);

}  // namespace hollesmirn::native::ui
