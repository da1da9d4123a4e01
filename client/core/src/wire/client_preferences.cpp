/*
 * Writes client preferences under the JSON field client_preferences and reads them back with the
 * same held decoder.
 */
#include "wire/client_preferences.hpp"

namespace hollesmirn::core {

void write_client_preferences_field(JsonWriter& writer, const ClientPreferences& preferences) {
  json::write_field(writer, "client_preferences", preferences);
}

JsonResult<ClientPreferences> read_client_preferences(json::Bytes value) {
  return json::decode_held<ClientPreferences>(value);
}

}  // namespace hollesmirn::core
