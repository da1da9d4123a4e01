#pragma once
// The screen state: one `UiPhase` value at a time, held in SharedUiState. Plain data only;
// the screens draw it and background tasks replace it (or edit it in place after checking
// the variant).
//
// Sections: enums; the seven variants; UiPhase itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/text/bounded_text.hpp"
#include "core/broker/broker_bodies.hpp"
#include "core/broker/manual_update_hint.hpp"
#include "core/util/attachment.hpp"

namespace hollesmirn::core::rfb {
struct RfbSession;
}  // namespace hollesmirn::core::rfb
namespace hollesmirn::core::session {
struct SessionWelcome;
struct TrafficCounters;
}  // namespace hollesmirn::core::session
namespace hollesmirn::core::wire {
struct Abilities;
}  // namespace hollesmirn::core::wire
namespace hollesmirn::core::broker {
class SessionControl;
}  // namespace hollesmirn::core::broker

namespace hollesmirn::core::ui_state {

// ---- enums --------------------------------------------------------------------------------------

enum class TwoFactorMode : std::uint8_t { AuthenticatorCode = 0, RecoveryCode = 1 };

// The main window's arrangement.
enum class WindowMode : std::uint8_t { ThisScreen = 0, AllScreens = 1, CompactLogin = 2 };

// ---- the seven variants -------------------------------------------------------------------------

// The variants, one struct each; UiPhase::Login and so on name them.
// Phases hold passwords, codes and tokens: none of them has a log formatter.
namespace ui_phase {

struct Login {
  std::string server;
  std::string username;
  std::string password;
  std::optional<std::string> error;
  std::optional<std::string> info;
  bool remember_device = false;
  bool all_screens = false;

  bool operator==(const Login&) const = default;
};

struct PasswordReset {
  std::string server;
  std::string username;
  std::vector<broker::PasswordResetQuestion> questions;
  std::vector<std::string> answers;  // one per question
  std::string new_password;
  std::string confirm_password;
  std::optional<std::string> challenge;
  std::optional<std::string> reset_token;
  std::optional<std::string> error;
  std::optional<std::string> info;
  std::uint64_t request_number = 0;  // the step request whose answer may still land here
  bool busy = false;

  bool operator==(const PasswordReset&) const = default;
};

struct TwoFactor {
  std::string server;
  std::string username;
  std::string challenge;
  std::string code;
  std::string recovery_code;
  std::optional<std::string> error;
  TwoFactorMode mode = TwoFactorMode::AuthenticatorCode;
  bool verifying = false;
  bool remember_device = false;
  bool all_screens = false;
  std::uint8_t failed_attempts = 0;  // saturates at 255

  bool operator==(const TwoFactor&) const = default;
};

struct AdminPasskey {
  std::string server;
  std::string username;
  std::string admin_url;
  std::optional<std::string> info;
  bool registration_required = false;

  bool operator==(const AdminPasskey&) const = default;
};

struct Connecting {
  std::string server;
  std::string username;
  std::string password;
  std::optional<std::string> token;  // bearer from the two-factor step: skip the password
  bool remember_device = false;
  bool all_screens = false;

  bool operator==(const Connecting&) const = default;
};

// The live session: shares of its handles. Replacing the phase releases these shares only.
struct Session {
  std::string multiplex_address;
  std::shared_ptr<session::SessionWelcome> welcome;
  std::optional<broker::ManualUpdateHint> update_hint;
  std::shared_ptr<rfb::RfbSession> rfb;
  std::shared_ptr<session::TrafficCounters> traffic;
  std::shared_ptr<broker::SessionControl> control;
  std::shared_ptr<const wire::Abilities> abilities;  // after the start-up's audio switch
  bool all_screens = false;
  struct ViewerTag;                    // bound by the program to its viewer state
  util::Attachment<ViewerTag> viewer;  // the program's state for drawing this session
};

struct SignedOut {
  std::string reason;  // as the screen shows it
  // One line for each file transfer the ended session left unfinished, as the screen lists
  // them: the user's last word on each.
  std::vector<std::string> unfinished_transfers{};

  // The phase for a reason that may carry a broker's or workspace's text (an address, a
  // refusal): kept as the screen shows it, one line of at most text::kShownTextCharacters.
  [[nodiscard]] static SignedOut because(std::string_view why) {
    return SignedOut{text::one_line_for_display(why)};
  }

  bool operator==(const SignedOut&) const = default;
};

}  // namespace ui_phase

// ---- UiPhase itself -----------------------------------------------------------------------------

struct UiPhase {
  using Login = ui_phase::Login;
  using PasswordReset = ui_phase::PasswordReset;
  using TwoFactor = ui_phase::TwoFactor;
  using AdminPasskey = ui_phase::AdminPasskey;
  using Connecting = ui_phase::Connecting;
  using Session = ui_phase::Session;
  using SignedOut = ui_phase::SignedOut;

  using Variant =
      std::variant<Login, PasswordReset, TwoFactor, AdminPasskey, Connecting, Session, SignedOut>;

  Variant value;

  UiPhase() = default;
  template <typename T>
  requires(!std::is_same_v<std::decay_t<T>, UiPhase> && std::is_constructible_v<Variant, T&&>)
      UiPhase(T&& phase)
      : value(std::forward<T>(phase)) {}  // NOLINT: a phase is a UiPhase

  template <typename T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  [[nodiscard]] T* get_if() {
    return std::get_if<T>(&value);
  }
  template <typename T>
  [[nodiscard]] const T* get_if() const {
    return std::get_if<T>(&value);
  }
};

}  // namespace hollesmirn::core::ui_state
