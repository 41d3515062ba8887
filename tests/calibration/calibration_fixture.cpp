#include "calibration_fixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "panel/panel_contract.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace caltest {

Table table_of(std::vector<RowTexts> first_rows) {
    first_rows.resize(15);
    return first_rows;
}

void CalibrationPageTest::SetUp() {
    AppHarness::SetUp();
    auto* tabs = qobject_cast<QTabWidget*>(solvanti::ui::ControlWidget(MainPanel, MainTabs));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(2);
    for (int row = 1; row <= 15; ++row) set_row(row, "", "");
    ASSERT_EQ(DeleteGraphPlot(CalibrationPage, CalibrationGraph, -1, VAL_IMMEDIATE_DRAW), 0);
    set_x_range(0.0, 50000.0);
    ResetTextBox(CommPanel, CommLog, "");
}

void CalibrationPageTest::type_cell(int column, int row, const std::string& text) {
    auto* view =
        qobject_cast<QTableView*>(solvanti::ui::ControlWidget(CalibrationPage, CalibrationTable));
    ASSERT_NE(view, nullptr);
    const QModelIndex index = view->model()->index(row - 1, column - 1);
    // Typing reaches only the active window (offscreen too).
    QApplication::setActiveWindow(view->window());
    view->setFocus();
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QLineEdit* editor = nullptr;
    for (QLineEdit* open : view->viewport()->findChildren<QLineEdit*>()) {
        if (open->isVisible()) editor = open;
    }
    ASSERT_NE(editor, nullptr) << "a double-click opens cell " << column << "/" << row;
    editor->selectAll();
    if (text.empty()) {
        QTest::keyClick(editor, Qt::Key_Delete);
    } else {
        QTest::keyClicks(editor, QString::fromStdString(text));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits an editor's text from its queue
    // The closed editor goes only with the deferred deletions; no later edit may find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CalibrationPageTest::type_range(int control, const std::string& text) {
    auto* spin =
        qobject_cast<QAbstractSpinBox*>(solvanti::ui::ControlWidget(CalibrationPage, control));
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::fromStdString(text));
    QTest::keyClick(spin, Qt::Key_Return);
}

void CalibrationPageTest::press(const char* button_name) {
    QWidget* page = solvanti::ui::PanelWidget(CalibrationPage);
    ASSERT_NE(page, nullptr);
    auto* button = page->findChild<QAbstractButton*>(button_name);
    ASSERT_NE(button, nullptr) << button_name;
    ASSERT_TRUE(button->isEnabled()) << button_name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void CalibrationPageTest::set_row(int row, const std::string& counts, const std::string& water,
                                  int counts_colour, int water_colour) {
    ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), counts.c_str()),
              0);
    ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), water.c_str()),
              0);
    ASSERT_EQ(SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(1, row),
                                    ATTR_TEXT_BGCOLOR, counts_colour),
              0);
    ASSERT_EQ(SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(2, row),
                                    ATTR_TEXT_BGCOLOR, water_colour),
              0);
}

void CalibrationPageTest::set_x_range(double min, double max) {
    ASSERT_EQ(
        SetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, VAL_MANUAL, min, max), 0);
    ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMin, min), 0);
    ASSERT_EQ(SetCtrlVal(CalibrationPage, GraphXMax, max), 0);
}

Table CalibrationPageTest::table() {
    Table rows;
    for (int row = 1; row <= 15; ++row) {
        rows.push_back({cell(CalibrationPage, CalibrationTable, 1, row),
                        cell(CalibrationPage, CalibrationTable, 2, row)});
    }
    return rows;
}

int CalibrationPageTest::colour(int column, int row) {
    int value = -1;
    EXPECT_EQ(GetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(column, row),
                                    ATTR_TEXT_BGCOLOR, value),
              0);
    return value;
}

Points CalibrationPageTest::curve() {
    std::vector<PlotInfo> plots;
    EXPECT_EQ(GetGraphPlots(CalibrationPage, CalibrationGraph, plots), 0);
    EXPECT_LE(plots.size(), 1u) << "the graph holds the curve only";
    if (plots.empty()) return {};
    EXPECT_EQ(plots[0].color, 0x0000FF) << "the curve is blue";
    return plots[0].points;
}

std::pair<double, double> CalibrationPageTest::x_axis() {
    int mode = -1;
    double min = 0.0;
    double max = 0.0;
    EXPECT_EQ(GetAxisScalingMode(CalibrationPage, CalibrationGraph, VAL_XAXIS, mode, min, max), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    return {min, max};
}

std::pair<double, double> CalibrationPageTest::x_inputs() {
    double min = -1.0;
    double max = -1.0;
    EXPECT_EQ(GetCtrlVal(CalibrationPage, GraphXMin, min), 0);
    EXPECT_EQ(GetCtrlVal(CalibrationPage, GraphXMax, max), 0);
    return {min, max};
}

std::string CalibrationPageTest::comm_log() {
    return text(CommPanel, CommLog);
}

}  // namespace caltest
