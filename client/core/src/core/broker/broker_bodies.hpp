#pragma once
// The broker's answer bodies, as plain records. Reading them from JSON lives in
// broker_json.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hollesmirn::core::broker {

// Holds a bearer token: no log formatter.
struct LoginResponseBody {
  std::optional<std::string> bearer;
  std::optional<std::string> user_id;
  std::vector<std::string> roles;
  std::optional<std::string> stage;
  std::optional<std::string> challenge;

  bool operator==(const LoginResponseBody&) const = default;
};

// Holds the session capability: no log formatter.
struct SessionResponseBody {
  std::string session_id;
  std::string capability;
  std::string multiplex;  // "host:port"
  bool multiplex_tls = false;
  std::int64_t expires_at = 0;  // Unix seconds

  bool operator==(const SessionResponseBody&) const = default;
};

struct RecommendedVersionResponseBody {
  std::string recommended_version;
  std::optional<std::string> release_url;
  std::optional<std::string> metadata_url;

  bool operator==(const RecommendedVersionResponseBody&) const = default;
};

struct PasswordResetQuestion {
  std::string id;
  std::string prompt;

  bool operator==(const PasswordResetQuestion&) const = default;
};

// The most security questions an account's reset may ask. Each is answered from memory and every
// answer must be right: past a few dozen no person gets through, so a longer list is refused as
// the broker's error, where it arrives, before the window ever holds it.
inline constexpr std::size_t kMostPasswordResetQuestions = 32;

struct PasswordResetQuestionsResponseBody {
  std::string challenge;
  std::vector<PasswordResetQuestion> questions;

  bool operator==(const PasswordResetQuestionsResponseBody&) const = default;
};

// Holds a reset token: no log formatter.
struct PasswordResetVerifyResponseBody {
  std::string reset_token;

  bool operator==(const PasswordResetVerifyResponseBody&) const = default;
};

// The result of the three sign-in calls. Holds a bearer token: no log formatter.
struct LoginSuccess {
  std::string bearer;
  std::string user_id;
  std::vector<std::string> roles;

  bool operator==(const LoginSuccess&) const = default;
};

}  // namespace hollesmirn::core::broker
