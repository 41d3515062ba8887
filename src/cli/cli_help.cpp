// The help text of solvanti-cli: kept in one piece so that it reads as a page, and so that
// the man page and the completion script can be checked against it.
#include "cli/cli_args.h"

// Returns the one-line form of the usage, with a pointer to the full page behind --help. The
// result is a string literal with static storage, so it stays valid for the whole run and a caller
// must neither free nor modify it. The line break is part of the text: a caller that prints it
// with something like puts gets an empty line after it. The synopsis up to [ARGS] is typed here a
// second time, not taken from cli_usage(), so a change to the form of the command line has to be
// made in both functions.
const char* cli_short_usage() {
    return "usage: solvanti-cli [OPTIONS] COMMAND [ARGS] (solvanti-cli --help tells all)\n";
}

// Hands out the whole page as one constant literal, the same on each call and not to be freed.
// Nothing is filled in at run time: limits and defaults are plain words here and do not follow the
// code that applies them. Some stand in more than one place, so change them together: the 50 ms of
// bus-scan is under that command and under --timeout, and exit status 3 is under verify, restore
// and modbus-address as well as in the list of statuses. Print the text as data, not as a printf
// format: in %APPDATA% the %A would be taken as a conversion that wants a double.
const char* cli_usage() {
    // In a raw literal each character is output as typed: \\.\COM5 shows both leading backslashes,
    // a \n would show as two characters, and the indentation is the column layout the user sees.
    // The text starts right after the opening parenthesis, so no empty line comes first, and the
    // break before the closing one ends the last example's line. The literal ends at the first
    // closing parenthesis directly followed by a double quote. The sample ending in "1 retry" and
    // a parenthesis therefore stands without quotes; quoting it would cut the page off there,
    // unless a delimiter is added at both ends, as in R"x( and )x".
    return R"(usage: solvanti-cli [OPTIONS] COMMAND [ARGS]
       solvanti-cli --help | --version

Service commands for Solvanti soil-moisture sensors on serial ports. Each command runs on
every port given, all ports at once, each port on its own clock: a silent or slow port
delays no other. Commands that run once print per port in the order given, each port as
soon as it and those before it are done; measure (more than one reading) and log print each
row as it comes, with its port.

Finding sensors:
  scan                      which ports have a sensor and in which mode: every port of the
                            computer, or those given with --port; one line per port, a
                            sensor in Modbus mode with its slave address (exit status 0
                            when a sensor answered on some port; with --port, 1 when any
                            port given has none)
  bus-scan [--slaves LIST] [--timeout MS]
                            which Modbus slaves answer on each port given (one bus per
                            port): function 3 for registers 0 to 3 at every slave of LIST
                            (numbers and ranges, 1 to 247, e.g. 3,7,11 or 1-20; default
                            1-247), one after another, each given MS (10 to 60000, default
                            50) to begin its answer; ports are scanned at the same time. One
                            line per sensor found: port, slave, counts, water content,
                            temperature; an answer that came garbled (two sensors at one
                            address) is a line too. Exit status 1 when a port has nobody
                            at any slave asked or gave a garbled answer

Commands (framed protocol):
  settings                  firmware version, serial number, IDN, family id, Zeta address
  measure [--count N] [--every SECONDS]
                            counts, water content, temperature, supply voltage; N readings,
                            one every SECONDS (default: one reading)
  set-idn TEXT [--unguarded]
                            program the IDN (at most 92 characters); the sensor must echo it
  set-address HEX [--unguarded]
                            program the Zeta address (0 to FFFFFF); echoed as six hex digits
  set-family HEX [--unguarded]
                            program the family id (0 to FF); echoed as two hex digits.
                            The three save the value the sensor holds as a backup first
                            (nothing is programmed when that fails); --unguarded skips it
  curve-get [FILE | DIR/]   read the calibration curve; with FILE, save it in the calibration
                            file format (15 lines "Line i:counts;water"), replacing FILE whole;
                            with a folder (one that exists, or a path ending in /), one
                            file per sensor: DIR/SERIAL.txt (below)
  curve-set FILE [--unguarded | --no-rollback]
                            program the curve of a calibration file: points in ascending
                            order of counts, red-free, at least one, each as the sensor
                            takes it (counts 0 to 65535, water content 0 to 655.35 with at
                            most two decimals; the sensor must echo the command, its points
                            or "SetCPs!"). First the curve the
                            sensor holds is saved as a backup (nothing is programmed when that
                            fails), then the curve is read back and compared point by point;
                            a curve not confirmed or read back otherwise is put back from the
                            backup (--no-rollback leaves it) and the curve the sensor holds
                            then is printed; --unguarded sends only the programming command
  profile-save FILE | DIR/  read serial number, firmware version, IDN, Zeta address, family
                            id and curve into a profile file (JSON, as the window's Save
                            profile writes it; one port), or into DIR/SERIAL.json for
                            every sensor (below)
  profile-apply FILE [--keep-address | --address] [--no-rollback]
                            program IDN, Zeta address, family id and curve of a profile file,
                            with backup and read-back as curve-set; prints what changed. The
                            file is checked whole before anything is sent. Only values that
                            differ are sent; the others are "unchanged" ("fields"), and a
                            sensor that holds them all gets no backup. --keep-address leaves
                            each sensor its own Zeta address ("kept"): the default on more
                            than one port (said on standard error), where --address writes
                            the profile's into every one. When the sensor
                            does not confirm a value or the curve reads back otherwise, what
                            was changed is programmed back from the backup, then the sensor
                            is read and what it holds is printed ("rollback", "now_...");
                            --no-rollback leaves it as it is (and still reads it). A backup
                            file is refused: restore puts it back
  verify PROFILE [--address]
                            compare each sensor with a profile file: IDN, family id and curve
                            (as numbers), with --address the Zeta address too; prints each
                            difference ("differences" in JSON, field by field) and exits 3
                            when there is one
  restore BACKUP [--other-sensor] [--no-rollback]
                            program a backup file back into the sensor it was taken of (its
                            serial number; one port): a fresh backup first, only the values
                            that differ, the curve read back, put back on failure as
                            profile-apply does. Another sensor's backup is refused (status 3,
                            nothing programmed) unless --other-sensor
  log --every SECONDS [--count N | --for DURATION] [--out FILE|DIR/ [--format classic|csv]]
      [--mqtt URL [--mqtt-password-file FILE] [--mqtt-ca FILE]]
                            a row of counts, water content and temperature every SECONDS
                            (0.5 or more: a row takes about 0.45 s; a row that overruns is
                            told), until N rows, DURATION (90, 90s, 10m, 1h) or Ctrl+C; --out
                            appends the rows to FILE in the log file format (one port only),
                            or with a folder to DIR/SERIAL.log for every sensor (below);
                            every line that cannot be written is counted and told. With
                            --format csv the file is CSV (one header line, ISO time, serial
                            number, units; several ports; DIR/SERIAL.csv in a folder);
                            --mqtt publishes each row as
                            JSON to mqtt[s]://[USER@]HOST[:PORT]/PREFIX, topic
                            PREFIX/SERIAL/reading, QoS 1. The password comes from
                            --mqtt-password-file or SOLVANTI_MQTT_PASSWORD, never from the
                            command line; rows the broker cannot take yet wait in
                            $XDG_DATA_HOME/solvanti-config/broker-spool and are sent first
                            at the next run
  to-modbus                 switch the sensor to Modbus and test it (reads the counts at 253)
  to-zeta                   switch the sensor back to the framed protocol and test it (the
                            counts must be 100 to 50000)

Commands (Modbus RTU): on every slave of every port (PORT@SLAVES, --slave), the slaves of
one port one after another, the ports at once; a record per slave, its port named PORT@SLAVE
  modbus counts|water|temperature
                            one reading of each slave (default slave 1): counts, water
                            content and temperature with two decimals
  modbus measure            counts, water content and temperature of each slave in one
                            request (function 3, registers 0 to 3)
  measure, log              on ports with @SLAVES (or with --slave or --modbus) read Modbus
                            sensors in that one request, into the same rows as framed ones
                            (no serial number and no supply voltage: the registers carry
                            none); log reads each slave on its own schedule
  modbus-address NEW [--force]
                            program the Modbus slave address (1 to 247), sent to slave 253,
                            which every sensor on the line answers: first 253 is asked for
                            its counts, and unless exactly one sensor answers cleanly
                            (nothing, a garbled answer or a second one: more than one) the
                            change is refused, nothing written (exit 3; --force writes
                            anyway); then the sensor must answer at NEW ("verified")
  modbus-commission --first ADDRESS [--count N]
                            address a batch of sensors on one port, one at a time: for each,
                            connect it alone and press Enter (q and Enter, or the end of
                            input, ends); a framed sensor's serial number is read and it is
                            switched to Modbus; it gets the next address from ADDRESS up,
                            with the check of modbus-address, and is asked at it; a try that
                            fails is told and asked again. Prompts on standard error; at the
                            end the table of sensor, serial number, address and the mode it
                            was in (--json: an object per sensor). Exit status that of the
                            last try

Raw commands (one port, plain output):
  zeta [--no-reply] COMMAND           one framed command; prints the reply
  modbus read SLAVE REGISTER          function 3, one register; prints its value
  modbus write SLAVE REGISTER VALUE   function 6; prints the echoed register and value
  modbus write-multiple SLAVE REGISTER VALUE...
                                      function 16; prints the confirmed register and count
  modbus select-zeta                  the mode-select request to framed mode, no reply read
  Numbers may be written in decimal or with 0x in hexadecimal.

Options:
  --port P          the sensor's port, repeatable or comma-separated: a COM number (5,
                    COM5, com5, COM05, and \\.\COM5 outside Windows; SOLVANTI_COM5=DEVICE
                    names its device), a device path (/dev/ttyUSB0), or an adapter's USB
                    serial number (usb:SERIAL when it begins with a digit); a range of COM
                    numbers (1-20, 3,5-9; at most 256 in one range); a pattern that the tool
                    expands itself ('/dev/ttyUSB*', with * ? [a-z] [!a] in the last part;
                    'COM*' without a folder matches the port list's names), refused when it
                    matches nothing; or all, every port the port list knows. Each device
                    once, by whatever name. A run keeps
                    its ports locked for other programs (flock and LCK..NAME in /run/lock);
                    one that another program has is refused, naming that program and its pid
  PORT@SLAVES       Modbus slaves of a port: COM3@11, /dev/ttyUSB0@3,7,11, COM3@1-20 (1 to
                    255; the numbers after @ are slaves up to the next entry that is no
                    number: /dev/ttyUSB0@3,7,COM4@1 is two ports; any --port form may take
                    @SLAVES, each port it stands for gets them)
  --slave LIST      the slaves of ports given without @ (repeatable, lists and ranges)
  --modbus          measure and log: read Modbus sensors (slave 1 unless --slave)
  --timeout MS      how long a Modbus reply is waited for, 10 to 60000 ms (default 2000;
                    bus-scan: 50)
  --json            one JSON object per port and command: port, device, command, ok, the
                    values (readings as numbers; measure and log also time, ISO 8601,
                    serial_number and id), and on failure error with code and message;
                    after a run on several ports a last object {"summary": {command,
                    ports, ok, failed: [{port, device, code, message}]}}
  --csv             measure and log: CSV rows with a header line (units in the names)
  --trace           every frame and telegram on standard error, in hex ("TX: ..." and
                    "RX: ...", headed by the port when there are several)
  --retry N         runs a port that failed on the line again, at once, up to N times (1
                    to 100): no reply, a damaged or foreign reply, a port that could not
                    be opened or that another program had. A refusal or disagreement of
                    the sensor, a bad file or a backup that could not be saved is not
                    tried again. Not for measure, log, scan and the raw forms
  --help            this text
  --version         the program's version

Backups (set-idn, set-address, set-family, curve-set, profile-apply, restore): one JSON file per
  backup, named SERIAL_YYYYMMDD-hhmmss_KIND.json, in $XDG_DATA_HOME/solvanti-config/backups
  (else ~/.local/share/solvanti-config/backups; %APPDATA%\solvanti-config\backups on
  Windows), the folder the window's Backups... dialog lists; each run prints the file's path
  as "backup".

Files per sensor (curve-get DIR/, profile-save DIR/, log --out DIR/): named by the
  sensor's serial number, SERIAL.txt, SERIAL.json, SERIAL.log (classic) or SERIAL.csv;
  by the port (COM13.log, ttyUSB3.log) when the serial number cannot be read, and
  SERIAL_PORT.json for each of two sensors that report the same one. Characters other
  than letters, digits, '.', '_' and '-' become '_'. One port into a folder works too.

A run on several ports ends with one line on standard error:
  "19 of 20 ports ok; failed: COM13 no reply"; with --retry it tells the retries too,
  as in: 20 of 20 ports ok; retried: COM13 (ok after 1 retry)

Progress: while a run on several ports, or one longer than 2 s, goes on, the last line of
  standard error shows how far it is, when standard error is a terminal, as in:
  solvanti-cli: 12 of 20 ports done, 1 failed (7 s)
  (measure and log count rows: 37 of 120 rows). It is never in the output itself, and not
  there at all when standard error is a pipe or a file.

Exit status:
  0  every command succeeded on every port
  1  a communication failure on some port: no reply, a damaged reply, a reply that is no
     answer to its command (a late answer to an earlier one), a port that cannot be opened or
     that another program has, a backup that could not be taken (also log lines that could
     not be written)
  2  bad usage: unknown command or option, a bad value, a file that cannot be read, a
     curve or profile that its checks refuse; nothing was sent
  3  a sensor answered but refused or disagreed: an "ERROR" reply, an echo that differs
     from what was sent, a curve read back that differs from the one programmed, counts out
     of range after a switch, a Modbus exception response; verify: a sensor that differs
     from the profile; restore: another sensor's backup

Examples:
  solvanti-cli --port 3 settings
  solvanti-cli --port /dev/ttyUSB0,/dev/ttyUSB1 --json measure --count 10 --every 60
  solvanti-cli --port 3 profile-save bed7.json
  solvanti-cli --port 4,5,6 profile-apply bed7.json
  solvanti-cli --port 1-20 profile-apply bed7.json
  solvanti-cli --port 1-20 --json verify bed7.json
  solvanti-cli --port 3 verify --address bed7.json
  solvanti-cli --port 5 restore ~/.local/share/solvanti-config/backups/SV23-000457_20270103-101512_profile.json
  solvanti-cli --port 1-20 settings
  solvanti-cli --port 3,5-9 --json measure
  solvanti-cli --port '/dev/ttyUSB*' scan
  solvanti-cli --port all scan
  solvanti-cli --port /dev/ttyUSB0,/dev/ttyUSB1 bus-scan --slaves 1-50
  solvanti-cli --port COM05 settings
  solvanti-cli --port 1-20 --json settings | tail -n 1
  solvanti-cli --port 1-20 profile-save lab/
  solvanti-cli --port 1-20 curve-get lab/
  solvanti-cli --port 1-20 --retry 2 profile-apply bed7.json
  solvanti-cli --port 1-20 log --every 5 --for 1h --out lab/
  solvanti-cli --port 3 log --every 10 --out bed7.csv --format csv --mqtt mqtt://lab-pi/bench1
  solvanti-cli --port /dev/ttyUSB0@7 modbus measure
  solvanti-cli --port /dev/ttyUSB0@3,7,11 --csv log --every 60 --out bus.csv --format csv
  solvanti-cli --port COM3 --timeout 500 modbus-address 12
  solvanti-cli --port COM3 modbus-commission --first 11
)";
}
