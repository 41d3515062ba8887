#include "link/modbus_dump.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Entry {
    int id;
    ModbusDumpObserver observer;
};

// The id of the observer of set_modbus_dump_observer; added observers count up from 2.
constexpr int kSetSlotId = 1;

std::mutex& dump_mutex() {
    static std::mutex m;
    return m;
}

std::vector<Entry>& observers() {
    static std::vector<Entry> list;
    return list;
}

int g_next_id = kSetSlotId + 1;

void remove_locked(int id) {
    auto& list = observers();
    std::erase_if(list, [id](const Entry& e) { return e.id == id; });
}

}  // namespace

int add_modbus_dump_observer(ModbusDumpObserver observer) {
    std::lock_guard lock(dump_mutex());
    const int id = g_next_id++;
    if (observer) observers().push_back({id, std::move(observer)});
    return id;
}

void remove_modbus_dump_observer(int id) {
    std::lock_guard lock(dump_mutex());
    remove_locked(id);
}

void set_modbus_dump_observer(ModbusDumpObserver observer) {
    std::lock_guard lock(dump_mutex());
    remove_locked(kSetSlotId);
    if (observer) observers().push_back({kSetSlotId, std::move(observer)});
}

void modbus_dump(const char* line) {
    std::vector<Entry> copy;
    {
        std::lock_guard lock(dump_mutex());
        copy = observers();
    }
    // Called outside the lock, so an observer may itself add or remove observers.
    for (const Entry& e : copy) e.observer(line);
}
