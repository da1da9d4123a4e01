/*
 * Works out when the caret next shows or hides from its blink clock, and reads that clock from the
 * toolkit's active text field.
 */
#include "native/ui/kit/caret_blink.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace hollesmirn::native::ui {
namespace {

constexpr double kBlinkPeriod = 1.2;
constexpr double kShownPart = 0.8;

}  // namespace

double seconds_to_caret_turn(double clock) {
  // A clock of zero or below keeps the caret shown: at -0.3 it turns after 0.8 + 0.3 = 1.1 s.
  if (clock <= 0.0) return kShownPart - clock;
  const double phase = std::fmod(clock, kBlinkPeriod);
  // At 1.0 s the phase is in the hidden part, so it shows after 0.2 s; at 0.5 it hides after 0.3
  // s.
  return phase < kShownPart ? kShownPart - phase : kBlinkPeriod - phase;
}

std::optional<double> seconds_to_active_caret_turn() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr || !context->IO.ConfigInputTextCursorBlink) return std::nullopt;
  const ImGuiInputTextState& field = context->InputTextState;
  if (field.ID == 0 || field.ID != context->ActiveId) return std::nullopt;
  return seconds_to_caret_turn(field.CursorAnim);
}

}  // namespace hollesmirn::native::ui
