// Panel state: the values of a panel's controls in a text file of our own (the format and
// its reader are in ui_state_parse.*). The layout fingerprint covers every control's scope,
// number and kind; it tells a file of this very build, but a file of an older build is read as
// well, control by control, so an update keeps the user's settings. Reading parses and checks
// the whole file before it changes anything.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_registry.h"
#include "ui/ui_state_parse.h"
#include "ui/ui_widgets.h"

using namespace solvanti::ui;

namespace {

// Controls of a page not built yet answer from the panel file.
bool Saved(const PanelRecord& scope, const Control& c) {
    if (!scope.built && !c.widget) return c.plannedSaved;
    return c.widget && c.ops->saved != nullptr && c.ops->saved(c.widget);
}

std::string Fingerprint(PanelRecord& panel) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const std::string& s) {
        for (unsigned char ch : s) {
            hash ^= ch;
            hash *= 1099511628211ull;
        }
    };
    const auto scopes = Scopes(panel);
    for (std::size_t s = 0; s < scopes.size(); ++s) {
        if (scopes[s] == nullptr) continue;
        for (auto& [number, c] : scopes[s]->controls) {
            if (number >= kHiddenControls) continue;
            // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a chain of +.
            std::string item = std::to_string(s);
            item += ':';
            item += std::to_string(number);
            item += ':';
            item += c.ops->name;
            if (c.kind() == Kind::Table) {
                item += ':';
                item += std::to_string(c.widget ? AsTable(&c)->tableModel()->columnCount()
                                                : c.plannedSlot.columns);
            }
            mix(item + ";");
        }
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// What the panel file allows this control: the reader leaves out a value outside it, and the
// writer keeps within it.
StateLayout::Slot SlotOf(const Control& c) {
    if (!c.widget) return c.plannedSlot;
    StateLayout::Slot slot;
    slot.kind = c.ops->stateKind;
    if (c.ops->slot != nullptr) c.ops->slot(c.widget, slot);
    return slot;
}

std::string Header(PanelRecord& panel, int stateIndex) {
    return "state " + std::to_string(stateIndex) + " panel " + std::to_string(panel.panelNumber) +
           " layout " + Fingerprint(panel);
}

// The record of one saved control, as its widget holds it now.
StateRecord RecordOf(std::size_t scope, int number, const Control& c) {
    StateRecord r;
    r.scope = scope;
    r.control = number;
    r.kind = c.ops->stateKind;
    c.ops->save(c.widget, r);
    if (r.kind == StateKind::Text) {
        const StateLayout::Slot slot = SlotOf(c);
        r.text = CutToFit(r.text, slot.max_text_bytes, slot.max_text_units);
    }
    return r;
}

}  // namespace

int SavePanelState(int panel, const char* path, int stateIndex) {
    const QString file = FromUtf8(path);
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr || record->owner != record->handle) return kUiBadHandle;
        if (file.isEmpty()) return kUiFileError;
        // Written from the widgets, exactly as they hold their values.
        BuildPages(*record);
        std::vector<StateRecord> records;
        const auto scopes = Scopes(*record);
        for (std::size_t s = 0; s < scopes.size(); ++s) {
            if (scopes[s] == nullptr) continue;
            for (auto& [number, c] : scopes[s]->controls) {
                if (number >= kHiddenControls || !Saved(*scopes[s], c)) continue;
                records.push_back(RecordOf(s, number, c));
            }
        }
        const std::string bytes = WritePanelState(Header(*record, stateIndex), records);
        // A FIFO or device in the file's place is not ours to replace (nor to block on).
        if (!IsRegularFileOrAbsent(path)) return kUiFileError;
        const QFileInfo info(file);
        QDir().mkpath(info.absolutePath());
        QSaveFile save(file);
        if (!save.open(QIODevice::WriteOnly)) return kUiFileError;
        // Checked flush: Qt 6.4's commit() renames even after a failed final flush.
        if (save.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()) ||
            !save.flush()) {
            save.cancelWriting();
            return kUiFileError;
        }
        return save.commit() ? 0 : kUiFileError;
    });
}

int RecallPanelState(int panel, const char* path, int stateIndex) {
    const QString file = FromUtf8(path);
    return OnUi([&]() -> int {
        PanelRecord* record = FindPanel(panel);
        if (record == nullptr || record->owner != record->handle) return kUiBadHandle;
        // Through the file services: a FIFO, device or folder in its place is refused before
        // anything could block on it, and no more than the cap is read.
        const int in = file.isEmpty()
                           ? kFileError
                           : CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
        if (in < 0) return kUiFileError;
        std::string bytes;
        std::string chunk;
        int got = 0;
        while (bytes.size() <= kPanelStateMaxFileBytes &&
               (got = ReadFileBytes(
                    in, chunk, static_cast<int>(kPanelStateMaxFileBytes + 1 - bytes.size()))) > 0) {
            bytes += chunk;
        }
        CVI_CloseFile(in);
        if (got < 0 || bytes.size() > kPanelStateMaxFileBytes) return kUiFileError;

        // What this panel can take back: every saved control with its kind.
        StateLayout layout;
        layout.header = Header(*record, stateIndex);
        const auto scopes = Scopes(*record);
        for (std::size_t s = 0; s < scopes.size(); ++s) {
            if (scopes[s] == nullptr) continue;
            for (auto& [number, c] : scopes[s]->controls) {
                if (number >= kHiddenControls || !Saved(*scopes[s], c)) continue;
                layout.controls[{s, number}] = SlotOf(c);
            }
        }
        const auto records = ParsePanelState(bytes, layout);
        if (!records) return kUiFileError;

        // The whole file is sound: apply it, as code changes that raise no events. Numbers
        // first, then texts, then tables, as before.
        // A page not built yet keeps its values until it is.
        std::vector<std::pair<const Control*, const StateRecord*>> values;
        for (const StateRecord& r : *records) {
            PanelRecord* scope = scopes[r.scope];
            if (!scope->built) {
                // What the code set on that control before this is overwritten, as it would
                // have been on a built one.
                std::erase_if(scope->pendingSets,
                              [&r](const auto& set) { return set.first == r.control; });
                scope->pendingState.push_back(r);
            } else {
                values.emplace_back(&scope->controls.at(r.control), &r);
            }
        }
        CodeChange guard;
        RestoreValues(values);
        return 0;
    });
}

std::string PanelStatePath(const char* fileName) {
    QCoreApplication::setApplicationName("solvanti-config");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The name alone: a name with directories in it must not reach outside this folder.
    const QString name = QFileInfo(FromUtf8(fileName)).fileName();
    return QDir(dir).filePath(name).toStdString();
}
