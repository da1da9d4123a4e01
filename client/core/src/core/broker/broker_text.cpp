#include "core/broker/broker_text.hpp"

#include <cstddef>

#include "base/text/utf8.hpp"

namespace hollesmirn::core::broker {
namespace {

constexpr std::size_t kChainLimit = 400;

}  // namespace

std::string format_error_chain(const http::HttpError& error) {
  std::string joined;
  for (const auto& level : error.chain) {
    if (!joined.empty()) joined.append(" \xE2\x80\x94 ");
    joined.append(text::utf8_lossy(level));
  }
  if (joined.size() <= kChainLimit) return joined;
  std::string shortened(text::shorten_utf8(joined, kChainLimit));
  shortened.append("\xE2\x80\xA6");
  return shortened;
}

}  // namespace hollesmirn::core::broker
