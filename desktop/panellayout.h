#pragma once
// The pixel layout of the main window's panels.

#include <array>

namespace gs {

struct t_span {
  int x, width;
};

inline constexpr int NBUTTONS = 7;

/// The seven buttons of a bar `width` pixels wide: six of (width - 18) / 7
/// with 3 pixels between them, the last one takes the rest.
std::array<t_span, NBUTTONS> Buttonlayout(int width);

}  // namespace gs
