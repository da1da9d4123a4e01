#pragma once
// The public roots the client trusts, as PEM text.

#include <string_view>

namespace hollesmirn::core::http {

[[nodiscard]] std::string_view built_in_roots_pem();

}  // namespace hollesmirn::core::http
