// The framed exchange over an in-memory line: what goes out, which replies are taken, how
// every rejection ends and what state the port is left in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/link_errors.h"
#include "link/link_result.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "memory_link_fixture.h"
#include "platform/serial.h"
#include "support/frame_codec.h"

namespace {

// A reply frame as the sensor sends it: the tool's framing around `payload`.
Bytes reply_frame(const std::string& payload) {
    return testframes::zeta_frame(payload);
}

// Answers each complete request frame with `reply` (nothing while a frame is incomplete).
solvanti::serial::MemoryPort::Responder answer_with(Bytes reply) {
    // The reply is captured by value because the responder runs later, when the request is
    // written, after this function has returned.
    return [reply](const Bytes& got) -> Bytes {
        // The length field sits in bytes 9 and 10, so it must not be read before that many bytes
        // are there.
        if (got.size() < kZetaOverhead) return {};
        const std::size_t n = got[9] * 256U + got[10];
        // A command of 10 characters has the length bytes 00 0A, so the reply comes at exactly 13
        // + 10 = 23 bytes. Testing for equality keeps a shorter or longer run of bytes from being
        // answered.
        return got.size() == kZetaOverhead + n ? reply : Bytes{};
    };
}

class ZetaExchange : public MemoryLinkTest {
  protected:
    // One send and one receive, as the operations run them.
    int exchange(const char* command, Bytes reply, char* buffer, std::size_t capacity) {
        // The responder has to be in place before the send, since it is the written request that
        // triggers the reply.
        peer_.set_responder(answer_with(std::move(reply)));
        const int sent = send_zeta_message(kPort, kZetaBaud, 0, 0, command);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning int does not allow.
        EXPECT_EQ(sent, 0);
        // The send leaves the port open and the receive reads from it, so the two belong together
        // in this order.
        return receive_zeta_message(kPort, buffer, capacity);
    }
    // Starts without defined content. Tests that look at what was written, or left alone, fill it
    // first.
    char buffer_[kReplyBufferSize];
};

TEST_F(ZetaExchange, SendsTheFrameWithTheFramedSettingsAndReadsTheReply) {
    // With the buffer full of x, the string comparison below can pass only if the reception wrote
    // the terminating NUL itself.
    std::memset(buffer_, 'x', sizeof buffer_);
    EXPECT_EQ(exchange("GetCounts!", reply_frame("812"), buffer_, sizeof buffer_), 3);
    EXPECT_STREQ(buffer_, "812");
    // The start byte 0x81, four parameter bytes of zero, four bytes 0xFE, the length 0x000A, the
    // ten characters of the command and the check value 0x6EDA, high byte first.
    EXPECT_EQ(peer_.written(),
              (Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFE, 0xFE, 0xFE, 0x00, 0x0A, 0x47,
                     0x65, 0x74, 0x43, 0x6F, 0x75, 0x6E, 0x74, 0x73, 0x21, 0x6E, 0xDA}));
    const auto s = peer_.last_settings();
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, kParityNone);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_EQ(s.input_queue, 5000);
    EXPECT_EQ(s.output_queue, 5000);
    EXPECT_DOUBLE_EQ(peer_.last_read_timeout_s(), 2.0);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ZetaExchange, DiscardsWhatWaitedBeforeTheSend) {
    // Both texts have five characters, so the returned length cannot tell them apart; the
    // comparison of the text does. Without the discard, the hunt would find the start byte of this
    // older frame first.
    peer_.push(reply_frame("stale"));  // the late answer of an earlier exchange
    EXPECT_EQ(exchange("GetIDN!", reply_frame("fresh"), buffer_, sizeof buffer_), 5);
    EXPECT_STREQ(buffer_, "fresh");
}

struct AcceptedCase {
    const char* name;
    Bytes reply;
    std::string payload;
};

// The parameter comes in through WithParamInterface because the fixture already derives from a
// test class; TestWithParam would bring in a second one.
class ZetaAcceptedReply : public ZetaExchange,
                          public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(ZetaAcceptedReply, YieldsThePayloadText) {
    const AcceptedCase& c = GetParam();
    std::memset(buffer_, 'x', sizeof buffer_);
    EXPECT_EQ(exchange("GetIDN!", c.reply, buffer_, sizeof buffer_),
              static_cast<int>(c.payload.size()));
    // Compares one byte more than the payload, so the NUL is checked too. For the empty payload
    // that NUL is the whole comparison.
    EXPECT_EQ(std::string(buffer_, c.payload.size() + 1), c.payload + '\0');
    EXPECT_FALSE(peer_.is_open());
}

Bytes foreign_header_frame() {
    // Bytes 1 to 8 differ from the tool's; the check value covers them.
    Bytes f{0x81, 0x07, 0x01, 0x02, 0x03, 0x00, 0x11, 0x22, 0x33, 0x00, 0x02, 'O', 'K'};
    // Taken over all 13 bytes while the check value is not yet appended. The frame is therefore
    // valid, and a rejection could come only from the unusual header bytes.
    const std::uint16_t crc = testframes::zeta_check(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return f;
}

// Bytes before the first 0x81 are skipped. From there on the length field decides where the frame
// ends, so a 0x81 in the payload is ordinary data and does not start a new frame.
INSTANTIATE_TEST_SUITE_P(
    Replies, ZetaAcceptedReply,
    ::testing::Values(AcceptedCase{"NoiseBeforeTheStartByte",
                                   concat({{0x00, 0x55, 0x80}, reply_frame("A1")}), "A1"},
                      AcceptedCase{"ForeignHeaderBytes", foreign_header_frame(), "OK"},
                      AcceptedCase{"EmptyPayload", reply_frame(""), ""},
                      AcceptedCase{"StartByteInsideThePayload", reply_frame("\x81\x81z"),
                                   "\x81\x81z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each reply has a recognisable start byte, so the failure is found inside the frame and not
// during the hunt for it.
struct RejectedCase {
    const char* name;
    Bytes reply;
    std::string left_in_buffer;  // NUL-terminated text the buffer holds afterwards
};

Bytes with_last_byte_wrong(Bytes f) {
    // Flipping one bit gives a different byte whatever the value was, so the check value is sure
    // to be wrong.
    f.back() ^= 0x01;
    return f;
}
Bytes without_last_byte(Bytes f) {
    f.pop_back();
    return f;
}
Bytes with_check_swapped(Bytes f) {
    // This spoils the frame only if the two check bytes differ; a payload whose check bytes are
    // equal would not do for this case.
    std::swap(f[f.size() - 1], f[f.size() - 2]);
    return f;
}
Bytes without_complement(const std::string& payload) {
    Bytes f = reply_frame(payload);
    // Drops the two check bytes, so that the loop below covers the header and payload alone.
    f.resize(f.size() - 2);
    // The protocol's check value differs from this plain CRC: for "123456789" it is 0xCB39 and not
    // 0xBB3D. A receiver that left out the complement would accept this frame.
    unsigned crc = 0;  // CRC-16/ARC of the bytes as they are
    for (std::uint8_t b : f) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return f;
}

class ZetaRejectedReply : public ZetaExchange,
                          public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(ZetaRejectedReply, FailsItsCheckWithThePayloadStillInTheBuffer) {
    const RejectedCase& c = GetParam();
    std::memset(buffer_, 'x', sizeof buffer_);
    EXPECT_EQ(exchange("GetIDN!", c.reply, buffer_, sizeof buffer_), kBadCheckValue);
    // The payload reaches the buffer before the check value is judged. A caller must therefore go
    // by the return code; text in the buffer is no sign of success.
    EXPECT_STREQ(buffer_, c.left_in_buffer.c_str());
    EXPECT_FALSE(peer_.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ZetaRejectedReply,
    ::testing::Values(
        RejectedCase{"LastByteWrong", with_last_byte_wrong(reply_frame("IDN42")), "IDN42"},
        RejectedCase{"CheckValueLowByteFirst", with_check_swapped(reply_frame("IDN42")), "IDN42"},
        RejectedCase{"CheckValueWithoutComplement", without_complement("IDN42"), "IDN42"},
        // 256 payload bytes announced, two come: what came is kept, as a text.
        RejectedCase{"CutShortInThePayload",
                     Bytes{0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE, 0x01, 0x00, 'a', 'b'}, "ab"},
        RejectedCase{"CutShortInTheCheckValue", without_last_byte(reply_frame("IDN42")), "IDN42"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZetaExchange, FrameCutShortEndsAtItsFirstTimeOut) {
    // A length of 0xFFFF would cost a day and a half at one time-out per missing byte.
    std::memset(buffer_, 'x', sizeof buffer_);
    // 998 payload bytes and two check bytes are missing. At 2.0 s for each of them the reception
    // would last 2000 s.
    const Bytes cut{0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE, 0x03, 0xE7, 'a'};  // 999 wanted
    EXPECT_EQ(exchange("GetCPs!", cut, buffer_, sizeof buffer_), kBadCheckValue);
    // One time-out of 2.0 s and at most 1.5 s of listening for late bytes come to 3.5 s, which is
    // below this limit of 4 s.
    EXPECT_LT(elapsed_s(), 2 * kZetaTimeout_s);
    EXPECT_STREQ(buffer_, "a");

    // The length field never arrives here. The start byte did, so the result is a bad check value
    // and not a missing start byte.
    const Bytes cut_in_header{0x81, 0, 0, 0};
    EXPECT_EQ(exchange("GetCPs!", cut_in_header, buffer_, sizeof buffer_), kBadCheckValue);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ZetaExchange, LengthTheBufferCannotHoldIsRefusedWithoutWritingIt) {
    // One byte more than the capacity passed below; the extra byte shows whether anything is
    // written past the end.
    char small[100 + 1];
    std::memset(small, 'x', sizeof small);
    // Capacity 100: a payload of 99 bytes and its NUL fit, 100 bytes do not.
    EXPECT_EQ(exchange("GetCPs!", reply_frame(std::string(100, 'p')), small, 100), kBadCheckValue);
    // Not even a terminating NUL is written on a refusal, so the buffer holds no valid string
    // afterwards.
    EXPECT_EQ(std::string(small, sizeof small), std::string(101, 'x'));
    EXPECT_FALSE(peer_.is_open());

    // The same port works again straight away: the unread rest of the refused frame must not get
    // into this reply.
    EXPECT_EQ(exchange("GetCPs!", reply_frame(std::string(99, 'p')), small, 100), 99);
    EXPECT_EQ(std::string(small), std::string(99, 'p'));
    // The NUL went to index 99, the last byte within the capacity.
    EXPECT_EQ(small[100], 'x');
}

TEST_F(ZetaExchange, SilenceLeavesThePortOpenAndTheBufferUntouched) {
    std::strcpy(buffer_, "previous");
    // An empty responder makes the peer take the request and answer nothing.
    peer_.set_responder({});
    ASSERT_EQ(send_zeta_message(kPort, kZetaBaud, 0, 0, "GetCounts!"), 0);
    EXPECT_EQ(receive_zeta_message(kPort, buffer_), kNoStartByteOrBadCrc);
    EXPECT_STREQ(buffer_, "previous");
    // Silence differs from a failed check, which closes the port. After this result, closing is
    // left to whoever called the receive.
    EXPECT_TRUE(peer_.is_open());
}

TEST_F(ZetaExchange, EndlessNoiseEndsTheHuntOnceItsTimeIsUp) {
    // A clock that moves on with every look at it: the noise keeps every read busy, so only
    // the hunt's own deadline can end it.
    class TickingClock : public solvanti::platform::FakeClock {
      public:
        // Each look costs 1 ms, so time passes although no read ever has to wait for a byte.
        double now_s() override {
            advance(0.001);
            return FakeClock::now_s();
        }
    } ticking;
    solvanti::platform::set_clock(&ticking);
    // Enough to outlast the reception: 2.0 s of hunting and at most 1.5 s of listening afterwards
    // are about 3500 looks at the clock.
    const Bytes noise(20000, 0x55);
    peer_.set_responder(answer_with(noise));
    ASSERT_EQ(send_zeta_message(kPort, kZetaBaud, 0, 0, "GetCounts!"), 0);
    EXPECT_EQ(receive_zeta_message(kPort, buffer_), kNoStartByteOrBadCrc);
    EXPECT_GT(peer_.pending(), 0U);  // it stopped while noise was still coming
    EXPECT_TRUE(peer_.is_open());
    // The clock is shared by the whole process and `ticking` ends with this test, so the fixture's
    // clock has to be put back before that.
    solvanti::platform::set_clock(&clock_);
}

TEST_F(ZetaExchange, DeviceVanishingEndsTheReceptionAtOnce) {
    struct Case {
        const char* where;
        long reads_before;
        int expected;
    };
    // The reply starts with two noise bytes. If a read takes one byte, two reads end before the
    // start byte, while 14 take in the noise, the 11 header bytes and one of the ten payload
    // bytes.
    for (const Case& c : {Case{"while hunting", 2, kNoStartByteOrBadCrc},
                          Case{"inside the frame", 14, kBadCheckValue}}) {
        SCOPED_TRACE(c.where);
        peer_.set_responder([this, c](const Bytes& got) -> Bytes {
            // 13 bytes of framing and the seven characters of the command.
            if (got.size() < 20) return {};  // the "GetIDN!" frame
            // Set when the request is complete, so that the count of reads begins with the reply.
            peer_.vanish_after_reads(c.reads_before);
            return concat({{0x00, 0x00}, reply_frame("0123456789")});
        });
        // Both cases run on the same clock, so each one measures from its own start.
        const double before = elapsed_s();
        ASSERT_EQ(send_zeta_message(kPort, kZetaBaud, 0, 0, "GetIDN!"), 0);
        EXPECT_EQ(receive_zeta_message(kPort, buffer_), c.expected);
        EXPECT_LT(elapsed_s() - before, kZetaTimeout_s);  // no time-out was waited for
        // A device that has gone leaves the port closed even when no start byte was found, unlike
        // plain silence.
        EXPECT_FALSE(peer_.is_open());
    }
}

TEST_F(ZetaExchange, OpenFailureSendsNothing) {
    peer_.fail_open(kComNoDevice);
    // The failure to open has its own code, both from the single send and from the complete
    // exchange.
    EXPECT_EQ(send_zeta_message(kPort, kZetaBaud, 0, 0, "GetCounts!"), kPortNotOpened);
    EXPECT_EQ(SendZetaMessage(kPort, "GetCounts!", buffer_), kPortNotOpened);
    EXPECT_TRUE(peer_.written().empty());
}

TEST_F(ZetaExchange, CommandLongerThanAFrameCanCarryIsNotSent) {
    const std::string too_long(kZetaMaxCommandLength + 1, 'S');
    EXPECT_EQ(send_zeta_message(kPort, kZetaBaud, 0, 0, too_long.c_str()), kByteNotWritten);
    // The length is checked before the port is touched. The code is that of a failed write,
    // although no write was attempted.
    EXPECT_EQ(peer_.open_count(), 0);
    EXPECT_TRUE(peer_.written().empty());
}

TEST_F(ZetaExchange, TwoTriesAgainstSilence) {
    peer_.set_responder({});
    EXPECT_EQ(SendZetaMessage(kPort, "GetCounts!", buffer_), kNoStartByteOrBadCrc);
    const Bytes one = testframes::zeta_frame("GetCounts!");
    // Exactly two frames: a failed first try is repeated once, with the same bytes.
    EXPECT_EQ(peer_.written(), concat({one, one}));
    // Closed after the failed exchange: the next one opens the port afresh, on whatever
    // device the port's name leads to then.
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ZetaExchange, SecondTryAnsweredCountsAsSuccess) {
    // Counts complete requests across both tries. The responder holds a reference to it, so that
    // the test can read the count at the end.
    int frames = 0;
    peer_.set_responder([&frames](const Bytes& got) -> Bytes {
        if (got.size() < testframes::zeta_frame("GetCounts!").size()) return {};
        // 0x42 is not a start byte, so the first try finds no frame and the command is sent again.
        return ++frames == 1 ? Bytes{0x42} : reply_frame("1234");  // first: a lone stray byte
    });
    std::strcpy(buffer_, "old");
    // Success is 0 here, whereas the receive function returns the length of the payload.
    EXPECT_EQ(SendZetaMessage(kPort, "GetCounts!", buffer_), 0);
    EXPECT_STREQ(buffer_, "1234");
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ZetaExchange, BadCheckValueTwiceGivesItsCode) {
    peer_.set_responder(answer_with(with_last_byte_wrong(reply_frame("1234"))));
    EXPECT_EQ(SendZetaMessage(kPort, "GetCounts!", buffer_), kBadCheckValue);
    // The payload of a rejected reply stays in the caller's buffer even after the second try.
    EXPECT_STREQ(buffer_, "1234");
    EXPECT_EQ(peer_.open_count(), 2);  // closed after each check, opened afresh
}

TEST_F(ZetaExchange, TypedResultSaysWhatFailedAndHowFarTheReplyGot) {
    struct Case {
        const char* name;
        Bytes reply;
        LinkFailure failure;
        // `received` counts from the start byte, `noise` counts what came before it, and
        // `expected` is the full frame size, or 0 as long as the length field is not in.
        std::size_t received, expected, noise;
    };
    const Bytes good = reply_frame("IDN42");  // 18 bytes
    // The 100-byte payload is refused after 11 header bytes, with 100 + 13 = 113 announced. Failed
    // tries are made twice, but the counts are those of one try: three noise bytes are reported as
    // 3 and not as 6.
    const Case cases[] = {
        {"silence", {}, LinkFailure::kNoReply, 0, 0, 0},
        {"only noise", {0x00, 0x55, 0x7E}, LinkFailure::kNoReply, 0, 0, 3},
        {"cut in the header", {0x81, 0, 0, 0}, LinkFailure::kCutShort, 4, 0, 0},
        {"cut in the check value", without_last_byte(good), LinkFailure::kCutShort, 17, 18, 0},
        {"too long", reply_frame(std::string(100, 'p')), LinkFailure::kTooLong, 11, 113, 0},
        {"bad check value", with_last_byte_wrong(good), LinkFailure::kBadCheckValue, 18, 18, 0},
        {"good after noise", concat({{0x00, 0x55}, good}), LinkFailure::kNone, 18, 18, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer_.set_responder(answer_with(c.reply));
        char small[100];  // takes a payload of 99 bytes
        const LinkResult r = zeta_exchange(kPort, "GetIDN!", small, sizeof small);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.received, c.received);
        EXPECT_EQ(r.expected, c.expected);
        EXPECT_EQ(r.noise, c.noise);
        // None of these replies was refused for its content: a damaged frame fails before its text
        // is judged, and "IDN42" is a possible answer to this command.
        EXPECT_TRUE(r.misfits.empty());
        // Closed after silence too, where the receive function alone would leave the port open.
        EXPECT_FALSE(peer_.is_open());
    }
}

TEST_F(ZetaExchange, AReplyThatIsNoAnswerToTheCommandIsAFailedTry) {
    // Both tries answered with an IDN where counts were asked: a late answer, twice.
    peer_.set_responder(answer_with(reply_frame("Probe North 3")));
    LinkResult r = zeta_exchange(kPort, "GetCounts!", buffer_, sizeof buffer_);
    EXPECT_EQ(r.failure, LinkFailure::kDoesNotFit);
    // One entry for each refused answer, in the order of the tries; equal texts are not merged.
    EXPECT_EQ(r.misfits, (std::vector<std::string>{"Probe North 3", "Probe North 3"}));
    const Bytes one = testframes::zeta_frame("GetCounts!");
    EXPECT_EQ(peer_.written(), concat({one, one}));
    EXPECT_FALSE(peer_.is_open());
    peer_.clear_written();
    // The older interface reports the same failure as an integer code.
    EXPECT_EQ(SendZetaMessage(kPort, "GetCounts!", buffer_), kReplyDoesNotFit);

    // The second try's answer fits: a success that still tells what came first.
    int frames = 0;
    peer_.set_responder([&frames](const Bytes& got) -> Bytes {
        if (got.size() < testframes::zeta_frame("GetCounts!").size()) return {};
        // "23.45" arrives in a perfect frame but is no whole number, so it cannot be a count.
        // "812" can, and ends the exchange.
        return reply_frame(++frames == 1 ? "23.45" : "812");
    });
    r = zeta_exchange(kPort, "GetCounts!", buffer_, sizeof buffer_);
    EXPECT_TRUE(r.ok());
    EXPECT_STREQ(buffer_, "812");
    EXPECT_EQ(r.length, 3U);
    // A success does not clear the list, so a caller who wants to know about late answers has to
    // look here even when `ok()` is true.
    EXPECT_EQ(r.misfits, std::vector<std::string>{"23.45"});
}

TEST_F(ZetaExchange, TraceShowsTheFramesOnTheLine) {
    std::vector<std::pair<LinkDirection, Bytes>> seen;
    set_link_trace_observer([&seen](LinkDirection d, std::span<const std::uint8_t> b) {
        // The span is just a view of the bytes, so they are copied while the call lasts.
        seen.emplace_back(d, Bytes(b.begin(), b.end()));
    });
    const Bytes reply = reply_frame("ok");
    EXPECT_EQ(exchange("GetIDN!", concat({{0x00, 0x55}, reply}), buffer_, sizeof buffer_), 2);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0], std::make_pair(LinkDirection::kSent, testframes::zeta_frame("GetIDN!")));
    // Noise is reported as an entry of its own, ahead of the frame, so the frame in the trace
    // begins at its start byte.
    EXPECT_EQ(seen[1], std::make_pair(LinkDirection::kReceived, Bytes{0x00, 0x55}));
    EXPECT_EQ(seen[2], std::make_pair(LinkDirection::kReceived, reply));
}

}  // namespace
