#pragma once
// Stands in for the session start-up until it is built: a created session ends at once on
// the signed-out screen with a text that says so.

#include "broker/connect_task.hpp"

namespace hollesmirn::native {

[[nodiscard]] core::StartSession placeholder_start_session();

}  // namespace hollesmirn::native
