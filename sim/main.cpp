// solvanti-sim: a simulated Solvanti sensor on a pseudo-terminal or a serial device.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control_commands.h"
#include "faults.h"
#include "sensor_model.h"
#include "sensor_setup.h"
#include "serve.h"

namespace {

using namespace solvanti::sim;

void PrintHelp() {
    // A default-constructed model supplies the values printed under "Default state", so the help
    // follows the model's defaults without being edited.
    const SensorModel m;
    std::printf(
        "Usage: solvanti-sim [options]\n"
        "\n"
        "Simulates a Solvanti soil-moisture sensor. By default it opens a pseudo-terminal,\n"
        "prints the path of its slave device (the port the tool opens) as the first line of\n"
        "standard output, and serves until killed, \"quit\", or the end of standard input when\n"
        "that is a pipe, socket or file (a terminal or /dev/null is only read for commands).\n"
        "\n"
        "Options:\n"
        "  --link PATH     also make PATH a symbolic link to the device (an existing symbolic\n"
        "                  link there is replaced, anything else is refused); removed at exit\n"
        "  --device PATH   serve an existing serial device instead: 9600 8N1 in framed mode,\n"
        "                  9600 8E1 in Modbus mode\n"
        "  --pace          send at the 9600-baud byte rate (10 bits a byte framed, 11 in\n"
        "                  Modbus mode) after a turnaround of 5 ms; otherwise replies leave at "
        "once\n"
        "  --fault NAME    start with a fault set (list below)\n"
        "  --steady        readings exactly at their nominal values (no noise)\n"
        "  --seed N        seed of the readings' noise (default 1)\n"
        "  --verbose       every byte in and out as hex lines on standard error\n"
        "  --sensor SETUP  one more sensor on a pseudo-terminal of its own; given several times,\n"
        "                  several sensors (one device path printed per sensor, in order).\n"
        "                  SETUP: key=value,... of serial=TEXT slave=1-247 mode=zeta|modbus\n"
        "                  fault=NAME link=PATH; with --sensor, --link and --fault are refused\n"
        "  --bus SETUP     one more line with several sensors on it, as on an RS-485 bus (one\n"
        "                  device path printed for the line): SETUP is slaves=LIST[,mode=zeta|\n"
        "                  modbus][,link=PATH], LIST addresses 1-247 and ranges (3,7,11 or\n"
        "                  1-5,9; 3,3,7 puts two sensors at 3). The sensors start in Modbus\n"
        "                  mode, serial numbers SV23-000457, -000458, ... Each answers its own\n"
        "                  address; 253 and 0 reach all of them, so a read or an address change\n"
        "                  at 253 is answered by each at once: replies given at once collide on\n"
        "                  the line (each later one 3 bits behind, a driven 0 wins) and arrive\n"
        "                  garbled, with a wrong CRC, as on a real bus; function 6 on register 4\n"
        "                  at 253 gives every sensor the address. \"sensor N\" counts the bus's\n"
        "                  sensors one by one. Can be given with --sensor and several times\n"
        "  --help          this text\n"
        "\n"
        "Commands on standard input, one a line, each answered \"ok ...\" or \"error ...\":\n"
        "  fault NAME | mode zeta|modbus | counts N | steady on|off | status | quit\n"
        "  identity serial|idn|firmware HEX   that text from now on, any bytes, in hex\n"
        "  (with several sensors, \"sensor N COMMAND\" speaks to the N-th; a plain one to the "
        "first)\n"
        "\n"
        "Faults:\n");
    // The fault list is printed from the table, between the two fixed blocks of text, so a new
    // entry there shows up in the help by itself.
    for (const FaultInfo& f : kFaults) {
        // The copies into std::string give printf the terminated strings that %s needs. Names are
        // padded to 22 columns to line up the descriptions; a longer name is not cut but pushes
        // its description to the right.
        std::printf("  %-22s %s\n", std::string(f.name).c_str(),
                    std::string(f.description).c_str());
    }
    // This text is a printf format, so a literal percent sign must be doubled, as in "%%06X",
    // which prints as %06X. The ten arguments at the end have to stay in the order of the
    // conversions: firmware, serial number, IDN, family, Zeta address, slave, curve, counts,
    // temperature, supply. The strings made for the call live until printf returns, so their
    // c_str() pointers stay valid.
    std::printf(
        "\n"
        "Default state: framed (Zeta) mode, no fault; firmware \"%s\", serial number \"%s\",\n"
        "IDN \"%s\", family id %02X, Zeta address %06X, Modbus slave %u; curve %s.\n"
        "Readings: counts about %u, water content through the curve, temperature about %s C,\n"
        "supply about %s V. Framed replies: counts \"%%u\", the others \"%%.2f\".\n"
        "\n"
        "Framed protocol: Set commands are answered with the value as stored, in the form its\n"
        "Get command gives (address %%06X, family %%02X, curve points as numbers: counts without\n"
        "leading zeros, water content in hundredths shown with one decimal or two, so \"0012\"\n"
        "comes back as \"12\" and \"20.50\" as \"20.5\"). Address up to 6 hex digits, family up "
        "to\n"
        "2, curve 1-15 pairs, counts 0-65535 in order, water content 0-655.35; anything else,\n"
        "and unknown commands, are answered \"ERROR\" and change nothing.\n"
        "Modbus RTU (8E1): telegrams end at 3.5 characters of silence (1.75 ms above 19200\n"
        "baud), one with a pause over 1.5 characters inside is dropped; function 3 reads 1-125\n"
        "registers of 0-3 (0 = (temperature + 100) x 100, 1 = water content x 100, 2 unused and\n"
        "read as 0, 3 = counts); function 6 on register 4 sets the slave address (1-247) and\n"
        "function 16 writing \"ZETA\" into 5-6 returns to framed mode, both only at the service\n"
        "address 253 or by broadcast (slave 0: carried out, never answered). Exceptions: 1 for\n"
        "other functions, 3 for a count or byte count out of range, 2 for registers outside the\n"
        "map (and for the service writes at the sensor's own address), 3 for values it cannot\n"
        "take. Reads are answered at the sensor's address and at 253.\n"
        "\n"
        "The sensor does not answer: frames or telegrams with a wrong check value, framed\n"
        "frames in Modbus mode and Modbus telegrams in framed mode, other slave addresses, and\n"
        "(on a pseudo-terminal) requests made while the tool's side is not at 9600 baud or has\n"
        "echo on.\n"
        "\n"
        "Where it differs from a real sensor (a test must not lean on these):\n"
        "  - without --pace a reply leaves at once, all bytes together; a real sensor takes time\n"
        "    to answer and sends at 9600 baud (--pace: 5 ms, then 10 or 11 bits a byte)\n"
        "  - a framed request ends by its length field; a partial frame is dropped after 0.1 s\n"
        "    of silence (the real sensor's inter-byte time-out is not known)\n"
        "  - on a pseudo-terminal parity and data bits cannot be seen, and a Modbus pause is\n"
        "    seen only when this program is waiting for bytes: a pause hidden by its own\n"
        "    scheduling is missed (more forgiving), a delay in the kernel's delivery can look\n"
        "    like a pause (stricter)\n"
        "  - a mode switch takes effect at once: the tool's pauses after it are not needed here\n"
        "  - the mode select (function 16) is answered before the switch; \"SwitchToModbus!\"\n"
        "    gets no reply\n"
        "  - framed replies carry its family id and Zeta address in the header bytes\n"
        "  - readings are the nominal values with a little noise (none with --steady), the\n"
        "    water content from the stored curve by straight lines; the IDN is kept whatever its\n"
        "    length; nothing it stores survives the process\n",
        m.firmware.c_str(), m.serial_number.c_str(), m.idn.c_str(), m.family, m.zeta_address,
        m.modbus_slave, m.CurveText().c_str(), m.counts_nominal,
        FormatCenti(m.temperature_centi_nominal).c_str(),
        FormatCenti(m.supply_centi_nominal).c_str());
}

// Returns the exit status 2 so that main can report and leave in one statement. The message goes
// to standard error because standard output is where a caller reads the device paths.
int Usage(const std::string& message) {
    std::fprintf(stderr, "solvanti-sim: %s (try --help)\n", message.c_str());
    return 2;
}

}  // namespace

// Works in three stages: collect the options, refuse combinations that contradict each other, then
// serve. Serve is reached only when the whole command line has been accepted, so a mistake in the
// last option still prevents the start.
int main(int argc, char** argv) {
    ServeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Fetches the argument that belongs to an option. It captures i by reference and advances
        // it, so the loop does not take the value for an option of its own. The value is taken as
        // it stands, even with leading dashes: in "--link --pace" the path is "--pace". It returns
        // false, leaving the output alone, when the command line ends first.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            // Acts as soon as it is met: a mistake before it has already ended the program with
            // status 2, while the arguments after it are not looked at.
            PrintHelp();
            return 0;
        } else if (arg == "--link") {
            if (!value(v)) return Usage("--link needs a path");
            // A repeated option overwrites the earlier value, so the last one counts. The same
            // holds for --device, --fault and --seed, whereas --sensor and --bus add up.
            options.link = v;
        } else if (arg == "--device") {
            if (!value(v)) return Usage("--device needs a path");
            options.device = v;
        } else if (arg == "--pace") {
            options.sim.pace = true;
        } else if (arg == "--steady") {
            options.sim.steady = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--fault") {
            if (!value(v)) return Usage("--fault needs a name");
            const auto fault = ParseFault(v);
            // The name is checked here so that a misspelt fault ends the program instead of
            // starting a sensor without it.
            if (!fault) return Usage("unknown fault '" + v + "'");
            options.sim.fault = *fault;
        } else if (arg == "--seed") {
            if (!value(v)) return Usage("--seed needs a number");
            char* end = nullptr;
            const unsigned long seed = std::strtoul(v.c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so "12x" leaves end at the "x"
            // and is refused. An empty value leaves end at the terminator, just as a good number
            // does, and therefore needs its own test.
            if (v.empty() || *end != '\0') return Usage("--seed needs a number");
            options.sim.seed = static_cast<std::uint32_t>(seed);
        } else if (arg == "--sensor") {
            if (!value(v)) return Usage("--sensor needs a description");
            // A fresh setup for each --sensor, so nothing from one description carries over into
            // the next.
            SensorSetup setup;
            std::string error;
            if (!ParseSensorSetup(v, setup, error)) return Usage("--sensor: " + error);
            // One sensor makes a line of its own, which is what gives it a separate
            // pseudo-terminal. The link is passed on to the line, since it names the device and
            // not the sensor.
            options.lines.push_back({{setup}, setup.link});
        } else if (arg == "--bus") {
            if (!value(v)) return Usage("--bus needs a description");
            BusSetup bus;
            std::string error;
            if (!ParseBusSetup(v, bus, error)) return Usage("--bus: " + error);
            // Starts with no sensors and takes the bus's link, because all sensors of a bus share
            // one device path.
            LineSetup line{{}, bus.link};
            // Goes by position in the list, not by address, so repeated addresses stay separate
            // sensors: 3,3,7 gives three of them, at positions 0, 1 and 2.
            for (std::size_t n = 0; n < bus.slaves.size(); ++n) {
                line.sensors.push_back(BusSensorSetup(bus, n));
            }
            // Lines from --sensor and --bus go into the same list in command-line order. The
            // device paths and the numbers in "sensor N" follow that order, so it must be kept.
            options.lines.push_back(std::move(line));
        } else {
            return Usage("unknown option '" + std::string(arg) + "'");
        }
    }
    // Checked after the loop so that the order of options does not matter: --link before --sensor
    // is refused just like --link after it. The options --pace, --steady, --seed and --verbose are
    // not refused, as they can hold for all sensors together.
    if (!options.lines.empty()) {
        // Per sensor these are in the description; a global one would say nothing clear.
        if (options.link) {
            return Usage("--link goes into a --sensor or --bus description (link=PATH)");
        }
        // Compares the value, not whether the option was given, so a --fault that parsed to kNone
        // passes.
        if (options.sim.fault != Fault::kNone) {
            return Usage("--fault goes into a --sensor description (fault=NAME)");
        }
        if (options.device) {
            return Usage("--device serves one sensor; --sensor and --bus make ptys");
        }
    }
    // The result of Serve becomes the exit status of the program. An empty list of lines stands
    // for the single sensor described by --link, --device and --fault.
    return Serve(options);
}
