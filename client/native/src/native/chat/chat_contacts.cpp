/*
 * Builds the chat contact list of a session. collect_chat_contacts starts with the support
 * contact, then takes rows from the file named by HOLLESMIRN_CHAT_CONTACTS_CSV. When that variable
 * is unset or the file cannot be read, it takes them from the address-book export. Each row
 * becomes a contact through classify_contact_address, routed by settings read from the environment
 * whenever none are passed in. A later contact with an address already listed is dropped, so the
 * first one stays.
 */
#include "native/chat/chat_contacts.hpp"

// Sections: routing; where the rows come from; routing settings; one contact; rows of a text;
// the list.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>
#include <utility>

#include "base/text/ascii_case.hpp"
#include "base/text/text_bounds.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/broker/service_addresses.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/process.hpp"
#include "native/chat/contacts_csv.hpp"

namespace hollesmirn::native {
namespace {

// ---- routing ------------------------------------------------------------------------------------

// Trimmed, without leading "@", lower case; may be empty.
std::string normalised_domain(std::string_view piece) {
  std::string_view domain = text::trim_unicode_whitespace(piece);
  while (!domain.empty() && domain.front() == '@') domain.remove_prefix(1);
  // Only ASCII letters are lowered: " @@Example.ORG " becomes "example.org".
  return text::ascii_lower(domain);
}

bool in_domain(std::string_view address, std::string_view domain) {
  return !domain.empty() && address.size() > domain.size() && address.ends_with(domain) &&
         address[address.size() - domain.size() - 1] == '@';
}

ContactRoute route_of(std::string_view address, const ContactRouting& routing) {
  // The organisation's domain is checked first, so its addresses stay support even when also
  // listed as internal. Every other address is external, controlled by policy.
  if (in_domain(address, routing.organisation_domain)) return ContactRoute::Support;
  for (const std::string& domain : routing.internal_domains) {
    if (in_domain(address, domain)) return ContactRoute::Internal;
  }
  return ContactRoute::ExternalPolicyControlled;
}

// ---- where the rows come from -------------------------------------------------------------------

// The UTF-8 text of the file, whatever its type (a pipe from the shell is a fine source);
// none when it cannot be read. Opened without blocking, so a FIFO nobody writes to reads as
// empty instead of holding the start-up.
std::optional<std::string> read_contacts_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string bytes;
  char buffer[64 * 1024];
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried. Any other error ends the loop and makes the whole file
    // unreadable, never partly read.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Invalid UTF-8 rejects the whole file, and contact_rows then turns to the export.
  if (failed || !text::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> export_address_book() {
  core::platform::ProcessSpec command;
  command.arguments = {"evolution-addressbook-export", "--format=csv"};
  command.standard_error = core::platform::OutputMode::Discard;
  core::platform::RunOptions options;
  options.time_limit = kAddressBookExportTimeLimit;
  auto result = core::platform::run_process(command, options);
  // A failed run gives no rows. The export's output is made valid UTF-8 lossily instead of being
  // rejected, unlike the file's.
  if (!result || !result->success()) return std::nullopt;
  return text::utf8_lossy(result->standard_output);
}

std::optional<std::string> contact_rows() {
  if (auto path = core::platform::environment_text("HOLLESMIRN_CHAT_CONTACTS_CSV")) {
    // A file that is named but unreadable falls through to the export, just as an unset variable
    // does.
    if (auto text = read_contacts_file(*path)) return text;
  }
  return export_address_book();
}

}  // namespace

// ---- routing settings ---------------------------------------------------------------------------

ContactRouting contact_routing_from_environment() {
  ContactRouting routing;
  routing.organisation_domain = normalised_domain(core::broker::organisation_mail_domain());
  if (auto pieces = core::platform::environment_text("HOLLESMIRN_CHAT_INTERNAL_DOMAINS")) {
    std::string_view rest = *pieces;
    for (;;) {
      // The variable is split on commas: " a.org, @B.org,, " gives "a.org" and "b.org". Pieces
      // that end up empty are skipped.
      const std::size_t comma = rest.find(',');
      std::string domain = normalised_domain(rest.substr(0, comma));
      if (!domain.empty()) routing.internal_domains.push_back(std::move(domain));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return routing;
}

// ---- one contact --------------------------------------------------------------------------------

std::optional<ChatContact> classify_contact_address(std::string_view name, std::string_view address,
                                                    const ContactRouting& routing) {
  // An address book's name is kept as a chat sender's is: a person's name, not a page.
  const std::string_view trimmed_name =
      text::first_utf8_characters(text::trim_unicode_whitespace(name), text::kKeptNameCharacters);
  std::string lower = text::ascii_lower(text::trim_unicode_whitespace(address));
  // The checks apply to the trimmed, lowered address, so surrounding white space neither adds to
  // its length nor hides a missing "@".
  if (lower.find('@') == std::string::npos || lower.size() >= text::kMaxNameBytes) {
    return std::nullopt;
  }
  ChatContact contact;
  // The id is built from the lowered address, so the same address written in another case gets the
  // same id.
  contact.id = "addr:" + lower;
  // A blank name falls back to the address itself.
  contact.display_name = trimmed_name.empty() ? lower : std::string(trimmed_name);
  contact.route = route_of(lower, routing);
  contact.address = std::move(lower);
  return contact;
}

std::optional<ChatContact> classify_contact_address(std::string_view name,
                                                    std::string_view address) {
  return classify_contact_address(name, address, contact_routing_from_environment());
}

// ---- rows of a text -----------------------------------------------------------------------------

std::vector<ChatContact> load_chat_contacts(std::string_view text, const ContactRouting& routing) {
  std::vector<ChatContact> contacts;
  std::size_t position = 0;
  for (;;) {
    // parse_contacts_csv_row moves position forward, and the loop ends when it returns none. Rows
    // without a valid address are only skipped and do not end it.
    auto row = parse_contacts_csv_row(text, position);
    if (!row) break;
    if (auto contact = classify_contact_address(row->display_name, row->address, routing)) {
      contacts.push_back(std::move(*contact));
    }
  }
  return contacts;
}

std::vector<ChatContact> load_chat_contacts(std::string_view text) {
  return load_chat_contacts(text, contact_routing_from_environment());
}

// ---- the list -----------------------------------------------------------------------------------

ChatContact support_chat_contact() {
  ChatContact support;
  support.id = "support";
  support.display_name = "Hollesmirn Support";
  // Trimmed and lowered like every contact's address, so a row with the support address compares
  // equal to it.
  support.address =
      text::ascii_lower(text::trim_unicode_whitespace(core::broker::support_contact_address()));
  support.route = ContactRoute::Support;
  return support;
}

std::vector<ChatContact> collect_chat_contacts() {
  std::vector<ChatContact> contacts{support_chat_contact()};
  const std::optional<std::string> rows = contact_rows();
  if (!rows) return contacts;
  // Seeded with the support address, so a row naming it is dropped and support stays first under
  // its own name.
  std::unordered_set<std::string> addresses{contacts.front().address};
  for (ChatContact& contact : load_chat_contacts(*rows)) {
    if (addresses.insert(contact.address).second) contacts.push_back(std::move(contact));
  }
  return contacts;
}

}  // namespace hollesmirn::native
