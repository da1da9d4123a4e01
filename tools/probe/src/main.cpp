// hollesmirn-probe COMMAND ARGS…: one entry point per area of the core library.

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/platform/process.hpp"
#include "probe/commands.hpp"

namespace {

// Binds a command name to the function that receives the arguments after that name.
struct Command {
  std::string_view name;
  int (*run)(hollesmirn::probe::Args);
};

constexpr Command kCommands[] = {
    {"wire", hollesmirn::probe::run_wire},
    {"session", hollesmirn::probe::run_session},
    {"broker", hollesmirn::probe::run_broker},
};

}  // namespace

int main(int argc, char** argv) {
  hollesmirn::core::platform::ignore_sigpipe();
  // argv[0] is dropped; the first remaining argument chooses the command and the rest are passed
  // on through subspan(1).
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty()) {
    for (const auto& command : kCommands) {
      if (command.name == args.front()) {
        return command.run(hollesmirn::probe::Args(args).subspan(1));
      }
    }
  }
  // Reached with no arguments or an unknown name; status 2 is also what each command returns for
  // its own usage errors.
  std::fputs("usage: hollesmirn-probe wire|session|broker ARGS...\n", stderr);
  return 2;
}
