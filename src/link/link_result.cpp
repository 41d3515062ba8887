/*
 * Translates the typed outcome of an exchange into words for people and into int codes, with one
 * mapping for framed replies and one for Modbus. Both int mappings lose detail because several
 * failures share a code, so a caller that needs the exact cause must read the LinkResult itself.
 */
#include "link/link_result.h"

#include "link/link_errors.h"

const char* link_failure_text(LinkFailure failure) {
    switch (failure) {
        case LinkFailure::kNone:
            return "ok";
        case LinkFailure::kPortNotOpened:
            return "port not opened";
        case LinkFailure::kNotWritten:
            return "request not written";
        case LinkFailure::kNoReply:
            return "no reply";
        case LinkFailure::kCutShort:
            return "reply cut short";
        case LinkFailure::kTooLong:
            return "reply too long";
        case LinkFailure::kBadCheckValue:
            return "wrong check value";
        case LinkFailure::kBadCrc:
            return "wrong Modbus CRC";
        case LinkFailure::kBadByteCount:
            return "wrong Modbus byte count";
        case LinkFailure::kException:
            return "Modbus exception response";
        case LinkFailure::kForeign:
            return "response from another slave or to another function";
        case LinkFailure::kDoesNotFit:
            return "reply does not fit its command";
    }
    // Reached only by a value that is no enumerator. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point at a newly added one.
    return "unknown error";
}

int zeta_link_code(const LinkResult& r) {
    switch (r.failure) {
        case LinkFailure::kNone:
            return 0;
        case LinkFailure::kPortNotOpened:
            return kPortNotOpened;
        case LinkFailure::kNotWritten:
            return kByteNotWritten;
        case LinkFailure::kNoReply:
            return kNoStartByteOrBadCrc;
        case LinkFailure::kDoesNotFit:
            return kReplyDoesNotFit;
        // kCutShort, kTooLong and kBadCheckValue meet here: a reply began but its frame was
        // unusable. A failure added to the enum also becomes -5 unless it gets a case.
        default:
            return kBadCheckValue;
    }
}

int modbus_link_code(const LinkResult& r) {
    switch (r.failure) {
        case LinkFailure::kNone:
            return 0;
        case LinkFailure::kPortNotOpened:
            return kPortNotOpened;
        case LinkFailure::kNotWritten:
            return kByteNotWritten;
        // A byte count that contradicts the request is as unusable as a wrong CRC.
        case LinkFailure::kBadCrc:
        case LinkFailure::kBadByteCount:
            return kNoStartByteOrBadCrc;
        // Silence, a cut-short reply, an exception response and a foreign one all become -3, so
        // the int alone cannot tell them apart.
        default:
            return kReplyIncomplete;
    }
}
