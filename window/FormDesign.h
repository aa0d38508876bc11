// Where the main window's controls stand: the design as data, read by the
// window when it builds itself and by the tests that check the placement.
#pragma once

#include <array>
#include <string_view>

namespace targetsum {

/// One control's place inside the window's client area, in pixels.
struct ControlPlace {
  std::string_view name;
  int left, top, width, height;
};

/// The controls in the order they are created. They keep these places and
/// sizes when the window is resized.
inline constexpr std::array<ControlPlace, 8> kFormDesign{{
    {"Label2", 8, 368, 31, 13},
    {"Label5", 224, 368, 30, 13},
    {"Memo1", 8, 12, 73, 345},
    {"Edit1", 44, 364, 37, 21},
    {"Memo2", 92, 12, 117, 345},
    {"Button1", 134, 364, 75, 25},
    {"Memo3", 224, 12, 437, 345},
    {"Panel1", 260, 364, 401, 25},
}};

/// The place of the control called `name`; the design names every control
/// the window creates, so a missing name is a programming error.
[[nodiscard]] constexpr const ControlPlace& PlaceOf(std::string_view name) {
  for (const ControlPlace& place : kFormDesign)
    if (place.name == name) return place;
  throw "a control the design does not name";
}

}  // namespace targetsum
