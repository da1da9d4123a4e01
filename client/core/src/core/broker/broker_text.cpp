#include "core/broker/broker_text.hpp"

#include <cstddef>

#include "base/text/bounded_text.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::core::broker {
namespace {

// The broker API's own rule: a chain text holds at most 400 bytes and "…".
constexpr std::size_t kChainLimit = 400;

}  // namespace

std::string format_error_chain(const http::HttpError& error) {
  std::string joined;
  for (const auto& level : error.chain) {
    if (!joined.empty()) joined.append(" \xE2\x80\x94 ");
    joined.append(text::utf8_lossy(level));
  }
  return text::cut_with_ellipsis(joined, kChainLimit);
}

}  // namespace hollesmirn::core::broker
