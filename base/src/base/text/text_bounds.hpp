#pragma once
// Every bound the program puts on a peer's text, each value named once. A workspace, a broker
// or an address book can send a text of any length; each one is bounded where it enters (the
// decoding step or the record it fills) by one of these, and nobody cuts it again.

#include <cstddef>

namespace hollesmirn::text {

// ---- shown --------------------------------------------------------------------------------------

// A line of peer text as it is shown: a reason, a notice or breadcrumb, a question, a printer.
inline constexpr std::size_t kShownTextCharacters = 300;

// A name or id shown inside a line of our own: a file name in a transfer row (its end, the
// type, kept), a transfer id.
inline constexpr std::size_t kShownNameCharacters = 80;

// A short value of a peer's quoted inside a text of our own: a bad value in a decoder's error,
// the version the update notice names. The "…" of a cut counts among them.
inline constexpr std::size_t kQuotedValueCharacters = 40;

// ---- kept ---------------------------------------------------------------------------------------

// A peer's reason kept in an error value (logged, then shown as a line).
inline constexpr std::size_t kKeptTextBytes = 1024;

// A person's name kept: a chat message's sender or recipient, an address-book contact.
inline constexpr std::size_t kKeptNameCharacters = 256;

// An id or digest taken from a peer: a transfer id (this client's own are under 40 bytes), the
// SHA-256 text of an offer (64).
inline constexpr std::size_t kMaxIdBytes = 64;

// A name as the system it is handed to holds it: a file name on disk, a mail address (shorter),
// a print job's title for the print service.
inline constexpr std::size_t kMaxNameBytes = 255;

}  // namespace hollesmirn::text
