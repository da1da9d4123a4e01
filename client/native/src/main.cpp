// The program's entry: SIGPIPE ignored, the fonts set building, TLS defaults, the log subscriber,
// the main window, then the GUI runner until the window is closed.

#include <malloc.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/log/log.hpp"
#include "base/log/log_sink.hpp"
#include "core/platform/leak_check.hpp"
#include "core/platform/process.hpp"
#include "native/app/client_app.hpp"
#include "native/app/fatal.hpp"
#include "native/app/main_window_options.hpp"
#include "native/ui/kit/early_fonts.hpp"
#include "window_input/loop/desktop_library_leaks.hpp"

namespace native = hollesmirn::native;
namespace log = hollesmirn::log;

int main() {
  // Buffers of a mebibyte or more get mappings of their own, given back when freed. Otherwise
  // glibc raises this bound to the largest buffer freed (up to 32 MiB), and a thread's arena,
  // which malloc_trim does not shrink, keeps that much free for the session: a clipboard text
  // of 16 MiB left 32 MiB behind.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // A write to a pipe or socket whose reader is gone then fails instead of ending the program.
  hollesmirn::core::platform::ignore_sigpipe();
  // The fonts build while the window system and the GL driver start.
  native::ui::start_building_fonts();
  // OpenSSL 3 brings its default provider; loading it now only fixes the start-up order.
  (void)OPENSSL_init_ssl(0, nullptr);

  auto subscriber = log::install_subscriber(
      log::SubscriberOptions{log::Filter::from_environment(), log::colour_from_environment()});
  if (!subscriber) native::fatal_error(native::kSubscriberFatalText);

  const auto options = native::main_window_options();
  std::shared_ptr<hollesmirn::core::platform::Runtime> runtime;
  auto result = hollesmirn::window_input::run_native(
      options, [&runtime](hollesmirn::window_input::CreationContext& context) {
        auto app = native::create_app(context);
        runtime = app->runtime;
        return std::unique_ptr<hollesmirn::window_input::App>(std::move(app));
      });

  int status = EXIT_SUCCESS;
  if (!result) {
    const std::string report = "Error: " + result.error().to_string() + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    status = EXIT_FAILURE;
  }
  // Detached threads (the request watcher among them) may still hold runtime handles: stop
  // the runtime, flush, and leave without running static destructors under them. A blocking
  // job still running (a stalled sound server, a long print submission) must not hold up the
  // exit: it ends with the process.
  if (runtime) runtime->stop_for_exit();
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  hollesmirn::core::platform::check_for_leaks_before_exit();
  std::_Exit(status);
}
