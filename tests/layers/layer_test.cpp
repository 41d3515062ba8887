// The order of the layers, checked on the source tree: no file includes a header of a layer
// above its own or beside it, and Qt headers appear only in the UI services, the application's
// panel and the application shell. Each layer is a folder of src/ and a library of the build
// (src/FOLDER/CMakeLists.txt), which sees only the headers of the layers it links.
//
//   layer (folder)          may include
//   platform (platform/)    platform
//   UI services (ui/)       platform, UI services, Qt
//   panel (panel/)          platform, UI services, panel, Qt
//   link                    platform
//   sensor                  platform
//   broker                  platform
//   cli                     platform, link, sensor, broker
//   operations              platform, UI services, panel, link, sensor
//   calibration             platform, UI services, panel, link, sensor, operations
//   logger                  platform, UI services, panel, link, sensor, broker, operations
//   app                     all of the above but cli, Qt
//   sim                     nothing of the tool's (it meets the tool only on the wire)
//
// Inside the UI services, the registry of panels and controls (ui_registry*) includes neither
// the events (ui_events.h) nor the cross-thread dispatch (ui_dispatch.h), and the dispatch
// includes neither the registry nor the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Layer {
    kPlatform,
    kUi,
    kPanel,
    kLink,
    kSensor,
    kBroker,
    kCli,
    kOperations,
    kCalibration,
    kLogger,
    kApp,
    kSim,
    kNone
};

const char* name(Layer l) {
    switch (l) {
        case Layer::kPlatform:
            return "platform";
        case Layer::kUi:
            return "UI services";
        case Layer::kPanel:
            return "panel";
        case Layer::kLink:
            return "link";
        case Layer::kSensor:
            return "sensor";
        case Layer::kBroker:
            return "broker";
        case Layer::kCli:
            return "cli";
        case Layer::kOperations:
            return "operations";
        case Layer::kCalibration:
            return "calibration";
        case Layer::kLogger:
            return "logger";
        case Layer::kApp:
            return "app";
        case Layer::kSim:
            return "sim";
        case Layer::kNone:
            break;
    }
    return "none";
}

struct Rule {
    std::set<Layer> sees;  // its own layer included
    bool qt;
};

const std::map<Layer, Rule>& rules() {
    using L = Layer;
    static const std::map<Layer, Rule> table = {
        {L::kPlatform, {{L::kPlatform}, false}},
        {L::kUi, {{L::kPlatform, L::kUi}, true}},
        {L::kPanel, {{L::kPlatform, L::kUi, L::kPanel}, true}},
        {L::kLink, {{L::kPlatform, L::kLink}, false}},
        {L::kSensor, {{L::kPlatform, L::kSensor}, false}},
        {L::kBroker, {{L::kPlatform, L::kBroker}, false}},
        {L::kCli, {{L::kPlatform, L::kLink, L::kSensor, L::kBroker, L::kCli}, false}},
        {L::kOperations,
         {{L::kPlatform, L::kUi, L::kPanel, L::kLink, L::kSensor, L::kOperations}, false}},
        {L::kCalibration,
         {{L::kPlatform, L::kUi, L::kPanel, L::kLink, L::kSensor, L::kOperations, L::kCalibration},
          false}},
        {L::kLogger,
         {{L::kPlatform, L::kUi, L::kPanel, L::kLink, L::kSensor, L::kBroker, L::kOperations,
           L::kLogger},
          false}},
        {L::kApp,
         {{L::kPlatform, L::kUi, L::kPanel, L::kLink, L::kSensor, L::kBroker, L::kOperations,
           L::kCalibration, L::kLogger, L::kApp},
          true}},
        {L::kSim, {{L::kSim}, false}},
    };
    return table;
}

// The layer of a file by its path below the repository ("src/link/zeta_frame.cpp").
Layer layer_of_path(const std::string& path) {
    const fs::path p(path);
    auto it = p.begin();
    if (it == p.end()) return Layer::kNone;
    const std::string top = (it++)->string();
    if (top == "sim") return Layer::kSim;
    if (top != "src" || it == p.end()) return Layer::kNone;
    const std::string folder = (it++)->string();
    static const std::map<std::string, Layer> folders = {
        {"platform", Layer::kPlatform},
        {"ui", Layer::kUi},
        {"panel", Layer::kPanel},
        {"link", Layer::kLink},
        {"sensor", Layer::kSensor},
        {"broker", Layer::kBroker},
        {"cli", Layer::kCli},
        {"operations", Layer::kOperations},
        {"calibration", Layer::kCalibration},
        {"logger", Layer::kLogger},
        {"app", Layer::kApp},
    };
    auto f = folders.find(folder);
    return f == folders.end() ? Layer::kNone : f->second;
}

// The layer of a quoted include as a file of `from` writes it: "link/zeta_frame.h" names the
// folder; a bare "x.h" is a header beside the file, of its own layer.
Layer layer_of_include(const std::string& include, const std::string& from) {
    const auto slash = include.find('/');
    if (slash == std::string::npos)
        return layer_of_path(fs::path(from).parent_path().string() + "/" + include);
    const std::string folder = include.substr(0, slash);
    if (folder == "sim") return Layer::kSim;
    if (folder == "src") return layer_of_path(include);
    return layer_of_path("src/" + include);
}

bool is_qt_header(const std::string& angled) {
    static const std::regex qt(R"(^(Q[A-Z]\w*|Qt\w*(/.*)?|q\w+\.h)$)");
    return std::regex_match(angled, qt);
}

// The parts of the UI services that must not see some of the others, by file name.
struct UiPart {
    const char* prefix;
    const char* name;
    std::set<std::string> unseen;
};

const std::vector<UiPart>& ui_parts() {
    static const std::vector<UiPart> parts = {
        {"ui_registry", "UI registry", {"ui_events.h", "ui_dispatch.h"}},
        {"ui_dispatch", "UI dispatch", {"ui_events.h", "ui_registry.h"}},
    };
    return parts;
}

// Every breach of the rules in one file's text, one line each.
std::vector<std::string> breaches(const std::string& path, const std::string& text) {
    std::vector<std::string> found;
    const Layer own = layer_of_path(path);
    const auto rule = rules().find(own);
    if (rule == rules().end()) return found;
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const UiPart* part = nullptr;
    if (own == Layer::kUi) {
        const std::string file_name = fs::path(path).filename().string();
        for (const UiPart& p : ui_parts()) {
            if (file_name.starts_with(p.prefix)) part = &p;
        }
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string header = m[2];
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (m[1] == "<") {
            if (is_qt_header(header) && !rule->second.qt) {
                found.push_back(where + "Qt header <" + header + "> in the " + name(own) +
                                " layer");
            }
            continue;
        }
        const Layer target = layer_of_include(header, path);
        if (target == Layer::kNone) {
            found.push_back(where + "\"" + header + "\" is no header of any layer");
        } else if (!rule->second.sees.contains(target)) {
            found.push_back(where + "the " + std::string(name(own)) + " layer includes \"" +
                            header + "\" of the " + name(target) + " layer");
        } else if (part != nullptr && part->unseen.contains(fs::path(header).filename().string())) {
            found.push_back(where + "the " + std::string(part->name) + " includes \"" + header +
                            "\", which lies above it");
        }
    }
    return found;
}

TEST(LayerRules, BadIncludesAreCaught) {
    const struct {
        const char* path;
        const char* text;
        std::size_t breaches;
    } cases[] = {
        {"src/link/zeta_frame.cpp", "#include \"platform/serial.h\"\n#include <cstdint>\n", 0},
        // The link showing dump lines in a window itself: the UI is above it.
        {"src/link/modbus_dump.cpp", "#include \"ui/ui.h\"\n", 1},
        {"src/link/modbus_dump.cpp", "#include \"panel/panel_contract.h\"\n", 1},
        {"src/link/zeta_exchange.cpp", "#include \"operations/operations.h\"\n", 1},
        {"src/platform/serial.cpp", "  #  include \"link/link_state.h\"\n", 1},
        {"src/platform/files.cpp", "#include <QSaveFile>\n", 1},
        {"src/platform/port_names.cpp", "#include <QtSerialPort/QSerialPortInfo>\n", 1},
        {"src/ui/ui_panels.cpp", "#include <QWidget>\n#include \"platform/serial.h\"\n", 0},
        {"src/platform/serial.cpp", "#include \"ui/ui_registry.h\"\n", 1},
        // The UI services know nothing of the application's panel; the panel builds on them.
        {"src/ui/ui_registry_pages.cpp", "#include \"panel/logger_chart.h\"\n", 1},
        {"src/ui/ui_popups.cpp", "#include \"panel/panel_contract.h\"\n", 1},
        {"src/panel/logger_chart.cpp", "#include <QWidget>\n#include \"ui/ui_registry.h\"\n", 0},
        {"src/panel/capture_settings.cpp", "#include \"operations/operation_steps.h\"\n", 1},
        {"src/operations/measurement.cpp", "#include \"panel/panel_contract.h\"\n", 0},
        // The registry and the dispatch stay below the events; the events see the registry.
        {"src/ui/ui_registry.cpp", "#include \"ui/ui_events.h\"\n", 1},
        {"src/ui/ui_registry_kinds.cpp", "#include \"ui_dispatch.h\"\n", 1},
        {"src/ui/ui_registry.h", "#include \"ui/ui_widgets.h\"\n", 0},
        {"src/ui/ui_dispatch.cpp", "#include \"ui/ui_registry.h\"\n", 1},
        {"src/ui/ui_events.cpp", "#include \"ui/ui_registry.h\"\n", 0},
        {"src/sensor/log_line.cpp", "#include \"link/zeta_frame.h\"\n", 1},
        {"src/cli/cli_run.cpp", "#include \"ui/ui.h\"\n#include <QCoreApplication>\n", 2},
        {"src/cli/cli_run.cpp",
         "#include \"sensor/zeta_commands.h\"\n#include \"link/link_lock.h\"\n", 0},
        {"src/operations/measurement.cpp", "#include \"calibration/row_check.h\"\n", 1},
        {"src/operations/measurement.cpp", "#include <qglobal.h>\n", 1},
        {"src/calibration/curve_read.cpp", "#include \"operations/operation_steps.h\"\n", 0},
        {"src/logger/logger_tick.cpp", "#include \"app/app.h\"\n", 1},
        // The publisher knows nothing of sensors or windows; the logger and the CLI use it.
        {"src/broker/mqtt_publisher.cpp", "#include \"sensor/reading_record.h\"\n", 1},
        {"src/broker/spool.cpp", "#include \"ui/ui.h\"\n", 1},
        {"src/logger/logger_tick.cpp", "#include \"broker/mqtt_publisher.h\"\n", 0},
        {"src/app/main.cpp", "#include <QString>\n#include \"calibration/curve_file.h\"\n", 0},
        {"src/app/start_up.cpp", "#include \"cli/cli_run.h\"\n", 1},
        {"sim/serve.cpp", "#include \"simulator.h\"\n", 0},
        {"sim/serve.cpp", "#include \"src/link/zeta_frame.h\"\n", 1},
        {"src/link/zeta_frame.cpp", "#include \"nowhere/x.h\"\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(breaches(c.path, c.text).size(), c.breaches) << c.path << ": " << c.text;
    }
}

TEST(LayerRules, TheSourceTreeKeepsTheOrder) {
    const fs::path root = SOLVANTI_SOURCE_DIR;
    std::vector<std::string> all;
    std::size_t files = 0;
    for (const char* top : {"src", "sim"}) {
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            ASSERT_NE(layer_of_path(rel), Layer::kNone) << rel << " lies in no layer";
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (auto& b : breaches(rel, text.str())) all.push_back(std::move(b));
            ++files;
        }
    }
    EXPECT_GT(files, 100u);
    std::string report;
    for (const auto& b : all) report += b + "\n";
    EXPECT_TRUE(all.empty()) << report;
}

// The port an operation uses and the logger's file come from panel/panel_choices.cpp, read
// once when the work starts: no other file reads the two controls back.
TEST(LayerRules, OnlyThePanelChoicesReadThePortAndTheLogFile) {
    const fs::path root = SOLVANTI_SOURCE_DIR;
    static const std::regex read(
        R"(GetCtrlVal\s*\([^,]*,\s*(ComPortSelector|LogFilePathDisplay)\b)");
    std::vector<std::string> readers;
    for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        if (std::regex_search(content, read)) {
            readers.push_back(fs::relative(e.path(), root).generic_string());
        }
    }
    EXPECT_EQ(readers, std::vector<std::string>{"src/panel/panel_choices.cpp"});
}

// The tests' own support (the frame codec, the simulator fixtures, scratch folders) is written
// from the protocol and the operating system alone: a fault in src/ cannot hide itself by being
// shared with the code that checks it.
TEST(LayerRules, TestSupportIncludesNothingOfTheTool) {
    const fs::path root = SOLVANTI_SOURCE_DIR;
    static const std::regex quoted(R"re(#include\s*"([^"]+)")re");
    std::vector<std::string> found;
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(root / "tests" / "support")) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        ++files;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), quoted), end; it != end;
             ++it) {
            const std::string target = (*it)[1];
            if (target.rfind("support/", 0) != 0) {
                found.push_back(e.path().filename().string() + ": " + target);
            }
        }
    }
    EXPECT_GE(files, 5u);
    EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
