#pragma once
// The chat contact list of a session: the built-in support contact first, then the
// contacts of the user's CSV file (HOLLESMIRN_CHAT_CONTACTS_CSV) or, when there is none to
// read, of the local address book's export. Each address is routed to support (the
// organisation's own mail domain), internal (HOLLESMIRN_CHAT_INTERNAL_DOMAINS) or external.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/chat/chat_state.hpp"

namespace hollesmirn::native {

// The address-book export runs inside the session start-up: it must not hold it up long.
inline constexpr std::chrono::milliseconds kAddressBookExportTimeLimit{10'000};

struct ContactRouting {
  std::string organisation_domain;            // lower case, no "@"; empty: nothing is support
  std::vector<std::string> internal_domains;  // lower case, no "@"
};

// The organisation's domain setting and HOLLESMIRN_CHAT_INTERNAL_DOMAINS, as read now.
[[nodiscard]] ContactRouting contact_routing_from_environment();

// `name` and `address` trimmed, the name kept to text::kKeptNameCharacters and the address's
// ASCII letters lower-cased; none when the address holds no "@" or text::kMaxNameBytes (255)
// bytes or more.
[[nodiscard]] std::optional<ChatContact> classify_contact_address(std::string_view name,
                                                                  std::string_view address,
                                                                  const ContactRouting& routing);
[[nodiscard]] std::optional<ChatContact> classify_contact_address(std::string_view name,
                                                                  std::string_view address);

// The contacts of every row of `text`, in order; rows without a valid address are skipped.
[[nodiscard]] std::vector<ChatContact> load_chat_contacts(std::string_view text,
                                                          const ContactRouting& routing);
[[nodiscard]] std::vector<ChatContact> load_chat_contacts(std::string_view text);

// "Hollesmirn Support" at the built-in support address.
[[nodiscard]] ChatContact support_chat_contact();

// The list for a new session. Blocks while it reads the file or runs the export.
[[nodiscard]] std::vector<ChatContact> collect_chat_contacts();

}  // namespace hollesmirn::native
