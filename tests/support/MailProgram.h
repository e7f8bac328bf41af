// A stand-in for the desktop's mail hand-over tool (xdg-email or xdg-open):
// a shell script in a scratch folder that records the arguments of every run
// and ends with a chosen status. While the object lives, PATH holds only
// that folder, so no real tool of the machine is found.
//
//   testsupport::MailProgram mail;               // xdg-email, status 0
//   ... the composer hands a message over ...
//   auto runs = mail.runs();                     // {{"--utf8", "mailto:..."}}
//   auto fields = testsupport::mailtoFields(runs[0][1]);   // decoded
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace testsupport {

class MailProgram {
public:
    // `name`: "xdg-email" or "xdg-open"; `body`: shell lines run after the
    // arguments are recorded (the default ends with `status`).
    explicit MailProgram(const std::string& name = "xdg-email", int status = 0, const std::string& body = "")
        : path_("PATH", std::nullopt) {
        const std::filesystem::path bin = dir_.path() / "bin";
        std::filesystem::create_directories(bin);
        records_ = dir_.path() / "runs";
        std::filesystem::create_directories(records_);
        // Every argument followed by a NUL, one file per run (by the shell's pid).
        std::ofstream(bin / name) << "#!/bin/sh\n"
                                  << "printf '%s\\0' \"$@\" > '" << records_.string() << "/run-'$$\n"
                                  << (body.empty() ? "exit " + std::to_string(status) : body) << "\n";
        ::chmod((bin / name).c_str(), 0755);
        ::setenv("PATH", bin.c_str(), 1);
        tool_ = (bin / name).string();
    }
    MailProgram(const MailProgram&) = delete;
    MailProgram& operator=(const MailProgram&) = delete;

    // The tool's full path.
    const std::string& tool() const { return tool_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

    // The recorded runs, each its arguments without argument 0.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> out;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(records_)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::vector<std::string> args;
            std::size_t start = 0;
            for (std::size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
                args.push_back(bytes.substr(start, nul - start));
            out.push_back(std::move(args));
        }
        return out;
    }

private:
    ScratchDir dir_{"mail-program"};
    ScopedEnv path_;  // restores PATH
    std::filesystem::path records_;
    std::string tool_;
};

// %XX decoded (nothing else: a '+' stays a '+').
inline std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A "mailto:" address taken apart and decoded: "to" (the part before '?')
// and each field of the query by name. Empty when it is no mailto address.
inline std::map<std::string, std::string> mailtoFields(const std::string& url) {
    std::map<std::string, std::string> fields;
    if (url.rfind("mailto:", 0) != 0) return fields;
    const std::string rest = url.substr(7);
    const std::size_t question = rest.find('?');
    fields["to"] = percentDecoded(rest.substr(0, question));
    if (question == std::string::npos) return fields;
    std::size_t start = question + 1;
    while (start <= rest.size()) {
        std::size_t amp = rest.find('&', start);
        if (amp == std::string::npos) amp = rest.size();
        const std::string pair = rest.substr(start, amp - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos) fields[percentDecoded(pair.substr(0, eq))] = percentDecoded(pair.substr(eq + 1));
        start = amp + 1;
    }
    return fields;
}

}  // namespace testsupport
