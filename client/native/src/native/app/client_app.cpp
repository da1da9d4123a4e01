#include "native/app/client_app.hpp"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "core/broker/service_addresses.hpp"
#include "core/sign_in/broker_request_poller.hpp"
#include "native/app/fatal.hpp"
#include "native/session/session_start.hpp"
#include "native/session/session_teardown.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/ui/kit/early_fonts.hpp"
#include "native/ui/sign_in/signed_out_screen.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::native {
namespace {

// After the stop's own bound, the closed connection still has to reach the RFB pump.
constexpr std::chrono::milliseconds kPumpEndMargin{200};

}  // namespace

ClientApp::ClientApp(std::shared_ptr<core::platform::Runtime> runtime_handle,
                     core::ui_state::SharedUiState shared_state, bool suppress_v1_features,
                     LogoTextureMaker make_logo_texture)
    : runtime(std::move(runtime_handle)),
      shared_ui(std::move(shared_state)),
      v1_features_open(!suppress_v1_features),
      suppress_v1_features_on_startup(suppress_v1_features),
      make_logo_texture_(std::move(make_logo_texture)) {}

void ClientApp::on_exit() {
  std::shared_ptr<core::rfb::RfbSession> rfb;
  std::shared_ptr<core::broker::SessionControl> control;
  {
    auto phase = shared_ui.lock();
    auto* session = phase->get_if<core::ui_state::UiPhase::Session>();
    if (session == nullptr) return;
    rfb = session->rfb;
    control = session->control;
    // The session screen goes, and with it the viewer, which releases what the remote holds.
    *phase = core::ui_state::UiPhase::SignedOut{std::string(ui::kUserDisconnectReason)};
  }
  if (control) end_session_by_user(*control);
  // The session's stop sends the input queued until now, then the connection closes and the
  // pump ends; the program leaves no later than the stop's own bound.
  if (rfb) (void)rfb->pump_done.wait_blocking(kInputDrainLimit + kPumpEndMargin);
}

core::ui_state::UiPhase initial_login_phase() {
  core::ui_state::UiPhase::Login login;
  login.server = core::broker::default_broker_url();
  return core::ui_state::UiPhase(std::move(login));
}

Expected<LogoTexture, std::string> upload_logo_texture(const RgbaImage& image) {
  auto texture = window_input::create_rgba_texture(image.width, image.height, image.pixels,
                                                   window_input::TextureFilter::Linear);
  if (!texture) return unexpected(std::string(window_input::texture_error_text(texture.error())));
  auto owner = std::make_shared<const window_input::Texture>(std::move(*texture));
  const ui::LogoHandle handle{
      owner->imgui_id(), ImVec2(static_cast<float>(image.width), static_cast<float>(image.height))};
  return LogoTexture{std::move(owner), handle};
}

std::unique_ptr<ClientApp> create_app(window_input::CreationContext& context) {
  ImGui::SetCurrentContext(&context.imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Nothing of the toolkit's own is written into the working folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ui::install_first_fonts(io);

  const PersistedSettings settings = load_settings();
  core::ui_state::SharedUiState shared_ui(initial_login_phase());
  auto runtime = core::platform::Runtime::create(core::platform::Runtime::kWorkerThreads);
  if (!runtime) fatal_error(kRuntimeFatalText, runtime.error());

  auto app = std::make_unique<ClientApp>(
      *runtime, shared_ui, settings.suppress_v1_features_on_startup, upload_logo_texture);
  // What a background task writes into the screen state is drawn at once.
  shared_ui.set_change_listener(context.wake);
  try {
    std::thread(core::sign_in::broker_poller_thread_start, *runtime, shared_ui, session_start_up())
        .detach();
  } catch (const std::system_error& failure) {
    fatal_error(kThreadFatalText, failure.what());
  }
  return app;
}

}  // namespace hollesmirn::native
