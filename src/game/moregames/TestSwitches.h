// Switches that let a tester reach the web screen and the movie player
// without a server: only in test builds (VELMORA_TEST_SWITCHES, on with the
// unit tests), and only when VELMORA_TEST_SWITCH names one at start:
//
//   VELMORA_TEST_SWITCH=moregames:http://127.0.0.1:8000/page.html   pushes the more-games screen
//   VELMORA_TEST_SWITCH=movie:/path/to/bars.webm                    plays a clip over the screen
//
// The application calls startTestSwitches() once its navigation view is in
// the window. In other builds the function does nothing and reads nothing.
#pragma once

#include <string>

namespace uikit {
class UINavigationController;
}

// Whether a switch was acted on.
bool startTestSwitches(uikit::UINavigationController* navigation);

// The switch itself, for tests: "moregames:URL" or "movie:PATH" (anything
// else is logged and ignored). Present in every build.
bool applyTestSwitch(uikit::UINavigationController* navigation, const std::string& value);
