#pragma once
// Chat texts are limited in characters (Unicode scalar values), not bytes. The texts here
// are valid UTF-8 (the JSON reader and the text field guarantee it).

#include <cstddef>
#include <string_view>

namespace hollesmirn::native {

[[nodiscard]] std::size_t character_count(std::string_view utf8);

// The first `limit` characters of `utf8` (all of it when shorter).
[[nodiscard]] std::string_view first_characters(std::string_view utf8, std::size_t limit);

}  // namespace hollesmirn::native
