// The keychain stand-in (Security framework item functions): a small item
// store kept in the home, "<home>/Application Support/Keychain/keychain.plist"
// (a binary property list, mode 0600, folder mode 0700).
//
//   plist::Dictionary item{{kSecClass, kSecClassGenericPassword},
//                          {kSecAttrAccount, "ana"}, {kSecValueData, plist::Data{...}}};
//   OSStatus s = SecItemAdd(item);
//   plist::Value found;
//   s = SecItemCopyMatching({{kSecClass, kSecClassGenericPassword},
//                            {kSecAttrAccount, "ana"}, {kSecReturnData, true}}, &found);
//
// Items are attribute dictionaries with a class. A query matches every item
// of its class whose attributes equal the query's attribute entries (keys
// starting "m_" are match options, "r_" return options). Certificates are
// kept as DER bytes; an item added with kSecValueRef = a Certificate object
// stores that certificate's bytes. The certificates of the keychain are
// trusted by the URL loader's TLS beside the system's authorities.
//
// Every call reads the file and every change writes it atomically under a
// lock file, so two processes on one home see each other's items. A file that
// cannot be read is logged, moved aside to "keychain.plist.damaged" and the
// store starts empty. Items in it that cannot be used (not a dictionary, no
// known class, a value that is not bytes, a certificate whose bytes are no
// certificate) are never used: the file is copied to
// "keychain.plist.damaged" as it was and the store goes on without them.
//
// A home that cannot be written (read-only, full, a file-size limit, no
// folder) does not refuse changes: the store is kept in memory for the rest
// of the run (and reported once as a save failure, see bundle/Home.h), and
// calls read it there until a later write of the file succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/plist/Value.h"

namespace ns::security {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecDecode = -26275;

// Item classes.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecClassInternetPassword = "inet";
inline constexpr const char* kSecClassCertificate = "cert";
inline constexpr const char* kSecClassKey = "keys";
inline constexpr const char* kSecClassIdentity = "idnt";

// Attributes.
inline constexpr const char* kSecAttrType = "type";
inline constexpr const char* kSecAttrCreator = "crtr";
inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrGeneric = "gena";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrLabel = "labl";
inline constexpr const char* kSecAttrComment = "icmt";
inline constexpr const char* kSecAttrDescription = "desc";
inline constexpr const char* kSecAttrAccessGroup = "agrp";
inline constexpr const char* kSecAttrServer = "srvr";
inline constexpr const char* kSecAttrCreationDate = "cdat";
inline constexpr const char* kSecAttrModificationDate = "mdat";
inline constexpr const char* kSecAttrIsNegative = "nega";
inline constexpr const char* kSecAttrIsInvisible = "invi";

// Values.
inline constexpr const char* kSecValueData = "v_Data";
inline constexpr const char* kSecValueRef = "v_Ref";

// Match options.
inline constexpr const char* kSecMatchLimit = "m_Limit";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";
inline constexpr const char* kSecMatchLimitAll = "m_LimitAll";
inline constexpr const char* kSecMatchValidOnDate = "m_ValidOnDate";
inline constexpr const char* kSecMatchSubjectContains = "m_SubjectContains";
inline constexpr const char* kSecMatchEmailAddressIfPresent = "m_EmailAddressIfPresent";
inline constexpr const char* kSecMatchIssuers = "m_Issuers";
inline constexpr const char* kSecMatchItemList = "m_ItemList";
inline constexpr const char* kSecMatchTrustedOnly = "m_TrustedOnly";
inline constexpr const char* kSecMatchCaseInsensitive = "m_CaseInsensitive";

// Return options.
inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecReturnRef = "r_Ref";
inline constexpr const char* kSecReturnPersistentRef = "r_PersistentRef";

// An X.509 certificate held as its DER bytes.
class Certificate : public Object {
public:
    // Owned (+1), or nullptr when the bytes are not one DER certificate.
    static Certificate* createWithData(const plist::Data& der);
    const plist::Data& data() const { return der_; }
    // The subject in one line ("CN=Velmora Server CA, O=...").
    const std::string& subjectSummary() const { return subject_; }
    // notBefore <= unixTime <= notAfter.
    bool isValidAt(double unixTime) const;
    std::string description() const override;

private:
    Certificate() = default;
    plist::Data der_;
    std::string subject_;
    double notBefore_ = 0;
    double notAfter_ = 0;
};

// Adds one item. With `result` and a return option, the added item is
// returned as SecItemCopyMatching would. errSecDuplicateItem when an item of
// the class with the same identifying attributes exists (account, service
// and server for passwords; the bytes for certificates and keys).
OSStatus SecItemAdd(const plist::Dictionary& attributes, plist::Value* result = nullptr);
// errSecItemNotFound when nothing matches. The result is the data, the
// attributes, the certificate object, or a dictionary of several of them, as
// the return options ask; an array with kSecMatchLimitAll or a number.
OSStatus SecItemCopyMatching(const plist::Dictionary& query, plist::Value* result);
OSStatus SecItemUpdate(const plist::Dictionary& query, const plist::Dictionary& attributesToUpdate);
OSStatus SecItemDelete(const plist::Dictionary& query);

// The DER bytes of every certificate item: what TLS trusts beside the system.
std::vector<plist::Data> keychainCertificates();
// The store's file (under the home read at this call).
std::string keychainPath();

}  // namespace ns::security
