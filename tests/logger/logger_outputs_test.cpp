// The logger's CSV log file and its rows published to a broker, through the real window: the
// bytes in the file, the messages a subscriber receives.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "logger/logger_outputs.h"
#include "logger_fixture.h"
#include "platform/serial.h"
#include "support/mosquitto_broker.h"

namespace logger_test {
namespace {

namespace fs = std::filesystem;

const LocalTimeStamp kStamp{{2017, 3, 5, 14, 2, 7}, 250, 60};

class LoggerOutputs : public LoggerHarness {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        SetLocalTimeStampSource([] { return kStamp; });
        answer_with_serial(Replies{});
        const char* data = std::getenv("XDG_DATA_HOME");
        saved_data_ = data != nullptr ? std::optional<std::string>(data) : std::nullopt;
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        SetCtrlIndex(MeasurementPage, LogFormatSelector, 0);
        set_value(MeasurementPage, BrokerToggle, 0);
        set_value(MeasurementPage, BrokerUrlInput, "");
    }
    void TearDown() override {
        SetLocalTimeStampSource({});
        if (saved_data_) {
            setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        LoggerHarness::TearDown();
    }
    void answer_with_serial(Replies replies) {
        answer_zeta([replies](const std::string& command) -> std::optional<std::string> {
            if (command == "GetSerialNumber!") return "SV23-000457";
            if (command == "GetCounts!") return replies.counts;
            if (command == "GetWaterContent!") return replies.water_content;
            if (command == "GetTemperature!") return replies.temperature;
            return std::nullopt;
        });
    }
    // "COM1,<device>," of the port the window logs from.
    std::string port_fields() {
        int port = 0;
        GetCtrlVal(MainPanel, ComPortSelector, port);
        return "COM" + std::to_string(port) + "," + ComPortDevice(port) + ",";
    }
    std::optional<std::string> saved_data_;
};

TEST_F(LoggerOutputs, CsvFileHasOneHeaderAcrossAppendedRuns) {
    const fs::path path = dir / "lab.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    ASSERT_EQ(SetCtrlIndex(MeasurementPage, LogFormatSelector, 1), 0);
    const int first = log_rows(2);
    answer_with_serial(Replies{"812", std::nullopt, "21.50"});
    const int second = log_rows(1);

    std::string expected =
        "port,device,index,time,serial_number,counts,water_content_pct,temperature_c,ok,error\r\n";
    for (int i = 1; i <= first; ++i) {
        expected += port_fields() + std::to_string(i) +
                    ",2017-03-05T14:02:07.250+01:00,SV23-000457,812,23.45,21.5,1,\r\n";
    }
    // A failed reading is an empty field; the row says why. The sensor's decimals stay.
    for (int i = 1; i <= second; ++i) {
        expected += port_fields() + std::to_string(i) +
                    ",2017-03-05T14:02:07.250+01:00,SV23-000457,812,,21.50,0,the water_content "
                    "could not be read from COM1 (2 tries)\r\n";
    }
    EXPECT_EQ(read_bytes(path), expected);
    // The table shows what it always showed.
    EXPECT_EQ(row(1),
              (std::vector<std::string>{"1", "05.03.2017", "14:02:07", "812", "Error", "21.50"}));
    EXPECT_TRUE(popups.empty());
}

TEST_F(LoggerOutputs, ClassicStaysTheDefaultAndAsksNoSerialNumber) {
    const fs::path path = dir / "classic.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    const int logged = log_rows(2);
    EXPECT_EQ(read_bytes(path), kHeaderBlock + data_lines(1, logged, kMarch5thLine));
    for (const std::string& sent : zeta_commands()) EXPECT_NE(sent, "GetSerialNumber!");
}

TEST_F(LoggerOutputs, ABrokerAddressThatIsNotValidIsToldAndLoggingRuns) {
    set_value(MeasurementPage, BrokerToggle, 1);
    set_value(MeasurementPage, BrokerUrlInput, "mqtt://tech:secret@broker.lab/x");
    log_rows(1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error!");
    EXPECT_EQ(popups[0].message.find("secret"), std::string::npos);
    EXPECT_GE(rows(), 1);
}

TEST_F(LoggerOutputs, APasswordTypedIntoTheAddressIsNotKept) {
    // Typed as a user types it, and Enter.
    QLineEdit* edit = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* e = top->findChild<QLineEdit*>("BrokerUrlInput")) edit = e;
    }
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, "mqtt://tech:s3cret@broker.lab/x");
    QTest::keyClick(edit, Qt::Key_Return);
    std::string shown;
    GetCtrlVal(MeasurementPage, BrokerUrlInput, shown);
    EXPECT_EQ(shown, "mqtt://tech@broker.lab/x");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message.find("s3cret"), std::string::npos);
}

TEST_F(LoggerOutputs, EveryRowIsPublishedAsItsRecord) {
    if (!testbroker::mosquitto_installed()) GTEST_SKIP() << "mosquitto is not installed";
    testbroker::Broker broker((dir / "broker").string());
    ASSERT_TRUE(broker.start());
    testbroker::Subscriber sub(broker.port(), "lab/#");
    ASSERT_TRUE(sub.wait_subscribed());
    set_value(MeasurementPage, BrokerToggle, 1);
    set_value(MeasurementPage, BrokerUrlInput, broker.url("lab").c_str());
    const int logged = log_rows(2);
    ASSERT_TRUE(sub.wait_count(static_cast<std::size_t>(logged), 10));
    const auto got = sub.received();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(logged));
    int port = 0;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    for (int i = 1; i <= logged; ++i) {
        EXPECT_EQ(got[i - 1].topic, "lab/SV23-000457/reading");
        EXPECT_EQ(got[i - 1].payload,
                  "{\"port\":\"COM" + std::to_string(port) + "\",\"device\":\"" +
                      ComPortDevice(port) +
                      "\",\"command\":\"log\",\"ok\":true,\"index\":" + std::to_string(i) +
                      ",\"time\":\"2017-03-05T14:02:07.250+01:00\",\"timestamp\":\"2017-03-05T14:"
                      "02:07.250+01:00\",\"serial_number\":"
                      "\"SV23-000457\",\"counts\":812,\"water_content\":23.45,\"temperature\":21.5,"
                      "\"id\":\"SV23-000457@2017-03-05T14:02:07.250+01:00\"}");
    }
    std::string status;
    GetCtrlVal(MeasurementPage, BrokerStatusDisplay, status);
    EXPECT_EQ(status, "All readings were published.");
}

}  // namespace
}  // namespace logger_test
