// Arbitrary bytes as a service's XML reply, read by the toolkit's reply
// parsers the way the services read theirs: a list parser handing each
// repeated element to a child parser, which hands nested lists to a
// grandchild; then the score server's list and rank replies as the score
// services read them (every entry a whole Score, the timestamp reader never
// past the text, the rank only between its tags).
#include <cstddef>
#include <cstdint>
#include <span>

#include "kova/KOVABaseParser.h"
#include "kova/ScoreServices.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

class Field : public ns::Object {
public:
    std::string name, value, note;
    ns::plist::Value tags;
};

// <item><name/><value/><note/><tags><tag/>...</tags></item>
class ItemParser : public KOVABaseParser {
public:
    ns::Ref<Field> field;
    ns::Ref<KOVAArrayParser> tags;
    void createHandlerDictionary() override {
        setHandler("name", NS_SEL(ItemParser::handleName));
        setHandler("value", NS_SEL(ItemParser::handleValue));
        setHandler("note", NS_SEL(ItemParser::handleNote));
        setHandler("tags", NS_SEL(ItemParser::handleTags));
    }
    void createParserDictionary() override {
        auto* tag = ns::create<KOVABaseParser>();
        tags = ns::adopt(ns::make<KOVAArrayParser>("tag", tag));
        setParser("tags", tags.get());
    }
    bool isTopElement(const std::string& n) const override { return n == "item"; }
    void parserDidStartElement(ns::XMLParser* p, const std::string& n, const std::string& uri, const std::string& q,
                               const std::map<std::string, std::string>& a) override {
        if (n == "item") field = ns::adopt(new Field());
        KOVABaseParser::parserDidStartElement(p, n, uri, q, a);
    }
    void handleName() { if (field) field->name = trimmedText(); }
    void handleValue() { if (field) field->value = trimmedText(); }
    void handleNote() { if (field) field->note = trimmedText(); }
    void handleTags() { if (field && tags) field->tags = tags->result(); }
    ns::plist::Value result() const override { return field; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    auto items = ns::adopt(ns::make<ItemParser>());
    auto list = ns::adopt(ns::make<KOVAArrayParser>("item", items.get()));
    list->parse(std::span<const std::uint8_t>(data, size));
    ns::plist::Value result = list->result();
    if (result.isArray()) {
        for (const auto& v : result.asArray()) {
            if (auto* f = v.object<Field>()) (void)f->name.size();
        }
    }
    (void)list->error();
    (void)items->error();

    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto& score : ScoreParser::parseList(bytes)) {
        if (!score) __builtin_trap();
        (void)score->alias().size();
        (void)score->countryCode().size();
    }
    (void)RankingService::parseRank(bytes);
    (void)ScoreParser::parseTimestamp(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
