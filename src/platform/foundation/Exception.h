// Errors of the object world.
//  - ns::Exception: a named exception (name and reason), for the named
//    exceptions such as "IntervalActionInit" or "ReverseActionNotImplemented".
//  - ns::AssertionError: what NS_ASSERT throws; its what() is the fixed text.
//    The engine's assertions stay on in every build.
// The geometry library and the game model throw standard exceptions instead.
#pragma once

#include <stdexcept>
#include <string>

namespace ns {

class Exception : public std::runtime_error {
public:
    Exception(std::string name, const std::string& reason) : std::runtime_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};

class AssertionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void assertionFailed(const char* text, const char* file, int line);

}  // namespace ns

// Active in every build: throws ns::AssertionError whose what() is `text`.
#define NS_ASSERT(cond, text)                                       \
    do {                                                            \
        if (!(cond)) ::ns::assertionFailed((text), __FILE__, __LINE__); \
    } while (0)
