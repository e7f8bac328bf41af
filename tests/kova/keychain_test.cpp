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
#include "platform/plist/PropertyList.h"
#include "platform/security/Keychain.h"

namespace {

using namespace ns::security;
using Keychain = KovaHomeTest;

// Builds a generic-password item, the class every new item starts with, from a service, an account
// and a string secret. Every test that calls it does so inside an ns::AutoreleasePool scope.
KOVAKeychainItem* password(const std::string& service, const std::string& account, const std::string& secret) {
    auto* item = KOVAKeychainItem::item();
    item->setService(service);
    item->setAccount(account);
    item->setStringValue(secret);
    return item;
}

// The item half checks a fresh item's defaults. The query half checks that a query built from an
// item keeps its attributes but leaves out kSecValueData, so the secret "s3cret" never appears in
// a query dictionary.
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
    // Setting and then clearing the label must remove kSecAttrLabel from the dictionary, not leave
    // an empty value behind.
    item->setLabel("x");
    item->setLabel(std::nullopt);
    EXPECT_FALSE(item->dictionary().count(kSecAttrLabel));
    // An unknown class number is ignored, so the dictionary still holds kSecClassGenericPassword
    // afterwards.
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

// Each stored value goes under the item's raw "invi" key and the query's "m_TrustedOnly" key, and
// is read back through the boolean accessor. Any number reads as true unless it is zero, 0.0 or
// false. So 0.25, ±1e300 and NaN all give true, and none of them throws. A string such as "YES"
// reads as false.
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
        // Prints the stored value so a failing case can be told apart from the others.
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
    // The two items share the service "velmora" and differ only by account, so both are accepted.
    EXPECT_EQ(KOVAKeychain::addItem(password("velmora", "ana", "one")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("velmora", "bo", "two")), errSecSuccess);

    auto* q = KOVAKeychainQuery::query();
    q->mutableDictionary()[kSecClass] = kSecClassGenericPassword;
    q->mutableDictionary()[kSecAttrService] = "velmora";
    // Asks for every match rather than a limited number, so both items of the service are expected
    // back.
    q->matchUnlimited();
    ns::plist::Value all = KOVAKeychain::getItemsMatching(q);
    ASSERT_EQ(all.size(), 2u);
    auto* first = all.asArray()[0].object<KOVAKeychainItem>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->creationDate().has_value());
    // The result entries wrap KOVAKeychainItem objects in no fixed order, so the first may hold
    // either secret. A creation date is filled in by the add.
    EXPECT_TRUE(first->stringValue() == "one" || first->stringValue() == "two");

    // The empty secret does not matter: the query drops value data and matches on service and
    // account only.
    auto* ana = KOVAKeychainQuery::queryWithItem(password("velmora", "ana", ""));
    auto* change = KOVAKeychainItem::item();
    // Clearing the dictionary removes the default class, so the update changes only the value
    // data, "one" to "uno" for account "ana".
    change->mutableDictionary().clear();
    change->setStringValue("uno");
    EXPECT_EQ(KOVAKeychain::updateItems(ana, change), errSecSuccess);
    ns::plist::Value found = KOVAKeychain::getItemsMatching(ana);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.asArray()[0].object<KOVAKeychainItem>()->stringValue(), "uno");

    EXPECT_EQ(KOVAKeychain::deleteItems(ana), errSecSuccess);
    // Capture starts after the successful delete, so the lines searched come from the two failing
    // calls. Each logs the errSecItemNotFound text after its own prefix.
    ns::LogCapture log;
    // A lookup with no match returns a null value rather than an empty array.
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(ana).isNull());
    EXPECT_TRUE(log.contains("Keychain query failed: The item cannot be found."));
    EXPECT_EQ(KOVAKeychain::deleteItems(ana), errSecItemNotFound);
    EXPECT_TRUE(log.contains("Keychain deletion failed: The item cannot be found."));
}

TEST_F(Keychain, ADuplicateIsRefusedWithItsCode) {
    ns::AutoreleasePool pool;
    ns::LogCapture log;
    // Service and account decide identity. A second ("s","a") item is refused whatever its secret,
    // while ("s","b") is a new item.
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "2")), errSecDuplicateItem);
    EXPECT_TRUE(log.contains("Keychain addition failed: The item already exists."));
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "b", "2")), errSecSuccess);
    // An update may not make two items alike either.
    auto* b = KOVAKeychainQuery::queryWithItem(password("s", "b", ""));
    // Giving item b the account "a" would duplicate the first item, so updateItems refuses it with
    // the same code as addItem.
    auto* toA = KOVAKeychainItem::itemWithDictionary({{kSecAttrAccount, "a"}});
    EXPECT_EQ(KOVAKeychain::updateItems(b, toA), errSecDuplicateItem);
}

// Known statuses map to fixed texts. Any other value, negative like -36 or positive like 12345,
// gets the fallback text with the number in quotes.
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
    // No pool is needed here: descriptionForError returns plain strings.
    for (const auto& c : cases) EXPECT_EQ(KOVAKeychain::descriptionForError(c.status), c.text);
}

TEST_F(Keychain, TheStoreIsPrivateAndADamagedOneIsSetAsideNotLost) {
    ns::AutoreleasePool pool;
    ASSERT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    struct stat st {};
    // The first add creates the store file, so it must exist now.
    ASSERT_EQ(::stat(keychainPath().c_str(), &st), 0);
    // The 0777 mask keeps only the permission bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Overwrites the store with bytes that are not a property list.
    writeText(keychainPath(), "not a property list");
    ns::LogCapture log;
    auto* q = KOVAKeychainQuery::queryWithItem(password("s", "a", ""));
    // The unreadable store behaves as empty: the lookup gives null and logs that the file cannot
    // be read.
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(q).isNull());
    EXPECT_TRUE(log.contains("cannot be read"));
    // The damaged bytes are kept unchanged in a sibling file with the ".damaged" suffix.
    EXPECT_EQ(readText(keychainPath() + ".damaged"), "not a property list");
    // The store works again at once.
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "2")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::getItemsMatching(q).size(), 1u);
}

// Counts the log lines holding `text`.
int countLines(const ns::LogCapture& log, const std::string& text) {
    // Counts each line that holds the text as a substring, once however many times it appears in
    // that line.
    const auto lines = log.lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// A home that cannot be made (here a file stands where it goes; a
// read-only file system does the same): the keychain keeps what it is given
// in memory for the run, says once that it cannot save it, and throws
// nothing. The certificate it was given is trusted.
TEST_F(Keychain, AHomeThatCannotBeMadeKeepsTheItemsInMemoryForTheRun) {
    // Duplicate detection, update and delete all keep working against the in-memory items when the
    // home cannot be created.
    ns::AutoreleasePool pool;
    writeText(home_, "a file, not a folder");
    ns::LogCapture log;
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "b", "2")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "3")), errSecDuplicateItem);
    auto* a = KOVAKeychainQuery::queryWithItem(password("s", "a", ""));
    ns::plist::Value found = KOVAKeychain::getItemsMatching(a);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.asArray()[0].object<KOVAKeychainItem>()->stringValue(), "1");
    auto* change = KOVAKeychainItem::itemWithDictionary({});
    change->setStringValue("one");
    EXPECT_EQ(KOVAKeychain::updateItems(a, change), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::getItemsMatching(a).asArray()[0].object<KOVAKeychainItem>()->stringValue(), "one");
    EXPECT_EQ(KOVAKeychain::deleteItems(KOVAKeychainQuery::queryWithItem(password("s", "b", ""))), errSecSuccess);

    // The DER bytes are copied into plist Data and added raw under kSecValueData, not as a
    // certificate object.
    const auto der = velmora::test::TestServer::authorityCertificateDER();
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueData, ns::plist::Data(der.begin(), der.end())}}),
              errSecSuccess);
    EXPECT_EQ(keychainCertificates(), std::vector<ns::plist::Data>{ns::plist::Data(der.begin(), der.end())});
    // The save failure is recorded, and the message appears once although six changes each tried
    // to save.
    EXPECT_TRUE(ns::home::saveHasFailed());
    EXPECT_EQ(countLines(log, "Cannot save the keychain"), 1);
}

// A home whose writes fail (full, read-only, a file-size limit) while its
// file can be read: what the file held and every later change live in
// memory; once a write works again, the file has all of it.
TEST_F(Keychain, WritesThatFailKeepTheStoreInMemoryUntilOneWorks) {
    // The hook runs for each write step, and returning true makes that step fail. Only the Write
    // step fails, and only while `failing` is set. It is captured by reference, so clearing it
    // later lets writes through.
    ns::AutoreleasePool pool;
    ASSERT_EQ(KOVAKeychain::addItem(password("s", "before", "0")), errSecSuccess);
    bool failing = true;
    ns::plist::setWriteFailureHook(
        [&](ns::plist::WriteStep step) { return failing && step == ns::plist::WriteStep::Write; });
    ns::LogCapture log;
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "during", "1")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "later", "2")), errSecSuccess);
    auto* all = KOVAKeychainQuery::query();
    all->mutableDictionary()[kSecClass] = kSecClassGenericPassword;
    all->matchUnlimited();
    // "before", "during" and "later" are all found, although only the first reached the file.
    EXPECT_EQ(KOVAKeychain::getItemsMatching(all).size(), 3u);
    // Two failed saves give one message.
    EXPECT_EQ(countLines(log, "Cannot save the keychain"), 1);
    // The file still holds what was saved.
    EXPECT_EQ(ns::plist::readFile(keychainPath()).find("items")->size(), 1u);

    failing = false;
    // The first write that works stores every item, so the file jumps from 1 to 4.
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "after", "3")), errSecSuccess);
    EXPECT_EQ(ns::plist::readFile(keychainPath()).find("items")->size(), 4u);
    // The file is current again: a change made there by another process is seen.
    std::filesystem::remove(keychainPath());
    // With the file removed, the lookup finds nothing. Once saves work, the store reads the file
    // again instead of serving the copy it kept in memory.
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(all).isNull());
}

// A damaged store that cannot even be moved aside (here a folder holds the
// name it would get) is said once, not at every call: the store goes on in
// memory.
TEST_F(Keychain, ADamagedStoreThatCannotBeMovedAsideIsSaidOnce) {
    // A file under ".damaged/taken" makes ".damaged" a folder, so the damaged store cannot be
    // moved to that name.
    ns::AutoreleasePool pool;
    writeText(keychainPath(), "not a property list");
    writeText(keychainPath() + ".damaged/taken", "a folder where the damaged file would go");
    ns::LogCapture log;
    auto* q = KOVAKeychainQuery::queryWithItem(password("s", "a", ""));
    // The unreadable store gives no match, and the adds after it still work in memory.
    EXPECT_TRUE(KOVAKeychain::getItemsMatching(q).isNull());
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    EXPECT_EQ(KOVAKeychain::getItemsMatching(q).size(), 1u);
    EXPECT_TRUE(keychainCertificates().empty());
    // Both problems are logged once across the three calls that touch the store.
    EXPECT_EQ(countLines(log, "cannot be read"), 1);
    EXPECT_EQ(countLines(log, "Cannot save the keychain"), 1);
    EXPECT_EQ(readText(keychainPath()), "not a property list") << "the damaged file is not written over";
}

// Items a store may hold from an older build or damage, beside good ones:
// they are never used (a certificate among them is never trusted), the file
// as it was is kept aside, and the good items stay.
TEST_F(Keychain, ItemsThatCannotBeReadAreSetAsideAndNeverTrusted) {
    // Each bad entry sits between a good password "kept" and a good certificate. After loading,
    // only the good certificate is listed and "kept" is found. One message is logged, the original
    // bytes are in ".damaged", and the rewritten file holds just the two good items.
    ns::AutoreleasePool pool;
    const auto der = velmora::test::TestServer::authorityCertificateDER();
    const ns::plist::Data good(der.begin(), der.end());
    ns::plist::Data cut = good;
    // The first half of the DER bytes: a truncated certificate.
    cut.resize(good.size() / 2);
    using D = ns::plist::Dictionary;
    // The bad entries are a non-dictionary, a missing class, an unknown class string, a numeric
    // class, and a password whose data is text. Three certificates follow: one without data, one
    // with truncated data and one with bytes that are not DER.
    const ns::plist::Value bad[] = {
        ns::plist::Value("an item that is a string"),
        D{{kSecAttrAccount, "no class"}},
        D{{kSecClass, "weird"}, {kSecValueData, ns::plist::Data{1}}},
        D{{kSecClass, 7}},
        D{{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "x"}, {kSecValueData, "text, not bytes"}},
        D{{kSecClass, kSecClassCertificate}, {kSecAttrLabel, "CN=Velmora Server CA,O=Velmora"}},
        D{{kSecClass, kSecClassCertificate}, {kSecAttrLabel, "CN=Velmora Server CA,O=Velmora"}, {kSecValueData, cut}},
        D{{kSecClass, kSecClassCertificate}, {kSecValueData, ns::plist::Data{'n', 'o', 't'}}},
    };
    for (const auto& item : bad) {
        SCOPED_TRACE(item.debugString());
        // Removes the previous case's aside copy, so each case checks only its own.
        std::filesystem::remove(keychainPath() + ".damaged");
        ns::plist::Array items{
            D{{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "kept"}, {kSecValueData, ns::plist::Data{'k'}}},
            item, D{{kSecClass, kSecClassCertificate}, {kSecValueData, good}}};
        const auto original = ns::plist::write(D{{"version", 1}, {"items", items}}, ns::plist::Format::Binary);
        // The store folder may not exist yet in a fresh home, and the atomic write needs it.
        std::filesystem::create_directories(std::filesystem::path(keychainPath()).parent_path());
        ns::plist::writeFileAtomically(keychainPath(), original);

        ns::LogCapture log;
        EXPECT_EQ(keychainCertificates(), std::vector<ns::plist::Data>{good});
        // The result pointer is null because only the status is checked.
        EXPECT_EQ(SecItemCopyMatching({{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "kept"}}, nullptr),
                  errSecSuccess);
        EXPECT_EQ(countLines(log, "holds items that cannot be read"), 1);
        const std::string aside = readText(keychainPath() + ".damaged");
        EXPECT_EQ(aside, std::string(original.begin(), original.end()));
        EXPECT_EQ(ns::plist::readFile(keychainPath()).find("items")->size(), 2u);
    }
    // A certificate cannot be changed into something else either.
    auto* cert = KOVAKeychainQuery::query();
    cert->mutableDictionary()[kSecClass] = kSecClassCertificate;
    // New value data of the truncated bytes is refused with errSecDecode, and the stored
    // certificate stays the one listed before.
    EXPECT_EQ(SecItemUpdate(cert->dictionary(), {{kSecValueData, cut}}), errSecDecode);
    EXPECT_EQ(keychainCertificates(), std::vector<ns::plist::Data>{good});

    // Where they cannot be set aside (no write works), the file is not
    // written over: the store goes on in memory.
    std::filesystem::remove(keychainPath() + ".damaged");
    // This file has one bad item and the good certificate. The failure hook then makes every write
    // step fail, so neither the aside copy nor the rewrite can be made.
    const auto original = ns::plist::write(
        D{{"version", 1},
          {"items", ns::plist::Array{bad[0], D{{kSecClass, kSecClassCertificate}, {kSecValueData, good}}}}},
        ns::plist::Format::Binary);
    ns::plist::writeFileAtomically(keychainPath(), original);
    ns::plist::setWriteFailureHook([](ns::plist::WriteStep) { return true; });
    // The good certificate is still trusted while the file cannot be written.
    EXPECT_EQ(keychainCertificates(), std::vector<ns::plist::Data>{good});
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "a", "1")), errSecSuccess);
    ns::plist::setWriteFailureHook(nullptr);
    EXPECT_EQ(KOVAKeychain::addItem(password("s", "b", "2")), errSecSuccess);
    // Even after writes work again and another add succeeds, the file stays byte for byte as it
    // was and no aside copy appears. Both added passwords are still found in memory.
    EXPECT_EQ(readText(keychainPath()), std::string(original.begin(), original.end()));
    EXPECT_FALSE(std::filesystem::exists(keychainPath() + ".damaged"));
    EXPECT_EQ(
        SecItemCopyMatching({{kSecClass, kSecClassGenericPassword}, {kSecMatchLimit, kSecMatchLimitAll}}, nullptr),
        errSecSuccess);
}

TEST_F(Keychain, CertificatesAreKeptAsDERAndBadBytesAreRefused) {
    ns::AutoreleasePool pool;
    auto der = velmora::test::TestServer::authorityCertificateDER();
    ASSERT_FALSE(der.empty());
    // The created certificate is adopted into an ns::Ref. Its subject summary must name the CA
    // from the test server.
    ns::Ref<Certificate> cert = ns::adopt(Certificate::createWithData(der));
    ASSERT_TRUE(cert);
    EXPECT_NE(cert->subjectSummary().find("Velmora Server CA"), std::string::npos);
    // Added as a certificate object (kSecValueRef), as the start-up does.
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueRef, ns::plist::Value(cert)}}), errSecSuccess);
    // Adding the same certificate object twice is a duplicate, because both adds store the same
    // DER bytes.
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueRef, ns::plist::Value(cert)}}), errSecDuplicateItem);
    auto stored = keychainCertificates();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], der);
    ns::plist::Value found;
    // The lookup matches a fragment of the subject and asks for a certificate object back, not raw
    // bytes.
    EXPECT_EQ(SecItemCopyMatching({{kSecClass, kSecClassCertificate}, {kSecMatchSubjectContains, "Velmora"},
                                   {kSecReturnRef, true}},
                                  &found),
              errSecSuccess);
    ASSERT_NE(found.object<Certificate>(), nullptr);
    EXPECT_EQ(found.object<Certificate>()->data(), der);

    auto broken = der;
    broken.resize(der.size() / 2);
    // Truncated DER fails to parse, and SecItemAdd refuses the same bytes with errSecDecode.
    EXPECT_EQ(Certificate::createWithData(broken), nullptr);
    EXPECT_EQ(SecItemAdd({{kSecClass, kSecClassCertificate}, {kSecValueData, broken}}), errSecDecode);
    // An add without kSecClass is a parameter error, not a decode error.
    EXPECT_EQ(SecItemAdd({{kSecAttrAccount, "no class"}}), errSecParam);
}

}  // namespace
