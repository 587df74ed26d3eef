// A filter on the X error handler for a harmless error of SDL's own making (see the .cpp).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kirune {

// Call before SDL opens the display; does nothing where there is no X library.
void InstallXErrorFilter();

}  // namespace kirune
