// The status bar's network-activity indicator (UIApplication's flag): the
// process remembers whether it should show; a window may draw it.
#pragma once

namespace ns::application {

void setNetworkActivityIndicatorVisible(bool visible);
bool isNetworkActivityIndicatorVisible();

}  // namespace ns::application
