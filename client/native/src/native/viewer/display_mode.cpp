/*
 * Maps each display mode to the label and short description the zoom window shows. A value outside
 * the five enumerators, such as one cast from the integer 7, matches no case and falls through.
 * The label function then returns "Balanced", and the description function returns an empty text.
 */
#include "native/viewer/display_mode.hpp"

namespace hollesmirn::native {

std::string_view display_mode_label(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Balanced:
      return "Balanced";
    case DisplayMode::SharpText:
      return "Sharp Text";
    case DisplayMode::LowBandwidth:
      return "Low Bandwidth";
    case DisplayMode::FitToWindow:
      return "Fit to Window";
    case DisplayMode::Pixel100:
      return "100% Pixel";
  }
  return "Balanced";
}

std::string_view display_mode_description(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Balanced:
      return "default responsive rendering";
    case DisplayMode::SharpText:
      return "nearest-neighbour scaling and viewport-matched desktop sizing";
    case DisplayMode::LowBandwidth:
      return "client-side low-motion preference; server encoder switch pending";
    case DisplayMode::FitToWindow:
      return "fill the available viewer area";
    case DisplayMode::Pixel100:
      return "prefer one remote pixel per local pixel where the viewport allows it";
  }
  return "";
}

}  // namespace hollesmirn::native
