/*
 * Reads an Abilities record from JSON bytes with the shared held decoder.
 */
#include "wire/abilities.hpp"

namespace hollesmirn::core {

JsonResult<Abilities> read_abilities(json::Bytes value) {
  return json::decode_held<Abilities>(value);
}

}  // namespace hollesmirn::core
