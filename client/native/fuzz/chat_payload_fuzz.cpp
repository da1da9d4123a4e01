// Any chat payload gives one incoming history entry within its bounds, and any bytes read as a
// contacts text give valid contacts without hanging.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/text/text_bounds.hpp"
#include "base/text/utf8.hpp"
#include "native/chat/chat_contacts.hpp"
#include "native/chat/chat_message.hpp"

// Each input is read twice, as a received chat payload and as contacts text; any broken bound
// traps, so the fuzzer keeps the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::native;
  using hollesmirn::text::utf8_character_count;
  const auto entry = read_received_chat(std::span<const std::uint8_t>(data, size));
  // Whatever the bytes, the entry must be incoming, its text valid UTF-8, and its text, sender and
  // recipient within their character limits.
  if (!entry.incoming || utf8_character_count(entry.text) > kMaxChatTextCharacters ||
      utf8_character_count(entry.from) > hollesmirn::text::kKeptNameCharacters ||
      utf8_character_count(entry.to) > hollesmirn::text::kKeptNameCharacters ||
      !hollesmirn::text::is_valid_utf8(entry.text)) {
    __builtin_trap();
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ContactRouting routing{"hollesmirn.example", {"corp.test"}};
  for (const ChatContact& contact : load_chat_contacts(text, routing)) {
    // Each contact needs an address under kMaxNameBytes containing '@', a non-empty display name
    // within the character limit, and the id "addr:" followed by its address.
    if (contact.address.size() >= hollesmirn::text::kMaxNameBytes ||
        utf8_character_count(contact.display_name) > hollesmirn::text::kKeptNameCharacters ||
        contact.address.find('@') == std::string::npos || contact.display_name.empty() ||
        contact.id != "addr:" + contact.address) {
      __builtin_trap();
    }
  }
  return 0;
}
