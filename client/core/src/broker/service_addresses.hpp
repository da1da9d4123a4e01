#pragma once
// The built-in service addresses. Each has a compiled-in default that an environment
// variable can override, so a test or a private deployment can point the client elsewhere.

#include <string>

namespace hollesmirn::core {

// HOLLESMIRN_BROKER_URL: the broker shown in the sign-in form.
[[nodiscard]] std::string default_broker_url();
// HOLLESMIRN_ADMIN_CONSOLE_URL: the administration portal opened from the admin-passkey screen.
[[nodiscard]] std::string admin_console_url();
// HOLLESMIRN_DOWNLOADS_URL: the downloads page of the update notice.
[[nodiscard]] std::string downloads_page_url();

}  // namespace hollesmirn::core
