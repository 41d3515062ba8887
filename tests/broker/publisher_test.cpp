// The publisher against Debian's mosquitto on a loopback port: what a subscriber receives,
// and what the spool file holds while the broker cannot be reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "broker/broker_url.h"
#include "broker/mqtt_publisher.h"
#include "broker/spool.h"
#include "support/mosquitto_broker.h"

namespace {

using namespace solvanti::broker;
namespace fs = std::filesystem;

TEST(BrokerUrl, AddressesTakenAndRefused) {
    const struct {
        const char* text;
        const char* shown;  // nullptr: refused
        const char* user;
    } cases[] = {
        {"mqtt://broker.lab/bench1", "mqtt://broker.lab:1883/bench1", ""},
        {"mqtts://broker.lab:8884/a/b/", "mqtts://broker.lab:8884/a/b", ""},
        {"mqtts://tech@broker.lab", "mqtts://broker.lab:8883/solvanti", "tech"},
        {"mqtt://[::1]:1884/x", "mqtt://[::1]:1884/x", ""},
        {"mqtt://tech:secret@broker.lab/x", nullptr, ""},  // no password in an address
        {"http://broker.lab/x", nullptr, ""},
        {"mqtt:///x", nullptr, ""},
        {"mqtt://broker.lab:0/x", nullptr, ""},
        {"mqtt://broker.lab:65536/x", nullptr, ""},
        {"mqtt://broker.lab:/x", nullptr, ""},
        {"mqtt://broker.lab/lab/+/x", nullptr, ""},  // a filter, not a topic
        {"mqtt://broker.lab/lab//x", nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto url = parse_broker_url(c.text, why);
        if (c.shown == nullptr) {
            EXPECT_FALSE(url) << c.text;
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(why.find("secret"), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(url) << c.text << ": " << why;
        EXPECT_EQ(url->text(), c.shown);
        EXPECT_EQ(url->user, c.user);
    }
}

TEST(BrokerUrl, APasswordTypedIntoTheAddressIsTakenOut) {
    EXPECT_EQ(without_password("mqtt://tech:s3cret@broker.lab:1884/x"),
              "mqtt://tech@broker.lab:1884/x");
    EXPECT_EQ(without_password("mqtts://tech:p@ss:w@rd@broker.lab"), "mqtts://tech@broker.lab");
    for (const char* kept : {"mqtt://tech@broker.lab/x", "mqtt://broker.lab:1883/a:b@c", "x"}) {
        EXPECT_EQ(without_password(kept), kept);
    }
}

class PublisherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testbroker::mosquitto_installed()) GTEST_SKIP() << "mosquitto is not installed";
        folder_ = fs::temp_directory_path() /
                  ("solvanti-broker-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        broker_ = std::make_unique<testbroker::Broker>((folder_ / "broker").string());
    }
    void TearDown() override {
        broker_.reset();
        fs::remove_all(folder_);
    }

    PublisherOptions options() {
        std::string why;
        PublisherOptions o;
        o.url = *parse_broker_url(broker_->url("lab"), why);
        o.spool_path = (folder_ / "spool" / "lab.spool").string();
        o.warn = [this](const std::string& w) {
            std::lock_guard lock(warn_mutex_);
            warnings_.push_back(w);
        };
        return o;
    }
    std::string warnings() {
        std::lock_guard lock(warn_mutex_);
        std::string all;
        for (const auto& w : warnings_) all += w + "\n";
        return all;
    }
    static std::string payload(int n) { return "{\"n\":" + std::to_string(n) + "}"; }

    // The numbers received, each once, in the order they first came; false if a number came
    // again after a later one (out of order).
    static std::vector<int> numbers_once(const std::vector<testbroker::Received>& got,
                                         bool& in_order) {
        std::vector<int> out;
        std::set<int> seen;
        in_order = true;
        for (const auto& m : got) {
            const int n = std::stoi(m.payload.substr(5));
            if (seen.insert(n).second) {
                if (!out.empty() && n < out.back()) in_order = false;
                out.push_back(n);
            }
        }
        return out;
    }

    fs::path folder_;
    std::unique_ptr<testbroker::Broker> broker_;
    std::mutex warn_mutex_;
    std::vector<std::string> warnings_;
};

TEST_F(PublisherTest, EveryMessageArrivesOnItsTopicInOrder) {
    ASSERT_TRUE(broker_->start());
    testbroker::Subscriber sub(broker_->port(), "lab/#");
    ASSERT_TRUE(sub.wait_subscribed());
    MqttPublisher publisher;
    std::string why;
    ASSERT_TRUE(publisher.start(options(), why)) << why;
    for (int n = 1; n <= 60; ++n) publisher.publish("lab/SV1/reading", payload(n));
    ASSERT_TRUE(sub.wait_count(60, 10));
    publisher.stop();
    const auto got = sub.received();
    ASSERT_EQ(got.size(), 60u);
    for (int n = 1; n <= 60; ++n) {
        EXPECT_EQ(got[n - 1].topic, "lab/SV1/reading");
        EXPECT_EQ(got[n - 1].payload, payload(n));
    }
    EXPECT_EQ(publisher.counts().confirmed, 60u);
    // Nothing is left waiting, so no spool file stays behind.
    EXPECT_FALSE(fs::exists(folder_ / "spool" / "lab.spool"));
}

TEST_F(PublisherTest, WhatWaitsInTheSpoolAtQuitIsSentFirstAtTheNextStart) {
    // No broker: the messages stay in the spool file when the publisher ends.
    {
        MqttPublisher publisher;
        std::string why;
        ASSERT_TRUE(publisher.start(options(), why)) << why;
        for (int n = 1; n <= 5; ++n) publisher.publish("lab/SV1/reading", payload(n));
        publisher.stop(0.3);
        EXPECT_EQ(publisher.counts().waiting, 5u);
    }
    std::ifstream spool(folder_ / "spool" / "lab.spool");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(spool, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "lab/SV1/reading\t" + payload(1));
    EXPECT_NE(warnings().find("cannot be reached"), std::string::npos) << warnings();
    EXPECT_NE(warnings().find("lab.spool"), std::string::npos) << warnings();

    ASSERT_TRUE(broker_->start());
    testbroker::Subscriber sub(broker_->port(), "lab/#");
    ASSERT_TRUE(sub.wait_subscribed());
    MqttPublisher publisher;
    std::string why;
    ASSERT_TRUE(publisher.start(options(), why)) << why;
    for (int n = 6; n <= 8; ++n) publisher.publish("lab/SV1/reading", payload(n));
    ASSERT_TRUE(sub.wait_count(8, 10));
    publisher.stop();
    bool in_order = false;
    EXPECT_EQ(numbers_once(sub.received(), in_order), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(in_order);
}

TEST_F(PublisherTest, ABrokerStoppedMidStreamLosesNothing) {
    ASSERT_TRUE(broker_->start());
    testbroker::Subscriber sub(broker_->port(), "lab/#");
    ASSERT_TRUE(sub.wait_subscribed());
    MqttPublisher publisher;
    std::string why;
    ASSERT_TRUE(publisher.start(options(), why)) << why;
    int n = 0;
    const auto publish_for = [&](int count) {
        for (int i = 0; i < count; ++i) {
            publisher.publish("lab/SV1/reading", payload(++n));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    publish_for(30);
    broker_->stop();
    publish_for(50);  // a second without the broker
    ASSERT_TRUE(broker_->start());
    publish_for(30);
    ASSERT_TRUE(sub.wait_count(110, 20)) << sub.received().size() << "\n" << warnings();
    publisher.stop();
    bool in_order = false;
    const auto numbers = numbers_once(sub.received(), in_order);
    ASSERT_EQ(numbers.size(), 110u);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 110);
    EXPECT_NE(warnings().find("lost"), std::string::npos) << warnings();
    EXPECT_NE(warnings().find("reached again"), std::string::npos) << warnings();
}

TEST_F(PublisherTest, AFullSpoolDropsTheOldestAndSaysSo) {
    Spool spool;
    std::string why;
    // Room for three of these lines ("t\t{"n":N}\n" is 11 bytes).
    ASSERT_TRUE(spool.open((folder_ / "s.spool").string(), 35, why)) << why;
    for (int n = 1; n <= 5; ++n) spool.push("t", payload(n));
    EXPECT_EQ(spool.take_dropped(), 2u);
    ASSERT_EQ(spool.size(), 3u);
    EXPECT_EQ(spool.messages().front().payload, payload(3));

    // A second program publishing to the same broker keeps a spool of its own.
    Spool other;
    ASSERT_TRUE(other.open((folder_ / "s.spool").string(), 35, why)) << why;
    EXPECT_EQ(other.path(), (folder_ / "s.spool-2").string());
    EXPECT_EQ(other.size(), 0u);
    spool.close();

    Spool again;
    ASSERT_TRUE(again.open((folder_ / "s.spool").string(), 35, why)) << why;
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again.messages().back().payload, payload(5));
}

}  // namespace
