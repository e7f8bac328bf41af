// A thin object layer over the keychain's item functions.
//
//   KOVAKeychainItem* item = KOVAKeychainItem::item();       // a generic password
//   item->setService("velmora"); item->setAccount("ana"); item->setStringValue("secret");
//   KOVAKeychain::addItem(item);
//   KOVAKeychainQuery* q = KOVAKeychainQuery::queryWithItem(item);   // never copies the secret
//   ns::plist::Array found = KOVAKeychain::getItemsMatching(q);      // KOVAKeychainItem objects
//
// Failures are logged with the status's text (descriptionForError); the
// search then gives Null, the changes return the status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"

class KOVAKeychainItem : public ns::Object {
public:
    enum ItemClass : int { GenericPassword = 0, InternetPassword = 1, Certificate = 2, Key = 3, Identity = 4 };

    // Autoreleased (+0).
    static KOVAKeychainItem* item();
    static KOVAKeychainItem* itemWithDictionary(const ns::plist::Dictionary& dictionary);

    // An empty dictionary, then clear().
    bool init();
    bool init(const ns::plist::Dictionary& dictionary);
    // Removes every attribute; class 0, empty account and description, empty value.
    void clear();

    int itemClass() const { return itemClass_; }
    // Stores the class's kSecClass value (numbers outside 0...4 store nothing).
    void setItemClass(int itemClass);
    const ns::plist::Dictionary& dictionary() const { return dictionary_; }
    ns::plist::Dictionary& mutableDictionary() { return dictionary_; }
    // Null removes the key.
    void setObject(const ns::plist::Value& value, const std::string& key);

    // Text attributes: nullopt when absent; setting nullopt removes.
    std::optional<std::string> type() const { return text("type"); }
    void setType(std::optional<std::string> v) { setText("type", std::move(v)); }
    std::optional<std::string> creator() const { return text("crtr"); }
    void setCreator(std::optional<std::string> v) { setText("crtr", std::move(v)); }
    std::optional<std::string> service() const { return text("svce"); }
    void setService(std::optional<std::string> v) { setText("svce", std::move(v)); }
    std::optional<std::string> account() const { return text("acct"); }
    void setAccount(std::optional<std::string> v) { setText("acct", std::move(v)); }
    std::optional<std::string> label() const { return text("labl"); }
    void setLabel(std::optional<std::string> v) { setText("labl", std::move(v)); }
    std::optional<std::string> comment() const { return text("icmt"); }
    void setComment(std::optional<std::string> v) { setText("icmt", std::move(v)); }
    std::optional<std::string> itemDescription() const { return text("desc"); }
    void setItemDescription(std::optional<std::string> v) { setText("desc", std::move(v)); }
    std::optional<std::string> accessGroup() const { return text("agrp"); }
    void setAccessGroup(std::optional<std::string> v) { setText("agrp", std::move(v)); }
    // Bytes attributes.
    std::optional<ns::plist::Data> userData() const { return bytes("gena"); }
    void setUserData(std::optional<ns::plist::Data> v) { setBytes("gena", std::move(v)); }
    std::optional<ns::plist::Data> value() const;
    void setValue(std::optional<ns::plist::Data> v);
    // The value read and written as UTF-8 text.
    std::optional<std::string> stringValue() const;
    void setStringValue(std::optional<std::string> v);
    std::optional<ns::plist::Date> creationDate() const { return date("cdat"); }
    std::optional<ns::plist::Date> modificationDate() const { return date("mdat"); }
    // Absent reads as NO.
    bool isNegative() const { return flag("nega"); }
    void setNegative(bool v) { setObject(v, "nega"); }
    bool isInvisible() const { return flag("invi"); }
    void setInvisible(bool v) { setObject(v, "invi"); }

    std::string description() const override;

private:
    std::optional<std::string> text(const char* key) const;
    void setText(const char* key, std::optional<std::string> v);
    std::optional<ns::plist::Data> bytes(const char* key) const;
    void setBytes(const char* key, std::optional<ns::plist::Data> v);
    std::optional<ns::plist::Date> date(const char* key) const;
    bool flag(const char* key) const;

    int itemClass_ = GenericPassword;
    ns::plist::Dictionary dictionary_;
};

class KOVAKeychainQuery : public ns::Object {
public:
    static KOVAKeychainQuery* query();
    static KOVAKeychainQuery* queryWithItem(KOVAKeychainItem* item);
    bool init() { return true; }
    bool init(KOVAKeychainItem* item);

    // Copies every attribute of the item except its value.
    void matchItem(KOVAKeychainItem* item);
    void matchOne();
    void matchUnlimited();
    void matchLimit(int limit);
    void matchValidOnDate(ns::plist::Date date);
    void matchSubject(const std::string& subject);
    void matchEmailAddess(const std::string& address);
    void matchIssuers(const ns::plist::Array& issuers);
    void matchItemList(const ns::plist::Array& items);

    bool returnData() const { return flag("r_Data"); }
    void setReturnData(bool v) { dictionary_["r_Data"] = v; }
    bool returnAttributes() const { return flag("r_Attributes"); }
    void setReturnAttributes(bool v) { dictionary_["r_Attributes"] = v; }
    bool returnReference() const { return flag("r_Ref"); }
    void setReturnReference(bool v) { dictionary_["r_Ref"] = v; }
    bool returnPersistentReference() const { return flag("r_PersistentRef"); }
    void setReturnPersistentReference(bool v) { dictionary_["r_PersistentRef"] = v; }
    bool trustedOnly() const { return flag("m_TrustedOnly"); }
    void setTrustedOnly(bool v) { dictionary_["m_TrustedOnly"] = v; }
    bool caseInsensitive() const { return flag("m_CaseInsensitive"); }
    void setCaseInsensitive(bool v) { dictionary_["m_CaseInsensitive"] = v; }

    const ns::plist::Dictionary& dictionary() const { return dictionary_; }
    ns::plist::Dictionary& mutableDictionary() { return dictionary_; }

private:
    bool flag(const char* key) const;
    ns::plist::Dictionary dictionary_;
};

class KOVAKeychain {
public:
    KOVAKeychain() = delete;
    // KOVAKeychainItem objects, or Null (logged) on failure or no match.
    static ns::plist::Value getItemsMatching(KOVAKeychainQuery* query);
    // The keychain's status (0 on success; failures are logged).
    static int addItem(KOVAKeychainItem* item);
    static int updateItems(KOVAKeychainQuery* query, KOVAKeychainItem* item);
    static int deleteItems(KOVAKeychainQuery* query);
    static std::string descriptionForError(int status);
};
