// SPDX-License-Identifier: MIT
#pragma once

#include "live/live_names.h"

#include <functional>
#include <optional>

class QWidget;

namespace ardune {

// Asks for the KISS server to connect to, starting from `initial`; nothing
// when cancelled. Tests put their own in its place.
using ConnectDialog = std::function<std::optional<live::HostPort>(QWidget* parent, const live::HostPort& initial)>;

// "Connect to KISS Server": host and port, OK and Cancel.
std::optional<live::HostPort> RunConnectDialog(QWidget* parent, const live::HostPort& initial);

} // namespace ardune
