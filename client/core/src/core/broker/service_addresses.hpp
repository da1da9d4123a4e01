#pragma once
// The built-in service addresses. Each has a compiled-in default that an environment
// variable can override, so a test or a private deployment can point the client elsewhere.

#include <string>

namespace hollesmirn::core::broker {

// HOLLESMIRN_BROKER_URL: the broker shown in the sign-in form.
[[nodiscard]] std::string default_broker_url();
// HOLLESMIRN_ADMIN_CONSOLE_URL: the administration portal opened from the admin-passkey screen.
[[nodiscard]] std::string admin_console_url();
// HOLLESMIRN_DOWNLOADS_URL: the downloads page of the update notice.
[[nodiscard]] std::string downloads_page_url();
// HOLLESMIRN_SUPPORT_ADDRESS: the mail address of the built-in support chat contact.
[[nodiscard]] std::string support_contact_address();
// HOLLESMIRN_MAIL_DOMAIN: the organisation's own mail domain (no "@"); chat contacts in it
// are routed to support.
[[nodiscard]] std::string organisation_mail_domain();

}  // namespace hollesmirn::core::broker
