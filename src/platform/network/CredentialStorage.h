// The shared URL credential storage: user/password credentials by
// protection space (host, port, protocol, realm, method). The URL loader
// does not answer HTTP authentication with them; request factories erase
// what they stored for their host.
#pragma once

#include <string>
#include <vector>

namespace ns {

struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;  // "http", "https"
    std::string realm;
    std::string authenticationMethod;
    bool operator==(const ProtectionSpace&) const = default;
};

struct URLCredential {
    std::string user;
    std::string password;
    bool operator==(const URLCredential&) const = default;
};

class URLCredentialStorage {
public:
    static URLCredentialStorage& shared();
    void setCredential(const URLCredential& credential, const ProtectionSpace& space);
    void removeCredential(const URLCredential& credential, const ProtectionSpace& space);
    std::vector<ProtectionSpace> protectionSpaces() const;
    std::vector<URLCredential> credentialsForProtectionSpace(const ProtectionSpace& space) const;
    void removeAllForTesting();

private:
    URLCredentialStorage() = default;
};

}  // namespace ns
