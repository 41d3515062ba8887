#pragma once
// COM numbers as the technician sees them: every number that stands for a device now, what
// each device is, the identity of an adapter that survives a re-plug, and the pin that keeps a
// number from leading to a device the user did not choose.
//
// COM n is the device SOLVANTI_COM<n> names when that is set, else the n-th port of the
// system's list (platform/port_list.h). Any thread.

#include <string>
#include <vector>

#include "platform/port_list.h"

namespace solvanti::serial {

struct ComPort {
    int number = 0;
    std::string device;  // what OpenComConfig opens for this number
    PortInfo info;       // what the system says of the device ("" fields where it says nothing)
    bool from_environment = false;  // named by SOLVANTI_COM<number>
};

// Every COM number that stands for a device now, in ascending order: 1 to the length of the
// system's list (each replaced by SOLVANTI_COM<n> where that is set) and every SOLVANTI_COM<n>
// beyond. An environment device that leads to a listed port (a link in /dev/serial/by-id, say)
// carries that port's description and identity.
std::vector<ComPort> list_com_ports(bool fresh = false);

// What stays the same when the adapter is unplugged and plugged in again, also into another
// socket: "usb:VID:PID:SERIAL" when the adapter has a USB serial number, else "path:" and its
// by-path location (the socket), else "device:" and the device path. "" for an empty info.
std::string adapter_identity(const PortInfo& info);
// The adapter in words for a message: "FT232R USB UART (FTDI, serial A10KQ3ZP)", or the
// device path when the system says nothing more.
std::string adapter_name(const PortInfo& info);
// One line of the port picker: "COM 3: FT232R USB UART, FTDI, USB 0403:6001, A10KQ3ZP"; parts
// the system does not know are left out, and a port it says nothing of shows its device path.
std::string com_port_entry_text(const ComPort& port);

// The pin: from now on COM `port` leads only to the adapter `identity`. While the number
// stands for another device (or none), ComPortDevice gives "" for it, so every open of it
// fails (kComNoDevice) and nothing is sent to that other device. `name` is how messages name
// the adapter (adapter_name). An empty identity removes the pin.
void pin_com_port(int port, const std::string& identity, const std::string& name);
void unpin_com_ports();
struct ComPortPin {
    int port = 0;  // 0: no pin
    std::string identity;
    std::string name;
};
ComPortPin com_port_pin();
// True when COM `port` is pinned and the device it stands for now is not the pinned adapter.
bool com_port_blocked(int port);
// The number whose device has this identity, or 0.
int com_port_of_identity(const std::vector<ComPort>& ports, const std::string& identity);

// The device COM `port` stands for now, before the pin is applied (ComPortDevice applies it).
std::string com_port_device_unpinned(int port);

}  // namespace solvanti::serial
