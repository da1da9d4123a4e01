#pragma once
// Each probe command takes the arguments after its name and returns the exit status.

#include <span>
#include <string_view>

namespace hollesmirn::probe {

using Args = std::span<const std::string_view>;

int run_wire(Args args);
int run_session(Args args);
int run_broker(Args args);

}  // namespace hollesmirn::probe
