/*
 * Each service address comes from its environment variable when that is set and not empty,
 * otherwise from the compiled-in default. Every call reads the environment again, so nothing is
 * cached.
 */
#include "core/broker/service_addresses.hpp"

#include <cstdlib>
#include <string_view>

namespace hollesmirn::core::broker {
namespace {

std::string setting(const char* variable, std::string_view built_in) {
  const char* value = std::getenv(variable);
  // An empty variable counts as unset, so HOLLESMIRN_BROKER_URL="" still gives the built-in
  // broker; a set value is copied into the returned string.
  if (value != nullptr && *value != '\0') return value;
  return std::string(built_in);
}

}  // namespace

std::string default_broker_url() {
  return setting("HOLLESMIRN_BROKER_URL", "https://broker.hollesmirn.example");
}

std::string admin_console_url() {
  return setting("HOLLESMIRN_ADMIN_CONSOLE_URL", "https://admin.hollesmirn.example/");
}

std::string downloads_page_url() {
  return setting("HOLLESMIRN_DOWNLOADS_URL",
                 "https://www.hollesmirn.example/app/downloads/current-version/");
}

std::string support_contact_address() {
  return setting("HOLLESMIRN_SUPPORT_ADDRESS", "support@hollesmirn.example");
}

std::string organisation_mail_domain() {
  return setting("HOLLESMIRN_MAIL_DOMAIN", "hollesmirn.example");
}

}  // namespace hollesmirn::core::broker
