// Choices that are the user's way of working and not panel state come back at the next start.
#include <QComboBox>
#include <QTest>

#include "app_run.h"
#include "logger/logger_outputs.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

class RememberedChoices : public AppRun {};

TEST_F(RememberedChoices, TheLogFileFormatChosenIsTheOneOfTheNextStart) {
    start();
    auto* format = qobject_cast<QComboBox*>(widget("LogFormatSelector"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), "Classic");  // the default of a first start
    // Chosen as a user does: the list's activation, which the program hears as a commit.
    format->setCurrentIndex(1);
    emit format->activated(1);
    settle();
    stop();
    start();
    format = qobject_cast<QComboBox*>(widget("LogFormatSelector"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), "CSV");
    int index = -1;
    ASSERT_EQ(GetCtrlIndex(MeasurementPage, LogFormatSelector, index), 0);
    EXPECT_EQ(index, 1);

    // And back: Classic is remembered too.
    format->setCurrentIndex(0);
    emit format->activated(0);
    settle();
    stop();
    start();
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("LogFormatSelector"))->currentText(), "Classic");
}

}  // namespace
