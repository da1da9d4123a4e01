#pragma once
// One FramebufferUpdate's pixel rectangles, taken in as the pump reads them and painted into
// the framebuffer once the update is whole and every tile has been checked, so a failed
// update never leaves half-written pixels behind.
//
// What an update holds until it is painted is its raw pixels and its inflated ZRLE tile bytes
// (about 3 bytes a pixel, a few bytes a solid tile), never decoded copies of its rectangles.
// Every buffer keeps its capacity from update to update: after the first large update the
// pump allocates nothing and touches no new page. ZRLE payloads are gathered and inflated in
// batches of up to kInflateBatchBytes, so most updates cost one inflate call.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/util/expected.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/zrle_decoder.hpp"

namespace hollesmirn::core::rfb {

inline constexpr std::size_t kInflateBatchBytes = 1024 * 1024;
// Inflated bytes always kept ready: more than most updates of a desktop in use hold.
inline constexpr std::size_t kKeptZrleBytes = 1024 * 1024;
// How many of the last updates, and within what time, set the room kept beyond that.
inline constexpr std::size_t kRecentUpdates = 32;
inline constexpr std::chrono::milliseconds kRecentUpdateWindow{5000};
// Less spare room than this stays: updates that vary a little take no new pages.
inline constexpr std::size_t kLeastGivenBack = 1024 * 1024;

class UpdateDecoder {
 public:
  // Starts the next update; bytes the previous one left in the ZRLE stream stay for it.
  void begin();

  // A ZRLE rectangle, inside the framebuffer; its payload follows through compressed_room()
  // and commit_compressed().
  void add_zrle(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h);
  // Room for the next at most `wanted` payload bytes (never empty while wanted > 0).
  [[nodiscard]] std::span<std::uint8_t> compressed_room(std::size_t wanted);
  // Takes `count` bytes written into the room; inflates once a batch is full.
  [[nodiscard]] Expected<void, ZrleError> commit_compressed(std::size_t count);
  // Payload bytes already in memory, copied in through the room.
  [[nodiscard]] Expected<void, ZrleError> add_compressed(std::span<const std::uint8_t> bytes);

  // A Raw rectangle, inside the framebuffer: room for its w x h x 4 bytes, to be filled.
  [[nodiscard]] std::span<std::uint8_t> add_raw(std::uint16_t x, std::uint16_t y, std::uint16_t w,
                                                std::uint16_t h);

  // Inflates the rest and checks every ZRLE rectangle's tiles; nothing is painted yet.
  [[nodiscard]] Expected<void, ZrleError> finish();

  // Rectangles of this update so far (Raw and ZRLE, empty ones included).
  [[nodiscard]] std::size_t rect_count() const noexcept { return rects_.size(); }

  // Paints every rectangle in arrival order as red, green, blue, 255 and records each as
  // changed; call once after finish() succeeded, with the framebuffer's mutex held.
  void paint(Framebuffer& framebuffer) const;

  // After the update was painted: gives back the memory of inflated bytes beyond what the
  // updates before it needed lately (at least kKeptZrleBytes), so a whole-screen update
  // leaves no whole screen of memory behind, while a stream of large ones keeps its room.
  void release_spare_room(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  [[nodiscard]] const ZrleState& zrle() const noexcept { return zrle_; }

 private:
  struct Rect {
    std::uint16_t x, y, w, h;
    bool zrle;
    std::size_t offset;  // ZRLE: into the checked tile bytes; Raw: into raw_
  };

  [[nodiscard]] Expected<void, ZrleError> inflate_batch();

  ZrleState zrle_ = new_zrle_state();
  std::vector<Rect> rects_;
  PixelBuffer compressed_;           // one batch of ZRLE payload bytes
  std::size_t compressed_used_ = 0;  // of which not yet inflated
  PixelBuffer raw_;
  std::uint64_t ceiling_ = 0;            // inflated bytes this update's ZRLE rectangles may hold
  std::span<const std::uint8_t> tiles_;  // the inflated bytes finish() checked, until begin()

  struct Need {
    std::chrono::steady_clock::time_point at;
    std::size_t bytes = 0;
  };
  std::array<Need, kRecentUpdates> recent_{};  // inflated bytes held by the last updates
  std::size_t next_recent_ = 0;
};

}  // namespace hollesmirn::core::rfb
