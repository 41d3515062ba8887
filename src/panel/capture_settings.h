#pragma once
// The dialog of Capture point...: how many counts readings to average and the pause between
// them.

#include <functional>

// The settings of a point capture: how many readings and the pause between them (seconds).
// 1 on OK with the values, 0 when cancelled (values unchanged). The values shown at first are
// those passed in. A modal dialog over the window the user works in, as the UI services' pop-ups
// are; while a popup responder of the UI services is set (tests), the capture responder answers
// it instead (none set: cancelled).
int CaptureSettingsPopup(int& count, double& pause_s);

// Test seam: what answers CaptureSettingsPopup while the UI services' pop-ups are answered.
// An empty function removes it.
using CaptureSettingsResponder = std::function<int(int& count, double& pause_s)>;
void SetCaptureSettingsResponder(CaptureSettingsResponder responder);
