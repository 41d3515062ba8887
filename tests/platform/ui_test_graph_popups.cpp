// The graph, and the pop-ups with and without the responder.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "panel/capture_settings.h"
#include "ui/ui_qt.h"
#include "ui_fixture.h"

using namespace uitest;

// Drives the graph calls and the modal pop-ups on the panel that the fixture supplies. Graph tests
// plot, replace, scale or delete through the plain calls, then read the result back from the
// stored plots and axis ranges, or from the Qt chart found under the graph widget. A blocking
// pop-up returns to the test after its dialog has closed, so a single-shot timer has to be started
// before the call; its callback runs in the dialog's own event loop, notes what is shown and
// closes it. With a responder installed, pop-ups are answered by its functions and need no timer.
TEST_F(UiFixture, PlotsKeepTheirPointOrderAndColour) {
    const double x[] = {900, 500, 100};  // falling counts: drawn as given, not sorted
    const double y[] = {10, 20, 30};
    const int first = PlotXY(page1, kGraph, x, y, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
                             VAL_NO_POINT, VAL_SOLID, 1, 0x0000FF);
    ASSERT_GT(first, 0);
    // The arrays change places and the count is 2, so this plot is (10, 900), (20, 500); the third
    // element of both arrays must be left out.
    const int second = PlotXY(page1, kGraph, y, x, 2, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
                              VAL_EMPTY_SQUARE, VAL_SOLID, 1, 0xFF0000);
    ASSERT_GT(second, first);
    std::vector<PlotInfo> plots;
    ASSERT_EQ(GetGraphPlots(page1, kGraph, plots), 0);
    ASSERT_EQ(plots.size(), 2u);
    using P = std::vector<std::pair<double, double>>;
    EXPECT_EQ(plots[0].points, (P{{900, 10}, {500, 20}, {100, 30}}));
    EXPECT_EQ(plots[0].color, 0x0000FF);
    EXPECT_EQ(plots[1].points, (P{{10, 900}, {20, 500}}));

    ASSERT_EQ(DeleteGraphPlot(page1, kGraph, first, VAL_IMMEDIATE_DRAW), 0);
    // The same vector is passed again while it still holds two entries, so the call has to replace
    // its contents, not append to them.
    ASSERT_EQ(GetGraphPlots(page1, kGraph, plots), 0);
    EXPECT_EQ(plots.size(), 1u);
    // A handle that was already deleted is reported as an error, not quietly accepted.
    EXPECT_EQ(DeleteGraphPlot(page1, kGraph, first, VAL_IMMEDIATE_DRAW), kUiBadCell);
    // Handle -1 stands for whatever plots are left, here the second one.
    ASSERT_EQ(DeleteGraphPlot(page1, kGraph, -1, VAL_IMMEDIATE_DRAW), 0);
    ASSERT_EQ(GetGraphPlots(page1, kGraph, plots), 0);
    EXPECT_TRUE(plots.empty());

    // Bad input gives an error code: 2 is not accepted as the element type of x, a null array is a
    // bad cell, and a control that is not a graph is a wrong type.
    EXPECT_EQ(PlotXY(page1, kGraph, x, y, 3, 2, VAL_DOUBLE, 0, 0, 0, 1, 0), kUiWrongType);
    EXPECT_EQ(PlotXY(page1, kGraph, nullptr, y, 3, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0),
              kUiBadCell);
    EXPECT_EQ(PlotXY(panel, kSpin, x, y, 3, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0), kUiWrongType);
}

// Whatever range is set, the one read back must have its low end below its high end and both ends
// finite. Ranges that break this are corrected while the call still returns 0; an unknown axis is
// the case that is refused.
TEST_F(UiFixture, AxisRangesAreKeptSensible) {
    int mode = -1;
    double min = 0, max = 0;
    ASSERT_EQ(GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(min, 0);  // from the panel file
    EXPECT_EQ(max, 100);
    ASSERT_EQ(GetAxisScalingMode(page1, kGraph, VAL_LEFT_YAXIS, mode, min, max), 0);
    EXPECT_EQ(max, 50);

    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_MANUAL, 100, 900), 0);
    GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max);
    EXPECT_EQ(min, 100);
    EXPECT_EQ(max, 900);

    struct Case {
        double min, max;
        double shows;  // a value that must lie inside the range shown
    } odd[] = {{500, 500, 500}, {900, 100, 500}, {0, 0, 0}, {-3, -3, -3}};
    // Equal ends must be widened around their value: 500..500 has to come back as a range with
    // some width that still holds 500. Reversed ends must come back in rising order: 900..100 has
    // to give a low end of at most 500 and a high end of at least 500.
    for (const Case& c : odd) {
        ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_MANUAL, c.min, c.max), 0);
        GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max);
        EXPECT_LT(min, max) << c.min << ".." << c.max;
        EXPECT_LE(min, c.shows);
        EXPECT_GE(max, c.shows);
    }
    // An end that is not a number is accepted by the call but must not reach the stored range,
    // since comparisons with NaN are false and no scale could be worked out from it.
    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_MANUAL, 1, NAN), 0);
    GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max);
    EXPECT_TRUE(std::isfinite(min) && std::isfinite(max));

    const double x[] = {200, 400};
    const double y[] = {1, 2};
    // Autoscaling needs data to work from: these x values run from 200 to 400, and the range read
    // back must cover them although 0, 0 is passed as the ends.
    PlotXY(page1, kGraph, x, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0);
    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_AUTOSCALE, 0, 0), 0);
    GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_LE(min, 200);
    EXPECT_GE(max, 400);
    EXPECT_EQ(SetAxisScalingMode(page1, kGraph, 7, VAL_MANUAL, 0, 1), kUiBadCell);
}

TEST_F(UiFixture, ResponderAnswersPopupsWithoutShowingAnything) {
    std::vector<std::string> messages;
    FileSelectRequest seen{};
    PopupResponder responder;
    responder.message = [&](const std::string& t, const std::string& m) {
        messages.push_back(t + "|" + m);
    };
    // Captured by reference, so changing it later changes what the installed responder replies
    // without installing it again.
    int answer = VAL_NEW_FILE_SELECTED;
    responder.fileSelect = [&](const FileSelectRequest& r, std::string& path) {
        seen = r;
        // The path is written just when a file counts as chosen, so that the cancelled call below
        // can show that the caller's path is left alone.
        if (answer != VAL_NO_FILE_SELECTED) path = "/tmp/chosen.csv";
        return answer;
    };
    SetPopupResponder(&responder);
    ASSERT_EQ(MessagePopup("Error", "Cannot write!"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Error|Cannot write!"});
    std::string path = "before";
    EXPECT_EQ(FileSelectPopup("", "*.csv", "*.csv", "Pick", VAL_OK_BUTTON, 0, 0, 1, 1, path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, "/tmp/chosen.csv");
    EXPECT_EQ(seen.title, "Pick");
    EXPECT_EQ(seen.defaultFilePattern, "*.csv");
    EXPECT_EQ(seen.buttonKind, VAL_OK_BUTTON);
    // From here the responder plays a user who cancels. The path is set back to a known text
    // first, because the call before replaced it.
    answer = VAL_NO_FILE_SELECTED;
    path = "before";
    EXPECT_EQ(FileSelectPopup("", "*.csv", "*.csv", "Pick", VAL_OK_BUTTON, 0, 0, 1, 1, path),
              VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "before");
}

namespace {
// Answers the next file dialog by typing a name into it.
void TypeIntoNextFileDialog(const QString& name) {
    // The name is captured by value because the caller's string may be gone when the timer fires.
    // The timer is started before the dialog exists; if no file dialog is active after 50 ms, the
    // function starts itself again until one is.
    QTimer::singleShot(50, [name] {
        // The cast gives null both when nothing modal is open and when the modal widget is of
        // another kind, so one test covers both.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return TypeIntoNextFileDialog(name);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (edit != nullptr) edit->setText(name);
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}
}  // namespace

TEST_F(UiFixture, FileDialogTellsNewFromExistingFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner block closes the file before the dialog looks at the folder. It stays empty:
        // that it exists is what tells old.csv from fresh.csv.
        QFile existing(dir.filePath("old.csv"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    const std::string d = dir.path().toStdString();
    std::string path;
    // Has to come before the pop-up call, which does not return until the dialog is answered.
    TypeIntoNextFileDialog("fresh.csv");
    EXPECT_EQ(
        FileSelectPopup(d.c_str(), "*.csv", "*.csv", "Save", VAL_SAVE_BUTTON, 0, 0, 1, 1, path),
        VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, dir.filePath("fresh.csv").toStdString());
    TypeIntoNextFileDialog("old.csv");
    EXPECT_EQ(FileSelectPopup(d.c_str(), "*.csv", "*.csv", "Pick", VAL_OK_BUTTON, 0, 0, 1, 1, path),
              VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(path, dir.filePath("old.csv").toStdString());
    // A cancelled dialog must leave the caller's path as it was, so it gets a text that no file
    // choice could produce here.
    path = "unchanged";
    QTimer::singleShot(50, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    EXPECT_EQ(
        FileSelectPopup(d.c_str(), "*.csv", "*.csv", "Load", VAL_LOAD_BUTTON, 0, 0, 1, 1, path),
        VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(UiFixture, MessagePopupShowsTitleAndTextWithOneButton) {
    QString title, text;
    int buttons = 0;
    // Title, text and button count are copied out before the click, because the click ends the
    // dialog and lets MessagePopup return.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    QTimer guard;  // never leave the test hanging on a box nobody closed
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // Ten seconds is far beyond the 50 ms of the answering timer, so the guard steps in just when
    // that one found no box. It is a local object, so it stops with the test and cannot close a
    // later test's dialog.
    guard.start(10000);
    ASSERT_EQ(MessagePopup("Warning", "Table is full"), 0);
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(text, "Table is full");
    EXPECT_EQ(buttons, 1);
}

// A checked prompt keeps OK unavailable and says why while the text fails the check; typing
// a text that passes makes it available.
TEST_F(UiFixture, ACheckedPromptRefusesATextInTheDialogItself) {
    struct Seen {
        bool okAvailable = true;
        QString problem;
    };
    // One entry for each text typed, in typing order: first the refused one, then the accepted
    // one.
    std::vector<Seen> seen;
    QTimer::singleShot(50, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        auto* edit = dialog->findChild<QLineEdit*>();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QLabel* problem = nullptr;
        // The dialog may hold several labels, so the one for the problem is recognised by its
        // accessible description and not by its position or text.
        for (auto* l : dialog->findChildren<QLabel*>())
            if (l->accessibleDescription() == "PromptPopupProblem") problem = l;
        if (edit == nullptr || buttons == nullptr || problem == nullptr) return;
        // The refused text comes first, so the change from unavailable to available is seen, and
        // the accepted one is left in the field for OK to return.
        for (const char* typed : {"abc", "42"}) {
            edit->setText(typed);
            // A hidden label is recorded as an empty text, so a stale message that is no longer
            // shown does not count as a problem.
            seen.push_back({buttons->button(QDialogButtonBox::Ok)->isEnabled(),
                            problem->isVisibleTo(dialog) ? problem->text() : QString()});
        }
        // Clicking a disabled button does nothing, so the dialog closes here just because "42"
        // made OK available.
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    QTimer guard;  // never leave the test hanging on a dialog nobody closed
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(10000);
    std::string text;
    // An empty result means the text passes, otherwise it is the reason shown. In "abc" the first
    // character is already not a digit, giving "digits only"; in "42" none is found, giving the
    // empty text.
    const auto digitsOnly = [](const std::string& t) -> std::string {
        return t.find_first_not_of("0123456789") == std::string::npos ? "" : "digits only";
    };
    ASSERT_EQ(PromptPopup("Number", "A number", text, digitsOnly), 1);
    EXPECT_EQ(text, "42");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].okAvailable);
    EXPECT_EQ(seen[0].problem.toStdString(), "digits only");
    EXPECT_TRUE(seen[1].okAvailable);
    EXPECT_TRUE(seen[1].problem.isEmpty());
}

// The chart is built when its page is first shown; what was plotted and scaled before shows
// then, and later plots are drawn at once.
TEST_F(UiFixture, AGraphPlottedBeforeItsPageIsShownDrawsItAllOnceShown) {
    const double x[] = {900, 500, 100};
    const double y[] = {10, 20, 30};
    ASSERT_GT(PlotXY(page1, kGraph, x, y, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT,
                     VAL_SOLID, 1, 0x0000FF),
              0);
    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_MANUAL, 100, 900), 0);
    show();
    // The window is visible but its second tab is not, so the graph must still be without a chart.
    // This proves that the plot and the range above were set before there was anything to draw on.
    EXPECT_EQ(widget(page1, kGraph)->findChild<QChartView*>(), nullptr)
        << "the chart of a page not shown yet is built";

    auto* tabs = qobject_cast<QTabWidget*>(solvanti::ui::ControlWidget(panel, kTabs));
    ASSERT_NE(tabs, nullptr);
    // Bringing the second tab to the front shows the graph's page; the events must then be
    // processed before the chart is looked up.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* view = widget(page1, kGraph)->findChild<QChartView*>();
    ASSERT_NE(view, nullptr) << "the graph shows no chart";
    const QList<QAbstractSeries*> drawn = view->chart()->series();
    ASSERT_EQ(drawn.size(), 1);
    auto* line = qobject_cast<QLineSeries*>(drawn[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points(), (QList<QPointF>{{900, 10}, {500, 20}, {100, 30}}));
    EXPECT_EQ(line->pen().color(), QColor(0x00, 0x00, 0xFF));
    const QList<QAbstractAxis*> horizontal = view->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(horizontal.size(), 1);
    auto* axis = qobject_cast<QValueAxis*>(horizontal[0]);
    ASSERT_NE(axis, nullptr);
    // 100 to 900, with the margin of 4 % of the span on each side that keeps end points whole.
    EXPECT_DOUBLE_EQ(axis->min(), 100 - 32);
    EXPECT_DOUBLE_EQ(axis->max(), 900 + 32);

    ASSERT_GT(PlotXY(page1, kGraph, y, x, 2, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT,
                     VAL_SOLID, 1, 0xFF0000),
              0);
    // Counted without processing events in between: once the chart exists, the plot call itself
    // adds the series.
    EXPECT_EQ(view->chart()->series().size(), 2);
    ASSERT_EQ(DeleteGraphPlot(page1, kGraph, -1, VAL_IMMEDIATE_DRAW), 0);
    EXPECT_TRUE(view->chart()->series().isEmpty());
    tabs->setCurrentIndex(0);
}

// Replacing the plots leaves the new plot alone, whatever the graph held and whether or not its
// chart has been built; a chart that showed one plot shows the new one in its place.
TEST_F(UiFixture, ReplacingThePlotsLeavesOnlyTheNewPlotDrawn) {
    const double a[] = {100, 500, 900};
    const double b[] = {10, 20, 30};
    struct Case {
        const char* what;
        int plots_before;
        bool chart_built;
    } cases[] = {
        {"an empty graph", 0, true},
        {"one plot", 1, true},
        {"two plots", 2, true},
        {"one plot, chart not built yet", 1, false},
    };
    using P = std::vector<std::pair<double, double>>;
    // Looked up afresh at each use, because the loop below tears the fixture down and sets it up
    // again, after which a stored pointer would be stale.
    auto tabs = [&] {
        return qobject_cast<QTabWidget*>(solvanti::ui::ControlWidget(panel, kTabs));
    };
    ASSERT_NE(tabs(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a fresh graph. The order keeps the pairs matched: the framework has
        // already run SetUp before the test and runs TearDown after it.
        TearDown();
        SetUp();
        if (c.chart_built) {
            show();
            tabs()->setCurrentIndex(1);
            QApplication::processEvents();
        }
        int last = 0;
        // The old plots differ from the new one in points, colour and point style, so anything
        // left over from them shows up in the checks below.
        for (int i = 0; i < c.plots_before; ++i) {
            last = PlotXY(page1, kGraph, b, a, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
                          VAL_NO_POINT, VAL_SOLID, 1, 0xFF0000);
            ASSERT_GT(last, 0);
        }
        // A changed colour and point style are shown as well as the new points.
        const int handle =
            ReplaceGraphPlots(page1, kGraph, a, b, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
                              VAL_EMPTY_SQUARE, VAL_SOLID, 1, 0x0000FF);
        // The new plot gets a higher handle and does not take over the old one. With nothing
        // plotted before, last is 0 and this checks that the handle is valid.
        EXPECT_GT(handle, last);
        std::vector<PlotInfo> plots;
        ASSERT_EQ(GetGraphPlots(page1, kGraph, plots), 0);
        ASSERT_EQ(plots.size(), 1u);
        EXPECT_EQ(plots[0].points, (P{{100, 10}, {500, 20}, {900, 30}}));
        EXPECT_EQ(plots[0].color, 0x0000FF);
        // Deleting by the old handle must fail. For the graph that was empty there is no old
        // handle, so 99 is tried instead.
        EXPECT_EQ(DeleteGraphPlot(page1, kGraph, last == 0 ? 99 : last, 0), kUiBadCell)
            << "an old plot is still there";

        // In the late case the chart is built now, from the replaced plot alone, and then has to
        // pass the same checks as the others.
        if (!c.chart_built) {
            show();
            tabs()->setCurrentIndex(1);
            QApplication::processEvents();
        }
        auto* view = widget(page1, kGraph)->findChild<QChartView*>();
        ASSERT_NE(view, nullptr);
        const QList<QAbstractSeries*> drawn = view->chart()->series();
        ASSERT_EQ(drawn.size(), 1);
        auto* line = qobject_cast<QLineSeries*>(drawn[0]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->points(), (QList<QPointF>{{100, 10}, {500, 20}, {900, 30}}));
        EXPECT_EQ(line->pen().color(), QColor(0x00, 0x00, 0xFF));
        EXPECT_TRUE(line->pointsVisible());
        EXPECT_TRUE(line->isVisible());
        // One horizontal and one vertical axis: a series that is not attached to both is not drawn
        // to the graph's scales.
        EXPECT_EQ(line->attachedAxes().size(), 2);

        // The same plot again, then one with fewer points: each shows as it is given.
        ASSERT_GT(ReplaceGraphPlots(page1, kGraph, a, b, 3, VAL_DOUBLE, VAL_DOUBLE, 0,
                                    VAL_EMPTY_SQUARE, 0, 1, 0x0000FF),
                  handle);
        // Reads through the pointer fetched before the call, so it relies on the chart keeping its
        // series object when one plot takes the place of another.
        EXPECT_EQ(line->points(), (QList<QPointF>{{100, 10}, {500, 20}, {900, 30}}));
        ASSERT_GT(ReplaceGraphPlots(page1, kGraph, b, a, 2, VAL_DOUBLE, VAL_DOUBLE, 0, VAL_NO_POINT,
                                    0, 1, 0x00FF00),
                  handle);
        ASSERT_EQ(view->chart()->series().size(), 1);
        // The series is fetched again here, so the checks below hold whether or not the object was
        // kept.
        line = qobject_cast<QLineSeries*>(view->chart()->series()[0]);
        ASSERT_NE(line, nullptr);
        // Two points after three: the third point of the earlier plot must not linger at the end
        // of the line.
        EXPECT_EQ(line->points(), (QList<QPointF>{{10, 100}, {20, 500}}));
        EXPECT_EQ(line->pen().color(), QColor(0x00, 0xFF, 0x00));
        EXPECT_FALSE(line->pointsVisible());
    }
}

TEST_F(UiFixture, ReplacingThePlotsAutoscalesAndRefusesWhatPlotXYRefuses) {
    const double x[] = {200, 400};
    const double y[] = {1, 2};
    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_AUTOSCALE, 0, 0), 0);
    ASSERT_GT(ReplaceGraphPlots(page1, kGraph, x, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0), 0);
    // Reaches past the first plot on both sides, so the range has to be worked out again from -50
    // and 1200; one kept from 200..400 would fail.
    const double wider[] = {-50, 1200};
    ASSERT_GT(ReplaceGraphPlots(page1, kGraph, wider, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0),
              0);
    int mode = -1;
    double min = 0, max = 0;
    ASSERT_EQ(GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, min, max), 0);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_LE(min, -50);
    EXPECT_GE(max, 1200);

    // Refused: nothing is removed.
    struct Case {
        const char* what;
        // The calls are made while the array is being filled, so all four refusals have happened
        // before the first is checked. The colour 0x1000000 is one more than 0xFFFFFF, the largest
        // value of 24 bits.
        int rc;
        int expected;
    } refused[] = {
        {"element type", ReplaceGraphPlots(page1, kGraph, x, y, 2, 2, VAL_DOUBLE, 0, 0, 0, 1, 0),
         kUiWrongType},
        {"no x values",
         ReplaceGraphPlots(page1, kGraph, nullptr, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0),
         kUiBadCell},
        {"colour",
         ReplaceGraphPlots(page1, kGraph, x, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0x1000000),
         kUiBadCell},
        {"not a graph",
         ReplaceGraphPlots(panel, kSpin, x, y, 2, VAL_DOUBLE, VAL_DOUBLE, 0, 0, 0, 1, 0),
         kUiWrongType},
    };
    for (const Case& c : refused) EXPECT_EQ(c.rc, c.expected) << c.what;
    // Read after the refused calls: the graph must still hold the wider plot, so the arguments
    // have to be checked before the old plots are removed.
    std::vector<PlotInfo> plots;
    ASSERT_EQ(GetGraphPlots(page1, kGraph, plots), 0);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].points, (std::vector<std::pair<double, double>>{{-50, 1}, {1200, 2}}));
}

// Every pop-up belongs to the window the user works in: parented to it, it opens over it and
// stays with it under a window manager, and takes the focus back to it when it closes.
TEST_F(UiFixture, EveryPopupIsParentedToThePanelWindow) {
    ASSERT_EQ(DisplayPanel(panel), 0);
    QWidget* window = solvanti::ui::PanelWidget(panel);
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> items{"one", "two"};
    const struct {
        const char* what;
        // Wraps calls with different arguments in one form. Their results are ignored, since the
        // dialogs are merely closed and what counts is whom they belong to.
        std::function<void()> open;
    } popups[] = {
        {"question", [] { ConfirmPopup("Question", "Program?"); }},
        {"list", [&] { ListSelectPopup("Backups", "Choose one", items); }},
        {"prompt",
         [] {
             std::string text;
             PromptPopup("Name", "Profile name", text);
         }},
        {"capture settings",
         [] {
             int count = 5;
             double pause_s = 1;
             CaptureSettingsPopup(count, pause_s);
         }},
    };
    for (const auto& p : popups) {
        SCOPED_TRACE(p.what);
        // Reset for each pop-up, so one that never appears cannot pass on what the one before it
        // left here.
        QWidget* parent = nullptr;
        bool seen = false;
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            seen = true;
            // The parent is read before the dialog is closed, while the dialog is certain to exist
            // still.
            parent = modal->parentWidget();
            modal->close();
        });
        p.open();
        EXPECT_TRUE(seen);
        EXPECT_EQ(parent, window);
    }
    // The progress pop-up does not block: it returns a handle while it stays open. It is therefore
    // examined directly, without a timer, and has to be closed through that handle.
    const int progress = OpenProgressPopup("Capture", 3);
    ASSERT_GT(progress, 0);
    QApplication::processEvents();
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->parentWidget(), window);
    CloseProgressPopup(progress);
}
