/*
 * Declares the JSON side of the broker exchanges. Five decoders turn the raw bytes of an answer
 * body into its record from broker_bodies.hpp, or into a JSON error, through json::JsonResult. The
 * request encoders build each request body as a string from the caller's fields. The response
 * encoders write decoded records back out as JSON text. The decoders take bytes rather than a
 * string, so a received body can be passed without converting it first.
 */
#pragma once
// The JSON form of the broker's request and answer bodies, by the shared wire rules.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/broker/broker_bodies.hpp"
#include "core/json/json_error.hpp"

namespace hollesmirn::core::broker {

[[nodiscard]] json::JsonResult<LoginResponseBody> decode_login_response(
    std::span<const std::uint8_t> text);
[[nodiscard]] json::JsonResult<SessionResponseBody> decode_session_response(
    std::span<const std::uint8_t> text);
[[nodiscard]] json::JsonResult<RecommendedVersionResponseBody> decode_recommended_version_response(
    std::span<const std::uint8_t> text);
[[nodiscard]] json::JsonResult<PasswordResetQuestionsResponseBody>
decode_password_reset_questions_response(std::span<const std::uint8_t> text);
[[nodiscard]] json::JsonResult<PasswordResetVerifyResponseBody>
decode_password_reset_verify_response(std::span<const std::uint8_t> text);

// Compact JSON, keys in the order the broker documents.
[[nodiscard]] std::string encode_login_request(std::string_view username,
                                               std::string_view password);
[[nodiscard]] std::string encode_totp_request(std::string_view challenge, std::string_view code);
[[nodiscard]] std::string encode_recovery_request(std::string_view challenge,
                                                  std::string_view recovery_code);
[[nodiscard]] std::string encode_create_session_request();
[[nodiscard]] std::string encode_password_reset_questions_request(std::string_view username);
// `answers`: (question id, answer text) pairs in the order given.
[[nodiscard]] std::string encode_password_reset_verify_request(
    std::string_view challenge, const std::vector<std::pair<std::string, std::string>>& answers);
// The returned string carries the new password, just as the login request's string carries the
// password.
[[nodiscard]] std::string encode_password_reset_complete_request(std::string_view reset_token,
                                                                 std::string_view new_password);

// Compact JSON of the decoded records, for the probe's output.
[[nodiscard]] std::string encode_login_success(const LoginSuccess& value);
// Takes the whole login answer, where encode_login_success above takes only its success record.
[[nodiscard]] std::string encode_login_response(const LoginResponseBody& value);
[[nodiscard]] std::string encode_session_response(const SessionResponseBody& value);
[[nodiscard]] std::string encode_recommended_version_response(
    const RecommendedVersionResponseBody& value);
[[nodiscard]] std::string encode_password_reset_questions_response(
    const PasswordResetQuestionsResponseBody& value);
[[nodiscard]] std::string encode_password_reset_verify_response(
    const PasswordResetVerifyResponseBody& value);

}  // namespace hollesmirn::core::broker
