#pragma once
// A private Xvfb for one test program: started with -displayfd (never a fixed display
// number), ended by its PID.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace hollesmirn::test_support {

class XvfbServer {
 public:
  // Starts Xvfb and waits (up to 10 s) for its display number; display() is empty on failure.
  XvfbServer() : XvfbServer(std::vector<std::string>{}) {}
  // The same with more of Xvfb's arguments (`-extension XFIXES` turns that extension off).
  explicit XvfbServer(const std::vector<std::string>& extra_arguments);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a fixed test command line (through the shell) and returns its standard output.
std::optional<std::string> run_capture(const std::string& command);

}  // namespace hollesmirn::test_support
