#include "core/broker/broker_json.hpp"

// Sections: request bodies; field tables; decoding answers; encoding requests; encoding answers.

#include "core/json/json_record.hpp"

namespace hollesmirn::core {
namespace {

// ---- request bodies -----------------------------------------------------------------------------

// Request bodies: compact JSON, keys in the order the broker documents.
struct LoginRequestBody {
  std::string username;
  std::string password;
  std::string client_id;
};
struct TotpRequestBody {
  std::string challenge;
  std::string code;
};
struct RecoveryRequestBody {
  std::string challenge;
  std::string recovery_code;
};
struct CreateSessionRequestBody {
  std::string client_id;
  std::string client_role;
  std::string session_role;
};
struct PasswordResetQuestionsRequestBody {
  std::string username;
  std::string client_id;
};
struct PasswordResetAnswer {
  std::string id;
  std::string answer;

  bool operator==(const PasswordResetAnswer&) const = default;
};
struct PasswordResetVerifyRequestBody {
  std::string challenge;
  std::vector<PasswordResetAnswer> answers;
};
struct PasswordResetCompleteRequestBody {
  std::string reset_token;
  std::string new_password;
};

constexpr std::string_view kNativeClientId = "hollesmirn-native";

template <typename T>
std::string compact(const T& value) {
  const auto bytes = json::encode(value);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// ---- field tables -------------------------------------------------------------------------------

namespace json {

template <>
struct Record<LoginResponseBody> {
  static constexpr std::string_view text = "struct LoginResponseBody";
  static constexpr auto fields = std::tuple{
      field<&LoginResponseBody::bearer>("bearer"),
      field<&LoginResponseBody::user_id>("user_id"),
      field<&LoginResponseBody::roles>("roles").with_default(),
      field<&LoginResponseBody::stage>("stage"),
      field<&LoginResponseBody::challenge>("challenge"),
  };
};

template <>
struct Record<SessionResponseBody> {
  static constexpr std::string_view text = "struct SessionResponseBody";
  static constexpr auto fields = std::tuple{
      field<&SessionResponseBody::session_id>("session_id"),
      field<&SessionResponseBody::capability>("capability"),
      field<&SessionResponseBody::multiplex>("multiplex"),
      field<&SessionResponseBody::multiplex_tls>("multiplex_tls").with_default(),
      field<&SessionResponseBody::expires_at>("expires_at").with_default(),
  };
};

template <>
struct Record<RecommendedVersionResponseBody> {
  static constexpr std::string_view text = "struct RecommendedVersionResponseBody";
  static constexpr auto fields = std::tuple{
      field<&RecommendedVersionResponseBody::recommended_version>("recommended_version")
          .alias("version")
          .alias("latest_version"),
      field<&RecommendedVersionResponseBody::release_url>("release_url")
          .with_default()
          .alias("manual_update_url")
          .alias("download_url")
          .alias("downloads_url"),
      field<&RecommendedVersionResponseBody::metadata_url>("metadata_url")
          .with_default()
          .alias("targets_url"),
  };
};

template <>
struct Record<PasswordResetQuestion> {
  static constexpr std::string_view text = "struct PasswordResetQuestion";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetQuestion::id>("id"),
      field<&PasswordResetQuestion::prompt>("prompt"),
  };
};

template <>
struct Record<PasswordResetQuestionsResponseBody> {
  static constexpr std::string_view text = "struct PasswordResetQuestionsResponseBody";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetQuestionsResponseBody::challenge>("challenge"),
      field<&PasswordResetQuestionsResponseBody::questions>("questions").with_default(),
  };
};

template <>
struct Record<PasswordResetVerifyResponseBody> {
  static constexpr std::string_view text = "struct PasswordResetVerifyResponseBody";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetVerifyResponseBody::reset_token>("reset_token"),
  };
};

template <>
struct Record<LoginSuccess> {
  static constexpr std::string_view text = "struct LoginSuccess";
  static constexpr auto fields = std::tuple{
      field<&LoginSuccess::bearer>("bearer"),
      field<&LoginSuccess::user_id>("user_id"),
      field<&LoginSuccess::roles>("roles"),
  };
};

template <>
struct Record<LoginRequestBody> {
  static constexpr std::string_view text = "struct LoginRequestBody";
  static constexpr auto fields = std::tuple{
      field<&LoginRequestBody::username>("username"),
      field<&LoginRequestBody::password>("password"),
      field<&LoginRequestBody::client_id>("client_id"),
  };
};

template <>
struct Record<TotpRequestBody> {
  static constexpr std::string_view text = "struct TotpRequestBody";
  static constexpr auto fields = std::tuple{
      field<&TotpRequestBody::challenge>("challenge"),
      field<&TotpRequestBody::code>("code"),
  };
};

template <>
struct Record<RecoveryRequestBody> {
  static constexpr std::string_view text = "struct RecoveryRequestBody";
  static constexpr auto fields = std::tuple{
      field<&RecoveryRequestBody::challenge>("challenge"),
      field<&RecoveryRequestBody::recovery_code>("recovery_code"),
  };
};

template <>
struct Record<CreateSessionRequestBody> {
  static constexpr std::string_view text = "struct CreateSessionRequestBody";
  static constexpr auto fields = std::tuple{
      field<&CreateSessionRequestBody::client_id>("client_id"),
      field<&CreateSessionRequestBody::client_role>("client_role"),
      field<&CreateSessionRequestBody::session_role>("session_role"),
  };
};

template <>
struct Record<PasswordResetQuestionsRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetQuestionsRequestBody";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetQuestionsRequestBody::username>("username"),
      field<&PasswordResetQuestionsRequestBody::client_id>("client_id"),
  };
};

template <>
struct Record<PasswordResetAnswer> {
  static constexpr std::string_view text = "struct PasswordResetAnswer";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetAnswer::id>("id"),
      field<&PasswordResetAnswer::answer>("answer"),
  };
};

template <>
struct Record<PasswordResetVerifyRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetVerifyRequestBody";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetVerifyRequestBody::challenge>("challenge"),
      field<&PasswordResetVerifyRequestBody::answers>("answers"),
  };
};

template <>
struct Record<PasswordResetCompleteRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetCompleteRequestBody";
  static constexpr auto fields = std::tuple{
      field<&PasswordResetCompleteRequestBody::reset_token>("reset_token"),
      field<&PasswordResetCompleteRequestBody::new_password>("new_password"),
  };
};

}  // namespace json

// ---- decoding answers ---------------------------------------------------------------------------

JsonResult<LoginResponseBody> decode_login_response(std::span<const std::uint8_t> text) {
  return json::decode<LoginResponseBody>(text);
}
JsonResult<SessionResponseBody> decode_session_response(std::span<const std::uint8_t> text) {
  return json::decode<SessionResponseBody>(text);
}
JsonResult<RecommendedVersionResponseBody> decode_recommended_version_response(
    std::span<const std::uint8_t> text) {
  return json::decode<RecommendedVersionResponseBody>(text);
}
JsonResult<PasswordResetQuestionsResponseBody> decode_password_reset_questions_response(
    std::span<const std::uint8_t> text) {
  return json::decode<PasswordResetQuestionsResponseBody>(text);
}
JsonResult<PasswordResetVerifyResponseBody> decode_password_reset_verify_response(
    std::span<const std::uint8_t> text) {
  return json::decode<PasswordResetVerifyResponseBody>(text);
}

// ---- encoding requests --------------------------------------------------------------------------

std::string encode_login_request(std::string_view username, std::string_view password) {
  return compact(
      LoginRequestBody{std::string(username), std::string(password), std::string(kNativeClientId)});
}
std::string encode_totp_request(std::string_view challenge, std::string_view code) {
  return compact(TotpRequestBody{std::string(challenge), std::string(code)});
}
std::string encode_recovery_request(std::string_view challenge, std::string_view recovery_code) {
  return compact(RecoveryRequestBody{std::string(challenge), std::string(recovery_code)});
}
std::string encode_create_session_request() {
  return compact(CreateSessionRequestBody{"hollesmirn-workspace-client", "workspace-client",
                                          "workspace_user"});
}
std::string encode_password_reset_questions_request(std::string_view username) {
  return compact(
      PasswordResetQuestionsRequestBody{std::string(username), std::string(kNativeClientId)});
}
std::string encode_password_reset_verify_request(
    std::string_view challenge, const std::vector<std::pair<std::string, std::string>>& answers) {
  PasswordResetVerifyRequestBody body{std::string(challenge), {}};
  body.answers.reserve(answers.size());
  for (const auto& [id, answer] : answers) body.answers.push_back({id, answer});
  return compact(body);
}
std::string encode_password_reset_complete_request(std::string_view reset_token,
                                                   std::string_view new_password) {
  return compact(
      PasswordResetCompleteRequestBody{std::string(reset_token), std::string(new_password)});
}

// ---- encoding answers ---------------------------------------------------------------------------

std::string encode_login_success(const LoginSuccess& value) { return compact(value); }
std::string encode_login_response(const LoginResponseBody& value) { return compact(value); }
std::string encode_session_response(const SessionResponseBody& value) { return compact(value); }
std::string encode_recommended_version_response(const RecommendedVersionResponseBody& value) {
  return compact(value);
}
std::string encode_password_reset_questions_response(
    const PasswordResetQuestionsResponseBody& value) {
  return compact(value);
}
std::string encode_password_reset_verify_response(const PasswordResetVerifyResponseBody& value) {
  return compact(value);
}

}  // namespace hollesmirn::core
