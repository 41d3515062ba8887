/*
 * Turns a link result code into fixed English words through one switch.
 */
#include "link/link_errors.h"

const char* link_error_text(int code) {
    // Tested before the switch because a success may be a length: 7 gives "ok" just as 0 does.
    if (code >= 0) {
        return "ok";
    }
    switch (code) {
        case kPortNotOpened:
            return "port not opened";
        case kByteNotWritten:
            return "byte not written";
        case kReplyIncomplete:
            return "reply incomplete";
        case kNoStartByteOrBadCrc:
            return "no start byte or wrong Modbus CRC";
        case kBadCheckValue:
            return "wrong check value";
        case kReplyDoesNotFit:
            return "reply does not fit its command";
        default:
            return "unknown error";
    }
}
