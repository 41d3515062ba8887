#pragma once
// One file per sensor in a folder (profile-save DIR, curve-get DIR, log --out DIR): named by the
// sensor's serial number, SERIAL.EXT; by the port, PORT.EXT, when the serial number could not
// be read; SERIAL_PORT.EXT for each of two or more sensors of the run that report the same
// serial number, so that neither overwrites the other's file. PORT is the last part of the
// port as given ("COM13", "ttyUSB3" for /dev/ttyUSB3).
//
// A serial number is the sensor's own text: any character outside A-Z, a-z, 0-9, '.', '_' and
// '-' becomes '_', and so do the dots it begins with, so no reply can lead the file out of its
// folder or name a hidden or special one.

#include <string>
#include <vector>

// The file names (without the folder) of the ports, in their order: `serial_numbers[i]` is
// port i's ("" when it could not be read), `port_labels[i]` the port as given; `extension`
// with its dot (".json"). The names are all different.
std::vector<std::string> sensor_file_names(const std::vector<std::string>& serial_numbers,
                                           const std::vector<std::string>& port_labels,
                                           const std::string& extension);

// `name` inside `folder` (which may end in a separator or not).
std::string path_in_folder(const std::string& folder, const std::string& name);
