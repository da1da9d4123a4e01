/*
 * Holds the session's permission flags in one plain struct and gives each flag a JSON key through
 * the Record specialization below, which the JSON layer reads whenever a Welcome is encoded or
 * decoded. Every flag starts false and every table entry is marked with_default, so a Welcome that
 * leaves a key out yields false for that flag. The struct and the table have to stay in step,
 * because the table is what gives each member a key on the wire.
 */
#pragma once
// The permissions a session's Welcome grants, one flag each; absent ones are denied.

#include <string_view>
#include <tuple>

#include "core/json/json_record.hpp"

namespace hollesmirn::core::wire {

struct Abilities {
  bool print = false;
  bool clipboard_copy_out = false;
  bool clipboard_paste_in = false;
  bool file_download = false;
  bool file_upload = false;
  bool usb = false;
  bool scanner = false;
  bool audio = false;
  bool chat = false;
  bool recording = false;
  bool remote_shell = false;
  bool remote_shell_elevated = false;
  bool multi_monitor = false;
  bool session_transfer = false;
  bool collaboration = false;
  bool sso_session = false;
  bool wake_on_lan = false;
  bool endpoint_reboot = false;
  bool reconnect_session = false;
  bool custom_branding = false;
  bool session_suspend_resume = false;
  bool published_app_launch = false;
  bool local_folder_sharing = false;
  bool desktop_sharing_admin = false;
  bool session_profile_metadata = false;
  bool client_download_metadata = false;

  // Compares all twenty-six flags member by member. Welcome's defaulted equality needs this
  // operator, because Welcome holds an Abilities member.
  bool operator==(const Abilities&) const = default;
};

}  // namespace hollesmirn::core::wire

namespace hollesmirn::core::json {

template <>
struct Record<wire::Abilities> {
  using A = wire::Abilities;
  static constexpr std::string_view text = "struct Abilities";
  // There is one entry per member, in declaration order, and each key is spelled exactly like its
  // member. A flag added to the struct also needs a line here, with with_default, to keep the rule
  // that missing means denied.
  static constexpr auto fields = std::tuple{
      field<&A::print>("print").with_default(),
      field<&A::clipboard_copy_out>("clipboard_copy_out").with_default(),
      field<&A::clipboard_paste_in>("clipboard_paste_in").with_default(),
      field<&A::file_download>("file_download").with_default(),
      field<&A::file_upload>("file_upload").with_default(),
      field<&A::usb>("usb").with_default(),
      field<&A::scanner>("scanner").with_default(),
      field<&A::audio>("audio").with_default(),
      field<&A::chat>("chat").with_default(),
      field<&A::recording>("recording").with_default(),
      field<&A::remote_shell>("remote_shell").with_default(),
      field<&A::remote_shell_elevated>("remote_shell_elevated").with_default(),
      field<&A::multi_monitor>("multi_monitor").with_default(),
      field<&A::session_transfer>("session_transfer").with_default(),
      field<&A::collaboration>("collaboration").with_default(),
      field<&A::sso_session>("sso_session").with_default(),
      field<&A::wake_on_lan>("wake_on_lan").with_default(),
      field<&A::endpoint_reboot>("endpoint_reboot").with_default(),
      field<&A::reconnect_session>("reconnect_session").with_default(),
      field<&A::custom_branding>("custom_branding").with_default(),
      field<&A::session_suspend_resume>("session_suspend_resume").with_default(),
      field<&A::published_app_launch>("published_app_launch").with_default(),
      field<&A::local_folder_sharing>("local_folder_sharing").with_default(),
      field<&A::desktop_sharing_admin>("desktop_sharing_admin").with_default(),
      field<&A::session_profile_metadata>("session_profile_metadata").with_default(),
      field<&A::client_download_metadata>("client_download_metadata").with_default(),
  };
};

}  // namespace hollesmirn::core::json
