// Keyed-archive decoding: bad input must give ns::ArchiveError (an
// ns::plist::Error), nothing else. One archivable class is registered so
// that the decode-with-coder path is reached as well.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Ref.h"
#include "platform/plist/KeyedArchive.h"

namespace {

class Record : public ns::Object, public ns::Coding {
public:
    std::string archiveClassName() const override { return "Record"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override {
        coder.encodeInt(level, "level");
        coder.encodeObject(alias, "alias");
        coder.encodeObject(next, "next");
    }
    bool initWithCoder(ns::KeyedUnarchiver& coder) override {
        level = coder.decodeInt32("level");
        (void)coder.decodeBool("newEntry");
        (void)coder.decodeDouble("time");
        alias = coder.decodeObject("alias");
        next = coder.decodeObject("next");
        return true;
    }
    std::int32_t level = 0;
    ns::plist::Value alias, next;
};

const bool registered = [] {
    ns::registerArchivableClass<Record>("Record");
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)registered;
    try {
        const ns::plist::Value root = ns::KeyedUnarchiver::unarchiveObject(std::span<const std::uint8_t>(data, size));
        // What decodes must archive again.
        (void)ns::KeyedArchiver::archivedData(root);
    } catch (const ns::plist::Error&) {
    }
    return 0;
}
