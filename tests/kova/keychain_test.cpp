// The keychain wrapper over the file-backed keychain.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "KovaTestSupport.h"
#include "TestServer.h"
#include "kova/KOVAKeychain.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"

namespace {

using namespace ns::security;
using Keychain = KovaHomeTest;

KOVAKeychainItem* password(const std::string& service, const std::string& account, const std::string& secret) {
    auto* item = KOVAKeychainItem::item();
    item->setService(service);
    item->setAccount(account);
    item->setStringValue(secret);
    return item;
}

TEST_F(Keychain, ANewItemIsAnEmptyGenericPasswordAndQueriesNeverCopyTheSecret) {
    ns::AutoreleasePool pool;
    auto* item = KOVAKeychainItem::item();
    EXPECT_EQ(item->itemClass(), KOVAKeychainItem::GenericPassword);
    EXPECT_EQ(item->dictionary().at(kSecClass).asString(), kSecClassGenericPassword);
    EXPECT_EQ(item->account(), "");
    EXPECT_EQ(item->itemDescription(), "");
    EXPECT_EQ(item->value(), ns::plist::Data{});
    EXPECT_FALSE(item->isNegative());
    EXPECT_FALSE(item->label());
    item->setLabel("x");
    item->setLabel(std::nullopt);
    EXPECT_FALSE(item->dictionary().count(kSecAttrLabel));
    item->setItemClass(9);  // not a class: nothing stored
    EXPECT_EQ(item->dictionary().at(kSecClass).asString(), kSecClassGenericPassword);

    auto* secret = password("velmora", "ana", "s3cret");
    auto* q = KOVAKeychainQuery::queryWithItem(secret);
    EXPECT_FALSE(q->dictionary().count(kSecValueData));
    EXPECT_EQ(q->dictionary().at(kSecAttrAccount).asString(), "ana");
    q->setCaseInsensitive(true);
    EXPECT_TRUE(q->caseInsensitive());
    EXPECT_FALSE(q->returnData());
}

TEST_F(Keychain, FlagsReadAnyStoredNumberWithoutThrowing) {
    ns::AutoreleasePool pool;
    const struct {
        ns::plist::Value stored;
        bool expected;
    } cases[] = {
        {true, true},          {false, false},        {0, false},    {2, true},
        {0.0, false},          {0.25, true},          {1e300, true}, {-1e300, true},
        {std::nan(""), true},  {"YES", false},  // a string is no flag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.debugString());
        auto* item = KOVAKeychainItem::item();
        item->setObject(c.stored, "invi");
        EXPECT_EQ(item->isInvisible(), c.expected);
        auto* q = KOVAKeychainQuery::query();
        q->mutableDictionary()["m_TrustedOnly"] = c.stored;
        EXPECT_EQ(q->trustedOnly(), c.expected);
    }
}

TEST_F(Keychain, ItemsAreAddedFoundUpdatedAndDeleted) {
    ns::AutoreleasePool pool;
    EXPECT_EQ(KOVAKeychain::addItem(password("velmora", "ana", "one")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("velmora", "bo", "two")), errSecSuccess);

    auto* q = KOVAKeychainQuery::query();
    q->mutableDictionary()[kSecClass] = kSecClassGenericPassword;
    q->mutableDictionary()[kSecAttrService] = "velmora";
    q->matchUnlimited();
    ns::plist::Value all = KOVAKeychain::getItemsMatching(q);
    ASSERT_EQ(all.size(), 2u);
    auto* first = all.asArray()[0].object<KOVAKeychainItem>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->creationDate().has_value());
    EXPECT_TRUE(first->stringValue() == "one" || first->stringValue() == "two");

    auto* ana = KOVAKeychainQuery::queryWithItem(password("velmora", "ana", ""));
    auto* change = KOVAKeychainItem::item();
    change->mutableDictionary().clear();
    change->setStringValue("uno");
    EXPECT_EQ(KOVAKeychain::updateItems(ana, change), errSecSuccess);
    ns::plist::Value found = KOVAKeychain::getItemsMatching(ana);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.asArray()[0].object<KOVAKeychainItem>()->stringValue(), "uno");

    EXPECT_EQ(KOVAKeychain::deleteItems(ana), errSecSuccess);
    ns::LogCapture log;
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(ana).isNull());
    EXPECT_TRUE(log.contains("Keychain query failed: The item cannot be found."));
    EXPECT_EQ(KOVAKeychain::deleteItems(ana), errSecItemNotFound);
    EXPECT_TRUE(log.contains("Keychain deletion failed: The item cannot be found."));
}

TEST_F(Keychain, ADuplicateIsRefusedWithItsCode) {
    ns::AutoreleasePool pool;
    ns::LogCapture log;
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "2")), errSecDuplicateItem);
    EXPECT_TRUE(log.contains("Keychain addition failed: The item already exists."));
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "b", "2")), errSecSuccess);
    // An update may not make two items alike either.
    auto* b = KOVAKeychainQuery::queryWithItem(password("s", "b", ""));
    auto* toA = KOVAKeychainItem::itemWithDictionary({{kSecAttrAccount, "a"}});
    EXPECT_EQ(KOVAKeychain::updateItems(b, toA), errSecDuplicateItem);
}

TEST_F(Keychain, StatusTextsIncludeTheFallbackWithTheNumber) {
    struct Case {
        int status;
        const char* text;
    } cases[] = {
        {0, "No error."},
        {-4, "Function or operation not implemented."},
        {-50, "One or more parameters passed to the function were not valid."},
        {-108, "Failed to allocate memory."},
        {-25291, "No trust results are available."},
        {-25299, "The item already exists."},
        {-25300, "The item cannot be found."},
        {-25308, "Interaction with the Security Server is not allowed."},
        {-26275, "Unable to decode the provided data."},
        {-36, "Unkown keychain error '-36'"},
        {12345, "Unkown keychain error '12345'"},
    };
    for (const auto& c : cases) EXPECT_EQ(KOVAKeychain::descriptionForError(c.status), c.text);
}

TEST_F(Keychain, TheStoreIsPrivateAndADamagedOneIsSetAsideNotLost) {
    ns::AutoreleasePool pool;
    ASSERT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    struct stat st {};
    ASSERT_EQ(::stat(keychainPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    writeText(keychainPath(), "not a property list");
    ns::LogCapture log;
    auto* q = KOVAKeychainQuery::queryWithItem(password("s", "a", ""));
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(q).isNull());
    EXPECT_TRUE(log.contains("cannot be read"));
    EXPECT_EQ(readText(keychainPath() + ".damaged"), "not a property list");
    // The store works again at once.
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "2")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::getItemsMatching(q).size(), 1u);
}

// A home that cannot be made (here a file stands where it goes; a
// read-only file system does the same): the keychain reads as empty,
// refuses to write with an I/O status and says so once; nothing is thrown.
TEST_F(Keychain, AHomeThatCannotBeMadeReadsEmptyAndRefusesWrites) {
    ns::AutoreleasePool pool;
    writeText(home_, "a file, not a folder");
    ns::LogCapture log;
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecIO);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "b", "2")), errSecIO);
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(KOVAKeychainQuery::queryWithItem(password("s", "a", ""))).isNull());
    EXPECT_TRUE(keychainCertificates().empty());
    EXPECT_TRUE(ns::home::saveHasFailed());
    const auto lines = log.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("Cannot save the keychain") != std::string::npos; }),
        1);
}

TEST_F(Keychain, CertificatesAreKeptAsDERAndBadBytesAreRefused) {
    ns::AutoreleasePool pool;
    auto der = velmora::test::TestServer::authorityCertificateDER();
    ASSERT_FALSE(der.empty());
    ns::Ref<Certificate> cert = ns::adopt(Certificate::createWithData(der));
    ASSERT_TRUE(cert);
    EXPECT_NE(cert->subjectSummary().find("Velmora Server CA"), std::string::npos);
    // Added as a certificate object (kSecValueRef), as the start-up does.
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueRef, ns::plist::Value(cert)}}), errSecSuccess);
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueRef, ns::plist::Value(cert)}}), errSecDuplicateItem);
    auto stored = keychainCertificates();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], der);
    ns::plist::Value found;
    EXPECT_EQ(SecItemCopyMatching({{kSecClass, kSecClassCertificate}, {kSecMatchSubjectContains, "Velmora"},
                                   {kSecReturnRef, true}},
                                  &found),
              errSecSuccess);
    ASSERT_NE(found.object<Certificate>(), nullptr);
    EXPECT_EQ(found.object<Certificate>()->data(), der);

    auto broken = der;
    broken.resize(der.size() / 2);
    EXPECT_EQ(Certificate::createWithData(broken), nullptr);
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueData, broken}}), errSecDecode);
    EXPECT_EQ(SecItemAdd({{kSecAttrAccount, "no class"}}), errSecParam);
}

}  // namespace
