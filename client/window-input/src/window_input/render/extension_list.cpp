/*
 * Compares the list one space-separated word at a time, so a name that only prefixes a listed word
 * does not match.
 */
#include "window_input/render/extension_list.hpp"

namespace hollesmirn::window_input {

bool extension_listed(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const std::size_t end = list.find(' ');
    if (list.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace hollesmirn::window_input
