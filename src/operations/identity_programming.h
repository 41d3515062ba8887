#pragma once
// What the identity programming shows when it refuses an IDN (the rules of the commands are
// in sensor/zeta_commands.h).

constexpr const char* kIdnTooLongText = "Error: IDN longer than 92 characters! Nothing was sent.\n";
