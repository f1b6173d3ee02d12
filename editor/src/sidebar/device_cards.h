#pragma once
// The Frame tab's device cards: "Device frame" (Auto, Off or Always and the
// ten device designs) and "Colour" (the seven finishes), with the small
// device pictures their tiles show.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/src/cells/blocks.h"

namespace palvoro::device_tab {

enum class Kind : std::uint8_t { Phone, Tablet, Laptop, Display };
// The kind of device a recording came from, when it was a phone or tablet.
enum class Detected : std::uint8_t { None, Phone, Tablet };

// One design: a kind and the index of its model in that kind's list.
struct Item {
  Kind kind = Kind::Phone;
  std::uint8_t model = 0;
  std::string_view label;
  std::string_view hover;
};
// The ten designs in the order their tiles show.
std::span<const Item, 10> items();

// What the open recording was made on: its recorded kind, or for a device
// of unknown kind the shape of its screen.
Detected recording_kind(const LoadedRecording& recording);

// Whether the tile of `item` shows as picked for these settings.
bool is_item_selected(const DeviceStyle& device, const Item& item, Detected detected);
// Writes a picked design: under Auto a phone or tablet design only sets its
// model, a laptop or display design sets the frame.
void pick(DeviceStyle& device, const Item& item);
// The "Frame" row: 0 Auto, 1 Off, 2 Always; and what picking one stores.
std::size_t frame_choice(const DeviceStyle& device);
void set_frame_choice(DeviceStyle& device, std::size_t choice, Detected detected);
// The note under the "Frame" row while it is on Auto.
std::optional<std::string> auto_note(const DeviceStyle& device, Detected detected);
// The cards sit under the frame presets for a device recording or a chosen
// device; otherwise at the end of "More settings".
bool cards_up_front(const DeviceStyle& device, Detected detected);

std::string_view finish_name(DeviceFinish finish);
ui_kit::Color finish_colour(DeviceFinish finish);

// The tile grid: `count` designs of `designs` in `columns` columns; the
// picked one (on a click) is written to `picked`.
void device_model_picker(ui_kit::Ui& ui, std::size_t columns, float aspect, std::span<const Item> designs,
                         const DeviceStyle& device, Detected detected, std::optional<Item>& picked);
// The finish swatches; `picked` holds no pick on entry.
void finish_swatches(ui_kit::Ui& ui, std::size_t columns, float aspect, std::span<const DeviceFinish> finishes,
                     DeviceFinish current, std::optional<DeviceFinish>& picked);
// The swatches with the finish's note under them; true when one was picked.
bool finish_row(ui_kit::Ui& ui, DeviceStyle& device);
// A small picture of a device in `rect`, its body in the finish's colour.
void paint_device(ui_kit::Ui& ui, ui_kit::Rect rect, Kind kind, std::uint8_t model, DeviceFinish finish);

// Both cards over the working look; any change is labelled "Device frame".
void cards(ui_kit::Ui& ui, inspector::StyleTab& tab, Detected detected);

}  // namespace palvoro::device_tab
