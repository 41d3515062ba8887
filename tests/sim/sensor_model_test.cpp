/*
 * Checks the simulated sensor's numbers: counts turned into water content through a curve, the
 * spread of samples around their nominal values, hundredths printed as text, and the order of the
 * built-in curve. The tests share no state, so they can run in any order.
 */
#include "sim/sensor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace solvanti::sim {
namespace {

TEST(SimSensorModel, WaterContentIsPiecewiseLinearThroughTheCurve) {
    SensorModel m;
    // Text holds count,water pairs; the two points at 2000 form a vertical step. ASSERT stops here
    // on a failed parse because every case below needs this curve.
    ASSERT_TRUE(SensorModel::ParseCurve("1000,10.0,2000,30.0,2000,35.0,3000,40.0", m.curve));
    struct Case {
        double counts, water;
    };
    // At the step itself the lower value, 30, is expected. Below the first point the slope stays
    // 0.02 per count: 800 gives 10 - 4 = 6, and 0 would give -10 without the floor.
    const Case cases[] = {
        {1000, 10.0}, {1500, 20.0}, {2000, 30.0},  // inside, at a point
        {2500, 37.5},                              // after the vertical step at 2000
        {3500, 42.5},                              // beyond the last point: end segment extended
        {800, 6.0},                                // before the first point
        {0, 0.0},                                  // extended below zero: held at 0
    };
    for (const Case& c : cases) EXPECT_NEAR(m.WaterContentFor(c.counts), c.water, 1e-9) << c.counts;
}

TEST(SimSensorModel, ReadingsVaryALittleAroundNominal) {
    SensorModel m(7);
    std::set<std::uint32_t> counts;
    std::set<std::int32_t> temperatures;
    for (int i = 0; i < 200; ++i) {
        const Reading r = m.Sample();
        counts.insert(r.counts);
        temperatures.insert(r.temperature_centi);
        EXPECT_NEAR(r.counts, 812, 3);
        EXPECT_NEAR(r.temperature_centi, 2150, 5);
        EXPECT_NEAR(r.supply_centi, 1200, 3);
        // Water must follow from the varied counts of the same reading, rounded to hundredths.
        EXPECT_EQ(r.water_centi, std::lround(m.WaterContentFor(r.counts) * 100));
    }
    EXPECT_GT(counts.size(), 3u);
    EXPECT_GT(temperatures.size(), 3u);

    // With steady set, the same model must return the exact nominal values, which other tests can
    // then compare literally.
    m.steady = true;
    const Reading r = m.Sample();
    EXPECT_EQ(r.counts, 812u);
    EXPECT_EQ(r.temperature_centi, 2150);
    EXPECT_EQ(r.supply_centi, 1200);
}

TEST(SimSensorModel, FormatCentiPrintsLikePercentPoint2f) {
    // -50 is the delicate case: its whole part is 0, so the minus sign cannot come from dividing
    // by 100.
    const std::pair<std::int32_t, const char*> cases[] = {{0, "0.00"},       {5, "0.05"},
                                                          {-50, "-0.50"},    {666, "6.66"},
                                                          {12345, "123.45"}, {-10000, "-100.00"}};
    for (const auto& [centi, text] : cases) EXPECT_EQ(FormatCenti(centi), text);
}

TEST(SimSensorModel, DefaultCurveHasFifteenAscendingPoints) {
    const auto curve = SensorModel::DefaultCurve();
    ASSERT_EQ(curve.size(), 15u);
    // Equal neighbours pass, since a curve may contain a vertical step.
    for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i].counts, curve[i - 1].counts);
}

}  // namespace
}  // namespace solvanti::sim
