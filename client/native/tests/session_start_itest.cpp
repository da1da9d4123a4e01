// The live session against the test multiplexer in front of a real Xvnc desktop: start-up,
// the RFB pump, and the three ends (a drop, the user's disconnect, a refused refresh).

#include "native/session/session_start.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/log/log_sink.hpp"
#include "core/platform/process.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/session/session_welcome.hpp"
#include "core/session/traffic_counters.hpp"
#include "core/wire/abilities.hpp"
#include "native/session/session_attachments.hpp"
#include "native/session/session_watchdog.hpp"
#include "native/viewer/viewer_state.hpp"
#include "support/eventually.hpp"
#include "support/scratch_folder.hpp"
#include "support/tree_paths.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using core::ui_state::UiPhase;

// A fifteen-second default that callers can widen, as the workspace start does.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
  return test_support::eventually(condition, limit);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  // A missing file gives an empty string, which closed_connections reads as zero.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The desktop and the multiplexer, run by tests/fixtures/demo_workspace.py.
class LiveWorkspace {
 public:
  // If the spawn fails, helper_ stays empty and ready() reports false; the piped input is kept for
  // the "drop" command and is closed at the end.
  LiveWorkspace() {
    core::platform::ProcessSpec command;
    const auto script = test_support::source_dir() / "tests/fixtures/demo_workspace.py";
    command.arguments = {"python3",     script.string(), "--state-dir", state_dir_.path().string(),
                         "--abilities", "audio,chat"};
    command.standard_output = core::platform::OutputMode::Discard;
    command.standard_error = core::platform::OutputMode::Inherit;
    auto child = core::platform::ChildProcess::spawn(command, core::platform::InputMode::Pipe);
    if (child) helper_.emplace(std::move(*child));
    // The wait's result is not checked; a port file that never appears leaves port_ empty, and
    // ready() then fails each test in SetUp.
    eventually([&] { return std::filesystem::exists(state_dir_ / "mux_port"); }, 60s);
    port_ = read_file(state_dir_ / "mux_port");
  }
  // Closes the helper's input before waiting on it.
  ~LiveWorkspace() {
    if (helper_) {
      helper_->close_input();
      (void)helper_->wait();
    }
  }

  [[nodiscard]] bool ready() const { return helper_ && !port_.empty(); }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + port_; }
  // How many client connections the multiplexer has seen end.
  [[nodiscard]] int closed_connections() const {
    const std::string text = read_file(state_dir_ / "closed_count");
    return text.empty() ? 0 : std::stoi(text);
  }
  // Only called after SetUp asserted ready(), so helper_ is set.
  void drop_connections() { (void)helper_->write_input("drop\n"); }

 private:
  test_support::ScratchFolder state_dir_{"live"};
  std::optional<core::platform::ChildProcess> helper_;
  std::string port_;
};

class LiveSession : public ::testing::Test {
 protected:
  // One workspace and one runtime serve the whole suite, so connection and drop counts accumulate
  // across tests; each test compares against the count it read first.
  static void SetUpTestSuite() {
    workspace_ = std::make_unique<LiveWorkspace>();
    runtime_ = *core::platform::Runtime::create();
  }
  // The runtime stops before the workspace goes, so no session task still talks to the multiplexer
  // as it shuts down.
  static void TearDownTestSuite() {
    runtime_->stop();
    runtime_.reset();
    workspace_.reset();
  }
  void SetUp() override { ASSERT_TRUE(workspace_->ready()) << "demo_workspace.py did not start"; }

  std::shared_ptr<core::broker::SessionControl> new_control() const {
    core::broker::SessionResponseBody body;
    body.session_id = "s-1";
    body.capability = "cap-1";
    body.multiplex = workspace_->address();
    // Far enough ahead that no capability refresh starts during a test.
    body.expires_at = 4'000'000'000;  // no refresh during a test
    return core::broker::SessionControl::create("http://127.0.0.1:9", "bearer-1", body);
  }

  // Copies the control's credentials but swaps in the given multiplex address, runs start_session
  // on the runtime, and blocks the test thread on the result.
  Expected<void, std::string> start(const std::shared_ptr<core::broker::SessionControl>& control,
                                    const std::string& multiplex, bool all_screens = true) {
    core::broker::SessionResponseBody body = control->credentials();
    body.multiplex = multiplex;
    auto done = asio::co_spawn(
        runtime_->executor(),
        start_session(runtime_, body, std::nullopt, ui_, control, all_screens), asio::use_future);
    return done.get();
  }

  // The RFB pump has applied updates from the real desktop.
  static bool desktop_arrived(const UiPhase::Session& session) {
    // Checks the frame count first so the lock is not taken before any update; a framebuffer that
    // is all zero bytes counts as not arrived yet.
    if (session.rfb->stats->frames.load() == 0) return false;
    std::lock_guard lock(session.rfb->framebuffer->mutex);
    const auto& pixels = session.rfb->framebuffer->framebuffer.pixels;
    return std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b != 0; });
  }

  // True only for SignedOut with exactly this reason; any other phase or reason gives false.
  bool shows(const std::string& reason) const {
    const auto phase = ui_.snapshot();
    const auto* signed_out = phase.get_if<UiPhase::SignedOut>();
    return signed_out != nullptr && signed_out->reason == reason;
  }

  std::size_t drop_lines() const {
    return capture_.with_message("RFB shovel exited unexpectedly").size();
  }

  static std::unique_ptr<LiveWorkspace> workspace_;
  static std::shared_ptr<core::platform::Runtime> runtime_;
  // Starts each test at Connecting, which the unreachable-multiplexer test expects to remain.
  core::ui_state::SharedUiState ui_{UiPhase::Connecting{}};
  log::CaptureSink capture_;
};

std::unique_ptr<LiveWorkspace> LiveSession::workspace_;
std::shared_ptr<core::platform::Runtime> LiveSession::runtime_;

// The kill switch carries spaces around its value and is still honoured; it is removed after start
// so other tests get audio.
TEST_F(LiveSession, PublishesTheSessionAndEndsOnADrop) {
  ::setenv("HOLLESMIRN_AUDIO_DISABLE", " YES ", 1);
  auto control = new_control();
  ASSERT_TRUE(start(control, workspace_->address()).has_value());
  ::unsetenv("HOLLESMIRN_AUDIO_DISABLE");
  EXPECT_EQ(capture_.with_message("audio disabled by HOLLESMIRN_AUDIO_DISABLE kill switch").size(),
            1U);

  {
    auto phase = ui_.lock();
    auto* session = phase->get_if<UiPhase::Session>();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->multiplex_address, workspace_->address());
    ASSERT_TRUE(session->welcome && session->abilities && session->rfb && session->traffic &&
                session->viewer);
    EXPECT_EQ(session->welcome->geometry, (std::pair<std::uint32_t, std::uint32_t>{1024, 768}));
    EXPECT_TRUE(session->welcome->abilities.audio);
    // The welcome offers audio while the published abilities have it off, which shows the kill
    // switch took effect after the welcome.
    EXPECT_FALSE(session->abilities->audio);
    EXPECT_TRUE(session->abilities->chat);
    EXPECT_EQ(session->control, control);
    EXPECT_TRUE(session->all_screens);
    const auto viewer = session->viewer.get();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->all_screens);
    EXPECT_EQ(viewer->zoom, 1.0F);
    EXPECT_EQ(session->rfb->width, 1024);
    EXPECT_EQ(session->rfb->height, 768);
  }
  // Waits for a real image and for counted incoming RFB traffic before forcing the drop.
  ASSERT_TRUE(eventually([&] {
    auto phase = ui_.lock();
    const auto* session = phase->get_if<UiPhase::Session>();
    return session && desktop_arrived(*session) && session->traffic->rfb_in_frames.load() > 0;
  })) << "no desktop image arrived";

  const std::uint64_t drops_before = session_drop_count();
  workspace_->drop_connections();
  ASSERT_TRUE(eventually([&] { return shows("Your workspace session has ended."); }));
  EXPECT_EQ(session_drop_count(), drops_before + 1);
  const auto lines = capture_.with_message("RFB shovel exited unexpectedly");
  ASSERT_EQ(lines.size(), 1U);
  // The drop is logged once at Info, and its session_drops field equals the count after the drop.
  EXPECT_EQ(lines[0].level, log::Level::Info);
  ASSERT_NE(lines[0].field("session_drops"), nullptr);
  EXPECT_EQ(*lines[0].field("session_drops"), std::to_string(drops_before + 1));
  // The capability refresh of a session that ended by itself stops too.
  EXPECT_TRUE(control->stop->load());
}

TEST_F(LiveSession, DisconnectClosesTheConnectionAndTheWatchdogStaysSilent) {
  auto control = new_control();
  ASSERT_TRUE(start(control, workspace_->address()).has_value());
  const int closed_before = workspace_->closed_connections();
  const std::uint64_t drops_before = session_drop_count();

  // What the user's disconnect does.
  control->closing->store(true);
  control->request_stop();
  ui_.replace(UiPhase::SignedOut{"user disconnect"});

  ASSERT_TRUE(eventually([&] { return workspace_->closed_connections() == closed_before + 1; }))
      << "the multiplexer never saw the connection close";
  // Gives the watchdog time to act; the reason must still be the user's, and neither a drop nor
  // its log line may appear.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(shows("user disconnect"));
  EXPECT_EQ(session_drop_count(), drops_before);
  EXPECT_EQ(drop_lines(), 0U);
}

TEST_F(LiveSession, LateEndOfAnOldSessionLeavesNewerScreensAlone) {
  // A refused refresh: the stop flag and the sign-in form; the end is counted, the form stays.
  auto refused = new_control();
  ASSERT_TRUE(start(refused, workspace_->address()).has_value());
  const std::uint64_t drops_before = session_drop_count();
  // A refused refresh stops the session and shows the sign-in form; the drop is counted but the
  // form must stay as set.
  refused->request_stop();
  UiPhase::Login login;
  login.server = "https://broker.test";
  login.username = "alice";
  login.error = "session expired; please log in again";
  ui_.replace(login);
  ASSERT_TRUE(eventually([&] { return session_drop_count() == drops_before + 1; }));
  const auto shown = ui_.snapshot();
  ASSERT_NE(shown.get_if<UiPhase::Login>(), nullptr);
  EXPECT_EQ(*shown.get_if<UiPhase::Login>(), login);

  // An old session ending while a newer one is shown leaves the newer one up and running.
  auto old_session = new_control();
  ASSERT_TRUE(start(old_session, workspace_->address()).has_value());
  auto newer = new_control();
  ASSERT_TRUE(start(newer, workspace_->address()).has_value());
  // The newer session's publication replaced the old one, so the old one's end is counted but must
  // not take down the shown screen.
  old_session->request_stop();
  ASSERT_TRUE(eventually([&] { return session_drop_count() == drops_before + 2; }));
  auto phase = ui_.snapshot();
  const auto* session = phase.get_if<UiPhase::Session>();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->control, newer);
  const std::uint64_t sent = session->traffic->rfb_out_frames.load();
  core::rfb::RfbInputEvent pointer{core::rfb::RfbPointer{10, 10, 0}};
  (void)session->rfb->input_tx.try_send(std::move(pointer));
  EXPECT_TRUE(eventually([&] { return session->traffic->rfb_out_frames.load() > sent; }));

  // Ends the newer session as a user disconnect would, so it does not run into later tests.
  newer->closing->store(true);
  newer->request_stop();
}

TEST_F(LiveSession, UnreachableMultiplexerIsReportedAndNothingPublished) {
  asio::io_context io;
  // Port 0 makes the system choose a free port; closing the acceptor leaves nothing listening
  // there.
  asio::ip::tcp::acceptor spare(io, {asio::ip::make_address("127.0.0.1"), 0});
  const std::string closed_port = "127.0.0.1:" + std::to_string(spare.local_endpoint().port());
  spare.close();
  auto result = start(new_control(), closed_port);
  ASSERT_FALSE(result.has_value());
  // The error must start with "multiplex: ", and the UI must stay at Connecting because nothing
  // was published.
  EXPECT_EQ(result.error().rfind("multiplex: ", 0), 0U) << result.error();
  EXPECT_TRUE(ui_.snapshot().is<UiPhase::Connecting>());
}

}  // namespace
}  // namespace hollesmirn::native
