// The record behind --json, --csv, the CSV log and the broker's messages, as a consumer reads
// it: exact lines.
#include <gtest/gtest.h>

#include "sensor/reading_record.h"

namespace {

using namespace solvanti::reading;

// A complete, successful reading that the tests change in their own copies. value_count stays at
// its default, under which all four replies are written; a log record sets it to 3.
ReadingRecord measure_record() {
    ReadingRecord r;
    r.command = "measure";
    r.port = "COM5";
    r.device = "/dev/ttyUSB0";
    r.time = "2027-01-03T10:15:02.123+01:00";
    r.serial_number = "SV23-000457";
    r.index = 1;
    r.replies = {"812", "23.45", "21.50", "12.10"};
    return r;
}

TEST(ReadingRecord, ReplyTextsThatAreNumbers) {
    const struct {
        const char* reply;
        bool integer;
        // The number's text as replied, without blanks around it, or nullopt where the reply does
        // not count as a number.
        std::optional<std::string> text;
    } cases[] = {
        {"812", true, "812"},
        {" 812 ", true, "812"},  // blanks around a reply are no part of the number
        {"-3.5", false, "-3.5"},
        {"21.50", false, "21.50"},    // the sensor's decimals stay as sent
        {"1.5", true, std::nullopt},  // counts are whole
        {"1.234.5", false, std::nullopt},
        {"12a", true, std::nullopt},
        {"", false, std::nullopt},
        {".5", false, std::nullopt},
        {"5.", false, std::nullopt},
        {"1e3", false, std::nullopt},
        {"ERROR", false, std::nullopt},
    };
    // A point needs digits on both sides, so .5 and 5. are refused, and so is an exponent. The
    // integer flag decides about a fraction: -3.5 passes without it, 1.5 fails with it.
    for (const auto& c : cases) EXPECT_EQ(number_text(c.reply, c.integer), c.text) << c.reply;
}

TEST(ReadingRecord, JsonCarriesNumbersTimeSerialAndId) {
    // The whole line is compared, so the order of the keys is fixed too. Values are JSON numbers
    // here, which is why the reply 21.50 appears as 21.5. The time is written under two keys, and
    // id joins serial number and time with an @.
    EXPECT_EQ(record_json(measure_record()),
              R"({"port":"COM5","device":"/dev/ttyUSB0","command":"measure","ok":true,)"
              R"("reading":1,"time":"2027-01-03T10:15:02.123+01:00",)"
              R"("timestamp":"2027-01-03T10:15:02.123+01:00","serial_number":"SV23-000457",)"
              R"("counts":812,"water_content":23.45,"temperature":21.5,"supply_voltage":12.1,)"
              R"("id":"SV23-000457@2027-01-03T10:15:02.123+01:00"})");
}

TEST(ReadingRecord, FailedAndNonNumericReadingsAreNullWithTheirError) {
    ReadingRecord failed = measure_record();
    // Only the second reply is missing, so water_content alone becomes null and the other values
    // stay. The error object then follows id at the end of the line.
    failed.replies[1] = std::nullopt;
    failed.error_code = "no_reply";
    failed.error_message = "no reply from the sensor at /dev/ttyUSB0";
    EXPECT_EQ(
        record_json(failed),
        R"({"port":"COM5","device":"/dev/ttyUSB0","command":"measure","ok":false,)"
        R"("reading":1,"time":"2027-01-03T10:15:02.123+01:00",)"
        R"("timestamp":"2027-01-03T10:15:02.123+01:00","serial_number":"SV23-000457",)"
        R"("counts":812,"water_content":null,"temperature":21.5,"supply_voltage":12.1,)"
        R"("id":"SV23-000457@2027-01-03T10:15:02.123+01:00",)"
        R"("error":{"code":"no_reply","message":"no reply from the sensor at /dev/ttyUSB0"}})");

    ReadingRecord text = measure_record();
    // No error code is set in this record: a counts reply that is not a number is enough to turn
    // ok to false and to produce an error that quotes the reply.
    text.replies[0] = "8x2";
    text.serial_number = "";
    const std::string line = record_json(text);
    EXPECT_NE(line.find(R"("ok":false)"), std::string::npos) << line;
    // Searching for the three keys as one run also checks that a good value right after the nulls
    // is kept.
    EXPECT_NE(line.find(R"("serial_number":null,"counts":null,"water_content":23.45)"),
              std::string::npos)
        << line;
    // Without a serial number the port names the reading.
    EXPECT_NE(line.find(R"("id":"COM5@2027-01-03T10:15:02.123+01:00")"), std::string::npos);
    EXPECT_NE(
        line.find(
            R"("error":{"code":"not_a_number","message":"the sensor's counts \"8x2\" is no number"})"),
        std::string::npos)
        << line;
}

TEST(ReadingRecord, CsvHasUnitsInTheHeaderAndDotDecimals) {
    ReadingRecord log = measure_record();
    // The command picks the name of the number column: index for log, reading for measure.
    log.command = "log";
    // With three values the supply voltage column is gone from both header and row, although
    // replies still holds a fourth text.
    log.value_count = 3;
    log.index = 7;
    EXPECT_EQ(record_csv_header(log),
              "port,device,index,time,serial_number,counts,water_content_pct,temperature_c,ok,"
              "error\n");
    // Unlike the JSON, the row keeps 21.50 as replied. ok is written as 1, and the empty error
    // leaves a comma at the end.
    EXPECT_EQ(record_csv_row(log),
              "COM5,/dev/ttyUSB0,7,2027-01-03T10:15:02.123+01:00,SV23-000457,812,23.45,21.50,1,\n");

    ReadingRecord failed = measure_record();
    // Missing replies become empty fields, so the later columns stay under their headings: five
    // commas stand between the serial number and the 0 of ok.
    failed.replies = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    failed.error_code = "no_reply";
    // The message holds a comma, so its field must be quoted or it would split into two columns.
    // The row carries the message, not the code.
    failed.error_message = "no reply, after 2 tries";
    EXPECT_EQ(record_csv_header(failed),
              "port,device,reading,time,serial_number,counts,water_content_pct,temperature_c,"
              "supply_voltage_v,ok,error\n");
    EXPECT_EQ(record_csv_row(failed),
              "COM5,/dev/ttyUSB0,1,2027-01-03T10:15:02.123+01:00,SV23-000457,,,,,0,"
              "\"no reply, after 2 tries\"\n");
}

TEST(ReadingRecord, TopicKeepsTheSerialNumberOneLevel) {
    ReadingRecord r = measure_record();
    EXPECT_EQ(record_topic("lab/bench1", r), "lab/bench1/SV23-000457/reading");
    // A slash at the end of the prefix is not doubled, which would add an empty level.
    EXPECT_EQ(record_topic("lab/", r), "lab/SV23-000457/reading");
    // A slash would open a further level, and + and # are MQTT wildcards, not allowed in a
    // published topic. Each such character, and the newline, becomes one underscore: A/B+#\n gives
    // A_B___.
    r.serial_number = "A/B+#\n";
    EXPECT_EQ(record_topic("lab", r), "lab/A_B___/reading");
    // Without a serial number the level reads unknown; the port, which stands in for it in the
    // JSON id, is not used here.
    r.serial_number = "";
    EXPECT_EQ(record_topic("lab", r), "lab/unknown/reading");
}

}  // namespace
