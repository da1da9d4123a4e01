// The chat contact list: CSV rows, addresses and their routes, and where the rows come from.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native/chat/chat_contacts.hpp"
#include "native/chat/contacts_csv.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

using testing::ScopedEnvironment;
using testing::ScratchFolder;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Collects every row the parser yields, passing the same position so that each call resumes where
// the last one stopped. The loop ends at the first call that returns no row. Example: "a,b\ne,f\n"
// gives {"a","b"} and then {"e","f"}, and the third call returns nothing.
Rows rows_of(std::string_view text) {
  Rows rows;
  std::size_t position = 0;
  while (auto row = parse_contacts_csv_row(text, position)) {
    rows.emplace_back(row->display_name, row->address);
  }
  return rows;
}

TEST(ContactsCsv, RowsGiveTheirFirstTwoFieldsWithoutQuoting) {
  const struct {
    const char* name;
    std::string text;
    Rows rows;
  } cases[] = {
      {"name and address, address alone",
       "Ada Lovelace, ADA@Example.COM\nbob@example.com\n",
       {{"Ada Lovelace", " ADA@Example.COM"}, {"", "bob@example.com"}}},
      {"further fields ignored, CR LF", "a,b,c,d\r\ne,f\r\n", {{"a", "b"}, {"e", "f"}}},
      {"quotes are ordinary characters", "\"Doe, John\",john@x.org", {{"\"Doe", " John\""}}},
      {"a stray quote swallows nothing",
       "Ada,ada@x.org\n\"Bob, bob@x.org\nCarol,carol@x.org\nDan,dan@x.org\n",
       {{"Ada", "ada@x.org"},
        {"\"Bob", " bob@x.org"},
        {"Carol", "carol@x.org"},
        {"Dan", "dan@x.org"}}},
      {"quote inside a field stays", "O\"Brien,o@x", {{"O\"Brien", "o@x"}}},
      {"address then comma", "addr@x,\n", {{"addr@x", ""}}},
      {"a lone carriage return stays in the field", "a,b\rc\n", {{"a", "b\rc"}}},
      {"empty lines", "\n\r\n", {{"", ""}, {"", ""}}},
      {"nothing", "", {}},
  };
  // All cases share one EXPECT, so the trace tags a failure with the case that produced it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(c.text), c.rows);
  }
}

// Shared routing for the table tests: the first domain routes to Support and the two listed
// domains route to Internal. Anything else becomes ExternalPolicyControlled, as the cases below
// show.
const ContactRouting kRouting{"hollesmirn.example", {"corp.test", "partner.test"}};

TEST(ChatContacts, AddressesAreTrimmedLoweredCheckedAndRouted) {
  // "@corp.test" is 10 bytes, so this is 244 'a's and the whole address is exactly 254 bytes. The
  // "255 bytes" case adds one 'a' and is refused, which places the limit at 254.
  const std::string long_local(254 - std::string("@corp.test").size(), 'a');
  const struct {
    std::string name;
    std::string address;
    std::optional<ChatContact> contact;
  } cases[] = {
      {" Ada ", " ADA@Corp.Test\t",
       ChatContact{"addr:ada@corp.test", "Ada", "ada@corp.test", ContactRoute::Internal}},
      {"", "help@HOLLESMIRN.example",
       ChatContact{"addr:help@hollesmirn.example", "help@hollesmirn.example",
                   "help@hollesmirn.example", ContactRoute::Support}},
      {"P", "p@partner.test",
       ChatContact{"addr:p@partner.test", "P", "p@partner.test", ContactRoute::Internal}},
      {"Sub", "x@sub.corp.test",
       ChatContact{"addr:x@sub.corp.test", "Sub", "x@sub.corp.test",
                   ContactRoute::ExternalPolicyControlled}},
      {"Tail", "x@corp.test.evil",
       ChatContact{"addr:x@corp.test.evil", "Tail", "x@corp.test.evil",
                   ContactRoute::ExternalPolicyControlled}},
      {"\u00a0\u00c9mile\u2003", "\u00c9MILE@corp.test",
       ChatContact{"addr:\u00c9mile@corp.test", "\u00c9mile", "\u00c9mile@corp.test",
                   ContactRoute::Internal}},
      {"two\r\nlines", "t@corp.test",
       ChatContact{"addr:t@corp.test", "two\r\nlines", "t@corp.test", ContactRoute::Internal}},
      {"254 bytes", long_local + "@corp.test",
       ChatContact{"addr:" + long_local + "@corp.test", "254 bytes", long_local + "@corp.test",
                   ContactRoute::Internal}},
      {"255 bytes", long_local + "a@corp.test", std::nullopt},
      {"no at sign", "nobody.example.com", std::nullopt},
      {"empty", "  ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.address);
    // Classification returns no contact for a blank address, one without '@', or one over the
    // length limit.
    EXPECT_EQ(classify_contact_address(c.name, c.address, kRouting), c.contact);
  }
}

// This uses the two-argument overload, which takes its routing from the environment. The cases
// show the following. With nothing set, corp.test is external and the default organisation domain
// is support. Entries are trimmed, lowercased and stripped of leading '@' signs, and empty ones
// are ignored. Partial names such as "corp" or "test" match nothing. The organisation domain
// routes to Support even when it is also listed as internal.
TEST(ChatContacts, InternalDomainsAndTheOrganisationDomainComeFromTheEnvironment) {
  const struct {
    std::optional<std::string> internal;
    std::optional<std::string> organisation;
    ContactRoute corp_route;     // for p@corp.test
    ContactRoute default_route;  // for s@hollesmirn.example
  } cases[] = {
      {std::nullopt, std::nullopt, ContactRoute::ExternalPolicyControlled, ContactRoute::Support},
      {" @Corp.TEST ", std::nullopt, ContactRoute::Internal, ContactRoute::Support},
      {"other.test,,@@corp.test", std::nullopt, ContactRoute::Internal, ContactRoute::Support},
      {",, ,@", std::nullopt, ContactRoute::ExternalPolicyControlled, ContactRoute::Support},
      {"corp", std::nullopt, ContactRoute::ExternalPolicyControlled, ContactRoute::Support},
      {"test", std::nullopt, ContactRoute::ExternalPolicyControlled, ContactRoute::Support},
      {std::nullopt, "@Corp.Test", ContactRoute::Support, ContactRoute::ExternalPolicyControlled},
      {"hollesmirn.example", "corp.test", ContactRoute::Support, ContactRoute::Internal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internal.value_or("(unset)") + " / " + c.organisation.value_or("(unset)"));
    ScopedEnvironment variables;
    // A nullopt value is the unset case, as the trace label names it.
    variables.set("HOLLESMIRN_CHAT_INTERNAL_DOMAINS", c.internal);
    variables.set("HOLLESMIRN_MAIL_DOMAIN", c.organisation);
    // Both addresses are well formed, so a contact must come back and the -> is not on an empty
    // optional.
    EXPECT_EQ(classify_contact_address("", "p@corp.test")->route, c.corp_route);
    EXPECT_EQ(classify_contact_address("", "s@hollesmirn.example")->route, c.default_route);
  }
}

TEST(ChatContacts, LoadingSkipsRowsWithoutAnAddressAndKeepsTheOrder) {
  const auto contacts = load_chat_contacts(
      "Ada, ADA@Corp.Test\nbob@x.org\nno address here\n\n\"Doe, John\",john@x.org\n"
      "\"Doe\",john@x.org\nlate@x.org,\n",
      kRouting);
  std::vector<std::string> shown;
  for (const auto& contact : contacts)
    shown.push_back(contact.display_name + "=" + contact.address);
  EXPECT_EQ(shown, (std::vector<std::string>{"Ada=ada@corp.test", "bob@x.org=bob@x.org",
                                             "\"Doe\"=john@x.org"}));
}

// What the contact list of a session holds, by address, for each source.
TEST(CollectChatContacts, SupportFirstThenTheFileOrElseTheAddressBookExport) {
  // The script exits 3 unless it gets exactly the single argument --format=csv, so the invocation
  // is checked too. Its second row repeats the support address and must be dropped. Its third row
  // carries byte 0377, which is invalid UTF-8 and is expected back as U+FFFD rather than spoiling
  // the export.
  const std::string export_ok =
      "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = --format=csv ] || exit 3\n"
      "printf 'Eve,EVE@x.org\\nsupport@hollesmirn.example\\nBad \\377,bad@x.org\\n'\n";
  // Prints a valid row and then fails. The expected lists hold only support, so a failed export
  // contributes nothing.
  const std::string export_fails = "#!/bin/sh\nprintf 'Eve,eve@x.org\\n'\nexit 1\n";
  // None leaves the variable unset, Missing names a path with no file behind it, and Fifo names a
  // pipe that no one writes to.
  enum class File { None, Missing, Regular, Fifo };
  const struct {
    const char* name;
    File file;
    std::string file_text;
    std::optional<std::string> export_script;  // none: no export program on PATH
    std::vector<std::string> addresses;
    std::vector<std::string> names;
  } cases[] = {
      {"the file, duplicates dropped",
       File::Regular,
       "Again,SUPPORT@hollesmirn.example\nAda, ada@corp.test\n\"Doe\",john@x.org\n"
       "ada@corp.test\nnothing\n",
       export_ok,
       {"support@hollesmirn.example", "ada@corp.test", "john@x.org"},
       {"Hollesmirn Support", "Ada", "\"Doe\""}},
      {"an empty file is read",
       File::Regular,
       "",
       export_ok,
       {"support@hollesmirn.example"},
       {"Hollesmirn Support"}},
      {"no file named: the export",
       File::None,
       "",
       export_ok,
       {"support@hollesmirn.example", "eve@x.org", "bad@x.org"},
       {"Hollesmirn Support", "Eve", "Bad \ufffd"}},
      {"a missing file: the export",
       File::Missing,
       "",
       export_ok,
       {"support@hollesmirn.example", "eve@x.org", "bad@x.org"},
       {"Hollesmirn Support", "Eve", "Bad \ufffd"}},
      {"a file not UTF-8: the export",
       File::Regular,
       "Zed,z@x.org\n\xff\n",
       export_ok,
       {"support@hollesmirn.example", "eve@x.org", "bad@x.org"},
       {"Hollesmirn Support", "Eve", "Bad \ufffd"}},
      {"a FIFO nobody writes to reads as empty, without waiting",
       File::Fifo,
       "",
       export_ok,
       {"support@hollesmirn.example"},
       {"Hollesmirn Support"}},
      {"a failing export",
       File::None,
       "",
       export_fails,
       {"support@hollesmirn.example"},
       {"Hollesmirn Support"}},
      {"no export program",
       File::None,
       "",
       std::nullopt,
       {"support@hollesmirn.example"},
       {"Hollesmirn Support"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("hollesmirn-chat-test");
    ScopedEnvironment variables;
    const auto bin = scratch.path() / "bin";
    std::filesystem::create_directory(bin);
    if (c.export_script) {
      testing::write_executable(scratch / "bin/evolution-addressbook-export", *c.export_script);
    }
    // PATH holds only the scratch bin folder, so the scripted export program, or none at all, is
    // all that can be found.
    variables.set("PATH", bin.string());
    // Both settings are cleared so the support address and its domain take their defaults, which
    // the expected lists assume.
    variables.set("HOLLESMIRN_SUPPORT_ADDRESS", std::nullopt);
    variables.set("HOLLESMIRN_MAIL_DOMAIN", std::nullopt);
    std::optional<std::string> file;
    const auto path = scratch.path() / "contacts.csv";
    if (c.file == File::Regular) {
      testing::write_file(path, c.file_text);
      file = path.string();
    }
    if (c.file == File::Missing) file = path.string();
    if (c.file == File::Fifo) {
      // Nothing opens the write end, so collection must read the pipe as empty without blocking on
      // it.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      file = path.string();
    }
    variables.set("HOLLESMIRN_CHAT_CONTACTS_CSV", file);

    const auto contacts = collect_chat_contacts();
    std::vector<std::string> addresses;
    std::vector<std::string> names;
    for (const auto& contact : contacts) {
      addresses.push_back(contact.address);
      names.push_back(contact.display_name);
    }
    EXPECT_EQ(addresses, c.addresses);
    EXPECT_EQ(names, c.names);
    // Asserted before front(), because front() on an empty vector is undefined.
    ASSERT_FALSE(contacts.empty());
    EXPECT_EQ(contacts.front(), support_chat_contact());
    EXPECT_EQ(contacts.front().id, "support");
    EXPECT_EQ(contacts.front().route, ContactRoute::Support);
  }
}

// The support address is trimmed and lowercased from the environment, while the display name stays
// fixed.
TEST(CollectChatContacts, TheSupportAddressIsASetting) {
  ScopedEnvironment variables;
  variables.set("HOLLESMIRN_SUPPORT_ADDRESS", " Help@Desk.Example ");
  EXPECT_EQ(support_chat_contact(), (ChatContact{"support", "Hollesmirn Support",
                                                 "help@desk.example", ContactRoute::Support}));
}

}  // namespace
}  // namespace hollesmirn::native
