#pragma once
// The request watcher: a thread of its own that looks at the screen state each time it changes
// and starts one connect task for each entry into `Connecting`.

#include <memory>
#include <stop_token>

#include "core/platform/runtime.hpp"
#include "core/sign_in/connect_task.hpp"
#include "core/ui_state/shared_ui_state.hpp"

namespace hollesmirn::core::sign_in {

// Runs until `stop` is requested; the program's watcher is never stopped.
void broker_request_poller(std::shared_ptr<platform::Runtime> runtime, ui_state::SharedUiState ui,
                           StartSession start_session, std::stop_token stop = {});

// The entry of the program's detached watcher thread; never returns.
void broker_poller_thread_start(std::shared_ptr<platform::Runtime> runtime,
                                ui_state::SharedUiState ui, StartSession start_session);

}  // namespace hollesmirn::core::sign_in
