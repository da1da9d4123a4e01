/*
 * Writes the ICE server list under the ice_servers JSON field and reads a list back, each entry
 * decoded as WebRtcIceServerConfig.
 */
#include "wire/ice_server_config.hpp"

namespace hollesmirn::core {

void write_ice_servers_field(JsonWriter& writer,
                             const std::vector<WebRtcIceServerConfig>& servers) {
  json::write_field(writer, "ice_servers", servers);
}

JsonResult<std::vector<WebRtcIceServerConfig>> read_ice_server_config(json::Bytes value) {
  return json::decode_held<std::vector<WebRtcIceServerConfig>>(value);
}

}  // namespace hollesmirn::core
