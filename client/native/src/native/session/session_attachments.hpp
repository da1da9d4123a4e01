#pragma once
// The program's types on core's attachment slots, bound once here: every read and write of a
// slot (`session.viewer.get()`, `control.chat.install(...)`) takes this type, so no call site
// can ask for another one.

#include "core/broker/session_control.hpp"
#include "core/ui_state/ui_phase.hpp"
#include "core/util/attachment.hpp"

namespace hollesmirn::native {
struct ViewerState;
struct TransferContext;
struct PrintSlot;
struct ChatSlot;
class LocalServices;
}  // namespace hollesmirn::native

namespace hollesmirn::core::util {

template <>
struct AttachedType<ui_state::UiPhase::Session::ViewerTag> {
  using type = native::ViewerState;
};
template <>
struct AttachedType<broker::SessionControl::TransferTag> {
  using type = native::TransferContext;
};
template <>
struct AttachedType<broker::SessionControl::PrintTag> {
  using type = native::PrintSlot;
};
template <>
struct AttachedType<broker::SessionControl::ChatTag> {
  using type = native::ChatSlot;
};
template <>
struct AttachedType<broker::SessionControl::LocalServicesTag> {
  using type = native::LocalServices;
};

}  // namespace hollesmirn::core::util
