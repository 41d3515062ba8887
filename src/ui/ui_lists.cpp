// List controls (a drop-down): items with a label and an int value, built at run time.
#include <QComboBox>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_registry.h"

using namespace solvanti::ui;

namespace {

// Runs `f` on the drop-down behind a control and returns its result, or the lookup's error, or
// kUiWrongType for a control of another kind. The guard is held while `f` runs, so that signals
// raised by its changes are not taken for the user's.
template <typename F>
int WithList(int panel, int control, F&& f) {
    return OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        if (c->kind() != Kind::Ring) return kUiWrongType;
        CodeChange guard;
        return f(static_cast<QComboBox*>(c->widget.data()));
    });
}

}  // namespace

int ClearListCtrl(int panel, int control) {
    return WithList(panel, control, [](QComboBox* box) {
        box->clear();
        return 0;
    });
}

// Both -1 and the item count append. With 3 items, 0 to 3 and -1 are accepted, while 4 gives
// kUiBadCell and inserts nothing.
int InsertListItem(int panel, int control, int index, const char* label, int value) {
    const QString text = FromUtf8(label);
    return WithList(panel, control, [&](QComboBox* box) {
        if (index < -1 || index > box->count()) return kUiBadCell;
        box->insertItem(index == -1 ? box->count() : index, text, value);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int& count) {
    int n = 0;
    const int rc = WithList(panel, control, [&](QComboBox* box) {
        n = box->count();
        return 0;
    });
    if (rc == 0) count = n;
    return rc;
}

// Gives -1 when no item is current, which is a success and not an error.
int GetCtrlIndex(int panel, int control, int& index) {
    int i = -1;
    const int rc = WithList(panel, control, [&](QComboBox* box) {
        i = box->currentIndex();
        return 0;
    });
    if (rc == 0) index = i;
    return rc;
}

// Here -1 leaves no item current. Unlike in InsertListItem the count itself is out of range, as it
// names no item.
int SetCtrlIndex(int panel, int control, int index) {
    return WithList(panel, control, [&](QComboBox* box) {
        if (index < -1 || index >= box->count()) return kUiBadCell;
        box->setCurrentIndex(index);
        return 0;
    });
}

// The value is the data stored with the item by InsertListItem; an item without data reads as 0.
int GetValueFromIndex(int panel, int control, int index, int& value) {
    int v = 0;
    const int rc = WithList(panel, control, [&](QComboBox* box) {
        if (index < 0 || index >= box->count()) return kUiBadCell;
        v = box->itemData(index).toInt();
        return 0;
    });
    if (rc == 0) value = v;
    return rc;
}

int GetLabelFromIndex(int panel, int control, int index, std::string& label) {
    std::string text;
    const int rc = WithList(panel, control, [&](QComboBox* box) {
        if (index < 0 || index >= box->count()) return kUiBadCell;
        text = box->itemText(index).toStdString();
        return 0;
    });
    if (rc == 0) label = std::move(text);
    return rc;
}
