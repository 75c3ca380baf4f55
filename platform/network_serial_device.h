// Serial lines carried by a serial device server: "socket://HOST:PORT" (raw
// TCP, the line's bytes as they are; the server's configuration sets the
// line) and "rfc2217://HOST:PORT" (Telnet with COM Port Control: the line's
// settings are sent to the server and read back from its answers). Both are
// SerialDevices; SerialDevice::Open makes them from their URLs.
//
// The connection is the line: the peer's close or reset reads as a hang-up,
// after which the device is idle until the next write, which connects again
// (at most every kReconnectInterval, each attempt bounded by
// kNetworkConnectTime) while the caller's own reply wait bounds the request.
#pragma once

#include <chrono>
#include <memory>

#include "platform/serial_device.h"

namespace platform {

constexpr std::chrono::seconds kNetworkConnectTime{5};
constexpr std::chrono::milliseconds kReconnectInterval{200};
// How long setting the line waits for a COM Port Control server's answers.
constexpr std::chrono::milliseconds kSettingsAnswerTime{1000};

// Resolves the URL's host and connects within `wait`. Null with *error set
// (an AddressError for the URL or the name, an errno for the connect).
std::unique_ptr<SerialDevice> OpenNetworkSerialDevice(const char* url, const OpenWait& wait,
                                                      int* error);

}  // namespace platform
