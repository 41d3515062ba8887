#pragma once
// The dialog of "Address sensors one by one...": the technician connects one sensor at a time;
// each gets the next free Modbus address and is checked there. The dialog shows what was done
// so far and asks for the next sensor; the exchanges run between two showings of it, on the
// main window (busy status, the Modbus dialogue), so Cancel works as for every operation.

#include <functional>
#include <string>
#include <vector>

struct CommissionedSensor {
    std::string serial_number;  // read in Zeta mode before the switch; "" when not known
    int address = 0;            // the address given (or tried)
    std::string result;         // "OK" or why not
};

struct CommissionState {
    int port = 0;
    int next_address = 1;      // the address the next sensor gets (the first one's may be changed);
                               // 0 once 247 is given: none is left, the dialog offers Finish only
    bool first_fixed = false;  // once a sensor is addressed the next address follows on
    std::vector<CommissionedSensor> sensors;
    std::string last_step;  // what the last step came to ("" before the first)
};

// Shows the dialog over the main window. 1 when the user asks to address the sensor now
// connected (state.next_address as the user left it), 0 when they finish (or close it).
// While a popup responder of the UI services is set (tests), the commission responder answers
// it instead (none set: finished).
int CommissionPopup(CommissionState& state);

// Test seam: what answers CommissionPopup while the UI services' pop-ups are answered. An empty
// function removes it.
using CommissionResponder = std::function<int(CommissionState& state)>;
void SetCommissionResponder(CommissionResponder responder);
