/*
 * Converts between the broker's JSON and C++ records. Request bodies are file-local structs, and
 * each Record specialization in json lists a record's members with their JSON keys. The decode_
 * and encode_ functions only hand a record type to json::decode or json::encode, which read those
 * tables. Every encoder returns its bytes as a string through compact.
 */
#include "core/broker/broker_json.hpp"

// Sections: request bodies; field tables; decoding answers; encoding requests; encoding answers.

#include "core/json/json_record.hpp"

namespace hollesmirn::core::broker {
namespace {

// ---- request bodies -----------------------------------------------------------------------------

// Request bodies: compact JSON, keys in the order the broker documents.
struct LoginRequestBody {
  std::string username;
  std::string password;
  // encode_login_request always fills this with kNativeClientId; the caller never supplies it.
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
// All three fields are fixed literals set in encode_create_session_request, so the caller supplies
// none of them.
struct CreateSessionRequestBody {
  std::string client_id;
  std::string client_role;
  std::string session_role;
};
struct PasswordResetQuestionsRequestBody {
  std::string username;
  // Filled with kNativeClientId, the same id the login request sends.
  std::string client_id;
};
// Holds one (question id, answer) pair from ResetAnswers. encode_password_reset_verify_request
// copies each pair into one of these, keeping the caller's order.
struct PasswordResetAnswer {
  std::string id;
  std::string answer;

  bool operator==(const PasswordResetAnswer&) const = default;
};
struct PasswordResetVerifyRequestBody {
  std::string challenge;
  // Holds the answers in the order given; duplicate ids or empty answers are passed on unchanged.
  std::vector<PasswordResetAnswer> answers;
};
struct PasswordResetCompleteRequestBody {
  std::string reset_token;
  std::string new_password;
};

// Sent as client_id in the login and password-reset-questions requests. The session request uses
// its own literal instead.
constexpr std::string_view kNativeClientId = "hollesmirn-native";

template <typename T>
std::string compact(const T& value) {
  // json::encode returns a byte sequence, and its bytes are copied one for one into the string, so
  // nothing is escaped or trimmed here.
  const auto bytes = json::encode(value);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

}  // namespace hollesmirn::core::broker

// ---- field tables -------------------------------------------------------------------------------

namespace hollesmirn::core::json {

// These specializations sit above every decode_ and encode_ function. C++ requires an explicit
// specialization to be declared before any use that would instantiate the primary template, so new
// tables belong here too.
template <>
struct Record<broker::LoginResponseBody> {
  static constexpr std::string_view text = "struct LoginResponseBody";
  // Only roles is marked with_default. bearer, user_id, stage and challenge are optionals, and
  // login_success_from decides what their absence means.
  static constexpr auto fields = std::tuple{
      field<&broker::LoginResponseBody::bearer>("bearer"),
      field<&broker::LoginResponseBody::user_id>("user_id"),
      field<&broker::LoginResponseBody::roles>("roles").with_default(),
      field<&broker::LoginResponseBody::stage>("stage"),
      field<&broker::LoginResponseBody::challenge>("challenge"),
  };
};

template <>
struct Record<broker::SessionResponseBody> {
  static constexpr std::string_view text = "struct SessionResponseBody";
  // multiplex_tls and expires_at are marked with_default, and their in-class defaults are false
  // and 0. session_id, capability and multiplex carry no such mark.
  static constexpr auto fields = std::tuple{
      field<&broker::SessionResponseBody::session_id>("session_id"),
      field<&broker::SessionResponseBody::capability>("capability"),
      field<&broker::SessionResponseBody::multiplex>("multiplex"),
      field<&broker::SessionResponseBody::multiplex_tls>("multiplex_tls").with_default(),
      field<&broker::SessionResponseBody::expires_at>("expires_at").with_default(),
  };
};

template <>
struct Record<broker::RecommendedVersionResponseBody> {
  static constexpr std::string_view text = "struct RecommendedVersionResponseBody";
  // Each member is listed with further key names through alias. release_url and metadata_url are
  // also marked with_default, while recommended_version is not.
  static constexpr auto fields = std::tuple{
      field<&broker::RecommendedVersionResponseBody::recommended_version>("recommended_version")
          .alias("version")
          .alias("latest_version"),
      field<&broker::RecommendedVersionResponseBody::release_url>("release_url")
          .with_default()
          .alias("manual_update_url")
          .alias("download_url")
          .alias("downloads_url"),
      field<&broker::RecommendedVersionResponseBody::metadata_url>("metadata_url")
          .with_default()
          .alias("targets_url"),
  };
};

template <>
struct Record<broker::PasswordResetQuestion> {
  static constexpr std::string_view text = "struct PasswordResetQuestion";
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetQuestion::id>("id"),
      field<&broker::PasswordResetQuestion::prompt>("prompt"),
  };
};

template <>
struct Record<broker::PasswordResetQuestionsResponseBody> {
  static constexpr std::string_view text = "struct PasswordResetQuestionsResponseBody";
  // questions is marked with_default. The checks on how many questions came back, none or more
  // than kMostPasswordResetQuestions, are made in BrokerClient::password_reset_questions.
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetQuestionsResponseBody::challenge>("challenge"),
      field<&broker::PasswordResetQuestionsResponseBody::questions>("questions").with_default(),
  };
};

template <>
struct Record<broker::PasswordResetVerifyResponseBody> {
  static constexpr std::string_view text = "struct PasswordResetVerifyResponseBody";
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetVerifyResponseBody::reset_token>("reset_token"),
  };
};

template <>
struct Record<broker::LoginSuccess> {
  static constexpr std::string_view text = "struct LoginSuccess";
  // Unlike the LoginResponseBody table, roles carries no with_default mark here;
  // encode_login_success uses this table.
  static constexpr auto fields = std::tuple{
      field<&broker::LoginSuccess::bearer>("bearer"),
      field<&broker::LoginSuccess::user_id>("user_id"),
      field<&broker::LoginSuccess::roles>("roles"),
  };
};

template <>
struct Record<broker::LoginRequestBody> {
  static constexpr std::string_view text = "struct LoginRequestBody";
  // The key names are the broker's field names, so renaming one changes the request the broker
  // receives.
  static constexpr auto fields = std::tuple{
      field<&broker::LoginRequestBody::username>("username"),
      field<&broker::LoginRequestBody::password>("password"),
      field<&broker::LoginRequestBody::client_id>("client_id"),
  };
};

template <>
struct Record<broker::TotpRequestBody> {
  static constexpr std::string_view text = "struct TotpRequestBody";
  static constexpr auto fields = std::tuple{
      field<&broker::TotpRequestBody::challenge>("challenge"),
      field<&broker::TotpRequestBody::code>("code"),
  };
};

template <>
struct Record<broker::RecoveryRequestBody> {
  static constexpr std::string_view text = "struct RecoveryRequestBody";
  static constexpr auto fields = std::tuple{
      field<&broker::RecoveryRequestBody::challenge>("challenge"),
      field<&broker::RecoveryRequestBody::recovery_code>("recovery_code"),
  };
};

template <>
struct Record<broker::CreateSessionRequestBody> {
  static constexpr std::string_view text = "struct CreateSessionRequestBody";
  static constexpr auto fields = std::tuple{
      field<&broker::CreateSessionRequestBody::client_id>("client_id"),
      field<&broker::CreateSessionRequestBody::client_role>("client_role"),
      field<&broker::CreateSessionRequestBody::session_role>("session_role"),
  };
};

template <>
struct Record<broker::PasswordResetQuestionsRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetQuestionsRequestBody";
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetQuestionsRequestBody::username>("username"),
      field<&broker::PasswordResetQuestionsRequestBody::client_id>("client_id"),
  };
};

template <>
struct Record<broker::PasswordResetAnswer> {
  static constexpr std::string_view text = "struct PasswordResetAnswer";
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetAnswer::id>("id"),
      field<&broker::PasswordResetAnswer::answer>("answer"),
  };
};

template <>
struct Record<broker::PasswordResetVerifyRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetVerifyRequestBody";
  // answers is a vector of PasswordResetAnswer, so its elements are encoded through the
  // PasswordResetAnswer table above.
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetVerifyRequestBody::challenge>("challenge"),
      field<&broker::PasswordResetVerifyRequestBody::answers>("answers"),
  };
};

template <>
struct Record<broker::PasswordResetCompleteRequestBody> {
  static constexpr std::string_view text = "struct PasswordResetCompleteRequestBody";
  static constexpr auto fields = std::tuple{
      field<&broker::PasswordResetCompleteRequestBody::reset_token>("reset_token"),
      field<&broker::PasswordResetCompleteRequestBody::new_password>("new_password"),
  };
};

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::broker {

// ---- decoding answers ---------------------------------------------------------------------------

json::JsonResult<LoginResponseBody> decode_login_response(std::span<const std::uint8_t> text) {
  // Each decoder only names its record type. All field lookups, defaults and aliases come from the
  // tables above.
  return json::decode<LoginResponseBody>(text);
}
json::JsonResult<SessionResponseBody> decode_session_response(std::span<const std::uint8_t> text) {
  return json::decode<SessionResponseBody>(text);
}
json::JsonResult<RecommendedVersionResponseBody> decode_recommended_version_response(
    std::span<const std::uint8_t> text) {
  return json::decode<RecommendedVersionResponseBody>(text);
}
json::JsonResult<PasswordResetQuestionsResponseBody> decode_password_reset_questions_response(
    std::span<const std::uint8_t> text) {
  return json::decode<PasswordResetQuestionsResponseBody>(text);
}
json::JsonResult<PasswordResetVerifyResponseBody> decode_password_reset_verify_response(
    std::span<const std::uint8_t> text) {
  return json::decode<PasswordResetVerifyResponseBody>(text);
}

// ---- encoding requests --------------------------------------------------------------------------

std::string encode_login_request(std::string_view username, std::string_view password) {
  // The client id is added here, so callers pass only the user's credentials.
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
  // The client id, client role and session role are constants. The bearer that authorizes the
  // session travels in the Authorization header, not in this body.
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
  // Each (id, answer) pair is copied in order, and reserve sizes the vector once beforehand.
  for (const auto& [id, answer] : answers) body.answers.push_back({id, answer});
  return compact(body);
}
std::string encode_password_reset_complete_request(std::string_view reset_token,
                                                   std::string_view new_password) {
  // The token and the new password are written as given; nothing here checks the password.
  return compact(
      PasswordResetCompleteRequestBody{std::string(reset_token), std::string(new_password)});
}

// ---- encoding answers ---------------------------------------------------------------------------

std::string encode_login_success(const LoginSuccess& value) { return compact(value); }
// The answer encoders read the same tables as the decoders, so a change to a table affects both
// directions.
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

}  // namespace hollesmirn::core::broker
