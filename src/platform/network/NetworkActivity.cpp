/*
 * Keeps the indicator flag in one atomic, so any thread may set or read it without a lock.
 */
#include "platform/network/NetworkActivity.h"

#include <atomic>

namespace ns::application {

namespace {
std::atomic<bool> indicatorVisible{false};
}

void setNetworkActivityIndicatorVisible(bool visible) { indicatorVisible = visible; }
bool isNetworkActivityIndicatorVisible() { return indicatorVisible; }

}  // namespace ns::application
