// The application's openURL hands the address to xdg-open (here a stand-in
// on the PATH): one argument, no shell, and none of the program's
// descriptors beyond standard input, output and error.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/uikit/UIApplication.h"
#include "support/ChildDescriptors.h"
#include "support/MailProgram.h"

namespace {

template <class F> bool waitFor(F done) {
    // Another process does the work: one generous bound.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(UIKitOpenURL, TheOpenerGetsTheAddressAndNoneOfTheProgramsDescriptors) {
    int connection[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);
    testsupport::ScratchDir dir("open-url");
    const auto list = dir.path() / "fds";
    testsupport::MailProgram opener("xdg-open", 0, testsupport::listDescriptorsInto(list));
    const std::string url = "https://x.test/a b;$(echo no)";
    EXPECT_TRUE(uikit::UIApplication::sharedApplication()->openURL(url));
    ASSERT_TRUE(waitFor([&] { return testsupport::descriptorListWritten(list); }));
    EXPECT_EQ(testsupport::listedDescriptors(list), (std::set<int>{0, 1, 2}));
    const auto runs = opener.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{url});
    ::close(connection[0]);
    ::close(connection[1]);
    uikit::UIApplication::resetSharedApplication();
}

TEST(UIKitOpenURL, WithoutAnOpenerNothingIsHandedOver) {
    testsupport::ScratchDir empty("no-tools");
    testsupport::ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->openURL("https://x.test/"));
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->openURL(""));
    uikit::UIApplication::resetSharedApplication();
}

}  // namespace
