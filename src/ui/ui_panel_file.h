#pragma once
// Reading a panel file (the widget tree Qt Designer writes) and building its widgets in one pass
// over its text. Only what the reader knows is built; anything else in the file (a class, an
// element, a property, a value it cannot set) fails the whole load with a message that names
// its line, so nothing is dropped without a word.
#include <QString>
#include <QWidget>

#include <vector>

#include "ui/ui_registry.h"

namespace solvanti::ui {

// A widget inside a page left to be built later, as the file's text gives it.
struct FileWidget {
    PlannedWidget widget;
    QString name;
    bool control = false;  // has a control number or a callback
};

// A tab page whose contents were kept as text: its direct children (but its own properties
// and attributes), and every widget among them.
struct LaterPage {
    QWidget* page = nullptr;
    QString content;
    std::vector<FileWidget> widgets;
};

// The file's top widget with everything in it; nullptr and `error` set when the text is no
// panel file or holds something the reader does not know. With `laterPages`, a tab page that
// is not its tab control's current one is left empty and its contents kept (added to
// `later`), unless it holds a tab control or menus of its own; so is every panel directly in
// the file's top widget whose panel number is not `shownPanel` (0: every panel is built).
QWidget* BuildPanelFile(const QString& text, bool laterPages, std::vector<LaterPage>& later,
                        QString& error, int shownPanel = 0);

// Builds a page's kept contents into the page; false and `error` set when they cannot be.
// `filePanel`: the page is one of the file's panels, made a window of its own since it was
// read.
bool BuildPanelPage(QWidget* page, const QString& content, QString& error, bool filePanel = false);

}  // namespace solvanti::ui
